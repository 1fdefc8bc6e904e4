// The split criterion over a model the test fills: object limits per class kind, centres in
// neighbour tiles, the smallest and the deepest tile, and the width at which ground tiles
// start counting objects.

#include <cmath>

#include <gtest/gtest.h>

#include "GenerationModel.h"
#include "svgenerator/SplitCriterion.h"
#include "svtest/LogCapture.h"

namespace split_criterion_test {

using namespace gentest;
using orv::SplitCriterion;
using orv::TileCoords;
using orv::TileSetInfo;

namespace {

const Vec3d kOrigin(kX0, kY0, 0);
constexpr double kRoot = 4096;

// Each case owns one level-3 tile (512 m) of the tiling above; rows 0 to 7 of column 0.
class SplitCriterionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_model = new Model(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + kRoot, kY0 + kRoot)));
        Model& m = *s_model;
        // Row 0: 100 buildings, and one whose envelope reaches in from the tile east of it.
        m.squares(L"Buildings", Spread(region(0), 100), 4);
        m.squares(L"Buildings", {Vec2d(kX0 + 512 + 10, kY0 + 100)}, 40);
        // Row 1: 101 buildings.
        m.squares(L"Buildings", Spread(region(1), 101), 4);
        // Rows 2 and 3: 125 and 126 pipes.
        for (int row = 2; row <= 3; ++row) {
            std::vector<std::vector<Vec3d>> pipes;
            for (const Vec2d& c : Spread(region(row), row == 2 ? 125 : 126))
                pipes.push_back({Vec3d(c[0] - 1, c[1], 0), Vec3d(c[0] + 1, c[1], 0)});
            m.lines(L"Pipelines", pipes);
        }
        // Row 6: only the envelope of a building centred in row 7 reaches in.
        m.squares(L"Buildings", {Vec2d(kX0 + 100, kY0 + 7 * 512 + 10)}, 40);
        // Row 5: 41 parcels, for the ground tile sets of width 499 and 500.
        m.squares(
            L"Coverages",
            Spread(Box2d(Vec2d(kX0, kY0 + 5 * 512), Vec2d(kX0 + 499, kY0 + 5 * 512 + 499)), 41), 2);
    }
    static void TearDownTestSuite() {
        delete s_model;
        s_model = nullptr;
    }
    static Box2d region(int row) {
        return TileSetInfo::GetTileRegion(TileCoords(3, row, 0), kRoot, kOrigin);
    }
    static SplitCriterion criterion(const std::vector<const wchar_t*>& classes, double root = kRoot,
                                    const Vec3d& origin = kOrigin) {
        return SplitCriterion(s_model->tileSet(classes, root, origin), s_model->context);
    }
    static Model* s_model;
};
Model* SplitCriterionTest::s_model = nullptr;

} // namespace

TEST_F(SplitCriterionTest, ObjectLimitsPerKind) {
    struct Case {
        const wchar_t* cls;
        int row;
        TileSetInfo::GeneratorLOD lod;
        bool split;
        bool empty;
    };
    const Case cases[] = {
        {L"Buildings", 0, TileSetInfo::LOD_Medium, false, false}, // 100, the neighbour's not
        {L"Buildings", 1, TileSetInfo::LOD_Medium, true, false},  // 101
        {L"Buildings", 1, TileSetInfo::LOD_Low, false, false},    // 101 of 1000
        {L"Buildings", 4, TileSetInfo::LOD_Medium, false, true},  // none
        {L"Pipelines", 2, TileSetInfo::LOD_Medium, false, false}, // 125
        {L"Pipelines", 3, TileSetInfo::LOD_Medium, true, false},  // 126
        {L"Forests", 0, TileSetInfo::LOD_Medium, false, true},    // no tree
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.cls) + " row " + std::to_string(c.row));
        SplitCriterion s = criterion({c.cls});
        bool empty = false;
        EXPECT_EQ(s.needsSubdivision(TileCoords(3, c.row, 0), empty, c.lod), c.split);
        EXPECT_EQ(empty, c.empty);
    }
}

TEST_F(SplitCriterionTest, SmallestAndDeepestTiles) {
    SplitCriterion s = criterion({L"Buildings"});
    bool empty = false;
    // A tile narrower than the city's smallest tile size is never split.
    s_model->setMaxTileSize(600);
    EXPECT_FALSE(s.needsSubdivision(TileCoords(3, 1, 0), empty, TileSetInfo::LOD_Medium));
    s_model->setMaxTileSize(512);
    EXPECT_TRUE(s.needsSubdivision(TileCoords(3, 1, 0), empty, TileSetInfo::LOD_Medium));
    // Level 40 and deeper stop with a warning, whatever they hold.
    s_model->setMaxTileSize(1e-12);
    svtest::LogCapture log;
    EXPECT_FALSE(s.needsSubdivision(TileCoords(40, 0, 0), empty, TileSetInfo::LOD_Medium));
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0], "Subdivision stopped at level 40");
    s_model->setMaxTileSize(1);
}

// Whether a tile is empty, asked alone, is answered as the whole decision answers it: empty only
// when the decision keeps the tile in one piece and reports it empty.
TEST_F(SplitCriterionTest, EmptinessAloneAgreesWithTheWholeDecision) {
    struct Case {
        std::vector<const wchar_t*> classes;
        int row;
        TileSetInfo::GeneratorLOD lod;
        bool empty;
    };
    const Case cases[] = {
        {{L"Buildings"}, 0, TileSetInfo::LOD_Medium, false}, // 100
        {{L"Buildings"}, 1, TileSetInfo::LOD_Medium, false}, // 101: split
        {{L"Buildings"}, 4, TileSetInfo::LOD_Medium, true},
        {{L"Buildings"}, 4, TileSetInfo::LOD_Low, true},
        {{L"Buildings"}, 6, TileSetInfo::LOD_Medium, true}, // centred in the tile north of it
        {{L"Buildings"}, 6, TileSetInfo::LOD_Low, true},
        {{L"Buildings"}, 7, TileSetInfo::LOD_Medium, false},
        {{L"Buildings"}, 0, TileSetInfo::LOD_High, false},
        {{L"Buildings"}, 6, TileSetInfo::LOD_High, true},
        {{L"Pipelines"}, 2, TileSetInfo::LOD_Medium, false},
        {{L"Pipelines"}, 3, TileSetInfo::LOD_Medium, false}, // 126: split
        {{L"Pipelines"}, 4, TileSetInfo::LOD_Medium, true},
        {{L"Forests"}, 0, TileSetInfo::LOD_Medium, true},
        // The pipes, counted last, decide empty, but the buildings before them split row 1.
        {{L"Buildings", L"Pipelines"}, 1, TileSetInfo::LOD_Medium, false},
        {{L"Buildings", L"Pipelines"}, 0, TileSetInfo::LOD_Medium, true},
        {{L"Buildings", L"Pipelines"}, 2, TileSetInfo::LOD_Medium, false},
        // A ground tile set is never empty.
        {{L"Coverages", L"Roads"}, 4, TileSetInfo::LOD_Medium, false},
        // Without a rule for the class or the level of detail: a warning, and never empty.
        {{L"DataSources"}, 4, TileSetInfo::LOD_Medium, false},
        {{L"Buildings"}, 4, TileSetInfo::GeneratorLOD(3), true},
        {{L"Buildings"}, 0, TileSetInfo::GeneratorLOD(3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.classes[0]) + " and " + std::to_string(c.classes.size() - 1) +
                     " more, row " + std::to_string(c.row) + ", LOD " + std::to_string(c.lod));
        SplitCriterion s = criterion(c.classes);
        const TileCoords tile(3, c.row, 0);
        svtest::LogCapture alone;
        EXPECT_EQ(s.tileIsEmpty(tile, c.lod), c.empty);
        const std::vector<std::string> warnedAlone = alone.warnings();
        svtest::LogCapture whole;
        bool empty = false;
        const bool split = s.needsSubdivision(tile, empty, c.lod);
        EXPECT_EQ(!split && empty, c.empty);
        EXPECT_EQ(warnedAlone, whole.warnings());
    }
    // A tile narrower than the city's smallest tile size is not split and not empty, and the
    // deepest level logs its warning either way.
    for (const wchar_t* cls : {L"Buildings", L"Pipelines"}) {
        SCOPED_TRACE(orv::W2A_SLOW(cls));
        SplitCriterion s = criterion({cls});
        s_model->setMaxTileSize(600);
        EXPECT_FALSE(s.tileIsEmpty(TileCoords(3, 4, 0), TileSetInfo::LOD_Medium));
        s_model->setMaxTileSize(1e-12);
        {
            svtest::LogCapture log;
            EXPECT_FALSE(s.tileIsEmpty(TileCoords(40, 0, 0), TileSetInfo::LOD_Medium));
            ASSERT_EQ(log.warnings().size(), 1u);
            EXPECT_EQ(log.warnings()[0], "Subdivision stopped at level 40");
        }
        s_model->setMaxTileSize(1);
    }
}

// The most detailed buildings count only where they stand on the terrain (or are 3D, or carry a
// visible model): a flat building away from every terrain surface leaves the tile empty, though
// its centre lies in it.
TEST(SplitCriterionHighDetail, EmptinessAloneLeavesOutBuildingsOffTheTerrain) {
    Model m(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + kRoot, kY0 + kRoot)));
    const auto region = [](int row) {
        return TileSetInfo::GetTileRegion(TileCoords(3, row, 0), kRoot, kOrigin);
    };
    m.squares(L"TerrainSurfaces", {region(0).center()}, 500);
    m.squares(L"Buildings", {region(0).center(), region(4).center()}, 10);
    SplitCriterion s(m.tileSet({L"Buildings"}, kRoot, kOrigin), m.context);
    for (const auto& c : {std::make_pair(0, false), std::make_pair(4, true)}) {
        SCOPED_TRACE(c.first);
        const TileCoords tile(3, c.first, 0);
        EXPECT_EQ(s.tileIsEmpty(tile, TileSetInfo::LOD_High), c.second);
        bool empty = false;
        EXPECT_FALSE(s.needsSubdivision(tile, empty, TileSetInfo::LOD_High));
        EXPECT_EQ(empty, c.second);
    }
}

TEST_F(SplitCriterionTest, GroundTilesCountObjectsFrom500) {
    const Vec3d origin(kX0, kY0 + 5 * 512, 0);
    for (double width : {499.0, 500.0}) {
        SCOPED_TRACE(width);
        SplitCriterion s = criterion({L"Coverages", L"Roads"}, width, origin);
        bool empty = false;
        EXPECT_EQ(s.needsSubdivision(TileCoords(0, 0, 0), empty, TileSetInfo::LOD_Medium),
                  width >= 500);
        EXPECT_FALSE(empty);
    }
}

TEST_F(SplitCriterionTest, RoadLengthSplitsAGroundTile) {
    // 21 km of road in 3 lines inside one 1000 m tile; 19.5 km does not split.
    const Vec3d origin(kX0 + 1000, kY0 + 5 * 512, 0);
    const double y = origin[1];
    for (double length : {6500.0, 7000.0}) {
        SCOPED_TRACE(length);
        Model m(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + kRoot, kY0 + kRoot)));
        std::vector<std::vector<Vec3d>> roads;
        for (int i = 0; i < 3; ++i) {
            std::vector<Vec3d> zigzag;
            // Back and forth across the tile: 13 legs of length / 13.
            const double leg = length / 13;
            for (int k = 0; k <= 13; ++k)
                zigzag.emplace_back(origin[0] + 100 + (k % 2) * leg, y + 100 + 50 * i + k, 0);
            roads.push_back(zigzag);
        }
        m.lines(L"Roads", roads);
        orv::SplitCriterion s(m.tileSet({L"Roads"}, 1000, origin), m.context);
        bool empty = false;
        EXPECT_EQ(s.needsSubdivision(TileCoords(0, 0, 0), empty, TileSetInfo::LOD_Medium),
                  length * 3 > 20000);
    }
}

} // namespace split_criterion_test
