// The walk over the tile tree, its progress estimate and the invalidation of changed regions.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "GeneratorFakes.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svgenerator/UpdateTraversal.h"
#include "svmeshbase/TileSetRegion.h"
#include "svmeshbase/WorkerPool.h"
#include "svtest/TempDir.h"

namespace update_traversal_test {

using orv::TileCoords;
using orv::TileUpdater;
using orv::UpdateTraversal;
using State = orv::TileCacheFileUtil::SffFileState;

namespace {

const TileCoords Root(0, 0, 0);

struct TraversalTest : ::testing::Test {
    svtest::TempDir dir{"svgen"};
    std::shared_ptr<fakes::Generator> generator = std::make_shared<fakes::Generator>();
    std::shared_ptr<TileUpdater> updater = std::make_shared<TileUpdater>(nullptr);
    UpdateTraversal traversal{updater};

    std::shared_ptr<orv::TileSetInfo> add(const std::wstring& prefix, int maxLevel, double x1 = 99,
                                          double y1 = 99) {
        TileUpdater::TileSetData d;
        auto ts = fakes::MakeTileSet(dir.wpath(), prefix, fakes::BuildingType, 0, 0, x1, y1);
        d.tileSet = ts;
        d.splitCriterion = std::make_shared<fakes::Split>(maxLevel);
        auto sets = updater->tileSets();
        sets.push_back(d);
        updater->setTileSets(sets);
        updater->setTileGenerator(generator);
        return ts;
    }
    std::vector<TileCoords> generatedTiles() const {
        std::vector<TileCoords> tiles;
        for (const auto& c : generator->calls())
            tiles.push_back(c.tile);
        return tiles;
    }
};

TEST_F(TraversalTest, VisitsChildrenInOrderZeroToThreeAndFinishes) {
    auto ts = add(L"B", 1);
    traversal.start();
    EXPECT_TRUE(traversal.newTraversalPending());
    ASSERT_TRUE(traversal.nextCycle()); // the root: split, children pushed
    EXPECT_FALSE(traversal.newTraversalPending());
    EXPECT_EQ(fakes::State(*ts, Root), State::SffFileNull);
    int cycles = 1;
    while (traversal.nextCycle() && cycles < 100)
        ++cycles;
    // Pass 1: root + 4 leaves; pass 2: root (children finished: inner tile), pass 3: root done.
    EXPECT_EQ(cycles, 7);
    const std::vector<TileCoords> expected{TileCoords(1, 0, 0), TileCoords(1, 0, 1),
                                           TileCoords(1, 1, 0), TileCoords(1, 1, 1), Root};
    EXPECT_EQ(generatedTiles(), expected);
    EXPECT_EQ(traversal.getProgress(), 100);
    EXPECT_FALSE(traversal.nextCycle());
}

TEST_F(TraversalTest, ViewOrderIsTakenLastEntryFirst) {
    add(L"B", 1);
    auto view = std::make_shared<fakes::View>();
    view->reverse = true; // the sorted list is 0, 1, 2, 3: child 3 comes first
    updater->setViewSync(view);
    traversal.start();
    for (int i = 0; i < 5; ++i)
        traversal.nextCycle();
    const std::vector<TileCoords> expected{TileCoords(1, 1, 1), TileCoords(1, 1, 0),
                                           TileCoords(1, 0, 1), TileCoords(1, 0, 0)};
    EXPECT_EQ(generatedTiles(), expected);
}

TEST_F(TraversalTest, TileCountCoversLevelsZeroToFourInsideTheTileSet) {
    auto full = fakes::MakeTileSet(dir.wpath(), L"F", fakes::BuildingType);
    EXPECT_EQ(UpdateTraversal::TileCount(*full, Root), 1 + 4 + 16 + 64 + 256);
    EXPECT_EQ(UpdateTraversal::TileCount(*full, TileCoords(3, 7, 7)), 5);
    EXPECT_EQ(UpdateTraversal::TileCount(*full, TileCoords(5, 0, 0)), 0);
    // A strip one level-4 column wide: of a level-3 tile's four children only two lie inside.
    auto strip = fakes::MakeTileSet(dir.wpath(), L"S", fakes::BuildingType, 0, 0, 5, 99);
    EXPECT_EQ(UpdateTraversal::TileCount(*strip, TileCoords(3, 0, 0)), 3);
    EXPECT_EQ(UpdateTraversal::TileCount(*strip, TileCoords(3, 0, 1)), 0);
}

TEST_F(TraversalTest, ProgressIsTheDoneShareInWholePercent) {
    EXPECT_EQ(traversal.getProgress(), 100); // nothing to do
    traversal.progressEstimate().done = 1;
    traversal.progressEstimate().total = 3;
    EXPECT_EQ(traversal.getProgress(), 33);
    traversal.progressEstimate().done = 2;
    EXPECT_EQ(traversal.getProgress(), 66);
}

TEST_F(TraversalTest, FinishedSubtreesCountTowardsTheEstimate) {
    auto ts = add(L"B", 1);
    fakes::Write(*ts, Root, true);
    fakes::Write(*ts, TileCoords(1, 0, 0), false);
    traversal.start();
    EXPECT_EQ(traversal.progressEstimate().total, 341);
    traversal.nextCycle(); // the root descends
    traversal.nextCycle(); // (1,0,0) is finished
    EXPECT_EQ(traversal.progressEstimate().done, 85);
    EXPECT_EQ(traversal.getProgress(), 24);
}

TEST_F(TraversalTest, EmptyListEndsAtOnce) {
    traversal.start();
    EXPECT_FALSE(traversal.nextCycle());
    EXPECT_EQ(traversal.getProgress(), 100);
}

// Runs the cycles of one pass: until its last entry has been taken from the stack.
int RunPass(UpdateTraversal& traversal, orv::WorkerPool* pool = nullptr) {
    int cycles = 0;
    do {
        if (pool)
            pool->joinWorkerTasks(nullptr);
        if (!traversal.nextCycle())
            break;
        ++cycles;
    } while (!traversal.newTraversalPending() && cycles < 1000);
    return cycles;
}

TEST_F(TraversalTest, InnerTilesFollowTheirChildrenInTheSamePass) {
    add(L"B", 2);
    traversal.start();
    RunPass(traversal);
    // Each inner tile once its four leaves are made, the root after the last of them: one pass
    // makes the whole tree, where the next pass used to make each level of inner tiles.
    std::vector<TileCoords> expected;
    for (const TileCoords& inner :
         {TileCoords(1, 0, 0), TileCoords(1, 0, 1), TileCoords(1, 1, 0), TileCoords(1, 1, 1)}) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(inner.getChild(i));
        expected.push_back(inner);
    }
    expected.push_back(Root);
    EXPECT_EQ(generatedTiles(), expected);
    // The next pass finds everything finished, and the estimate says so.
    EXPECT_TRUE(traversal.nextCycle());
    EXPECT_EQ(traversal.getProgress(), 100);
    EXPECT_FALSE(traversal.nextCycle());
}

TEST_F(TraversalTest, AnInnerTileWhoseChildrenWereBusyIsMadeOnceTheyAreDone) {
    auto pool = std::make_shared<orv::WorkerPool>(2);
    updater = std::make_shared<TileUpdater>(pool);
    UpdateTraversal walk(updater);
    add(L"B", 2);
    generator->blockUntilCancelled = true;
    walk.start();
    // The root, (1,0,0) and its four leaves, whose tasks cannot end yet.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(walk.nextCycle());
    generator->waitForStarted(2);
    // The end of (1,0,0)'s subtree finds its children busy: the walk goes on to (1,0,1).
    ASSERT_TRUE(walk.nextCycle());
    generator->release();
    pool->joinWorkerTasks(nullptr);
    ASSERT_EQ(generator->callCount(), 4u);
    // The leaves are done: (1,0,0) comes before anything below (1,0,1).
    ASSERT_TRUE(walk.nextCycle());
    pool->joinWorkerTasks(nullptr);
    const std::vector<fakes::GenerateCall> calls = generator->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].tile, TileCoords(1, 0, 0));
    EXPECT_EQ(calls[4].lod, 4);
    // The pass then makes the rest of the tree.
    RunPass(walk, pool.get());
    pool->joinWorkerTasks(nullptr);
    EXPECT_EQ(generator->callCount(), 21u);
    EXPECT_EQ(fakes::State(*updater->tileSets()[0].tileSet, Root), State::SffFileHasContent);
}

struct ClearRegionsTest : TraversalTest {
    std::shared_ptr<orv::TileSetInfo> ts;
    void SetUp() override {
        ts = fakes::MakeTileSet(dir.wpath(), L"B", fakes::BuildingType);
        // Root and child 0 subdivided; children 1..3 and the four grandchildren are leaves.
        fakes::Write(*ts, Root, false);
        fakes::Write(*ts, TileCoords(1, 0, 0), false);
        for (int i = 1; i < 4; ++i)
            fakes::Write(*ts, Root.getChild(i), false);
        for (int i = 0; i < 4; ++i)
            fakes::Write(*ts, TileCoords(1, 0, 0).getChild(i), false);
    }
    int files() const {
        int n = 0;
        for (const TileCoords& t : {Root, TileCoords(1, 0, 0), TileCoords(1, 0, 1),
                                    TileCoords(1, 1, 0), TileCoords(1, 1, 1), TileCoords(2, 0, 0),
                                    TileCoords(2, 0, 1), TileCoords(2, 1, 0), TileCoords(2, 1, 1)})
            n += fakes::State(*ts, t) != State::SffFileMissing;
        return n;
    }
};

TEST_F(ClearRegionsTest, WholeTileSetDeletesLeavesAndEmptiedInnerTiles) {
    std::set<TileCoords> changed;
    UpdateTraversal::ClearRegions(*ts, nullptr, 8, changed, nullptr);
    EXPECT_EQ(files(), 0);
    EXPECT_TRUE(changed.empty()); // no view, no active tiles
}

TEST_F(ClearRegionsTest, RegionDeletesItsLeavesAndResetsInnerTilesToMarkers) {
    // A box inside level-2 tile (2,0,0) only.
    std::vector<orv::BBox<2, double>> boxes{
        orv::BBox<2, double>(orv::Vec<2, double>(1, 1), orv::Vec<2, double>(2, 2))};
    orv::FeedFromContainer<orv::BBox<2, double>, decltype(boxes)> feed(&boxes);
    orv::TileSetRegion region(orv::Vec<2, double>(0, 0), 100, feed);
    fakes::View view;
    view.active = {TileCoords(1, 0, 0)};
    std::set<TileCoords> changed;
    UpdateTraversal::ClearRegions(*ts, &region, 8, changed, &view);
    EXPECT_EQ(fakes::State(*ts, TileCoords(2, 0, 0)), State::SffFileMissing);
    EXPECT_EQ(fakes::State(*ts, TileCoords(2, 0, 1)), State::SffFileHasContent);
    EXPECT_EQ(fakes::State(*ts, TileCoords(1, 0, 0)), State::SffFileNull);
    EXPECT_EQ(fakes::State(*ts, Root), State::SffFileNull);
    EXPECT_EQ(fakes::State(*ts, TileCoords(1, 1, 1)), State::SffFileHasContent);
    // The deleted tile with its ancestors down from the active tile.
    EXPECT_EQ(changed, (std::set<TileCoords>{TileCoords(1, 0, 0), TileCoords(2, 0, 0)}));
}

TEST_F(ClearRegionsTest, ZeroCountChangesFilesButCollectsNothing) {
    fakes::View view;
    view.active = {Root};
    std::set<TileCoords> changed;
    UpdateTraversal::ClearRegions(*ts, nullptr, 0, changed, &view);
    EXPECT_EQ(files(), 0);
    EXPECT_TRUE(changed.empty());
}

} // namespace

} // namespace update_traversal_test
