// Full generation of the sample city: GenerateCity with a batch update throws away the old
// tile cache and writes every tile of every tile set (leaf and level-of-detail tiles, SFF files
// and DDS textures) on a pool of one, two or all workers.
// Reported: the time of a run; the ratios are the time against the same work on one worker
// (0.5 and 1/cores are linear).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svbench/WorkerReport.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/GenerationContext.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svmeshbase/WorkerPool.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

struct Model {
    svtest::TempDir dir{"genbench"};
    std::shared_ptr<orv::Database> db;
    std::shared_ptr<orv::GenerationContext> context;
};

Model* g_model = nullptr;

std::map<int, std::unique_ptr<orv::TileCacheUpdater>> g_updaters;

// The tile files of the cache.
int CountTiles(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        n += e.is_regular_file() && e.path().extension() == ".sff";
    return n;
}

// The city's smallest tile size: the sample's own 4096 keeps every tile set in one tile.
void SetMaxTileSize(double size) {
    orv::City city(g_model->db);
    city.setMaxTileSize(size);
    city.update(orv::City::RecordID);
}

std::unique_ptr<orv::TileCacheUpdater> MakeUpdater(int threads) {
    orv::TileCacheUpdater::Settings s;
    s.workers = threads;
    // The program's idle wait: a paused updater wakes once per idle wait, and with a short
    // one the updaters not in use took processor time from the runs.
    s.completedWait = std::chrono::milliseconds(2);
    return std::make_unique<orv::TileCacheUpdater>(s);
}

// The updater of a thread count, kept for the whole program as the program keeps its one:
// its workers keep their connections, open rasters and coordinate systems from run to run.
// Only the one in use runs; the others are paused, since a second live updater with the model
// registered would regenerate the same cache beside the first.
orv::TileCacheUpdater& UseUpdater(int threads) {
    static orv::TileCacheUpdater* active = nullptr;
    auto& updater = g_updaters[threads];
    const bool fresh = !updater;
    if (fresh)
        updater = MakeUpdater(threads);
    if (active != updater.get()) {
        if (active)
            active->pauseUpdateThread(true);
        if (!fresh)
            updater->resumeUpdateThread();
        active = updater.get();
    }
    orv::CityGenerator::SetUpdater(updater.get());
    return *updater;
}

int Generate(int threads, svbench::WorkerRuns* workers = nullptr) {
    orv::TileCacheUpdater& updater = UseUpdater(threads);
    const auto generate = [&] {
        if (!orv::CityGenerator::GenerateCity(g_model->context, true))
            return 0;
        // A batch run can end before the deepest tiles are made (the walk ends on its estimate
        // of the tile count): further runs until the cache stops growing, so that every figure
        // is the time to a complete cache.
        const std::string cache = g_model->dir.sub("city.files/TileCache");
        int tiles = CountTiles(cache);
        for (int run = 0; run < 50; ++run) {
            updater.forceUpdate();
            const int now = CountTiles(cache);
            if (now == tiles)
                break;
            tiles = now;
        }
        return tiles;
    };
    return workers ? workers->Measure(*updater.workerPool(), generate) : generate();
}

// Generation on `threads` workers against the same generation on one worker, interleaved so
// that a burst of load from elsewhere falls on both.
void BM_FullCity(benchmark::State& state, int threads) {
    const int maxTileSize = static_cast<int>(state.range(0));
    SetMaxTileSize(static_cast<double>(maxTileSize));
    int tiles = 0, peerTiles = 0;
    svbench::WorkerRuns workers;
    const svbench::Side subject{[&] { tiles = Generate(threads, &workers); }, {}, threads};
    const svbench::Side peer{[&] { peerTiles = Generate(1); }};
    svbench::InterleavedOptions options;
    // The sample's own tiles take a tenth of a second a run, the 400 m tiles seconds.
    options.repetitions = maxTileSize >= 4096 ? 11 : 5;
    options.minRepetitionSeconds = maxTileSize >= 4096 ? 0.3 : 0;
    svbench::ReportInterleaved(state, "OneThreadPeer", subject, peer, options);
    if (tiles != peerTiles)
        state.SkipWithError("the two runs made different tile caches");
    state.counters["tiles"] = static_cast<double>(tiles);
    // The workers' figures per run of the subject.
    workers.Report(state);
}

void Register(const std::string& name, int threads, int maxTileSize) {
    benchmark::RegisterBenchmark(name.c_str(), BM_FullCity, threads)
        ->Arg(maxTileSize)
        ->Apply(svbench::Interleaved)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    Model model;
    const std::string file = model.dir.sub("city.svdb");
    const auto run =
        svtest::RunProcess({std::string(SV_BIN_DIR) + "/make_sample_city", file, "--seed", "1"});
    model.db = std::make_shared<orv::Database>();
    if (run.exitCode != 0 || !model.db->Open(svtest::WidenUtf8(file))) {
        std::fprintf(stderr, "svgenerator_bench: cannot make the sample city\n");
        return 1;
    }
    model.context = std::make_shared<orv::GenerationContext>(model.db, L"", nullptr);
    g_model = &model;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, 2, cores}) {
        // Warm: the workers' connections, the model's pages, files and coordinate systems.
        Generate(threads);
    }
    // The sample as it is (one tile per tile set), then with 400 m tiles, which give the
    // workers a tree of tiles to share.
    for (int size : {4096, 400}) {
        // The one-worker pair shows how far two runs of the same work differ on this machine.
        Register("BM_FullCityOneThread", 1, size);
        Register("BM_FullCityTwoThreads", 2, size);
        Register("BM_FullCityAllThreads", cores, size);
    }
    const int rc = svbench::RunWithRatios(argc, argv);
    orv::CityGenerator::SetUpdater(nullptr);
    for (auto& u : g_updaters)
        u.second->stopUpdateThread();
    g_updaters.clear();
    model.context.reset();
    model.db->Close();
    return rc;
}
