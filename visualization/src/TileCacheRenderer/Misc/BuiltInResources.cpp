/*
 * Creates the resources that exist without tile data: the water effect, and a small cone used as
 * the instance model. The cone's vertex format depends on the effect that will draw it, so
 * EffectManager asks InstanceModelFormat for it once during construction, and
 * CreateBuiltInInstanceModel later reads the stored result. InstanceModelMaterial feeds both
 * steps, which keeps format and model in agreement.
 */
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"

#include <cmath>

#include "Vesk/Device.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/VertexFormat.h"
#include "svcore/runtime/Log.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

AutoPtr<vd::IRenderEffect> BuiltInResources::CreateBuiltInEffect(const std::wstring& id,
                                                                 vd::AVirtualDevice* device) {
    if (!BuiltInStyles::IsWaterEffect(id))
        return AutoPtr<vd::IRenderEffect>();
    return CreateBuiltInWaterEffect(device);
}

// Returns null without a device, when the file does not load, or when the effect has no
// NormalTexture parameter; only the load failure is logged.
AutoPtr<vd::IRenderEffect> BuiltInResources::CreateBuiltInWaterEffect(vd::AVirtualDevice* device) {
    if (!device)
        return AutoPtr<vd::IRenderEffect>();
    const std::wstring file =
        device->APIName() == L"VirtualDeviceDx9" ? L"Ocean.fx" : L"Ocean10.fx";
    AutoPtr<vd::IRenderEffect> effect = vd::AcquireEffect(device, file, nullptr, nullptr, 0);
    if (!effect) {
        ORV_LOG_WARN(L"Failed to load effect " << file << L": "
                                               << device->Caches().Effects().LastError());
        return effect;
    }
    if (!effect->Parameters() || effect->Parameters()->IndexOf(L"NormalTexture") < 0)
        return AutoPtr<vd::IRenderEffect>();
    AutoPtr<vd::TextureInstance> normals(new vd::TextureInstance);
    // A missing wave image does not fail the call: the effect is still returned, with a texture
    // instance that has no raster.
    if (AutoPtr<vd::ASimpleTexture> texture =
            device->Caches().Textures().Acquire(L"waves2.dds", 0, -1, 0, 1))
        normals->Raster(texture);
    // The effect's own values: every instance made from it starts with the normal map.
    if (vd::EffectInstance* defaults = effect->DefaultInstance())
        defaults->SetTexture(L"NormalTexture", normals.Get());
    return effect;
}

EffectDefinition BuiltInResources::InstanceModelMaterial() {
    EffectDefinition material;
    material.effectID = BuiltInStyles::UnlitPerShapeColorID();
    material.diffuseColor = Color4B(50, 50, 50, 255);
    return material;
}

// Runs from the EffectManager constructor, so it may use only what createNewEffectInstance needs
// for this untextured material. A null instance, or a format without a position field, falls back
// to plain positions, because the cone is built from positions.
AutoPtr<vd::AVertexFormat> BuiltInResources::InstanceModelFormat(const EffectManager& manager) {
    AutoPtr<vd::EffectInstance> instance =
        manager.createNewEffectInstance(InstanceModelMaterial(), {}, true);
    AutoPtr<vd::AVertexFormat> required =
        instance ? instance->RequiredVertexFormat() : AutoPtr<vd::AVertexFormat>();
    if (required && required->HasField(vd::eUsagePosition))
        return required;
    return AutoPtr<vd::AVertexFormat>(new vd::AVertexFormat(vd::eBitPosition));
}

std::shared_ptr<SharedModelData>
BuiltInResources::CreateBuiltInModel(const std::wstring& id,
                                     const std::shared_ptr<const EffectManager>& effectManager) {
    if (!BuiltInStyles::IsInstanceModel(id))
        return std::shared_ptr<SharedModelData>();
    return CreateBuiltInInstanceModel(effectManager);
}

std::shared_ptr<SharedModelData> BuiltInResources::CreateBuiltInInstanceModel(
    const std::shared_ptr<const EffectManager>& effectManager) {
    ModelData model;
    model.material = InstanceModelMaterial();
    // The manager's copy was worked out where GL may be called; tile loaders come here and
    // must not call it.
    const AutoPtr<vd::AVertexFormat>& known =
        effectManager ? effectManager->getInstanceModelFormat() : AutoPtr<vd::AVertexFormat>();
    // The model gets its own copy of the format, so the manager's object is not shared with it.
    AutoPtr<vd::AVertexFormat> format(known ? new vd::AVertexFormat(*known)
                                            : new vd::AVertexFormat(vd::eBitPosition));
    // Vertex 0 is the tip at the origin; vertices 1 to 10 form a ring of radius 0.3 at z = 1. The
    // angle grows by a tenth of a full turn, so vertex 1 is (0, -0.3, 1) and vertex 2 about (0.18,
    // -0.24, 1).
    vd::VertexBufferBuilder vertices(format, 11);
    vertices.AddPosition(Vesk::vec3<float>(0, 0, 0));
    float angle = 0.0f;
    for (int k = 1; k <= 10; ++k) {
        vertices.AddPosition(
            Vesk::vec3<float>(0.3f * std::sin(angle), -0.3f * std::cos(angle), 1.0f));
        angle += 0.62831855f;
    }
    vd::IndexBufferBuilder indices(64);
    for (std::uint32_t k = 1; k <= 9; ++k)
        indices.AddTriangle(0, k, k + 1);
    // Closes the side: the loop ends with (0, 9, 10), and going on to k = 10 would ask for a
    // vertex 11 that does not exist.
    indices.AddTriangle(0, 10, 1);
    // Fans the flat end out from vertex 1, from (1, 2, 3) to (1, 9, 10). With the ten side
    // triangles this makes 18 triangles, or 54 indices.
    for (std::uint32_t k = 3; k <= 10; ++k)
        indices.AddTriangle(1, k - 1, k);
    model.vertexBuffer = vertices.Build(nullptr, 0, 3, 2);
    model.indexBuffer = indices.Build(nullptr, true, 0, 3, 2);
    vd::SimpleMesh mesh(Vesk::Objects::eTriangleList, model.vertexBuffer, model.indexBuffer);
    model.box = mesh.ComputeBox();
    auto shared = std::make_shared<SharedModelData>();
    shared->models.push_back(model);
    return shared;
}

} // namespace orv
