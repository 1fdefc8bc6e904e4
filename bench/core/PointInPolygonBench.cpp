// Point-in-polygon tests on a 10,000-vertex polygon for 1,000,000 points, through the edge
// index of the checker, against a GEOS prepared geometry measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <geos_c.h>

#include "svcore/GeometryBuffer.h"
#include "svcore/PointInPolygonChecker.h"

namespace {

constexpr int Vertices = 10000;
constexpr int Points = 1000000;

struct Scene {
    std::vector<double> ring; // x, y pairs, closed
    std::vector<orv::Vec2d> points;
    Scene() {
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> radius(600, 1000), coord(-1000, 1000);
        for (int i = 0; i < Vertices; ++i) {
            const double a = 2 * M_PI * i / Vertices, r = radius(rng);
            ring.push_back(r * std::cos(a));
            ring.push_back(r * std::sin(a));
        }
        ring.push_back(ring[0]);
        ring.push_back(ring[1]);
        points.reserve(Points);
        for (int i = 0; i < Points; ++i)
            points.emplace_back(coord(rng), coord(rng));
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

// Seconds per pass of GEOS prepared contains over every point.
double geosPass(int& inside) {
    const Scene& s = scene();
    GEOSContextHandle_t ctx = GEOS_init_r();
    const unsigned n = static_cast<unsigned>(s.ring.size() / 2);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, n, 2);
    for (unsigned i = 0; i < n; ++i)
        GEOSCoordSeq_setXY_r(ctx, seq, i, s.ring[2 * i], s.ring[2 * i + 1]);
    GEOSGeometry* polygon =
        GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0);
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(ctx, polygon);
    const auto t0 = std::chrono::steady_clock::now();
    inside = 0;
    for (const auto& p : s.points) {
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(ctx, p[0], p[1]);
        inside += GEOSPreparedContains_r(ctx, prepared, point) == 1;
        GEOSGeom_destroy_r(ctx, point);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    GEOSPreparedGeom_destroy_r(ctx, prepared);
    GEOSGeom_destroy_r(ctx, polygon);
    GEOS_finish_r(ctx);
    return seconds;
}

void BM_PointInPolygon(benchmark::State& state) {
    const Scene& s = scene();
    auto g = std::make_shared<orv::GeometryBuffer>(Vertices + 1, FdoDimensionality_XY, true);
    g->MoveTo(s.ring[0], s.ring[1]);
    for (size_t i = 2; i < s.ring.size(); i += 2)
        g->LineTo(s.ring[i], s.ring[i + 1]);
    g->SetGeometryType(FdoGeometryType_Polygon);
    g->RecomputeBBox();
    orv::PointInPolygonChecker checker(g);
    int geosInside = 0;
    const double peer = geosPass(geosInside);
    double total = 0;
    int runs = 0, inside = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        inside = 0;
        for (const auto& p : s.points)
            inside += checker.PointInPolygon(p);
        benchmark::DoNotOptimize(inside);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.SetItemsProcessed(int64_t(Points) * state.iterations());
    state.counters["ratio_vs_geos_prepared"] = (total / double(runs)) / peer;
    state.counters["inside_differs_from_geos"] = std::abs(inside - geosInside);
}
BENCHMARK(BM_PointInPolygon)->Unit(benchmark::kMillisecond);

} // namespace
