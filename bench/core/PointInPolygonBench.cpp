// Point-in-polygon tests on a 10,000-vertex polygon for 1,000,000 points, through the edge
// index of the checker, against a GEOS prepared geometry on the same points, timed interleaved
// and warm in the same benchmark.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <geos_c.h>

#include "svbench/Interleaved.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/geometry/PointInPolygonChecker.h"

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

// GEOS's prepared polygon, made once as the checker is.
struct GeosPolygon {
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSGeometry* polygon = nullptr;
    const GEOSPreparedGeometry* prepared = nullptr;
    explicit GeosPolygon(const std::vector<double>& ring) {
        const unsigned n = static_cast<unsigned>(ring.size() / 2);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, n, 2);
        for (unsigned i = 0; i < n; ++i)
            GEOSCoordSeq_setXY_r(ctx, seq, i, ring[2 * i], ring[2 * i + 1]);
        polygon = GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0);
        prepared = GEOSPrepare_r(ctx, polygon);
    }
    ~GeosPolygon() {
        GEOSPreparedGeom_destroy_r(ctx, prepared);
        GEOSGeom_destroy_r(ctx, polygon);
        GEOS_finish_r(ctx);
    }
    GeosPolygon(const GeosPolygon&) = delete;
    GeosPolygon& operator=(const GeosPolygon&) = delete;
};

void BM_PointInPolygon(benchmark::State& state) {
    const Scene& s = scene();
    auto g = std::make_shared<orv::GeometryBuffer>(Vertices + 1, FdoDimensionality_XY, true);
    g->MoveTo(s.ring[0], s.ring[1]);
    for (size_t i = 2; i < s.ring.size(); i += 2)
        g->LineTo(s.ring[i], s.ring[i + 1]);
    g->SetGeometryType(FdoGeometryType_Polygon);
    g->RecomputeBBox();
    orv::PointInPolygonChecker checker(g);
    const GeosPolygon geos(s.ring);
    int inside = 0, geosInside = 0;
    const svbench::Side subject{[&] {
        inside = 0;
        for (const auto& p : s.points)
            inside += checker.PointInPolygon(p);
        benchmark::DoNotOptimize(inside);
    }};
    const svbench::Side peer{[&] {
        geosInside = 0;
        for (const auto& p : s.points) {
            GEOSGeometry* point = GEOSGeom_createPointFromXY_r(geos.ctx, p[0], p[1]);
            geosInside += GEOSPreparedContains_r(geos.ctx, geos.prepared, point) == 1;
            GEOSGeom_destroy_r(geos.ctx, point);
        }
    }};
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    options.repetitions = 7;
    svbench::ReportInterleaved(state, "GeosPreparedPeer", subject, peer, options);
    state.SetItemsProcessed(int64_t(Points));
    state.counters["inside_differs_from_geos"] = std::abs(inside - geosInside);
}
BENCHMARK(BM_PointInPolygon)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
