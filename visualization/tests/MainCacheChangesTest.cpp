// Tile changes applied on the loader thread while the render thread asks for tile states, as
// the modification manager and the request manager do in a running renderer. Meant for the
// ThreadSanitizer build as much as for the plain one.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileChangeProcessor.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"

namespace main_cache_changes_test {

using orv::MainCache;
using orv::TileCoords;
using orv::TileID;
using namespace orv::BasicStructs;

namespace {

// Idle pauses of a fraction of a millisecond, so the loader passes often.
struct ShortPauses : orv::TileCacheClock {
    double now() override { return 0; }
    std::chrono::microseconds pauseFor(double) override { return std::chrono::microseconds(100); }
};

// On every loader pass, reports the next few changes: a tile changed (reloaded when loaded),
// its children empty, or the tile a placeholder, in turn.
struct ChangeFeed : orv::ITileChangeProcessor {
    std::vector<TileID> tiles;
    std::atomic<int> applied{0};
    int total = 0;
    void processTileChanges(MainCache& cache, const std::set<TileCoords>*,
                            orv::GPUCache*) override {
        for (int k = 0; k < 3 && applied.load() < total; ++k) {
            const int n = applied.load();
            const TileID& tile = tiles[std::size_t(n) % tiles.size()];
            cache.tileHasChanged(tile, true, n % 3 == 1, n % 3 == 2);
            applied.store(n + 1);
        }
    }
};

TEST(MainCacheChanges, LoaderThreadChangesWhileTheRenderThreadAsks) {
    auto source = std::make_shared<svtest::FakeTileSource>();
    auto registry = std::make_shared<orv::TileSourceManager>();
    auto messenger = std::make_shared<orv::ThreadMessenger>();
    auto info = std::make_shared<orv::TileSetInfo>();
    info->layerId = 1;
    registry->registerTileSource(source, info);
    auto feed = std::make_shared<ChangeFeed>();
    for (int c = 0; c < 4; ++c) {
        const TileID tile(TileCoords(5, 40, c), 1);
        source->setTile(tile.coords, svtest::FakeTileSource::Content{{L""}, {}});
        feed->tiles.push_back(tile);
    }
    feed->total = 600;
    ShortPauses clock;
    MainCache cache(int64_t(1) << 40, registry, messenger, feed, &clock);

    std::vector<TileID> asked = feed->tiles;
    for (const TileID& tile : feed->tiles)
        for (int child = 0; child < 4; ++child)
            asked.push_back(tile.getChild(child));
    uint64_t frame = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (feed->applied.load() < feed->total && std::chrono::steady_clock::now() < deadline) {
        // A frame: ask for the tiles again, then look at what the cache knows of them.
        MainCache::StateInfo state;
        state.frame = ++frame;
        state.tilesInUse = std::make_shared<std::vector<TileID>>(feed->tiles);
        state.requests = std::make_shared<std::vector<TileID>>(feed->tiles);
        cache.lock();
        cache.getLatestStatePipe()->write(state);
        messenger->syncRenderThread();
        for (const TileID& tile : asked) {
            const TileState s = cache.checkTileExists(tile);
            EXPECT_TRUE(s == TileHasData || s == TileEmpty || s == TileUnknown);
            if (const auto data = cache.getTileData(tile))
                (void)data->getUpdateState();
        }
        cache.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    cache.stopThread();
    ASSERT_EQ(feed->applied.load(), feed->total);
    // Changes 596 to 599, the last round, went to tiles 0 to 3: a placeholder, a change, empty
    // children and a placeholder.
    for (const TileID& tile : feed->tiles)
        EXPECT_EQ(cache.checkTileExists(tile), TileHasData);
    for (int child = 0; child < 4; ++child)
        EXPECT_EQ(cache.checkTileExists(feed->tiles[2].getChild(child)), TileEmpty);
    EXPECT_TRUE(cache.getTileData(feed->tiles[0])->isPlaceholder);
    EXPECT_TRUE(cache.getTileData(feed->tiles[3])->isPlaceholder);
}

} // namespace

} // namespace main_cache_changes_test
