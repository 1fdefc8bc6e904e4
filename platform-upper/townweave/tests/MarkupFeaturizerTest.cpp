// Sketches stored as markups and turned into features of the class their style names: the
// markup's record, the features' link back to it, smoothing, replacement, and sketches drawn
// in another coordinate system than the model's.

#include <cmath>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TownModel.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/Markup.h"
#include "townweave/MarkupFeaturizer.h"
#include "townweave/MarkupStyle.h"

namespace markup_featurizer_test {

using namespace twtest;

// Follows a drawn sketch from markup to city feature: SaveMarkup stores geometry and style as a
// row of Markups, and FeaturizeMarkup reads that row by its id and makes a row in the class the
// style's assetType names. The two rows share an external id, by which Made finds the features of
// one markup, while Stored decodes a row's geometry for comparison. Each test builds its own
// TownModel, so the row counts it checks come from its own calls. Rows are read between
// queryAndRead and endQuery.
orv::GeometryBuffer Sketch(int type, const std::vector<Vec3d>& points, bool closed = false) {
    orv::GeometryBuffer g(8, FdoDimensionality_Z, false);
    g.SetGeometryType(type);
    for (std::size_t i = 0; i < points.size(); ++i)
        g.AddPoint(i == 0, points[i]);
    if (closed)
        g.Close();
    return g;
}

// The scales and the height offset are exact in binary, so the tests can compare them with
// EXPECT_EQ after a trip through the database. The smoothing fraction is left at its default.
orv::MarkupStyle RoadStyle() {
    orv::MarkupStyle s;
    s.assetType = L"Roads";
    s.classType = 205;
    s.strokeFile = L"stroke.png";
    s.fillFile = L"fill.png";
    s.scaleX = 2.5;
    s.scaleY = 0.5;
    s.color = 0xC0505050u;
    s.heightOffset = 0.25;
    return s;
}

// The row must stand on a record when this is called. A failed load marks the test as failed but
// does not stop it: ASSERT_ needs a function that returns void, and this one returns the buffer.
orv::GeometryBuffer Stored(orv::DatabaseObject& row) {
    orv::GeometryBuffer g;
    const std::vector<unsigned char> fgf = row.getGeometry();
    EXPECT_TRUE(g.LoadFromAgf(fgf.data(), static_cast<unsigned>(fgf.size())));
    return g;
}

// The features of a class that carry the external id.
std::vector<std::int64_t> Made(TownModel& town, const wchar_t* cls, const std::wstring& ext) {
    std::vector<std::int64_t> ids;
    orv::CityObject rows(town.db, cls);
    // If the query cannot start, the list stays empty, and the callers' comparison with a list of
    // one id fails.
    if (rows.querySequential())
        while (rows.readNext())
            if (rows.getExternalID() == ext)
                ids.push_back(rows.getID());
    return ids;
}

// One sketch is saved twice with the same style, so different ids can only come from the saving
// itself.
TEST(MarkupFeaturizer, SavesTheSketchAsAMarkupWithItsStyleAndANewExternalId) {
    TownModel town(false);
    orv::MarkupFeaturizer f(town.db, nullptr, nullptr, L"/res/");
    const orv::GeometryBuffer road = Sketch(
        FdoGeometryType_LineString, {Vec3d(kX0 + 10, kY0 + 10, 5), Vec3d(kX0 + 60, kY0 + 10, 6)});
    const std::int64_t a = f.SaveMarkup(road, RoadStyle());
    const std::int64_t b = f.SaveMarkup(road, RoadStyle());
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(town.db->GetClassType(L"Markups"), 104);

    orv::Markup m(town.db);
    ASSERT_TRUE(m.queryAndRead(a));
    const std::string ext = orv::W2A_SLOW(m.getExternalID());
    // regex_match must cover the whole text, so the id has to be bare groups of 8-4-4-4-12 hex
    // digits, without braces around them.
    EXPECT_TRUE(std::regex_match(ext, std::regex("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                                                 "[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")))
        << ext;
    EXPECT_EQ(m.getAssetType(), L"Roads");
    EXPECT_EQ(m.getStringValue(orv::Markup::_StrokeFile), L"stroke.png");
    EXPECT_EQ(m.getStringValue(orv::Markup::_FillFile), L"fill.png");
    EXPECT_EQ(m.getDoubleValue(orv::Markup::_ScaleX), 2.5);
    EXPECT_EQ(m.getDoubleValue(orv::Markup::_ScaleY), 0.5);
    EXPECT_EQ(m.getDoubleValue(orv::Markup::_Smoothing), 0.0);
    // The top bit of the colour is set: 0xC0505050 is 3226488912, beyond the largest signed 32-bit
    // number. A value that was sign-extended on the way would come back negative and fail here.
    EXPECT_EQ(m.getInt64Value(orv::Markup::_Color), 0xC0505050LL);
    EXPECT_EQ(m.getElevationOffset(), 0.25);
    const orv::GeometryBuffer g = Stored(m);
    ASSERT_EQ(g.point_count(), 2);
    EXPECT_EQ(g.geom_type(), FdoGeometryType_LineString);
    EXPECT_EQ(g.GetPoint(1)[0], kX0 + 60);
    m.endQuery();
    ASSERT_TRUE(m.queryAndRead(b));
    EXPECT_NE(orv::W2A_SLOW(m.getExternalID()), ext);
    m.endQuery();

    // Nothing to store.
    EXPECT_EQ(f.SaveMarkup(orv::GeometryBuffer(), RoadStyle()), 0);
    // Still the two rows from above: the refused empty geometry has left no row behind.
    EXPECT_EQ(orv::Markup(town.db).queryCount(), 2);
}

TEST(MarkupFeaturizer, MakesOneFeatureThatPointsBackToItsMarkup) {
    TownModel town(false);
    orv::MarkupFeaturizer f(town.db, nullptr, nullptr, L"");
    const std::int64_t markup =
        f.SaveMarkup(Sketch(FdoGeometryType_LineString,
                            {Vec3d(kX0 + 10, kY0 + 10, 0), Vec3d(kX0 + 60, kY0 + 10, 0),
                             Vec3d(kX0 + 60, kY0 + 90, 0)}),
                     RoadStyle());
    ASSERT_NE(markup, 0);
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(f.FeaturizeMarkup(markup, ids, L"DefaultStreetStyles:Street0"));
    ASSERT_EQ(ids.size(), 1u);
    orv::Markup m(town.db);
    ASSERT_TRUE(m.queryAndRead(markup));
    const std::wstring ext = m.getExternalID();
    m.endQuery();
    // The search by external id finds exactly the id that was returned, so a feature can be traced
    // from its markup without keeping the list.
    EXPECT_EQ(Made(town, L"Roads", ext), ids);

    orv::CityObject road(town.db, L"Roads");
    ASSERT_TRUE(road.queryAndRead(ids[0]));
    EXPECT_EQ(road.getDataSourceID(), L"-1");
    EXPECT_EQ(road.getStringValue(orv::CityFeature::_ManualStyle), L"DefaultStreetStyles:Street0");
    const orv::GeometryBuffer g = Stored(road);
    // Without smoothing the three vertices pass through unchanged; the point count is asserted
    // because the next line indexes the last of them.
    ASSERT_EQ(g.point_count(), 3);
    EXPECT_EQ(g.GetPoint(2)[1], kY0 + 90);
    road.endQuery();

    // No such markup, and a markup whose class the model lacks.
    ids.clear();
    EXPECT_FALSE(f.FeaturizeMarkup(0, ids));
    // The model holds a single markup at this point, so an id 100 higher has no row.
    EXPECT_FALSE(f.FeaturizeMarkup(markup + 100, ids));
    orv::MarkupStyle unknown = RoadStyle();
    unknown.assetType = L"Skyways";
    const std::int64_t orphan = f.SaveMarkup(
        Sketch(FdoGeometryType_LineString, {Vec3d(kX0, kY0, 0), Vec3d(kX0 + 5, kY0, 0)}), unknown);
    // Saving does not depend on the class being there: the markup is stored, and only turning it
    // into a feature fails.
    ASSERT_NE(orphan, 0);
    EXPECT_FALSE(f.FeaturizeMarkup(orphan, ids));
    // The list was cleared before the three failing calls, so this covers all of them; the count
    // of roads below shows that they added no row either.
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(orv::CityObject(town.db, L"Roads").queryCount(), 1);
}

// A square of side 100 with a quarter cut from both ends of every side: each corner loses a
// third of its cut triangle's area (the parabola keeps two thirds), 4 x 25^2 / 6 in all.
TEST(MarkupFeaturizer, SmoothsTheFeatureByTheMarkupsFraction) {
    TownModel town(false);
    orv::MarkupFeaturizer f(town.db, nullptr, nullptr, L"");
    orv::MarkupStyle forest;
    forest.assetType = L"Forests";
    // A quarter of a 100 m side is 25 m, taken at both ends, which leaves 50 m of each side
    // straight.
    forest.smoothParam = 0.25;
    const std::int64_t markup =
        f.SaveMarkup(Sketch(FdoGeometryType_Polygon,
                            {Vec3d(kX0, kY0, 0), Vec3d(kX0 + 100, kY0, 0),
                             Vec3d(kX0 + 100, kY0 + 100, 0), Vec3d(kX0, kY0 + 100, 0)},
                            true),
                     forest);
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(f.FeaturizeMarkup(markup, ids));
    ASSERT_EQ(ids.size(), 1u);
    orv::CityObject row(town.db, L"Forests");
    ASSERT_TRUE(row.queryAndRead(ids[0]));
    const orv::GeometryBuffer g = Stored(row);
    row.endQuery();
    EXPECT_EQ(g.geom_type(), FdoGeometryType_Polygon);
    // The four straight runs need eight points and the closing one makes nine, so more than nine
    // means that the corners carry curve points in between.
    EXPECT_GT(g.point_count(), 9);
    // The expected area is 10000 - 2500 / 6, about 9583.3. The tolerance of 30 leaves room for
    // curves drawn as short chords, yet rules out the uncut square (10000) and corners cut
    // straight (8750).
    EXPECT_NEAR(g.PolygonArea(0), 10000.0 - 4.0 * 625.0 / 6.0, 30.0);
}

// Two markups feed the same class, so the update has to pick its features by their link and cannot
// simply empty the class.
TEST(MarkupFeaturizer, UpdateReplacesTheFeaturesOfTheMarkupAndKeepsTheirStyle) {
    TownModel town(false);
    orv::MarkupFeaturizer f(town.db, nullptr, nullptr, L"");
    const std::int64_t markup = f.SaveMarkup(
        Sketch(FdoGeometryType_LineString, {Vec3d(kX0, kY0, 0), Vec3d(kX0 + 50, kY0, 0)}),
        RoadStyle());
    const std::int64_t other = f.SaveMarkup(
        Sketch(FdoGeometryType_LineString, {Vec3d(kX0, kY0 + 9, 0), Vec3d(kX0 + 50, kY0 + 9, 0)}),
        RoadStyle());
    std::vector<std::int64_t> first, second;
    // Only this call names a style. The update below is given none, so the style it is expected to
    // show must be carried over from the old feature.
    ASSERT_TRUE(f.FeaturizeMarkup(markup, first, L"DefaultStreetStyles:Street0"));
    ASSERT_TRUE(f.FeaturizeMarkup(other, second));

    // The markup is edited: its line is longer now.
    orv::Markup m(town.db);
    // The edit goes straight to the markup's row, not through the featurizer, so the update has to
    // read the geometry afresh.
    m.setGeometry(orv::FgfWriter::LineString({Vec3d(kX0, kY0, 0), Vec3d(kX0 + 80, kY0, 0)}, false));
    ASSERT_EQ(m.update(markup), 1);
    ASSERT_TRUE(m.queryAndRead(markup));
    const std::wstring ext = m.getExternalID();
    m.endQuery();

    std::vector<std::int64_t> ids;
    ASSERT_TRUE(f.UpdateMarkupFeatures(markup, ids));
    ASSERT_EQ(ids.size(), 1u);
    // The feature is replaced by a new row and not rewritten in place: ids held from before an
    // update no longer lead anywhere.
    EXPECT_NE(ids[0], first[0]);
    EXPECT_EQ(Made(town, L"Roads", ext), ids);
    orv::CityObject road(town.db, L"Roads");
    EXPECT_FALSE(road.queryAndRead(first[0]));
    road.endQuery();
    ASSERT_TRUE(road.queryAndRead(ids[0]));
    EXPECT_EQ(road.getStringValue(orv::CityFeature::_ManualStyle), L"DefaultStreetStyles:Street0");
    EXPECT_EQ(road.getDataSourceID(), L"-1");
    // The line ended 50 m east before the edit and ends 80 m east now, so the new feature was made
    // from the edited geometry.
    EXPECT_EQ(Stored(road).GetPoint(1)[0], kX0 + 80);
    road.endQuery();
    // The other markup's feature stays.
    EXPECT_TRUE(road.queryAndRead(second[0]));
    road.endQuery();
    // One replaced and one untouched feature; a third row would mean that the old one was left
    // behind.
    EXPECT_EQ(orv::CityObject(town.db, L"Roads").queryCount(), 2);
}

// A sketch drawn in zone 33N is stored in the model's zone 32N; the expected position is
// cs2cs's (EPSG:32633 to EPSG:32632).
TEST(MarkupFeaturizer, CarriesSketchesIntoTheModelsSystem) {
    TownModel town(false);
    const auto toModel = orv::SRSTransform::Create(L"UTM84-33N", L"UTM84-32N");
    const auto toTile = orv::SRSTransform::Create(L"UTM84-32N", L"UTM84-33N");
    ASSERT_TRUE(toModel && toTile);
    // The transform into the model's system comes first and the one back second. The other tests
    // pass null for both, and their coordinates are stored as drawn.
    orv::MarkupFeaturizer f(town.db, toModel, toTile, L"");
    orv::MarkupStyle point;
    point.assetType = L"CityFurniture";
    const std::int64_t markup =
        f.SaveMarkup(Sketch(FdoGeometryType_Point, {Vec3d(300000, 5400000, 0)}), point);
    ASSERT_NE(markup, 0);
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(f.FeaturizeMarkup(markup, ids));
    orv::CityObject row(town.db, L"CityFurniture");
    ASSERT_TRUE(row.queryAndRead(ids.at(0)));
    const orv::GeometryBuffer g = Stored(row);
    row.endQuery();
    ASSERT_EQ(g.point_count(), 1);
    EXPECT_EQ(g.geom_type(), FdoGeometryType_Point);
    // Easting 300000 lies 200 km west of zone 33's central meridian, and the same place is about
    // 241 km east of zone 32's, hence 500000 + 241275. An untransformed point would be off by
    // hundreds of kilometres, far beyond the centimetre allowed.
    EXPECT_NEAR(g.GetPoint(0)[0], 741275.2183, 0.01);
    EXPECT_NEAR(g.GetPoint(0)[1], 5401625.6295, 0.01);
}

} // namespace markup_featurizer_test
