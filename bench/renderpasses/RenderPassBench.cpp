// Frame time of the main renderer at 640 x 480 over the first tile level of the sample city
// (the town made by make_sample_city with seed 1): its buildings as blocks of their footprint
// box and height over a ground plate, the level-0 content of a building tile set. Each pass is
// switched on alone and timed against the same frame with the scene pass only, interleaved;
// BM_AllPasses has every pass on.

#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SampleCity.h"
#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/ImgoImageHandler.h"
#include "Vesk/Pipeline.h"
#include "Vesk/RenderList.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/text/Utf8.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/BlendRenderer.h"
#include "svvisual/Renderer/MainRenderer.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/Renderer/SkyRenderer.h"
#include "svvisual/SelectionShaders.h"

namespace {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using V3 = Vesk::vec3<float>;

constexpr unsigned kWidth = 640, kHeight = 480;

struct Block {
    float x0, y0, x1, y1, height;
};

class AnyHighlighting : public orv::IHighlighting {
public:
    bool getColors(std::map<orv::ObjectInfo, orv::Color4B>&) override { return false; }
    bool isEmpty() const override { return false; }
};

// Footprint boxes and heights of the sample city's buildings, around the town's centre.
std::vector<Block> SampleCityBlocks(float* extentX, float* extentY) {
    std::vector<Block> blocks;
    char dir[] = "/tmp/svrpbenchXXXXXX";
    if (!mkdtemp(dir))
        return blocks;
    const std::string file = std::string(dir) + "/SampleCity.sqlite";
    orv::sample::SampleCityStats stats;
    std::wstring error;
    if (!orv::sample::MakeSampleCity(orv::A2W_SLOW(file), 1, stats, error)) {
        std::fprintf(stderr, "sample city: %s\n", orv::W2A_SLOW(error).c_str());
        return blocks;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        std::string rtree;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE name LIKE "
                           "'Buildings__Geometry_rtree_%' AND sql LIKE 'CREATE VIRTUAL%'",
                           -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            rtree = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        const std::string sql = "SELECT r.minx, r.miny, r.maxx, r.maxy, b._Height FROM "
                                "Buildings b JOIN \"" +
                                rtree + "\" r ON r.id = b._ID";
        if (!rtree.empty() && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                Block b;
                b.x0 = float(sqlite3_column_double(st, 0) - 501500.0);
                b.y0 = float(sqlite3_column_double(st, 1) - 5401250.0);
                b.x1 = float(sqlite3_column_double(st, 2) - 501500.0);
                b.y1 = float(sqlite3_column_double(st, 3) - 5401250.0);
                b.height = sqlite3_column_type(st, 4) == SQLITE_NULL
                               ? 10.0f
                               : float(sqlite3_column_double(st, 4));
                blocks.push_back(b);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }
    std::remove(file.c_str());
    rmdir(dir);
    *extentX = 1500.0f;
    *extentY = 1250.0f;
    return blocks;
}

// One mesh of boxes (five faces each, with normals) and one of the ground plate.
AutoPtr<vd::SimpleMesh> BlocksMesh(const std::vector<Block>& blocks) {
    vd::VertexBufferBuilder vb(vd::eBitPosition | vd::eBitNormal);
    vd::IndexBufferBuilder ib;
    auto face = [&](const V3& a, const V3& b, const V3& c, const V3& d, const V3& n) {
        const uint32_t base = vb.VertexCount();
        for (const V3& p : {a, b, c, d}) {
            vb.AddPosition(p);
            vb.Normal(n);
        }
        ib.AddTriangle(base, base + 1, base + 2);
        ib.AddTriangle(base + 2, base + 3, base);
        ib.AddTriangle(base, base + 2, base + 1);
        ib.AddTriangle(base + 2, base, base + 3);
    };
    for (const Block& k : blocks) {
        const float h = k.height;
        face(V3(k.x0, k.y0, h), V3(k.x1, k.y0, h), V3(k.x1, k.y1, h), V3(k.x0, k.y1, h),
             V3(0, 0, 1));
        face(V3(k.x0, k.y0, 0), V3(k.x1, k.y0, 0), V3(k.x1, k.y0, h), V3(k.x0, k.y0, h),
             V3(0, -1, 0));
        face(V3(k.x1, k.y1, 0), V3(k.x0, k.y1, 0), V3(k.x0, k.y1, h), V3(k.x1, k.y1, h),
             V3(0, 1, 0));
        face(V3(k.x0, k.y1, 0), V3(k.x0, k.y0, 0), V3(k.x0, k.y0, h), V3(k.x0, k.y1, h),
             V3(-1, 0, 0));
        face(V3(k.x1, k.y0, 0), V3(k.x1, k.y1, 0), V3(k.x1, k.y1, h), V3(k.x1, k.y0, h),
             V3(1, 0, 0));
    }
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, vb.Build(), ib.Build(nullptr, false)));
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

AutoPtr<vd::EffectInstance> SolidColour(vd::AVirtualDevice* dev, const V3& c) {
    AutoPtr<vd::IRenderEffect> effect(new orv::ORVSolidEffect(dev, false));
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    static_cast<orv::ORVSolidEffectInstance*>(instance.Get())->Color(c);
    return instance;
}

struct Fixture {
    vd::ImgoImageHandler images;
    AutoPtr<vd::AVirtualDevice> dev;
    AutoPtr<vd::ATarget> color, depth;
    AutoPtr<vd::ARenderCamera> camera;
    AutoPtr<vg::ARenderList> world;
    AutoPtr<vg::GeometryNode> buildings, ground;
    std::shared_ptr<orv::SelectionShaders> shaders;
    std::shared_ptr<orv::ObjectInfoManager> manager;
    std::wstring skyImage;
    std::vector<uint8_t> readBack;
    size_t blocks = 0;

    bool Init() {
        vd::Sys::Initialize();
        vd::Sys::FileHandler().AddShaderPath(SV_VISUAL_SHADER_DIR);
        vg::GFXToolkit::Initialize();
        vd::Sys::ImageHandler(&images);
        dev = vd::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", vd::eFormatRGBA8);
        if (!dev)
            return false;
        color = dev->CreateRenderTarget(kWidth, kHeight, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kWidth, kHeight);
        float ex = 0, ey = 0;
        const std::vector<Block> city = SampleCityBlocks(&ex, &ey);
        blocks = city.size();
        if (city.empty())
            return false;
        world = new vg::ARenderList;
        buildings = new vg::GeometryNode;
        buildings->RenderGeometry(BlocksMesh(city).Get());
        buildings->EffectInst(SolidColour(dev.Get(), V3(0.8f, 0.75f, 0.7f)).Get());
        ground = new vg::GeometryNode;
        ground->RenderGeometry(
            BlocksMesh({{-ex, -ey, ex, ey, 0.0f}}).Get()); // a plate: its top face at 0
        ground->EffectInst(SolidColour(dev.Get(), V3(0.3f, 0.5f, 0.3f)).Get());
        world->Insert(ground.Get());
        world->Insert(buildings.Get());
        Vesk::Objects::ADevMatrix view;
        Vesk::Objects::ADevMatrix::ComputeViewMatrix(V3(0, -2200, 1400), V3(0, 0.84f, -0.54f),
                                                     V3(0, 0, 1), view);
        camera = new vd::ARenderCamera(
            new Vesk::Objects::SharedMatrix(view),
            new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::ComputeFOVProjection(
                0.785f, float(kWidth) / kHeight, 10.0f, 8000.0f)));
        shaders = std::make_shared<orv::SelectionShaders>(*dev);
        manager = std::make_shared<orv::ObjectInfoManager>(dev.Get(), shaders);
        manager->setHighlighting(std::make_shared<AnyHighlighting>());
        manager->setGizmoHighlighting(manager->registerGizmo(buildings.Get()),
                                      orv::Color4B(255, 200, 0, 128));
        // A sky image: a vertical gradient.
        skyImage = L"/tmp/svrpbench_sky_" + std::to_wstring(getpid()) + L".png";
        std::vector<uint32_t> px(256 * 128);
        for (unsigned y = 0; y < 128; ++y)
            for (unsigned x = 0; x < 256; ++x)
                px[y * 256 + x] = 0xFF000000u | (uint32_t(255 - y) << 16) | (uint32_t(180) << 8) |
                                  uint32_t(100 + y);
        return images.Save(skyImage, 256, 128, vd::eFormatRGBA8, px.data(), 256 * 4);
    }

    std::unique_ptr<orv::MainRenderer> Renderer() {
        auto r = std::make_unique<orv::MainRenderer>(dev, Vesk::vec4<float>(0.04f, 0.04f, 0.2f, 1));
        return r;
    }

    void Frame(orv::MainRenderer& r) {
        r.render(color, depth, AutoPtr<vd::IRenderCamera>(camera.Get()),
                 AutoPtr<vd::GraphicScheme>(), orv::MainRenderer::WorldPtr(world.Get()), false,
                 false);
        // The frame is finished when its pixels can be read.
        unsigned pitch = 0;
        dev->ReadTarget(color.Get(), &readBack, &pitch);
    }
};

Fixture& TheFixture() {
    static Fixture f;
    static const bool ok = f.Init();
    (void)ok;
    return f;
}

enum Pass { Sky, AmbientOcclusion, Highlighting, ColorFilter, Multisampling, All };

void Configure(Fixture& f, orv::MainRenderer& r, Pass pass) {
    if (pass == Sky || pass == All)
        r.getSkyRenderer()->initialize(1, f.skyImage);
    if (pass == AmbientOcclusion || pass == All)
        r.setSSAOQuality(8);
    if (pass == Highlighting || pass == All)
        r.activateHighlighting(f.manager);
    if (pass == ColorFilter || pass == All) {
        r.getBlendRenderer()->setColorFilter(2);
        r.getBlendRenderer()->setContrast(0.2f);
    }
    if (pass == Multisampling || pass == All)
        r.setMultiSampling(4, 0);
}

void BM_Frame(benchmark::State& state, Pass pass) {
    Fixture& f = TheFixture();
    if (!f.dev || f.blocks == 0) {
        state.SkipWithError("no GL device or no sample city");
        return;
    }
    vd::AVirtualDevice::ScopedLock lock(f.dev.Get());
    std::unique_ptr<orv::MainRenderer> subject = f.Renderer(), peer = f.Renderer();
    Configure(f, *subject, pass);
    svbench::Side s{[&] { f.Frame(*subject); }};
    svbench::Side p{[&] { f.Frame(*peer); }};
    // Frames of a few milliseconds on a renderer that spreads them over the lane's cores:
    // many longer repetitions, so that the median is not one burst of load.
    svbench::InterleavedOptions options;
    options.repetitions = 21;
    options.minRepetitionSeconds = 0.15;
    svbench::ReportInterleaved(state, "ScenePassOnlyPeer", s, p, options);
    state.counters["buildings"] = double(f.blocks);
}

BENCHMARK_CAPTURE(BM_Frame, Sky, Sky)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, AmbientOcclusion, AmbientOcclusion)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Highlighting, Highlighting)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, ColorFilter, ColorFilter)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Multisampling4, Multisampling)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, AllPasses, All)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int rc = svbench::RunWithRatios(argc, argv);
    std::remove(("/tmp/svrpbench_sky_" + std::to_string(getpid()) + ".png").c_str());
    return rc;
}
