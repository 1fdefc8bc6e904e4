// SFF reading and writing against plain zlib on the same bytes, and ray picking through the
// hierarchy of a tile file against testing every triangle. Each is timed interleaved with its
// peer in the same benchmark, by the calling thread's CPU time; the program's main prints its
// time as a multiple of its peer's.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "svbench/Interleaved.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SFF2BVH.h"
#include "svcore/sff/SffReadCallback.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svtest/TempDir.h"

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

// Reading a compressed tile against zlib inflating the same body into memory.
void BM_SffReadCompressed(benchmark::State& state) {
    const auto z = makeTile(true);
    std::vector<unsigned char> out(makeTile(false).size());
    const svbench::Side subject{[&] {
        sff_buff_is in(z.data(), int(z.size()));
        sff_reader reader(&in);
        Counter c;
        reader.read(c);
        benchmark::DoNotOptimize(c.vertices);
    }};
    const svbench::Side peer{[&] {
        uLongf n = uLongf(out.size());
        uncompress(out.data(), &n, z.data() + 4, uLong(z.size() - 4));
        benchmark::DoNotOptimize(out.data());
    }};
    svbench::ReportInterleaved(state, "ZlibInflatePeer", subject, peer, svbench::OnThisThread());
    state.SetBytesProcessed(int64_t(out.size()));
}
BENCHMARK(BM_SffReadCompressed)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

// Writing a compressed tile against zlib compressing the same body at the default level.
void BM_SffWriteCompressed(benchmark::State& state) {
    const auto plain = makeTile(false);
    std::vector<unsigned char> out(compressBound(uLong(plain.size())));
    const svbench::Side subject{[] { benchmark::DoNotOptimize(makeTile(true).size()); }};
    const svbench::Side peer{[&] {
        uLongf n = uLongf(out.size());
        compress2(out.data(), &n, plain.data() + 4, uLong(plain.size() - 4), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }};
    svbench::ReportInterleaved(state, "ZlibCompressPeer", subject, peer, svbench::OnThisThread());
}
BENCHMARK(BM_SffWriteCompressed)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

// A tile file of n triangles scattered over a region, read back into the picking structure
// the library builds from it, and 256 rays looking down onto it.
struct PickScene {
    explicit PickScene(int n) {
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> u(-500, 500), o(-2, 2), d(-1, 1);
        std::vector<float> p;
        std::vector<uint32_t> faces;
        for (int t = 0; t < n; ++t) {
            const float c[3] = {u(rng), u(rng), u(rng) / 10};
            for (int k = 0; k < 3; ++k) {
                p.insert(p.end(), {c[0] + o(rng), c[1] + o(rng), c[2] + o(rng)});
                faces.push_back(uint32_t(3 * t + k));
            }
        }
        svtest::TempDir dir("svbench");
        const std::string file = dir.sub("pick.sff");
        {
            sff_file_os out(file.c_str());
            sff_writer w(out, false);
            w.begin_model();
            w.begin_mesh(0);
            w.vertices_3f(p.data(), unsigned(p.size() / 3));
            w.faces(faces.data(), unsigned(faces.size()));
            w.end_object();
            w.end_object();
        }
        tile = std::make_unique<orv::SFF2BVH>(svtest::WidenUtf8(file));
        triangles = n;
        rays.resize(256);
        for (auto& r : rays) {
            r.origin = {u(rng), u(rng), 200, 0};
            r.direction = {d(rng) * 0.2f, d(rng) * 0.2f, -1, 0};
            r.inv_direction = {1 / r.direction.x, 1 / r.direction.y, 1 / r.direction.z, 0};
        }
    }
    static const PickScene& Get(int n) {
        static std::map<int, std::unique_ptr<PickScene>> scenes;
        auto& scene = scenes[n];
        if (!scene)
            scene = std::make_unique<PickScene>(n);
        return *scene;
    }

    std::unique_ptr<orv::SFF2BVH> tile;
    int triangles = 0;
    std::vector<fdo::bvh_ray> rays;
};

// Picking through the hierarchy against the same ray/triangle test run on every triangle.
void BM_BvhPick(benchmark::State& state) {
    const auto& scene = PickScene::Get(int(state.range(0)));
    if (!scene.tile->valid()) {
        state.SkipWithError("the tile file gave no hierarchy");
        return;
    }
    const fdo::bvh& h = *scene.tile->getBVH();
    const auto& isect = *scene.tile->getIntersector();
    const svbench::Side subject{[&] {
        for (const auto& r : scene.rays) {
            fdo::bvh_hit hit;
            hit.distance = FLT_MAX;
            h.intersect(hit, r, isect);
            benchmark::DoNotOptimize(hit.distance);
        }
    }};
    const svbench::Side peer{[&] {
        for (const auto& r : scene.rays) {
            fdo::bvh_hit hit;
            hit.distance = FLT_MAX;
            for (int t = 0; t < scene.triangles; ++t) {
                float res[3];
                if (isect.intersect(t, r, res) && res[0] < hit.distance)
                    hit.distance = res[0];
            }
            benchmark::DoNotOptimize(hit.distance);
        }
    }};
    // The hierarchy's picks repeat for the whole of a repetition, so that they are timed with
    // the hierarchy in the caches as a viewer picking again and again has it: the peer's sweep
    // through every triangle leaves little of it there, and the first cold picks after it are
    // a small part of a long repetition.
    svbench::InterleavedOptions options = svbench::OnThisThread();
    options.minRepetitionSeconds = 0.2;
    // The peer takes from most of a second to several seconds a call: few repetitions of one
    // call each, and longer ones of the picks.
    if (scene.triangles >= 100000) {
        options.repetitions = 7;
        options.minRepetitionSeconds = 0.5;
    }
    svbench::ReportInterleaved(state, "EveryTrianglePeer", subject, peer, options);
    state.SetItemsProcessed(int64_t(scene.rays.size()));
}
BENCHMARK(BM_BvhPick)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMicrosecond);

} // namespace
