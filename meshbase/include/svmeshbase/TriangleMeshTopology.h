#pragma once

#include <cstdint>
#include <vector>

#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// Adjacency of a triangle list as a corner table (corner c is position c of the indices;
// triangle t owns corners 3t to 3t+2; every vertex lists the corners that reference it),
// with the edits mesh simplification makes. Reads the indices through a view it does not
// own; edits write into the index buffer the caller passes (normally the viewed one).
// The corner lists are doubly linked (the head's predecessor is the tail), so that unlinking
// a corner and appending a list take constant time.
class SVMESHBASE_EXPORT TriangleMeshTopology {
public:
    enum EdgeType { EdgeNone = 0, EdgeBorder = 1, EdgeManifold = 2, EdgeNonManifold = 3 };
    static constexpr std::uint32_t NoCorner = 0xFFFFFFFFu;

    TriangleMeshTopology(std::uint32_t vertexCount, const IDataArray<const unsigned int>& indices);

    static std::uint32_t NextCorner(std::uint32_t c) { return c % 3 == 2 ? c - 2 : c + 1; }
    static std::uint32_t PrevCorner(std::uint32_t c) { return c % 3 == 0 ? c + 2 : c - 1; }

    std::uint32_t getVertexCount() const { return m_vertexCount; }
    const IDataArray<const unsigned int>& getIndices() const { return m_indices; }
    std::uint32_t getIndexCount() const { return m_indices.size(); }
    unsigned int getIndex(std::uint32_t corner) const { return m_indices[corner]; }

    bool vertexActive(std::uint32_t v) const { return m_firstCorner[v] != -1; }
    bool triangleActive(std::uint32_t t) const { return m_activeTriangles[t]; }
    bool isBoundaryVertex(std::uint32_t v) const { return m_boundaryVertices[v]; }

    // A corner of a triangle holding the directed edge a to b, or NoCorner.
    std::uint32_t findEdge(std::uint32_t a, std::uint32_t b) const;
    void getAdjacentCorners(DynamicBuffer<unsigned int>& out, std::uint32_t v) const;
    void getAdjacentFaces(DynamicBuffer<unsigned int>& out, std::uint32_t v) const;
    void getAdjacentFaces(DynamicBuffer<unsigned int>& out, std::uint32_t a, std::uint32_t b) const;
    EdgeType getEdgeType(std::uint32_t a, std::uint32_t b) const;
    // The distinct vertices sharing a triangle with v, in no particular order.
    void getNeighbors(DynamicBuffer<unsigned int>& out, std::uint32_t v) const;

    // A hint for a caller that will soon walk v's corners: starts loading its list head and,
    // when the head is at hand, the first corner's triangle and successor.
    void prefetchCorners(std::uint32_t v) const {
        if (v >= m_vertexCount)
            return;
        const std::int32_t* head = &m_firstCorner[v];
        __builtin_prefetch(head);
        const std::int32_t c = *head;
        if (c != -1) {
            __builtin_prefetch(&m_nextCorner[c]);
            __builtin_prefetch(m_indices.data() + c);
        }
    }

    void excludeTriangle(std::uint32_t t);
    void excludeDegenerateTriangles();
    // Merges a into b; triangles around b that became degenerate are excluded.
    void replaceVertex(DynamicBuffer<unsigned int>& indices, std::uint32_t a, std::uint32_t b);
    void swapVertices(DynamicBuffer<unsigned int>& indices, std::uint32_t a, std::uint32_t b);
    void getIndicesSubset(DynamicBuffer<unsigned int>& out) const;
    // The active triangles renumbered over the active vertices (listed in vertices); both
    // outputs untouched when everything is still active.
    void getCleanedMesh(DynamicBuffer<unsigned int>& indices,
                        DynamicBuffer<unsigned int>& vertices) const;

private:
    void unlinkCorner(std::uint32_t corner);
    bool lowestCornerOf(std::uint32_t corner, std::uint32_t v) const;
    // Whether the corner belongs to a whole triangle (an incomplete last one is none).
    bool inTriangle(std::uint32_t corner) const { return corner < m_completeCorners; }

    std::uint32_t m_vertexCount;
    IDataArray<const unsigned int> m_indices;
    std::vector<bool> m_activeTriangles;
    std::vector<std::int32_t> m_firstCorner;
    std::vector<bool> m_boundaryVertices;
    std::vector<std::int32_t> m_nextCorner;
    // Predecessor in the list; for the head, the list's tail; -1 for a corner in no list.
    std::vector<std::int32_t> m_prevCorner;
    std::vector<unsigned int> m_faces; // scratch of replaceVertex
    std::uint32_t m_completeCorners;
    // Whether the view still names, for every listed corner, the vertex whose list holds it.
    // An edit that writes into another buffer than the viewed one ends that: corners are then
    // looked up in their list before they are unlinked.
    bool m_viewMatchesLists = true;
};

} // namespace orv
