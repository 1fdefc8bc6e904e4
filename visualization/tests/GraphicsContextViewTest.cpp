// The graphics context as a view of tile caches (llvmpipe, 32x32 windows): coordinates and ray
// queries, loaded tile sets and the modification bracket, video frames and screenshots, the
// debug console, and ID-buffer picking and highlighting over a stand-in tile renderer whose
// tiles are real id-coded geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ContextTileFakes.h"
#include "Vesk/RenderList.h"
#include "Vesk/StockEffects.h"
#include "VisualGL.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/sff/TileSetInfo.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/VeskHelpers/VeskNodes.h"
#include "svvisual/VisualizationUtils/DebugConsole.h"

namespace graphics_context_view_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using contexttest::RecordingTiles;
using orv::ObjectInfo;
using orv::Vec;
using orv::VeskGraphicsContext;
using Vesk::Objects::AutoPtr;
using V3 = Vesk::vec3<float>;
using V3f = orv::Vec<3, float>;
using V3d = orv::Vec<3, double>;
using V2i = orv::Vec<2, int>;
using Box3f = orv::BBox<3, float>;
using Modifier = orv::GraphicsContext::KeyboardModifier;

namespace {

struct TestWindow : orv::IContextWindow {
    int width = 32, height = 32;
    void ClientSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

struct ViewContext : VeskGraphicsContext {
    using VeskGraphicsContext::clearHighlighting;
    using VeskGraphicsContext::UpdateCameraProjection;
    using VeskGraphicsContext::updateHighlighting;
};

const wchar_t* Resources() {
    return SV_BIN_DIR L"";
}

AutoPtr<vg::GeometryNode> SolidQuad(vd::AVirtualDevice* dev, float x0, float y0, float x1, float y1,
                                    float z, const V3& colour) {
    vd::VertexBufferBuilder b(vd::eBitPosition);
    for (const V3& p :
         {V3(x0, y1, z), V3(x1, y1, z), V3(x0, y0, z), V3(x1, y1, z), V3(x1, y0, z), V3(x0, y0, z)})
        b.AddPosition(p);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    AutoPtr<vd::IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(colour);
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

std::shared_ptr<RecordingTiles> g_tiles;

std::shared_ptr<orv::IContextTileRenderer> MakeTiles(const AutoPtr<vd::AVirtualDevice>& device,
                                                     const std::shared_ptr<orv::EffectManager>&,
                                                     bool, const std::wstring&) {
    g_tiles->manager = std::make_shared<orv::ObjectInfoManager>(
        device.Get(), std::make_shared<orv::SelectionShaders>(*device));
    return g_tiles;
}

std::shared_ptr<orv::TileSetInfo> TileSet(const wchar_t* folder, const wchar_t* prefix, double x,
                                          double y, double z) {
    auto info = std::make_shared<orv::TileSetInfo>();
    info->cacheFolder = folder;
    info->namePrefix = prefix;
    info->origin = V3d(x, y, z);
    return info;
}

class TileView : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        g_tiles = std::make_shared<RecordingTiles>();
        VeskGraphicsContext::SetTileRendererFactory(&MakeTiles);
        context.reset(new ViewContext);
        context->Initialize(&window, Resources(), 1.0, true);
        ASSERT_TRUE(context->UsesTileCacheRenderer());
        tiles = g_tiles;
    }
    void TearDown() override {
        context.reset();
        VeskGraphicsContext::SetTileRendererFactory(nullptr);
        g_tiles.reset();
    }
    TestWindow window;
    std::unique_ptr<ViewContext> context;
    std::shared_ptr<RecordingTiles> tiles;
};

class PlainView : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        context.reset(new ViewContext);
        context->Initialize(&window, Resources(), 1.0, false);
        ASSERT_NE(context->Device(), nullptr);
    }
    TestWindow window;
    std::unique_ptr<ViewContext> context;
};

vd::ARenderCamera* RenderCamera(VeskGraphicsContext& gc) {
    return static_cast<vd::ARenderCamera*>(
        static_cast<orv::VeskCamera*>(gc.Camera())->InternalCamera());
}

} // namespace

// ---- coordinates ----

// With view and projection the identity, screen points map straight to NDC: the four corners,
// the centre and a quarter point, with no half-pixel offset.
TEST_F(PlainView, ScreenPointsMapToTheNDCCorners) {
    vd::ARenderCamera* camera = RenderCamera(*context);
    camera->ViewMatrix(new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Identity()));
    camera->ProjectionMatrix(
        new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Identity()));
    struct Case {
        float x, y, depth, nx, ny;
    } cases[] = {
        {0, 0, 0.25f, -1, 1},  {32, 0, 0.25f, 1, 1}, {0, 32, 0.5f, -1, -1},
        {32, 32, 1.0f, 1, -1}, {16, 16, 0.0f, 0, 0}, {8, 24, 0.75f, -0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        Vec<3, float> p;
        context->ScreenToScenePoint(c.x, c.y, c.depth, p);
        EXPECT_FLOAT_EQ(p[0], c.nx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p[1], c.ny) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p[2], c.depth) << c.x << "," << c.y;
    }
}

// The initial camera looks down -z from (500, 500, 550) at 45 degrees on a 32x32 view (y scale
// 1 / tan(22.5 degrees) = 2.41421). A point 10 to the side at 50 below the eye lies 0.48284 of
// the half width off the centre; the same offset behind the eye is mirrored through the centre.
TEST_F(PlainView, PointsBehindTheCameraAreMirrored) {
    context->Render();
    Vec<3, float> front, back, centre;
    context->SceneToScreen(V3f(500, 500, 500), centre);
    EXPECT_NEAR(centre[0], 16.0f, 1e-3);
    EXPECT_NEAR(centre[1], 16.0f, 1e-3);
    context->SceneToScreen(V3f(510, 505, 500), front);
    context->SceneToScreen(V3f(510, 505, 600), back);
    EXPECT_NEAR(std::fabs(front[0] - 16.0f), 16.0f * 0.482843f, 1e-3);
    EXPECT_NEAR(std::fabs(front[1] - 16.0f), 16.0f * 0.241421f, 1e-3);
    EXPECT_NEAR(back[0], 32.0f - front[0], 1e-3);
    EXPECT_NEAR(back[1], 32.0f - front[1], 1e-3);
    // +y in the scene is up on the screen.
    EXPECT_LT(front[1], 16.0f);

    // The ray through the centre looks straight down; through a corner it leans outwards.
    Vec<3, float> down;
    context->ScreenToSceneRay(16, 16, down);
    EXPECT_NEAR(down[0], 0.0f, 1e-5);
    EXPECT_NEAR(down[1], 0.0f, 1e-5);
    EXPECT_NEAR(down[2], -1.0f, 1e-5);

    // SceneToScreen keeps the last frame's matrices until the next frame.
    orv::ViewPoint<float> vp = *context->Camera()->GetViewPoint();
    vp.eye = V3f(600, 500, 550);
    vp.target = V3f(600, 500, -450);
    context->Camera()->SetViewPoint(vp);
    Vec<3, float> again;
    context->SceneToScreen(V3f(500, 500, 500), again);
    EXPECT_NEAR(again[0], 16.0f, 1e-3);
}

// A view without tile caches picks the geometry of its scene; every hit has no normal and no
// identity, and a pixel beside the geometry finds nothing.
TEST_F(PlainView, RaysPickTheSceneGeometry) {
    AutoPtr<vg::GeometryNode> low =
        SolidQuad(context->Device(), 480, 480, 520, 520, 0, V3(1, 0, 0));
    AutoPtr<vg::GeometryNode> high =
        SolidQuad(context->Device(), 490, 490, 510, 510, 0, V3(0, 1, 0));
    // The second quad is moved up by its own matrix: its hit comes out in scene coordinates.
    high->WorldMatrix(
        AutoPtr<Vesk::Objects::SharedMatrix>(
            new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Translation(0, 0, 100)))
            .Get());
    context->ObjectManager()->AddNode(low.Get());
    context->ObjectManager()->AddNode(high.Get());
    context->Render();
    std::vector<orv::GraphicsContext::IntersectionInfo> hits;
    context->RayIntersection(V2i(16, 16), false, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].position[2], 100.0f, 1e-3); // nearest first
    EXPECT_NEAR(hits[1].position[2], 0.0f, 1e-3);
    for (const auto& h : hits) {
        EXPECT_NEAR(h.position[0], 500.0f, 1e-2);
        EXPECT_NEAR(h.position[1], 500.0f, 1e-2);
        EXPECT_EQ(h.normal, V3f(0, 0, 0));
        EXPECT_FALSE(h.object.valid());
    }
    hits.clear();
    context->RayIntersection(V2i(0, 0), true, hits);
    EXPECT_TRUE(hits.empty());

    // No tile caches: the tile queries answer nothing and leave points alone.
    Vec<3, float> hit;
    EXPECT_FALSE(context->RayIntersectBVH(hit, V2i(16, 16)));
    Vec<3, double> p(1, 2, 3);
    context->FindElevation(p);
    EXPECT_EQ(p, V3d(1, 2, 3));
    EXPECT_FALSE(context->getTileCacheExtent().isValid());
}

// The scene origin follows the tile set loaded last; unloading keeps it. The elevation query
// casts straight down from 10000 above in scene coordinates and takes the ground only (no
// normal asked), so a building under the point does not count.
TEST_F(TileView, SceneOriginAndElevation) {
    context->LoadTileCache(TileSet(L"/m/TileCache", L"Ground", 1000, 2000, 100), L"/m", nullptr,
                           nullptr);
    context->LoadTileCache(TileSet(L"/m/TileCache", L"_Buildings", 3000, 4000, 50), L"/m", nullptr,
                           nullptr);
    EXPECT_EQ(context->SceneOrigin(), V3d(3000, 4000, 50));
    context->UnloadTileCache(L"/m/TileCache", L"_Buildings");
    EXPECT_EQ(context->SceneOrigin(), V3d(3000, 4000, 50));
    // An empty source makes one over the tile set's cache folder.
    ASSERT_EQ(tiles->sources.size(), 2u);
    EXPECT_NE(dynamic_cast<orv::SFFTileSource*>(tiles->sources[0].get()), nullptr);

    Vec<3, float> scene;
    context->TileToScene(scene, V3d(3010.25, 3990.5, 60));
    EXPECT_EQ(scene, V3f(10.25f, -9.5f, 10.0f));
    Vec<3, double> world;
    context->SceneToTile(world, scene);
    EXPECT_EQ(world, V3d(3010.25, 3990.5, 60));

    // Ground at scene height 5, a roof at 30 that only a query with a normal sees.
    tiles->rayAnswer = [](Vec<3, float>& hit, const orv::Ray<3, float>& ray,
                          Vec<3, float>* normal) {
        if (ray.origin[2] < -9000.0f)
            return false; // the point lies more than 10000 below the ground
        hit = V3f(ray.origin[0], ray.origin[1], normal ? 30.0f : 5.0f);
        if (normal)
            *normal = V3f(0, 0, 1);
        return true;
    };
    Vec<3, double> p(3010.5, 4020.25, 0);
    context->FindElevation(p);
    EXPECT_EQ(p, V3d(3010.5, 4020.25, 55));
    ASSERT_EQ(tiles->rays.size(), 1u);
    EXPECT_EQ(tiles->rays[0].origin, V3f(10.5f, 20.25f, 9950.0f));
    EXPECT_EQ(tiles->rays[0].direction, V3f(0, 0, -1));
    Vec<3, double> deep(3010.5, 4020.25, -19000);
    context->FindElevation(deep);
    EXPECT_EQ(deep[2], -19000.0);

    // A pick through a pixel asks for the normal: any tile set, one entry at most.
    context->Render();
    std::vector<orv::GraphicsContext::IntersectionInfo> hits;
    context->RayIntersection(V2i(16, 16), false, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].position[2], 30.0f);
    EXPECT_EQ(hits[0].normal, V3f(0, 0, 1));
    EXPECT_FALSE(hits[0].object.valid());
    const orv::Ray<3, float>& ray = tiles->rays.back();
    EXPECT_EQ(ray.origin, V3f(500, 500, 550)); // the eye
    EXPECT_NEAR(ray.direction[2], -1.0f, 1e-5);
}

// ---- tile caches ----

TEST_F(TileView, LoadingTheSameKeyAgainReplacesTheTileSet) {
    context->LoadTileCache(TileSet(L"/m/TileCache", L"Ground", 0, 0, 0), L"/m", nullptr, nullptr);
    context->LoadTileCache(TileSet(L"/m/TileCache", L"Ground", 0, 0, 0), L"/m", nullptr, nullptr);
    context->UnloadTileCache(L"/m/TileCache", L"Roads"); // never loaded: nothing
    context->UnloadAllTileCaches();
    context->UnloadAllTileCaches(); // nothing left
    EXPECT_EQ(tiles->calls,
              (std::vector<std::wstring>{L"add 100", L"remove 100", L"add 101", L"remove 101"}));
}

TEST_F(TileView, TheWorldBoxComesFromTheLoadedScene) {
    EXPECT_FALSE(context->TileCacheExtentInitialized());
    EXPECT_EQ(context->worldExtent(), Box3f(V3f(0, 0, -1000), V3f(1000, 1000, 100)));
    context->LoadTileCache(TileSet(L"/a", L"Ground", 0, 0, 0), L"/m", nullptr, nullptr);
    EXPECT_FALSE(context->TileCacheExtentInitialized()); // nothing loaded yet
    tiles->scene->WorldBox(Vesk::Objects::SBox3(V3(-10, -20, -3), V3(40, 50, 7)));
    context->LoadTileCache(TileSet(L"/b", L"Ground", 0, 0, 0), L"/m", nullptr, nullptr);
    EXPECT_TRUE(context->TileCacheExtentInitialized());
    EXPECT_EQ(context->worldExtent(), Box3f(V3f(-10, -20, -3), V3f(40, 50, 7)));
    // The tile extent is the union of the two model scenes.
    AutoPtr<vg::ARenderList> a(new vg::ARenderList), b(new vg::ARenderList);
    AutoPtr<vg::GroupNode> na(new vg::GroupNode), nb(new vg::GroupNode);
    na->WorldBox(Vesk::Objects::SBox3(V3(0, 0, 0), V3(1, 1, 1)));
    nb->WorldBox(Vesk::Objects::SBox3(V3(-5, 2, 0), V3(0, 3, 9)));
    a->Insert(na.Get());
    b->Insert(nb.Get());
    tiles->instanced->World(a.Get());
    tiles->other->World(b.Get());
    EXPECT_EQ(context->getTileCacheExtent(), Box3f(V3f(-5, 0, 0), V3f(1, 3, 9)));
}

// The projection fits the world box and what the tile scenes hold beyond it. From the eye
// (500, 500, 550) the union box (0, 0, -5000)-(1000, 1000, 100) is 450 away with a diagonal
// of 5292.45: far = (5292.45 + 450) * 1.05, near = 450 / sqrt(3) * 0.95.
TEST_F(TileView, TheProjectionReachesTheLoadedTiles) {
    AutoPtr<vg::ARenderList> list(new vg::ARenderList);
    AutoPtr<vg::GroupNode> deep(new vg::GroupNode);
    deep->WorldBox(Vesk::Objects::SBox3(V3(0, 0, -5000), V3(10, 10, -4990)));
    list->Insert(deep.Get());
    vd::ARenderCamera* camera = RenderCamera(*context);
    Vesk::Objects::ADevMatrix vp;
    context->UpdateCameraProjection(camera, &vp);
    EXPECT_NEAR(camera->FarDistance(), 2353.73f, 0.05f); // the world box alone
    tiles->other->World(list.Get());
    context->UpdateCameraProjection(camera, &vp);
    EXPECT_NEAR(camera->FarDistance(), 6029.57f, 0.05f);
    EXPECT_NEAR(camera->NearDistance(), 246.817f, 0.01f);
}

TEST_F(PlainView, WithoutTileCachesTheTileOperationsDoNothing) {
    svtest::LogCapture log;
    context->LoadTileCache(TileSet(L"/a", L"Ground", 7, 8, 9), L"/m", nullptr, nullptr);
    EXPECT_EQ(context->SceneOrigin(), V3d(0, 0, 0));
    EXPECT_FALSE(context->TileCacheExtentInitialized());
    EXPECT_FALSE(context->TileCacheExtentInitialized());
    int warnings = 0;
    for (const std::string& w : log.warnings())
        warnings += w.find("TileCacheExtentInitialized() is only valid for tilecache views") !=
                    std::string::npos;
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(context->getViewSync(), nullptr);
    context->modificationBegin();
    context->tilesModified(nullptr, nullptr, nullptr);
    context->modificationEnd();
    context->UnloadAllTileCaches();
    EXPECT_EQ(context->GetInstancedModel(L"/no/such/model.sff"), nullptr);
}

// Rendering is off while tiles are marked outdated, and afterwards as it was before.
TEST_F(TileView, TheModificationBracketSuspendsFrames) {
    int framesInside = -1;
    tiles->onTilesModified = [&] {
        const int before = tiles->frames;
        context->Render();
        framesInside = tiles->frames - before;
    };
    context->modificationBegin();
    context->tilesModified(nullptr, nullptr, nullptr);
    context->modificationEnd();
    EXPECT_EQ(framesInside, 0);
    EXPECT_EQ(tiles->calls, (std::vector<std::wstring>{L"modificationBegin", L"tilesModified",
                                                       L"modificationEnd"}));
    context->Render();
    EXPECT_EQ(tiles->frames, 1);

    context->enableRendering(false);
    context->tilesModified(nullptr, nullptr, nullptr);
    context->Render();
    EXPECT_EQ(tiles->frames, 1); // still off
    context->enableRendering(true);
    EXPECT_EQ(context->getViewSync(), tiles->viewSync);
}

TEST_F(TileView, LayersEditingAndSharedModels) {
    context->setLayerVisible(7, true);
    context->setLayerLODEnabled(8, true);
    EXPECT_TRUE(context->isLayerVisible(7));
    EXPECT_FALSE(context->isLayerVisible(8));
    EXPECT_TRUE(context->getLayerLODEnabled(8));

    const std::vector<ObjectInfo> objects{ObjectInfo(3, 1)};
    vg::GroupNode* node = context->BeginEdit(objects);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tiles->edited, objects);
    EXPECT_EQ(context->BeginEdit(objects), nullptr); // an edit runs
    EXPECT_NE(node->WorldMatrix(), nullptr);
    EXPECT_TRUE(node->Flags() & 0x200);
    context->Render();
    bool inWorld = false;
    for (unsigned i = 0; i < context->WorldRenderList()->Count(); ++i)
        inWorld |= context->WorldRenderList()->Node(i) == node;
    EXPECT_TRUE(inWorld);
    context->EndEdit();
    context->EndEdit(); // nothing
    context->Render();
    for (unsigned i = 0; i < context->WorldRenderList()->Count(); ++i)
        EXPECT_NE(context->WorldRenderList()->Node(i), node);
    EXPECT_EQ(std::count(tiles->calls.begin(), tiles->calls.end(), L"endEdit"), 1);

    EXPECT_EQ(context->GetInstancedModel(L"/no/such/model.sff"), nullptr);
    EXPECT_EQ(context->GetInstancedModel(nullptr), nullptr);
}

// ---- video frames and screenshots ----

namespace {

struct Clock : orv::IGraphicsContextRenderCallback {
    void BeforeRenderWorld(double time, bool offline) override {
        before.push_back(time);
        offlineSeen = offlineSeen && offline;
        locked = locked && !orv::DrawLock::HeldByCurrentThread();
    }
    void AfterRenderWorld(double time, bool) override { after.push_back(time); }
    std::vector<double> before, after;
    bool offlineSeen = true, locked = true;
};

struct Receiver : orv::ICaptureFrame {
    bool sendFrame(vd::ATarget* target) override {
        sizes.push_back(target ? int(target->Width()) * 10000 + int(target->Height()) : 0);
        if (target)
            centre.push_back(visualtest::ReadPixels(
                target)[(target->Height() / 2) * target->Width() + target->Width() / 2]);
        return false;
    }
    std::vector<int> sizes;
    std::vector<uint32_t> centre;
};

uint32_t CentreOf(const std::shared_ptr<orv::IImage>& image) {
    if (!image || image->width() == 0)
        return 0;
    const unsigned char* line = image->lineData(image->height() / 2, 0);
    uint32_t v = 0;
    std::memcpy(&v, line + 4 * (image->width() / 2), 4);
    return v;
}

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

} // namespace

TEST_F(TileView, VideoFramesRunOnTheVideoClock) {
    Clock clock;
    context->AddRenderCallback(&clock);
    auto receiver = std::make_shared<Receiver>();
    ASSERT_TRUE(context->startVideoExport(receiver, 48, 24, 25.0));
    EXPECT_EQ(context->DeviceWidth(), 48);
    EXPECT_EQ(context->DeviceHeight(), 24);
    EXPECT_EQ(context->GetFPS(), 25.0);
    for (int i = 0; i < 3; ++i)
        context->renderNextVideoFrame();
    context->stopVideoExport();
    ASSERT_EQ(clock.before.size(), 3u);
    EXPECT_DOUBLE_EQ(clock.before[0], 0.0);
    EXPECT_DOUBLE_EQ(clock.before[1], 0.04);
    EXPECT_DOUBLE_EQ(clock.before[2], 0.08);
    EXPECT_EQ(clock.after, clock.before);
    EXPECT_TRUE(clock.offlineSeen);
    EXPECT_EQ(receiver->sizes, (std::vector<int>{480024, 480024, 480024}));
    EXPECT_EQ(tiles->frames, 3);
    EXPECT_EQ(tiles->calls, (std::vector<std::wstring>{L"beginOfflineMode", L"endOfflineMode"}));
    EXPECT_EQ(context->DeviceWidth(), 32);
    EXPECT_EQ(context->DeviceHeight(), 32);
    context->RemoveRenderCallback(&clock);
}

// A target the device cannot make: false at once, the window's size again, and the loader back
// in on-screen mode so that tiles keep loading in the next frames. A rate of 0 is refused too.
TEST_F(TileView, AnExportThatCannotStartChangesNothing) {
    auto receiver = std::make_shared<Receiver>();
    EXPECT_FALSE(context->startVideoExport(receiver, 200000, 100000, 25.0));
    EXPECT_EQ(context->DeviceWidth(), 32);
    EXPECT_EQ(context->DeviceHeight(), 32);
    EXPECT_EQ(tiles->calls, (std::vector<std::wstring>{L"beginOfflineMode", L"endOfflineMode"}));
    context->Render();
    EXPECT_EQ(tiles->frames, 1);
    EXPECT_NE(context->GetFPS(), 25.0);
    context->renderNextVideoFrame(); // no export: nothing
    EXPECT_TRUE(receiver->sizes.empty());
    EXPECT_FALSE(context->startVideoExport(receiver, 48, 24, 0.0));
    EXPECT_FALSE(context->startVideoExport(receiver, 48, 24, -25.0));
    EXPECT_EQ(tiles->calls.size(), 2u);
}

// While an export runs, a screenshot gives the window's last image and the export goes on.
TEST_F(PlainView, AScreenshotDuringAnExportReturnsTheLastImage) {
    AutoPtr<vg::GeometryNode> quad =
        SolidQuad(context->Device(), 400, 400, 600, 600, 0, V3(1, 0, 0));
    context->ObjectManager()->AddNode(quad.Get());
    orv::VisOptions o = context->getVisOptions();
    o.showBackFaces = true;
    context->setVisOptions(o);
    EXPECT_EQ(CentreOf(context->screenShot(nullptr)), kRed);

    auto receiver = std::make_shared<Receiver>();
    ASSERT_TRUE(context->startVideoExport(receiver, 16, 16, 50.0));
    context->renderNextVideoFrame();
    static_cast<vd::SolidEffectInstance*>(quad->EffectInst())->Color(V3(0, 1, 0));
    std::shared_ptr<orv::IImage> during = context->screenShot(nullptr);
    ASSERT_TRUE(during);
    EXPECT_EQ(during->width(), 32u);
    EXPECT_EQ(CentreOf(during), kRed);
    context->renderNextVideoFrame();
    context->stopVideoExport();
    EXPECT_EQ(receiver->centre, (std::vector<uint32_t>{kRed, kGreen}));
    EXPECT_EQ(CentreOf(context->screenShot(nullptr)), kGreen);
}

// ---- debug console ----

namespace {

struct WideErr {
    WideErr() : old(std::wcerr.rdbuf(buffer.rdbuf())) {}
    ~WideErr() { std::wcerr.rdbuf(old); }
    std::wstringstream buffer;
    std::wstreambuf* old;
};

int CountWarnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& w : log.warnings())
        n += w.find(text) != std::string::npos;
    return n;
}

} // namespace

TEST_F(TileView, DebugCommandTable) {
    WideErr err;
    context->Console().help();
    const std::wstring help = err.buffer.str();
    const wchar_t* lines[] = {
        L"\tDisplayTile: If true, the TileCacheRenderer displays the hit tile at any successful "
        L"single-pixel ID buffer request.\n",
        L"\tDumpScene: Saves the currently rendered tiles and camera to an ascii file in the "
        L"current tile-cache root (if possible)\n",
        L"\tEnableSceneUpdates: If false, TileCacheRenderer activities are disabled. The scene is "
        L"freezed at its current state and just rendered using Vesk\n",
        L"\tPrintActiveTiles: Display the current tile node front (including the culled tiles) "
        L"currently managed by the LODControl\n",
        L"\tPrintRenderedTiles: Displays an overview showing the IDs of all currently rendered "
        L"tiles plus bbox.\n",
        L"\tPrintWorkload: Shows the workload of the currently rendered content, i.e. "
        L"triangleCount, vertexCount etc.\n",
    };
    size_t at = 0;
    for (const wchar_t* line : lines) {
        const size_t found = help.find(line, at);
        EXPECT_NE(found, std::wstring::npos) << line;
        if (found != std::wstring::npos)
            at = found;
    }

    svtest::LogCapture log;
    auto& console = context->Console();
    console.interpretCommand(L"PrintWorkload");
    console.interpretCommand(L"PrintRenderedTiles");
    console.interpretCommand(L"PrintActiveTiles");
    console.interpretCommand(L"DumpScene");
    console.interpretCommand(L"DisplayTile 1");
    console.interpretCommand(L"DisplayTile");
    EXPECT_EQ(tiles->calls, (std::vector<std::wstring>{L"printWorkload", L"printRenderedTiles",
                                                       L"printActiveTiles", L"dumpScene",
                                                       L"displayTile on", L"displayTile off"}));
    // Scene updates: false and no argument stop the tile step of frames, yes resumes it.
    for (const wchar_t* command : {L"EnableSceneUpdates false", L"EnableSceneUpdates"}) {
        console.interpretCommand(command);
        context->Render();
        EXPECT_EQ(tiles->frames, 0) << command;
    }
    console.interpretCommand(L"EnableSceneUpdates yes");
    context->Render();
    EXPECT_EQ(tiles->frames, 1);
    EXPECT_EQ(CountWarnings(log, "TileCacheRenderer activities disabled"), 2);
    EXPECT_EQ(CountWarnings(log, "TileCacheRenderer activities enabled"), 1);

    // A second command under a name replaces the first.
    int mine = 0;
    console.registerCommand(L"PrintWorkload", std::function<void()>([&] { ++mine; }), L"mine");
    console.interpretCommand(L"PrintWorkload");
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(std::count(tiles->calls.begin(), tiles->calls.end(), L"printWorkload"), 1);
}

TEST_F(PlainView, WithoutTileCachesOnlyTheBuiltInCommandsExist) {
    svtest::LogCapture log;
    context->Console().interpretCommand(L"PrintWorkload");
    EXPECT_EQ(CountWarnings(log, "Unknown command: PrintWorkload"), 1);
}

// Control+Shift+K reads one line, but only with console input switched on; other combinations
// do nothing.
TEST_F(TileView, TheConsoleKeyReadsOneCommandWhenAllowed) {
    svtest::LogCapture log;
    WideErr err;
    std::istringstream input("DumpScene\nPrintWorkload\n");
    const Modifier control = Modifier::ControlModifier;
    const Modifier both = Modifier(Modifier::ControlModifier | Modifier::ShiftModifier);
    context->OnKeyPressed(75, both); // input is off by default
    EXPECT_FALSE(VeskGraphicsContext::ConsoleInputEnabled());
    EXPECT_EQ(CountWarnings(log, "reads no input"), 1);
    VeskGraphicsContext::SetConsoleInputEnabled(true, &input);
    context->OnKeyPressed(75, control);
    context->OnKeyPressed(75, Modifier::ShiftModifier);
    context->OnKeyPressed(76, both);
    EXPECT_TRUE(tiles->calls.empty());
    context->OnKeyPressed(75, both);
    EXPECT_EQ(tiles->calls, std::vector<std::wstring>{L"dumpScene"});
    EXPECT_NE(err.buffer.str().find(L"Enter debug console command: "), std::wstring::npos);
    // At the end of the input an empty line names no command.
    context->OnKeyPressed(75, both);
    context->OnKeyPressed(75, both);
    EXPECT_EQ(tiles->calls.size(), 2u);
    EXPECT_EQ(CountWarnings(log, "Unknown command: "), 1);
    VeskGraphicsContext::SetConsoleInputEnabled(false);

    const size_t before = err.buffer.str().size();
    context->OnKeyPressed(67, both); // prints the camera
    EXPECT_GT(err.buffer.str().size(), before);
}

// ---- ID-buffer picking and highlighting ----

namespace {

using IDColor = orv::IDBufferSelection::IDColor;

// One id-coded quad per object of a tile, at z = 0 (scene units).
struct Quad {
    float x0, y0, x1, y1, z;
    uint32_t id;
};

AutoPtr<vd::SimpleMesh> IDQuads(const std::vector<Quad>& quads, uint32_t tableSize) {
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat(vd::eBitPosition));
    orv::ObjectInfoManager::AddVertexIDField(*format);
    vd::VertexBufferBuilder b(format);
    orv::DynamicBuffer<unsigned int> ids;
    for (const Quad& q : quads)
        for (const V3& p : {V3(q.x0, q.y0, q.z), V3(q.x1, q.y0, q.z), V3(q.x0, q.y1, q.z),
                            V3(q.x1, q.y0, q.z), V3(q.x1, q.y1, q.z), V3(q.x0, q.y1, q.z)}) {
            b.AddPosition(p);
            ids.push_back(q.id);
        }
    AutoPtr<vd::AVertexBuffer> vb = b.Build();
    orv::ObjectInfoManager::SetIDColors(vb.Get(), ids, tableSize, false);
    AutoPtr<vd::SimpleMesh> mesh(
        new orv::CallbackMesh(Vesk::Objects::eTriangleList, vb.Get(), nullptr, nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

struct Highlights : orv::IHighlighting {
    bool getColors(std::map<ObjectInfo, orv::Color4B>& colors) override {
        bool any = false;
        for (auto& entry : colors) {
            auto it = table.find(entry.first.getParentFeature());
            if (it != table.end()) {
                entry.second = it->second;
                any = true;
            }
        }
        return any;
    }
    bool isEmpty() const override { return table.empty(); }
    std::map<ObjectInfo, orv::Color4B> table;
};

struct Square : orv::AGizmo3D {
    // Not pickable: the test registers the quad itself.
    explicit Square(VeskGraphicsContext* gc) : AGizmo3D(gc, orv::Vec<3, float>(0.0f), false) {
        node = SolidQuad(gc->Device(), 590, 490, 610, 510, 100, V3(0, 0, 1));
        GetGroupNode()->AddChild(node.Get());
    }
    AutoPtr<vg::GeometryNode> node;
};

// The tile renderer's pick, over the stand-in's tiles: the id buffer of the region, decoded
// through the object-info manager and grouped by layer in ascending id order.
class PickingView : public TileView {
protected:
    void SetUp() override {
        TileView::SetUp();
        if (HasFatalFailure())
            return;
        vd::AVirtualDevice* dev = context->Device();
        auto a = std::make_shared<orv::TileData>();
        auto aIDs = std::make_shared<orv::TileIDData>();
        ObjectInfo part(3, 1);
        part.setBuildingPart(ObjectInfo::BuildingPart(2), 0);
        aIDs->localIDs.push_back(part);
        aIDs->featureRanges.emplace(part, orv::TileIDData::LocalIDRange(0, 1));
        aIDs->featureRanges.emplace(ObjectInfo(3, 1), orv::TileIDData::LocalIDRange(0, 1));
        a->idData = aIDs;
        auto b = std::make_shared<orv::TileData>();
        auto bIDs = std::make_shared<orv::TileIDData>();
        bIDs->localIDs.push_back(ObjectInfo(4, 1));
        bIDs->featureRanges.emplace(ObjectInfo(4, 1), orv::TileIDData::LocalIDRange(0, 1));
        b->idData = bIDs;
        tiles->manager->registerTile(tileA, a, nullptr);
        tiles->manager->registerTile(tileB, b, nullptr);
        AutoPtr<orv::TileGeometryNode> na(new orv::TileGeometryNode(tileA, 0));
        na->RenderGeometry(IDQuads({{500, 240, 760, 760, 0, 0}}, 2).Get());
        AutoPtr<orv::TileGeometryNode> nb(new orv::TileGeometryNode(tileB, 0));
        nb->RenderGeometry(IDQuads({{240, 240, 500, 760, 0, 0}}, 2).Get());
        sceneList = new vg::ARenderList;
        sceneList->Insert(na.Get());
        sceneList->Insert(nb.Get());
        tiles->scene->World(sceneList.Get());
        tiles->scene->WorldBox(Vesk::Objects::SBox3(V3(240, 240, 0), V3(760, 760, 0)));

        selection = std::make_shared<orv::IDBufferSelection>(
            dev, *tiles->manager->getSelectionShaders(), true);
        selection->registerGroupIDAgent(
            new orv::HighlightingAgent(tiles->manager, orv::HighlightingAgent::IDBuffer));
        overlaySelection = std::make_shared<orv::IDBufferSelection>(
            dev, *tiles->manager->getSelectionShaders(), true);
        overlaySelection->registerGroupIDAgent(
            new orv::HighlightingAgent(tiles->manager, orv::HighlightingAgent::IDBuffer));
        auto manager = tiles->manager;
        auto scenePick = selection;
        auto overlayPick = overlaySelection;
        tiles->pick = [manager, scenePick, overlayPick,
                       this](const Vec<2, int>& from, const Vec<2, int>& to,
                             Vesk::Objects::IWorld* world, const vd::IRenderCamera& camera,
                             vd::ATarget* color, vd::ATarget* depth, bool whole, bool overlay,
                             std::vector<orv::TileSetSelection>& out) {
            passes.push_back(overlay);
            std::set<IDColor> ids;
            (overlay ? overlayPick : scenePick)
                ->getIDBufferRegion(from, to, camera, color, depth, world, ids);
            std::map<int64_t, size_t> index;
            for (const IDColor& c : ids) {
                orv::TileID tile;
                ObjectInfo info;
                if (!manager->decodeIDColors(c, tile, info))
                    continue;
                if (whole)
                    info = info.getParentFeature();
                info.setMaterialHint(ObjectInfo::NoMaterialHint);
                const int64_t layer = tile.valid() ? tile.tileSetID : -1;
                auto it = index.find(layer);
                if (it == index.end()) {
                    it = index.emplace(layer, out.size()).first;
                    out.emplace_back();
                }
                out[it->second].objects.insert(info);
            }
        };
        context->Render();
    }
    // The pixel over a scene point, through the frame's matrices.
    Vec<2, int> PixelOf(float x, float y, float z) {
        Vec<3, float> s;
        context->SceneToScreen(V3f(x, y, z), s);
        return V2i(int(s[0]), int(s[1]));
    }
    std::vector<orv::TileSetSelection> Pick(int x0, int y0, int x1, int y1, bool whole = true) {
        std::vector<orv::TileSetSelection> out;
        context->getIDsInRegion(V2i(x0, y0), V2i(x1, y1), out, whole);
        return out;
    }
    const orv::TileID tileA{orv::TileCoords(0, 0, 0), 7}, tileB{orv::TileCoords(0, 0, 0), 8};
    AutoPtr<vg::ARenderList> sceneList;
    std::shared_ptr<orv::IDBufferSelection> selection, overlaySelection;
    std::vector<bool> passes;
};

uint32_t PixelAt(vd::ATarget* t, const Vec<2, int>& p) {
    return visualtest::ReadPixels(t)[p[1] * t->Width() + p[0]];
}

} // namespace

TEST_F(PlainView, PickingNeedsTheTileRenderer) {
    svtest::LogCapture log;
    std::vector<orv::TileSetSelection> out(1);
    context->getIDsInRegion(V2i(0, 0), V2i(31, 31), out, true);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(CountWarnings(log, "IDBufferSelection is only possible with the TileCacheRenderer"),
              1);
    ObjectInfo o(5, 5);
    EXPECT_FALSE(context->getIDAtPixel(V2i(16, 16), o, true));
    EXPECT_EQ(o, ObjectInfo(5, 5));
}

// Every sampled pixel names the object whose quad lies under it (found by casting the pixel's
// ray onto z = 0), and the region of the whole view holds both layers, the lower tile index
// first.
TEST_F(PickingView, PicksEqualWhatLiesUnderThePixels) {
    const ObjectInfo building(3, 1), road(4, 1);
    int checked = 0;
    for (int y = 1; y < 32; y += 3)
        for (int x = 1; x < 32; x += 3) {
            Vec<3, float> nearPoint, farPoint;
            context->ScreenToScenePoint(x + 0.5f, y + 0.5f, 0.0f, nearPoint);
            context->ScreenToScenePoint(x + 0.5f, y + 0.5f, 1.0f, farPoint);
            const float t = nearPoint[2] / (nearPoint[2] - farPoint[2]);
            const float sx = nearPoint[0] + t * (farPoint[0] - nearPoint[0]);
            if (std::fabs(sx - 500.0f) < 20.0f)
                continue; // the seam between the two quads
            ObjectInfo o;
            ASSERT_TRUE(context->getIDAtPixel(V2i(x, y), o, true)) << x << "," << y;
            EXPECT_EQ(o, sx > 500.0f ? building : road) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 50);

    std::vector<orv::TileSetSelection> all = Pick(0, 0, 31, 31);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].objects, std::set<ObjectInfo>{building});
    EXPECT_EQ(all[1].objects, std::set<ObjectInfo>{road});
    EXPECT_FALSE(all[0].tileSet);
    // The part itself when whole features are not asked for.
    std::vector<orv::TileSetSelection> parts = Pick(0, 0, 31, 31, false);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0].objects.size(), 1u);
    EXPECT_EQ(parts[0].objects.begin()->buildingPart(), 2);

    // Outside the view: false without a pick.
    const int picks = tiles->picks;
    ObjectInfo o(9, 9);
    EXPECT_FALSE(context->getIDAtPixel(V2i(32, 5), o, true));
    EXPECT_FALSE(context->getIDAtPixel(V2i(5, -1), o, true));
    EXPECT_EQ(tiles->picks, picks);
    EXPECT_EQ(o, ObjectInfo(9, 9));
    // Nothing drawn over the scene: the scene is picked directly.
    EXPECT_TRUE(std::find(passes.begin(), passes.end(), true) == passes.end());
}

// A gizmo in front of the building hides it from the pick; beside the gizmo the scene answers.
TEST_F(PickingView, AGizmoInFrontIsPickedFirst) {
    Square square(context.get());
    square.Show();
    const ObjectInfo id = context->RegisterGizmo(square.node.Get());
    EXPECT_EQ(id.classID(), orv::ObjectInfoManager::GizmoClassID);
    context->Render();
    passes.clear();
    ObjectInfo o;
    ASSERT_TRUE(context->getIDAtPixel(PixelOf(600, 500, 100), o, true));
    EXPECT_EQ(o, id);
    EXPECT_EQ(passes, std::vector<bool>{true});
    passes.clear();
    ASSERT_TRUE(context->getIDAtPixel(PixelOf(370, 500, 0), o, true));
    EXPECT_EQ(o, ObjectInfo(4, 1));
    EXPECT_EQ(passes, (std::vector<bool>{true, false}));
    // A region over both: the gizmo's record alone, under no layer.
    const Vec<2, int> g = PixelOf(600, 500, 100);
    std::vector<orv::TileSetSelection> both = Pick(g[0] - 1, g[1] - 1, g[0] + 1, g[1] + 1);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].objects, std::set<ObjectInfo>{id});

    context->setGizmoHighlighting(id, orv::Color4B(1, 2, 3, 4));
    EXPECT_EQ(tiles->manager->getGizmoHighlighting(id), orv::Color4B(1, 2, 3, 4));
    context->UnregisterGizmo(square.node.Get());
    ObjectInfo none;
    EXPECT_FALSE(tiles->manager->getGizmoID(none, square.node.Get()));
    square.Hide();
}

// A theme (a layer's colours from the highlighting source) and a selection set (colours of
// single objects) colour exactly the pixels of their objects in the next frame.
TEST_F(PickingView, HighlightingColoursTheRightPixels) {
    const Vec<2, int> onBuilding = PixelOf(630, 500, 0), onRoad = PixelOf(370, 500, 0);
    const uint32_t plainBuilding = PixelAt(context->WindowColorTarget(), onBuilding);
    const uint32_t plainRoad = PixelAt(context->WindowColorTarget(), onRoad);

    auto source = std::make_shared<Highlights>();
    source->table[ObjectInfo(3, 1)] = orv::Color4B(255, 0, 0, 255);
    context->setHighlighting(source);
    context->updateHighlighting(int64_t(7));
    context->Render();
    EXPECT_EQ(PixelAt(context->WindowColorTarget(), onBuilding), kRed);
    EXPECT_EQ(PixelAt(context->WindowColorTarget(), onRoad), plainRoad);

    // The selection grows by the road: the source knows it before the view is told.
    source->table[ObjectInfo(4, 1)] = orv::Color4B(0, 255, 0, 255);
    context->updateHighlighting(
        std::map<ObjectInfo, orv::Color4B>{{ObjectInfo(4, 1), orv::Color4B(0, 255, 0, 255)}});
    EXPECT_NE(tiles->manager->getHighlightingTable(tileB), nullptr);
    context->Render();
    EXPECT_EQ(PixelAt(context->WindowColorTarget(), onRoad), kGreen);
    EXPECT_EQ(PixelAt(context->WindowColorTarget(), onBuilding), kRed);

    context->clearHighlighting(int64_t(7));
    context->Render();
    EXPECT_EQ(PixelAt(context->WindowColorTarget(), onBuilding), plainBuilding);
    EXPECT_EQ(PixelAt(context->WindowColorTarget(), onRoad), kGreen);
}

} // namespace graphics_context_view_test
