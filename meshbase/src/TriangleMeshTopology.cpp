/*
 * Tracks which corners of a triangle index array reference each vertex, answers adjacency
 * questions from that, and supports merging, swapping and dropping. Corner c is position c of the
 * index array and belongs to triangle c / 3; the corners of a vertex form a linked list through
 * m_firstCorner, m_nextCorner and m_prevCorner. The constructor builds the lists and the boundary
 * flags, queries walk the lists, and edits rewrite the caller's index buffer and relink. Excluded
 * triangles keep their numbers until getIndicesSubset or getCleanedMesh writes out what is left.
 * The edits here do not recompute the boundary flags.
 */
#include "svmeshbase/TriangleMeshTopology.h"

#include <algorithm>
#include <utility>

#include <sys/mman.h>

namespace orv {

namespace {

// The corner arrays of a large mesh run to tens of megabytes that are touched all over:
// backed by transparent huge pages where the system offers them, they cost far fewer page
// faults. The advice is given before the first write.
void FilledOnHugePages(std::vector<std::int32_t>& v, std::size_t n, std::int32_t value) {
    constexpr std::uintptr_t Page = 4096;
    // Reserving allocates without writing any element, so the assign at the end is the first write
    // and, fitting the capacity, does not move the data.
    v.reserve(n);
    const std::size_t bytes = n * sizeof(std::int32_t);
    // From 4 MiB on, which is 1048576 entries.
    if (bytes >= (std::size_t(4) << 20)) {
        const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
        // madvise wants a page-aligned start, so the range shrinks inwards to whole pages: a begin
        // of 4100 becomes 8192, and the end is rounded down. The result of the call is not needed,
        // since a refusal costs only speed.
        const std::uintptr_t first = (begin + Page - 1) & ~(Page - 1);
        const std::uintptr_t last = (begin + bytes) & ~(Page - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    v.assign(n, value);
}

} // namespace

// Division rounds down, so 7 indices make two triangles and six complete corners. The seventh
// corner is still listed under its vertex, but it belongs to no triangle, which is why the queries
// test inTriangle.
TriangleMeshTopology::TriangleMeshTopology(std::uint32_t vertexCount,
                                           const IDataArray<const unsigned int>& indices)
    : m_vertexCount(vertexCount), m_indices(indices), m_activeTriangles(indices.size() / 3, true),
      m_boundaryVertices(vertexCount, false),
      m_completeCorners(indices.size() - indices.size() % 3) {
    FilledOnHugePages(m_firstCorner, vertexCount, -1);
    FilledOnHugePages(m_nextCorner, indices.size(), -1);
    FilledOnHugePages(m_prevCorner, indices.size(), -1);
    const std::uint32_t n = indices.size();
    for (std::uint32_t c = 0; c < n; ++c) {
        const unsigned int v = indices[c];
        if (v >= vertexCount)
            continue; // references no vertex: in no list
        // Corners go in at the front, and the head's prev link holds the tail. That gives the tail
        // in one step and leaves a prev of -1 to mean that a corner is in no list. A vertex at
        // corners 0, 4 and 7 gets the list 7, 4, 0 with prev[7] = 0, prev[4] = 7 and prev[0] = 4.
        const std::int32_t head = m_firstCorner[v];
        m_nextCorner[c] = head;
        if (head == -1) {
            m_prevCorner[c] = static_cast<std::int32_t>(c);
        } else {
            m_prevCorner[c] = m_prevCorner[head];
            m_prevCorner[head] = static_cast<std::int32_t>(c);
        }
        m_firstCorner[v] = static_cast<std::int32_t>(c);
    }
    // An edge used by an odd number of triangles is a boundary edge. Counted per vertex over
    // its own corners (the two edges at each), which keeps the work local: a degenerate edge
    // from v to v is met from both of its corners.
    const std::uint32_t complete = m_completeCorners;
    std::vector<unsigned int> others;
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        others.clear();
        std::uint32_t self = 0;
        for (std::int32_t c = m_firstCorner[v]; c != -1; c = m_nextCorner[c]) {
            const auto corner = static_cast<std::uint32_t>(c);
            if (corner >= complete)
                continue; // an incomplete last triangle has no edges
            for (unsigned int w : {indices[NextCorner(corner)], indices[PrevCorner(corner)]}) {
                if (w == v)
                    ++self;
                else
                    others.push_back(w);
            }
        }
        // Each edge from v to v was counted from both ends, so half of self is the number of such
        // edges. A triangle (v, v, w) gives self = 2, hence one edge, which is odd.
        bool boundary = (self / 2) % 2 == 1;
        std::sort(others.begin(), others.end());
        // Sorting groups equal neighbours, and the length of a run is the number of triangle edges
        // between v and that neighbour. In 3 3 4 5 5 the single 4 makes v a boundary vertex, and
        // the loop stops there.
        for (std::size_t e = 0; !boundary && e < others.size();) {
            std::size_t end = e + 1;
            while (end < others.size() && others[end] == others[e])
                ++end;
            boundary = (end - e) % 2 == 1;
            e = end;
        }
        m_boundaryVertices[v] = boundary;
    }
}

// Finds the edge only in the direction from a to b and returns the corner at a. In a lone triangle
// (4, 7, 9) the search for 4 to 7 succeeds, while 7 to 4 gives NoCorner.
std::uint32_t TriangleMeshTopology::findEdge(std::uint32_t a, std::uint32_t b) const {
    if (a >= m_vertexCount)
        return NoCorner;
    for (std::int32_t c = m_firstCorner[a]; c != -1; c = m_nextCorner[c])
        if (inTriangle(static_cast<std::uint32_t>(c)) &&
            m_indices[NextCorner(static_cast<std::uint32_t>(c))] == b)
            return static_cast<std::uint32_t>(c);
    return NoCorner;
}

void TriangleMeshTopology::getAdjacentCorners(DynamicBuffer<unsigned int>& out,
                                              std::uint32_t v) const {
    if (v >= m_vertexCount)
        return;
    // Appends to out without clearing it, and includes corners of an incomplete last triangle.
    for (std::int32_t c = m_firstCorner[v]; c != -1; c = m_nextCorner[c])
        out.push_back(static_cast<unsigned int>(c));
}

// Whether corner is the lowest corner of its triangle that references v.
bool TriangleMeshTopology::lowestCornerOf(std::uint32_t corner, std::uint32_t v) const {
    // Looks only at the triangle's earlier corners. If corners 6, 7 and 8 hold v, v, w, corner 6
    // qualifies and corner 7 does not, so a caller walking v's list reports the triangle once.
    for (std::uint32_t c = corner - corner % 3; c < corner; ++c)
        if (m_indices[c] == v)
            return false;
    return true;
}

void TriangleMeshTopology::getAdjacentFaces(DynamicBuffer<unsigned int>& out,
                                            std::uint32_t v) const {
    if (v >= m_vertexCount)
        return;
    for (std::int32_t c = m_firstCorner[v]; c != -1; c = m_nextCorner[c]) {
        const auto corner = static_cast<std::uint32_t>(c);
        if (inTriangle(corner) && lowestCornerOf(corner, v))
            out.push_back(corner / 3);
    }
}

void TriangleMeshTopology::getAdjacentFaces(DynamicBuffer<unsigned int>& out, std::uint32_t a,
                                            std::uint32_t b) const {
    // Unlike findEdge, this takes the edge in either direction. b needs no range check because it
    // is only compared, never used as an index.
    if (a == b || a >= m_vertexCount)
        return;
    for (std::int32_t c = m_firstCorner[a]; c != -1; c = m_nextCorner[c]) {
        const auto corner = static_cast<std::uint32_t>(c);
        if (!inTriangle(corner))
            continue;
        const std::uint32_t first = corner - corner % 3;
        const bool holdsB =
            m_indices[first] == b || m_indices[first + 1] == b || m_indices[first + 2] == b;
        if (holdsB && lowestCornerOf(corner, a))
            out.push_back(corner / 3);
    }
}

TriangleMeshTopology::EdgeType TriangleMeshTopology::getEdgeType(std::uint32_t a,
                                                                 std::uint32_t b) const {
    DynamicBuffer<unsigned int> faces;
    getAdjacentFaces(faces, a, b);
    // Counts of 0, 1 and 2 stand for themselves and 3 covers everything above, so the values of
    // EdgeType must follow that count.
    return static_cast<EdgeType>(std::min<std::uint32_t>(faces.size(), 3));
}

void TriangleMeshTopology::getNeighbors(DynamicBuffer<unsigned int>& out, std::uint32_t v) const {
    // Cleared ahead of the range check, so an unknown vertex gives an empty result and not the
    // previous content.
    out.clear();
    if (v >= m_vertexCount)
        return;
    for (std::int32_t c = m_firstCorner[v]; c != -1; c = m_nextCorner[c]) {
        const auto corner = static_cast<std::uint32_t>(c);
        if (!inTriangle(corner))
            continue;
        for (unsigned int other : {m_indices[NextCorner(corner)], m_indices[PrevCorner(corner)]}) {
            // Two triangles that share an edge at v both offer its other end; the search drops the
            // repeat.
            if (other != v && std::find(out.data(), out.end(), other) == out.end())
                out.push_back(other);
        }
    }
}

void TriangleMeshTopology::unlinkCorner(std::uint32_t corner) {
    const unsigned int v = m_indices[corner];
    const auto c = static_cast<std::int32_t>(corner);
    if (v >= m_vertexCount || m_prevCorner[corner] == -1)
        return; // in no list
    // After edits to a separate buffer the view may name a vertex whose list does not hold this
    // corner. Unlinking on its word could move the wrong head, so the corner is first looked up in
    // the list.
    if (!m_viewMatchesLists) {
        std::int32_t walk = m_firstCorner[v];
        while (walk != -1 && walk != c)
            walk = m_nextCorner[walk];
        if (walk == -1)
            return; // listed under another vertex than the view names
    }
    const std::int32_t prev = m_prevCorner[corner], next = m_nextCorner[corner];
    // A removed head passes its tail link on to the next corner. Otherwise the successor takes
    // over prev, and if the tail goes, the head must point to the new tail: taking 0 out of 7, 4,
    // 0 sets next[4] = -1 and prev[7] = 4.
    if (m_firstCorner[v] == c) {
        m_firstCorner[v] = next;
        if (next != -1)
            m_prevCorner[next] = prev; // the tail
    } else {
        m_nextCorner[prev] = next;
        m_prevCorner[next != -1 ? next : m_firstCorner[v]] = prev;
    }
    // Marks the corner as being in no list, so that a repeated call returns early.
    m_nextCorner[corner] = -1;
    m_prevCorner[corner] = -1;
}

// Clears the flag and the links but leaves the indices as they are, so other triangles keep their
// numbers. Repeated calls and numbers past the end do nothing.
void TriangleMeshTopology::excludeTriangle(std::uint32_t t) {
    if (t >= m_activeTriangles.size() || !m_activeTriangles[t])
        return;
    m_activeTriangles[t] = false;
    for (std::uint32_t c = 3 * t; c < 3 * t + 3; ++c)
        unlinkCorner(c);
}

void TriangleMeshTopology::excludeDegenerateTriangles() {
    for (std::uint32_t t = 0; t < m_activeTriangles.size(); ++t) {
        // Vertex numbers are compared, not positions: two vertices in the same place under
        // different numbers do not count as degenerate.
        const unsigned int i = m_indices[3 * t], j = m_indices[3 * t + 1], k = m_indices[3 * t + 2];
        if (m_activeTriangles[t] && (i == j || j == k || i == k))
            excludeTriangle(t);
    }
}

// Merges a into b: the corners of a are rewritten in the given buffer, its list is joined to that
// of b, and triangles that collapse are excluded. With a = 1 and b = 2, the triangle (1, 2, 5)
// becomes (2, 2, 5) and goes. Afterwards a has no corners.
void TriangleMeshTopology::replaceVertex(DynamicBuffer<unsigned int>& indices, std::uint32_t a,
                                         std::uint32_t b) {
    if (a == b || a >= m_vertexCount || b >= m_vertexCount)
        return;
    // The view keeps the old numbers when another buffer is written, so unlinkCorner has to
    // confirm list membership from here on.
    if (indices.data() != m_indices.data())
        m_viewMatchesLists = false;
    for (std::int32_t c = m_firstCorner[a]; c != -1; c = m_nextCorner[c])
        indices.data()[c] = b;
    const std::int32_t headA = m_firstCorner[a], headB = m_firstCorner[b];
    if (headA != -1) {
        if (headB == -1) {
            m_firstCorner[b] = headA;
        } else {
            // Both tails are read before any link changes. Joining 5, 2 to the end of 7, 4, 0 sets
            // next[0] = 5, prev[5] = 0 and prev[7] = 2, which costs the same for any list length.
            const std::int32_t tailA = m_prevCorner[headA], tailB = m_prevCorner[headB];
            m_nextCorner[tailB] = headA;
            m_prevCorner[headA] = tailB;
            m_prevCorner[headB] = tailA;
        }
        m_firstCorner[a] = -1;
    }
    // Collected first: excluding a triangle unlinks corners of the list being walked.
    m_faces.clear();
    for (std::int32_t c = m_firstCorner[b]; c != -1; c = m_nextCorner[c]) {
        const auto corner = static_cast<std::uint32_t>(c);
        if (!inTriangle(corner))
            continue;
        // Read from the buffer just written, as the view may still show the numbers from before
        // the merge.
        const unsigned int* tri = indices.data() + (corner - corner % 3);
        if ((tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) && lowestCornerOf(corner, b))
            m_faces.push_back(corner / 3);
    }
    for (unsigned int t : m_faces)
        excludeTriangle(t);
}

void TriangleMeshTopology::swapVertices(DynamicBuffer<unsigned int>& indices, std::uint32_t a,
                                        std::uint32_t b) {
    if (a >= m_vertexCount || b >= m_vertexCount)
        return;
    if (indices.data() != m_indices.data())
        m_viewMatchesLists = false;
    // Both loops go by list and not by value, so corners just changed to b are not changed back by
    // the second loop. The links stay as they are and only the heads trade places. No triangle can
    // collapse, so none is excluded.
    for (std::int32_t c = m_firstCorner[a]; c != -1; c = m_nextCorner[c])
        indices.data()[c] = b;
    for (std::int32_t c = m_firstCorner[b]; c != -1; c = m_nextCorner[c])
        indices.data()[c] = a;
    std::swap(m_firstCorner[a], m_firstCorner[b]);
}

void TriangleMeshTopology::getIndicesSubset(DynamicBuffer<unsigned int>& out) const {
    out.clear();
    // Keeps the triangles in order and reads them through the view, not from a separately edited
    // buffer.
    for (std::uint32_t t = 0; t < m_activeTriangles.size(); ++t)
        if (m_activeTriangles[t])
            out.append(m_indices.data() + 3 * t, 3);
}

void TriangleMeshTopology::getCleanedMesh(DynamicBuffer<unsigned int>& indices,
                                          DynamicBuffer<unsigned int>& vertices) const {
    std::uint32_t activeVertices = 0;
    for (std::uint32_t v = 0; v < m_vertexCount; ++v)
        activeVertices += vertexActive(v) ? 1 : 0;
    const auto activeTriangles = static_cast<std::uint32_t>(
        std::count(m_activeTriangles.begin(), m_activeTriangles.end(), true));
    // With nothing to drop, both outputs are left untouched rather than cleared, and the caller
    // has to allow for that.
    if (activeVertices == m_vertexCount && activeTriangles == m_activeTriangles.size())
        return;
    std::vector<unsigned int> renumber;
    // When only triangles drop out, renumber stays empty and vertices is not written. Otherwise
    // vertices lists the old numbers of those kept: with 0, 2 and 3 active out of four, it holds 0
    // 2 3, and old vertex 3 becomes 2.
    if (activeVertices != m_vertexCount) {
        vertices.clear();
        renumber.assign(m_vertexCount, 0);
        for (std::uint32_t v = 0; v < m_vertexCount; ++v) {
            if (vertexActive(v)) {
                renumber[v] = vertices.size();
                vertices.push_back(v);
            }
        }
    }
    indices.clear();
    indices.reserve(3 * activeTriangles);
    for (std::uint32_t t = 0; t < m_activeTriangles.size(); ++t) {
        if (!m_activeTriangles[t])
            continue;
        for (std::uint32_t c = 3 * t; c < 3 * t + 3; ++c) {
            const unsigned int v = m_indices[c];
            // An index that references no vertex has no entry in renumber and is passed on as it
            // is.
            indices.push_back(renumber.empty() || v >= m_vertexCount ? v : renumber[v]);
        }
    }
}

} // namespace orv
