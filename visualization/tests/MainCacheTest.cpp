/*
 * Drives the tile cache's loader thread with a fake tile source, a fake clock and the process-wide
 * tile locker. The fixture registers the source as tile set 1; make() builds a cache whose loader
 * runs at once, and publish() hands it the tiles in use and the requests of a frame. Since loading
 * is asynchronous, tests wait until a tile shows up and then let a few idle passes go by before
 * they check what did not happen. Where exact totals or direct calls matter, the loader is stopped
 * first. The last two tests cover the recency map alone.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "Vesk/Device.h"
#include "svcore/sff/TileSetInfo.h"
#include "svmeshbase/TileLocker.h"
#include "svtest/Threads.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/TileCacheRenderer/Misc/BoundedRecencyMap.h"

namespace main_cache_test {

using orv::MainCache;
using orv::TileCoords;
using orv::TileID;
using namespace orv::BasicStructs;

namespace {

// Pauses cost a fraction of a millisecond of real time; their lengths are recorded.
struct FakeClock : orv::TileCacheClock {
    double now() override {
        std::lock_guard<std::mutex> g(lock);
        return time;
    }
    // The loader calls this when it is about to wait. The fake time moves on by the seconds asked
    // for, while the returned pause, the real wait, stays short. pauses is counted last, so a test
    // that sees the count finds the length in the list as well.
    std::chrono::microseconds pauseFor(double seconds) override {
        std::lock_guard<std::mutex> g(lock);
        time += seconds;
        lengths.push_back(seconds);
        ++pauses;
        return realPause;
    }
    std::mutex lock;
    double time = 0;
    std::vector<double> lengths;
    std::atomic<int> pauses{0};
    // The loader reads it under the lock but tests set it without, so change it before make()
    // starts the thread.
    std::chrono::microseconds realPause{200};
};

// Tiles of tile set 1 at level 3; every test uses coordinates of its own, since the tile
// locker is process-wide and keyed by coordinates.
TileID Tile(int row, int column, int64_t set = 1) {
    return TileID(TileCoords(3, row, column), set);
}

using Content = svtest::FakeTileSource::Content;

struct MainCacheTest : testing::Test {
    std::shared_ptr<svtest::FakeTileSource> source = std::make_shared<svtest::FakeTileSource>();
    std::shared_ptr<orv::TileSourceManager> registry = std::make_shared<orv::TileSourceManager>();
    std::shared_ptr<orv::ThreadMessenger> messenger = std::make_shared<orv::ThreadMessenger>();
    FakeClock clock;
    // Declared after the source, the messenger and the clock, so that it is destroyed before them
    // even without TearDown(): its loader still uses the clock by address.
    std::unique_ptr<MainCache> cache;

    void SetUp() override {
        auto info = std::make_shared<orv::TileSetInfo>();
        info->layerId = 1;
        registry->registerTileSource(source, info);
    }
    void TearDown() override { cache.reset(); }

    // The default budget of 2^40 bytes is far above the 64 bytes of a test texture, so nothing is
    // evicted unless a test passes a smaller one. No tile-change processor is given, hence the
    // null.
    void make(int64_t budget = int64_t(1) << 40) {
        cache = std::make_unique<MainCache>(budget, registry, messenger, nullptr, &clock);
    }

    // As the request manager does, under the main-cache lock.
    void publish(uint64_t frame, const std::vector<TileID>& inUse,
                 const std::vector<TileID>& requests) {
        MainCache::StateInfo s;
        s.frame = frame;
        s.tilesInUse = std::make_shared<std::vector<TileID>>(inUse);
        s.requests = std::make_shared<std::vector<TileID>>(requests);
        cache->lock();
        cache->getLatestStatePipe()->write(s);
        messenger->syncRenderThread();
        cache->unlock();
    }

    // The lock covers just the lookup. The returned pointer shares ownership, so the tile data
    // stays valid for the test even if the loader evicts the tile right after.
    std::shared_ptr<const orv::TileData> data(const TileID& tile) {
        cache->lock();
        auto d = cache->getTileData(tile);
        cache->unlock();
        return d;
    }
    bool loaded(const TileID& tile) { return data(tile) != nullptr; }
    // A few idle passes: the loader has gone through everything it was given.
    void settle() {
        const int start = clock.pauses.load();
        // The next pause may end a pass that began before the latest publish(), so one is not
        // enough: with 5 pauses counted, this waits for the 8th. A failed ASSERT leaves settle()
        // alone, and the calling test carries on.
        ASSERT_TRUE(svtest::Eventually([&] { return clock.pauses.load() >= start + 3; }));
    }
};

} // namespace

TEST_F(MainCacheTest, ADuplicateRequestIsLoadedOnce) {
    const TileID a = Tile(0, 0), b = Tile(0, 1);
    source->setTile(a.coords, Content{{L"ta"}, {}});
    source->setTile(b.coords, Content{{L"tb"}, {}});
    make();
    // b closes the list, so by the time it is loaded both entries for a have been passed.
    publish(1, {a, b}, {a, a, b});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(b); }));
    settle();
    EXPECT_EQ(source->loads(a.coords), 1);
    EXPECT_EQ(source->loads(b.coords), 1);
    EXPECT_EQ(cache->checkTileExists(a), TileHasData);
    // Asked again by the next frame, a loaded tile is not read again.
    publish(2, {a, b}, {b, a});
    settle();
    EXPECT_EQ(source->totalLoads(), 2);
}

TEST_F(MainCacheTest, AnExclusivelyLockedTileIsSkippedUntilAskedAgain) {
    const TileID a = Tile(1, 0), b = Tile(1, 1);
    source->setTile(a.coords, Content{{L"ta"}, {}});
    source->setTile(b.coords, Content{{L"tb"}, {}});
    auto writing = orv::TileLocker::Instance().lockTile(a.coords, false, false);
    ASSERT_TRUE(writing);
    make();
    publish(1, {}, {a, b});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(b); }));
    settle();
    EXPECT_FALSE(loaded(a));
    EXPECT_EQ(source->loads(a.coords), 0);
    // A skip leaves no record, neither data nor empty, so a later request is free to load the
    // tile.
    EXPECT_EQ(cache->checkTileExists(a), TileUnknown);
    writing.reset();
    // The skipped tile is not retried for the same list, only for a newer state.
    settle();
    EXPECT_FALSE(loaded(a));
    publish(2, {}, {a});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(a); }));
}

TEST_F(MainCacheTest, ATileWithoutContentBecomesAnEmptyPlaceholder) {
    const TileID empty = Tile(2, 0), never = Tile(2, 1);
    make();
    EXPECT_EQ(cache->checkTileExists(never), TileUnknown);
    publish(1, {}, {empty});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(empty); }));
    EXPECT_TRUE(data(empty)->isPlaceholder);
    EXPECT_EQ(cache->checkTileExists(empty), TileEmpty);
    publish(2, {}, {empty});
    settle();
    // The placeholder counts as a loaded tile, which is why the second request did not go to the
    // source again.
    EXPECT_EQ(source->loads(empty.coords), 1);
    EXPECT_EQ(cache->checkTileExists(never), TileUnknown);
}

TEST_F(MainCacheTest, ASourcePlaceholderCountsAsEmpty) {
    // A zero-byte tile file reads as a placeholder of the source itself.
    struct PlaceholderSource : svtest::FakeTileSource {
        std::shared_ptr<orv::TileData> loadTileData(const TileCoords&, bool) const override {
            auto d = std::make_shared<orv::TileData>();
            d->isPlaceholder = true;
            return d;
        }
    };
    auto info = std::make_shared<orv::TileSetInfo>();
    info->layerId = 2;
    registry->registerTileSource(std::make_shared<PlaceholderSource>(), info);
    make();
    const TileID tile = Tile(2, 5, 2);
    publish(1, {}, {tile});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(tile); }));
    EXPECT_EQ(cache->checkTileExists(tile), TileEmpty);
}

TEST_F(MainCacheTest, EvictionIsLeastRecentlyUsedAndSparesTheCurrentFrame) {
    const TileID a = Tile(3, 0), b = Tile(3, 1), c = Tile(3, 2);
    for (const TileID& t : {a, b, c})
        source->setTile(t.coords, Content{{L"t" + std::to_wstring(t.coords.column)}, {}});
    // One 4x4 RGBA image (64 bytes) per tile, and the budget holds one tile.
    make(64);
    publish(1, {a, b}, {a, b});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(a) && loaded(b); }));
    settle();
    // Both are in use in the current frame: over budget, nothing goes.
    EXPECT_TRUE(loaded(a));
    EXPECT_TRUE(loaded(b));
    // Frame 2 uses neither; equal priorities go in tile order until within budget.
    publish(2, {}, {});
    // a and b were both last used in frame 1 and take 128 bytes. Dropping a, the lower column,
    // leaves 64, which is not over the budget of 64, so eviction ends there and b survives.
    ASSERT_TRUE(svtest::Eventually([&] { return !loaded(a); }));
    settle();
    EXPECT_TRUE(loaded(b));
    // Frame 3 wants c: b (last used in frame 1) makes room, c is kept although alone it
    // is within budget.
    publish(3, {c}, {c});
    // c brings the total back to 128. It belongs to frame 3 while b was last used in frame 1, so b
    // goes and 64 bytes remain.
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(c) && !loaded(b); }));
    cache->stopThread();
    EXPECT_EQ(cache->memoryInUse(), 64);
    EXPECT_EQ(cache->loadedTileCount(), 1u);
}

TEST_F(MainCacheTest, OverBudgetWithOnlyCurrentTilesLoadingGoesOn) {
    const TileID a = Tile(4, 0), b = Tile(4, 1);
    source->setTile(a.coords, Content{{L"x4a"}, {}});
    source->setTile(b.coords, Content{{L"x4b"}, {}});
    // With a budget of zero the first tile is already too much, yet both belong to the current
    // frame and may not be evicted. The loader must not wait for room that cannot come, so it
    // loads the second one too: 2 * 64 = 128 bytes.
    make(0);
    publish(1, {a, b}, {a, b});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(a) && loaded(b); }));
    cache->stopThread();
    EXPECT_EQ(cache->memoryInUse(), 128);
}

TEST_F(MainCacheTest, ASharedTextureIsReadOnceAndCountedOnce) {
    const TileID a = Tile(5, 0), b = Tile(5, 1), d = Tile(5, 2);
    source->setTile(a.coords, Content{{L"shared"}, {}});
    source->setTile(b.coords, Content{{L"shared", L"opaque5"}, {}});
    source->setTile(d.coords, Content{{L"twice", L"twice"}, {}});
    make();
    publish(1, {}, {a, b, d});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(a) && loaded(b) && loaded(d); }));
    cache->stopThread();
    EXPECT_EQ(source->textureLoads(L"shared"), 1);
    EXPECT_EQ(source->textureLoads(L"twice"), 1);
    // shared, opaque5 and twice: 64 bytes each.
    EXPECT_EQ(cache->textureManager().totalByteSize(), 192u);
    auto tb = cache->getTileData(b);
    EXPECT_EQ(tb->models[0].material.textures[0].image,
              cache->getTileData(a)->models[0].material.textures[0].image);
    EXPECT_TRUE(tb->models[0].material.textures[0].alphaFlag);
    EXPECT_FALSE(tb->models[1].material.textures[0].alphaFlag);
    auto td = cache->getTileData(d);
    EXPECT_EQ(td->models[0].material.textures[0].image, td->models[1].material.textures[0].image);
    // Evicting one user keeps the image; the last one releases it. Two references of one tile
    // go together.
    cache->forceClearRegion(1, nullptr);
    EXPECT_EQ(cache->textureManager().totalByteSize(), 0u);
    EXPECT_EQ(cache->memoryInUse(), 0);
}

TEST_F(MainCacheTest, ReleasingOneOfTwoUsersKeepsTheImage) {
    const TileID a = Tile(6, 0), b = Tile(6, 1);
    source->setTile(a.coords, Content{{L"s6"}, {L"model6"}});
    source->setTile(b.coords, Content{{L"s6"}, {L"model6"}});
    cache = std::make_unique<MainCache>(1 << 30, registry, messenger, nullptr, &clock);
    // From here on the loads run on the test thread, inside forceGetTileData(), so the counts are
    // exact without waiting.
    cache->stopThread();
    cache->forceGetTileData(a);
    cache->forceGetTileData(b);
    EXPECT_EQ(source->modelLoads(), 1);
    EXPECT_EQ(cache->modelManager().totalByteSize(), 1000u);
    EXPECT_EQ(cache->textureManager().totalByteSize(), 64u);
    // With the three flags false the tile is reported as gone: a leaves the cache and gives up its
    // references. b still holds the 64-byte texture and the 1000-byte model, so both totals stay
    // until b goes the same way.
    cache->tileHasChanged(a, false, false, false);
    EXPECT_EQ(cache->textureManager().totalByteSize(), 64u);
    EXPECT_EQ(cache->modelManager().totalByteSize(), 1000u);
    cache->tileHasChanged(b, false, false, false);
    EXPECT_EQ(cache->textureManager().totalByteSize(), 0u);
    EXPECT_EQ(cache->modelManager().totalByteSize(), 0u);
}

TEST_F(MainCacheTest, ANewStateRestartsAtTheFirstEntryOfItsList) {
    const TileID l1 = Tile(7, 0), l2 = Tile(7, 1), n1 = Tile(7, 2);
    for (const TileID& t : {l1, l2, n1})
        source->setTile(t.coords, Content{{}, {}});
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    source->setOnLoad([&](const TileCoords& tile) {
        if (!(tile == l1.coords))
            return;
        std::unique_lock<std::mutex> g(m);
        inside = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    });
    make();
    publish(1, {}, {l1, l2});
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(5), [&] { return inside; }));
    }
    // publish() takes the cache lock while the loader is stuck inside a load, so it can return
    // just because loading does not hold that lock.
    publish(2, {}, {n1});
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(n1); }));
    settle();
    // Back from l1, the loader finds state 2 and begins at its first entry, n1; l2, the rest of
    // the old list, is dropped.
    EXPECT_EQ(source->loads(l2.coords), 0);
}

TEST_F(MainCacheTest, TheLoaderIdlesOnTheInjectedClockAndNeverReachesGL) {
    std::atomic<int> guarded{0}, loadsSeen{0};
    source->setOnLoad([&](const TileCoords&) {
        ++loadsSeen;
        // The hook runs on the loader thread, which must be inside the scope while it loads; the
        // test thread, asked at the end, is not.
        if (Vesk::Devices::NoGLThreadScope::Active())
            ++guarded;
    });
    source->setTile(Tile(8, 0).coords, Content{{L"t8"}, {}});
    make();
    settle();
    {
        std::lock_guard<std::mutex> g(clock.lock);
        // Nothing has been published yet, so these are plain idle pauses: 0.02 s asked of the
        // clock, with 0.0002 s really waited. The lock is needed because the loader keeps adding
        // lengths.
        for (double pause : clock.lengths)
            EXPECT_EQ(pause, 0.02);
    }
    publish(1, {}, {Tile(8, 0)});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(Tile(8, 0)); }));
    EXPECT_EQ(loadsSeen.load(), 1);
    EXPECT_EQ(guarded.load(), 1);
    EXPECT_FALSE(Vesk::Devices::NoGLThreadScope::Active());
}

TEST_F(MainCacheTest, StoppingIsPromptEvenInALongPause) {
    // If the loader slept through its pause, stopping could take up to 30 s; the bound of one
    // second holds because stopThread() wakes it.
    clock.realPause = std::chrono::seconds(30);
    make();
    ASSERT_TRUE(svtest::Eventually([&] { return clock.pauses.load() >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    cache->stopThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(cache->isRunning());
    // Stopping a stopped cache returns at once; a restart runs again.
    cache->stopThread();
    cache->startThread();
    cache->startThread(); // a second start while the loader runs leaves it alone
    EXPECT_TRUE(cache->isRunning());
    // The destructor stops it the same way.
    const auto end = std::chrono::steady_clock::now();
    cache.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - end, std::chrono::seconds(1));
}

TEST_F(MainCacheTest, StoppingWithTheProcessClockReturnsWithinAPause) {
    cache = std::make_unique<MainCache>(1 << 20, registry, messenger, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    cache->stopThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(MainCacheTest, ChangedTilesWithTheLoaderStopped) {
    const TileID loadedTile = Tile(9, 0), notLoaded = Tile(9, 1), parent = Tile(9, 2);
    source->setTile(loadedTile.coords, Content{{L"t9"}, {}});
    source->setTile(notLoaded.coords, Content{{L"t9b"}, {}});
    make();
    cache->stopThread();
    // Reads the tile on the calling thread: this is load 1 of the 2 counted below. Holding old
    // keeps the replaced data alive, so its state can still be looked at.
    auto old = cache->forceGetTileData(loadedTile);
    ASSERT_TRUE(old);
    // A tile that is not loaded is not read, but now counts as having content.
    cache->tileHasChanged(notLoaded, true, false, false);
    EXPECT_EQ(source->loads(notLoaded.coords), 0);
    EXPECT_EQ(cache->checkTileExists(notLoaded), TileHasData);
    // A loaded one is marked changed for every holder and read again.
    cache->tileHasChanged(loadedTile, true, false, false);
    EXPECT_EQ(old->getUpdateState(), orv::TileData::Changed);
    EXPECT_EQ(source->loads(loadedTile.coords), 2);
    auto fresh = cache->getTileData(loadedTile);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    // Children reported empty.
    cache->tileHasChanged(parent, false, true, false);
    for (int child = 0; child < 4; ++child)
        EXPECT_EQ(cache->checkTileExists(parent.getChild(child)), TileEmpty);
    // A placeholder in its place.
    cache->tileHasChanged(loadedTile, false, false, true);
    EXPECT_TRUE(cache->getTileData(loadedTile)->isPlaceholder);
    // The placeholder has replaced the tile with its 64-byte texture and counts for nothing;
    // notLoaded was never read.
    EXPECT_EQ(cache->memoryInUse(), 0);
}

TEST_F(MainCacheTest, ForceOperations) {
    const TileID a = Tile(10, 0), b = Tile(10, 1), other = Tile(10, 0, 2);
    source->setTile(a.coords, Content{{L"t10"}, {}});
    source->setRootTiles({TileCoords(0, 0, 0), TileCoords(0, 0, 1)});
    make();
    cache->stopThread();
    std::vector<TileID> roots{Tile(0, 0, 99)};
    testing::internal::CaptureStderr();
    cache->forceGetRootTiles(42, roots);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(roots, std::vector<TileID>{Tile(0, 0, 99)});
    cache->forceGetRootTiles(1, roots);
    EXPECT_EQ(roots, (std::vector<TileID>{TileID(TileCoords(0, 0, 0), 1),
                                          TileID(TileCoords(0, 0, 1), 1)}));
    ASSERT_TRUE(cache->forceGetTileData(a));
    EXPECT_FALSE(cache->forceGetTileData(b)); // no content: a placeholder stands in the cache
    EXPECT_EQ(cache->checkTileExists(b), TileEmpty);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->forceGetTileData(other)); // tile set 2 has no source
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "tried to load data from an unknown TileSource."),
              std::string::npos);
    // Marks the tiles but leaves them in the cache, so getTileData() still returns a;
    // clearOutdatedTiles() is the step that drops them.
    cache->tilesModified(1, nullptr);
    EXPECT_EQ(cache->getTileData(a)->getUpdateState(), orv::TileData::Outdated);
    cache->clearOutdatedTiles();
    EXPECT_FALSE(cache->getTileData(a));
    EXPECT_FALSE(cache->getTileData(b)); // placeholders are marked and dropped too
    // tilesModified() was called for tile set 1, so the placeholder made for the failed load in
    // set 2 was not marked.
    EXPECT_TRUE(cache->getTileData(other));
    cache->forceClearRegion(1, nullptr);
    // Only tile set 1 is cleared: the placeholder of tile set 2 stays.
    EXPECT_EQ(cache->loadedTileCount(), 1u);
    // Clearing also wipes what was known of the tiles: a had data and b was empty, now both are
    // unknown.
    EXPECT_EQ(cache->checkTileExists(a), TileUnknown);
    EXPECT_EQ(cache->checkTileExists(b), TileUnknown);
}

TEST_F(MainCacheTest, ManyTilesAtOnceAnswerAsOneAtATime) {
    const TileID full = Tile(12, 0), empty = Tile(12, 1), never = Tile(12, 2),
                 forgottenFull = Tile(12, 3), forgottenEmpty = Tile(12, 4);
    for (const TileID& t : {full, forgottenFull})
        source->setTile(t.coords, Content{{L"t12"}, {}});
    make();
    cache->stopThread();
    // The order counts: the two tiles to be forgotten come first and so are the oldest. With the
    // 99 998 changes below, 100 002 tiles pass through the record, two over its limit, and exactly
    // these two fall out.
    for (const TileID& t : {forgottenFull, forgottenEmpty, full, empty})
        cache->forceGetTileData(t);
    // The existence record keeps 100 000 tiles: these push out the first two loaded, whose
    // answers then come from the loaded tiles alone (a placeholder tells nothing).
    for (int i = 0; i < 100000 - 2; ++i)
        cache->tileHasChanged(TileID(TileCoords(17, 1000 + i / 1000, i % 1000), 1), false, false,
                              false);
    // full is listed twice: answers go by position, so a repeated tile gets its answer in both
    // places.
    const std::vector<TileID> tiles = {full, empty, never, forgottenFull, forgottenEmpty, full};
    std::vector<orv::BasicStructs::TileState> states = {TileUnknown}; // resized by the call
    cache->checkTilesExist(tiles, states);
    EXPECT_EQ(states,
              (std::vector<orv::BasicStructs::TileState>{TileHasData, TileEmpty, TileUnknown,
                                                         TileHasData, TileUnknown, TileHasData}));
    for (std::size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(cache->checkTileExists(tiles[i]), states[i]) << i;
}

TEST(BoundedRecencyMap, DropsTheLeastRecentlyUsedOverCapacity) {
    // The capacity limits the sum of the weights; put() counts an entry as 1 unless told
    // otherwise.
    orv::BoundedRecencyMap<int, bool> map(3);
    map.put(1, true);
    map.put(2, false);
    map.put(3, true);
    bool v = false;
    ASSERT_TRUE(map.get(1, v)); // 1 is now the most recent
    EXPECT_TRUE(v);
    map.put(4, true); // 2 goes
    EXPECT_FALSE(map.get(2, v));
    map.put(3, false, 2); // weight 2 brings the total to 4: the oldest, 1, goes
    EXPECT_FALSE(map.get(1, v));
    // Putting key 3 again replaced its value and made it the newest: from 3, 1, 4 (oldest first)
    // the order became 1, 4, 3, with weights 1 + 1 + 2.
    EXPECT_TRUE(map.get(3, v));
    EXPECT_FALSE(v);
    EXPECT_TRUE(map.remove(4));
    EXPECT_FALSE(map.remove(4));
    EXPECT_EQ(map.size(), 1u);
}

TEST(BoundedRecencyMap, EnumeratesKeysInKeyOrderAndStopsWhenAsked) {
    orv::BoundedRecencyMap<int, bool> map(10);
    for (int key : {7, 3, 9, 1, 5})
        map.put(key, true);
    bool v = false;
    map.get(9, v); // recency does not change the enumeration order
    struct Collect : orv::IEnumerate<int> {
        std::vector<int> keys;
        bool Enumerate(const int& key) override {
            keys.push_back(key);
            // False ends the enumeration: with 1, 3, 5 and 7 collected the size is 4, so 9 is not
            // delivered.
            return keys.size() < 4;
        }
    } collect;
    map.enumerateKeys(collect);
    EXPECT_EQ(collect.keys, (std::vector<int>{1, 3, 5, 7}));
}

} // namespace main_cache_test
