// The box helper builds its geometry with the renderer's solid effect and the picking IDs of
// the object-info manager, so it sits on the renderer's floor, above the vesk helpers.
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"

namespace orv {

using Vesk::vec2;
using Vesk::vec3;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Reads k as three bits, x in bit 0, y in bit 1 and z in bit 2, and a set bit takes the maximum.
// So k = 5 gives (max x, min y, max z).
vec3<float> Corner(const Vesk::Objects::SBox3& b, unsigned k) {
    return {(k & 1) ? b.Max().x : b.Min().x, (k & 2) ? b.Max().y : b.Min().y,
            (k & 4) ? b.Max().z : b.Min().z};
}

} // namespace

AutoPtr<Vesk::Graphics::GeometryNode> VeskGeometryUtil::CreateBox(const Vesk::Objects::SBox3& box,
                                                                  vd::AVirtualDevice* device,
                                                                  std::uint32_t formatBits,
                                                                  vd::IBaseRaster* texture,
                                                                  bool withVertexIDs) {
    // The texture coordinate bit has to be in formatBits before the vertex format is built from
    // it, because TexCoord is written for each vertex of a textured box.
    if (texture)
        formatBits |= vd::eBitTexCoord0;
    AutoPtr<vd::VertexFormat> format(new vd::VertexFormat(formatBits));
    if (withVertexIDs)
        ObjectInfoManager::AddVertexIDField(*format);
    const bool normals = (formatBits & vd::eBitNormal) != 0;
    // Eight shared corners are enough only while a vertex carries nothing that differs from face
    // to face. With normals or a texture, each of the 6 faces gets 6 vertices of its own, 36 in
    // all, and no index buffer is built.
    const bool indexed = !normals && !texture;
    const vec2<float> T0(0, 1), T1(1, 1), T2(0, 0), T3(1, 0);

    vd::VertexBufferBuilder vertices(format, indexed ? 8 : 36);
    vd::IndexBufferBuilder indices(64);
    if (indexed)
        for (unsigned k = 0; k < 8; ++k)
            vertices.AddPosition(Corner(box, k));
    for (unsigned a = 0; a < 3; ++a) {
        // E is the bit of the axis that the two faces stand on, C and D are the other two in
        // cyclic order, which keeps the winding alike for all three axes. For a = 1, E = 2, C = 4
        // and D = 1, so the min face is made of the triangles 0, 4, 1 and 1, 4, 5.
        const unsigned E = 1u << a, C = 1u << ((a + 1) % 3), D = 1u << ((a + 2) % 3);
        const unsigned minFace[6] = {0, C, D, D, C, C | D};
        const unsigned maxFace[6] = {E | C | D, E | C, E | D, E | D, E | C, E};
        if (indexed) {
            for (unsigned k : minFace)
                indices.Add(k);
            for (unsigned k : maxFace)
                indices.Add(k);
            continue;
        }
        vec3<float> axis(0, 0, 0);
        axis[int(a)] = 1;
        // Paired with minFace by position: corner 0 gets T0, C gets T1, D gets T2 and C | D gets
        // T3. Reordering one array without the other would tear the picture along the diagonal.
        const vec2<float> minUV[6] = {T0, T1, T2, T2, T1, T3};
        for (unsigned v = 0; v < 6; ++v) {
            vertices.AddPosition(Corner(box, minFace[v]));
            if (normals)
                vertices.Normal(axis);
            if (texture)
                vertices.TexCoord(minUV[v]);
        }
        for (unsigned v = 0; v < 6; ++v) {
            vertices.AddPosition(Corner(box, maxFace[v]));
            if (normals)
                vertices.Normal(axis * -1.0f);
            // All six vertices share one coordinate, so a max face shows a single point of the
            // texture instead of the whole picture.
            if (texture)
                vertices.TexCoord(T0);
        }
    }
    AutoPtr<vd::AIndexBuffer> ib;
    if (indexed)
        ib = indices.Build(device, false, 0, 3, 2);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, vertices.Build(device, 0, 3, 2), ib));

    AutoPtr<ORVSolidEffect> effect(new ORVSolidEffect(device, false));
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    if (texture) {
        // The cast is unchecked and relies on the instance coming from the ORVSolidEffect created
        // above.
        auto* solid = static_cast<ORVSolidEffectInstance*>(instance.Get());
        AutoPtr<vd::TextureInstance> ti(new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(texture)));
        solid->Texture(ti.Get());
        solid->Opacity(0.4f);
        solid->TextureAlphaFlag(true);
    }
    AutoPtr<Vesk::Graphics::GeometryNode> node(new Vesk::Graphics::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    node->WorldMatrix(new Vesk::Objects::SharedMatrix());
    return node;
}

} // namespace orv
