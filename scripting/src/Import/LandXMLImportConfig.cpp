/*
 * Gives scripts the settings of LandXML imports: the kind of content to read, the identifiers of
 * the source elements and a style. All of them are held in the native configuration, with strings
 * converted between Qt and wide strings on the way. A configuration created by a script starts
 * with a defined kind, while a wrapped one keeps the kind it already has.
 */
#include "svscript/Import/LandXMLImportConfig.h"

#include <stdexcept>

#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svscript/Model.h"

namespace velm {
namespace js {

namespace {

// Throws before any wrapper exists if the model is null or has no city model.
std::shared_ptr<orv::api::LandXmlDataImportConfig> NewLandXMLConfig(Model* model) {
    if (!model || !model->GetCityModel())
        throw std::runtime_error("Failed to create new LandXMLImportConfig using an empty model");
    auto config = std::make_shared<orv::api::LandXmlDataImportConfig>(model->GetCityModel().get());
    // The configuration leaves the kind to its creator; a script starts with surfaces.
    config->sourceType = orv::api::LandXmlDataImportConfig::Surface;
    return config;
}

} // namespace

// Changes nothing in the configuration, so a kind chosen earlier survives being wrapped.
LandXMLImportConfig::LandXMLImportConfig(
    const std::shared_ptr<orv::api::LandXmlDataImportConfig>& config)
    : ObjectWrapperWithScriptCtor<LandXMLImportConfig, DataImportConfig>(config) {}

LandXMLImportConfig::LandXMLImportConfig(Model* model)
    : LandXMLImportConfig(NewLandXMLConfig(model)) {}

// ScriptCtor itself only rules out a wrong argument; whether the Model has a city model is checked
// later, in NewLandXMLConfig.
QScriptValue LandXMLImportConfig::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    Model* model = context->argumentCount() == 1
                       ? qobject_cast<Model*>(context->argument(0).toQObject())
                       : nullptr;
    if (!model)
        return ThrowTypeError(context, QStringLiteral("LandXMLImportConfig"),
                              {QStringLiteral("(Model)")});
    return ToOwnedScriptValue(engine, new LandXMLImportConfig(model));
}

// Relies on both constructors accepting only a LandXmlDataImportConfig.
orv::api::LandXmlDataImportConfig& LandXMLImportConfig::landXmlConfig() const {
    return static_cast<orv::api::LandXmlDataImportConfig&>(*GetConfig());
}

QString LandXMLImportConfig::GetStyle() const {
    return QString::fromStdWString(landXmlConfig().style);
}

void LandXMLImportConfig::SetStyle(const QString& style) {
    landXmlConfig().style = style.toStdWString();
}

// Builds a new list in the stored order, so changing the returned list does not alter the
// configuration.
QStringList LandXMLImportConfig::GetSourceIdentifiers() const {
    QStringList out;
    for (const std::wstring& id : landXmlConfig().sourceIdentifiers)
        out << QString::fromStdWString(id);
    return out;
}

void LandXMLImportConfig::SetSourceIdentifiers(const QStringList& identifiers) {
    for (const QString& id : identifiers)
        landXmlConfig().sourceIdentifiers.push_back(id.toStdWString());
}

Enums::LandXMLType LandXMLImportConfig::GetLandXMLType() const {
    return static_cast<Enums::LandXMLType>(landXmlConfig().sourceType);
}

// An unknown value raises a type error and the kind stays as it was. The casts in this pair of
// methods carry the number over unchanged, so the script enumeration and the native one must keep
// equal values.
void LandXMLImportConfig::SetLandXMLType(Enums::LandXMLType type) {
    if (!Enums::IsValidEnum(type)) {
        ThrowTypeError(QStringLiteral("SetLandXMLType"),
                       {QStringLiteral("(orv.Enums.LandXMLType)")});
        return;
    }
    landXmlConfig().sourceType = type;
}

} // namespace js
} // namespace velm
