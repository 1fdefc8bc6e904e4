#include "terrain/ITinSurface.h"

#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using orv::ITinSurface;
using V = orv::Vec<3, double>;

TEST(TinSurfaceTest, TrianglesReachTheFileAsGdalReadsThem) {
    svtest::TempDir dir("tin");
    {
        const auto tin = ITinSurface::Create(dir.wsub("ground.qivl"));
        ASSERT_TRUE(tin);
        tin->appendTriangles({V(500000.25, 5000000, 10), V(500010, 5000000, 11),
                              V(500000, 5000010.5, 12), V(500010, 5000000, 11),
                              V(500010, 5000010, 13), V(500000, 5000010.5, 12), V(0, 0, NAN),
                              V(1, 0, 0), V(0, 1, 0), V(7, 7, 7)});
        // The 7, 7, 7 corner alone is no triangle.
        EXPECT_EQ(tin->getTriangleCount(), 2u);
        const V centre = tin->getSamplePoint(1);
        EXPECT_NEAR(centre[0], 1500020.0 / 3, 1e-6);
        EXPECT_NEAR(centre[1], 15000020.5 / 3, 1e-6);
        EXPECT_EQ(centre[2], 12.0);
        const orv::BBox<3, double> box(V(500000, 5000000, 10), V(500010, 5000010.5, 13));
        EXPECT_EQ(tin->getBoundingBox(), box);
        // Dropped again: three triangles in, two written.
        tin->appendTriangles({V(1, 1, 1), V(2, 1, 1), V(1, 2, 1)});
        tin->removeTriangle(2);
    }
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", dir.sub("ground.qivl")}).out;
    EXPECT_NE(info.find("Geometry: 3D Polygon"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
    EXPECT_NE(
        info.find("Extent: (500000.000000, 5000000.000000) - (500010.000000, 5000010.500000)"),
        std::string::npos)
        << info;
    const std::string first =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-fid", "0", dir.sub("ground.qivl")}).out;
    EXPECT_NE(first.find("POLYGON Z ((500000.25 5000000.0 10,500010 5000000 11,500000.0 "
                         "5000010.5 12,500000.25 5000000.0 10))"),
              std::string::npos)
        << first;
    EXPECT_FALSE(ITinSurface::Create(dir.wsub("missing/folder/x.qivl")));
}

TEST(TinSurfaceTest, EmptySurfaceIsAnEmptyCollection) {
    svtest::TempDir dir("tin");
    {
        const auto tin = ITinSurface::Create(dir.wsub("empty.qivl"));
        ASSERT_TRUE(tin);
        EXPECT_FALSE(tin->getBoundingBox().isValid());
    }
    const std::string info =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-so", dir.sub("empty.qivl")}).out;
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
}
