// Loading a 10 000-tile cache from disk through the main cache's loader thread (tile lock,
// SFF reader, texture and model resolution, picking hierarchy, workload), in tiles per second,
// against a plain loop that reads and inflates the same files. The loaded cache is freed
// before the next load, outside the timing.
//
// The tiles: a 100 x 100 grid at level 7, each with a ground patch of 8 x 8 quads and a block
// of 16 boxes, written once by our SFF writer in the compressed form tile generation uses; the
// sixteen distinct tiles are copied over the grid.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "Vesk/Buffers.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/sff/TileSetInfo.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"

namespace {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

const int kSide = 100; // tiles per row and column
const int kLevel = 7;

orv::ModelData Grid(float x0, float y0, int n, float step, orv::Color4B colour) {
    vd::VertexBufferBuilder vb(vd::eBitPosition | vd::eBitNormal);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            vb.AddPosition({x0 + x * step, y0 + y * step, 0.1f * float((x * 7 + y * 3) % 5)});
            vb.Normal({0, 0, 1});
        }
    vd::IndexBufferBuilder ib;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            for (uint32_t i : {a, c, b, b, c, d})
                ib.Add(i);
        }
    orv::ModelData m;
    m.vertexBuffer = vb.Build();
    m.indexBuffer = ib.Build();
    m.material.diffuseColor = colour;
    m.createSpatialIndex();
    return m;
}

orv::ModelData Boxes(float x0, float y0, int seed) {
    vd::VertexBufferBuilder vb(vd::eBitPosition | vd::eBitNormal);
    vd::IndexBufferBuilder ib;
    uint32_t base = 0;
    for (int k = 0; k < 16; ++k) {
        const float x = x0 + 4 + 6 * float(k % 4), y = y0 + 4 + 6 * float(k / 4);
        const float h = 5 + float((seed * 13 + k * 7) % 20);
        for (int v = 0; v < 8; ++v) {
            vb.AddPosition({x + 4 * float(v & 1), y + 4 * float((v >> 1) & 1), h * float(v >> 2)});
            vb.Normal({0, 0, 1});
        }
        static const uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        for (uint32_t i : faces)
            ib.Add(base + i);
        base += 8;
    }
    orv::ModelData m;
    m.vertexBuffer = vb.Build();
    m.indexBuffer = ib.Build();
    m.material.diffuseColor = orv::Color4B(200, 190, 180, 255);
    m.createSpatialIndex();
    return m;
}

struct TileCache {
    svtest::TempDir dir{"tilebench"};
    std::shared_ptr<orv::TileSetInfo> info = std::make_shared<orv::TileSetInfo>();
    std::shared_ptr<orv::SFFTileSource> source;
    std::vector<orv::TileCoords> tiles;
    std::vector<std::string> files;

    TileCache() {
        info->layerId = 1;
        info->cacheFolder = dir.wsub("city/cache");
        info->namePrefix = L"bench";
        info->rootTileSize = 12800;
        source =
            std::make_shared<orv::SFFTileSource>(info, dir.wsub("city"), dir.wsub("res"),
                                                 std::vector<orv::TileCoords>{}, nullptr, false);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                tiles.emplace_back(kLevel, r, c);
        std::vector<std::string> variants;
        for (int v = 0; v < 16; ++v) {
            auto data = std::make_shared<orv::TileData>();
            data->models.push_back(Grid(0, 0, 8, 12.5f, orv::Color4B(90, 140, 60, 255)));
            data->models.push_back(Boxes(0, 0, v));
            source->saveTileData(tiles[v], data);
            variants.push_back(path(tiles[v]));
        }
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const std::string p = path(tiles[i]);
            if (i >= 16) {
                std::filesystem::create_directories(std::filesystem::path(p).parent_path());
                std::filesystem::copy_file(variants[i % 16], p,
                                           std::filesystem::copy_options::overwrite_existing);
            }
            files.push_back(p);
        }
    }

    std::string path(const orv::TileCoords& t) const {
        return dir.sub("city/cache/" + std::to_string(t.level) + "/" + std::to_string(t.row) +
                       "/bench_" + std::to_string(t.level) + "_" + std::to_string(t.row) + "_" +
                       std::to_string(t.column) + ".sff");
    }
};

TileCache& Cache() {
    static TileCache cache;
    return cache;
}

// The main cache of the last load. Its tiles are freed before the next load, untimed: freeing
// 10 000 tiles is no part of loading them (the peer keeps nothing to free either), and it
// would be timed on the benchmark's own thread after the loader is done.
std::unique_ptr<orv::MainCache>& LastCache() {
    static std::unique_ptr<orv::MainCache> cache;
    return cache;
}

void FreeLastCache() {
    LastCache().reset();
}

// The whole cache through a fresh main cache's loader thread.
void LoadThroughLoader() {
    TileCache& c = Cache();
    auto registry = std::make_shared<orv::TileSourceManager>();
    registry->registerTileSource(c.source, c.info);
    auto messenger = std::make_shared<orv::ThreadMessenger>();
    auto owned = std::make_unique<orv::MainCache>(int64_t(1) << 40, registry, messenger, nullptr);
    orv::MainCache& cache = *owned;
    orv::MainCache::StateInfo state;
    state.frame = 1;
    state.tilesInUse = std::make_shared<std::vector<orv::TileID>>();
    state.requests = std::make_shared<std::vector<orv::TileID>>();
    for (const orv::TileCoords& t : c.tiles)
        state.requests->push_back(orv::TileID(t, 1));
    cache.lock();
    cache.getLatestStatePipe()->write(state);
    messenger->syncRenderThread();
    cache.unlock();
    for (;;) {
        cache.lock();
        const std::size_t n = cache.loadedTileCount();
        cache.unlock();
        if (n == c.tiles.size())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    cache.stopThread();
    LastCache() = std::move(owned);
}

// Read each file whole and inflate its body (after the 4-byte "SFZ0" mark).
void ReadAndInflate() {
    std::vector<unsigned char> in, out(1 << 20);
    uint64_t total = 0;
    for (const std::string& file : Cache().files) {
        std::ifstream f(file, std::ios::binary);
        in.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        z_stream z{};
        inflateInit(&z);
        z.next_in = in.data() + 4;
        z.avail_in = uInt(in.size() - 4);
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            total += out.size() - z.avail_out;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            std::fprintf(stderr, "inflate failed on %s\n", file.c_str());
    }
    benchmark::DoNotOptimize(total);
}

void BM_LoadTileCache10k(benchmark::State& state) {
    Cache();
    svbench::Side subject{LoadThroughLoader, FreeLastCache};
    svbench::Side peer{ReadAndInflate};
    svbench::InterleavedOptions options;
    options.repetitions = 9;
    svbench::ReportInterleaved(state, "ReadAndInflatePeer", subject, peer, options);
    FreeLastCache();
}

BENCHMARK(BM_LoadTileCache10k)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

// The share of the loader itself: the same tiles read by the tile source in a plain loop on
// the calling thread, kept until the loop ends as the cache keeps them.
void ReadThroughSource() {
    TileCache& c = Cache();
    std::vector<std::shared_ptr<orv::TileData>> kept;
    kept.reserve(c.tiles.size());
    for (const orv::TileCoords& t : c.tiles)
        kept.push_back(c.source->loadTileData(t, true));
    benchmark::DoNotOptimize(kept.data());
}

void BM_LoadTileCache10kAgainstSourceLoop(benchmark::State& state) {
    Cache();
    svbench::Side subject{LoadThroughLoader, FreeLastCache};
    svbench::Side peer{ReadThroughSource};
    svbench::InterleavedOptions options;
    options.repetitions = 9;
    svbench::ReportInterleaved(state, "SourceLoopPeer", subject, peer, options);
    FreeLastCache();
}

BENCHMARK(BM_LoadTileCache10kAgainstSourceLoop)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
