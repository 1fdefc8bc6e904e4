// The tile cache renderer's tile sets, layers, level-of-detail settings and the scene dump.
#include "TileCacheRendererFixture.h"

namespace tile_cache_renderer_test {

// ---- tile sets, layers and the scene dump ----

TEST_F(RendererGL, LayersAndOfflineRemoval) {
    auto source = std::make_shared<QuadSource>();
    source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 0, kGreyC)});
    EXPECT_EQ(renderer->addTileSet(source, Info(3, TileSetInfo::TileSet_Terrain)), 3);
    EXPECT_TRUE(renderer->isLayerVisible(3));
    renderer->setLayerVisible(3, false);
    EXPECT_FALSE(renderer->isLayerVisible(3));
    renderer->setLayerVisible(3, true);
    EXPECT_TRUE(renderer->isLayerVisible(3));
    // An id that was never added is ignored when shown.
    renderer->setLayerVisible(44, true);
    EXPECT_FALSE(renderer->isLayerVisible(44));

    // Removed during video export: the loader stays stopped.
    renderer->beginOfflineMode();
    EXPECT_FALSE(renderer->mainCacheForTests()->isRunning());
    renderer->removeTileSet(3);
    EXPECT_FALSE(renderer->mainCacheForTests()->isRunning());
    EXPECT_FALSE(renderer->isLayerVisible(3));
    renderer->endOfflineMode();
    EXPECT_TRUE(renderer->mainCacheForTests()->isRunning());
    // Removed while it runs: running again afterwards.
    renderer->addTileSet(source, Info(3, TileSetInfo::TileSet_Terrain));
    renderer->removeTileSet(3);
    EXPECT_TRUE(renderer->mainCacheForTests()->isRunning());
}

namespace {

// Frames until the scene shows `count` tiles (the loader thread works in between).
bool FramesUntilRendered(TileCacheRenderer& renderer, const vd::IRenderCamera& camera,
                         std::size_t count) {
    std::vector<TileID> rendered;
    for (int i = 0; i < 400; ++i) {
        renderer.beginFrame(camera);
        renderer.sceneManagerForTests()->getRenderedTiles(rendered);
        if (rendered.size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

// A tile set that goes takes the requests a frame published for it along: the loader, started
// again, serves the sets that stay and looks for no source of the one that went.
TEST_F(RendererGL, ATileSetRemovedBeforeTheLoaderSawItsRequestsLeavesNoWarning) {
    auto gone = std::make_shared<QuadSource>(), kept = std::make_shared<QuadSource>();
    for (QuadSource* source : {gone.get(), kept.get()}) {
        source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 0, kGreyC)});
        for (int i = 0; i < 4; ++i)
            source->setTile(TileCoords(0, 0, 0).getChild(i), {Flat(0, 0, 50, 50, 0, kGreyC)});
    }
    for (int64_t id : {3, 4}) {
        auto info = Info(id, TileSetInfo::TileSet_Buildings);
        info->extent =
            orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(100, 100, 1));
        renderer->addTileSet(id == 3 ? gone : kept, info);
    }
    AutoPtr<vd::ARenderCamera> far = TopCamera(50, 50, 2000, 60);
    ASSERT_TRUE(FramesUntilRendered(*renderer, *far, 2));

    // The loader stands while frames near the ground ask for the roots' children. Two frames:
    // the first's requests pass on to the loader's side at the second's sync.
    renderer->requestManagerForTests()->stop();
    AutoPtr<vd::ARenderCamera> near = TopCamera(10, 10, 20, 60);
    renderer->beginFrame(*near);
    renderer->beginFrame(*near);
    const auto pipe = renderer->mainCacheForTests()->getLatestStatePipe();
    const auto ofSet = [](const std::shared_ptr<std::vector<TileID>>& tiles, int64_t id) {
        std::vector<TileID> out;
        if (tiles)
            std::copy_if(tiles->begin(), tiles->end(), std::back_inserter(out),
                         [id](const TileID& t) { return t.tileSetID == id; });
        return out;
    };
    const std::vector<TileID> keptAsked = ofSet(pipe->transferValue.requests, 4);
    ASSERT_FALSE(ofSet(pipe->transferValue.requests, 3).empty());
    ASSERT_FALSE(ofSet(pipe->writerValue.requests, 3).empty());
    ASSERT_FALSE(keptAsked.empty());

    testing::internal::CaptureStderr();
    renderer->removeTileSet(3);
    renderer->requestManagerForTests()->start();
    orv::MainCache& cache = *renderer->mainCacheForTests();
    const bool loaded = svtest::Eventually([&] {
        // The loader thread writes the loaded tiles under the main-cache lock.
        std::lock_guard<orv::MainCache> hold(cache);
        return std::all_of(keptAsked.begin(), keptAsked.end(),
                           [&](const TileID& t) { return cache.getTileData(t) != nullptr; });
    });
    // The loader takes its requests in turn: time for those after the last kept one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(err.find("TileSource"), std::string::npos) << err;
}

TEST_F(RendererGL, TheLevelOfDetailSettingsReachTheFadeOfInstances) {
    // Root 100: a level-2 tile (edge 25) collapses once its parent is farther than 50 x quality.
    renderer->addTileSet(std::make_shared<QuadSource>(100),
                         Info(8, TileSetInfo::TileSet_Buildings));
    const TileID tile(TileCoords(2, 1, 3), 8);
    EXPECT_EQ(gpu().instanceFadeEnd(tile), 50.0f);
    renderer->setLODQuality(3);
    EXPECT_EQ(gpu().instanceFadeEnd(tile), 150.0f);
    renderer->setLayerLODEnabled(8, false);
    EXPECT_EQ(gpu().instanceFadeEnd(tile), 0.0f) << "always split: never collapses";
    renderer->setLayerLODEnabled(8, true);
    EXPECT_EQ(gpu().instanceFadeEnd(tile), 150.0f);
    renderer->removeTileSet(8);
    EXPECT_EQ(gpu().instanceFadeEnd(tile), 0.0f);
}

TEST_F(RendererGL, SketchTileSetsGoToTheMarkupSceneUntilRemoved) {
    auto source = std::make_shared<QuadSource>();
    source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 1, kGreyC)});
    AutoPtr<vd::ARenderCamera> camera = TopCamera(50, 50, 100, 60);
    renderer->addTileSet(source, Info(6, TileSetInfo::TileSet_Markup));
    ASSERT_TRUE(FramesUntilRendered(*renderer, *camera, 1));
    EXPECT_GT(renderer->sceneManagerForTests()->getMarkupScene().ChildCount(), 0u);

    // The same id as a plain tile set: its tiles are no longer sketch geometry.
    renderer->removeTileSet(6);
    renderer->beginFrame(*camera);
    EXPECT_EQ(renderer->sceneManagerForTests()->getMarkupScene().ChildCount(), 0u);
    renderer->addTileSet(source, Info(6, TileSetInfo::TileSet_Buildings));
    ASSERT_TRUE(FramesUntilRendered(*renderer, *camera, 1));
    EXPECT_EQ(renderer->sceneManagerForTests()->getMarkupScene().ChildCount(), 0u);
    EXPECT_GT(renderer->frameNumber(), 2u);
}

TEST_F(RendererGL, SceneNodesByKind) {
    const auto& scenes = *renderer->sceneManagerForTests();
    // By scene type through the const accessor (on a non-const renderer the kind's int
    // overload competes for the same call).
    const TileCacheRenderer& byType = *renderer;
    EXPECT_EQ(byType.getRenderNode(TileCacheRenderer::INSTANCED_MODELS).Get(),
              scenes.getInstancedModelScene().Get());
    EXPECT_EQ(byType.getRenderNode(TileCacheRenderer::NON_INSTANCED_MODELS).Get(),
              scenes.getNonInstancedModelScene().Get());
    EXPECT_EQ(byType.getRenderNode(TileCacheRenderer::ALL_MODELS).Get(), scenes.getScene().Get());
    // Any other kind is the whole scene.
    EXPECT_EQ(renderer->getRenderNode(7), scenes.getScene().Get());
    EXPECT_EQ(renderer->getRenderNode(-1), scenes.getScene().Get());
    EXPECT_EQ(renderer->getMarkupNode(), &scenes.getMarkupScene());
    EXPECT_FALSE(renderer->occlusionQueryManager());
    EXPECT_TRUE(renderer->needsRepaint());
    renderer->setLayerLODEnabled(3, false);
    EXPECT_FALSE(renderer->isLayerLODEnabled(3));
    EXPECT_TRUE(renderer->isLayerLODEnabled(4));
}

TEST_F(RendererGL, SceneDumpWritesIntoTheFirstTileSetsFolder) {
    {
        svtest::LogCapture log;
        renderer->debug_dumpScene();
        EXPECT_EQ(log.warnings(), (std::vector<std::string>{"No scene to dump."}));
    }
    char folder[] = "/tmp/svdumpXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::wstring wfolder(folder, folder + std::strlen(folder));
    auto first = Info(2, TileSetInfo::TileSet_Terrain);
    first->cacheFolder = wfolder;
    auto second = Info(5, TileSetInfo::TileSet_Buildings);
    second->cacheFolder = L"/nonexistent/folder";
    renderer->addTileSet(std::make_shared<QuadSource>(), second);
    renderer->addTileSet(std::make_shared<QuadSource>(), first);
    std::wostringstream captured;
    std::wstreambuf* old = std::wcerr.rdbuf(captured.rdbuf());
    renderer->debug_dumpScene();
    std::wcerr.rdbuf(old);
    const std::string path = std::string(folder) + "/sceneDump.txt";
    std::ifstream in(path);
    EXPECT_TRUE(in.good());
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace tile_cache_renderer_test
