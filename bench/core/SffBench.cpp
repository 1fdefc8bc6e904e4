// SFF reading and writing against plain zlib on the same bytes, and ray picking
// through the hierarchy against testing every triangle. Each benchmark reports
// its time as a ratio to the peer measured in the same run.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <chrono>
#include <random>
#include <vector>

#include <zlib.h>

#include "svcore/Bvh.h"
#include "svcore/SffReadCallback.h"
#include "svcore/SffReader.h"
#include "svcore/SffStream.h"
#include "svcore/SffWriter.h"

namespace {

class MemorySink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<unsigned char> bytes;
};

struct Counter : sff_read_callback {
    uint64_t vertices = 0, indices = 0;
    void vertices_3f(const float*, unsigned n) override { vertices += n; }
    void faces(const uint32_t*, unsigned n) override { indices += n; }
};

struct TileData {
    std::vector<float> xyz;
    std::vector<uint32_t> faces;
    TileData() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-100, 100);
        xyz.resize(3000 * 180);
        faces.resize(3000 * 90);
        for (auto& v : xyz)
            v = u(rng);
        for (auto& f : faces)
            f = rng() % 60;
    }
};

// A tile-like file: many small meshes with positions, normals and faces.
std::vector<unsigned char> makeTile(bool compress) {
    static const TileData data;
    MemorySink sink;
    sink.bytes.reserve(4 << 20);
    {
        sff_writer w(sink, compress);
        w.begin_model();
        for (int m = 0; m < 3000; ++m) {
            const float* xyz = &data.xyz[180 * std::size_t(m)];
            w.begin_node(m);
            w.begin_mesh(0);
            w.vertices_3f(xyz, 60);
            w.normals_3f(xyz, 60);
            w.faces(&data.faces[90 * std::size_t(m)], 90);
            w.end_object();
            w.end_object();
        }
        w.end_object();
    }
    return sink.bytes;
}

template <class F> double secondsPerRun(F&& f, int runs) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_SffReadCompressed(benchmark::State& state) {
    const auto z = makeTile(true);
    const auto plain = makeTile(false);
    std::vector<unsigned char> out(plain.size());
    // Peer: zlib inflating the same body into memory.
    const double peer = secondsPerRun(
        [&] {
            uLongf n = uLongf(out.size());
            uncompress(out.data(), &n, z.data() + 4, uLong(z.size() - 4));
            benchmark::DoNotOptimize(out.data());
        },
        20);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sff_buff_is in(z.data(), int(z.size()));
        sff_reader reader(&in);
        Counter c;
        reader.read(c);
        benchmark::DoNotOptimize(c.vertices);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.SetBytesProcessed(int64_t(plain.size()) * state.iterations());
    state.counters["ratio_vs_zlib_inflate"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_SffReadCompressed)->Unit(benchmark::kMillisecond);

void BM_SffWriteCompressed(benchmark::State& state) {
    const auto plain = makeTile(false);
    std::vector<unsigned char> out(compressBound(uLong(plain.size())));
    // Peer: zlib compressing the same body at the default level.
    const double peer = secondsPerRun(
        [&] {
            uLongf n = uLongf(out.size());
            compress2(out.data(), &n, plain.data() + 4, uLong(plain.size() - 4),
                      Z_DEFAULT_COMPRESSION);
            benchmark::DoNotOptimize(out.data());
        },
        5);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(makeTile(true).size());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.counters["ratio_vs_zlib_compress"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_SffWriteCompressed)->Unit(benchmark::kMillisecond);

struct Tri : fdo::bvh_primitive_intersector {
    const std::vector<float>& p;
    explicit Tri(const std::vector<float>& v) : p(v) {}
    bool intersect(int t, const fdo::bvh_ray& ray, float r[3]) const override {
        const float* a = &p[9 * t];
        const float e1[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
        const float e2[3] = {a[6] - a[0], a[7] - a[1], a[8] - a[2]};
        const float* d = &ray.direction.x;
        const float q0[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                             d[0] * e2[1] - d[1] * e2[0]};
        const float det = e1[0] * q0[0] + e1[1] * q0[1] + e1[2] * q0[2];
        if (det > -1e-10f && det < 1e-10f)
            return false;
        const float s[3] = {ray.origin.x - a[0], ray.origin.y - a[1], ray.origin.z - a[2]};
        const float u = (s[0] * q0[0] + s[1] * q0[1] + s[2] * q0[2]) / det;
        if (u < 0 || u > 1)
            return false;
        const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                            s[0] * e1[1] - s[1] * e1[0]};
        const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        if (v < 0 || u + v > 1)
            return false;
        r[0] = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        r[1] = u;
        r[2] = v;
        return r[0] >= 0;
    }
};

void BM_BvhPick(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-500, 500), o(-2, 2), d(-1, 1);
    std::vector<float> p;
    std::vector<int> tris;
    for (int t = 0; t < n; ++t) {
        const float c[3] = {u(rng), u(rng), u(rng) / 10};
        for (int k = 0; k < 3; ++k) {
            p.insert(p.end(), {c[0] + o(rng), c[1] + o(rng), c[2] + o(rng)});
            tris.push_back(3 * t + k);
        }
    }
    fdo::simple_primitive_iterator it(p.data(), 12, tris.data(), n);
    fdo::bvh h;
    h.build(it);
    const Tri isect(p);
    std::vector<fdo::bvh_ray> rays(256);
    for (auto& r : rays) {
        r.origin = {u(rng), u(rng), 200, 0};
        r.direction = {d(rng) * 0.2f, d(rng) * 0.2f, -1, 0};
        r.inv_direction = {1 / r.direction.x, 1 / r.direction.y, 1 / r.direction.z, 0};
    }
    // Peer: testing every triangle.
    const double peer = secondsPerRun(
        [&] {
            for (const auto& r : rays) {
                fdo::bvh_hit hit;
                hit.distance = FLT_MAX;
                for (int t = 0; t < n; ++t) {
                    float res[3];
                    if (isect.intersect(t, r, res) && res[0] < hit.distance)
                        hit.distance = res[0];
                }
                benchmark::DoNotOptimize(hit.distance);
            }
        },
        3);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& r : rays) {
            fdo::bvh_hit hit;
            hit.distance = FLT_MAX;
            h.intersect(hit, r, isect);
            benchmark::DoNotOptimize(hit.distance);
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.SetItemsProcessed(int64_t(rays.size()) * state.iterations());
    state.counters["ratio_vs_every_triangle"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_BvhPick)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
