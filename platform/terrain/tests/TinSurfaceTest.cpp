/*
 * Checks a triangulated surface from two sides: the counts, sample points and boxes it reports
 * while open, and what ogrinfo prints about the file it leaves. Where the file is examined, an
 * inner scope ends the surface handle first, so ogrinfo reads what is left on disk. Triangles come
 * in ready-made through appendTriangles, or arise from the points of addGeometry when its second
 * argument is true. The tests on points without an area and on later points query only the open
 * surface.
 */
#include "terrain/ITinSurface.h"

#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace tin_surface_test {

using orv::ITinSurface;
using V = orv::Vec<3, double>;

TEST(TinSurfaceTest, TrianglesReachTheFileAsGdalReadsThem) {
    svtest::TempDir dir("tin");
    {
        const auto tin = ITinSurface::Create(dir.wsub("ground.qivl"));
        ASSERT_TRUE(tin);
        // Every three vertices form one triangle, so these ten give two good ones, one with a NaN
        // corner that is dropped whole, and one vertex left over.
        tin->appendTriangles({V(500000.25, 5000000, 10), V(500010, 5000000, 11),
                              V(500000, 5000010.5, 12), V(500010, 5000000, 11),
                              V(500010, 5000010, 13), V(500000, 5000010.5, 12), V(0, 0, NAN),
                              V(1, 0, 0), V(0, 1, 0), V(7, 7, 7)});
        // The 7, 7, 7 corner alone is no triangle.
        EXPECT_EQ(tin->getTriangleCount(), 2u);
        // The sample point is the mean of the three corners, here of the second triangle: z is (11
        // + 13 + 12) / 3 = 12.
        const V centre = tin->getSamplePoint(1);
        EXPECT_NEAR(centre[0], 1500020.0 / 3, 1e-6);
        EXPECT_NEAR(centre[1], 15000020.5 / 3, 1e-6);
        EXPECT_EQ(centre[2], 12.0);
        // The finite corners of the dropped triangle must not count either: V(1, 0, 0) would pull
        // the minimum down to y 0 and z 0.
        const orv::BBox<3, double> box(V(500000, 5000000, 10), V(500010, 5000010.5, 13));
        EXPECT_EQ(tin->getBoundingBox(), box);
        // Dropped again: three triangles in, two written.
        tin->appendTriangles({V(1, 1, 1), V(2, 1, 1), V(1, 2, 1)});
        // Indices follow the order of appending, so 2 is the triangle just added.
        tin->removeTriangle(2);
    }
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", dir.sub("ground.qivl")}).out;
    EXPECT_NE(info.find("Geometry: 3D Polygon"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
    // The removed triangle would show here as a minimum of (1, 1), so the extent proves that it
    // left no trace in the file.
    EXPECT_NE(
        info.find("Extent: (500000.000000, 5000000.000000) - (500010.000000, 5000010.500000)"),
        std::string::npos)
        << info;
    // Feature ids start at 0 in this file. The ring has four points for three corners, as a
    // polygon ring repeats its first point to close.
    const std::string first =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-fid", "0", dir.sub("ground.qivl")}).out;
    EXPECT_NE(first.find("POLYGON Z ((500000.25 5000000.0 10,500010 5000000 11,500000.0 "
                         "5000010.5 12,500000.25 5000000.0 10))"),
              std::string::npos)
        << first;
    // A folder that does not exist makes Create return an empty handle.
    EXPECT_FALSE(ITinSurface::Create(dir.wsub("missing/folder/x.qivl")));
}

TEST(TinSurfaceTest, EmptySurfaceIsAnEmptyCollection) {
    svtest::TempDir dir("tin");
    {
        const auto tin = ITinSurface::Create(dir.wsub("empty.qivl"));
        ASSERT_TRUE(tin);
        // Both kinds of nothing are tried: no parts at all, and two parts without vertices.
        tin->addGeometry({}, true);
        tin->addGeometry({{}, {}}, false);
        EXPECT_EQ(tin->getTriangleCount(), 0u);
        EXPECT_FALSE(tin->getBoundingBox().isValid());
    }
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", dir.sub("empty.qivl")}).out;
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
}

namespace {

using Parts = std::vector<std::vector<V>>;
using Box = orv::BBox<3, double>;

// A closed 10 x 10 contour at z 100 around a summit point at z 110, far from the origin.
const double X0 = 500000, Y0 = 5000000;
// The NaN vertex has a finite x/y inside the square, so it would add a sixth point if only x and y
// were tested.
Parts SquareWithSummit() {
    return {{V(X0, Y0, 100), V(X0 + 10, Y0, 100), V(X0 + 10, Y0 + 10, 100), V(X0, Y0 + 10, 100),
             V(X0, Y0, 100)},
            {V(X0 + 5, Y0 + 5, 110), V(X0 + 7, Y0 + 3, NAN)}};
}

} // namespace

TEST(TinSurfaceTest, ContourPointsAreTriangulatedAroundTheSummit) {
    svtest::TempDir dir("tin");
    {
        const auto tin = ITinSurface::Create(dir.wsub("square.qivl"));
        ASSERT_TRUE(tin);
        tin->addGeometry(SquareWithSummit(), true);
        // The closing vertex repeats the first and the NaN vertex is dropped: five points, the
        // summit joined to each side of the square.
        ASSERT_EQ(tin->getTriangleCount(), 4u);
        std::multiset<std::pair<double, double>> centres;
        for (std::size_t i = 0; i < 4; ++i) {
            const V c = tin->getSamplePoint(i);
            // Each triangle has two corners at z 100 and the summit at 110, hence 310 / 3.
            EXPECT_NEAR(c[2], 310.0 / 3, 1e-9);
            // Three times the centre is the sum of the corner offsets, a whole number once
            // rounded. The side along y = Y0 gives (0 + 10 + 5, 0 + 0 + 5) = (15, 5). The multiset
            // leaves the order of the triangles open.
            centres.emplace(std::round((c[0] - X0) * 3), std::round((c[1] - Y0) * 3));
        }
        const std::multiset<std::pair<double, double>> expected{
            {15, 5}, {25, 15}, {15, 25}, {5, 15}};
        EXPECT_EQ(centres, expected);
        EXPECT_EQ(tin->getBoundingBox(), Box(V(X0, Y0, 100), V(X0 + 10, Y0 + 10, 110)));

        // Appended triangles are kept alongside; vertices without triangulation only widen the
        // box.
        tin->appendTriangles({V(0, 0, 1), V(2, 0, 1), V(0, 2, 1)});
        tin->addGeometry({{V(X0 + 20, Y0 + 20, 90)}}, false);
        EXPECT_EQ(tin->getTriangleCount(), 5u);
        // The appended triangle takes index 0, ahead of the four triangulated ones, although it
        // was added after them.
        EXPECT_EQ(tin->getSamplePoint(0)[2], 1.0);
        EXPECT_EQ(tin->getBoundingBox(), Box(V(0, 0, 1), V(X0 + 20, Y0 + 20, 110)));
    }
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", dir.sub("square.qivl")}).out;
    EXPECT_NE(info.find("Feature Count: 5"), std::string::npos) << info;
    // 100 for the square and 2 for the appended triangle.
    const std::string area =
        svtest::RunProcess({"ogrinfo", "-ro", "-sql", "SELECT SUM(OGR_GEOM_AREA) AS a FROM square",
                            dir.sub("square.qivl")})
            .out;
    EXPECT_NE(area.find("a (Real) = 102"), std::string::npos) << area;
}

// Points handed over for triangulation widen the box only through the triangles they form, so it
// stays invalid in each case. Collinearity and repetition are judged in x/y alone: differing z
// values do not help.
TEST(TinSurfaceTest, MassPointsWithoutAnAreaGiveNoTriangles) {
    const struct {
        const char* name;
        Parts parts;
    } cases[] = {
        {"two points", {{V(0, 0, 1), V(1, 0, 2)}}},
        {"one line in x/y", {{V(0, 0, 1), V(1, 1, 5)}, {V(2, 2, 3), V(-4, -4, 0)}}},
        {"repeated x/y", {{V(0, 0, 1), V(1, 0, 2), V(0, 0, 3), V(1, 0, 4), V(0, 0, 5)}}},
        {"third point not finite", {{V(0, 0, 1), V(1, 0, 2), V(0, 1, NAN), V(INFINITY, 5, 0)}}},
    };
    svtest::TempDir dir("tin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round reuses the same path, so Create has to accept a file that an earlier round
        // left there.
        const auto tin = ITinSurface::Create(dir.wsub("flat.qivl"));
        ASSERT_TRUE(tin);
        tin->addGeometry(c.parts, true);
        EXPECT_EQ(tin->getTriangleCount(), 0u);
        EXPECT_FALSE(tin->getBoundingBox().isValid());
    }
}

TEST(TinSurfaceTest, TriangulationFollowsLaterMassPoints) {
    svtest::TempDir dir("tin");
    const auto tin = ITinSurface::Create(dir.wsub("grow.qivl"));
    ASSERT_TRUE(tin);
    tin->addGeometry({{V(0, 0, 0), V(4, 0, 0)}}, true);
    EXPECT_EQ(tin->getTriangleCount(), 0u);
    // The third point joins the two of the earlier call, which were kept although they gave no
    // triangle.
    tin->addGeometry({{V(0, 4, 0)}}, true);
    EXPECT_EQ(tin->getTriangleCount(), 1u);
    tin->removeTriangle(0);
    EXPECT_EQ(tin->getTriangleCount(), 0u);
    // A point already there changes nothing; a new one triangulates all points again.
    tin->addGeometry({{V(0, 4, 9)}}, true);
    // Same x/y with another z counts as already there, so no new triangulation brings back the
    // removed triangle.
    EXPECT_EQ(tin->getTriangleCount(), 0u);
    tin->addGeometry({{V(4, 4, 0)}}, true);
    // Four corners of a square give two triangles whichever diagonal is chosen; the earlier
    // removal is forgotten.
    EXPECT_EQ(tin->getTriangleCount(), 2u);
}

} // namespace tin_surface_test
