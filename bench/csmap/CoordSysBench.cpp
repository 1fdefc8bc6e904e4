// Coordinate transforms through svcore against plain PROJ on the same points, the transform
// cache against the exact transform, and a coordinate system made through the cache against
// PROJ making it from its database. Subject and peer run on the benchmark's thread, timed
// interleaved and warm in the same benchmark; the ratio is printed after the table.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <malloc.h>
#include <proj.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/coordsys/TfCache.h"
#include "svcore/runtime/DataArray.h"

namespace {

std::vector<orv::Vec<2, double>> Points(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(8.0, 10.0), lat(47.0, 49.0);
    std::vector<orv::Vec<2, double>> points(n);
    for (auto& p : points)
        p = orv::Vec<2, double>(lon(rng), lat(rng));
    return points;
}

// Plain PROJ from geographic WGS 84 to UTM zone 32N, in longitude/latitude order.
class ProjTransform {
public:
    ProjTransform() {
        proj_context_set_enable_network(m_ctx, 0);
        m_op = proj_create_crs_to_crs(m_ctx, "EPSG:4326", "EPSG:32632", nullptr);
        m_norm = proj_normalize_for_visualization(m_ctx, m_op);
    }
    ~ProjTransform() {
        proj_destroy(m_norm);
        proj_destroy(m_op);
        proj_context_destroy(m_ctx);
    }
    ProjTransform(const ProjTransform&) = delete;
    ProjTransform& operator=(const ProjTransform&) = delete;
    void transform(std::vector<orv::Vec<2, double>>& points) const {
        for (auto& p : points) {
            const PJ_COORD c = proj_trans(m_norm, PJ_FWD, proj_coord(p.x(), p.y(), 0, HUGE_VAL));
            p = orv::Vec<2, double>(c.xy.x, c.xy.y);
        }
    }

private:
    PJ_CONTEXT* m_ctx = proj_context_create();
    PJ* m_op = nullptr;
    PJ* m_norm = nullptr;
};

void BM_SRSTransformPoints(benchmark::State& state) {
    const auto points = Points(10000);
    auto t = orv::SRSTransform::Create(L"LL84", L"UTM84-32N");
    const ProjTransform proj;
    std::vector<orv::Vec<2, double>> work;
    const svbench::Side subject{[&] {
                                    t->Transform(orv::IDataArray<orv::Vec<2, double>>(work));
                                    benchmark::DoNotOptimize(work.data());
                                },
                                [&] { work = points; }};
    const svbench::Side peer{[&] {
                                 proj.transform(work);
                                 benchmark::DoNotOptimize(work.data());
                             },
                             [&] { work = points; }};
    svbench::ReportInterleaved(state, "ProjTransPeer", subject, peer, svbench::OnThisThread());
    state.SetItemsProcessed(int64_t(points.size()));
}
BENCHMARK(BM_SRSTransformPoints)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

// Points along lines: 100 walks of 100 vertices about 50 m apart, as the vertices of the
// geometries a cache transforms arrive.
std::vector<orv::Vec<2, double>> LinePoints(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(8.0, 10.0), lat(47.0, 49.0), step(-0.0005, 0.0005);
    std::vector<orv::Vec<2, double>> points(n);
    for (size_t i = 0; i < n; ++i) {
        if (i % 100 == 0)
            points[i] = orv::Vec<2, double>(lon(rng), lat(rng));
        else
            points[i] =
                orv::Vec<2, double>(points[i - 1].x() + step(rng), points[i - 1].y() + step(rng));
    }
    return points;
}

// Arguments: the tolerance in millimetres; 0 for points spread at random over the cache's
// rectangle, 1 for points along lines.
void BM_TfCachePoints(benchmark::State& state) {
    const auto points = state.range(1) ? LinePoints(10000) : Points(10000);
    auto t = orv::SRSTransform::Create(L"LL84", L"UTM84-32N");
    orv::TfCache cache(
        orv::BBox<2, double>(orv::Vec<2, double>(8, 47), orv::Vec<2, double>(10, 49)),
        double(state.range(0)) * 0.001, t.get(), 0);
    std::vector<orv::Vec<2, double>> work;
    const svbench::Side subject{[&] {
                                    for (auto& p : work)
                                        cache.transform(p);
                                    benchmark::DoNotOptimize(work.data());
                                },
                                [&] { work = points; }};
    const svbench::Side peer{[&] {
                                 t->Transform(orv::IDataArray<orv::Vec<2, double>>(work));
                                 benchmark::DoNotOptimize(work.data());
                             },
                             [&] { work = points; }};
    // The first call builds the tree, some fifty times the cost of a lookup pass: a second
    // warm-up call sizes the repetitions by the lookups, so that the cache, like its peer, is
    // timed over a repetition of many calls rather than two.
    svbench::InterleavedOptions options = svbench::OnThisThread();
    options.warmups = 2;
    svbench::ReportInterleaved(state, "ExactTransformPeer", subject, peer, options);
    state.SetItemsProcessed(int64_t(points.size()));
    state.counters["nodes"] = double(cache.nodeCount());
}
BENCHMARK(BM_TfCachePoints)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

void BM_CreateCached(benchmark::State& state) {
    orv::SRSCoordSys::Create(L"EPSG:32632");
    PJ_CONTEXT* ctx = proj_context_create();
    const svbench::Side subject{[&] {
        auto cs = orv::SRSCoordSys::Create(L"EPSG:32632");
        benchmark::DoNotOptimize(cs.get());
    }};
    const svbench::Side peer{[&] {
        proj_destroy(proj_create_from_database(ctx, "EPSG", "32632", PJ_CATEGORY_CRS, 0, nullptr));
    }};
    svbench::ReportInterleaved(state, "ProjCreatePeer", subject, peer, svbench::OnThisThread());
    proj_context_destroy(ctx);
}
BENCHMARK(BM_CreateCached)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The allocator keeps its heap and serves large blocks from it, instead of giving memory
    // back and mapping large blocks anew by thresholds it moves as the program runs: making
    // a coordinate system is mostly allocation, and with those moves PROJ's side took 1.2 or
    // 1.4 us a call by turns, in stretches, and the ratio moved by a fifth between runs.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return svbench::RunWithRatios(argc, argv);
}
