// Tiles rewritten by tile generation reach the caches: the loader thread drops them from the
// main cache, a modification bracket reloads and uploads them at once.

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "svcore/sff/TileSetInfo.h"
#include "svtest/Threads.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/TileCacheRenderer/SceneEditing/TileModificationManager.h"
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"

namespace tile_modification_manager_test {

using orv::ITileChangeSource;
using orv::MainCache;
using orv::TileCoords;
using orv::TileID;

namespace {

// Stands in for the view sync as the source of tile changes. The test thread reports while the
// cache's loader thread flushes, so each access to the list takes the lock.
class FakeViewSync : public ITileChangeSource {
public:
    void report(const TileChange& change) {
        std::lock_guard<std::mutex> g(m_lock);
        m_changes.push_back(change);
    }
    std::vector<TileChange> flushTileChanges() override {
        std::lock_guard<std::mutex> g(m_lock);
        // The returned vector is move-constructed from the member before the guard releases the
        // lock. That leaves the member empty, so a change is handed out once and pending() drops
        // to 0.
        return std::move(m_changes);
    }
    size_t pending() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_changes.size();
    }

private:
    std::mutex m_lock;
    std::vector<TileChange> m_changes;
};

// Wires a real main cache to a fake tile source and a fake change source. Members are initialized
// in declaration order, so viewSync and registry must stay above modifications, which is built
// from them.
struct TileModificationTest : testing::Test {
    std::shared_ptr<svtest::FakeTileSource> source = std::make_shared<svtest::FakeTileSource>();
    std::shared_ptr<orv::TileSourceManager> registry = std::make_shared<orv::TileSourceManager>();
    std::shared_ptr<orv::ThreadMessenger> messenger = std::make_shared<orv::ThreadMessenger>();
    std::shared_ptr<FakeViewSync> viewSync = std::make_shared<FakeViewSync>();
    std::shared_ptr<orv::TileModificationManager> modifications =
        std::make_shared<orv::TileModificationManager>(viewSync, registry);
    std::shared_ptr<orv::TileSetInfo> info = std::make_shared<orv::TileSetInfo>();
    std::unique_ptr<MainCache> cache;

    void SetUp() override {
        // The tile keys in the tests carry the same 4 as their tile-set id.
        info->layerId = 4;
        registry->registerTileSource(source, info);
        cache = std::make_unique<MainCache>(int64_t(1) << 40, registry, messenger, modifications);
    }
    // Destroys the cache while the fixture still holds the registry, messenger and change source
    // it was built with.
    void TearDown() override { cache.reset(); }

    // Plays the render thread for one frame: the tiles are both in use and requested, under a
    // frame number that grows with each call, starting at 1. State and sync are issued under the
    // cache lock.
    void request(const std::vector<TileID>& tiles) {
        MainCache::StateInfo s;
        s.frame = ++frame;
        s.tilesInUse = std::make_shared<std::vector<TileID>>(tiles);
        s.requests = std::make_shared<std::vector<TileID>>(tiles);
        cache->lock();
        cache->getLatestStatePipe()->write(s);
        messenger->syncRenderThread();
        cache->unlock();
    }
    // The shared pointer is copied under the lock, so the result stays valid after unlocking even
    // if the loader drops the tile meanwhile.
    std::shared_ptr<const orv::TileData> data(const TileID& tile) {
        cache->lock();
        auto d = cache->getTileData(tile);
        cache->unlock();
        return d;
    }
    ITileChangeSource::TileChange Change(const TileCoords& coords,
                                         std::shared_ptr<const orv::TileSetInfo> set) {
        ITileChangeSource::TileChange c;
        c.tileSet = std::move(set);
        c.coords = coords;
        return c;
    }
    uint64_t frame = 0;
};

} // namespace

TEST_F(TileModificationTest, TheLoaderDropsChangedTilesAndIgnoresForeignTileSets) {
    const TileID a(TileCoords(3, 5, 0), 4), b(TileCoords(3, 5, 1), 4);
    source->setTile(a.coords, {{L""}, {}});
    source->setTile(b.coords, {{L""}, {}});
    request({a, b});
    // Loading happens on the loader thread, so the result has to be waited for.
    ASSERT_TRUE(svtest::Eventually([&] { return data(a) && data(b); }));

    // An equal copy of the description is another tile set: not loaded here.
    viewSync->report(Change(b.coords, std::make_shared<orv::TileSetInfo>(*info)));
    // Reported after the foreign change, so once this one has taken effect the foreign one has
    // been flushed too, and finding b still loaded means it was ignored.
    viewSync->report(Change(a.coords, info));
    // An empty list alone is not enough: the changes are taken out before the tile is dropped.
    ASSERT_TRUE(svtest::Eventually([&] { return viewSync->pending() == 0 && !data(a); }));
    EXPECT_TRUE(data(b));
}

TEST_F(TileModificationTest, ABracketReplacesTheTileOnTheGPUBeforeReturning) {
    const TileID a(TileCoords(3, 6, 0), 4), b(TileCoords(3, 6, 1), 4);
    // Tiles without meshes: the device-free GPU cache needs no effects for them.
    source->setTile(a.coords, {{}, {}});
    source->setTile(b.coords, {{}, {}});
    request({a, b});
    ASSERT_TRUE(svtest::Eventually([&] { return data(a) && data(b); }));
    // From here on only the test thread works on the cache, which is why the calls below take no
    // lock and the reported changes wait for processTileChanges().
    cache->stopThread();

    orv::GPUCache gpu(int64_t(1) << 40, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const TileID& t : {a, b}) {
        gpu.startAddTile(t, cache->getTileData(t));
        // An upload proceeds in steps; it is run to its end before the next tile is started.
        while (gpu.tileUploadInProgress())
            gpu.continueAddTile();
    }
    // Holding the old data keeps its address from being reused, so the pointer comparison with
    // newA is reliable, and its update state can still be read at the end.
    const auto oldA = cache->getTileData(a);
    const auto oldB = cache->getTileData(b);
    ASSERT_EQ(gpu.getTile(a)->tileData, oldA);

    viewSync->report(Change(a.coords, info));
    viewSync->report(Change(b.coords, info));
    const std::set<TileCoords> modified{a.coords};
    modifications->processTileChanges(*cache, &modified, &gpu);

    // a: read again and on the device now; b: outside the bracket's set, only dropped.
    const auto newA = cache->getTileData(a);
    ASSERT_TRUE(newA);
    EXPECT_NE(newA, oldA);
    ASSERT_TRUE(gpu.getTile(a));
    EXPECT_EQ(gpu.getTile(a)->tileData, newA);
    // The two caches differ for b on purpose: the main cache has let go of it, while the GPU cache
    // goes on showing the old data.
    EXPECT_FALSE(cache->getTileData(b));
    EXPECT_EQ(gpu.getTile(b)->tileData, oldB);
    EXPECT_EQ(oldA->getUpdateState(), orv::TileData::Changed);
}

} // namespace tile_modification_manager_test
