// Coordinate transforms through svcore against plain PROJ on the same points, and the
// transform cache against the exact transform. Each benchmark reports its time per run as a
// ratio to the peer measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include <proj.h>

#include "svcore/DataArray.h"
#include "svcore/SRSCoordSys.h"
#include "svcore/SRSTransform.h"
#include "svcore/TfCache.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<orv::Vec<2, double>> Points(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(8.0, 10.0), lat(47.0, 49.0);
    std::vector<orv::Vec<2, double>> points(n);
    for (auto& p : points)
        p = orv::Vec<2, double>(lon(rng), lat(rng));
    return points;
}

// Seconds per run of plain PROJ on the points (the peer).
double ProjSeconds(const std::vector<orv::Vec<2, double>>& points, int runs) {
    PJ_CONTEXT* ctx = proj_context_create();
    proj_context_set_enable_network(ctx, 0);
    PJ* op = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:32632", nullptr);
    PJ* norm = proj_normalize_for_visualization(ctx, op);
    double sink = 0;
    auto t0 = Clock::now();
    for (int r = 0; r < runs; ++r)
        for (const auto& p : points) {
            PJ_COORD c = proj_trans(norm, PJ_FWD, proj_coord(p.x(), p.y(), 0, HUGE_VAL));
            sink += c.xy.x;
        }
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count() / runs;
    benchmark::DoNotOptimize(sink);
    proj_destroy(norm);
    proj_destroy(op);
    proj_context_destroy(ctx);
    return seconds;
}

void BM_SRSTransformPoints(benchmark::State& state) {
    const auto points = Points(10000);
    auto t = orv::SRSTransform::Create(L"LL84", L"UTM84-32N");
    const double peer = ProjSeconds(points, 3);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto work = points;
        auto t0 = Clock::now();
        t->Transform(orv::IDataArray<orv::Vec<2, double>>(work));
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++runs;
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(points.size()) * state.iterations());
    state.counters["ratio_vs_proj_trans"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_SRSTransformPoints)->Unit(benchmark::kMillisecond);

void BM_TfCachePoints(benchmark::State& state) {
    const auto points = Points(10000);
    auto t = orv::SRSTransform::Create(L"LL84", L"UTM84-32N");
    double exact = 0;
    {
        auto work = points;
        auto t0 = Clock::now();
        t->Transform(orv::IDataArray<orv::Vec<2, double>>(work));
        exact = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    orv::TfCache cache(
        orv::BBox<2, double>(orv::Vec<2, double>(8, 47), orv::Vec<2, double>(10, 49)), 0.001,
        t.get(), 0);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto work = points;
        auto t0 = Clock::now();
        for (auto& p : work)
            cache.transform(p);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++runs;
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(points.size()) * state.iterations());
    state.counters["ratio_vs_exact_transform"] = (total / double(runs)) / exact;
}
BENCHMARK(BM_TfCachePoints)->Unit(benchmark::kMillisecond);

void BM_CreateCached(benchmark::State& state) {
    orv::SRSCoordSys::Create(L"EPSG:32632");
    // Peer: PROJ making the system from its database each time.
    PJ_CONTEXT* ctx = proj_context_create();
    const int peerRuns = 50;
    auto p0 = Clock::now();
    for (int i = 0; i < peerRuns; ++i)
        proj_destroy(proj_create_from_database(ctx, "EPSG", "32632", PJ_CATEGORY_CRS, 0, nullptr));
    const double peer = std::chrono::duration<double>(Clock::now() - p0).count() / peerRuns;
    proj_context_destroy(ctx);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto cs = orv::SRSCoordSys::Create(L"EPSG:32632");
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        ++runs;
        benchmark::DoNotOptimize(cs.get());
    }
    state.counters["ratio_vs_proj_create"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_CreateCached);

} // namespace
