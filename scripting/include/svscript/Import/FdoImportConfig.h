#pragma once

#include <memory>

#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include "svscript/Enums.h"
#include "svscript/FdoDatabase.h"
#include "svscript/Import/DataImportConfig.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
struct FdoDataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

class Model;

// The import of one feature class of an FDO source, as scripts see it.
class SVSCRIPT_EXPORT FdoImportConfig
    : public ObjectWrapperWithScriptCtor<FdoImportConfig, DataImportConfig> {
    Q_OBJECT
    Q_PROPERTY(QString SrcProviderName READ GetSrcProviderName WRITE SetSrcProviderName)
    Q_PROPERTY(QString SrcConfigString READ GetSrcConfigString WRITE SetSrcConfigString)
    Q_PROPERTY(QString SrcFeatureClassName READ GetSrcFeatureClassName WRITE SetSrcFeatureClassName)
    Q_PROPERTY(QString SrcFilterExpression READ GetSrcFilterExpression WRITE SetSrcFilterExpression)
    Q_PROPERTY(QString SrcGeometryZExpression READ GetSrcGeometryZExpression WRITE
                   SetSrcGeometryZExpression)
    Q_PROPERTY(QString PropertyMapping READ GetPropertyMapping WRITE SetPropertyMapping)
    Q_PROPERTY(QString ImportScript READ GetImportScript WRITE SetImportScript)
    Q_PROPERTY(
        bool ClosedLinesToPolygons READ GetClosedLinesToPolygons WRITE SetClosedLinesToPolygons)
    Q_PROPERTY(Enums::ZHandling ZHandling READ GetZHandling WRITE SetZHandling)
    Q_PROPERTY(FdoDatabase* SrcDb READ GetSrcDb)
    Q_PROPERTY(bool IsContourData READ GetIsContourData)

public:
    // Adopts a configuration (from a provider), which must not be null.
    explicit FdoImportConfig(const std::shared_ptr<orv::api::FdoDataImportConfig>& config);
    // A new configuration for the model; throws std::runtime_error for a null model.
    explicit FdoImportConfig(Model* model);

    virtual QString GetSrcProviderName() const;
    virtual void SetSrcProviderName(const QString& name);
    virtual QString GetSrcConfigString() const;
    virtual void SetSrcConfigString(const QString& config);
    virtual QString GetSrcFeatureClassName() const;
    virtual void SetSrcFeatureClassName(const QString& name);
    virtual QString GetSrcFilterExpression() const;
    virtual void SetSrcFilterExpression(const QString& filter);
    virtual QString GetSrcGeometryZExpression() const;
    virtual void SetSrcGeometryZExpression(const QString& expression);
    virtual QString GetPropertyMapping() const;
    virtual void SetPropertyMapping(const QString& script);
    virtual Enums::ZHandling GetZHandling() const;
    virtual void SetZHandling(Enums::ZHandling handling);
    // The same field as PropertyMapping.
    virtual void SetImportScript(const QString& script);
    // The script made from the mapping table, or "" when the configuration has its own.
    virtual QString GetImportScript() const;
    virtual void SetClosedLinesToPolygons(bool closed);
    virtual bool GetClosedLinesToPolygons() const;
    // A new database over a pooled connection to the source, or null.
    virtual FdoDatabase* GetSrcDb() const;
    virtual bool GetIsContourData() const;

    // Exactly one model argument.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

protected:
    orv::api::FdoDataImportConfig& fdoConfig() const;
};

} // namespace js
} // namespace velm
