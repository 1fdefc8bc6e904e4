// The meeting point of renderer and tile generation: urgency sort for the last view, tracked
// tiles and pending tile changes (also reported from several threads at once).

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Camera.h"
#include "Vesk/DrawContext.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileInfo.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"

namespace view_sync_test {

using orv::TileCoords;
using orv::ViewSync;
using V3 = Vesk::vec3<float>;

namespace {

// Root tile 100 x 100 at the origin; the eye at (10, 10, 100) looks straight down through a
// narrow cone that meets z = 0 in roughly x, y from 0 to 20.
struct ViewSyncTest : testing::Test {
    orv::TileSetInfo tileSet;
    orv::ViewInfo view;
    ViewSync sync;

    void SetUp() override {
        tileSet.layerId = 3;
        tileSet.rootTileSize = 100.0;
        tileSet.origin = orv::Vec<3, double>(0, 0, 0);
        tileSet.extent =
            orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(100, 100, 1000));
        Vesk::Devices::ADrawContext ctx(nullptr);
        ctx.SetViewProjection(
            Vesk::Objects::ADevMatrix::LookAtMatrix(V3(10, 10, 100), V3(10, 10, 0), V3(0, 1, 0)),
            Vesk::Objects::ADevMatrix::ComputeFOVProjection(0.2f, 1.0f, 1.0f, 2000.0f));
        view.update(ctx);
    }
    std::vector<TileCoords> sorted(std::vector<TileCoords> tiles) {
        sync.sortTiles(tiles, tileSet);
        return tiles;
    }
};

} // namespace

TEST_F(ViewSyncTest, NoViewLeavesTheOrderAlone) {
    const std::vector<TileCoords> tiles = {TileCoords(3, 0, 0), TileCoords(3, 7, 7),
                                           TileCoords(3, 0, 1)};
    EXPECT_EQ(sorted(tiles), tiles);
    std::set<TileCoords> active = {TileCoords(1, 0, 0)};
    sync.getActiveTiles(active);
    EXPECT_TRUE(active.empty());
}

TEST_F(ViewSyncTest, MostUrgentLast) {
    sync.updateView(view, {TileCoords(2, 0, 0)});
    std::set<TileCoords> active;
    sync.getActiveTiles(active);
    EXPECT_EQ(active, std::set<TileCoords>{TileCoords(2, 0, 0)});
    struct Case {
        const char* what;
        std::vector<TileCoords> in, out;
    };
    const std::vector<Case> cases = {
        // (3,7,7) is no front tile nor an ancestor of one: index -1 before index 0.
        {"index",
         {TileCoords(2, 0, 0), TileCoords(3, 7, 7)},
         {TileCoords(3, 7, 7), TileCoords(2, 0, 0)}},
        {"ancestors share the index",
         {TileCoords(3, 7, 7), TileCoords(0, 0, 0), TileCoords(1, 0, 0)},
         {TileCoords(3, 7, 7), TileCoords(0, 0, 0), TileCoords(1, 0, 0)}},
        // Both index -1: the one outside the cone first.
        {"visibility",
         {TileCoords(3, 0, 1), TileCoords(3, 7, 7)},
         {TileCoords(3, 7, 7), TileCoords(3, 0, 1)}},
        // Both seen: (3,0,0) holds the eye's footprint (distance 0), (3,0,1) is 2.5 away.
        {"distance",
         {TileCoords(3, 0, 0), TileCoords(3, 0, 1)},
         {TileCoords(3, 0, 1), TileCoords(3, 0, 0)}},
        // Outside the index range of level 3: empty box, largest distance.
        {"empty box",
         {TileCoords(3, 0, 1), TileCoords(3, 20, 20)},
         {TileCoords(3, 20, 20), TileCoords(3, 0, 1)}},
    };
    for (const Case& c : cases) {
        const std::vector<TileCoords> out = sorted(c.in);
        if (std::string(c.what) == "ancestors share the index") {
            // The root and level 1 tie on index, visibility and distance: either order.
            ASSERT_EQ(out.size(), 3u);
            EXPECT_EQ(out[0], TileCoords(3, 7, 7));
            EXPECT_EQ(std::set<TileCoords>(out.begin() + 1, out.end()),
                      (std::set<TileCoords>{TileCoords(0, 0, 0), TileCoords(1, 0, 0)}));
        } else {
            EXPECT_EQ(out, c.out) << c.what;
        }
    }
}

TEST_F(ViewSyncTest, VisibilityOutranksDistance) {
    // Level view: the eye at (0, 50, 500) looks along +x; (3,7,4) lies off the cone's side
    // (distance^2 3906), (3,3,7) is on its axis but farther (distance^2 7656).
    Vesk::Devices::ADrawContext ctx(nullptr);
    ctx.SetViewProjection(
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(0, 50, 500), V3(100, 50, 500), V3(0, 0, 1)),
        Vesk::Objects::ADevMatrix::ComputeFOVProjection(0.2f, 1.0f, 1.0f, 2000.0f));
    orv::ViewInfo tilted;
    tilted.update(ctx);
    const auto box = [&](const TileCoords& c) {
        return orv::TileInfo::ComputeTileBBox(c, 100.0f, tileSet.extent, tileSet.origin, 0.0f,
                                              1000.0f);
    };
    ASSERT_FALSE(tilted.isVisible(box(TileCoords(3, 7, 4)), true));
    ASSERT_TRUE(tilted.isVisible(box(TileCoords(3, 3, 7)), true));
    sync.updateView(tilted, {});
    EXPECT_EQ(sorted({TileCoords(3, 3, 7), TileCoords(3, 7, 4)}),
              (std::vector<TileCoords>{TileCoords(3, 7, 4), TileCoords(3, 3, 7)}));
}

TEST_F(ViewSyncTest, AnAncestorOfSeveralFrontTilesTakesTheLastRank) {
    // Front: a far visible-less tile (3,7,7) and the near (3,0,0); sorted, (3,7,7) ranks 0 and
    // (3,0,0) ranks 1, so their common root ranks 1 and the far tile's parent 0.
    sync.updateView(view, {TileCoords(3, 7, 7), TileCoords(3, 0, 0)});
    EXPECT_EQ(sorted({TileCoords(0, 0, 0), TileCoords(2, 3, 3)}),
              (std::vector<TileCoords>{TileCoords(2, 3, 3), TileCoords(0, 0, 0)}));
    // A new view drops the ranks: now only (3,7,7) is on the front, and the root takes its 0.
    sync.updateView(view, {TileCoords(3, 7, 7)});
    EXPECT_EQ(sorted({TileCoords(0, 0, 0), TileCoords(3, 0, 0)}),
              (std::vector<TileCoords>{TileCoords(3, 0, 0), TileCoords(0, 0, 0)}));
}

TEST_F(ViewSyncTest, TrackingEndsWithTheLastTrackedReport) {
    auto info = std::make_shared<const orv::TileSetInfo>(tileSet);
    EXPECT_TRUE(sync.updateDone());
    sync.startUpdateTracking({TileCoords(3, 0, 0), TileCoords(3, 0, 1), TileCoords(3, 7, 4)});
    sync.onTileGenerated(info, TileCoords(3, 0, 0), {}, false, false);
    sync.onTileGenerated(info, TileCoords(4, 9, 9), {}, false, false); // not tracked
    sync.onTileGenerated(info, TileCoords(3, 7, 4), {}, false, false);
    EXPECT_FALSE(sync.updateDone());
    sync.onTileGenerated(info, TileCoords(3, 0, 1), {}, false, false);
    EXPECT_TRUE(sync.updateDone());
}

TEST_F(ViewSyncTest, FlushHandsOverEveryReportInOrder) {
    auto info = std::make_shared<const orv::TileSetInfo>(tileSet);
    const orv::BBox<3, double> box(orv::Vec<3, double>(1, 2, 3), orv::Vec<3, double>(4, 5, 6));
    sync.onTileGenerated(info, TileCoords(2, 1, 1), box, true, false);
    sync.onTileGenerated(info, TileCoords(2, 1, 0), {}, false, true);
    std::vector<ViewSync::TileChange> changes(5); // dropped
    sync.flushTileChanges(changes);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].tileSet, info);
    EXPECT_EQ(changes[0].coords, TileCoords(2, 1, 1));
    EXPECT_EQ(changes[0].bounds.maximum()[2], 6.0);
    EXPECT_TRUE(changes[0].childrenEmpty);
    EXPECT_FALSE(changes[0].placeholder);
    EXPECT_EQ(changes[1].coords, TileCoords(2, 1, 0));
    EXPECT_FALSE(changes[1].bounds.isValid());
    EXPECT_TRUE(changes[1].placeholder);
    sync.flushTileChanges(changes);
    EXPECT_TRUE(changes.empty());
    const ViewSync::TileChange fresh;
    EXPECT_FALSE(fresh.tileSet);
    EXPECT_EQ(fresh.coords, TileCoords(-1, 0, 0));
    EXPECT_FALSE(fresh.bounds.isValid());
}

// The tile modification manager takes the same reports through its own interface.
TEST_F(ViewSyncTest, TheModificationManagersHandOverCarriesTheFlags) {
    auto info = std::make_shared<const orv::TileSetInfo>(tileSet);
    sync.onTileGenerated(info, TileCoords(3, 0, 1), {}, true, false);
    sync.onTileGenerated(info, TileCoords(3, 0, 0), {}, false, true);
    orv::ITileChangeSource& source = sync;
    const std::vector<orv::ITileChangeSource::TileChange> changes = source.flushTileChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].tileSet, info);
    EXPECT_EQ(changes[0].coords, TileCoords(3, 0, 1));
    EXPECT_TRUE(changes[0].childrenEmpty);
    EXPECT_FALSE(changes[0].placeholder);
    EXPECT_EQ(changes[1].coords, TileCoords(3, 0, 0));
    EXPECT_FALSE(changes[1].childrenEmpty);
    EXPECT_TRUE(changes[1].placeholder);
    EXPECT_TRUE(source.flushTileChanges().empty());
    std::vector<ViewSync::TileChange> rest;
    sync.flushTileChanges(rest);
    EXPECT_TRUE(rest.empty());
}

TEST_F(ViewSyncTest, WorkersReportWhileTheRendererFlushesAndUpdates) {
    auto info = std::make_shared<const orv::TileSetInfo>(tileSet);
    constexpr int kWorkers = 4, kTiles = 300;
    std::set<TileCoords> tracked;
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kTiles; ++i)
            tracked.insert(TileCoords(10, w, i));
    sync.startUpdateTracking(tracked);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kTiles; ++i)
                sync.onTileGenerated(info, TileCoords(10, w, i), {}, false, false);
        });
    std::vector<ViewSync::TileChange> all, batch;
    std::vector<TileCoords> candidates = {TileCoords(3, 0, 0), TileCoords(3, 7, 7)};
    while (all.size() < static_cast<size_t>(kWorkers * kTiles)) {
        sync.updateView(view, {TileCoords(3, 0, 0)});
        sync.sortTiles(candidates, tileSet);
        sync.flushTileChanges(batch);
        all.insert(all.end(), batch.begin(), batch.end());
    }
    for (std::thread& t : workers)
        t.join();
    EXPECT_TRUE(sync.updateDone());
    // Each worker's reports arrive once and in its own order.
    std::vector<int> next(kWorkers, 0);
    for (const ViewSync::TileChange& c : all)
        EXPECT_EQ(c.coords.column, next[c.coords.row]++);
    EXPECT_EQ(next, std::vector<int>(kWorkers, kTiles));
}

} // namespace view_sync_test
