// The tile cache renderer's frame step and update switch: frames inside a modification bracket,
// brackets from another thread, when a front needs frames, the view synchroniser.
#include "TileCacheRendererFixture.h"

namespace tile_cache_renderer_test {

// ---- frame step and update switch ----

TEST_F(RendererGL, FramesWithoutTileSetsOnlyCount) {
    AutoPtr<vd::ARenderCamera> camera = TopCamera(50, 50, 100, 60);
    renderer->beginFrame(*camera);
    renderer->beginFrame(camera.Get());
    EXPECT_EQ(renderer->frameNumber(), 2u);
    // Nothing was asked of the caches or the view synchroniser.
    EXPECT_TRUE(renderer->requestManagerForTests()->requested().empty());
    std::set<TileCoords> front;
    renderer->getViewSync()->getActiveTiles(front);
    EXPECT_TRUE(front.empty());
    EXPECT_TRUE(renderer->mainCacheForTests()->isRunning());
    EXPECT_TRUE(renderer->updatesEnabled());
}

TEST_F(RendererGL, FramesInsideAModificationBracketAreInert) {
    auto source = std::make_shared<QuadSource>();
    source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 0, kGreyC)});
    renderer->addTileSet(source, Info(3, TileSetInfo::TileSet_Terrain));
    AutoPtr<vd::ARenderCamera> camera = TopCamera(50, 50, 100, 60);
    renderer->beginFrame(*camera);
    ASSERT_EQ(renderer->frameNumber(), 1u);

    renderer->modificationBegin();
    EXPECT_FALSE(renderer->updatesEnabled());
    EXPECT_FALSE(renderer->mainCacheForTests()->isRunning());
    const std::size_t requested = renderer->requestManagerForTests()->requested().size();
    for (int i = 0; i < 3; ++i)
        renderer->beginFrame(*camera);
    EXPECT_EQ(renderer->frameNumber(), 1u);
    EXPECT_EQ(renderer->requestManagerForTests()->requested().size(), requested);
    renderer->modificationEnd();
    EXPECT_TRUE(renderer->updatesEnabled());
    EXPECT_TRUE(renderer->mainCacheForTests()->isRunning());
    renderer->beginFrame(*camera);
    EXPECT_EQ(renderer->frameNumber(), 2u);
}

// The writer of tile files brackets its changes from its own thread while the render thread
// keeps stepping frames: the switch and the caches are never touched by both at once.
TEST_F(RendererGL, BracketsFromAnotherThreadExcludeTheFrameStep) {
    auto source = std::make_shared<QuadSource>();
    source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 0, kGreyC)});
    auto info = Info(3, TileSetInfo::TileSet_Terrain);
    renderer->addTileSet(source, info);
    AutoPtr<vd::ARenderCamera> camera = TopCamera(50, 50, 100, 60);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::set<TileCoords> tiles{TileCoords(0, 0, 0)};
        const std::set<int64_t> ids{3};
        for (int i = 0; i < 20; ++i) {
            renderer->modificationBegin();
            renderer->getViewSync()->onTileGenerated(info, TileCoords(0, 0, 0), {}, false, false);
            renderer->tilesModified(nullptr, &tiles, &ids);
            renderer->modificationEnd();
        }
        done = true;
    });
    uint64_t frames = 0;
    while (!done) {
        renderer->beginFrame(*camera);
        ++frames;
    }
    writer.join();
    renderer->beginFrame(*camera);
    EXPECT_TRUE(renderer->updatesEnabled());
    EXPECT_LE(renderer->frameNumber(), frames + 1);
    EXPECT_GE(renderer->frameNumber(), 1u);
}

// Holds every load until opened.
class GatedSource : public QuadSource {
public:
    std::shared_ptr<orv::TileData> loadTileData(const TileCoords& tile, bool quiet) const override {
        std::unique_lock<std::mutex> g(m_gateLock);
        m_opened.wait(g, [this] { return m_open; });
        return QuadSource::loadTileData(tile, quiet);
    }
    void open() {
        {
            std::lock_guard<std::mutex> g(m_gateLock);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    mutable std::mutex m_gateLock;
    mutable std::condition_variable m_opened;
    bool m_open = false;
};

// A front needs frames until it has settled; then none until something changes. A tile still
// loading keeps it waiting, not drawing, and its arrival alone asks for a frame; so do tiles
// reported changed, a layer switched and the quality.
TEST_F(RendererGL, ASettledFrontNeedsNoFrameUntilSomethingChanges) {
    auto source = std::make_shared<GatedSource>();
    struct Opener {
        GatedSource& source;
        ~Opener() { source.open(); }
    } opener{*source};
    source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 0, kGreyC)});
    renderer->addTileSet(source, Info(3, TileSetInfo::TileSet_Terrain));
    AutoPtr<vd::ARenderCamera> camera = TopCamera(50, 50, 100, 60);
    EXPECT_TRUE(renderer->needsRepaint()) << "no frame yet";
    const auto settle = [&] {
        for (int i = 0; i < 400; ++i) {
            renderer->beginFrame(*camera);
            if (!renderer->needsRepaint())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(settle());
    EXPECT_TRUE(renderer->tilesPending()) << "the root is still loading";
    std::vector<TileID> rendered;
    renderer->sceneManagerForTests()->getRenderedTiles(rendered);
    EXPECT_TRUE(rendered.empty());

    source->open();
    EXPECT_TRUE(svtest::Eventually([&] { return renderer->needsRepaint(); }))
        << "the root's arrival asks for a frame";
    ASSERT_TRUE(settle());
    EXPECT_FALSE(renderer->tilesPending());
    renderer->sceneManagerForTests()->getRenderedTiles(rendered);
    EXPECT_EQ(rendered, std::vector<TileID>{TileID(TileCoords(0, 0, 0), 3)});
    for (int i = 0; i < 3; ++i) {
        renderer->beginFrame(*camera);
        EXPECT_FALSE(renderer->needsRepaint()) << "a still camera, frame " << i;
    }

    const std::set<int64_t> ids{3};
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"tiles reported changed",
         [&] {
             renderer->modificationBegin();
             renderer->tilesModified(nullptr, nullptr, &ids);
             renderer->modificationEnd();
         }},
        {"the layer hidden", [&] { renderer->setLayerVisible(3, false); }},
        {"the layer shown", [&] { renderer->setLayerVisible(3, true); }},
        {"the quality", [&] { renderer->setLODQuality(2.0); }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(renderer->needsRepaint()) << c.name;
        // A change may send the root to be loaded again: the front settles once it is back.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        bool settled = false;
        while (!settled && std::chrono::steady_clock::now() < limit)
            settled = settle() && !renderer->tilesPending();
        EXPECT_TRUE(settled) << c.name;
    }
    renderer->sceneManagerForTests()->getRenderedTiles(rendered);
    EXPECT_EQ(rendered, std::vector<TileID>{TileID(TileCoords(0, 0, 0), 3)});
}

// Tile generation learns the front from the view synchroniser, which each frame step gives the
// front the step before left: after the front settles, and again after the eye moved and it
// settled anew, it holds the front's tiles and the positions known to hold none, also over
// frames in which the front did not change.
TEST_F(RendererGL, TheViewSynchroniserHoldsTheSettledFront) {
    auto source = std::make_shared<QuadSource>();
    source->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 0, kGreyC)});
    for (int i = 0; i < 3; ++i) // child 3 holds nothing
        source->setTile(TileCoords(0, 0, 0).getChild(i), {Flat(0, 0, 50, 50, 0, kGreyC)});
    for (int i = 0; i < 4; ++i)
        source->setTile(TileCoords(1, 0, 0).getChild(i), {Flat(0, 0, 25, 25, 0, kGreyC)});
    auto info = Info(3, TileSetInfo::TileSet_Buildings);
    info->extent =
        orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(100, 100, 1));
    renderer->addTileSet(source, info);
    const auto front = [&] {
        std::set<TileCoords> tiles;
        renderer->debug_getLODControl()->getActiveTiles(tiles);
        renderer->debug_getLODControl()->getExcludedTiles(tiles);
        return tiles;
    };
    // Frames until the front is the one asked for (the loader works in between), and one more
    // frame: a step gives the synchroniser the front the step before left.
    const auto settle = [&](const vd::IRenderCamera& camera, const std::set<TileCoords>& want) {
        for (int i = 0; i < 400 && front() != want; ++i) {
            renderer->beginFrame(camera);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        renderer->beginFrame(camera);
        return front() == want;
    };
    const auto synchronised = [&] {
        std::set<TileCoords> tiles;
        renderer->getViewSync()->getActiveTiles(tiles);
        return tiles;
    };
    // Far above: the root alone.
    const std::set<TileCoords> root{TileCoords(0, 0, 0)};
    AutoPtr<vd::ARenderCamera> far = TopCamera(50, 50, 2000, 60);
    ASSERT_TRUE(settle(*far, root));
    EXPECT_EQ(synchronised(), root);
    // Near the corner of child 0: its children, the other two children, and child 3 where
    // nothing is.
    std::set<TileCoords> split{TileCoords(1, 0, 1), TileCoords(1, 1, 0), TileCoords(1, 1, 1)};
    for (int i = 0; i < 4; ++i)
        split.insert(TileCoords(1, 0, 0).getChild(i));
    AutoPtr<vd::ARenderCamera> near = TopCamera(10, 10, 20, 60);
    ASSERT_TRUE(settle(*near, split));
    EXPECT_EQ(synchronised(), split);
    // More frames of the same front leave it there.
    for (int i = 0; i < 3; ++i)
        renderer->beginFrame(*near);
    EXPECT_EQ(synchronised(), split);
    // Back far away.
    ASSERT_TRUE(settle(*far, root));
    EXPECT_EQ(synchronised(), root);
}

} // namespace tile_cache_renderer_test
