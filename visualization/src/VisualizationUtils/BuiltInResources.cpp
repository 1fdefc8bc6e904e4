/*
 * Makes the resources that are built in rather than loaded as user models: a water effect read
 * from a shader file, and a small tree whose geometry is computed here. The two entry points
 * taking an id return null when the id isn't theirs, and otherwise pass the call to the function
 * that does the work. The tree is assembled from TreePart objects, which collect vertices and
 * triangles first and are then turned into one coloured model each.
 */
#include "svvisual/VisualizationUtils/BuiltInResources.h"

#include <cmath>

#include "Vesk/Device.h"
#include "Vesk/ShaderEffect.h"
#include "svcore/Log.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileData.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

AutoPtr<vd::IRenderEffect> BuiltInResources::CreateBuiltInEffect(const std::wstring& id,
                                                                 vd::AVirtualDevice* device) {
    if (!BuiltInStyles::IsWaterEffect(id))
        return AutoPtr<vd::IRenderEffect>();
    return CreateBuiltInWaterEffect(device);
}

AutoPtr<vd::IRenderEffect> BuiltInResources::CreateBuiltInWaterEffect(vd::AVirtualDevice* device) {
    if (!device)
        return AutoPtr<vd::IRenderEffect>();
    // The shader file depends on the device's API name; every name other than the Dx9 one takes
    // Ocean10.fx.
    const std::wstring file =
        device->APIName() == L"VirtualDeviceDx9" ? L"Ocean.fx" : L"Ocean10.fx";
    AutoPtr<vd::IRenderEffect> effect = vd::AcquireEffect(device, file, nullptr, nullptr, 0);
    if (!effect) {
        ORV_LOG_WARN(L"Failed to load effect " << file << L": "
                                               << device->Caches().Effects().LastError());
        return effect;
    }
    // An effect without the NormalTexture parameter has nowhere to put the normal map set below,
    // so it is not returned.
    if (!effect->Parameters() || effect->Parameters()->IndexOf(L"NormalTexture") < 0)
        return AutoPtr<vd::IRenderEffect>();
    // The texture instance exists even when the image can't be acquired. The effect is then still
    // returned, with an instance that has no raster.
    AutoPtr<vd::TextureInstance> normals(new vd::TextureInstance);
    if (AutoPtr<vd::ASimpleTexture> texture =
            device->Caches().Textures().Acquire(L"waves2.dds", 0, -1, 0, 1))
        normals->Raster(texture);
    // The effect's own values: every instance made from it starts with the normal map.
    if (vd::EffectInstance* defaults = effect->DefaultInstance())
        defaults->SetTexture(L"NormalTexture", normals.Get());
    return effect;
}

std::shared_ptr<SharedModelData>
BuiltInResources::CreateBuiltInModel(const std::wstring& id,
                                     const std::shared_ptr<const EffectManager>& effectManager) {
    if (!BuiltInStyles::IsInstanceModel(id))
        return std::shared_ptr<SharedModelData>();
    return CreateBuiltInInstanceModel(effectManager);
}

namespace {

using V3 = Vesk::vec3<float>;

// One part of the built-in tree: lit, of one colour, with a normal per vertex. Triangles run
// clockwise seen from outside, the front faces of the views.
struct TreePart {
    vd::VertexBufferBuilder vertices{vd::eBitPosition | vd::eBitNormal, 64};
    vd::IndexBufferBuilder indices{192};
    // Index of the next vertex. Vertices must go in through add, or the indices it returns no
    // longer match the buffer.
    std::uint32_t count = 0;

    // The normal may have any length above zero, as it is normalised here. The returned index is
    // what the triangles refer to.
    std::uint32_t add(const V3& p, const V3& n) {
        vertices.AddPosition(p);
        vertices.Normal(n.Normalized());
        return count++;
    }
    // The temporary mesh serves to compute the box from the finished buffers. Diffuse and ambient
    // share the colour.
    ModelData build(const Color4B& colour) {
        ModelData model;
        model.material.effectID = BuiltInStyles::LitUntexturedID();
        model.material.diffuseColor = colour;
        model.material.ambientColor = colour;
        model.vertexBuffer = vertices.Build(nullptr, 0, 3, 2);
        model.indexBuffer = indices.Build(nullptr, true, 0, 3, 2);
        vd::SimpleMesh mesh(Vesk::Objects::eTriangleList, model.vertexBuffer, model.indexBuffer);
        model.box = mesh.ComputeBox();
        return model;
    }
};

// Point k of a regular polygon, counted counter-clockwise seen from +z. With 4 sides and radius 2,
// k = 1 gives about (0, 2, z). When k equals sides, it comes back to the first point, apart from
// rounding.
V3 Around(int k, int sides, float radius, float z) {
    const float a = 6.2831853f * float(k) / float(sides);
    return V3(radius * std::cos(a), radius * std::sin(a), z);
}

} // namespace

// Returns a newly built model on every call, so callers don't share it through this function.
std::shared_ptr<SharedModelData>
BuiltInResources::CreateBuiltInInstanceModel(const std::shared_ptr<const EffectManager>&) {
    // A tree one unit tall standing on the model origin: a brown trunk up to 0.35 under a green
    // crown from 0.25 to the top.
    constexpr int kTrunkSides = 6, kCrownSides = 10;
    constexpr float kTrunkRadius = 0.06f, kTrunkTop = 0.35f;
    constexpr float kCrownRadius = 0.45f, kCrownBase = 0.25f, kCrownTop = 1.0f;
    TreePart trunk;
    // Each side has its own four vertices, 24 in all for 12 triangles. Neighbours have the same
    // normal along their common edge, so the shading is round. The trunk has no caps: its upper
    // end lies inside the crown.
    for (int k = 0; k < kTrunkSides; ++k) {
        const V3 n0 = Around(k, kTrunkSides, 1, 0), n1 = Around(k + 1, kTrunkSides, 1, 0);
        const std::uint32_t b0 = trunk.add(Around(k, kTrunkSides, kTrunkRadius, 0), n0);
        const std::uint32_t b1 = trunk.add(Around(k + 1, kTrunkSides, kTrunkRadius, 0), n1);
        const std::uint32_t t0 = trunk.add(Around(k, kTrunkSides, kTrunkRadius, kTrunkTop), n0);
        const std::uint32_t t1 = trunk.add(Around(k + 1, kTrunkSides, kTrunkRadius, kTrunkTop), n1);
        // Seen from outside, k + 1 is to the right of k, so bottom left, top left, bottom right
        // runs clockwise.
        trunk.indices.AddTriangle(b0, t0, b1);
        trunk.indices.AddTriangle(b1, t0, t1);
    }
    TreePart crown;
    // The side: the normal of a cone of this slope leans out and up.
    const float slope = kCrownRadius / (kCrownTop - kCrownBase);
    // The slope is 0.45 / 0.75 = 0.6, so the normal at angle 0 is (1, 0, 0.6) before normalising.
    // It is at right angles to the edge (-0.45, 0, 0.75) from rim to tip: -0.45 + 0.45 = 0.
    for (int k = 0; k < kCrownSides; ++k) {
        const V3 r0 = Around(k, kCrownSides, 1, slope), r1 = Around(k + 1, kCrownSides, 1, slope);
        // The direction halfway between the side's two edges: for k = 0 it is 1/20 of a turn, 18
        // degrees, between 0 and 36.
        const V3 mid = Around(2 * k + 1, 2 * kCrownSides, 1, slope);
        const std::uint32_t a = crown.add(Around(k, kCrownSides, kCrownRadius, kCrownBase), r0);
        const std::uint32_t b = crown.add(Around(k + 1, kCrownSides, kCrownRadius, kCrownBase), r1);
        // The tip is added again for each side because a single vertex could hold just one normal.
        const std::uint32_t tip = crown.add(V3(0, 0, kCrownTop), mid);
        crown.indices.AddTriangle(a, tip, b);
    }
    // The underside, facing down.
    const V3 down(0, 0, -1);
    // The rim vertices of the side can't be reused here, as their normals point outwards.
    const std::uint32_t centre = crown.add(V3(0, 0, kCrownBase), down);
    std::uint32_t first = 0, previous = 0;
    // Runs one step past the last rim point to close the fan. Step 0 only records a vertex, steps
    // 1 to 9 add a triangle each, and step 10 reuses the first vertex, giving 10 triangles from 11
    // vertices.
    for (int k = 0; k <= kCrownSides; ++k) {
        const std::uint32_t v =
            k < kCrownSides ? crown.add(Around(k, kCrownSides, kCrownRadius, kCrownBase), down)
                            : first;
        if (k == 0)
            first = v;
        else
            crown.indices.AddTriangle(centre, previous, v);
        // Going round counter-clockwise from above is clockwise from below, the side this face is
        // seen from.
        previous = v;
    }
    auto shared = std::make_shared<SharedModelData>();
    shared->models.push_back(trunk.build(Color4B(110, 78, 48, 255)));
    shared->models.push_back(crown.build(Color4B(70, 125, 55, 255)));
    return shared;
}

} // namespace orv
