// Polyline clipping and Douglas-Peucker generalisation of a million-vertex line against
// GEOS's rectangle clip and simplification of the same line, timed interleaved and warm in the
// same benchmark.

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <random>

#include "svbench/Interleaved.h"
#include "svcore/geometry/GeometryBuffer.h"

namespace {

const int kVertices = 1000000;

struct Line {
    orv::GeometryBuffer buffer{kVertices, FdoDimensionality_XY, true};
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSGeometry* geos = nullptr;

    Line() {
        std::mt19937 rng(11);
        std::normal_distribution<double> step(0.0, 1.0);
        GEOSCoordSequence* cs = GEOSCoordSeq_create_r(ctx, kVertices, 2);
        double x = 0, y = 0;
        buffer.SetGeometryType(FdoGeometryType_LineString);
        for (int i = 0; i < kVertices; ++i) {
            x += step(rng);
            y += step(rng);
            buffer.AddPoint(i == 0, x, y, 0.0);
            GEOSCoordSeq_setXY_r(ctx, cs, static_cast<unsigned>(i), x, y);
        }
        geos = GEOSGeom_createLineString_r(ctx, cs);
        buffer.RecomputeBBox();
    }
    ~Line() {
        GEOSGeom_destroy_r(ctx, geos);
        GEOS_finish_r(ctx);
    }
    // The middle half of the line's extent on each axis.
    orv::BBox<2, double> Box() const {
        const auto b = buffer.GetBBox2d();
        const auto c = b.center();
        const double hx = (b.maximum()[0] - b.minimum()[0]) / 4;
        const double hy = (b.maximum()[1] - b.minimum()[1]) / 4;
        return orv::BBox<2, double>(orv::Vec<2, double>(c[0] - hx, c[1] - hy),
                                    orv::Vec<2, double>(c[0] + hx, c[1] + hy));
    }
};

Line& TheLine() {
    static Line line;
    return line;
}

void BM_ClipPolyline(benchmark::State& state) {
    Line& line = TheLine();
    const auto box = line.Box();
    const svbench::Side subject{[&] {
        LineBuffer out(kVertices, FdoDimensionality_XY, true);
        line.buffer.ClipPolyline(&out, box);
        benchmark::DoNotOptimize(out.point_count());
    }};
    const svbench::Side peer{[&] {
        GEOSGeometry* g = GEOSClipByRect_r(line.ctx, line.geos, box.minimum()[0], box.minimum()[1],
                                           box.maximum()[0], box.maximum()[1]);
        GEOSGeom_destroy_r(line.ctx, g);
    }};
    svbench::ReportInterleaved(state, "GeosClipByRectPeer", subject, peer, svbench::OnThisThread());
    state.SetItemsProcessed(std::int64_t(kVertices));
}
BENCHMARK(BM_ClipPolyline)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_Generalize(benchmark::State& state) {
    Line& line = TheLine();
    const double tolerance = static_cast<double>(state.range(0));
    const svbench::Side subject{[&] {
        LineBuffer out(8, FdoDimensionality_XY, true);
        line.buffer.Generalize(&out, tolerance);
        benchmark::DoNotOptimize(out.point_count());
    }};
    const svbench::Side peer{[&] {
        GEOSGeometry* g = GEOSSimplify_r(line.ctx, line.geos, tolerance);
        GEOSGeom_destroy_r(line.ctx, g);
    }};
    svbench::ReportInterleaved(state, "GeosSimplifyPeer", subject, peer, svbench::OnThisThread());
    state.SetItemsProcessed(std::int64_t(kVertices));
}
BENCHMARK(BM_Generalize)
    ->Arg(1)
    ->Arg(10)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace
