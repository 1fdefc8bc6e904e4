#include "svvisual/VeskHelpers/VeskGeometryUtil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "svcore/runtime/DynamicBuffer.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVSolidEffect.h"

namespace orv {

using Vesk::vec2;
using Vesk::vec3;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Replaces a mesh's index buffer (the graphics system keeps it protected).
struct MeshAccess : vd::SimpleMesh {
    static void SetIndexBuffer(vd::SimpleMesh& mesh, const AutoPtr<vd::AIndexBuffer>& ib) {
        mesh.*(&MeshAccess::m_ib) = ib;
    }
};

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
    if (texture)
        formatBits |= vd::eBitTexCoord0;
    AutoPtr<vd::VertexFormat> format(new vd::VertexFormat(formatBits));
    if (withVertexIDs)
        ObjectInfoManager::AddVertexIDField(*format);
    const bool normals = (formatBits & vd::eBitNormal) != 0;
    const bool indexed = !normals && !texture;
    const vec2<float> T0(0, 1), T1(1, 1), T2(0, 0), T3(1, 0);

    vd::VertexBufferBuilder vertices(format, indexed ? 8 : 36);
    vd::IndexBufferBuilder indices(64);
    if (indexed)
        for (unsigned k = 0; k < 8; ++k)
            vertices.AddPosition(Corner(box, k));
    for (unsigned a = 0; a < 3; ++a) {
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

AutoPtr<vd::SimpleMesh> VeskGeometryUtil::CreateScreenQuadGeometry(vd::AVirtualDevice* device,
                                                                   const vec2<float>& p0,
                                                                   const vec2<float>& p1,
                                                                   const vec2<float>& t0,
                                                                   const vec2<float>& t1) {
    AutoPtr<vd::AVertexFormat> format =
        device ? vd::AcquireFormat(device, 0x10001)
               : AutoPtr<vd::AVertexFormat>(new vd::AVertexFormat(0x10001));
    vd::VertexBufferBuilder b(format, 6);
    const struct {
        vec3<float> p;
        vec2<float> t;
    } v[6] = {{{p0.x, p0.y, 0}, {t0.x, t1.y}}, {{p0.x, p1.y, 0}, {t0.x, t0.y}},
              {{p1.x, p0.y, 0}, {t1.x, t1.y}}, {{p0.x, p1.y, 0}, {t0.x, t0.y}},
              {{p1.x, p1.y, 0}, {t1.x, t0.y}}, {{p1.x, p0.y, 0}, {t1.x, t1.y}}};
    for (const auto& x : v) {
        b.AddPosition(x.p);
        b.TexCoord(x.t);
    }
    return AutoPtr<vd::SimpleMesh>(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(device, 0, 3, 2), nullptr));
}

void VeskGeometryUtil::AddBackFaces(vd::SimpleMesh& mesh) {
    const AutoPtr<vd::AVertexBuffer> vb = mesh.VertexBuffer();
    if (!vb)
        return;
    const AutoPtr<vd::AIndexBuffer> ib = mesh.IndexBuffer();
    const unsigned n = ib ? ib->IndexCount() : vb->VertexCount();
    vd::IndexBufferBuilder builder(2 * n);
    uint32_t largest = 0;
    for (unsigned k = 0; k < n / 3; ++k) {
        const unsigned t = 3 * k;
        const uint32_t i0 = ib ? ib->Index(t) : t, i1 = ib ? ib->Index(t + 1) : t + 1,
                       i2 = ib ? ib->Index(t + 2) : t + 2;
        builder.AddTriangle(i0, i1, i2);
        builder.AddTriangle(i0, i2, i1);
        largest = std::max({largest, i0, i1, i2});
    }
    // Short indices only when few and all small: an index of 65536 or more would not fit.
    const bool sixteenBit = 2 * n < 0x3fff && largest < 65536;
    MeshAccess::SetIndexBuffer(mesh, builder.Build(nullptr, sixteenBit, 0, 3, 2));
}

void VeskGeometryUtil::InvertOrientation(vd::SimpleMesh& mesh) {
    const AutoPtr<vd::AVertexBuffer> vb = mesh.VertexBuffer();
    if (!vb)
        return;
    const unsigned count = mesh.PrimitiveCount();
    if (const AutoPtr<vd::AIndexBuffer> ib = mesh.IndexBuffer()) {
        void* data = ib->Map(vd::eMapReadWrite);
        if (!data)
            return;
        const unsigned triangles = std::min(count, ib->IndexCount() / 3);
        for (unsigned t = 0; t < triangles; ++t) {
            if (ib->Is16Bit())
                std::swap(static_cast<uint16_t*>(data)[3 * t],
                          static_cast<uint16_t*>(data)[3 * t + 1]);
            else
                std::swap(static_cast<uint32_t*>(data)[3 * t],
                          static_cast<uint32_t*>(data)[3 * t + 1]);
        }
        ib->Unmap();
        return;
    }
    const unsigned s = vb->Stride();
    DynamicBuffer<float> scratch(s);
    scratch.resize(s);
    auto* words = static_cast<uint32_t*>(vb->Map(vd::eMapReadWrite));
    if (!words)
        return;
    const unsigned triangles = std::min(count, vb->VertexCount() / 3);
    for (unsigned t = 0; t < triangles; ++t) {
        uint32_t* a = words + std::size_t(3 * t) * s;
        uint32_t* b = a + s;
        std::memcpy(scratch.data(), a, 4 * s);
        std::memcpy(a, b, 4 * s);
        std::memcpy(b, scratch.data(), 4 * s);
    }
    vb->Unmap();
}

} // namespace orv
