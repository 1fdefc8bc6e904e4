/*
 * Turns the triangles of an SFF file, or triangles a caller has collected, into a ray-searchable
 * hierarchy. While a file is read, TriangleCollector passes each mesh to Triangles, which joins
 * all meshes into one position array and one index array. The expected order is beginMesh, then
 * vertices and faces in either order, then endMesh. build takes the arrays over, drops triangles
 * with bad vertex numbers, builds the tree and creates the intersector that tests single triangles
 * for it.
 */
#include "svcore/sff/SFF2BVH.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/SffReadCallback.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffStream.h"
#include "svcore/text/StringUtils.h"

namespace orv {

namespace {

using Positions = DynamicBuffer<float>;
using Indices = DynamicBuffer<int>;

class TilePrimitveIterator : public fdo::bvh_primitive_iterator {
public:
    TilePrimitveIterator(std::shared_ptr<Positions> positions, std::shared_ptr<Indices> indices)
        : m_p(positions->data()), m_i(indices->data()), m_count(int(indices->size() / 3)),
          m_positions(std::move(positions)), m_indices(std::move(indices)) {}

    // Does not check the vertex numbers, so the indices must have passed validTriangles first.
    void bounds(int t, fdo::bvh_box& box) const override {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (int k = 0; k < 3; ++k) {
            const float* v = m_p + 3 * std::size_t(m_i[3 * t + k]);
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        }
        box.min = {lo[0], lo[1], lo[2], 0};
        box.max = {hi[0], hi[1], hi[2], 0};
    }
    int count() const override { return m_count; }

private:
    // Members are initialised in the order declared here. The raw pointers and the count must stay
    // above the shared pointers, because they are read from the constructor's arguments before
    // those are moved away.
    const float* m_p;
    const int* m_i;
    int m_count;
    std::shared_ptr<Positions> m_positions;
    std::shared_ptr<Indices> m_indices;
};

class TileIntersector : public fdo::bvh_primitive_intersector {
public:
    TileIntersector(std::shared_ptr<Positions> positions, std::shared_ptr<Indices> indices)
        : m_p(positions->data()), m_i(indices->data()), m_count(int(indices->size() / 3)),
          m_positions(std::move(positions)), m_indices(std::move(indices)) {}

    // Möller-Trumbore; edges and corners count as hits.
    bool intersect(int t, const fdo::bvh_ray& ray, float result[3]) const override {
        // The number comes from the tree's index array, and bvh::intersect passes it on as stored.
        if (t < 0 || t >= m_count)
            return false;
        const float* a = m_p + 3 * std::size_t(m_i[3 * t]);
        const float* b = m_p + 3 * std::size_t(m_i[3 * t + 1]);
        const float* c = m_p + 3 * std::size_t(m_i[3 * t + 2]);
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                            d[0] * e2[1] - d[1] * e2[0]};
        const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // A ray parallel to the triangle, or a triangle without area, gives a determinant near 0.
        // Larger values of either sign go on, so triangles are hit from both sides.
        if (det > -1e-10f && det < 1e-10f)
            return false;
        const float s[3] = {ray.origin.x - a[0], ray.origin.y - a[1], ray.origin.z - a[2]};
        const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        if (u < 0 || u > 1)
            return false;
        const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                            s[0] * e1[1] - s[1] * e1[0]};
        const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        if (v < 0 || u + v > 1)
            return false;
        const float dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (dist < 0 || dist > FLT_MAX)
            return false;
        // For corners (0,0,0), (4,0,0), (0,4,0) and a ray from (1,2,10) straight down, det is 16,
        // u = 4 / 16 = 0.25, v = 8 / 16 = 0.5 and the distance is 160 / 16 = 10. It counts in
        // lengths of the direction vector.
        result[0] = dist;
        result[1] = u;
        result[2] = v;
        return true;
    }

private:
    const float* m_p;
    const int* m_i;
    int m_count;
    std::shared_ptr<Positions> m_positions;
    std::shared_ptr<Indices> m_indices;
};

// Hands the meshes of a file being read to the triangles they hold.
class TriangleCollector : public sff_read_callback {
public:
    explicit TriangleCollector(SFF2BVH::Triangles& triangles) : m_triangles(triangles) {}

    void begin_mesh(int64_t) override { m_triangles.beginMesh(); }
    void vertices_3f(const float* xyz, unsigned count) override {
        m_triangles.vertices(xyz, count);
    }
    void faces(const uint32_t* indices, unsigned count) override {
        m_triangles.faces(indices, count);
    }
    void end_object(int id, int64_t) override {
        // 67 is the id sff_reader gives a mesh group; the end of another group must not close the
        // mesh.
        if (id == 67)
            m_triangles.endMesh();
    }

private:
    SFF2BVH::Triangles& m_triangles;
};

// Drops triangles that name a vertex the file does not have (faces may come
// before or after their positions, so this is checked once at the end).
std::shared_ptr<Indices> validTriangles(const Positions& positions,
                                        std::shared_ptr<Indices> indices) {
    const int64_t vertices = positions.size() / 3;
    const int* data = indices->data();
    const uint32_t n = indices->size();
    // t is the offset of a triangle's first index, not the triangle's number. The -1 that faces
    // stores for an oversized index fails here too.
    auto valid = [&](uint32_t t) {
        for (int k = 0; k < 3; ++k)
            if (data[t + k] < 0 || data[t + k] >= vertices)
                return false;
        return true;
    };
    bool all = true;
    for (uint32_t t = 0; t + 3 <= n && all; t += 3)
        all = valid(t);
    if (all)
        return indices;
    auto kept = std::make_shared<Indices>(n);
    for (uint32_t t = 0; t + 3 <= n; t += 3)
        if (valid(t))
            kept->append(data + t, 3);
    return kept;
}

} // namespace

// Every mesh's triangles go into one vertex and one index array; faces are relative to their
// mesh's own vertices.
struct SFF2BVH::Triangles::Data {
    std::shared_ptr<Positions> positions = std::make_shared<Positions>();
    std::shared_ptr<Indices> indices = std::make_shared<Indices>();
    // Where the current mesh's vertices start in the shared array: after a mesh of 4 vertices,
    // face index 2 of the next one becomes 6.
    unsigned first = 0;
    unsigned meshVertices = 0;
    bool hasPositions = false;
    bool hasFaces = false;

    unsigned vertexCount() const { return positions->size() / 3; }
};

SFF2BVH::Triangles::Triangles() : m_data(std::make_unique<Data>()) {}

SFF2BVH::Triangles::~Triangles() = default;

void SFF2BVH::Triangles::beginMesh() {
    Data& d = *m_data;
    d.hasPositions = d.hasFaces = false;
    // Set here rather than in vertices, so that faces arriving before their positions get the
    // right offset.
    d.first = d.vertexCount();
    d.meshVertices = 0;
}

void SFF2BVH::Triangles::vertices(const float* xyz, unsigned count) {
    Data& d = *m_data;
    if (d.hasPositions) {
        ORV_LOG_WARN("Invalid SFF file: Only one vertex-array per mesh expected. Ignoring "
                     "further vertex-arrays");
        return;
    }
    d.hasPositions = true;
    d.meshVertices = count;
    d.positions->append(xyz, count * 3);
}

void SFF2BVH::Triangles::faces(const uint32_t* indices, unsigned count) {
    Data& d = *m_data;
    if (d.hasFaces) {
        ORV_LOG_WARN("Invalid SFF file: Only one index-array per mesh expected. Ignoring "
                     "further arrays");
        return;
    }
    d.hasFaces = true;
    // Whole triangles only, so that a damaged array cannot shift the triangles of the meshes
    // after it.
    const unsigned whole = count - count % 3;
    for (unsigned i = 0; i < whole; ++i) {
        // Summed in 64 bits, as the result may not fit an int. The -1 keeps the triangle's place
        // until validTriangles drops it whole.
        const int64_t index = int64_t(d.first) + indices[i];
        d.indices->append(1, index > INT32_MAX ? -1 : int(index));
    }
}

// Positions without a face array form a plain triangle list: 7 vertices give triangles 0 1 2 and 3
// 4 5, and the last vertex is left over. Call it once per mesh, as a second call would append the
// triangles again.
void SFF2BVH::Triangles::endMesh() {
    Data& d = *m_data;
    if (!d.hasPositions || d.hasFaces)
        return;
    const unsigned whole = d.meshVertices - d.meshVertices % 3;
    for (unsigned k = 0; k < whole; ++k)
        d.indices->append(1, int(d.first + k));
}

SFF2BVH::SFF2BVH(const std::wstring& path) {
    Triangles triangles;
    {
        TriangleCollector collector(triangles);
        const std::string utf8 = StringUtils::WString2Utf8String(path);
        sff_file_is in(utf8.c_str());
        sff_reader reader(&in);
        reader.read(collector);
    }
    build(triangles);
}

SFF2BVH::SFF2BVH(Triangles& triangles) {
    build(triangles);
}

void SFF2BVH::build(Triangles& triangles) {
    // Taking the arrays and installing fresh Data leaves the caller's Triangles empty and ready to
    // collect again.
    std::shared_ptr<Positions> positions = std::move(triangles.m_data->positions);
    std::shared_ptr<Indices> indices = std::move(triangles.m_data->indices);
    triangles.m_data = std::make_unique<Triangles::Data>();
    indices = validTriangles(*positions, std::move(indices));
    // Without a usable triangle, m_bvh and m_intersector are not assigned.
    if (positions->empty() || indices->size() < 3)
        return;
    TilePrimitveIterator primitives(positions, indices);
    auto hierarchy = std::make_shared<fdo::bvh>();
    hierarchy->build(primitives);
    m_bvh = hierarchy;
    // The tree stores triangle numbers, so the intersector needs the same filtered indices the
    // tree was built from. Its shares keep the arrays alive once primitives is gone.
    m_intersector = std::make_shared<TileIntersector>(positions, indices);
}

SFF2BVH::~SFF2BVH() = default;

} // namespace orv
