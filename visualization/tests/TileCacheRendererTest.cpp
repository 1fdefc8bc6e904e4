// The tile cache renderer on the GL device (llvmpipe): frame steps and the update switch, tile
// changes inside a modification bracket, edits of loaded objects, ray picking, region queries on
// the ID buffers, the scene dump and a view of a small cache through the graphics context.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Vesk/Buffers.h"
#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "Vesk/VertexFormat.h"
#include "VisualGL.h"
#include "svcore/Ray.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/sff/TileSetInfo.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/TileSetRegion.h"
#include "svtest/LogCapture.h"
#include "svtest/Threads.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"
#include "svvisual/IDBufferSelection.h"

namespace tile_cache_renderer_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::ObjectInfo;
using orv::TileCacheRenderer;
using orv::TileCoords;
using orv::TileID;
using orv::TileSetInfo;
using Vesk::Objects::AutoPtr;
using V3 = Vesk::vec3<float>;

namespace {

// A flat or tilted square of one colour; its triangles belong to object `object` (an index into
// the tile's identities, or none).
struct Quad {
    float x0, y0, x1, y1;
    float z00, z10, z01, z11; // heights at (x0,y0), (x1,y0), (x0,y1), (x1,y1)
    orv::Color4B colour;
    int object = -1;
};

Quad Flat(float x0, float y0, float x1, float y1, float z, orv::Color4B colour, int object = -1) {
    return Quad{x0, y0, x1, y1, z, z, z, z, colour, object};
}

// Tiles made of coloured quads, with identities and picking structures; changeable while the
// loader thread reads it.
class QuadSource : public orv::ITileSource {
public:
    explicit QuadSource(double rootSize = 100) : m_rootSize(rootSize) {}

    void setTile(const TileCoords& tile, std::vector<Quad> quads,
                 std::vector<ObjectInfo> objects = {}) {
        std::lock_guard<std::mutex> g(m_lock);
        m_tiles[tile] = Entry{std::move(quads), std::move(objects)};
    }

    void getRootTiles(std::vector<TileCoords>& tiles) const override {
        tiles = {TileCoords(0, 0, 0)};
    }
    double getRootTileSize() const override { return m_rootSize; }

    std::shared_ptr<orv::TileData> loadTileData(const TileCoords& tile, bool) const override {
        Entry entry;
        {
            std::lock_guard<std::mutex> g(m_lock);
            const auto it = m_tiles.find(tile);
            if (it == m_tiles.end())
                return {};
            entry = it->second;
        }
        auto data = std::make_shared<orv::TileData>();
        if (!entry.objects.empty()) {
            auto ids = std::make_shared<orv::TileIDData>();
            ids->localIDs = entry.objects;
            for (std::size_t i = 0; i < entry.objects.size(); ++i)
                ids->featureRanges.emplace(entry.objects[i],
                                           std::make_pair(uint32_t(i), uint32_t(i + 1)));
            data->idData = ids;
        }
        for (const Quad& q : entry.quads) {
            vd::VertexBufferBuilder b(vd::eBitPosition);
            auto vertexIDs = std::make_shared<orv::DynamicBuffer<unsigned int>>();
            // Counter-clockwise seen from above: the normal of a flat quad points up.
            const V3 c00(q.x0, q.y0, q.z00), c10(q.x1, q.y0, q.z10), c01(q.x0, q.y1, q.z01),
                c11(q.x1, q.y1, q.z11);
            for (const V3& p : {c00, c10, c11, c00, c11, c01}) {
                b.AddPosition(p);
                vertexIDs->push_back(q.object < 0 ? 0xFFFFFFFFu : unsigned(q.object));
            }
            vd::IndexBufferBuilder indices(6);
            const uint32_t order[6] = {0, 1, 2, 3, 4, 5};
            indices.Add(order, 6);
            orv::ModelData model;
            model.vertexBuffer = b.Build();
            model.indexBuffer = indices.Build(nullptr, false);
            for (const V3& p : {c00, c10, c01, c11})
                model.box.Add(p);
            model.material.effectID = orv::BuiltInStyles::UnlitPerShapeColorID();
            model.material.diffuseColor = q.colour;
            if (data->idData)
                model.vertexIDs = vertexIDs;
            model.createSpatialIndex();
            data->models.push_back(model);
        }
        return data;
    }
    std::shared_ptr<const orv::IImage> loadTexture(const std::wstring&) override { return {}; }
    std::shared_ptr<orv::SharedModelData> loadModel(const std::wstring&) override { return {}; }

private:
    struct Entry {
        std::vector<Quad> quads;
        std::vector<ObjectInfo> objects;
    };
    double m_rootSize;
    mutable std::mutex m_lock;
    std::map<TileCoords, Entry> m_tiles;
};

std::shared_ptr<TileSetInfo> Info(int64_t id, int32_t type, double rootSize = 100) {
    auto info = std::make_shared<TileSetInfo>();
    info->layerId = id;
    info->tileSetType = static_cast<TileSetInfo::TileSetType>(type);
    info->rootTileSize = rootSize;
    return info;
}

const orv::Color4B kRedC(255, 0, 0, 255), kGreenC(0, 255, 0, 255), kBlueC(0, 0, 255, 255),
    kYellowC(255, 255, 0, 255), kGreyC(128, 128, 128, 255);

AutoPtr<vd::ARenderCamera> TopCamera(float x, float y, float eyeZ, float halfSize) {
    const Vesk::Objects::ADevMatrix view =
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(x, y, eyeZ), V3(x, y, 0), V3(0, 1, 0));
    const Vesk::Objects::ADevMatrix projection =
        Vesk::Objects::ADevMatrix::ComputeOrthoProjection(2 * halfSize, 2 * halfSize, 1, 2 * eyeZ);
    return AutoPtr<vd::ARenderCamera>(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(view), new Vesk::Objects::SharedMatrix(projection)));
}

class RendererGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        static std::shared_ptr<orv::EffectManager> shared(
            new orv::EffectManager(AutoPtr<vd::AVirtualDevice>(dev)));
        effects = shared;
        renderer = std::make_unique<TileCacheRenderer>(AutoPtr<vd::AVirtualDevice>(dev), effects,
                                                       SV_BIN_DIR L"");
    }
    void TearDown() override { renderer.reset(); }

    // Loads and uploads a tile at once, as video export does.
    std::shared_ptr<orv::TileRenderData> Upload(const TileID& tile) {
        renderer->beginOfflineMode();
        auto render = renderer->requestManagerForTests()->requestTile(tile);
        renderer->endOfflineMode();
        return render;
    }
    orv::GPUCache& gpu() { return *renderer->gpuCacheForTests(); }

    std::shared_ptr<orv::EffectManager> effects;
    std::unique_ptr<TileCacheRenderer> renderer;
};

} // namespace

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

// ---- tile changes ----

TEST_F(RendererGL, AReportedTileIsReplacedOnTheGPUBeforeTilesModifiedReturns) {
    auto ground = std::make_shared<QuadSource>();
    auto other = std::make_shared<QuadSource>();
    const TileCoords root(0, 0, 0);
    ground->setTile(root, {Flat(0, 0, 100, 100, 5, kGreyC)});
    other->setTile(root, {Flat(0, 0, 100, 100, 9, kGreyC)});
    auto groundInfo = Info(3, TileSetInfo::TileSet_Terrain);
    renderer->addTileSet(ground, groundInfo);
    renderer->addTileSet(other, Info(8, TileSetInfo::TileSet_Buildings));
    const TileID a(root, 3), b(root, 8);
    ASSERT_TRUE(Upload(a));
    ASSERT_TRUE(Upload(b));
    const auto oldA = gpu().getTile(a)->tileData;
    const auto oldB = gpu().getTile(b)->tileData;

    renderer->modificationBegin();
    ground->setTile(root, {Flat(0, 0, 100, 100, 6, kGreyC)});
    renderer->getViewSync()->onTileGenerated(groundInfo, root, {}, false, false);
    const std::set<TileCoords> tiles{root};
    const std::set<int64_t> ids{3};
    renderer->tilesModified(nullptr, &tiles, &ids);
    // Already on the device, before the bracket ends and before any frame.
    ASSERT_TRUE(gpu().getTile(a));
    const auto newA = gpu().getTile(a)->tileData;
    EXPECT_NE(newA, oldA);
    ASSERT_EQ(newA->models.size(), 1u);
    EXPECT_FLOAT_EQ(newA->models[0].box.Min().z, 6.0f);
    // The tile set outside the id set is untouched.
    ASSERT_TRUE(gpu().getTile(b));
    EXPECT_EQ(gpu().getTile(b)->tileData, oldB);
    renderer->modificationEnd();
}

TEST_F(RendererGL, ChangesWithoutTilesOrForUnknownSetsOnlyClearOutdatedTiles) {
    auto ground = std::make_shared<QuadSource>();
    const TileCoords root(0, 0, 0);
    ground->setTile(root, {Flat(0, 0, 100, 100, 5, kGreyC)});
    auto info = Info(3, TileSetInfo::TileSet_Terrain);
    renderer->addTileSet(ground, info);
    const TileID a(root, 3);
    ASSERT_TRUE(Upload(a));

    renderer->modificationBegin();
    // Only unregistered ids: no tile set is touched.
    const std::set<int64_t> unknown{4, 5};
    renderer->tilesModified(nullptr, nullptr, &unknown);
    EXPECT_TRUE(gpu().getTile(a));

    // No tiles to reload: the report stays pending, the whole tile set is outdated and dropped.
    renderer->getViewSync()->onTileGenerated(info, root, {}, false, false);
    renderer->tilesModified(nullptr, nullptr, nullptr);
    EXPECT_FALSE(gpu().getTile(a));
    std::vector<orv::ViewSync::TileChange> pending;
    renderer->getViewSync()->flushTileChanges(pending);
    EXPECT_EQ(pending.size(), 1u);
    renderer->modificationEnd();
}

// ---- edits ----

TEST_F(RendererGL, AnEditHidesAndExtractsAlsoInTilesUploadedDuringIt) {
    auto source = std::make_shared<QuadSource>();
    const std::vector<ObjectInfo> objects{ObjectInfo(5, 1), ObjectInfo(5, 2)};
    source->setTile(TileCoords(0, 0, 0),
                    {Flat(0, 0, 50, 100, 0, kGreyC, 0), Flat(50, 0, 100, 100, 0, kGreyC, 1)},
                    objects);
    source->setTile(TileCoords(1, 0, 0),
                    {Flat(0, 0, 25, 50, 0, kGreyC, 0), Flat(25, 0, 50, 50, 0, kGreyC, 1)}, objects);
    renderer->addTileSet(source, Info(3, TileSetInfo::TileSet_Buildings));
    const TileID root(TileCoords(0, 0, 0), 3), child(TileCoords(1, 0, 0), 3);
    ASSERT_TRUE(Upload(root));

    auto visible = [&](const TileID& tile, std::size_t shape) {
        auto render = gpu().getTile(tile);
        auto* node =
            render ? dynamic_cast<vg::GeometryNode*>(render->nonInstancedNodes.at(shape).Get())
                   : nullptr;
        auto* mesh = node ? dynamic_cast<orv::RangeSimpleMesh*>(node->RenderGeometry()) : nullptr;
        return mesh ? *mesh->visibleRanges() : orv::MeshRanges{{99, 99}};
    };
    ASSERT_EQ(visible(root, 1), (orv::MeshRanges{{0, 2}}));

    AutoPtr<vg::ARenderList> copies = renderer->beginEdit({ObjectInfo(5, 2)});
    ASSERT_TRUE(copies);
    EXPECT_EQ(visible(root, 0), (orv::MeshRanges{{0, 2}}));
    EXPECT_TRUE(visible(root, 1).empty());
    // The root is on the front: its copy of the object is handed out.
    ASSERT_EQ(copies->Count(), 1u);
    auto* copy = dynamic_cast<orv::TileGeometryNode*>(copies->Node(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tile(), root);

    // A tile arriving during the edit hides the object too.
    ASSERT_TRUE(Upload(child));
    EXPECT_EQ(visible(child, 0), (orv::MeshRanges{{0, 2}}));
    EXPECT_TRUE(visible(child, 1).empty());

    renderer->endEdit();
    EXPECT_EQ(visible(root, 1), (orv::MeshRanges{{0, 2}}));
    EXPECT_EQ(visible(child, 1), (orv::MeshRanges{{0, 2}}));
}

// ---- ray picking ----

TEST_F(RendererGL, RaysHitLoadedTilesNearestSetFirst) {
    V3 hit(-1, -1, -1), normal(0, 0, 0);
    const orv::Ray<3, float> down(orv::Vec<3, float>(30, 30, 1000), orv::Vec<3, float>(0, 0, -1));
    // No tile set: false, the hit point untouched.
    EXPECT_FALSE(renderer->RayIntersect(hit, down, &normal));
    EXPECT_EQ(hit, V3(-1, -1, -1));

    // Ground at 5 (id 3), a tilted ground through the same point under the ray (id 9), sketch
    // geometry at 20 (id 6); the ground's child tile lies at 7 but no level-1 upload started.
    auto ground = std::make_shared<QuadSource>();
    ground->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 5, kGreyC)});
    ground->setTile(TileCoords(1, 0, 0), {Flat(0, 0, 50, 50, 7, kGreyC)});
    auto tilted = std::make_shared<QuadSource>();
    // z = 5 + (x - 30): through (30, 30, 5), normal (-1, 0, 1) / sqrt 2.
    tilted->setTile(TileCoords(0, 0, 0), {Quad{0, 0, 100, 100, -25, 75, -25, 75, kGreyC}});
    auto sketch = std::make_shared<QuadSource>();
    sketch->setTile(TileCoords(0, 0, 0), {Flat(0, 0, 100, 100, 20, kGreyC)});
    renderer->addTileSet(ground, Info(3, TileSetInfo::TileSet_Terrain));
    renderer->addTileSet(tilted, Info(9, TileSetInfo::TileSet_Roads));
    renderer->addTileSet(sketch, Info(6, TileSetInfo::TileSet_Markup));

    // Nothing on the GPU yet: the boxes are hit, the tiles are not there.
    EXPECT_FALSE(renderer->RayIntersect(hit, down, &normal));
    EXPECT_EQ(hit, V3(-1, -1, -1));

    for (int64_t id : {3, 9, 6})
        ASSERT_TRUE(Upload(TileID(TileCoords(0, 0, 0), id)));
    ASSERT_TRUE(Upload(TileID(TileCoords(1, 0, 0), 3)));
    ASSERT_EQ(renderer->requestManagerForTests()->maxUploadedLevel(), 0);

    // Without a normal only ground sets are walked: the sketch at 20 is skipped; the two ground
    // sets meet the ray at the same point.
    ASSERT_TRUE(renderer->RayIntersect(hit, down, nullptr));
    EXPECT_NEAR(hit.x, 30, 1e-4);
    EXPECT_NEAR(hit.y, 30, 1e-4);
    EXPECT_NEAR(hit.z, 5, 1e-3);

    // With a normal the sketch is nearest: the point on it and its upward unit normal.
    ASSERT_TRUE(renderer->RayIntersect(hit, down, &normal));
    EXPECT_NEAR(hit.z, 20, 1e-3);
    EXPECT_NEAR(normal.x, 0, 1e-6);
    EXPECT_NEAR(normal.y, 0, 1e-6);
    EXPECT_NEAR(normal.z, 1, 1e-6);

    // Without the sketch, the two ground sets tie: the smaller id (the flat ground) wins.
    renderer->removeTileSet(6);
    ASSERT_TRUE(renderer->RayIntersect(hit, down, &normal));
    EXPECT_NEAR(hit.z, 5, 1e-3);
    EXPECT_NEAR(normal.z, 1, 1e-6);

    // Outside every tile: false.
    const orv::Ray<3, float> outside(orv::Vec<3, float>(130, 30, 1000),
                                     orv::Vec<3, float>(0, 0, -1));
    hit = V3(-1, -1, -1);
    EXPECT_FALSE(renderer->RayIntersect(hit, outside, &normal));
    EXPECT_EQ(hit, V3(-1, -1, -1));

    // A slanted ray meets the tilted ground at (35, 30, 10) before the flat one at (40, 30, 5):
    // the nearer hit wins whatever the ids.
    const orv::Ray<3, float> slanted(orv::Vec<3, float>(20, 30, 25), orv::Vec<3, float>(1, 0, -1));
    ASSERT_TRUE(renderer->RayIntersect(hit, slanted, nullptr));
    EXPECT_NEAR(hit.x, 35, 1e-3);
    EXPECT_NEAR(hit.y, 30, 1e-3);
    EXPECT_NEAR(hit.z, 10, 1e-3);
}

// ---- region queries ----

namespace {

AutoPtr<vd::SimpleMesh> IDQuads(const std::vector<Quad>& quads, uint32_t tableSize) {
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat(vd::eBitPosition));
    orv::ObjectInfoManager::AddVertexIDField(*format);
    vd::VertexBufferBuilder b(format);
    orv::DynamicBuffer<unsigned int> ids;
    for (const Quad& q : quads)
        for (const V3& p : {V3(q.x0, q.y0, q.z00), V3(q.x1, q.y0, q.z00), V3(q.x0, q.y1, q.z00),
                            V3(q.x1, q.y0, q.z00), V3(q.x1, q.y1, q.z00), V3(q.x0, q.y1, q.z00)}) {
            b.AddPosition(p);
            ids.push_back(uint32_t(q.object));
        }
    AutoPtr<vd::AVertexBuffer> vb = b.Build();
    orv::ObjectInfoManager::SetIDColors(vb.Get(), ids, tableSize, false);
    return AutoPtr<vd::SimpleMesh>(
        new orv::CallbackMesh(Vesk::Objects::eTriangleList, vb.Get(), nullptr, nullptr));
}

} // namespace

TEST_F(RendererGL, RegionQueriesGroupObjectsPerTileSet) {
    // Tile set 8 (left half of the view) holds two objects, the second a part of a building;
    // tile set 3 (right half) one object; tile set 12 is not registered with the renderer.
    renderer->addTileSet(std::make_shared<QuadSource>(), Info(8, TileSetInfo::TileSet_Buildings));
    renderer->addTileSet(std::make_shared<QuadSource>(), Info(3, TileSetInfo::TileSet_Buildings));
    ObjectInfo part(7, 1);
    part.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(1), 0);
    const TileID left(TileCoords(0, 0, 0), 8), right(TileCoords(0, 0, 0), 3),
        stray(TileCoords(1, 0, 0), 12);
    auto Register = [&](const TileID& tile, std::vector<ObjectInfo> objects) {
        auto data = std::make_shared<orv::TileData>();
        auto ids = std::make_shared<orv::TileIDData>();
        ids->localIDs = std::move(objects);
        data->idData = ids;
        renderer->objectInfoManager()->registerTile(tile, data, nullptr);
    };
    Register(left, {ObjectInfo(7, 1), part});
    Register(right, {ObjectInfo(9, 4)});
    Register(stray, {ObjectInfo(2, 2)});

    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    auto Add = [&](const TileID& tile, const std::vector<Quad>& quads) {
        AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 0));
        node->RenderGeometry(IDQuads(quads, 4).Get());
        world->Insert(node.Get());
    };
    // View: x and y from -10 to 10.
    Add(left, {Flat(-10, 0, 0, 10, 0, kGreyC, 0), Flat(-10, -10, 0, 0, 0, kGreyC, 1)});
    Add(right, {Flat(0, -10, 10, 10, 0, kGreyC, 0)});
    Add(stray, {Flat(-2, -2, 2, 2, 1, kGreyC, 0)});
    AutoPtr<vd::ARenderCamera> camera = TopCamera(0, 0, 50, 10);
    AutoPtr<vd::ATarget> view = dev->CreateRenderTarget(32, 32, 1, vd::eFormatRGBA8);

    std::vector<orv::TileSetSelection> result;
    renderer->getIDsInRegion(orv::Vec<2, int>(0, 0), orv::Vec<2, int>(31, 31), world.Get(), *camera,
                             view.Get(), nullptr, false, false, result);
    ASSERT_EQ(result.size(), 3u);
    std::map<int64_t, const orv::TileSetSelection*> bySet;
    for (const auto& s : result) {
        ASSERT_FALSE(s.objects.empty());
        // The tile set of an object is the one of its tile.
        const bool unregistered = !s.tileSet;
        if (unregistered)
            bySet[12] = &s;
        else
            bySet[s.tileSet->layerId] = &s;
    }
    ASSERT_EQ(bySet.size(), 3u);
    EXPECT_EQ(bySet[8]->objects, (std::set<ObjectInfo>{ObjectInfo(7, 1), part}));
    EXPECT_EQ(bySet[3]->objects, (std::set<ObjectInfo>{ObjectInfo(9, 4)}));
    EXPECT_EQ(bySet[12]->objects, (std::set<ObjectInfo>{ObjectInfo(2, 2)}));
    EXPECT_EQ(bySet[8]->tileSet->tileSetType, TileSetInfo::TileSet_Buildings);

    // Parent features: the building part becomes its building, and the result is appended to.
    renderer->getIDsInRegion(orv::Vec<2, int>(0, 0), orv::Vec<2, int>(31, 31), world.Get(), *camera,
                             view.Get(), nullptr, true, false, result);
    ASSERT_EQ(result.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) {
        if (result[i].tileSet && result[i].tileSet->layerId == 8) {
            EXPECT_EQ(result[i].objects, (std::set<ObjectInfo>{ObjectInfo(7, 1)}));
        }
    }

    // The markup buffer over a world without markup gives nothing.
    std::vector<orv::TileSetSelection> none;
    AutoPtr<vg::ARenderList> empty(new vg::ARenderList);
    renderer->getIDsInRegion(orv::Vec<2, int>(0, 0), orv::Vec<2, int>(31, 31), empty.Get(), *camera,
                             view.Get(), nullptr, false, true, none);
    EXPECT_TRUE(none.empty());

    // The tile under a single pixel is printed once while it stays the same.
    renderer->debug_setDisplayTileUnderMouseEnabled(true);
    std::wostringstream captured;
    std::wstreambuf* old = std::wcerr.rdbuf(captured.rdbuf());
    for (int i = 0; i < 2; ++i) {
        std::vector<orv::TileSetSelection> one;
        renderer->getIDsInRegion(orv::Vec<2, int>(28, 16), orv::Vec<2, int>(28, 16), world.Get(),
                                 *camera, view.Get(), nullptr, false, false, one);
        EXPECT_EQ(one.size(), 1u);
    }
    std::wcerr.rdbuf(old);
    EXPECT_EQ(captured.str(), L"Selected tile: (l=0, r=0, c=0)\n");
}

// A tile's pixel whose local id names no entry of the tile's table (drawn without an id, or
// with one past the table) is a miss, never a hit on the identity of nothing (class -1,
// feature -1).
TEST_F(RendererGL, PixelsWithoutAnIdentityAreMisses) {
    renderer->addTileSet(std::make_shared<QuadSource>(), Info(8, TileSetInfo::TileSet_Buildings));
    const TileID tile(TileCoords(0, 0, 0), 8);
    auto data = std::make_shared<orv::TileData>();
    auto ids = std::make_shared<orv::TileIDData>();
    ids->localIDs = {ObjectInfo(7, 1)};
    data->idData = ids;
    renderer->objectInfoManager()->registerTile(tile, data, nullptr);
    const uint32_t side = ids->highlightingTableSize();
    ASSERT_EQ(side, 2u);

    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 0));
    // View: x and y from -10 to 10. Left half: the object; upper right: no id; lower right:
    // local id 2, past the one-entry table.
    node->RenderGeometry(
        IDQuads({Flat(-10, -10, 0, 10, 0, kGreyC, 0), Flat(0, 0, 10, 10, 0, kGreyC, -1),
                 Flat(0, -10, 10, 0, 0, kGreyC, 2)},
                side)
            .Get());
    world->Insert(node.Get());
    AutoPtr<vd::ARenderCamera> camera = TopCamera(0, 0, 50, 10);
    AutoPtr<vd::ATarget> view = dev->CreateRenderTarget(32, 32, 1, vd::eFormatRGBA8);
    auto Pick = [&](int x0, int y0, int x1, int y1) {
        std::vector<orv::TileSetSelection> result;
        renderer->getIDsInRegion(orv::Vec<2, int>(x0, y0), orv::Vec<2, int>(x1, y1), world.Get(),
                                 *camera, view.Get(), nullptr, false, false, result);
        return result;
    };
    // The right half alone: nothing.
    EXPECT_TRUE(Pick(20, 2, 30, 29).empty());
    EXPECT_TRUE(Pick(28, 4, 28, 4).empty());
    EXPECT_TRUE(Pick(28, 28, 28, 28).empty());
    // The whole view: the one object and nothing else.
    const std::vector<orv::TileSetSelection> all = Pick(0, 0, 31, 31);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].objects, (std::set<ObjectInfo>{ObjectInfo(7, 1)}));
}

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

// ---- through the graphics context ----

namespace {

struct Window : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 32; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

std::weak_ptr<TileCacheRenderer> g_made;

std::shared_ptr<orv::IContextTileRenderer>
MakeAndKeep(const AutoPtr<vd::AVirtualDevice>& device,
            const std::shared_ptr<orv::EffectManager>& effects, bool dx9,
            const std::wstring& resources) {
    auto made = TileCacheRenderer::CreateForContext(device, effects, dx9, resources);
    g_made = std::dynamic_pointer_cast<TileCacheRenderer>(made);
    return made;
}

// The pixel of a world point in a 32x32 frame of the view-projection matrix (row vectors).
std::pair<int, int> PixelOf(const Vesk::Objects::ADevMatrix& vp, const V3& p) {
    float v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = p.x * vp.m[0][c] + p.y * vp.m[1][c] + p.z * vp.m[2][c] + vp.m[3][c];
    return {int((v[0] / v[3] + 1) * 16), int((1 - v[1] / v[3]) * 16)};
}

bool Near(uint32_t pixel, const orv::Color4B& c) {
    const int got[3] = {int(pixel & 0xFF), int((pixel >> 8) & 0xFF), int((pixel >> 16) & 0xFF)};
    const int want[3] = {c.r(), c.g(), c.b()};
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 8)
            return false;
    return true;
}

} // namespace

// A cache of one root tile and its four children, each quadrant in its own colour (the root
// shows the same four colours), seen from above: every quadrant shows its colour where the
// camera puts it, whichever level LOD control chose.
TEST(TileCacheRendererContext, ATwoByTwoCacheShowsItsQuadrantsFromAbove) {
    visualtest::RestoreShaderPaths();
    Window window;
    {
        // The renderer's own factory serves the context.
        TileCacheRenderer::RegisterContextFactory();
        orv::VeskGraphicsContext context;
        context.Initialize(&window, SV_BIN_DIR L"", 1.0, true);
        EXPECT_TRUE(context.UsesTileCacheRenderer());
    }
    orv::VeskGraphicsContext::SetTileRendererFactory(&MakeAndKeep);
    orv::VeskGraphicsContext context;
    context.Initialize(&window, SV_BIN_DIR L"", 1.0, true);
    auto renderer = g_made.lock();
    ASSERT_TRUE(renderer);

    const float s = 40, h = s / 2;
    const orv::Color4B colours[4] = {kRedC, kGreenC, kBlueC, kYellowC}; // child c = 2 * row + col
    auto source = std::make_shared<QuadSource>(s);
    std::vector<Quad> root;
    for (int c = 0; c < 4; ++c) {
        const float x0 = (c % 2) * h, y0 = (c / 2) * h;
        root.push_back(Flat(x0, y0, x0 + h, y0 + h, 0, colours[c]));
        source->setTile(TileCoords(1, c / 2, c % 2), {Flat(x0, y0, x0 + h, y0 + h, 0, colours[c])});
    }
    source->setTile(TileCoords(0, 0, 0), root);
    renderer->addTileSet(source, Info(1, TileSetInfo::TileSet_Terrain, s));
    context.Camera()->SetViewPoint(orv::ViewPoint<float>(
        orv::Vec<3, float>(h, h, 60), orv::Vec<3, float>(h, h, 0), orv::Vec<3, float>(0, 1, 0)));

    bool shown = false;
    for (int frame = 0; frame < 400 && !shown; ++frame) {
        context.Render();
        const std::vector<uint32_t> px = visualtest::ReadPixels(context.WindowColorTarget());
        shown = px.size() == 32 * 32;
        for (int c = 0; c < 4 && shown; ++c) {
            const auto p =
                PixelOf(context.ViewProjection(), V3((c % 2) * h + h / 2, (c / 2) * h + h / 2, 0));
            shown = p.first >= 0 && p.first < 32 && p.second >= 0 && p.second < 32 &&
                    Near(px[std::size_t(p.second) * 32 + p.first], colours[c]);
        }
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(shown) << "the four quadrant colours did not appear";
    EXPECT_GT(renderer->frameNumber(), 0u);
    context.Clear();
    orv::VeskGraphicsContext::SetTileRendererFactory(nullptr);
}

// ---- picking and highlighting in a view ----

namespace {

struct HighlightTable : orv::IHighlighting {
    bool getColors(std::map<ObjectInfo, orv::Color4B>& colors) override {
        bool any = false;
        for (auto& entry : colors) {
            const auto it = table.find(entry.first.getParentFeature());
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

// Tiles of coloured quads whose vertices carry the id field, so that the upload writes each
// vertex's object into the id buffer's colour code.
class IDQuadSource : public orv::ITileSource {
public:
    IDQuadSource(double rootSize, std::vector<ObjectInfo> objects)
        : m_rootSize(rootSize), m_objects(std::move(objects)) {}
    void setTile(const TileCoords& tile, std::vector<Quad> quads) { m_tiles[tile] = quads; }
    void getRootTiles(std::vector<TileCoords>& tiles) const override {
        tiles = {TileCoords(0, 0, 0)};
    }
    double getRootTileSize() const override { return m_rootSize; }
    std::shared_ptr<orv::TileData> loadTileData(const TileCoords& tile, bool) const override {
        const auto it = m_tiles.find(tile);
        if (it == m_tiles.end())
            return {};
        auto data = std::make_shared<orv::TileData>();
        auto ids = std::make_shared<orv::TileIDData>();
        ids->localIDs = m_objects;
        for (std::size_t i = 0; i < m_objects.size(); ++i)
            ids->featureRanges.emplace(m_objects[i], std::make_pair(uint32_t(i), uint32_t(i + 1)));
        data->idData = ids;
        for (const Quad& q : it->second) {
            AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat(vd::eBitPosition));
            orv::ObjectInfoManager::AddVertexIDField(*format);
            vd::VertexBufferBuilder b(format);
            auto vertexIDs = std::make_shared<orv::DynamicBuffer<unsigned int>>();
            const V3 c00(q.x0, q.y0, q.z00), c10(q.x1, q.y0, q.z10), c01(q.x0, q.y1, q.z01),
                c11(q.x1, q.y1, q.z11);
            for (const V3& p : {c00, c10, c11, c00, c11, c01}) {
                b.AddPosition(p);
                vertexIDs->push_back(unsigned(q.object));
            }
            vd::IndexBufferBuilder indices(6);
            const uint32_t order[6] = {0, 1, 2, 3, 4, 5};
            indices.Add(order, 6);
            orv::ModelData model;
            model.vertexBuffer = b.Build();
            // As a tile file is read: the id field holds each vertex's colour code.
            orv::ObjectInfoManager::SetIDColors(model.vertexBuffer.Get(), *vertexIDs,
                                                ids->highlightingTableSize(), false);
            model.indexBuffer = indices.Build(nullptr, false);
            for (const V3& p : {c00, c10, c01, c11})
                model.box.Add(p);
            model.material.effectID = orv::BuiltInStyles::UnlitPerShapeColorID();
            model.material.diffuseColor = q.colour;
            model.vertexIDs = vertexIDs;
            model.createSpatialIndex();
            data->models.push_back(model);
        }
        return data;
    }
    std::shared_ptr<const orv::IImage> loadTexture(const std::wstring&) override { return {}; }
    std::shared_ptr<orv::SharedModelData> loadModel(const std::wstring&) override { return {}; }

private:
    double m_rootSize;
    std::vector<ObjectInfo> m_objects;
    std::map<TileCoords, std::vector<Quad>> m_tiles;
};

struct HighlightingContext : orv::VeskGraphicsContext {
    using orv::VeskGraphicsContext::updateHighlighting;
};

} // namespace

// A cache of four grey quadrants, one object each, loaded through the context and rendered on
// llvmpipe: the object under each quadrant's centre pixel and the objects of the whole view are
// the quadrants' own, and a theme (colours of a tile set) and then a selection set (colours of
// single objects) colour exactly their quadrants. The source must write the id field itself:
// the upload copies vertex buffers as they are, and the per-vertex ids of a model only serve
// hiding and showing objects.
TEST(TileCacheRendererContext, PickingAndHighlightingInTheView) {
    visualtest::RestoreShaderPaths();
    Window window;
    orv::VeskGraphicsContext::SetTileRendererFactory(&MakeAndKeep);
    HighlightingContext context;
    context.Initialize(&window, SV_BIN_DIR L"", 1.0, true);
    auto renderer = g_made.lock();
    ASSERT_TRUE(renderer);

    const float s = 40, h = s / 2;
    const std::vector<ObjectInfo> objects{ObjectInfo(5, 1), ObjectInfo(5, 2), ObjectInfo(5, 3),
                                          ObjectInfo(5, 4)};
    auto source = std::make_shared<IDQuadSource>(s, objects);
    std::vector<Quad> root;
    for (int c = 0; c < 4; ++c) {
        const float x0 = (c % 2) * h, y0 = (c / 2) * h;
        root.push_back(Flat(x0, y0, x0 + h, y0 + h, 0, kGreyC, c));
        source->setTile(TileCoords(1, c / 2, c % 2), {Flat(x0, y0, x0 + h, y0 + h, 0, kGreyC, c)});
    }
    source->setTile(TileCoords(0, 0, 0), root);
    std::shared_ptr<TileSetInfo> info = Info(1, TileSetInfo::TileSet_Terrain, s);
    context.LoadTileCache(info, L"", nullptr, source);
    context.Camera()->SetViewPoint(orv::ViewPoint<float>(
        orv::Vec<3, float>(h, h, 60), orv::Vec<3, float>(h, h, 0), orv::Vec<3, float>(0, 1, 0)));

    auto centre = [&](int c) {
        return PixelOf(context.ViewProjection(), V3((c % 2) * h + h / 2, (c / 2) * h + h / 2, 0));
    };
    // Renders until every quadrant centre shows what want(c) says.
    auto renderUntil = [&](const std::function<bool(int, uint32_t)>& want) {
        for (int frame = 0; frame < 400; ++frame) {
            context.Render();
            const std::vector<uint32_t> px = visualtest::ReadPixels(context.WindowColorTarget());
            bool all = px.size() == 32 * 32;
            for (int c = 0; c < 4 && all; ++c) {
                const auto p = centre(c);
                all = p.first >= 0 && p.first < 32 && p.second >= 0 && p.second < 32 &&
                      want(c, px[std::size_t(p.second) * 32 + p.first]);
            }
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(renderUntil([](int, uint32_t px) { return Near(px, kGreyC); }))
        << "the grey quadrants did not appear";

    for (int c = 0; c < 4; ++c) {
        ObjectInfo picked;
        const auto p = centre(c);
        ASSERT_TRUE(context.getIDAtPixel(orv::Vec<2, int>(p.first, p.second), picked, true)) << c;
        EXPECT_EQ(picked, objects[c]) << c;
    }
    std::vector<orv::TileSetSelection> all;
    context.getIDsInRegion(orv::Vec<2, int>(0, 0), orv::Vec<2, int>(31, 31), all, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].objects, std::set<ObjectInfo>(objects.begin(), objects.end()));
    ASSERT_TRUE(all[0].tileSet);
    EXPECT_EQ(all[0].tileSet->layerId, 1);
    // Only the two upper quadrants (rows of pixels above the centre line).
    std::vector<orv::TileSetSelection> upper;
    context.getIDsInRegion(orv::Vec<2, int>(0, 0), orv::Vec<2, int>(31, 13), upper, true);
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0].objects, (std::set<ObjectInfo>{objects[2], objects[3]}));

    auto theme = std::make_shared<HighlightTable>();
    theme->table[objects[0]] = kRedC;
    context.setHighlighting(theme);
    context.updateHighlighting(int64_t(1));
    EXPECT_TRUE(renderUntil([](int c, uint32_t px) { return Near(px, c == 0 ? kRedC : kGreyC); }))
        << "the theme did not colour the first quadrant alone";
    theme->table[objects[3]] = kBlueC;
    context.updateHighlighting(std::map<ObjectInfo, orv::Color4B>{{objects[3], kBlueC}});
    EXPECT_TRUE(renderUntil([](int c, uint32_t px) {
        return Near(px, c == 0 ? kRedC : c == 3 ? kBlueC : kGreyC);
    })) << "the selection did not colour the fourth quadrant";

    context.Clear();
    orv::VeskGraphicsContext::SetTileRendererFactory(nullptr);
}

} // namespace tile_cache_renderer_test
