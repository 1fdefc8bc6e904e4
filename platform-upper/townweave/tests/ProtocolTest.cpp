// The generator's protocol: settings, the order of the processor calls, which region an
// object belongs to, cancellation and the export form.

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>

#include "TestSupport.h"
#include "TownModel.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/Cs2cs.h"

namespace protocol_test {

using namespace twtest;

namespace {

// Runs the generator over small models and compares what a RecordingProcessor has noted: the
// objects, the class levels and whether the run was ended properly. A run takes a region and
// settings, plus either a list of class ids, as for a tile, or lists of feature ids per class, as
// for an export. Quadrants cuts a box into south-west, south-east, north-west and north-east,
// numbered 0 to 3, and the border test relies on that order. The settings are also tested alone,
// with cs2cs as the reference for their transform.
std::vector<Box2d> Quadrants(const Box2d& box) {
    const Vec2d lo = box.minimum(), hi = box.maximum(), mid = box.center();
    return {Box2d(lo, mid), Box2d(Vec2d(mid[0], lo[1]), Vec2d(hi[0], mid[1])),
            Box2d(Vec2d(lo[0], mid[1]), Vec2d(mid[0], hi[1])), Box2d(mid, hi)};
}

// A multiset keeps duplicates, so an object made twice makes the comparison fail, while the order
// of the objects does not matter.
std::multiset<std::int64_t> Ids(const RecordingProcessor& p) {
    std::multiset<std::int64_t> ids;
    for (const auto& o : p.objects)
        ids.insert(o.id);
    return ids;
}

} // namespace

TEST(SettingsTest, TransformsOnlyBetweenDifferentSystems) {
    TownweaveGenerator::Settings s;
    const auto utm32 = orv::SRSCoordSys::Create(L"UTM84-32N");
    const auto utm33 = orv::SRSCoordSys::Create(L"UTM84-33N");
    ASSERT_TRUE(utm32 && utm33);
    s.setSrs(utm32, utm32);
    // Equal systems give no transform at all, not an identity one, so code using the settings must
    // test for null before it transforms.
    EXPECT_FALSE(s.db2target());
    EXPECT_FALSE(s.target2db());
    s.setSrs(utm32, nullptr);
    // A missing target system counts as no change of system, and again no transform is made.
    EXPECT_FALSE(s.db2target());
    s.setSrs(utm32, utm33);
    ASSERT_TRUE(s.db2target());
    ASSERT_TRUE(s.target2db());
    double x = 500000, y = 5400000;
    ASSERT_TRUE(s.db2target()->Transform(x, y));
    // The reference position is worked out by cs2cs while the test runs; both results must agree
    // within a centimetre.
    const auto peer =
        svtest::RunCs2cs("EPSG:32632", "EPSG:32633", {{500000, 5400000}}, false, false);
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_NEAR(x, peer[0].x, 0.01);
    EXPECT_NEAR(y, peer[0].y, 0.01);
    EXPECT_EQ(s.getDatabaseSrs(), utm32);
    EXPECT_EQ(s.getTargetSrs(), utm33);
    // A copy keeps the systems, the paths and the fields.
    s.setCityPath(L"/city/");
    s.setResourcePath(L"/res");
    s.detail = 3.5;
    const TownweaveGenerator::Settings copy(s);
    EXPECT_EQ(copy.getCityPath(), L"/city/");
    EXPECT_EQ(copy.getResourcePath(), L"/res");
    EXPECT_EQ(copy.detail, 3.5);
    // The copy must be able to transform as well, not just name its two systems.
    EXPECT_TRUE(copy.db2target());
}

TEST(GeneratorTest, RefusesSettingsWithoutAnOpenModel) {
    RecordingProcessor p;
    TownweaveGenerator::Settings s;
    // No database is set at all here, and the class list form of the call is used; the second case
    // goes through the form that takes feature ids.
    EXPECT_THROW(TownweaveGenerator::generate(p, s, TownModel::extent(), L"", {1}),
                 std::invalid_argument);
    // The database exists now but was never opened, so a check for null alone would let it
    // through.
    s.database = std::make_shared<orv::Database>();
    EXPECT_THROW(
        TownweaveGenerator::generate(p, s, TownModel::extent(), TownweaveGenerator::FeatureIDs()),
        std::invalid_argument);
    EXPECT_TRUE(p.objects.empty());
}

TEST(GeneratorTest, ClassesInTheOrderGivenOneObjectPerFeature) {
    // Built without the false that the other models here are given, so it has the terrain surface
    // expected as the sixth object.
    TownModel town;
    const auto building = town.addBuilding(kX0 + 50, kY0 + 50, 20, 10, 12, 0, L"flat");
    const auto tree = town.addPoint(L"Forests", kX0 + 100, kY0 + 100);
    const auto lamp =
        town.addPoint(L"CityFurniture", kX0 + 120, kY0 + 100, [](orv::DatabaseObject& o) {
            o.setValue(orv::CityFeature::_ModelUri, L"lamp.fbx");
        });
    const auto valve = town.addPoint(L"PipeConnectors", kX0 + 140, kY0 + 100);
    const auto road = town.add(
        L"Roads", orv::FgfWriter::LineString({Vec3d(kX0, kY0, 0), Vec3d(kX0 + 10, kY0, 0)}, false));

    RecordingProcessor p;
    const auto s = TileSettings(town.db, 1);
    // The features were added as building, tree, lamp, valve, road, but the list starts with the
    // valve's class and the road's. The expected order can therefore only come from the list.
    TownweaveGenerator::generate(p, s, TownModel::extent(), L"2024-01-01T00:00:00",
                                 {town.classId(L"PipeConnectors"), town.classId(L"Roads"),
                                  town.classId(L"Buildings"), town.classId(L"CityFurniture"),
                                  // Classes that hold no city objects are passed over.
                                  town.classId(L"Layers"), town.classId(L"Forests"),
                                  town.classId(L"TerrainSurfaces")});
    ASSERT_TRUE(p.complete());
    // Each class with objects in the region opens its level once, around its features.
    EXPECT_EQ(p.classes, (std::vector<std::int64_t>{
                             town.classId(L"PipeConnectors"), town.classId(L"Roads"),
                             town.classId(L"Buildings"), town.classId(L"CityFurniture"),
                             town.classId(L"Forests"), town.classId(L"TerrainSurfaces")}));
    ASSERT_EQ(p.objects.size(), 6u);
    EXPECT_EQ(p.objects[0].id, valve);
    EXPECT_EQ(p.objects[1].id, road);
    EXPECT_EQ(p.objects[2].id, building);
    EXPECT_EQ(p.objects[3].id, lamp);
    EXPECT_EQ(p.objects[4].id, tree);
    EXPECT_EQ(p.objects[5].id, 1); // the terrain surface
    EXPECT_EQ(p.objects[3].instances.at(0).model, L"lamp.fbx");
    // The valve was given no model of its own and falls back to the built-in one, while the lamp
    // above keeps the file it names.
    EXPECT_EQ(p.objects[0].instances.at(0).model, orv::BuiltInStyles::InstanceModelID());
    for (const auto& o : p.objects)
        for (const auto& m : o.meshes)
            EXPECT_EQ(m.lod, 1);
}

TEST(GeneratorTest, ClassesGivenTwiceAreMadeOnce) {
    TownModel town(false);
    town.addPoint(L"Forests", kX0 + 100, kY0 + 100);
    RecordingProcessor p;
    const short trees = town.classId(L"Forests");
    // The text argument is a null pointer here, where the other runs over classes pass a string;
    // the run must accept that too.
    TownweaveGenerator::generate(p, TileSettings(town.db, 1), TownModel::extent(), nullptr,
                                 {trees, trees});
    ASSERT_TRUE(p.complete());
    EXPECT_EQ(p.objects.size(), 1u);
    // The level itself is opened once as well: a second pass that made no objects would still show
    // up here.
    EXPECT_EQ(p.classes, (std::vector<std::int64_t>{trees}));
}

// A point or the centre of a volume belongs to the quadrant whose lower edges hold it and
// whose upper edges do not, except on the city's own upper edges.
TEST(GeneratorTest, PointsOnBordersBelongToExactlyOneTile) {
    TownModel town(false);
    struct Case {
        double x, y;
        int quadrant; // -1: none
    };
    // The city is 400 m wide and its middle lines lie at 200 m. A tree at (200, 100) is on the
    // line between quadrants 0 and 1 and goes to 1, whose lower edge holds it. One at (400, 100)
    // is on the city's upper edge, where no further tile could take it, so 1 keeps it. The last
    // two are a millimetre outside and belong to none.
    const Case cases[] = {
        {kX0 + 200, kY0 + 100, 1},      {kX0 + 100, kY0 + 200, 2},
        {kX0 + 200, kY0 + 200, 3},      {kX0, kY0, 0},
        {kX0 + 400, kY0 + 100, 1},      {kX0 + 100, kY0 + 400, 2},
        {kX0 + 400, kY0 + 400, 3},      {kX0 + 199.999, kY0 + 199.999, 0},
        {kX0 + 400.001, kY0 + 100, -1}, {kX0 - 0.001, kY0 + 100, -1},
    };
    std::map<std::int64_t, int> expected;
    for (const Case& c : cases)
        expected[town.addPoint(L"Forests", c.x, c.y)] = c.quadrant;
    // A building whose box centre lies on the middle line belongs to the upper quadrant.
    const auto building = town.addBuilding(kX0 + 50, kY0 + 190, 20, 20, 10, 0, L"flat");

    std::map<std::int64_t, std::vector<int>> seen, buildings;
    const auto quads = Quadrants(TownModel::extent());
    for (int q = 0; q < 4; ++q) {
        RecordingProcessor p;
        TownweaveGenerator::generate(p, TileSettings(town.db, 1), quads[q], L"",
                                     {town.classId(L"Forests")});
        ASSERT_TRUE(p.complete());
        for (const auto& o : p.objects)
            seen[o.id].push_back(q);
        // Buildings get a processor and a map of their own, so a tree and a building with the same
        // id could not be mixed up.
        RecordingProcessor b;
        TownweaveGenerator::generate(b, TileSettings(town.db, 1), quads[q], L"",
                                     {town.classId(L"Buildings")});
        for (const auto& o : b.objects)
            buildings[o.id].push_back(q);
    }
    for (const auto& [id, quadrant] : expected) {
        // The lists are compared whole, which catches both a loss and a double: a tree made by
        // quadrants 0 and 1 would give {0, 1} where {1} is expected.
        if (quadrant < 0)
            EXPECT_EQ(seen.count(id), 0u) << "feature " << id;
        else
            EXPECT_EQ(seen[id], std::vector<int>{quadrant}) << "feature " << id;
    }
    EXPECT_EQ(buildings[building], std::vector<int>{2});
}

TEST(GeneratorTest, CancelStopsWithinOneObjectAndEndsTheModel) {
    TownModel town(false);
    for (int i = 0; i < 10; ++i)
        town.addPoint(L"Forests", kX0 + 10 + 20 * i, kY0 + 50);
    std::atomic<bool> cancel(false);
    auto s = TileSettings(town.db, 1);
    // The settings hold only the address of the flag, so the flag has to outlive the runs that use
    // them.
    s.cancelFlag = &cancel;
    RecordingProcessor p;
    // Another thread would set the flag while the third object is made.
    p.onEndObject = [&](RecordingProcessor& self) {
        // The flag goes up as the third of ten trees ends, so the generator has to look at it
        // again before it starts the fourth.
        if (self.objects.size() == 3)
            cancel = true;
    };
    TownweaveGenerator::generate(p, s, TownModel::extent(), L"",
                                 {town.classId(L"Forests"), town.classId(L"Buildings")});
    // A cancelled run still has to close what it opened; the processor sees a shorter model, not a
    // broken one.
    EXPECT_TRUE(p.complete());
    EXPECT_EQ(p.objects.size(), 3u);

    // A flag set before the run lets no object through.
    RecordingProcessor none;
    // These are the same settings, and their flag is still up from the run before.
    TownweaveGenerator::generate(none, s, TownModel::extent(), L"", {town.classId(L"Forests")});
    EXPECT_TRUE(none.complete());
    EXPECT_TRUE(none.objects.empty());
}

TEST(GeneratorTest, ExportTakesTheListedFeaturesThatMeetTheBox) {
    TownModel town(false);
    const auto a = town.addBuilding(kX0 + 10, kY0 + 10, 20, 20, 10, 0, L"flat");
    const auto b = town.addBuilding(kX0 + 90, kY0 + 10, 20, 20, 10, 0, L"flat");
    town.addBuilding(kX0 + 50, kY0 + 10, 20, 20, 10, 0, L"flat");
    const auto far = town.addBuilding(kX0 + 300, kY0 + 300, 20, 20, 10, 0, L"flat");
    const auto tree = town.addPoint(L"Forests", kX0 + 100, kY0 + 100);
    auto s = TileSettings(town.db, 0);
    // The detail is the diagonal of the export box, about 141.4 m for 100 by 100.
    s.detail = std::hypot(100.0, 100.0);
    RecordingProcessor p(false);
    // The box ends inside b and on the tree: both are taken; the unlisted and the far one
    // are not.
    TownweaveGenerator::generate(
        p, s, Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 100, kY0 + 100)),
        {{town.classId(L"Buildings"), {a, b, far, 12345}}, {town.classId(L"Forests"), {tree}}});
    // The listed id 12345 belongs to no building made here; it is passed over, and the run still
    // ends normally.
    ASSERT_TRUE(p.complete());
    // Meeting the box is enough here, unlike for tiles. The centre of b, 100 m east, and the tree
    // at (100, 100) lie on upper edges of the box that are not the city's, so the tile rule would
    // leave both out.
    EXPECT_EQ(Ids(p), (std::multiset<std::int64_t>{a, b, tree}));
    // The export form opens no class levels, although objects of two classes were made.
    EXPECT_TRUE(p.classes.empty());
}

} // namespace protocol_test
