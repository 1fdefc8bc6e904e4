/*
 * Tests rays against single triangles stored in a model's vertex and index buffers. The first call
 * of intersect maps both buffers for reading, and they stay mapped until the destructor runs. The
 * method corners turns a primitive number into three vertex pointers for both intersect and
 * normal, rejecting what lies out of range. Call intersect before normal, which does not map the
 * buffers itself.
 */
#include "svvisual/VisualizationUtils/VbPrimitiveIntersector.h"

#include <cmath>
#include <cstring>

#include "Vesk/Buffers.h"

namespace orv {

namespace {
// The largest finite float, so intersect sets no practical limit on distance.
const float kMaxDistance = 3.4028235e38f;

void Sub(const float a[3], const float b[3], float out[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

vb_primitive_intersector::vb_primitive_intersector(const ModelData& model, const TileID& tile)
    : m_model(model), m_tile(tile) {}

vb_primitive_intersector::~vb_primitive_intersector() {
    if (!m_mapped)
        return;
    // Each buffer is unmapped just when its own Map returned data, as one may have succeeded
    // without the other.
    if (m_vertexData)
        m_model.vertexBuffer->Unmap();
    if (m_indexData)
        m_model.indexBuffer->Unmap();
}

void vb_primitive_intersector::map() const {
    if (m_mapped)
        return;
    // Set before the attempt, so missing buffers or a failed Map are not tried again for every
    // primitive; corners then fails on the null pointers.
    m_mapped = true;
    if (!m_model.vertexBuffer || !m_model.indexBuffer)
        return;
    // Counted in floats, not bytes, since corners adds it to a float pointer.
    m_stride = m_model.vertexBuffer->Stride();
    m_vertexCount = m_model.vertexBuffer->VertexCount();
    m_indexCount = m_model.indexBuffer->IndexCount();
    m_indexSize = m_model.indexBuffer->IndexBytes();
    m_vertexData = static_cast<const float*>(m_model.vertexBuffer->Map(Vesk::Devices::eMapRead));
    m_indexData =
        static_cast<const std::uint8_t*>(m_model.indexBuffer->Map(Vesk::Devices::eMapRead));
}

bool vb_primitive_intersector::corners(int primitive, const float* out[3]) const {
    // An incomplete triangle at the end does not count: 7 indices make 2 primitives. A stride
    // below 3 leaves no room for x, y and z.
    if (!m_vertexData || !m_indexData || primitive < 0 || unsigned(primitive) >= m_indexCount / 3 ||
        m_stride < 3)
        return false;
    for (unsigned k = 0; k < 3; ++k) {
        // Primitive 2 uses index entries 6, 7 and 8; with 2-byte indices the first of them starts
        // at byte 12.
        const std::size_t at = std::size_t(primitive) * 3 + k;
        std::uint32_t v;
        if (m_indexSize == 2) {
            std::uint16_t s;
            std::memcpy(&s, m_indexData + at * 2, 2);
            v = s;
        } else {
            std::memcpy(&v, m_indexData + at * 4, 4);
        }
        // Indices come from tile files: never read past the vertices.
        if (v >= m_vertexCount)
            return false;
        out[k] = m_vertexData + std::size_t(v) * m_stride;
    }
    return true;
}

// Möller-Trumbore test that accepts both sides of the triangle. On a hit, result holds t, u and v,
// with the point at v0 + u * e1 + v * e2; on a miss it is left untouched. A ray from (0.25, 0.25,
// 1) along (0, 0, -1) onto the triangle (0,0,0), (1,0,0), (0,1,0) gives det 1, u 0.25, v 0.25 and
// t 1.
bool vb_primitive_intersector::IntersectRayTriangle(const float o[3], const float d[3],
                                                    const float v0[3], const float v1[3],
                                                    const float v2[3], float maxDistance,
                                                    float result[3]) {
    float e1[3], e2[3], p[3], s[3], q[3];
    Sub(v1, v0, e1);
    Sub(v2, v0, e2);
    Cross(d, e2, p);
    const float det = Dot(e1, p);
    // Near zero the ray runs parallel to the plane or the triangle has no area, and the division
    // below would blow up.
    if (det > -1e-10f && det < 1e-10f)
        return false;
    const float inv = 1.0f / det;
    Sub(o, v0, s);
    const float u = Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    Cross(s, e1, q);
    const float v = Dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inv;
    // Drops hits behind the origin. The unit of t is the length of d, so it is a true distance
    // just for a unit direction.
    if (t < 0.0f || t > maxDistance)
        return false;
    result[0] = t;
    result[1] = u;
    result[2] = v;
    return true;
}

bool vb_primitive_intersector::intersect(int primitive, const fdo::bvh_ray& ray,
                                         float result[3]) const {
    map();
    const float* c[3];
    if (!corners(primitive, c))
        return false;
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    return IntersectRayTriangle(o, d, c[0], c[1], c[2], kMaxDistance, result);
}

// Unit normal whose side follows the winding of the corners. Returns the zero vector before the
// buffers are mapped, for an invalid primitive and for a triangle without area, where dividing by
// the length would give NaN.
Vesk::vec3<float> vb_primitive_intersector::normal(int primitive) const {
    const float* c[3];
    if (!m_mapped || !corners(primitive, c))
        return Vesk::vec3<float>(0, 0, 0);
    float e1[3], e2[3], n[3];
    Sub(c[1], c[0], e1);
    Sub(c[2], c[0], e2);
    Cross(e1, e2, n);
    const float len = std::sqrt(Dot(n, n));
    if (len == 0.0f)
        return Vesk::vec3<float>(0, 0, 0);
    return Vesk::vec3<float>(n[0] / len, n[1] / len, n[2] / len);
}

} // namespace orv
