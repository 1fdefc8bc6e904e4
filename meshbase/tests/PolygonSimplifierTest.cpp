#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MeshTestSupport.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svmeshbase/PolygonSimplifier.h"

namespace polygon_simplifier_test {

using orv::GeometryBuffer;
using orv::PolygonSimplifier;
using Buffers = std::vector<std::shared_ptr<GeometryBuffer>>;
using Points = std::vector<std::pair<double, double>>;

namespace {

// One polygon; closed rings get their closing point from Close, open ones have none.
std::shared_ptr<GeometryBuffer> Polygon(const std::vector<Points>& rings, bool close = true) {
    auto g = std::make_shared<GeometryBuffer>(8, FdoDimensionality_XY, true);
    for (const auto& ring : rings) {
        g->MoveTo(ring[0].first, ring[0].second);
        for (std::size_t i = 1; i < ring.size(); ++i)
            g->LineTo(ring[i].first, ring[i].second);
        if (close)
            g->Close();
    }
    return g;
}

Points Ring(const GeometryBuffer& g, int contour) {
    Points out;
    const int start = g.contour_start_point(contour);
    for (int i = 0; i < g.cntr_size(contour); ++i)
        out.emplace_back(g.x_coord(start + i), g.y_coord(start + i));
    return out;
}

const Points Square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(PolygonSimplifier, NothingToRemove) {
    Buffers in = {Polygon({Square})}; // five points with the closing one
    Buffers out;
    EXPECT_FALSE(PolygonSimplifier::Simplify(out, in, {1.0}, 5));
    EXPECT_FALSE(PolygonSimplifier::Simplify(out, in, {1.0}, 50));
    EXPECT_TRUE(out.empty());
}

TEST(PolygonSimplifier, CollinearAndDuplicatePointsGoFirst) {
    // (0,0) (5,0) (10,0) (10,10) (0,10) (0,0): the first point, the collinear one and the
    // closing duplicate cost 0; the lowest vertex index goes first.
    Buffers in = {Polygon({{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}})};
    Buffers out;
    ASSERT_TRUE(PolygonSimplifier::Simplify(out, in, {1.0}, 5));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0]);
    EXPECT_NE(out[0], in[0]);
    EXPECT_EQ(Ring(*out[0], 0), (Points{{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}}));
    ASSERT_TRUE(PolygonSimplifier::Simplify(out, in, {1.0}, 4));
    EXPECT_EQ(Ring(*out[0], 0), (Points{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}));
}

TEST(PolygonSimplifier, TriangularHoleGoesWhole) {
    // The hole's ring entry costs its area, as much as each of its vertices: on a tie the
    // ring entry comes first, and the hole leaves with all its vertices.
    Buffers in = {Polygon({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{4, 4}, {5, 4}, {4, 5}}})};
    Buffers out;
    ASSERT_TRUE(PolygonSimplifier::Simplify(out, in, {1.0}, 5));
    ASSERT_TRUE(out[0]);
    ASSERT_EQ(out[0]->cntr_count(), 1);
    EXPECT_EQ(Ring(*out[0], 0), (Points{{100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}}));
}

TEST(PolygonSimplifier, OuterRingGoneDropsThePolygonAndUnchangedInputsAreShared) {
    Buffers in = {Polygon({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), nullptr,
                  Polygon({{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}}, false)};
    Buffers out;
    ASSERT_TRUE(PolygonSimplifier::Simplify(out, in, {1.0, 1.0, 1.0}, 5));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(out[0]); // the small square went, ring and all
    EXPECT_FALSE(out[1]);
    EXPECT_EQ(out[2], in[2]); // kept every point: the same buffer
}

TEST(PolygonSimplifier, WeightsSteerAndMissingWeightsCountAsOne) {
    const Points pentagon = {{0, 0}, {10, 0}, {10, 10}, {5, 11}, {0, 10}};
    Buffers in = {Polygon({pentagon}, false), Polygon({pentagon}, false)};
    Buffers heavyFirst, noWeights;
    ASSERT_TRUE(PolygonSimplifier::Simplify(heavyFirst, in, {1000.0, 1.0}, 9));
    EXPECT_EQ(heavyFirst[0], in[0]);
    EXPECT_NE(heavyFirst[1], in[1]);
    // Without weights both count 1: the tie goes to the lower ring, so the first loses.
    ASSERT_TRUE(PolygonSimplifier::Simplify(noWeights, in, {}, 9));
    EXPECT_NE(noWeights[0], in[0]);
    EXPECT_EQ(noWeights[1], in[1]);
    EXPECT_EQ(Ring(*noWeights[0], 0), (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
}

TEST(PolygonSimplifier, ThreeVertexRingKeepsTwoOrGoes) {
    // An open square: one vertex goes (50 beats the ring's 100), then a second from the three
    // left; two remain, and the next removal takes the ring.
    Buffers in = {Polygon({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false)};
    Buffers out;
    ASSERT_TRUE(PolygonSimplifier::Simplify(out, in, {1.0}, 2));
    ASSERT_TRUE(out[0]);
    EXPECT_EQ(Ring(*out[0], 0), (Points{{10, 10}, {0, 10}, {10, 10}}));
    Buffers gone;
    ASSERT_TRUE(PolygonSimplifier::Simplify(gone, in, {1.0}, 1));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_FALSE(gone[0]);
}

TEST(PolygonSimplifier, SeveralGeometriesWarn) {
    auto g = Polygon({Square});
    g->NewGeometry();
    g->MoveTo(20, 20);
    g->LineTo(30, 20);
    g->LineTo(30, 30);
    g->Close();
    meshtest::LogCapture log;
    Buffers out;
    ASSERT_TRUE(PolygonSimplifier::Simplify(out, {g}, {1.0}, 6));
    EXPECT_EQ(log.warnings(),
              (std::vector<std::string>{"multiple geometries per GeometryBuffer unexpected"}));
}

} // namespace

} // namespace polygon_simplifier_test
