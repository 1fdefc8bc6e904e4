/*
 * Builds a textured quad and changes the facing of triangle meshes. Both editing functions treat
 * the data as a triangle list and read corners through the index buffer, or straight from the
 * vertex order if there is none. AddBackFaces gives the mesh a new index buffer and leaves the
 * vertices alone, while InvertOrientation rewrites the existing buffer in place, so other users of
 * that buffer see the change.
 */
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "svcore/runtime/DynamicBuffer.h"

namespace orv {

using Vesk::vec2;
using Vesk::vec3;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Replaces a mesh's index buffer (the graphics system keeps it protected).
struct MeshAccess : vd::SimpleMesh {
    // Naming the member through the derived struct satisfies the protected access check, yet the
    // member pointer still applies to a plain SimpleMesh, so no cast is needed.
    static void SetIndexBuffer(vd::SimpleMesh& mesh, const AutoPtr<vd::AIndexBuffer>& ib) {
        mesh.*(&MeshAccess::m_ib) = ib;
    }
};

} // namespace

AutoPtr<vd::SimpleMesh> VeskGeometryUtil::CreateScreenQuadGeometry(vd::AVirtualDevice* device,
                                                                   const vec2<float>& p0,
                                                                   const vec2<float>& p1,
                                                                   const vec2<float>& t0,
                                                                   const vec2<float>& t1) {
    AutoPtr<vd::AVertexFormat> format =
        device ? vd::AcquireFormat(device, 0x10001)
               : AutoPtr<vd::AVertexFormat>(new vd::AVertexFormat(0x10001));
    vd::VertexBufferBuilder b(format, 6);
    // Two triangles of equal winding at z 0. The vertical texture direction is flipped: with
    // corners and texture running from (0,0) to (1,1), position (0,0) gets texture (0,1) and
    // position (0,1) gets (0,0).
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
        // Triangle (4,5,6) is stored as (4,5,6) and (4,6,5). Both share their vertices, so a back
        // face has the same vertex data as its front.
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
        // The smaller count keeps the swaps inside the mapped indices. Swapping two corners
        // reverses the winding: (7,8,9) becomes (8,7,9).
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
        // The stride counts 4-byte words, hence the factor 4 in the byte copies. With a stride of
        // 5, triangle 2 starts at word 30, its second vertex at 35, and 20 bytes move each time.
        uint32_t* a = words + std::size_t(3 * t) * s;
        uint32_t* b = a + s;
        std::memcpy(scratch.data(), a, 4 * s);
        std::memcpy(a, b, 4 * s);
        std::memcpy(b, scratch.data(), 4 * s);
    }
    vb->Unmap();
}

} // namespace orv
