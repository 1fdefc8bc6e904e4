// Tile generation against a real 3D view: the adapter hands generation the graphics context's
// synchroniser (one object per view), tile-cache loading, layer switches, modification bracket,
// device and effect manager; a view without tile caches or no view at all gives generation
// nothing to report to.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "svgenerator/ContextGenerationView.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"

namespace context_generation_view_test {

using orv::TileCoords;

namespace {

struct Window : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 32; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

std::shared_ptr<orv::TileSetInfo> TileSet(std::int64_t layer) {
    auto ts = std::make_shared<orv::TileSetInfo>();
    ts->layerId = layer;
    ts->namePrefix = L"Ground";
    ts->cacheFolder = L"/nonexistent/TileCache/";
    ts->rootTileSize = 100;
    ts->origin = orv::Vec<3, double>(500000, 5400000, 10);
    ts->extent = orv::BBox<3, double>(orv::Vec<3, double>(500000, 5400000, 0),
                                      orv::Vec<3, double>(500100, 5400100, 0));
    return ts;
}

class ContextGenerationViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orv::TileCacheRenderer::RegisterContextFactory(); }
    ContextGenerationViewTest() { context.Initialize(&window, SV_BIN_DIR L"", 1.0, true); }
    Window window;
    orv::VeskGraphicsContext context;
};

} // namespace

TEST_F(ContextGenerationViewTest, ReportsReachTheViewsSynchroniser) {
    orv::ContextGenerationView view(&context);
    const std::shared_ptr<orv::IViewSync> sync = view.getViewSync();
    ASSERT_TRUE(sync);
    // The updater compares views by identity when a view registers again.
    EXPECT_EQ(view.getViewSync(), sync);

    auto ts = TileSet(7);
    const orv::BBox<3, double> box(orv::Vec<3, double>(1, 2, 3), orv::Vec<3, double>(4, 5, 6));
    struct Case {
        TileCoords tile;
        bool leaf, subdivided;
    };
    const Case cases[] = {{TileCoords(1, 0, 1), true, false},
                          {TileCoords(1, 1, 1), false, true},
                          {TileCoords(2, 3, 0), false, false}};
    // The context's tile loader takes the reports for itself between its steps; it is paused
    // here, as around any refresh of regenerated tiles, so that they wait for this test.
    context.modificationBegin();
    for (const Case& c : cases)
        sync->onTileGenerated(ts, c.tile, box, c.leaf, c.subdivided);
    std::vector<orv::ViewSync::TileChange> changes;
    context.getViewSync()->flushTileChanges(changes);
    context.modificationEnd();
    ASSERT_EQ(changes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i].tileSet, ts);
        EXPECT_EQ(changes[i].coords, cases[i].tile);
        EXPECT_EQ(changes[i].childrenEmpty, cases[i].leaf);
        EXPECT_EQ(changes[i].placeholder, cases[i].subdivided);
        EXPECT_EQ(changes[i].bounds.minimum()[2], 3);
        EXPECT_EQ(changes[i].bounds.maximum()[0], 4);
    }

    // Tracking ends when every tracked tile was reported.
    sync->startUpdateTracking({TileCoords(3, 1, 1), TileCoords(3, 1, 2)});
    EXPECT_FALSE(sync->updateDone());
    sync->onTileGenerated(ts, TileCoords(3, 1, 1), box, true, false);
    EXPECT_FALSE(sync->updateDone());
    sync->onTileGenerated(ts, TileCoords(3, 1, 2), box, true, false);
    EXPECT_TRUE(sync->updateDone());
    // Before the renderer has seen a view, nothing is active and the order stays.
    std::set<TileCoords> active{TileCoords(9, 9, 9)};
    sync->getActiveTiles(active);
    EXPECT_TRUE(active.empty());
    std::vector<TileCoords> order{TileCoords(1, 0, 0), TileCoords(0, 0, 0)};
    sync->sortTiles(order, *ts);
    EXPECT_EQ(order, (std::vector<TileCoords>{TileCoords(1, 0, 0), TileCoords(0, 0, 0)}));
}

TEST_F(ContextGenerationViewTest, TileCachesLayersAndTheDeviceAreTheContexts) {
    orv::ContextGenerationView view(&context);
    EXPECT_EQ(view.device(), context.Device());
    EXPECT_EQ(view.effectManager(), context.effectManager());
    ASSERT_TRUE(view.device());
    ASSERT_TRUE(view.effectManager());

    // Loading sets the scene origin to the tile set's.
    view.LoadTileCache(TileSet(7), L"/nonexistent/");
    EXPECT_EQ(context.SceneOrigin()[0], 500000);
    EXPECT_EQ(context.SceneOrigin()[2], 10);

    context.setLayerVisible(7, true);
    view.setLayerVisible(7, false);
    EXPECT_FALSE(context.isLayerVisible(7));
    view.setLayerVisible(7, true);
    EXPECT_TRUE(context.isLayerVisible(7));

    // A whole modification bracket, as a refresh runs it; frames work again afterwards.
    view.modificationBegin();
    const std::set<TileCoords> tiles{TileCoords(0, 0, 0)};
    const std::set<std::int64_t> layers{7};
    view.tilesModified(nullptr, &tiles, &layers);
    view.modificationEnd();
    context.Render();
    view.UnloadAllTileCaches();
}

TEST_F(ContextGenerationViewTest, WithoutTileCachesOrAContextThereIsNothingToReportTo) {
    Window other;
    orv::VeskGraphicsContext plain;
    plain.Initialize(&other, SV_BIN_DIR L"", 1.0, false);
    orv::ContextGenerationView plainView(&plain);
    EXPECT_FALSE(plainView.getViewSync());
    // The device still pictures the ground's impostors.
    EXPECT_EQ(plainView.device(), plain.Device());

    orv::ContextGenerationView none(nullptr);
    EXPECT_FALSE(none.getViewSync());
    EXPECT_EQ(none.device(), nullptr);
    EXPECT_EQ(none.effectManager(), nullptr);
    none.LoadTileCache(TileSet(1), L"");
    none.setLayerVisible(1, false);
    none.modificationBegin();
    none.tilesModified(nullptr, nullptr, nullptr);
    none.modificationEnd();
    none.UnloadAllTileCaches();
}

} // namespace context_generation_view_test
