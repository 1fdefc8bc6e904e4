/*
 * Tests triangle mesh connectivity, plane error quadrics, and a simplifier that merges inner
 * vertices into neighbours while the cost stays within a limit. Connectivity is expressed in
 * corners, which are positions in the index list: corner c belongs to triangle c / 3. Small
 * hand-made meshes pin down the topology queries and edits, and Grid supplies larger inputs for
 * the simplifier. For the largest grids the expected result comes from ReferenceSimplify, a plain
 * version built on the same topology and quadric classes that the earlier tests check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "MeshTestSupport.h"
#include "svmeshbase/Quadric.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshSimplifier.h"
#include "svmeshbase/TriangleMeshTool.h"
#include "svmeshbase/TriangleMeshTopology.h"

namespace topology_test {

using orv::DynamicBuffer;
using orv::TriangleMesh;
using orv::TriangleMeshTopology;
using Topology = TriangleMeshTopology;

namespace {

std::vector<unsigned> Sorted(const DynamicBuffer<unsigned>& b) {
    std::vector<unsigned> v(b.data(), b.end());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Topology, CornerArithmetic) {
    EXPECT_EQ(Topology::NextCorner(0), 1u);
    EXPECT_EQ(Topology::NextCorner(1), 2u);
    // Steps stay inside a triangle: corners 0 to 2 form the first and 3 to 5 the second, so 2
    // wraps to 0, and 3 steps back to 5.
    EXPECT_EQ(Topology::NextCorner(2), 0u);
    EXPECT_EQ(Topology::PrevCorner(3), 5u);
    EXPECT_EQ(Topology::PrevCorner(4), 3u);
    EXPECT_EQ(Topology::PrevCorner(5), 4u);
}

TEST(Topology, SingleTriangleAndUnusedVertex) {
    const std::vector<unsigned> indices = {0, 1, 2};
    Topology topo(4, indices);
    for (unsigned v = 0; v < 3; ++v)
        EXPECT_TRUE(topo.isBoundaryVertex(v));
    EXPECT_FALSE(topo.vertexActive(3));
    EXPECT_EQ(topo.getEdgeType(0, 1), Topology::EdgeBorder);
    EXPECT_EQ(topo.getEdgeType(2, 0), Topology::EdgeBorder);
    EXPECT_EQ(topo.getEdgeType(0, 3), Topology::EdgeNone);
    EXPECT_EQ(topo.getEdgeType(1, 1), Topology::EdgeNone);
    // findEdge goes by direction and returns the corner where the edge starts. The triangle runs
    // 0, 1, 2, so the edge from 2 to 0 starts at corner 2, while 1 to 0 does not occur.
    EXPECT_EQ(topo.findEdge(0, 1), 0u);
    EXPECT_EQ(topo.findEdge(1, 0), Topology::NoCorner);
    EXPECT_EQ(topo.findEdge(2, 0), 2u);
}

TEST(Topology, IncompleteLastTriangleIsNoTriangle) {
    // The trailing index is listed under vertex 2 but makes no triangle and no edge.
    const std::vector<unsigned> indices = {0, 1, 2, 2};
    Topology topo(3, indices);
    DynamicBuffer<unsigned> out;
    topo.getNeighbors(out, 2);
    EXPECT_EQ(Sorted(out), (std::vector<unsigned>{0, 1}));
    out.clear();
    topo.getAdjacentFaces(out, 2);
    EXPECT_EQ(Sorted(out), (std::vector<unsigned>{0}));
    EXPECT_EQ(topo.findEdge(2, 0), 2u);
    // Corner 3 is the trailing index; its next corner would be 4, past the four indices, so it
    // must not be followed.
    EXPECT_EQ(topo.findEdge(2, 2), Topology::NoCorner);
    EXPECT_EQ(topo.getEdgeType(2, 0), Topology::EdgeBorder);
}

TEST(Topology, ManifoldNonManifoldAndClosedSurfaces) {
    // Two triangles sharing the edge 1-2.
    const std::vector<unsigned> two = {0, 1, 2, 2, 1, 3};
    Topology pair(4, two);
    EXPECT_EQ(pair.getEdgeType(1, 2), Topology::EdgeManifold);
    EXPECT_TRUE(pair.isBoundaryVertex(1));
    EXPECT_TRUE(pair.isBoundaryVertex(2));
    DynamicBuffer<unsigned> faces;
    pair.getAdjacentFaces(faces, 1);
    EXPECT_EQ(Sorted(faces), (std::vector<unsigned>{0, 1}));
    DynamicBuffer<unsigned> neighbors;
    pair.getNeighbors(neighbors, 1);
    EXPECT_EQ(Sorted(neighbors), (std::vector<unsigned>{0, 2, 3}));
    DynamicBuffer<unsigned> corners;
    pair.getAdjacentCorners(corners, 1);
    EXPECT_EQ(std::vector<unsigned>(corners.data(), corners.end()),
              (std::vector<unsigned>{4, 1})); // highest corner first

    // Each edge of the tetrahedron occurs once in each direction, such as 0 to 2 in the first
    // triangle and 2 to 0 in the last, so no border is left.
    const std::vector<unsigned> tetra = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    Topology closed(4, tetra);
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_FALSE(closed.isBoundaryVertex(v)) << v;

    const std::vector<unsigned> fan = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    Topology three(5, fan);
    EXPECT_EQ(three.getEdgeType(0, 1), Topology::EdgeNonManifold);
    EXPECT_TRUE(three.isBoundaryVertex(0));
}

TEST(Topology, ExcludeReplaceAndClean) {
    // A 2 x 2 square of four triangles around the centre vertex 4.
    DynamicBuffer<unsigned> indices;
    for (unsigned i : {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4})
        indices.push_back(i);
    Topology topo(5, indices.view());
    // Excluding one triangle while every vertex stays in use.
    Topology copy = topo;
    copy.excludeTriangle(0);
    copy.excludeTriangle(0); // already gone: nothing
    EXPECT_FALSE(copy.triangleActive(0));
    DynamicBuffer<unsigned> cleaned, vertices;
    // A marker: while each vertex is still in use, no renumbering is needed and the vertex list is
    // left as it was.
    vertices.push_back(99);
    copy.getCleanedMesh(cleaned, vertices);
    EXPECT_EQ(std::vector<unsigned>(cleaned.data(), cleaned.end()),
              (std::vector<unsigned>{1, 2, 4, 2, 3, 4, 3, 0, 4}));
    EXPECT_EQ(std::vector<unsigned>(vertices.data(), vertices.end()), (std::vector<unsigned>{99}));

    // Merging the centre into corner 1 removes the triangles that held both.
    topo.replaceVertex(indices, 4, 1);
    EXPECT_FALSE(topo.vertexActive(4));
    EXPECT_FALSE(topo.triangleActive(0));
    EXPECT_FALSE(topo.triangleActive(1));
    EXPECT_TRUE(topo.triangleActive(2));
    DynamicBuffer<unsigned> subset;
    topo.getIndicesSubset(subset);
    EXPECT_EQ(std::vector<unsigned>(subset.data(), subset.end()),
              (std::vector<unsigned>{2, 3, 1, 3, 0, 1}));
    vertices.clear();
    // cleaned still holds nine indices from the copy; they are replaced, not appended to. With
    // vertex 4 gone, vertices lists the old index of each remaining vertex. As 4 was the last, the
    // numbers do not shift.
    topo.getCleanedMesh(cleaned, vertices);
    EXPECT_EQ(std::vector<unsigned>(vertices.data(), vertices.end()),
              (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<unsigned>(cleaned.data(), cleaned.end()),
              (std::vector<unsigned>{2, 3, 1, 3, 0, 1}));

    DynamicBuffer<unsigned> degenerate;
    for (unsigned i : {0, 0, 1, 0, 1, 2})
        degenerate.push_back(i);
    Topology withDegenerate(3, degenerate.view());
    withDegenerate.excludeDegenerateTriangles();
    EXPECT_FALSE(withDegenerate.triangleActive(0));
    EXPECT_TRUE(withDegenerate.triangleActive(1));
    // The swap updates indices and connectivity together: triangle 1 turns from (0, 1, 2) into (2,
    // 1, 0), so the edge from 2 to 1 then starts at corner 3.
    withDegenerate.swapVertices(degenerate, 0, 2);
    EXPECT_EQ(std::vector<unsigned>(degenerate.data() + 3, degenerate.end()),
              (std::vector<unsigned>{2, 1, 0}));
    EXPECT_EQ(withDegenerate.findEdge(2, 1), 3u);
}

// A flat n x n grid of unit squares, two triangles each, counter-clockwise.
void Grid(TriangleMesh& mesh, unsigned n, double (*height)(double, double) = nullptr) {
    // n counts vertices per side: n = 4 gives 16 vertices, 9 squares and 18 triangles. Vertex (x,
    // y) has index y * n + x.
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x)
            mesh.positions.push_back(orv::Vec<3, double>(x, y, height ? height(x, y) : 0.0));
    for (unsigned y = 0; y + 1 < n; ++y)
        for (unsigned x = 0; x + 1 < n; ++x) {
            const unsigned a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            // Each square is split from a to d, so an inner vertex has six neighbours: four along
            // the axes and two on that diagonal.
            meshtest::AddIndices(mesh, {a, b, d, a, d, c});
        }
}

TEST(Quadric, PlaneQuadricValues) {
    // The triangle in the plane z = 2 with area 2: the error at height h is 2 (h - 2)^2.
    const orv::Quadric q(orv::Vec<3, double>(0, 0, 2), orv::Vec<3, double>(2, 0, 2),
                         orv::Vec<3, double>(0, 2, 2));
    EXPECT_DOUBLE_EQ(q.evaluate(orv::Vec<3, double>(5, -3, 2)), 0.0);
    EXPECT_DOUBLE_EQ(q.evaluate(orv::Vec<3, double>(1, 1, 5)), 18.0);
    EXPECT_DOUBLE_EQ((q + q).evaluate(orv::Vec<3, double>(0, 0, 3)), 4.0);
    orv::Quadric scaled = q;
    scaled *= 0.5;
    EXPECT_DOUBLE_EQ(scaled.evaluate(orv::Vec<3, double>(0, 0, 3)), 1.0);
    // Points on one line span no plane, so the quadric must be zero everywhere instead of not a
    // number.
    const orv::Quadric flat(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(1, 1, 1),
                            orv::Vec<3, double>(2, 2, 2));
    EXPECT_EQ(flat.evaluate(orv::Vec<3, double>(7, 8, 9)), 0.0);
    // Fit form: the sum over points of (n . p + 1)^2 at n.
    orv::Quadric fit = orv::Quadric::ComputeFitQuadric(orv::Vec<3, double>(1, 2, 3));
    fit += orv::Quadric::ComputeFitQuadric(orv::Vec<3, double>(0, 0, 1));
    EXPECT_DOUBLE_EQ(fit.evaluate(orv::Vec<3, double>(0, 0, -1)), 4.0 + 0.0);
    orv::Mat<3, double> m;
    q.getMatrix(m);
    // 2 (z - 2)^2 is 2 z^2 - 8 z + 8. The vector holds half the linear term, hence -4.
    EXPECT_DOUBLE_EQ(m(2, 2), 2.0);
    orv::Vec<3, double> v;
    q.getVector(v);
    EXPECT_DOUBLE_EQ(v[2], -4.0);
    EXPECT_DOUBLE_EQ(q.getScalar(), 8.0);
}

TEST(Simplifier, NothingToCollapse) {
    TriangleMesh out;
    // One vertex as a marker, to show at the end that a false result leaves out alone.
    meshtest::AddPositions(out, {{9, 9, 9}});
    TriangleMesh single;
    meshtest::AddPositions(single, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    meshtest::AddIndices(single, {0, 1, 2});
    EXPECT_FALSE(orv::TriangleMeshSimplifier::SimplifyMesh(single, 1e9, out));
    TriangleMesh grid3;
    // A 3 x 3 grid has one inner vertex, and a merge needs two. The 4 x 4 grid below has four, but
    // its costs are not negative, so a limit of -1 rules them out.
    Grid(grid3, 3);
    EXPECT_FALSE(orv::TriangleMeshSimplifier::SimplifyMesh(grid3, 1e9, out));
    TriangleMesh grid4;
    Grid(grid4, 4);
    EXPECT_FALSE(orv::TriangleMeshSimplifier::SimplifyMesh(grid4, -1.0, out));
    TriangleMesh unindexed;
    meshtest::AddPositions(unindexed, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(orv::TriangleMeshSimplifier::SimplifyMesh(unindexed, 1e9, out));
    EXPECT_FALSE(orv::TriangleMeshSimplifier::SimplifyMesh(TriangleMesh(), 1e9, out));
    EXPECT_EQ(out.positions.size(), 1u); // untouched throughout
}

TEST(Simplifier, FlatGridKeepsItsTwelveBoundaryVertices) {
    TriangleMesh grid;
    Grid(grid, 4);
    grid.ids.append(16, 5u);
    grid.normals.append(16, orv::Vec<3, float>(0, 0, 1));
    TriangleMesh out;
    ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(grid, 0.0, out));
    EXPECT_LT(out.positions.size(), 16u);
    EXPECT_LT(out.indices.size(), grid.indices.size());
    EXPECT_TRUE(orv::TriangleMeshTool::MeshDataValid(out, true));
    EXPECT_EQ(out.normals.size(), out.positions.size());
    EXPECT_TRUE(out.ids.empty());
    unsigned boundary = 0;
    for (unsigned i = 0; i < out.positions.size(); ++i) {
        const auto& p = out.positions[i];
        if (p[0] == 0 || p[0] == 3 || p[1] == 0 || p[1] == 3)
            ++boundary;
    }
    EXPECT_EQ(boundary, 12u);
    // The surface still covers the square: the triangle areas add up to 9.
    double area = 0;
    for (unsigned t = 0; t < out.indices.size() / 3; ++t) {
        // The normal is left at the cross product's length, twice the triangle's area. In a flat
        // grid all of it is in z, and a negative z means the winding was reversed.
        const auto n = orv::TriangleMeshTool::ComputeTriangleNormal(
            out.positions[out.indices[3 * t]], out.positions[out.indices[3 * t + 1]],
            out.positions[out.indices[3 * t + 2]], false);
        EXPECT_GE(n[2], 0.0) << "a triangle turned over";
        area += n[2] / 2;
    }
    EXPECT_DOUBLE_EQ(area, 9.0);
}

// Two triangles naming a vertex the mesh lacks, on an inner edge: that edge stays inner, so
// its inner vertex meets the missing one as a neighbour. No candidate may read it.
TEST(Simplifier, IndexPastTheVerticesIsNoCandidate) {
    TriangleMesh grid;
    Grid(grid, 4);
    // Each edge to 99 occurs in both directions, such as 6 to 99 and 99 to 6, so the added
    // triangles open no border at 5 or 6.
    meshtest::AddIndices(grid, {5, 6, 99, 6, 5, 99});
    TriangleMesh out;
    ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(grid, 0.0, out));
    EXPECT_LT(out.positions.size(), 16u);
}

TEST(Simplifier, IncompleteLastTriangleChangesNothing) {
    // A trailing index naming an inner vertex: that vertex and the one it merges into must
    // not read past the indices, and the result is the one without it.
    TriangleMesh grid, withTail;
    Grid(grid, 5);
    Grid(withTail, 5);
    // Vertex 6 is (1, 1). The 32 triangles fill indices 0 to 95, so the extra corner is 96 and the
    // one after it, 97, does not exist.
    meshtest::AddIndices(withTail, {6});
    TriangleMesh out, outWithTail;
    ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(grid, 0.0, out));
    ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(withTail, 0.0, outWithTail));
    EXPECT_EQ(meshtest::Indices(outWithTail), meshtest::Indices(out));
    EXPECT_EQ(outWithTail.positions.size(), out.positions.size());
}

// The simplification written plainly, as an ordered set of (cost, removed, kept) with a map
// beside it: the order in which candidates must come out of any faster queue.
bool ReferenceSimplify(const TriangleMesh& source, double maxError, TriangleMesh& out) {
    using V3 = orv::Vec<3, double>;
    const unsigned n = source.positions.size();
    DynamicBuffer<unsigned int> work;
    work.append(source.indices);
    std::vector<orv::Quadric> quadrics(n);
    for (unsigned t = 0; t + 2 < source.indices.size(); t += 3) {
        const unsigned i = source.indices[t], j = source.indices[t + 1], k = source.indices[t + 2];
        const orv::Quadric q(source.positions[i], source.positions[j], source.positions[k]);
        quadrics[i] += q;
        quadrics[j] += q;
        quadrics[k] += q;
    }
    TriangleMeshTopology topology(n, work.view());
    topology.excludeDegenerateTriangles();
    std::set<std::tuple<double, unsigned, unsigned>> queue;
    std::map<std::pair<unsigned, unsigned>, double> known;
    DynamicBuffer<unsigned int> neighbors;
    // Queues v with its neighbours where both ends are inner, as moving a border vertex would
    // change the outline. The summed quadric is evaluated at both ends, and the end with the
    // larger error is removed. On a tie b goes and v stays. The first pass uses onlyHigher to take
    // each pair from its lower index, so ties keep the lower one; after a collapse they keep the
    // merged vertex.
    auto add = [&](unsigned v, bool onlyHigher) {
        if (topology.isBoundaryVertex(v))
            return;
        topology.getNeighbors(neighbors, v);
        for (unsigned b : std::vector<unsigned>(neighbors.data(), neighbors.end())) {
            if ((onlyHigher && b < v) || known.count({v, b}) || known.count({b, v}) ||
                topology.isBoundaryVertex(b))
                continue;
            const orv::Quadric sum = quadrics[v] + quadrics[b];
            const double ev = sum.evaluate(source.positions[v]);
            const double eb = sum.evaluate(source.positions[b]);
            const auto c = ev <= eb ? std::make_tuple(ev, b, v) : std::make_tuple(eb, v, b);
            queue.insert(c);
            // The cost is part of the set's key, so known keeps it to let withdraw find the exact
            // queue entry of a pair.
            known[{std::get<1>(c), std::get<2>(c)}] = std::get<0>(c);
        }
    };
    // Takes out the pairs of x before a collapse makes their costs stale. A pair is stored one way
    // round only, hence the break. If it was already popped because of a flip, erasing it from the
    // queue does nothing, but dropping it from known lets add offer it again.
    auto withdraw = [&](unsigned x) {
        topology.getNeighbors(neighbors, x);
        for (unsigned m : std::vector<unsigned>(neighbors.data(), neighbors.end())) {
            for (const auto& pair : {std::make_pair(x, m), std::make_pair(m, x)}) {
                const auto it = known.find(pair);
                if (it == known.end())
                    continue;
                queue.erase(std::make_tuple(it->second, pair.first, pair.second));
                known.erase(it);
                break;
            }
        }
    };
    // Tells whether moving r to k would turn a triangle over. For each triangle of r, m lies in
    // its plane at right angles to the opposite edge i-j; r and k must not lie on opposite sides
    // of that edge. With i = (0, 0, 0), j = (1, 0, 0) and r = (0, 1, 0), m is (0, -1, 0); k = (0,
    // -1, 0) gives sideK = 1 and sideR = -1, a flip. A side of exactly 0 is no flip.
    auto flips = [&](unsigned r, unsigned k) {
        DynamicBuffer<unsigned int> corners;
        topology.getAdjacentCorners(corners, r);
        const V3 &pr = source.positions[r], &pk = source.positions[k];
        for (unsigned c : std::vector<unsigned>(corners.data(), corners.end())) {
            const unsigned i = work[Topology::NextCorner(c)];
            const unsigned j = work[Topology::NextCorner(Topology::NextCorner(c))];
            // A triangle that holds both r and k disappears in the collapse, so it cannot turn
            // over.
            if (i == k || j == k)
                continue;
            const V3& pi = source.positions[i];
            const V3 e = source.positions[j] - pi, f = pr - pi;
            const V3 m = orv::cross(e, orv::cross(e, f));
            const double sideK = m.dot(pk - pi), sideR = m.dot(pr - pi);
            if ((sideK > 0 && sideR < 0) || (sideK < 0 && sideR > 0))
                return true;
        }
        return false;
    };
    for (unsigned v = 0; v < n; ++v)
        add(v, true);
    unsigned collapses = 0;
    while (!queue.empty()) {
        const auto [cost, r, k] = *queue.begin();
        queue.erase(queue.begin());
        if (cost > maxError)
            break;
        // The pair stays in known, so it is not queued again until a collapse at one of its ends
        // withdraws it.
        if (flips(r, k))
            continue;
        // Withdrawing needs the neighbours of r and k as they are before the merge. The quadrics
        // are summed before add(k), so the new costs also count the planes of r. Pairs without r
        // or k keep their costs, as their quadrics have not changed.
        withdraw(r);
        withdraw(k);
        topology.replaceVertex(work, r, k);
        quadrics[k] += quadrics[r];
        add(k, false);
        ++collapses;
    }
    if (collapses == 0)
        return false;
    DynamicBuffer<unsigned int> vertices;
    topology.getCleanedMesh(out.indices, vertices);
    orv::TriangleMeshTool::ExtractVertexSubset(source, vertices, out);
    return true;
}

// Meshes with thousands of candidates, so that the queue's own bookkeeping (a cheap front,
// refilled from the dearer rest many times) gets exercised; flat and stepped surfaces give
// many equal costs, ordered by their vertices.
TEST(Simplifier, CollapsesInTheOrderOfCostThenRemovedThenKept) {
    struct Case {
        const char* name;
        unsigned side;
        double (*height)(double, double);
        double maxError;
    };
    const Case cases[] = {
        {"terrain", 60,
         [](double x, double y) {
             return 3.0 * std::sin(x / 7.0) * std::cos(y / 5.0) + std::sin((x + 2 * y) / 3.0);
         },
         0.4},
        {"terrain, tight", 60,
         [](double x, double y) { return 3.0 * std::sin(x / 7.0) * std::cos(y / 5.0); }, 0.002},
        {"flat", 40, nullptr, 0.0},
        {"steps", 45, [](double x, double y) { return std::floor((x + y) / 9.0); }, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleMesh mesh;
        Grid(mesh, c.side, c.height);
        TriangleMesh expected, out;
        ASSERT_TRUE(ReferenceSimplify(mesh, c.maxError, expected));
        ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(mesh, c.maxError, out));
        // More than a tenth of the indices must go, so that the comparison covers many collapses.
        // Positions are compared exactly, since a merge keeps one of the two source vertices and
        // computes no new point.
        EXPECT_LT(expected.indices.size(), mesh.indices.size() * 9 / 10);
        EXPECT_EQ(meshtest::Indices(out), meshtest::Indices(expected));
        ASSERT_EQ(out.positions.size(), expected.positions.size());
        for (unsigned i = 0; i < out.positions.size(); ++i)
            ASSERT_EQ(out.positions[i], expected.positions[i]) << i;
    }
}

// A position that is not a number gives costs that are not numbers to the pairs around it:
// they have no place in the order, so those vertices stay while the rest of the grid
// simplifies.
TEST(Simplifier, CostThatIsNotANumberIsNoCandidate) {
    TriangleMesh grid;
    Grid(grid, 6);
    // Index 14 is 2 * 6 + 2, the vertex (2, 2). Its six neighbours share triangles with it, so
    // their quadrics are not numbers either, and neither is the cost of a pair that includes one
    // of them.
    grid.positions[14] = orv::Vec<3, double>(2, 2, std::nan(""));
    TriangleMesh out;
    ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(grid, 1e9, out));
    EXPECT_LT(out.positions.size(), 36u);
    // The vertex and its six neighbours, (1,1) (2,1) (1,2) (3,2) (2,3) (3,3), all remain.
    unsigned kept = 0;
    for (unsigned i = 0; i < out.positions.size(); ++i) {
        const auto& p = out.positions[i];
        // The last condition leaves out (3, 1) and (1, 3), where x - 2 equals -(y - 2): the
        // squares are split along the other diagonal, so these two are not joined to the centre.
        if (std::isnan(p[2]) ||
            (p[2] == 0 && std::abs(p[0] - 2) + std::abs(p[1] - 2) <= 2 && std::abs(p[0] - 2) <= 1 &&
             std::abs(p[1] - 2) <= 1 && p[0] - 2 != -(p[1] - 2)))
            ++kept;
    }
    EXPECT_EQ(kept, 7u);
}

TEST(Simplifier, ErrorBoundOnACurvedSurface) {
    TriangleMesh hill;
    Grid(hill, 12, [](double x, double y) { return 0.05 * ((x - 5.5) * (x - 5.5) + y * y); });
    TriangleMesh loose, tight;
    ASSERT_TRUE(orv::TriangleMeshSimplifier::SimplifyMesh(hill, 1.0, loose));
    const bool tightCollapsed = orv::TriangleMeshSimplifier::SimplifyMesh(hill, 1e-6, tight);
    EXPECT_LT(loose.indices.size(), hill.indices.size());
    // The tight limit may allow no collapse at all; tight then stays empty and there is nothing to
    // compare.
    if (tightCollapsed) {
        EXPECT_GT(tight.indices.size(), loose.indices.size());
    }
    EXPECT_TRUE(orv::TriangleMeshTool::MeshDataValid(loose, true));
}

} // namespace

} // namespace topology_test
