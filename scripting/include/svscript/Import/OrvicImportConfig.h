#pragma once

#include <memory>

#include <QMetaType>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include "svscript/Import/FdoImportConfig.h"
#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
struct OrvicDataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

class Model;

// The import of one class of a model package. Scripts see the members and the class name of
// FdoImportConfig: the class adds no script interface, only its kind of configuration.
class SVSCRIPT_EXPORT OrvicImportConfig : public FdoImportConfig {
public:
    explicit OrvicImportConfig(const std::shared_ptr<orv::api::OrvicDataImportConfig>& config);
    // Throws std::runtime_error for a null model.
    explicit OrvicImportConfig(Model* model);

    // The pointer conversion under "OrvicImportConfig*".
    static void AddClass(QScriptEngine* engine);
    // The conversion and the constructor on the parent under the name, made with
    // FdoImportConfig's meta-object.
    static void AddClass(QScriptEngine* engine, QScriptValue parent, const QString& name);
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue ToScriptValue(QScriptEngine* engine, OrvicImportConfig* const& object);
    // Null for an object of another class.
    static void FromScriptValue(const QScriptValue& value, OrvicImportConfig*& out);
};

} // namespace js
} // namespace velm

// Its own meta type: the automatic one of QObject pointers would be named after the meta-object
// it borrows, and so be taken for FdoImportConfig's.
Q_DECLARE_METATYPE(velm::js::OrvicImportConfig*)
