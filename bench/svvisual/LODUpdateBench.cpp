// The level-of-detail step of one frame over a settled front of about 100 000 tiles, against the
// same step over a front of about 10 000 tiles: the ratio is how the frame time grows with the
// front (linear growth gives the ratio of the front sizes, printed beside it). The same for the
// tile cache renderer's whole frame step, which does more with the front than the LOD step.
//
// The cache is a quadtree in memory that exists down to level 14, deeper than any front here
// reaches, 1 000 x 1 000 wide. The eye looks straight down on its middle from 100 above the
// tiles' tops, so the front is graded as a real one is: fine under the eye, coarse at the
// edges. The LOD quality sets its size (about 22 q^2 tiles). The renderer's offline mode serves
// every request at once; the front settles in the set-up, and each timed frame validates the
// whole front, gives every entry its state for the eye and looks for splits and collapses,
// finding none, as the frame step does every frame for a still camera (whose entries keep
// their order, so that the step updates them where they are).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svbench/Interleaved.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace {

using V3 = Vesk::vec3<float>;

// Every tile down to level 14.
class QuadtreeSource : public orv::ITileSource {
public:
    static bool exists(const orv::TileCoords& c) {
        if (c.level < 0 || c.level > 14 || c.row < 0 || c.column < 0)
            return false;
        const int64_t side = int64_t(1) << c.level;
        return c.row < side && c.column < side;
    }

    void getRootTiles(std::vector<orv::TileCoords>& tiles) const override {
        tiles = {orv::TileCoords(0, 0, 0)};
    }
    double getRootTileSize() const override { return 1000.0; }
    std::shared_ptr<orv::TileData> loadTileData(const orv::TileCoords& tile,
                                                bool /*disableWarnings*/) const override {
        if (!exists(tile))
            return {};
        return std::make_shared<orv::TileData>();
    }
    std::shared_ptr<const orv::IImage> loadTexture(const std::wstring&) override { return {}; }
    std::shared_ptr<orv::SharedModelData> loadModel(const std::wstring&) override { return {}; }
};

struct StillClock : orv::TileCacheClock {
    double now() override { return 0; }
    std::chrono::microseconds pauseFor(double) override { return std::chrono::microseconds(200); }
};

// One renderer's LOD machinery over one cache, settled on its front.
struct Front {
    explicit Front(double quality) {
        auto info = std::make_shared<orv::TileSetInfo>();
        info->layerId = 1;
        info->rootTileSize = 1000.0;
        info->origin = orv::Vec<3, double>(0, 0, 0);
        info->extent = orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0),
                                            orv::Vec<3, double>(1000, 1000, 1000));
        registry->registerTileSource(std::make_shared<QuadtreeSource>(), info);
        mainCache = std::make_shared<orv::MainCache>(int64_t(1) << 40, registry, messenger, nullptr,
                                                     &clock);
        gpuCache = std::make_shared<orv::GPUCache>(int64_t(1) << 40, device.Get(), nullptr, nullptr,
                                                   nullptr, nullptr, &clock);
        requests = std::make_shared<orv::RequestManager>(mainCache, gpuCache);
        requests->stop();
        requests->setTileSetInfo(*info);
        requests->setOffline(true);
        scene = std::make_shared<orv::SceneManager>(device.Get());
        lod = std::make_unique<orv::LODControl>(scene, requests, nullptr);
        lod->setLODQuality(quality);
        lod->registerBaseTileSet(1, 1000.0);

        // Above the middle; the tiles reach down to 0, so the cone takes in all of them.
        Vesk::Devices::ADrawContext ctx(nullptr);
        ctx.SetViewProjection(
            Vesk::Objects::ADevMatrix::LookAtMatrix(V3(500, 500, 1100), V3(500, 500, 0),
                                                    V3(0, 1, 0)),
            Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.6f, 1.0f, 1.0f, 10000.0f));
        view.update(ctx);
        // Until the front no longer changes.
        std::size_t size = 0;
        for (int i = 0; i < 50 && (i < 2 || lod->activeTiles().size() != size); ++i) {
            size = lod->activeTiles().size();
            frame();
        }
    }
    ~Front() {
        lod.reset();
        requests.reset();
        mainCache.reset();
    }

    void frame() {
        requests->newFrame(++frameNumber);
        lod->updateScene(view);
        scene->beginFrame();
    }

    std::shared_ptr<orv::TileSourceManager> registry = std::make_shared<orv::TileSourceManager>();
    std::shared_ptr<orv::ThreadMessenger> messenger = std::make_shared<orv::ThreadMessenger>();
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    StillClock clock;
    std::shared_ptr<orv::MainCache> mainCache;
    std::shared_ptr<orv::GPUCache> gpuCache;
    std::shared_ptr<orv::RequestManager> requests;
    std::shared_ptr<orv::SceneManager> scene;
    std::unique_ptr<orv::LODControl> lod;
    orv::ViewInfo view;
    uint64_t frameNumber = 0;
};

void BM_LODUpdate100kAgainst10k(benchmark::State& state) {
    Front large(67.0);
    Front small(21.0);
    svbench::Side subject{[&] { large.frame(); }};
    svbench::Side peer{[&] { small.frame(); }};
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    options.repetitions = 9;
    svbench::ReportInterleaved(state, "Front10kPeer", subject, peer, options);
    state.counters["front"] = double(large.lod->activeTiles().size());
    state.counters["peerFront"] = double(small.lod->activeTiles().size());
    std::vector<orv::TileID> rendered;
    large.scene->getRenderedTiles(rendered);
    state.counters["inScene"] = double(rendered.size());
    std::printf("front %zu tiles against %zu: linear growth would be %.2f x\n",
                large.lod->activeTiles().size(), small.lod->activeTiles().size(),
                double(large.lod->activeTiles().size()) / double(small.lod->activeTiles().size()));
}
BENCHMARK(BM_LODUpdate100kAgainst10k)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

// The renderer's whole frame step over the same fronts (null device, offline): besides the LOD
// step, the front's coordinates for tile generation, the in-progress markers and both caches'
// priorities, every one of which visits the whole front.
struct RendererFront {
    explicit RendererFront(double quality)
        : device(Vesk::Devices::Sys::CreateNullDevice()),
          renderer(device, nullptr, SV_BENCH_BIN_DIR) {
        auto info = std::make_shared<orv::TileSetInfo>();
        info->layerId = 1;
        info->rootTileSize = 1000.0;
        info->origin = orv::Vec<3, double>(0, 0, 0);
        info->extent = orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0),
                                            orv::Vec<3, double>(1000, 1000, 1000));
        renderer.addTileSet(std::make_shared<QuadtreeSource>(), info);
        renderer.setLODQuality(quality);
        renderer.beginOfflineMode();
        camera = new Vesk::Devices::ARenderCamera(
            new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::LookAtMatrix(
                V3(500, 500, 1100), V3(500, 500, 0), V3(0, 1, 0))),
            new Vesk::Objects::SharedMatrix(
                Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.6f, 1.0f, 1.0f, 10000.0f)));
        std::size_t size = 0;
        for (int i = 0; i < 50 && (i < 2 || front() != size); ++i) {
            size = front();
            frame();
        }
    }
    std::size_t front() { return renderer.debug_getLODControl()->activeTiles().size(); }
    void frame() { renderer.beginFrame(*camera); }

    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device;
    // Empty tiles need no effects.
    orv::TileCacheRenderer renderer;
    Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera> camera;
};

void BM_RendererFrame100kAgainst10k(benchmark::State& state) {
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    // The picking effects the renderer makes, as the program finds them.
    Vesk::Devices::Sys::FileHandler().AddShaderPath(SV_BENCH_BIN_DIR L"/shaders");
    RendererFront large(67.0);
    RendererFront small(21.0);
    svbench::Side subject{[&] { large.frame(); }};
    svbench::Side peer{[&] { small.frame(); }};
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    options.repetitions = 9;
    svbench::ReportInterleaved(state, "Front10kPeer", subject, peer, options);
    state.counters["front"] = double(large.front());
    state.counters["peerFront"] = double(small.front());
    std::printf("renderer front %zu tiles against %zu: linear growth would be %.2f x\n",
                large.front(), small.front(), double(large.front()) / double(small.front()));
}
BENCHMARK(BM_RendererFrame100kAgainst10k)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace
