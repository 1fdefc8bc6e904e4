/*
 * Checks Clip2D, which cuts the triangles of a mesh to a rectangle in x and y and appends what
 * remains to an output mesh. The tests compare positions, indices and per-vertex data with results
 * worked out by hand, for triangles that lie inside, cross the border, touch it or miss it.
 * Several start with vertices already in the output, because appended indices must count from
 * there and a clip that yields nothing must leave them alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MeshTestSupport.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace clip_test {

using orv::TriangleMesh;
using orv::TriangleMeshTool;
using orv::Vec;
using V3 = Vec<3, double>;

namespace {

// The rectangle bounds x and y only. z is never cut; it is interpolated along the cut edges like
// the other vertex data.
const orv::BBox<2, double> Box(Vec<2, double>(0, 0), Vec<2, double>(10, 10));

// The z of the cross product of a triangle's x/y edges: its winding.
double Winding(const TriangleMesh& m, unsigned t) {
    const V3 &a = m.positions[m.indices[3 * t]], &b = m.positions[m.indices[3 * t + 1]],
             &c = m.positions[m.indices[3 * t + 2]];
    // Positive means counterclockwise seen from +z. For (8,2), (12,2), (8,6) it is 4 * 4 - 0 * 0 =
    // 16.
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

TEST(Clip2D, TriangleInsideIntoEmptyOutIsACopy) {
    TriangleMesh in;
    meshtest::AddPositions(in, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}});
    in.texCoords[5].append(3, Vec<2, double>(0.5, 0.5));
    in.ids.append(3, 8u);
    // The box has to be computed on the input first, since the last check expects the copy to
    // carry it over.
    TriangleMeshTool::ComputeBBox(in);
    TriangleMesh out;
    TriangleMeshTool::Clip2D(out, in, Box);
    EXPECT_EQ(out.positions.size(), 3u);
    EXPECT_TRUE(out.indices.empty()); // an unindexed copy, as the input
    EXPECT_EQ(out.texCoords[5].size(), 3u);
    EXPECT_EQ(meshtest::Ids(out), (std::vector<unsigned>{8, 8, 8}));
    EXPECT_EQ(out.bbox, in.bbox);
}

TEST(Clip2D, CutTriangleWeightsWindingAndAlignedIds) {
    TriangleMesh in;
    meshtest::AddPositions(in, {{8, 2, 0}, {12, 2, 0}, {8, 6, 4}});
    meshtest::AddIndices(in, {0, 1, 2});
    in.ids.push_back(1);
    in.ids.push_back(2);
    in.ids.push_back(3);
    in.colors.push_back(orv::Color4B(255, 0, 0, 255));
    in.colors.push_back(orv::Color4B(0, 255, 0, 255));
    in.colors.push_back(orv::Color4B(0, 0, 255, 255));
    in.texCoords[0].push_back(Vec<2, double>(0, 0));
    in.texCoords[0].push_back(Vec<2, double>(1, 0));
    in.texCoords[0].push_back(Vec<2, double>(0, 1));
    TriangleMesh out;
    TriangleMeshTool::Clip2D(out, in, Box);
    // The polygon (8,2), (10,2), (10,4), (8,6) as a fan.
    ASSERT_EQ(out.positions.size(), 4u);
    // A convex polygon of n corners gives n - 2 triangles, all starting at its first corner: four
    // corners, two triangles.
    EXPECT_EQ(meshtest::Indices(out), (std::vector<unsigned>{0, 1, 2, 0, 2, 3}));
    // (10, 4) is the middle of the edge from (12, 2, 0) to (8, 6, 4), hence its z of 2.
    const std::vector<V3> expected = {{8, 2, 0}, {10, 2, 0}, {10, 4, 2}, {8, 6, 4}};
    for (unsigned i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out.positions[i][k], expected[i][k], 1e-12) << i << " " << k;
    // (10,2) weighs (0.5, 0.5, 0): half red, half green; (10,4) weighs (0, 0.5, 0.5).
    EXPECT_EQ(out.colors[1], orv::Color4B(127, 127, 0, 255));
    EXPECT_EQ(out.colors[2], orv::Color4B(0, 127, 127, 255));
    EXPECT_NEAR(out.texCoords[0][2][0], 0.5, 1e-12);
    EXPECT_NEAR(out.texCoords[0][2][1], 0.5, 1e-12);
    // One id per position: the heaviest corner's (ties go to the first corner).
    EXPECT_EQ(meshtest::Ids(out), (std::vector<unsigned>{1, 1, 2, 3}));
    // The fan has to turn the same way as the input triangle, or the pieces would face the other
    // way.
    EXPECT_GT(Winding(in, 0), 0);
    EXPECT_GT(Winding(out, 0), 0);
    EXPECT_GT(Winding(out, 1), 0);
}

TEST(Clip2D, NothingInsideLeavesOutUnchanged) {
    TriangleMesh in;
    // The first triangle passes a test of bounding boxes, but its edge from (9,-10) to (20,2)
    // reaches y = 0 only at x of about 18.2, well right of the rectangle.
    meshtest::AddPositions(in, {{9, -10, 0},
                                {20, 1, 0},
                                {20, 2, 0}, // overlaps by its box only
                                {20, 20, 0},
                                {30, 20, 0},
                                {20, 30, 0}, // far away
                                {1, 1, 0},
                                {1, 1, 0},
                                {2, 2, 0}}); // two equal corners
    TriangleMesh out;
    // One vertex beforehand makes a stray append or a reset of the output visible.
    meshtest::AddPositions(out, {{7, 7, 7}});
    TriangleMeshTool::Clip2D(out, in, Box);
    EXPECT_EQ(out.positions.size(), 1u);
    EXPECT_TRUE(out.indices.empty());
    TriangleMesh repeated;
    meshtest::AddPositions(repeated, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}});
    // Index 7 is out of range for three positions. Such a triangle is skipped whole and must not
    // be read.
    meshtest::AddIndices(repeated, {0, 0, 1, 0, 1, 7}); // equal numbers; a number past the end
    TriangleMeshTool::Clip2D(out, repeated, Box);
    EXPECT_EQ(out.positions.size(), 1u);
    TriangleMeshTool::Clip2D(out, TriangleMesh(), Box);
    EXPECT_EQ(out.positions.size(), 1u);
}

TEST(Clip2D, TouchingEdgeGivesPiecesOnTheBorder) {
    TriangleMesh in;
    meshtest::AddPositions(in, {{10, 2, 0}, {12, 4, 0}, {10, 6, 0}});
    TriangleMesh out;
    TriangleMeshTool::Clip2D(out, in, Box);
    ASSERT_GE(out.positions.size(), 3u);
    // The triangle lies right of x = 10 and shares just its left edge with the rectangle. What is
    // left has no area, and its x must be exactly 10, without rounding.
    for (unsigned i = 0; i < out.positions.size(); ++i)
        EXPECT_EQ(out.positions[i][0], 10.0);
    EXPECT_EQ(out.indices.size() % 3, 0u);
}

TEST(Clip2D, UnindexedSharedVerticesAndNumbering) {
    TriangleMesh in;
    // Seven vertices: two triangles, the seventh ignored.
    meshtest::AddPositions(
        in, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {3, 3, 0}, {4, 3, 0}, {3, 4, 0}, {5, 5, 0}});
    TriangleMesh out;
    // The new vertices start at number 5, so the six that are kept make 11. The old five get no
    // indices of their own.
    meshtest::AddPositions(out, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    TriangleMeshTool::Clip2D(out, in, Box);
    EXPECT_EQ(out.positions.size(), 11u);
    EXPECT_EQ(meshtest::Indices(out), (std::vector<unsigned>{5, 6, 7, 8, 9, 10}));

    TriangleMesh shared;
    meshtest::AddPositions(shared, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 2, 0}});
    // Vertices 1 and 2 serve both triangles and must be copied once: 1 + 4 = 5 positions, with
    // every index shifted by 1.
    meshtest::AddIndices(shared, {0, 1, 2, 2, 1, 3});
    shared.normals.append(4, Vec<3, float>(0, 0, 1));
    TriangleMesh sharedOut;
    meshtest::AddPositions(sharedOut, {{0, 0, 0}});
    // The output needs a normal for its existing vertex, or the appended normals would be out of
    // step with the positions.
    sharedOut.normals.push_back(Vec<3, float>(0, 0, 1));
    TriangleMeshTool::Clip2D(sharedOut, shared, Box);
    EXPECT_EQ(sharedOut.positions.size(), 5u);
    EXPECT_EQ(sharedOut.normals.size(), 5u);
    EXPECT_EQ(meshtest::Indices(sharedOut), (std::vector<unsigned>{1, 2, 3, 3, 2, 4}));
}

TEST(Clip2D, KeptAndCutTrianglesKeepIdsAlignedWithPositions) {
    TriangleMesh in;
    // The first triangle is kept whole and the second is cut to the square from (9,9) to (10,10),
    // so both ways of adding vertices meet in one output.
    meshtest::AddPositions(in,
                           {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {9, 9, 0}, {15, 9, 0}, {9, 15, 0}});
    meshtest::AddIndices(in, {0, 1, 2, 3, 4, 5});
    for (unsigned i = 0; i < 6; ++i)
        in.ids.push_back(100 + i);
    // Length 2 on purpose: plain interpolation would give 2 again, so the unit length checked at
    // the end shows that cut vertices are normalised.
    in.normals.append(6, Vec<3, float>(0, 0, 2));
    TriangleMesh out;
    TriangleMeshTool::Clip2D(out, in, Box);
    EXPECT_EQ(out.ids.size(), out.positions.size());
    EXPECT_EQ(out.normals.size(), out.positions.size());
    EXPECT_TRUE(TriangleMeshTool::MeshDataValid(out, true));
    EXPECT_EQ(out.ids[0], 100u);
    // Even at (10,10), the farthest point, the corner (9,9) weighs 4/6 and the other two 1/6 each.
    EXPECT_EQ(out.ids[3], 103u); // every new vertex of the cut triangle lies nearest (9, 9)
    EXPECT_NEAR(out.normals[4][2], 1.0f, 1e-6); // interpolated normals are unit length
}

} // namespace

} // namespace clip_test
