// The best-tile search over a request manager on a real main cache; offline mode settles every
// existence answer at once, online mode leaves unread tiles undetermined.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "Vesk/Device.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"

namespace tile_set_group_test {

using orv::TileCoords;
using orv::TileID;
using orv::TileSetGroup;

namespace {

// Time stands at 0, so nothing in the caches ages while a test runs. pauseFor gives the same 200
// microseconds whatever it is asked.
struct StillClock : orv::TileCacheClock {
    double now() override { return 0; }
    std::chrono::microseconds pauseFor(double) override { return std::chrono::microseconds(200); }
};

// Wires up the chain a search runs through: the group asks the request manager, which works on the
// main cache, which reaches the source through the registry. The caches are given a plain pointer
// to the clock, so the clock must stay declared before them: members are destroyed in reverse
// order, and it has to outlive both.
struct TileSetGroupTest : testing::Test {
    std::shared_ptr<svtest::FakeTileSource> source = std::make_shared<svtest::FakeTileSource>();
    std::shared_ptr<orv::TileSourceManager> registry = std::make_shared<orv::TileSourceManager>();
    std::shared_ptr<orv::ThreadMessenger> messenger = std::make_shared<orv::ThreadMessenger>();
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    StillClock clock;
    std::shared_ptr<orv::MainCache> mainCache;
    std::shared_ptr<orv::GPUCache> gpuCache;
    std::shared_ptr<orv::RequestManager> requests;

    void SetUp() override {
        auto info = std::make_shared<orv::TileSetInfo>();
        // The source is registered under this id; group() and the expected TileIDs have to use the
        // same number.
        info->layerId = 7;
        registry->registerTileSource(source, info);
        mainCache = std::make_shared<orv::MainCache>(1 << 30, registry, messenger, nullptr, &clock);
        gpuCache = std::make_shared<orv::GPUCache>(1 << 30, device.Get(), nullptr, nullptr, nullptr,
                                                   nullptr, &clock);
        requests = std::make_shared<orv::RequestManager>(mainCache, gpuCache);
        // With the manager stopped, existence answers come from offline mode or from what a test
        // tells the main cache, so results do not depend on the timing of a background load.
        requests->stop();
    }
    // The manager shares ownership of the main cache and therefore goes first; the second reset
    // then drops the fixture's own share while registry, source and clock are still alive.
    void TearDown() override {
        requests.reset();
        mainCache.reset();
    }
    // Arguments are level, row, column. In offline mode a tile that was not added here counts as
    // empty.
    void has(int level, int row, int column) {
        source->setTile(TileCoords(level, row, column), svtest::FakeTileSource::Content{});
    }
    TileSetGroup group() {
        return TileSetGroup(requests, 7, 100.0, Vesk::Objects::SBox3({0, 0, 0}, {100, 100, 1000}));
    }
};

} // namespace

TEST_F(TileSetGroupTest, AccessorsKeepTheBaseTileSet) {
    const TileSetGroup g = group();
    EXPECT_EQ(g.baseTileSource(), 7);
    EXPECT_EQ(g.rootTileSize(), 100.0);
    EXPECT_EQ(g.rootBox().Max().z, 1000.0f);
}

TEST_F(TileSetGroupTest, OfflineSearchesSettleOnTheTree) {
    // Root, one level-1 child, its level-2 child (2,2); (2,2) has one child (3,5,4) while its
    // other children are empty; (2,3) has none.
    has(0, 0, 0);
    has(1, 1, 1);
    has(2, 2, 2);
    has(2, 2, 3);
    has(3, 5, 4);
    // Must be on before the first search; otherwise the unread root would give Undecided instead
    // of a settled answer.
    requests->setOffline(true);
    requests->newFrame(1);
    const TileSetGroup g = group();
    struct Case {
        TileCoords asked;
        TileSetGroup::FindResult expected;
        TileCoords tile;
    };
    // Halving row and column gives the parent: (3,4,6) lies in (2,2,3), and (5,17,25) reaches the
    // same tile in three steps, rows 17, 8, 4, 2 and columns 25, 12, 6, 3.
    const std::vector<Case> cases = {
        {TileCoords(0, 0, 0), TileSetGroup::Found, TileCoords(0, 0, 0)},
        {TileCoords(2, 2, 2), TileSetGroup::Found, TileCoords(2, 2, 2)},
        // All four children of (2,2,3) are empty: it is a leaf.
        {TileCoords(3, 4, 6), TileSetGroup::FoundAncestor, TileCoords(2, 2, 3)},
        {TileCoords(5, 17, 25), TileSetGroup::FoundAncestor, TileCoords(2, 2, 3)},
        // A sibling (3,5,4) has data: the position is a hole.
        {TileCoords(3, 4, 4), TileSetGroup::NotFound, TileCoords(-1, 0, 0)},
        // Level-1 siblings of (1,1,1) are empty, but it has data.
        {TileCoords(1, 0, 0), TileSetGroup::NotFound, TileCoords(-1, 0, 0)},
    };
    for (const Case& c : cases) {
        // Preset to an unrelated tile of another set, so a search that leaves the result untouched
        // fails the comparison below.
        TileID result(TileCoords(9, 9, 9), 3);
        EXPECT_EQ(g.findBestMatchingTile(c.asked, result), c.expected)
            << c.asked.level << " " << c.asked.row << " " << c.asked.column;
        // NotFound has to reset the result to a default TileID, not merely return the code; in the
        // other cases the tile carries the group's set id 7.
        const TileID expected = c.expected == TileSetGroup::NotFound ? TileID() : TileID(c.tile, 7);
        EXPECT_EQ(result, expected) << c.asked.level << " " << c.asked.row;
    }
}

TEST_F(TileSetGroupTest, AnEmptyRootGivesTheInvalidTile) {
    // The source has no tiles at all, so the walk has no ancestor to fall back on, not even the
    // root.
    requests->setOffline(true);
    requests->newFrame(1);
    TileID result(TileCoords(1, 0, 0), 7);
    EXPECT_EQ(group().findBestMatchingTile(TileCoords(2, 1, 1), result), TileSetGroup::NotFound);
    EXPECT_EQ(result.tileSetID, -1);
    EXPECT_EQ(result.coords, TileCoords(-1, 0, 0));
}

TEST_F(TileSetGroupTest, AnUndeterminedTileOnThePathIsQueued) {
    requests->newFrame(1);
    TileID result;
    EXPECT_EQ(group().findBestMatchingTile(TileCoords(2, 1, 1), result), TileSetGroup::Undecided);
    // The walk stops at the first tile not settled: the root.
    ASSERT_TRUE(requests->loadRequestList());
    // The path to (2,1,1) is (0,0,0), (1,0,0), (2,1,1). The two lower tiles must not be queued,
    // since whether they matter depends on the root's answer.
    EXPECT_EQ(*requests->loadRequestList(), std::vector<TileID>{TileID(TileCoords(0, 0, 0), 7)});
}

TEST_F(TileSetGroupTest, RememberingSearchesGivesTheSameAnswersInAnyOrder) {
    has(0, 0, 0);
    has(1, 1, 1);
    has(2, 2, 2);
    has(2, 2, 3);
    has(3, 5, 4);
    requests->setOffline(true);
    requests->newFrame(1);
    TileSetGroup g = group();
    // Paths overlap on purpose: (3,4,6) and (5,17,25) both end at (2,2,3), so a later search runs
    // into what an earlier one remembered. The invalid tile (-1,0,0) is asked as well.
    const std::vector<TileCoords> asked = {
        TileCoords(3, 4, 6), TileCoords(2, 2, 2), TileCoords(5, 17, 25), TileCoords(3, 4, 4),
        TileCoords(0, 0, 0), TileCoords(1, 0, 0), TileCoords(3, 5, 4),   TileCoords(-1, 0, 0)};
    // Reference answers, taken before the memo starts so that each comes from a full search.
    std::vector<std::pair<TileSetGroup::FindResult, TileID>> plain;
    for (const TileCoords& c : asked) {
        TileID result;
        const TileSetGroup::FindResult found = g.findBestMatchingTile(c, result);
        plain.emplace_back(found, result);
    }
    // Forwards, then backwards, then forwards again, all within one stretch.
    g.beginSearchMemo();
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t k = 0; k < asked.size(); ++k) {
            // The second pass runs backwards: with 8 entries, k = 0 picks index 7. Deep tiles are
            // then remembered before or after their ancestors, depending on the pass.
            const std::size_t i = pass == 1 ? asked.size() - 1 - k : k;
            TileID result(TileCoords(9, 9, 9), 3);
            EXPECT_EQ(g.findBestMatchingTile(asked[i], result), plain[i].first) << pass << " " << i;
            EXPECT_EQ(result, plain[i].second) << pass << " " << i;
        }
    }
    g.endSearchMemo();
}

TEST_F(TileSetGroupTest, ARememberedPathIsNotAskedAgainUntilTheStretchEnds) {
    // Online, with the loader stopped: only what the cache was told is known.
    mainCache->tileHasChanged(TileID(TileCoords(0, 0, 0), 7), false, false, false);
    // Together with the root this makes the whole path to (1,1,0) known, so the first search can
    // settle without a request.
    mainCache->tileHasChanged(TileID(TileCoords(1, 1, 0), 7), false, false, false);
    TileSetGroup g = group();
    TileID result;
    g.beginSearchMemo();
    requests->newFrame(1);
    ASSERT_EQ(g.findBestMatchingTile(TileCoords(1, 1, 0), result), TileSetGroup::Found);

    // The cache forgets; within the stretch the answer stands and nothing is asked.
    mainCache->forceClearRegion(7, nullptr);
    // A new frame starts here so that the request list checked below holds just what was asked
    // after the cache was cleared.
    requests->newFrame(2);
    EXPECT_EQ(g.findBestMatchingTile(TileCoords(1, 1, 0), result), TileSetGroup::Found);
    EXPECT_EQ(result, TileID(TileCoords(1, 1, 0), 7));
    // Below the remembered tile the search asks from there on, not from the root.
    EXPECT_EQ(g.findBestMatchingTile(TileCoords(2, 3, 1), result), TileSetGroup::Undecided);
    // (2,3,1) has the parent (1,1,0), which is remembered. The root is missing from the list
    // although the cache no longer knows it, so neither this search nor the repeated one went back
    // to the cache for it.
    EXPECT_EQ(*requests->loadRequestList(), std::vector<TileID>{TileID(TileCoords(2, 3, 1), 7)});

    g.endSearchMemo();
    requests->newFrame(3);
    // Without the memo the search starts at the root again, finds it unknown since the clearing,
    // and queues it.
    EXPECT_EQ(g.findBestMatchingTile(TileCoords(1, 1, 0), result), TileSetGroup::Undecided);
    EXPECT_EQ(*requests->loadRequestList(), std::vector<TileID>{TileID(TileCoords(0, 0, 0), 7)});
}

} // namespace tile_set_group_test
