// The split criterion over a model the test fills: object limits per class kind, centres in
// neighbour tiles, the smallest and the deepest tile, and the width at which ground tiles
// start counting objects.

#include <cmath>

#include <gtest/gtest.h>

#include "GenerationModel.h"
#include "svgenerator/SplitCriterion.h"
#include "svtest/LogCapture.h"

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
