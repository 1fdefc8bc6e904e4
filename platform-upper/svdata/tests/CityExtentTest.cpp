// The city's extent as tiling reads it: the user's extent when the model has one, else the
// extent of the model's features.

#include "TestSupport.h"

#include "svdata/City.h"
#include "svdata/DatabaseObject.h"
#include "svdata/FgfWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace city_extent_test {

using namespace orv;
using Box = BBox<2, double>;

class CityExtentTest : public svtest::ModelTest {
protected:
    void Insert(const wchar_t* className, const std::vector<unsigned char>& geometry) {
        DatabaseObject row(db, className);
        ASSERT_TRUE(row.isValid()) << className;
        if (!geometry.empty())
            row.setGeometry(geometry);
        ASSERT_TRUE(row.insert()) << className;
    }
    void SetUserExtent(const Box& box) {
        City city(db);
        ASSERT_TRUE(city.queryAndRead(City::RecordID));
        city.setExtent(box);
        ASSERT_EQ(city.update(City::RecordID), 1);
    }
    static std::vector<unsigned char> Square(double x, double y, double side) {
        return FgfWriter::Polygon({{Vec3d(x, y, 0), Vec3d(x + side, y, 0),
                                    Vec3d(x + side, y + side, 0), Vec3d(x, y + side, 0)}},
                                  false);
    }
};

TEST_F(CityExtentTest, AModelWithoutExtentOrFeaturesHasNone) {
    Insert(L"Buildings", {});
    City city(db);
    EXPECT_FALSE(city.getExtent(true).isValid());
    EXPECT_FALSE(city.getExtent(false).isValid());
    EXPECT_FALSE(city.getDataExtent().isValid());
}

// Every city-object class counts (a polygon, a point, a 3D line); the model's own tables do
// not, although the generation layers carry boxes of their own.
TEST_F(CityExtentTest, WithoutAUserExtentTheFeaturesGiveIt) {
    Insert(L"Buildings", Square(500100, 5400200, 50));
    Insert(L"Buildings", Square(500400, 5400000, 20));
    Insert(L"CityFurniture", FgfWriter::Point(Vec3d(499990.5, 5400300, 12), true));
    Insert(L"Roads",
           FgfWriter::LineString({Vec3d(500000, 5400100, 5), Vec3d(500600, 5400100, 9)}, true));
    Insert(L"Layers", Square(0, 0, 9000000));
    City city(db);
    const Box extent = city.getExtent(true);
    EXPECT_EQ(extent.minimum(), Vec2d(499990.5, 5400000));
    EXPECT_EQ(extent.maximum(), Vec2d(500600, 5400300));
    // The flag cleared is the user's extent: there is none.
    EXPECT_FALSE(city.getExtent(false).isValid());
}

TEST_F(CityExtentTest, AUserExtentWinsOverTheFeatures) {
    Insert(L"Buildings", Square(500100, 5400200, 50));
    SetUserExtent(Box(Vec2d(400000, 5300000), Vec2d(400100, 5300100)));
    City city(db);
    const Box extent = city.getExtent(true);
    EXPECT_EQ(extent.minimum(), Vec2d(400000, 5300000));
    EXPECT_EQ(extent.maximum(), Vec2d(400100, 5300100));
    EXPECT_EQ(city.getExtent(false), extent);
    // The features' own extent stays available.
    EXPECT_EQ(city.getDataExtent(), Box(Vec2d(500100, 5400200), Vec2d(500150, 5400250)));
}

// A single point is an extent of no size, which tiling widens; it is not "no extent".
TEST_F(CityExtentTest, OnePointIsAnExtent) {
    Insert(L"PipeConnectors", FgfWriter::Point(Vec3d(500001, 5400002, 0), false));
    City city(db);
    EXPECT_EQ(city.getExtent(true), Box(Vec2d(500001, 5400002), Vec2d(500001, 5400002)));
}

} // namespace city_extent_test
