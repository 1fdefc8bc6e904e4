/*
 * Wraps a vertex buffer and an optional index buffer as a drawable mesh and answers geometry
 * queries on the CPU. Triangle turns a primitive number into three vertex indices; the ray test,
 * the plane test and MeshSupplement count upwards until it returns false and fetch corners through
 * Position. Drawing is passed to the context's device, with an instance buffer added for
 * InstancedMesh. MeshSupplement accumulates normals and, where texture coordinates exist, tangents
 * and bitangents into a vertex buffer of its own.
 */
#include "Vesk/Mesh.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Vesk/Device.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;

SimpleMesh::SimpleMesh(Objects::EPrimitiveType type, const AutoPtr<AVertexBuffer>& vb,
                       const AutoPtr<AIndexBuffer>& ib, const Objects::SBox3& box)
    : m_type(type), m_vb(vb), m_ib(ib), m_box(box) {}

unsigned SimpleMesh::PrimitiveCount() const {
    // Without an index buffer the vertices are taken in order, so their number stands in for the
    // index count.
    unsigned n = m_ib ? m_ib->IndexCount() : VertexCount();
    switch (m_type) {
    case Objects::ePointList:
        return n;
    case Objects::eLineList:
        return n / 2;
    case Objects::eLineStrip:
        return n > 1 ? n - 1 : 0;
    case Objects::eTriangleStrip:
        // A strip of 5 elements makes 3 triangles. The guard keeps the unsigned subtraction from
        // wrapping on a strip of fewer than 2.
        return n > 2 ? n - 2 : 0;
    default:
        return n / 3;
    }
}

std::size_t SimpleMesh::SizeInMemory() const {
    std::size_t s = sizeof(*this);
    if (m_vb)
        s += m_vb->SizeInBytes();
    if (m_ib)
        s += std::size_t(m_ib->Capacity()) * m_ib->IndexBytes();
    return s;
}

// Gives a default vector when there is no vertex buffer, the vertex is out of range or the format
// lacks a position. Each successful call maps and unmaps the buffer.
vec3<float> SimpleMesh::Position(uint32_t vertex) const {
    vec3<float> p;
    if (!m_vb || vertex >= m_vb->VertexCount())
        return p;
    int f = m_vb->Format().FindField(eUsagePosition);
    if (f < 0)
        return p;
    // Stride and offset count 32-bit words, not bytes: with stride 8 and offset 0, vertex 2 starts
    // at word 16, which is byte 64. The 12 copied bytes are three floats.
    auto* data = static_cast<const uint32_t*>(m_vb->Map(eMapRead));
    std::memcpy(
        &p.x,
        data + std::size_t(vertex) * m_vb->Stride() + m_vb->Format().Field(unsigned(f)).offset, 12);
    m_vb->Unmap();
    return p;
}

Objects::SBox3 SimpleMesh::ComputeBox() const {
    Objects::SBox3 b;
    // Every vertex in the buffer counts, including those no index refers to.
    for (unsigned i = 0; i < VertexCount(); ++i)
        b.Add(Position(i));
    return b;
}

// A false result also serves as the end mark for callers' loops, so i may run past the last
// triangle. For points and lines the very first call ends the loop.
bool SimpleMesh::Triangle(unsigned i, uint32_t idx[3]) const {
    if (m_type != Objects::eTriangleList && m_type != Objects::eTriangleStrip)
        return false;
    if (i >= PrimitiveCount())
        return false;
    unsigned e[3];
    if (m_type == Objects::eTriangleList) {
        e[0] = 3 * i;
        e[1] = 3 * i + 1;
        e[2] = 3 * i + 2;
    } else if (i % 2 == 0) { // strips alternate winding
        e[0] = i;
        e[1] = i + 1;
        e[2] = i + 2;
    } else {
        // Swapping the first two elements keeps the facing the same along the strip: elements 0,
        // 1, 2, 3 give the triangles 0, 1, 2 and 2, 1, 3.
        e[0] = i + 1;
        e[1] = i;
        e[2] = i + 2;
    }
    for (int k = 0; k < 3; ++k)
        idx[k] = m_ib ? m_ib->Index(e[k]) : e[k];
    return true;
}

bool SimpleMesh::Draw(ADrawContext& ctx, int pass) {
    return Draw(ctx, pass, 0, PrimitiveCount());
}

bool SimpleMesh::Draw(ADrawContext& ctx, int, unsigned first, unsigned count) {
    if (!ctx.Device())
        return false;
    return ctx.Device()->DrawMesh(ctx, *this, first, count, nullptr, 0);
}

// Finds the nearest triangle hit by the ray from o along d. The result t is a multiple of d, so it
// is a distance only when d has unit length. Either output pointer may be null.
bool SimpleMesh::SelectTest(const vec3<float>& o, const vec3<float>& d, float* t,
                            unsigned* primitive) const {
    float best = std::numeric_limits<float>::infinity();
    unsigned bestPrim = 0;
    uint32_t idx[3];
    for (unsigned i = 0; Triangle(i, idx); ++i) {
        // Möller-Trumbore, both faces.
        vec3<float> a = Position(idx[0]), b = Position(idx[1]), c = Position(idx[2]);
        vec3<float> e1 = b - a, e2 = c - a;
        vec3<float> p = d.Cross(e2);
        float det = e1.Dot(p);
        // A determinant near zero means that the ray runs parallel to the triangle or the triangle
        // has no area; dividing by it would be meaningless.
        if (std::fabs(det) < 1e-12f)
            continue;
        float inv = 1.0f / det;
        vec3<float> s = o - a;
        float u = s.Dot(p) * inv;
        if (u < 0 || u > 1)
            continue;
        vec3<float> q = s.Cross(e1);
        float v = d.Dot(q) * inv;
        // u and v are the weights of corners b and c. The hit lies inside when neither is negative
        // and their sum is at most 1.
        if (v < 0 || u + v > 1)
            continue;
        float dist = e2.Dot(q) * inv;
        // Hits behind the origin are dropped, and on equal distances the lower triangle number
        // stays.
        if (dist >= 0 && dist < best) {
            best = dist;
            bestPrim = i;
        }
    }
    if (!std::isfinite(best))
        return false;
    if (t)
        *t = best;
    if (primitive)
        *primitive = bestPrim;
    return true;
}

// A triangle is rejected only when all three corners lie on the negative side of one enabled
// plane. The test is conservative: a triangle that passes outside near an edge of the volume can
// still count as a hit.
bool SimpleMesh::IntersectTest(const Objects::XPlaneSet<float>& planes) const {
    uint32_t idx[3];
    for (unsigned i = 0; Triangle(i, idx); ++i) {
        vec3<float> v[3] = {Position(idx[0]), Position(idx[1]), Position(idx[2])};
        bool outside = false;
        for (int k = 0; k < planes.Count() && !outside; ++k) {
            if (!planes.Enabled(k))
                continue;
            outside = planes.Distance(k, v[0]) < 0 && planes.Distance(k, v[1]) < 0 &&
                      planes.Distance(k, v[2]) < 0;
        }
        if (!outside)
            return true;
    }
    return false;
}

InstancedMesh::InstancedMesh(Objects::EPrimitiveType type, const AutoPtr<AVertexBuffer>& vb,
                             const AutoPtr<AIndexBuffer>& ib,
                             const AutoPtr<AVertexBuffer>& instances, const Objects::SBox3& box)
    : SimpleMesh(type, vb, ib, box), m_instances(instances),
      m_instanceCount(instances ? instances->VertexCount() : 0) {}

bool InstancedMesh::Draw(ADrawContext& ctx, int pass) {
    return Draw(ctx, pass, 0, PrimitiveCount());
}

bool InstancedMesh::Draw(ADrawContext& ctx, int, unsigned first, unsigned count) {
    if (!ctx.Device() || !m_instances || m_instanceCount == 0)
        return false;
    return ctx.Device()->DrawMesh(ctx, *this, first, count, m_instances.Get(), m_instanceCount);
}

// Writes one output vertex per mesh vertex in the same order, so the mesh's own indices address
// both buffers.
MeshSupplement::MeshSupplement(const SimpleMesh& mesh) {
    const unsigned n = mesh.VertexCount();
    const AVertexFormat* fmt = mesh.VertexFormat();
    m_tangents = fmt && fmt->HasField(eUsageTexCoord);
    AutoPtr<AVertexFormat> out(new AVertexFormat());
    out->AddField(eFloat3, eUsageNormal, 0, 0, 0, 0);
    if (m_tangents) {
        out->AddField(eFloat3, eUsageTangent, 0, 0, 0, 3);
        out->AddField(eFloat3, eUsageBitangent, 0, 0, 0, 6);
    }
    std::vector<vec3<float>> nrm(n), tan(n), bit(n);
    std::vector<vec2<float>> uv(n);
    if (m_tangents) {
        const AVertexBuffer& vb = *mesh.VertexBuffer();
        unsigned off = fmt->Field(unsigned(fmt->FindField(eUsageTexCoord))).offset;
        // Map is not a const method, hence the casts; the buffer is only read and is unmapped
        // before Position maps it again below.
        auto* d = static_cast<const uint32_t*>(const_cast<AVertexBuffer&>(vb).Map(eMapRead));
        for (unsigned i = 0; i < n; ++i)
            std::memcpy(&uv[i].x, d + std::size_t(i) * vb.Stride() + off, 8);
        const_cast<AVertexBuffer&>(vb).Unmap();
    }
    uint32_t idx[3];
    for (unsigned t = 0; mesh.Triangle(t, idx); ++t) {
        // Such an index would write outside the accumulators, which hold n entries.
        if (idx[0] >= n || idx[1] >= n || idx[2] >= n)
            continue;
        vec3<float> a = mesh.Position(idx[0]), b = mesh.Position(idx[1]), c = mesh.Position(idx[2]);
        vec3<float> e1 = b - a, e2 = c - a;
        // Clockwise front faces: the outward normal is e1 x e2 in this left-handed space.
        vec3<float> fn = e1.Cross(e2);
        // The length of fn is twice the triangle's area, so larger triangles weigh more in the
        // normals of shared vertices.
        for (uint32_t k : idx)
            nrm[k] = nrm[k] + fn;
        if (m_tangents) {
            float du1 = uv[idx[1]].x - uv[idx[0]].x, dv1 = uv[idx[1]].y - uv[idx[0]].y;
            float du2 = uv[idx[2]].x - uv[idx[0]].x, dv2 = uv[idx[2]].y - uv[idx[0]].y;
            float det = du1 * dv2 - du2 * dv1;
            // Triangles whose texture coordinates span no area have no tangent direction. They are
            // left out here but have already added their normal.
            if (std::fabs(det) > 1e-12f) {
                float r = 1.0f / det;
                // Solves e1 = du1 * tv + dv1 * bv and e2 = du2 * tv + dv2 * bv. With e1 (2, 0, 0),
                // e2 (0, 2, 0) and uv steps (1, 0) and (0, 1), det is 1, tv is (2, 0, 0) and bv is
                // (0, 2, 0).
                vec3<float> tv = (e1 * dv2 - e2 * dv1) * r, bv = (e2 * du1 - e1 * du2) * r;
                for (uint32_t k : idx) {
                    tan[k] = tan[k] + tv;
                    bit[k] = bit[k] + bv;
                }
            }
        }
    }
    VertexBufferBuilder builder(out, n);
    std::vector<uint32_t> words(out->Stride());
    for (unsigned i = 0; i < n; ++i) {
        // Normalising has to wait until all triangles are summed, or the area weighting would be
        // lost.
        vec3<float> v[3] = {nrm[i].Normalized(), tan[i].Normalized(), bit[i].Normalized()};
        builder.AddPosition(vec3<float>()); // grows by one vertex; the format has no position
        std::memcpy(words.data(), &v[0].x, 12);
        if (m_tangents) {
            std::memcpy(words.data() + 3, &v[1].x, 12);
            std::memcpy(words.data() + 6, &v[2].x, 12);
        }
        builder.Field(eUsageNormal, words.data(), 3);
        if (m_tangents) {
            builder.Field(eUsageTangent, words.data() + 3, 3);
            builder.Field(eUsageBitangent, words.data() + 6, 3);
        }
    }
    m_buffer = builder.Build();
}

} // namespace Devices
} // namespace Vesk
