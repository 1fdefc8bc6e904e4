/*
 * Makes the Orvic kind of import available to scripts as a specialised FdoImportConfig. It adds no
 * settings of its own here, but does its registration with the script engine by hand: pointer
 * type, conversions in both directions and constructor.
 */
#include "svscript/Import/OrvicImportConfig.h"

#include <stdexcept>

#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svscript/Model.h"

namespace velm {
namespace js {

namespace {

std::shared_ptr<orv::api::OrvicDataImportConfig> NewOrvicConfig(Model* model) {
    if (!model || !model->GetCityModel())
        throw std::runtime_error("Failed to create new OrvicImportConfig using an empty model");
    return std::make_shared<orv::api::OrvicDataImportConfig>(model->GetCityModel().get());
}

// Registers the pointer both by its C++ type and under its written name, so that lookups by name
// find it too.
int RegisterOrvicPointerType() {
    qRegisterMetaType<OrvicImportConfig*>();
    return qRegisterMetaType<OrvicImportConfig*>("OrvicImportConfig*");
}

} // namespace

// The converted pointer shares ownership with config, and the inherited FDO getters and setters
// work on the same object.
OrvicImportConfig::OrvicImportConfig(const std::shared_ptr<orv::api::OrvicDataImportConfig>& config)
    : FdoImportConfig(std::shared_ptr<orv::api::FdoDataImportConfig>(config)) {}

OrvicImportConfig::OrvicImportConfig(Model* model) : OrvicImportConfig(NewOrvicConfig(model)) {}

void OrvicImportConfig::AddClass(QScriptEngine* engine) {
    // The static makes the Qt registration happen once per process, whereas the conversions below
    // are registered for each engine passed in.
    static const int id = RegisterOrvicPointerType();
    (void)id;
    qScriptRegisterMetaType<OrvicImportConfig*>(engine, &OrvicImportConfig::ToScriptValue,
                                                &OrvicImportConfig::FromScriptValue);
}

// Conversions are registered before the constructor is published under name. Scripts see the meta
// object of FdoImportConfig, so its members are the ones offered; the 0 is only the function's
// declared length, and ScriptCtor still demands one argument.
void OrvicImportConfig::AddClass(QScriptEngine* engine, QScriptValue parent, const QString& name) {
    AddClass(engine);
    const QScriptValue ctor = engine->newFunction(&OrvicImportConfig::ScriptCtor, 0);
    parent.setProperty(name, engine->newQMetaObject(&FdoImportConfig::staticMetaObject, ctor));
}

QScriptValue OrvicImportConfig::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    Model* model = context->argumentCount() == 1
                       ? qobject_cast<Model*>(context->argument(0).toQObject())
                       : nullptr;
    if (!model)
        return ThrowTypeError(context, QStringLiteral("OrvicImportConfig"),
                              {QStringLiteral("(Model)")});
    return ToOwnedScriptValue(engine, new OrvicImportConfig(model));
}

QScriptValue OrvicImportConfig::ToScriptValue(QScriptEngine* engine,
                                              OrvicImportConfig* const& object) {
    return FdoImportConfig::ToScriptValue(engine, object);
}

// A dynamic_cast tells this class from a plain FdoImportConfig. For that, or for a value that
// holds no QObject, out becomes null.
void OrvicImportConfig::FromScriptValue(const QScriptValue& value, OrvicImportConfig*& out) {
    out = dynamic_cast<OrvicImportConfig*>(value.toQObject());
}

} // namespace js
} // namespace velm
