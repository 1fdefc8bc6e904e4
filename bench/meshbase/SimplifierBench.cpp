// Simplifying a 1 M-triangle terrain mesh to about 10 % of its triangles, against
// meshoptimizer's meshopt_simplify on the same mesh in the same run. Ours takes an error
// threshold that keeps about 10 % of the triangles; the peer gets the triangle count ours
// reached as its target. After the timings the triangle counts and
// the geometric error of both results are printed side by side: a sampled symmetric
// Hausdorff distance to the original surface.
//
// The machine may be busy: both are timed the same way in the same benchmark (the calling
// thread's CPU time of one call, result copies excluded), in five repetitions of each that
// alternate, and the ratio is the median of the ratios of neighbouring repetitions. Every run
// records the load average of the last minute at its end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <meshoptimizer.h>

#include "svbench/Interleaved.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshSimplifier.h"

namespace {

using V3 = orv::Vec<3, double>;
constexpr unsigned Side = 708; // 707 x 707 squares, 999 698 triangles

double Height(double x, double y) {
    return 12.0 * std::sin(x / 37.0) * std::cos(y / 53.0) + 4.0 * std::sin((x + 2 * y) / 11.0);
}

struct Terrain {
    orv::TriangleMesh mesh;
    std::vector<float> xyz;
    Terrain() {
        for (unsigned y = 0; y < Side; ++y)
            for (unsigned x = 0; x < Side; ++x)
                mesh.positions.push_back(V3(x, y, Height(x, y)));
        for (unsigned y = 0; y + 1 < Side; ++y)
            for (unsigned x = 0; x + 1 < Side; ++x) {
                const unsigned a = y * Side + x, b = a + 1, c = a + Side, d = c + 1;
                for (unsigned i : {a, b, d, a, d, c})
                    mesh.indices.push_back(i);
            }
        for (std::uint32_t i = 0; i < mesh.positions.size(); ++i)
            for (int k = 0; k < 3; ++k)
                xyz.push_back(static_cast<float>(mesh.positions[i][k]));
    }
};

const Terrain& TheTerrain() {
    static const Terrain terrain;
    return terrain;
}

// The error threshold that keeps about a tenth of the triangles of this terrain (measured:
// 0.3 keeps 11.0 %, 0.5 keeps 9.2 %); a search would cost a dozen full runs.
double Threshold() {
    return 0.4;
}

// Point-to-surface distances over a bucket grid of triangles in x/y (the meshes are height
// fields, so the nearest surface point lies within a cell or two of a sample).
class Surface {
public:
    Surface(const std::vector<V3>& p, const std::vector<unsigned>& idx) : m_p(p), m_idx(idx) {
        m_cells.resize(std::size_t(Cells) * Cells);
        for (unsigned t = 0; t < idx.size() / 3; ++t) {
            double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
            for (int k = 0; k < 3; ++k) {
                const V3& v = p[idx[3 * t + k]];
                x0 = std::min(x0, v[0]), y0 = std::min(y0, v[1]);
                x1 = std::max(x1, v[0]), y1 = std::max(y1, v[1]);
            }
            for (int cy = Cell(y0); cy <= Cell(y1); ++cy)
                for (int cx = Cell(x0); cx <= Cell(x1); ++cx)
                    m_cells[std::size_t(cy) * Cells + cx].push_back(t);
        }
    }
    double distance(const V3& q) const {
        double best = DBL_MAX;
        const int cx = Cell(q[0]), cy = Cell(q[1]);
        for (int y = std::max(0, cy - 1); y <= std::min(Cells - 1, cy + 1); ++y)
            for (int x = std::max(0, cx - 1); x <= std::min(Cells - 1, cx + 1); ++x)
                for (unsigned t : m_cells[std::size_t(y) * Cells + x])
                    best =
                        std::min(best, TriangleDistance(q, m_p[m_idx[3 * t]], m_p[m_idx[3 * t + 1]],
                                                        m_p[m_idx[3 * t + 2]]));
        return best;
    }

private:
    static constexpr int Cells = 177; // 4 units a cell
    static int Cell(double v) { return std::clamp(int(v / 4.0), 0, Cells - 1); }

    static double TriangleDistance(const V3& p, const V3& a, const V3& b, const V3& c) {
        // Closest point on a triangle (the region tests of Ericson's book).
        const V3 ab = b - a, ac = c - a, ap = p - a;
        const double d1 = ab.dot(ap), d2 = ac.dot(ap);
        if (d1 <= 0 && d2 <= 0)
            return p.distance(a);
        const V3 bp = p - b;
        const double d3 = ab.dot(bp), d4 = ac.dot(bp);
        if (d3 >= 0 && d4 <= d3)
            return p.distance(b);
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return p.distance(V3(a + ab * (d1 / (d1 - d3))));
        const V3 cp = p - c;
        const double d5 = ab.dot(cp), d6 = ac.dot(cp);
        if (d6 >= 0 && d5 <= d6)
            return p.distance(c);
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return p.distance(V3(a + ac * (d2 / (d2 - d6))));
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            return p.distance(V3(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
        const double denom = 1.0 / (va + vb + vc);
        return p.distance(V3(a + ab * (vb * denom) + ac * (vc * denom)));
    }

    const std::vector<V3>& m_p;
    const std::vector<unsigned>& m_idx;
    std::vector<std::vector<unsigned>> m_cells;
};

// Largest distance over random points of each surface to the other one.
double SampledHausdorff(const std::vector<V3>& pa, const std::vector<unsigned>& ia,
                        const std::vector<V3>& pb, const std::vector<unsigned>& ib) {
    const Surface a(pa, ia), b(pb, ib);
    std::mt19937 rng(5);
    auto side = [&](const std::vector<V3>& p, const std::vector<unsigned>& idx,
                    const Surface& other) {
        std::uniform_int_distribution<std::size_t> pick(0, idx.size() / 3 - 1);
        std::uniform_real_distribution<double> u(0, 1);
        double worst = 0;
        for (int s = 0; s < 100000; ++s) {
            const std::size_t t = pick(rng);
            double r1 = u(rng), r2 = u(rng);
            if (r1 + r2 > 1)
                r1 = 1 - r1, r2 = 1 - r2;
            const V3 &x = p[idx[3 * t]], &y = p[idx[3 * t + 1]], &z = p[idx[3 * t + 2]];
            const V3 q(x + (y - x) * r1 + (z - x) * r2);
            worst = std::max(worst, other.distance(q));
        }
        return worst;
    };
    return std::max(side(pa, ia, b), side(pb, ib, a));
}

struct Results {
    std::size_t oursTriangles = 0, peerTriangles = 0;
    std::vector<V3> oursPositions;
    std::vector<unsigned> oursIndices, peerIndices;
};
Results g_results;

double LoadAverage() {
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

// Our result, and with it the peer's target: the peer may come first in an interleaved run.
void SimplifyOurs(const Terrain& t, double threshold) {
    orv::TriangleMesh out;
    orv::TriangleMeshSimplifier::SimplifyMesh(t.mesh, threshold, out);
    g_results.oursTriangles = out.indices.size() / 3;
    g_results.oursPositions.assign(out.positions.data(), out.positions.end());
    g_results.oursIndices.assign(out.indices.data(), out.indices.end());
}

void BM_Simplify(benchmark::State& state) {
    const Terrain& t = TheTerrain();
    const double threshold = Threshold();
    if (!g_results.oursTriangles)
        SimplifyOurs(t, threshold);
    const std::size_t target = g_results.oursTriangles * 3;

    // The copies of each result, and freeing ours, happen untimed before the next call (the
    // peer writes into a ready buffer), and once more after the last.
    std::unique_ptr<orv::TriangleMesh> ours;
    auto keepOurs = [&] {
        if (!ours)
            return;
        g_results.oursTriangles = ours->indices.size() / 3;
        g_results.oursPositions.assign(ours->positions.data(), ours->positions.end());
        g_results.oursIndices.assign(ours->indices.data(), ours->indices.end());
        ours.reset();
    };
    const svbench::Side subject{[&] {
                                    ours = std::make_unique<orv::TriangleMesh>();
                                    orv::TriangleMeshSimplifier::SimplifyMesh(t.mesh, threshold,
                                                                              *ours);
                                },
                                keepOurs};

    std::vector<unsigned> out(t.mesh.indices.size());
    std::size_t peerIndices = 0;
    auto keepPeer = [&] {
        g_results.peerIndices.assign(out.begin(), out.begin() + std::ptrdiff_t(peerIndices));
        g_results.peerTriangles = peerIndices / 3;
    };
    const svbench::Side peer{[&] {
                                 float error = 0;
                                 peerIndices = meshopt_simplify(
                                     out.data(), t.mesh.indices.data(), t.mesh.indices.size(),
                                     t.xyz.data(), t.mesh.positions.size(), 3 * sizeof(float),
                                     target, FLT_MAX, 0, &error);
                             },
                             keepPeer};

    // Each call takes most of a second or more, on this thread alone.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "MeshoptPeer", subject, peer, options);
    keepOurs();
    keepPeer();
    state.counters["triangles"] = double(g_results.oursTriangles);
    state.counters["peer_triangles"] = double(g_results.peerTriangles);
    state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_Simplify)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

// The error report, after both ran (called from the program's main).
void ReportSimplifierErrors() {
    if (!g_results.oursTriangles || !g_results.peerTriangles)
        return;
    const Terrain& t = TheTerrain();
    const std::vector<V3> original(t.mesh.positions.data(), t.mesh.positions.end());
    const std::vector<unsigned> originalIndices(t.mesh.indices.data(), t.mesh.indices.end());
    const double ours =
        SampledHausdorff(g_results.oursPositions, g_results.oursIndices, original, originalIndices);
    const double peer =
        SampledHausdorff(original, g_results.peerIndices, original, originalIndices);
    std::printf("simplification to %zu of %zu triangles: sampled Hausdorff distance %.4f "
                "(meshopt_simplify, %zu triangles: %.4f)\n",
                g_results.oursTriangles, originalIndices.size() / 3, ours, g_results.peerTriangles,
                peer);
}
