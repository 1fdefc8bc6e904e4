/*
 * Converts triangle meshes between a form that shares vertices through indices and a form with one
 * vertex per triangle corner, and checks, describes and measures them. Both conversions come down
 * to a list of source vertex numbers, which ExtractVertexSubset uses to gather each attribute. An
 * empty attribute array means that the attribute is absent, and it stays absent in the result. The
 * functions keep no state between calls.
 */
#include "svmeshbase/TriangleMeshTool.h"

#include <cmath>
#include <map>
#include <ostream>
#include <vector>

#include "svcore/geometry/GeometryBuffer.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {

// Records which arrays are filled at this moment; later changes to the mesh do not show in the
// format.
TriangleMeshTool::MeshFormat::MeshFormat(const TriangleMesh& mesh) {
    hasPositions(!mesh.positions.empty());
    hasIndices(!mesh.indices.empty());
    hasNormals(!mesh.normals.empty());
    hasColors(!mesh.colors.empty());
    hasIDs(!mesh.ids.empty());
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        hasTexCoords(c, !mesh.texCoords[c].empty());
}

std::wostream& operator<<(std::wostream& out, const TriangleMeshTool::MeshFormat& format) {
    out << L"( ";
    if (format.hasPositions())
        out << L"Positions ";
    if (format.hasIndices())
        out << L"Indices ";
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        if (format.hasTexCoords(c))
            out << L"TexCoords" << c << L" ";
    if (format.hasNormals())
        out << L"Normals ";
    if (format.hasColors())
        out << L"Colors ";
    if (format.hasIDs())
        out << L"IDs ";
    out << L" )";
    return out;
}

namespace {

// An absent component passes, a present one needs exactly one entry per vertex: with 4 vertices,
// sizes 0 and 4 pass and 3 fails.
template <class T> bool PerVertex(const DynamicBuffer<T>& component, std::uint32_t vertices) {
    return component.empty() || component.size() == vertices;
}

template <class T>
void ExtractComponent(const DynamicBuffer<T>& from, const IDataArray<const unsigned int>& list,
                      DynamicBuffer<T>& to) {
    // The list is followed in order and with repeats: 2, 0, 2 gives three entries. Its numbers are
    // not range-checked here, so they must lie below from.size() whenever from is filled.
    to.clear();
    if (from.empty())
        return;
    to.reserve(list.size());
    for (unsigned int v : list)
        to.push_back(from[v]);
}

// Orders vertex numbers by their attribute values, exactly, in the order positions,
// normals, colours, texture channels; only the mesh's present components take part.
class VertexLess {
public:
    explicit VertexLess(const TriangleMesh& mesh) : m_mesh(mesh) {}

    // A later component is compared only while the earlier ones tie, so two vertices are
    // equivalent just when no present component differs. Positions are read without a test for
    // emptiness, which the caller has to make.
    bool operator()(unsigned int a, unsigned int b) const {
        int r = Compare(m_mesh.positions, a, b, 3);
        if (r == 0 && !m_mesh.normals.empty())
            r = Compare(m_mesh.normals, a, b, 3);
        if (r == 0 && !m_mesh.colors.empty())
            r = Compare(m_mesh.colors, a, b, 4);
        for (int c = 0; r == 0 && c < TriangleMesh::TexCoordChannels; ++c)
            if (!m_mesh.texCoords[c].empty())
                r = Compare(m_mesh.texCoords[c], a, b, 2);
        return r < 0;
    }

private:
    template <class T>
    static int Compare(const DynamicBuffer<T>& values, unsigned int a, unsigned int b, int n) {
        // The first differing entry decides: (1, 2, 5) against (1, 3, 0) gives -1 from the second
        // entry.
        const T& va = values[a];
        const T& vb = values[b];
        for (int i = 0; i < n; ++i) {
            if (va[i] < vb[i])
                return -1;
            if (vb[i] < va[i])
                return 1;
        }
        return 0;
    }

    // Held by reference, so the mesh must outlive the comparer and any map that carries a copy of
    // it.
    const TriangleMesh& m_mesh;
};

} // namespace

// Tests for whole triangles first, then the attribute lengths. Index values are checked only on
// request, as that takes a pass over all of them. A mesh without any data passes, and ids are not
// looked at.
bool TriangleMeshTool::MeshDataValid(const TriangleMesh& mesh, bool checkIndexRange) {
    if (mesh.indices.size() % 3 != 0)
        return false;
    const std::uint32_t vertices = mesh.positions.size();
    if (!PerVertex(mesh.normals, vertices) || !PerVertex(mesh.colors, vertices))
        return false;
    for (const auto& channel : mesh.texCoords)
        if (!PerVertex(channel, vertices))
            return false;
    if (!checkIndexRange)
        return true;
    for (std::uint32_t i = 0; i < mesh.indices.size(); ++i)
        if (mesh.indices[i] >= vertices)
            return false;
    return true;
}

// Welds vertices with equal attributes and numbers the distinct ones by first appearance. Each
// source vertex is taken as the next corner; the source's own indices do not shape the result.
// Positions A B C C B D give the indices 0 1 2 2 1 3 and the distinct list 0 1 2 5.
std::shared_ptr<TriangleMesh> TriangleMeshTool::CreateIndexedMesh(const TriangleMesh& mesh) {
    if (mesh.positions.empty() || !MeshDataValid(mesh, false))
        return nullptr;
    auto result = std::make_shared<TriangleMesh>();
    std::map<unsigned int, unsigned int, VertexLess> welded{VertexLess(mesh)};
    DynamicBuffer<unsigned int> distinct;
    const std::uint32_t count = mesh.positions.size();
    result->indices.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        auto found = welded.lower_bound(i);
        // lower_bound finds the first key that is not less than i; it is a match only if i is not
        // less than that key either.
        if (found != welded.end() && !welded.key_comp()(i, found->first)) {
            result->indices.push_back(found->second);
            continue;
        }
        // Read before push_back, so it is the place that i is about to get in distinct.
        const unsigned int number = distinct.size();
        welded.emplace_hint(found, i, number);
        distinct.push_back(i);
        result->indices.push_back(number);
    }
    ExtractVertexSubset(mesh, distinct, *result);
    return result;
}

// Repeats a vertex for each corner that uses it: indices 0 1 2 2 1 3 turn 4 vertices into 6. The
// result has no indices, and the range of the given ones must have been checked before.
std::shared_ptr<TriangleMesh> TriangleMeshTool::CreateUnindexedMesh(const TriangleMesh& mesh) {
    if (mesh.indices.empty())
        return nullptr;
    auto result = std::make_shared<TriangleMesh>();
    ExtractVertexSubset(mesh, mesh.indices, *result);
    return result;
}

void TriangleMeshTool::ExtractVertexSubset(const TriangleMesh& source,
                                           const IDataArray<const unsigned int>& vertices,
                                           TriangleMesh& target) {
    // Only the attributes are replaced. The target's indices are left alone, which lets
    // CreateIndexedMesh fill them beforehand.
    ExtractComponent(source.positions, vertices, target.positions);
    ExtractComponent(source.normals, vertices, target.normals);
    ExtractComponent(source.colors, vertices, target.colors);
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        ExtractComponent(source.texCoords[c], vertices, target.texCoords[c]);
}

void TriangleMeshTool::ComputeBBox(TriangleMesh& mesh) {
    // Built afresh and stored at the end, so the mesh's former box is replaced rather than grown.
    BBox<3, double> box;
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec<3, double>& p = mesh.positions[i];
        for (int a = 0; a < 3; ++a) {
            // Two separate tests, because one coordinate can move both ends when the minimum
            // starts above the maximum.
            if (box.minimum()[a] > p[a])
                box.minimum()[a] = p[a];
            if (p[a] > box.maximum()[a])
                box.maximum()[a] = p[a];
        }
    }
    mesh.bbox = box;
}

namespace {

template <class T>
Vec<3, T> TriangleNormal(const Vec<3, T>& a, const Vec<3, T>& b, const Vec<3, T>& c,
                         bool normalize) {
    // The cross product of b - a and c - a is twice the triangle's area long: (0,0,0), (2,0,0),
    // (0,2,0) gives (0,0,4) for an area of 2. Swapping b and c flips its sign.
    const T ux = b.x() - a.x(), uy = b.y() - a.y(), uz = b.z() - a.z();
    const T vx = c.x() - a.x(), vy = c.y() - a.y(), vz = c.z() - a.z();
    Vec<3, T> n(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
    if (normalize) {
        // The length is the divisor, so normalizing needs a triangle whose area is not zero.
        const T r = T(1) / std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
        n = Vec<3, T>(n.x() * r, n.y() * r, n.z() * r);
    }
    return n;
}

} // namespace

Vec<3, double> TriangleMeshTool::ComputeTriangleNormal(const Vec<3, double>& a,
                                                       const Vec<3, double>& b,
                                                       const Vec<3, double>& c, bool normalize) {
    return TriangleNormal(a, b, c, normalize);
}

Vec<3, float> TriangleMeshTool::ComputeTriangleNormal(const Vec<3, float>& a,
                                                      const Vec<3, float>& b,
                                                      const Vec<3, float>& c, bool normalize) {
    return TriangleNormal(a, b, c, normalize);
}

std::shared_ptr<GeometryBuffer> TriangleMeshTool::GetBoundary(const TriangleMesh&) {
    return nullptr;
}

} // namespace orv
