/*
 * Gives scripts the settings specific to FBX imports, on top of those of DataImportConfig. A
 * script constructs it from a Model, or it wraps an existing native configuration; both ways end
 * in the same constructor. Most settings live in the native object, but the 3D switch is held in
 * the wrapper and takes effect only when Import runs.
 */
#include "svscript/Import/FbxImportConfig.h"

#include <limits>
#include <stdexcept>

#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svscript/Model.h"

namespace velm {
namespace js {

namespace {

// Runs before the wrapper is constructed, so a model without a city model ends in an exception and
// no half-built object is left.
std::shared_ptr<orv::api::FbxDataImportConfig> NewFbxConfig(Model* model) {
    if (!model || !model->GetCityModel())
        throw std::runtime_error("Failed to create new FbxImportConfig using an empty model");
    return std::make_shared<orv::api::FbxDataImportConfig>(model->GetCityModel().get());
}

} // namespace

FbxImportConfig::FbxImportConfig(const std::shared_ptr<orv::api::FbxDataImportConfig>& config)
    : ObjectWrapperWithScriptCtor<FbxImportConfig, DataImportConfig>(config) {}

FbxImportConfig::FbxImportConfig(Model* model) : FbxImportConfig(NewFbxConfig(model)) {}

// Accepts exactly one argument, which must be a Model. Any other call leaves model null and raises
// a type error naming the expected signature.
QScriptValue FbxImportConfig::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    Model* model = context->argumentCount() == 1
                       ? qobject_cast<Model*>(context->argument(0).toQObject())
                       : nullptr;
    if (!model)
        return ThrowTypeError(context, QStringLiteral("FbxImportConfig"),
                              {QStringLiteral("(Model)")});
    return ToOwnedScriptValue(engine, new FbxImportConfig(model));
}

// The static cast holds because both constructors admit only an FbxDataImportConfig.
orv::api::FbxDataImportConfig& FbxImportConfig::fbxConfig() const {
    return static_cast<orv::api::FbxDataImportConfig&>(*GetConfig());
}

bool FbxImportConfig::GetInvertOrientation() const {
    return fbxConfig().invertOrientation;
}

void FbxImportConfig::SetInvertOrientation(bool invert) {
    fbxConfig().invertOrientation = invert;
}

bool FbxImportConfig::GetInvertAxisSign() const {
    return fbxConfig().invertAxisSign;
}

void FbxImportConfig::SetInvertAxisSign(bool invert) {
    fbxConfig().invertAxisSign = invert;
}

bool FbxImportConfig::GetFlipYZ() const {
    return fbxConfig().flipYZ;
}

void FbxImportConfig::SetFlipYZ(bool flip) {
    fbxConfig().flipYZ = flip;
}

// Kept in this wrapper and not in the native configuration, so another wrapper of the same
// configuration does not see it.
bool FbxImportConfig::GetIs3D() const {
    return m_is3D;
}

void FbxImportConfig::SetIs3D(bool is3D) {
    m_is3D = is3D;
}

Enums::AnchorType FbxImportConfig::GetAnchorType() const {
    return static_cast<Enums::AnchorType>(fbxConfig().anchorType);
}

// A value outside the enumeration raises a type error and leaves the anchor unchanged.
void FbxImportConfig::SetAnchorType(Enums::AnchorType anchor) {
    if (!Enums::IsValidEnum(anchor)) {
        ThrowTypeError(QStringLiteral("SetAnchorType"), {QStringLiteral("(orv.Enums.AnchorType)")});
        return;
    }
    fbxConfig().anchorType = static_cast<orv::AnchorType>(anchor);
}

// Without 3D the height is replaced by NaN before the base class passes the configuration on: a
// position of (10, 20, 5) is imported as (10, 20, NaN). The change is made in the stored position,
// so GetPosition shows it afterwards.
QScriptValue FbxImportConfig::Import() {
    if (!m_is3D)
        fbxConfig().position[2] = std::numeric_limits<double>::quiet_NaN();
    return DataImportConfig::Import();
}

} // namespace js
} // namespace velm
