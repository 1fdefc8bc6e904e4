// Request manager over a real main cache (loader thread on a fake clock) and a GPU cache on the
// null device; the tiles are empty, so no effect is ever made.

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "Vesk/Device.h"
#include "svcore/sff/TileSetInfo.h"
#include "svtest/Threads.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"

namespace request_manager_test {

using orv::RequestManager;
using orv::TileCoords;
using orv::TileID;
using namespace orv::BasicStructs;

namespace {

struct QuickClock : orv::TileCacheClock {
    double now() override { return 0; }
    std::chrono::microseconds pauseFor(double) override { return std::chrono::microseconds(200); }
};

TileID T(int row, int column, int level = 3) {
    return TileID(TileCoords(level, 40 + row, column), 1);
}

using Content = svtest::FakeTileSource::Content;

struct RequestManagerTest : testing::Test {
    std::shared_ptr<svtest::FakeTileSource> source = std::make_shared<svtest::FakeTileSource>();
    std::shared_ptr<orv::TileSourceManager> registry = std::make_shared<orv::TileSourceManager>();
    std::shared_ptr<orv::ThreadMessenger> messenger = std::make_shared<orv::ThreadMessenger>();
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    QuickClock clock;
    std::shared_ptr<orv::MainCache> mainCache;
    std::shared_ptr<orv::GPUCache> gpuCache;
    std::unique_ptr<RequestManager> requests;

    void SetUp() override {
        auto info = std::make_shared<orv::TileSetInfo>();
        info->layerId = 1;
        registry->registerTileSource(source, info);
        mainCache = std::make_shared<orv::MainCache>(1 << 30, registry, messenger, nullptr, &clock);
        gpuCache = std::make_shared<orv::GPUCache>(1 << 30, device.Get(), nullptr, nullptr, nullptr,
                                                   nullptr, &clock);
        requests = std::make_unique<RequestManager>(mainCache, gpuCache);
    }
    void TearDown() override {
        requests.reset();
        mainCache.reset();
    }
    // The frame step's order, around the LOD queries.
    template <class F> void Frame(uint64_t frame, F queries) {
        requests->newFrame(frame);
        requests->lock();
        messenger->syncRenderThread();
        queries();
        requests->startNextUpload();
        requests->updatePriorities(std::make_shared<std::vector<TileID>>());
        requests->unlock();
        if (!requests->continueUpload()) {
            requests->lock();
            requests->startNextUpload();
            requests->unlock();
        }
        requests->lock();
        requests->publishState();
        requests->unlock();
    }
    bool loaded(const TileID& tile) {
        mainCache->lock();
        const bool found = mainCache->getTileData(tile) != nullptr;
        mainCache->unlock();
        return found;
    }
};

} // namespace

TEST_F(RequestManagerTest, ATileTravelsFromRequestToUpload) {
    const TileID a = T(0, 0);
    source->setTile(a.coords, Content{});
    Frame(1, [&] {
        EXPECT_FALSE(requests->requestTile(a));
        EXPECT_EQ(requests->tileState(a), TileUnknown);
        EXPECT_EQ(*requests->loadRequestList(), (std::vector<TileID>{a, a}));
    });
    EXPECT_FALSE(requests->loadRequestList()) << "handed over by the publication";
    // The next frame's sync brings the state to the loader.
    Frame(2, [] {});
    ASSERT_TRUE(svtest::Eventually([&] { return loaded(a); }));
    Frame(3, [&] {
        EXPECT_EQ(requests->tileState(a), TileHasData);
        EXPECT_FALSE(requests->requestTile(a));
    });
    // Started in frame 3 and finished by its one continue step (an empty tile).
    Frame(4, [&] {
        auto render = requests->requestTile(a);
        ASSERT_TRUE(render);
        EXPECT_TRUE(requests->loadRequestList()->empty());
    });
    EXPECT_EQ(requests->maxUploadedLevel(), 3);
    EXPECT_EQ(source->loads(a.coords), 1);
}

TEST_F(RequestManagerTest, AnOutdatedUploadIsHandedOutAndQueued) {
    const TileID a = T(1, 0);
    source->setTile(a.coords, Content{});
    requests->stop();
    auto data = mainCache->forceGetTileData(a);
    gpuCache->startAddTile(a, data);
    gpuCache->continueAddTile();
    requests->start();
    std::const_pointer_cast<orv::TileData>(data)->setUpdateState(orv::TileData::Outdated);
    requests->newFrame(1);
    requests->lock();
    EXPECT_TRUE(requests->requestTile(a));
    EXPECT_TRUE(requests->requestTile(a));
    EXPECT_EQ(*requests->loadRequestList(), (std::vector<TileID>{a, a}));
    EXPECT_EQ(requests->requested(), (std::vector<TileID>{a, a}));
    // Loaded but uploaded from this very data: nothing to start.
    requests->startNextUpload();
    EXPECT_FALSE(gpuCache->tileUploadInProgress());
    requests->unlock();
}

TEST_F(RequestManagerTest, ChildrenAreAskedUntilTheFirstDecisiveOne) {
    const TileID parent = T(2, 0, 2), other = T(2, 1, 2), unknown = T(2, 2, 2);
    requests->stop();
    mainCache->tileHasChanged(parent.getChild(0), false, false, false); // has content
    mainCache->tileHasChanged(other, false, true, false);               // children empty
    requests->newFrame(1);
    EXPECT_EQ(requests->childrenState(parent), TileHasData);
    EXPECT_TRUE(requests->loadRequestList()->empty());
    EXPECT_EQ(requests->childrenState(other), TileEmpty);
    EXPECT_EQ(requests->childrenState(unknown), TileUnknown);
    EXPECT_EQ(*requests->loadRequestList(), std::vector<TileID>{unknown.getChild(0)});
}

TEST_F(RequestManagerTest, OfflineEveryAnswerIsSettledAtOnce) {
    const TileID full = T(3, 0), empty = T(3, 1);
    source->setTile(full.coords, Content{});
    requests->stop();
    requests->setOffline(true);
    requests->newFrame(1);
    requests->lock(); // does nothing offline
    EXPECT_EQ(requests->tileState(full), TileHasData);
    EXPECT_EQ(requests->tileState(empty), TileEmpty);
    EXPECT_EQ(requests->childrenState(T(3, 2)), TileEmpty);
    auto render = requests->requestTile(full);
    ASSERT_TRUE(render);
    EXPECT_FALSE(gpuCache->tileUploadInProgress());
    EXPECT_EQ(requests->requestTile(full), render);
    // The empty tile's placeholder (left by tileState) goes up as an empty tile, as it does
    // on the loader's road.
    auto none = requests->requestTile(empty);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->nonInstancedNodes.empty());
    EXPECT_TRUE(none->tileData->isPlaceholder);
    requests->unlock();
    // No request is queued for the loader in offline mode by requestTile.
    EXPECT_TRUE(requests->requested().empty());
    requests->clearRegion(1, nullptr);
    EXPECT_FALSE(gpuCache->getTile(full));
    EXPECT_EQ(mainCache->checkTileExists(full), TileUnknown);
}

TEST_F(RequestManagerTest, OfflineAPlaceholderNeverCountsAsData) {
    // A tile set without a source records no existence answer, so the second question finds
    // only the placeholder the first one left in the main cache; an empty tile whose answer
    // fell out of the bounded record meets the same placeholder.
    const TileID orphan(TileCoords(2, 1, 1), 2);
    requests->stop();
    requests->setOffline(true);
    requests->newFrame(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(requests->tileState(orphan), TileEmpty);
    EXPECT_EQ(requests->tileState(orphan), TileEmpty);
    EXPECT_EQ(requests->childrenState(orphan.getParent()), TileEmpty);
    testing::internal::GetCapturedStderr();
}

TEST_F(RequestManagerTest, TheNominalBoxNeedsADescription) {
    Vesk::Objects::SBox3 box;
    EXPECT_FALSE(requests->tileBox(T(0, 0, 0), box));
    orv::TileSetInfo info;
    info.layerId = 1;
    info.rootTileSize = 100;
    info.origin = orv::Vec<3, double>(0, 0, 0);
    info.extent =
        orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(200, 100, 5));
    requests->setTileSetInfo(info);
    const TileID root(TileCoords(0, 0, 1), 1);
    ASSERT_TRUE(requests->tileBox(root, box));
    EXPECT_EQ(box.Min().x, 100);
    EXPECT_EQ(box.Max().x, 200);
    EXPECT_EQ(box.Max().y, 100);
    EXPECT_EQ(box.Min().z, 0);
    EXPECT_EQ(box.Max().z, 1000); // 100 times the root size, at most 1000
    info.rootTileSize = 2;
    info.extent = orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(4, 2, 5));
    requests->setTileSetInfo(info);
    ASSERT_TRUE(requests->tileBox(root, box));
    EXPECT_EQ(box.Max().z, 200);
}

} // namespace request_manager_test
