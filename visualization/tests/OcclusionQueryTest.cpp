// Occlusion queries: per-tile pixel counts from the scene pass on llvmpipe, results that come
// in late, and the callbacks the GPU cache attaches.

#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VisualGL.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/OcclusionQueryManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TestTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskNodes.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace occlusion_query_test {

using orv::OcclusionQueryManager;
using orv::TileCoords;
using orv::TileID;
using Vesk::vec4;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

const unsigned kSide = 16;

// A quad over the whole target in clip space at depth z.
AutoPtr<orv::CallbackMesh> Quad(float z) {
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitColor);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}; // clockwise: front facing
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], z});
        b.Color(0xFFFFFFFF);
    }
    return AutoPtr<orv::CallbackMesh>(
        new orv::CallbackMesh(Vesk::Objects::eTriangleList, b.Build().Get(), nullptr, nullptr));
}

class OcclusionQueryGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        color = dev->CreateRenderTarget(kSide, kSide, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSide, kSide);
        orv::VeskUtil::SetTargets(dev, color.Get(), depth.Get());
        dev->Clear(vd::eClearColor | vd::eClearDepth, vec4<float>(0, 0, 0, 1));
        dev->BindRasterizerState(nullptr);
        dev->BindBlendState(nullptr);
        orv::VeskDefaultStates::ZLess(AutoPtr<vd::AVirtualDevice>(dev));
        manager = std::make_shared<OcclusionQueryManager>();
    }
    // llvmpipe has the results within a few frames on a quiet machine, but under load they
    // can take many more: the frames go on until no query is pending or seconds have passed.
    template <class Frame> void FramesUntilRead(Frame frame) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (manager->pendingQueryCount() != 0 && std::chrono::steady_clock::now() < end)
            frame();
    }
    // Draws the mesh as the scene pass does: through the tile's callback.
    void Draw(orv::CallbackMesh& mesh) {
        vd::ADrawContext ctx(dev);
        ASSERT_TRUE(mesh.Draw(ctx, 0));
    }
    void DrawForTile(orv::CallbackMesh& mesh, const TileID& tile) {
        mesh.registerCallback(
            std::make_shared<OcclusionQueryManager::QueryCallback>(tile, manager));
        Draw(mesh);
    }

    AutoPtr<vd::ATarget> color, depth;
    std::shared_ptr<OcclusionQueryManager> manager;
};

const TileID A(TileCoords(1, 0, 0), 1), B(TileCoords(1, 0, 1), 1);

} // namespace

TEST_F(OcclusionQueryGL, AHiddenTileCountsNoPixelsAndAVisibleOneAll) {
    manager->onBeginScene();
    AutoPtr<orv::CallbackMesh> occluder = Quad(0.3f);
    Draw(*occluder); // no callback: not a tile
    AutoPtr<orv::CallbackMesh> behind = Quad(0.8f), front = Quad(0.1f);
    DrawForTile(*behind, A);
    DrawForTile(*front, B);
    manager->onEndScene();
    FramesUntilRead([this] {
        manager->onBeginScene();
        manager->onEndScene();
    });
    ASSERT_EQ(manager->pendingQueryCount(), 0u);
    // A result read in a frame that did not draw the tile is still set in that frame.
    EXPECT_EQ(manager->getVisiblePixels(A), 0);
    EXPECT_EQ(manager->getVisiblePixels(B), int(kSide * kSide));
    // Not drawn in the next frame: the counts go.
    manager->onBeginScene();
    manager->onEndScene();
    EXPECT_EQ(manager->getVisiblePixels(B), 0);
}

TEST_F(OcclusionQueryGL, ThreeMeshesOfATileAddUp) {
    dev->BindDepthStencilState(nullptr);
    orv::VeskDefaultStates::ZOff(AutoPtr<vd::AVirtualDevice>(dev));
    manager->onBeginScene();
    std::vector<AutoPtr<orv::CallbackMesh>> meshes{Quad(0.5f), Quad(0.5f), Quad(0.5f)};
    auto callback = std::make_shared<OcclusionQueryManager::QueryCallback>(A, manager);
    for (auto& mesh : meshes) {
        mesh->registerCallback(callback);
        Draw(*mesh);
    }
    EXPECT_EQ(manager->pendingQueryCount(), 1u);
    manager->onEndScene();
    while (manager->pendingQueryCount() != 0) {
        manager->onBeginScene();
        for (auto& mesh : meshes)
            Draw(*mesh);
        manager->onEndScene();
    }
    EXPECT_EQ(manager->getVisiblePixels(A), int(3 * kSide * kSide));
}

TEST_F(OcclusionQueryGL, AResultThatIsNotReadyWaitsForALaterFrame) {
    // A query still running when the scene ends has no result yet.
    manager->onBeginScene();
    AutoPtr<vd::AVirtualDevice> device(dev);
    manager->onBeginDrawMesh(A, dev);
    AutoPtr<orv::CallbackMesh> quad = Quad(0.5f);
    Draw(*quad);
    manager->onEndScene();
    EXPECT_EQ(manager->pendingQueryCount(), 1u);
    EXPECT_EQ(manager->getVisiblePixels(A), 0);
    // Two frames later it ends and is read, although the tile was not drawn then.
    manager->onBeginScene();
    manager->onEndScene();
    manager->onBeginScene();
    manager->onEndDrawMesh();
    FramesUntilRead([this] { manager->onEndScene(); });
    EXPECT_EQ(manager->pendingQueryCount(), 0u);
    EXPECT_EQ(manager->getVisiblePixels(A), int(kSide * kSide));
}

TEST_F(OcclusionQueryGL, WithoutAManagerCallbacksDoNothing) {
    const std::size_t queries = dev->Caches().Queries().Size();
    AutoPtr<orv::CallbackMesh> quad = Quad(0.5f);
    quad->registerCallback(std::make_shared<OcclusionQueryManager::QueryCallback>(A, nullptr));
    Draw(*quad);
    EXPECT_EQ(dev->Caches().Queries().Size(), queries);
}

TEST_F(OcclusionQueryGL, TheGPUCacheAttachesOneCallbackPerTile) {
    static std::shared_ptr<orv::EffectManager> effects(
        new orv::EffectManager(AutoPtr<vd::AVirtualDevice>(dev)));
    orv::GPUCache cache(1 << 30, dev, effects, nullptr, nullptr, manager);
    orv::TestTileSource source(Vesk::vec3<float>{0, 0, 0}, 8, L"none.png");
    auto tile = source.loadTileData(TileCoords(1, 0, 0), false);
    tile->models.push_back(tile->models[0]);
    cache.startAddTile(A, tile);
    while (cache.tileUploadInProgress())
        cache.continueAddTile();
    manager->onBeginScene();
    for (const auto& node : cache.getTile(A)->nonInstancedNodes) {
        auto* mesh = dynamic_cast<orv::CallbackMesh*>(node->RenderGeometry());
        ASSERT_TRUE(mesh);
        Draw(*mesh);
    }
    // One tile query holding a query per mesh draw.
    EXPECT_EQ(manager->pendingQueryCount(), 1u);
    FramesUntilRead([this] { manager->onEndScene(); });
    EXPECT_EQ(manager->pendingQueryCount(), 0u);
}

} // namespace occlusion_query_test
