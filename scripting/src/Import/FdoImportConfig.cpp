/*
 * Gives scripts the settings of imports that read their source through an FDO provider: which
 * provider and feature class to read, how to filter, how to derive heights and how to map
 * properties. Texts go straight into the native configuration without being parsed here. GetSrcDb
 * opens a way to look into the source itself, using the provider settings made so far.
 */
#include "svscript/Import/FdoImportConfig.h"

#include <stdexcept>
#include <string>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "featuredb/DbPool.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svscript/Model.h"

namespace velm {
namespace js {

namespace {

// Both a null model and a model without a city model are refused, since the native configuration
// is created from the city model.
std::shared_ptr<orv::api::FdoDataImportConfig> NewFdoConfig(Model* model) {
    if (!model || !model->GetCityModel())
        throw std::runtime_error("Failed to create new FdoImportConfig using an empty model");
    return std::make_shared<orv::api::FdoDataImportConfig>(model->GetCityModel().get());
}

} // namespace

// Also the constructor that OrvicImportConfig goes through, so the configuration held here may be
// of a class derived from FdoDataImportConfig.
FdoImportConfig::FdoImportConfig(const std::shared_ptr<orv::api::FdoDataImportConfig>& config)
    : ObjectWrapperWithScriptCtor<FdoImportConfig, DataImportConfig>(config) {}

FdoImportConfig::FdoImportConfig(Model* model) : FdoImportConfig(NewFdoConfig(model)) {}

// The type check is a qobject_cast, so null, a plain value or an object of another class is
// answered with a type error, as is a wrong number of arguments.
QScriptValue FdoImportConfig::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    Model* model = context->argumentCount() == 1
                       ? qobject_cast<Model*>(context->argument(0).toQObject())
                       : nullptr;
    if (!model)
        return ThrowTypeError(context, QStringLiteral("FdoImportConfig"),
                              {QStringLiteral("(Model)")});
    return ToOwnedScriptValue(engine, new FdoImportConfig(model));
}

// Valid for derived configurations too, because the constructors take nothing that is not an
// FdoDataImportConfig.
orv::api::FdoDataImportConfig& FdoImportConfig::fdoConfig() const {
    return static_cast<orv::api::FdoDataImportConfig&>(*GetConfig());
}

QString FdoImportConfig::GetSrcProviderName() const {
    return QString::fromStdWString(fdoConfig().sourceFdoProviderName);
}

void FdoImportConfig::SetSrcProviderName(const QString& name) {
    fdoConfig().sourceFdoProviderName = name.toStdWString();
}

QString FdoImportConfig::GetSrcConfigString() const {
    return QString::fromStdWString(fdoConfig().sourceFdoConfigString);
}

void FdoImportConfig::SetSrcConfigString(const QString& config) {
    fdoConfig().sourceFdoConfigString = config.toStdWString();
}

QString FdoImportConfig::GetSrcFeatureClassName() const {
    return QString::fromStdWString(fdoConfig().sourceFdoFeatureClassName);
}

void FdoImportConfig::SetSrcFeatureClassName(const QString& name) {
    fdoConfig().sourceFdoFeatureClassName = name.toStdWString();
}

QString FdoImportConfig::GetSrcFilterExpression() const {
    return QString::fromStdWString(fdoConfig().sourceFdoFilterExpression);
}

// The filter is stored as written; a mistake in it is not reported by this call.
void FdoImportConfig::SetSrcFilterExpression(const QString& filter) {
    fdoConfig().sourceFdoFilterExpression = filter.toStdWString();
}

QString FdoImportConfig::GetSrcGeometryZExpression() const {
    return QString::fromStdWString(fdoConfig().sourceGeometryZFdoExpression);
}

void FdoImportConfig::SetSrcGeometryZExpression(const QString& expression) {
    fdoConfig().sourceGeometryZFdoExpression = expression.toStdWString();
}

// Returns the stored text itself, whereas GetImportScript asks the native configuration for a
// script.
QString FdoImportConfig::GetPropertyMapping() const {
    return QString::fromStdWString(fdoConfig().propertyMappingJavaScript);
}

void FdoImportConfig::SetPropertyMapping(const QString& script) {
    fdoConfig().propertyMappingJavaScript = script.toStdWString();
}

Enums::ZHandling FdoImportConfig::GetZHandling() const {
    return static_cast<Enums::ZHandling>(fdoConfig().zHandling);
}

// The check comes before the assignment, so a number that is no ZHandling value raises a type
// error and the old handling stays.
void FdoImportConfig::SetZHandling(Enums::ZHandling handling) {
    if (!Enums::IsValidEnum(handling)) {
        ThrowTypeError(QStringLiteral("SetZHandling"), {QStringLiteral("(orv.Enums.ZHandling)")});
        return;
    }
    fdoConfig().zHandling = handling;
}

// Another name for SetPropertyMapping: both write the same field, and the later call wins.
void FdoImportConfig::SetImportScript(const QString& script) {
    SetPropertyMapping(script);
}

// The native getScript decides whether there is a script and fills it in; when it reports false,
// the result is a null string, whatever the mapping field holds.
QString FdoImportConfig::GetImportScript() const {
    std::wstring script;
    if (!fdoConfig().getScript(script))
        return QString();
    return QString::fromStdWString(script);
}

void FdoImportConfig::SetClosedLinesToPolygons(bool closed) {
    fdoConfig().closedLinesToPolygons = closed;
}

bool FdoImportConfig::GetClosedLinesToPolygons() const {
    return fdoConfig().closedLinesToPolygons;
}

// Returns null both when the source cannot be opened and when there is no database. The script
// gets no error in the first case; the reason goes to the log only, so scripts have to test the
// result before using it.
FdoDatabase* FdoImportConfig::GetSrcDb() const {
    fdo::Database* db = nullptr;
    try {
        db = fdoConfig().srcDb();
    } catch (FdoException* e) {
        // FDO throws its exceptions by pointer, so the caught pointer is handed to FdoCaught,
        // which also supplies the message for the log.
        const FdoCaught caught(e);
        ORV_LOG_ERROR("the source cannot be opened: " << caught.Message());
        return nullptr;
    }
    return db ? new FdoDatabase(engine(), db) : nullptr;
}

bool FdoImportConfig::GetIsContourData() const {
    return fdoConfig().isContourData();
}

} // namespace js
} // namespace velm
