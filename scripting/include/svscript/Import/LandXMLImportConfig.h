#pragma once

#include <memory>

#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
#include <QStringList>

#include "svscript/Enums.h"
#include "svscript/Import/DataImportConfig.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
struct LandXmlDataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

class Model;

// The import of elements of one kind from a LandXML file, as scripts see it.
class SVSCRIPT_EXPORT LandXMLImportConfig
    : public ObjectWrapperWithScriptCtor<LandXMLImportConfig, DataImportConfig> {
    Q_OBJECT
    Q_PROPERTY(QString Style READ GetStyle WRITE SetStyle)
    Q_PROPERTY(QStringList SourceIdentifiers READ GetSourceIdentifiers WRITE SetSourceIdentifiers)
    Q_PROPERTY(Enums::LandXMLType LandXMLType READ GetLandXMLType WRITE SetLandXMLType)

public:
    explicit LandXMLImportConfig(const std::shared_ptr<orv::api::LandXmlDataImportConfig>& config);
    // A new configuration of surfaces; throws std::runtime_error for a null model.
    explicit LandXMLImportConfig(Model* model);

    virtual QString GetStyle() const;
    virtual void SetStyle(const QString& style);
    virtual QStringList GetSourceIdentifiers() const;
    // Appends to the identifiers held.
    virtual void SetSourceIdentifiers(const QStringList& identifiers);
    virtual Enums::LandXMLType GetLandXMLType() const;
    virtual void SetLandXMLType(Enums::LandXMLType type);

    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

private:
    orv::api::LandXmlDataImportConfig& landXmlConfig() const;
};

} // namespace js
} // namespace velm
