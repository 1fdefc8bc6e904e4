// SFF reading and writing against plain zlib on the same bytes, and ray picking through the
// hierarchy of a tile file against testing every triangle. Peers are named "..._<what>Peer";
// the program's main prints each benchmark's time as a multiple of its peers'.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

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
    const auto plainSize = makeTile(false).size();
    for (auto _ : state) {
        sff_buff_is in(z.data(), int(z.size()));
        sff_reader reader(&in);
        Counter c;
        reader.read(c);
        benchmark::DoNotOptimize(c.vertices);
    }
    state.SetBytesProcessed(int64_t(plainSize) * state.iterations());
}
BENCHMARK(BM_SffReadCompressed)->Unit(benchmark::kMillisecond);

void BM_SffReadCompressed_ZlibInflatePeer(benchmark::State& state) {
    const auto z = makeTile(true);
    std::vector<unsigned char> out(makeTile(false).size());
    for (auto _ : state) {
        uLongf n = uLongf(out.size());
        uncompress(out.data(), &n, z.data() + 4, uLong(z.size() - 4));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(out.size()) * state.iterations());
}
BENCHMARK(BM_SffReadCompressed_ZlibInflatePeer)->Unit(benchmark::kMillisecond);

// Writing a compressed tile against zlib compressing the same body at the default level.
void BM_SffWriteCompressed(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(makeTile(true).size());
}
BENCHMARK(BM_SffWriteCompressed)->Unit(benchmark::kMillisecond);

void BM_SffWriteCompressed_ZlibCompressPeer(benchmark::State& state) {
    const auto plain = makeTile(false);
    std::vector<unsigned char> out(compressBound(uLong(plain.size())));
    for (auto _ : state) {
        uLongf n = uLongf(out.size());
        compress2(out.data(), &n, plain.data() + 4, uLong(plain.size() - 4), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SffWriteCompressed_ZlibCompressPeer)->Unit(benchmark::kMillisecond);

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
    for (auto _ : state) {
        for (const auto& r : scene.rays) {
            fdo::bvh_hit hit;
            hit.distance = FLT_MAX;
            h.intersect(hit, r, isect);
            benchmark::DoNotOptimize(hit.distance);
        }
    }
    state.SetItemsProcessed(int64_t(scene.rays.size()) * state.iterations());
}
BENCHMARK(BM_BvhPick)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_BvhPick_EveryTrianglePeer(benchmark::State& state) {
    const auto& scene = PickScene::Get(int(state.range(0)));
    if (!scene.tile->valid()) {
        state.SkipWithError("the tile file gave no hierarchy");
        return;
    }
    const auto& isect = *scene.tile->getIntersector();
    for (auto _ : state) {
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
    }
    state.SetItemsProcessed(int64_t(scene.rays.size()) * state.iterations());
}
BENCHMARK(BM_BvhPick_EveryTrianglePeer)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
