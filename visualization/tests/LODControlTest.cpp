// Level-of-detail control over a real request manager, main cache and GPU cache (null device) on
// a small in-memory tile cache. Offline mode serves every request at once, so each frame is
// exact: the tests step frames with a scripted camera and compare the front with a reference
// descent written here from the split rule alone.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/Image.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace lod_control_test {

using orv::LODControl;
using orv::TileCoords;
using orv::TileID;
using V3 = Vesk::vec3<float>;

namespace {

constexpr int64_t kSet = 7;

struct StillClock : orv::TileCacheClock {
    double now() override { return 0; }
    std::chrono::microseconds pauseFor(double) override { return std::chrono::microseconds(200); }
};

// The view of an eye looking straight down with a wide cone (every tile of the 100 x 100 cache
// is inside it) unless a narrower one is asked for.
orv::ViewInfo LookDown(float x, float y, float z, float fov = 2.0f) {
    Vesk::Devices::ADrawContext ctx(nullptr);
    ctx.SetViewProjection(
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(x, y, z), V3(x, y, 0), V3(0, 1, 0)),
        Vesk::Objects::ADevMatrix::ComputeFOVProjection(fov, 1.0f, 1.0f, 5000.0f));
    orv::ViewInfo view;
    view.update(ctx);
    return view;
}

// An eye at the given point looking along +x with a narrow cone.
orv::ViewInfo LookAlongX(float x, float y, float z, float fov) {
    Vesk::Devices::ADrawContext ctx(nullptr);
    ctx.SetViewProjection(
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(x, y, z), V3(x + 100, y, z), V3(0, 0, 1)),
        Vesk::Objects::ADevMatrix::ComputeFOVProjection(fov, 1.0f, 1.0f, 5000.0f));
    orv::ViewInfo view;
    view.update(ctx);
    return view;
}

// An eye at the given point looking at the target with a narrow cone, z up.
orv::ViewInfo LookAt(const V3& eye, const V3& target, float fov) {
    Vesk::Devices::ADrawContext ctx(nullptr);
    ctx.SetViewProjection(
        Vesk::Objects::ADevMatrix::LookAtMatrix(eye, target, V3(0, 0, 1)),
        Vesk::Objects::ADevMatrix::ComputeFOVProjection(fov, 1.0f, 1.0f, 5000.0f));
    orv::ViewInfo view;
    view.update(ctx);
    return view;
}

std::string Text(const TileCoords& c) {
    return "(" + std::to_string(c.level) + "," + std::to_string(c.row) + "," +
           std::to_string(c.column) + ")";
}

std::string Text(const std::set<TileCoords>& tiles) {
    std::string s;
    for (const TileCoords& c : tiles)
        s += Text(c) + " ";
    return s;
}

struct LODControlTest : testing::Test {
    std::shared_ptr<svtest::FakeTileSource> source = std::make_shared<svtest::FakeTileSource>();
    std::shared_ptr<orv::TileSourceManager> registry = std::make_shared<orv::TileSourceManager>();
    std::shared_ptr<orv::ThreadMessenger> messenger = std::make_shared<orv::ThreadMessenger>();
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    StillClock clock;
    std::shared_ptr<orv::MainCache> mainCache;
    std::shared_ptr<orv::GPUCache> gpuCache;
    std::shared_ptr<orv::RequestManager> requests;
    std::shared_ptr<orv::SceneManager> scene;
    std::unique_ptr<LODControl> lod;
    std::set<TileCoords> tree;
    uint64_t frame = 0;

    void SetUp() override {
        auto info = std::make_shared<orv::TileSetInfo>();
        info->layerId = kSet;
        info->rootTileSize = 100.0;
        info->origin = orv::Vec<3, double>(0, 0, 0);
        info->extent =
            orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(100, 100, 1000));
        registry->registerTileSource(source, info);
        mainCache = std::make_shared<orv::MainCache>(1 << 30, registry, messenger, nullptr, &clock);
        gpuCache = std::make_shared<orv::GPUCache>(1 << 30, device.Get(), nullptr, nullptr, nullptr,
                                                   nullptr, &clock);
        requests = std::make_shared<orv::RequestManager>(mainCache, gpuCache);
        requests->stop();
        requests->setTileSetInfo(*info);
        requests->setOffline(true);
        scene = std::make_shared<orv::SceneManager>(device.Get());
        lod = std::make_unique<LODControl>(scene, requests, nullptr);
    }
    void TearDown() override {
        lod.reset();
        requests.reset();
        mainCache.reset();
    }

    void has(const TileCoords& c) {
        tree.insert(c);
        source->setTile(c, svtest::FakeTileSource::Content{});
    }
    // Every tile down to the level under the given tile, but the holes.
    void fill(const TileCoords& top, int lastLevel, const std::set<TileCoords>& holes = {}) {
        if (holes.count(top))
            return;
        has(top);
        if (top.level < lastLevel)
            for (int i = 0; i < 4; ++i)
                fill(top.getChild(i), lastLevel, holes);
    }

    // One frame step of the renderer, offline.
    void step(const orv::ViewInfo& view) {
        requests->newFrame(++frame);
        lod->updateScene(view);
        scene->beginFrame();
    }

    std::set<TileCoords> front() const {
        std::set<TileCoords> tiles;
        lod->getActiveTiles(tiles);
        return tiles;
    }
    std::set<TileCoords> excluded() const {
        std::set<TileCoords> tiles;
        lod->getExcludedTiles(tiles);
        return tiles;
    }
    std::set<TileCoords> rendered() const {
        std::vector<TileID> ids;
        scene->getRenderedTiles(ids);
        std::set<TileCoords> tiles;
        for (const TileID& id : ids)
            tiles.insert(id.coords);
        return tiles;
    }

    // The reference: descend from the root while a tile is at least as large as its distance
    // to the eye (divided by the quality) and has children. Boxes are the tile squares from
    // z 0 to 1000.
    struct Reference {
        std::set<TileCoords> front, excluded;
    };
    Reference reference(double x, double y, double z, double quality, bool lodOff = false) const {
        Reference r;
        std::function<void(const TileCoords&)> descend = [&](const TileCoords& c) {
            const double size = 100.0 / std::pow(2.0, c.level);
            const double x0 = c.column * size, y0 = c.row * size;
            const auto axis = [](double p, double lo, double hi) {
                return p < lo ? lo - p : (p > hi ? p - hi : 0.0);
            };
            const double dx = axis(x, x0, x0 + size), dy = axis(y, y0, y0 + size),
                         dz = axis(z, 0, 1000);
            const double distance2 = (dx * dx + dy * dy + dz * dz) / (quality * quality);
            bool anyChild = false;
            for (int i = 0; i < 4; ++i)
                anyChild = anyChild || tree.count(c.getChild(i)) != 0;
            if (!anyChild || (!lodOff && size * size < distance2)) {
                r.front.insert(c);
                return;
            }
            for (int i = 0; i < 4; ++i) {
                if (tree.count(c.getChild(i)))
                    descend(c.getChild(i));
                else
                    r.excluded.insert(c.getChild(i));
            }
        };
        descend(TileCoords(0, 0, 0));
        return r;
    }

    std::string lodWarnings() {
        testing::internal::CaptureStderr();
        scene->checkLODConsistency();
        return testing::internal::GetCapturedStderr();
    }

    // A full quadtree down to `lastLevel` on screen with LOD off, then the root's children
    // made empty while the caches still know every tile below them has data: no search can
    // reach those any more, and the front falls back to the root.
    void frontFallsBackWhenTheRootsChildrenEmpty(int lastLevel) {
        fill(TileCoords(0, 0, 0), lastLevel);
        lod->setLayerLODEnabled(kSet, false);
        lod->registerBaseTileSet(kSet, 100.0);
        const orv::ViewInfo view = LookDown(50, 50, 1100);
        for (int i = 0; i <= lastLevel; ++i)
            step(view);
        ASSERT_EQ(front().size(), std::size_t(1) << (2 * lastLevel));

        mainCache->tileHasChanged(TileID(TileCoords(0, 0, 0), kSet), false, true, false);
        step(view);
        step(view);
        EXPECT_EQ(front(), std::set<TileCoords>{TileCoords(0, 0, 0)});
        EXPECT_TRUE(lod->checkConsistency());
    }
};

} // namespace

TEST_F(LODControlTest, ARegisteredTileSetStartsWithItsRoot) {
    fill(TileCoords(0, 0, 0), 1);
    lod->registerBaseTileSet(kSet, 100.0);
    ASSERT_EQ(lod->activeTiles().size(), 1u);
    const LODControl::ActiveTile& root = *lod->activeTiles().begin();
    EXPECT_EQ(root.id, TileID(TileCoords(0, 0, 0), kSet));
    EXPECT_EQ(root.tileSetIndex, 0);
    EXPECT_FALSE(root.inScene);
    EXPECT_EQ(root.lodDecision, LODControl::NoDecision);
    EXPECT_EQ(root.distance2, -1.0);
    EXPECT_TRUE(lod->needsRepaint());
    EXPECT_EQ(scene->getScene()->WorldBox(), Vesk::Objects::SBox3({0, 0, 0}, {100, 100, 1000}));

    // The first frame brings the root in; the second splits it.
    const orv::ViewInfo view = LookDown(30, 30, 1090);
    step(view);
    EXPECT_EQ(rendered(), std::set<TileCoords>{TileCoords(0, 0, 0)});
    step(view);
    EXPECT_EQ(rendered().size(), 4u);
    EXPECT_EQ(lod->bbox(), Vesk::Objects::SBox3({0, 0, 0}, {100, 100, 1000}));
}

// The front keeps each entry's box from frame to frame; a new description of the tile set
// changes the boxes, and the next frame shows the new ones.
TEST_F(LODControlTest, KeptBoxesFollowANewTileSetDescription) {
    fill(TileCoords(0, 0, 0), 1);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, 1100);
    step(view);
    step(view);
    EXPECT_EQ(lod->bbox(), Vesk::Objects::SBox3({0, 0, 0}, {100, 100, 1000}));
    orv::TileSetInfo narrower = requests->tileSetInfo();
    narrower.extent =
        orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(60, 100, 1000));
    requests->setTileSetInfo(narrower);
    step(view);
    EXPECT_EQ(lod->bbox(), Vesk::Objects::SBox3({0, 0, 0}, {60, 100, 1000}));
}

TEST_F(LODControlTest, ScriptedCameraSplitsNearAndCollapsesFar) {
    // Full to level 3, level 4 under the corner tile (3,0,0), and a hole at (3,7,7).
    fill(TileCoords(0, 0, 0), 3, {TileCoords(3, 7, 7)});
    fill(TileCoords(3, 0, 0), 4);

    // Ten units above the tiles' tops: level 1 splits within about 99.5 of the eye, level 2
    // within 49, level 3 within 23.
    const double quality = 2.0;
    lod->setLODQuality(quality);
    lod->registerBaseTileSet(kSet, 100.0);
    const std::vector<V3> path = {{7, 9, 1010},   {20, 25, 1010}, {48, 52, 1010},
                                  {70, 66, 1010}, {93, 91, 1010}, {7, 9, 1010}};
    step(LookDown(path[0].x, path[0].y, path[0].z));
    EXPECT_EQ(rendered(), std::set<TileCoords>{TileCoords(0, 0, 0)});
    std::set<std::size_t> frontSizes;
    bool holeExcluded = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const V3& eye = path[i];
        step(LookDown(eye.x, eye.y, eye.z));
        const Reference expected = reference(eye.x, eye.y, eye.z, quality);
        EXPECT_EQ(Text(front()), Text(expected.front)) << "eye " << i;
        EXPECT_EQ(Text(excluded()), Text(expected.excluded)) << "eye " << i;
        // Everything is in view: the scene shows exactly the front.
        EXPECT_EQ(Text(rendered()), Text(expected.front)) << "eye " << i;
        EXPECT_EQ(lodWarnings(), "") << "eye " << i;
        EXPECT_TRUE(lod->checkConsistency()) << "eye " << i;
        frontSizes.insert(expected.front.size());
        holeExcluded = holeExcluded || expected.excluded.count(TileCoords(3, 7, 7)) != 0;
    }
    // The path is long enough to exercise the interesting cases: the front changes, the
    // corner's level-4 tiles come and go, and the hole is met.
    EXPECT_GT(frontSizes.size(), 2u);
    EXPECT_TRUE(holeExcluded);
    EXPECT_EQ(front().count(TileCoords(4, 0, 0)), 1u);
}

TEST_F(LODControlTest, WithLODOffTheFrontDescendsToTheLeaves) {
    fill(TileCoords(0, 0, 0), 2);
    fill(TileCoords(2, 1, 2), 4);
    lod->registerBaseTileSet(kSet, 100.0);
    // Far away: with LOD on only the root would be drawn.
    const orv::ViewInfo view = LookDown(50, 50, 4000, 0.5f);
    step(view);
    step(view);
    EXPECT_EQ(front(), std::set<TileCoords>{TileCoords(0, 0, 0)});

    lod->setLayerLODEnabled(kSet, false);
    EXPECT_FALSE(lod->isLayerLODEnabled(kSet));
    step(view);
    const Reference leaves = reference(50, 50, 4000, 1.0, true);
    EXPECT_EQ(leaves.front.size(), 15u + 16u);
    EXPECT_EQ(Text(front()), Text(leaves.front));
    EXPECT_EQ(Text(rendered()), Text(leaves.front));
    EXPECT_EQ(lodWarnings(), "");

    // Back on: the front collapses to the root in one frame.
    lod->setLayerLODEnabled(kSet, true);
    step(view);
    EXPECT_EQ(front(), std::set<TileCoords>{TileCoords(0, 0, 0)});
    EXPECT_EQ(rendered(), std::set<TileCoords>{TileCoords(0, 0, 0)});
}

TEST_F(LODControlTest, AMissingPositionIsExcludedThenReEntered) {
    // (1,0,0) has three children; (2,1,1) is missing.
    fill(TileCoords(0, 0, 0), 1);
    has(TileCoords(2, 0, 0));
    has(TileCoords(2, 0, 1));
    has(TileCoords(2, 1, 0));
    lod->setLayerLODEnabled(kSet, false);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, 1100);
    step(view);
    step(view);
    EXPECT_EQ(excluded(), std::set<TileCoords>{TileCoords(2, 1, 1)});
    EXPECT_EQ(front().count(TileCoords(2, 1, 1)), 0u);
    EXPECT_TRUE(lod->checkConsistency());

    // Tile generation writes the tile; the caches learn it anew.
    has(TileCoords(2, 1, 1));
    requests->clearRegion(kSet, nullptr);
    step(view);
    EXPECT_TRUE(excluded().empty());
    EXPECT_EQ(front().count(TileCoords(2, 1, 1)), 1u);
    EXPECT_EQ(rendered().count(TileCoords(2, 1, 1)), 1u);
    EXPECT_EQ(lodWarnings(), "");
}

TEST_F(LODControlTest, FourChildrenEnterTogether) {
    fill(TileCoords(0, 0, 0), 1);
    // Learn which tiles exist (down to the empty level 2) and upload all but the last child;
    // then run online with the loader stopped, so that the missing upload comes only from the
    // frame step.
    const TileID root(TileCoords(0, 0, 0), kSet);
    requests->tileState(root);
    for (int i = 0; i < 4; ++i) {
        requests->tileState(root.getChild(i));
        for (int j = 0; j < 4; ++j)
            requests->tileState(root.getChild(i).getChild(j));
    }
    requests->requestTile(TileID(TileCoords(0, 0, 0), kSet));
    for (int i = 0; i < 3; ++i)
        requests->requestTile(TileID(TileCoords(1, i / 2, i % 2), kSet));
    requests->setOffline(false);

    lod->setLayerLODEnabled(kSet, false);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, 1100);
    step(view);
    EXPECT_EQ(rendered(), std::set<TileCoords>{TileCoords(0, 0, 0)});
    step(view);
    step(view);
    // Three children are ready, one is not: the root stays and no child shows.
    EXPECT_EQ(rendered(), std::set<TileCoords>{TileCoords(0, 0, 0)});
    EXPECT_EQ(front(), std::set<TileCoords>{TileCoords(0, 0, 0)});

    // The frame step uploads what was asked for.
    requests->startNextUpload();
    while (requests->continueUpload()) {
    }
    step(view);
    const std::set<TileCoords> children = {TileCoords(1, 0, 0), TileCoords(1, 0, 1),
                                           TileCoords(1, 1, 0), TileCoords(1, 1, 1)};
    EXPECT_EQ(rendered(), children);
    EXPECT_EQ(front(), children);
    EXPECT_EQ(lodWarnings(), "");
}

namespace {

struct OutOfViewCase {
    const char* name;
    bool lodOff;
    int lastLevel;
};

void PrintTo(const OutOfViewCase& c, std::ostream* out) {
    *out << c.name;
}

struct LODOutOfViewTest : LODControlTest, testing::WithParamInterface<OutOfViewCase> {};

} // namespace

TEST_P(LODOutOfViewTest, TilesOutOfViewLeaveTheSceneButStayInTheFront) {
    // The eye stays beside the area while it turns, so the distances, and with them the
    // front, stay as they are; only what is in view changes. With LOD off every leaf asks to
    // split each frame; with LOD on the front settles above the leaves and its entries have
    // nothing to do but the ones that leave the view.
    const OutOfViewCase& c = GetParam();
    fill(TileCoords(0, 0, 0), c.lastLevel);
    lod->setLayerLODEnabled(kSet, !c.lodOff);
    lod->registerBaseTileSet(kSet, 100.0);
    const Reference expected = reference(-50, 6, 500, 1.0, c.lodOff);
    const orv::ViewInfo wide = LookDown(-50, 6, 500);
    for (int i = 0; i < 6; ++i)
        step(wide);
    ASSERT_EQ(front(), expected.front) << Text(front());
    ASSERT_EQ(rendered(), expected.front);

    // A narrow cone along y = 6: it spans y -9 to 21 at the far edge, so only the tiles that
    // reach below y = 20 are in view.
    std::set<TileCoords> inView;
    for (const TileCoords& t : expected.front)
        if (t.row * (100.0 / std::pow(2.0, t.level)) < 20.0)
            inView.insert(t);
    ASSERT_FALSE(inView.empty());
    ASSERT_LT(inView.size(), expected.front.size());
    step(LookAlongX(-50, 6, 500, 0.2f));
    EXPECT_EQ(front(), expected.front);
    EXPECT_EQ(rendered(), inView) << Text(rendered());

    // Turned a little towards -y: only the corner tile stays in view. The tiles that leave
    // it now lie behind others that have nothing to do.
    step(LookAt({-50, 6, 500}, {50, -14, 500}, 0.2f));
    EXPECT_EQ(front(), expected.front);
    EXPECT_EQ(rendered(), std::set<TileCoords>{TileCoords(2, 0, 0)}) << Text(rendered());

    step(wide);
    EXPECT_EQ(rendered(), expected.front);
    EXPECT_EQ(lodWarnings(), "");
}

INSTANTIATE_TEST_SUITE_P(LODOffAndOn, LODOutOfViewTest,
                         testing::Values(OutOfViewCase{"LODOffTheLeaves", true, 2},
                                         OutOfViewCase{"LODOnAboveTheLeaves", false, 4}),
                         [](const testing::TestParamInfo<OutOfViewCase>& info) {
                             return info.param.name;
                         });

TEST_F(LODControlTest, ChildrenOfASplitThatAreOutOfViewLeaveTheSceneInTheSameFrame) {
    // All four children enter the scene together when their parent splits; those outside the
    // narrow cone along y = 6 (it spans y -9 to 21) leave it again within the same frame.
    fill(TileCoords(0, 0, 0), 1);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookAlongX(-50, 6, 500, 0.2f);
    step(view);
    ASSERT_EQ(rendered(), std::set<TileCoords>{TileCoords(0, 0, 0)});
    step(view);
    EXPECT_EQ(front(), (std::set<TileCoords>{TileCoords(1, 0, 0), TileCoords(1, 0, 1),
                                             TileCoords(1, 1, 0), TileCoords(1, 1, 1)}));
    EXPECT_EQ(rendered(), (std::set<TileCoords>{TileCoords(1, 0, 0), TileCoords(1, 0, 1)}))
        << Text(rendered());
    EXPECT_EQ(lodWarnings(), "");
}

TEST_F(LODControlTest, ModifiedTilesLeaveTheSceneAndComeBack) {
    fill(TileCoords(0, 0, 0), 1);
    lod->setLayerLODEnabled(kSet, false);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, 1100);
    step(view);
    step(view);
    ASSERT_EQ(rendered().size(), 4u);
    lod->tilesModified(kSet + 1, nullptr);
    EXPECT_EQ(rendered().size(), 4u);
    lod->tilesModified(kSet, nullptr);
    EXPECT_TRUE(rendered().empty());
    EXPECT_EQ(front().size(), 4u);
    step(view);
    EXPECT_EQ(rendered().size(), 4u);
}

TEST_F(LODControlTest, UnregisteringFreesTheSlotForTheNextTileSet) {
    fill(TileCoords(0, 0, 0), 1);
    auto second = std::make_shared<orv::TileSetInfo>(requests->tileSetInfo());
    second->layerId = kSet + 1;
    registry->registerTileSource(source, second);
    lod->registerBaseTileSet(kSet, 100.0);
    lod->registerBaseTileSet(kSet + 1, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, 1100);
    step(view);
    std::vector<TileID> ids;
    scene->getRenderedTiles(ids);
    EXPECT_EQ(ids.size(), 2u);
    lod->unregisterBaseTileSet(kSet);
    scene->getRenderedTiles(ids);
    EXPECT_EQ(ids, std::vector<TileID>{TileID(TileCoords(0, 0, 0), kSet + 1)});
    ASSERT_EQ(lod->activeTiles().size(), 1u);
    EXPECT_EQ(lod->activeTiles().begin()->tileSetIndex, 1);
    lod->unregisterBaseTileSet(99);
    lod->registerBaseTileSet(kSet, 100.0);
    std::set<int32_t> indices;
    for (const auto& tile : lod->activeTiles())
        indices.insert(tile.tileSetIndex);
    EXPECT_EQ(indices, (std::set<int32_t>{0, 1}));
}

TEST_F(LODControlTest, TheFrontOrderPutsTheNearestVisibleTileLast) {
    fill(TileCoords(0, 0, 0), 1);
    lod->setLayerLODEnabled(kSet, false);
    lod->registerBaseTileSet(kSet, 100.0);
    // Over (1,1,1): (1,0,0) is the farthest.
    const orv::ViewInfo view = LookDown(90, 90, 1100);
    step(view);
    step(view);
    const auto order = lod->getActiveTiles();
    ASSERT_EQ(order->size(), 4u);
    EXPECT_EQ(order->back(), TileID(TileCoords(1, 1, 1), kSet));
    EXPECT_EQ(order->front(), TileID(TileCoords(1, 0, 0), kSet));
}

TEST_F(LODControlTest, MarkersStandWhereTheFrontWaitsForData) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("svvisual-lod-markers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    orv::DDSFileUtil::SaveTexture(std::make_shared<orv::Image>(4, 4, orv::IImage::RGBA, 1),
                                  folder.wstring() + L"/InProgress.dds");
    scene->initDummyTilePrototype(folder.wstring());
    std::filesystem::remove_all(folder);
    ASSERT_NE(scene->dummyPrototype(), nullptr);

    // (1,0,0) has three of four children; existence is known, nothing is uploaded, and the
    // loader does not run.
    fill(TileCoords(0, 0, 0), 1);
    has(TileCoords(2, 0, 0));
    has(TileCoords(2, 0, 1));
    has(TileCoords(2, 1, 0));
    const TileID root(TileCoords(0, 0, 0), kSet);
    requests->tileState(root);
    for (int i = 0; i < 4; ++i) {
        requests->tileState(root.getChild(i));
        for (int j = 0; j < 4; ++j)
            requests->tileState(root.getChild(i).getChild(j));
    }
    requests->setOffline(false);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, 1090);
    step(view);
    EXPECT_TRUE(rendered().empty());
    lod->updateDummyTiles();
    const auto markers = [&] {
        std::vector<Vesk::Objects::SBox3> boxes;
        for (unsigned i = 0; scene->dummyGroup() && i < scene->dummyGroup()->ChildCount(); ++i)
            boxes.push_back(scene->dummyGroup()->Child(i)->WorldBox());
        return boxes;
    };
    // The visible root waits for its upload: one marker over its square, on the floor.
    EXPECT_EQ(markers(),
              std::vector<Vesk::Objects::SBox3>{Vesk::Objects::SBox3({0, 0, 0}, {100, 100, 10})});

    // Once everything is uploaded, the root splits, (1,0,0) splits and (2,1,1) is excluded
    // under a parent with data: no marker is left.
    requests->setOffline(true);
    lod->setLayerLODEnabled(kSet, false);
    step(view);
    step(view);
    ASSERT_EQ(excluded(), std::set<TileCoords>{TileCoords(2, 1, 1)});
    lod->updateDummyTiles();
    EXPECT_TRUE(markers().empty());
}

// The grandchildren on the front: their parents are the tiles made empty.
TEST_F(LODControlTest, ATileStillKnownToHaveDataGoesWhenAnAncestorIsKnownEmpty) {
    frontFallsBackWhenTheRootsChildrenEmpty(2);
}

// The great-grandchildren on the front: a front tile's parent has data, its grandparent has
// not.
TEST_F(LODControlTest, ATileGoesWhenAnAncestorAboveItsParentIsKnownEmpty) {
    frontFallsBackWhenTheRootsChildrenEmpty(3);
}

namespace {

// With LOD off every leaf asks to split each frame; with LOD on a settled front has nothing
// else to do, and the changed tile alone must still be noticed.
struct ChangedTileCase {
    const char* name;
    bool lodOff;
    float eyeHeight;
    std::set<TileCoords> front;
    TileCoords changed;
};

void PrintTo(const ChangedTileCase& c, std::ostream* out) {
    *out << c.name;
}

struct LODChangedTileTest : LODControlTest, testing::WithParamInterface<ChangedTileCase> {};

} // namespace

TEST_P(LODChangedTileTest, AShownTileWhoseDataChangedLeavesTheSceneAndComesBackWithItsNewData) {
    const ChangedTileCase& c = GetParam();
    fill(TileCoords(0, 0, 0), 1);
    lod->setLayerLODEnabled(kSet, !c.lodOff);
    lod->registerBaseTileSet(kSet, 100.0);
    const orv::ViewInfo view = LookDown(50, 50, c.eyeHeight);
    step(view);
    step(view);
    step(view);
    ASSERT_EQ(front(), c.front);
    ASSERT_EQ(rendered(), c.front);
    const TileID changed(c.changed, kSet);
    const orv::TileData* before = scene->getTileSourcePtr(changed);
    ASSERT_NE(before, nullptr);

    // The file changed: the cache marks the shown data and holds the data read anew.
    mainCache->tileHasChanged(changed, true, false, false);
    const std::shared_ptr<const orv::TileData> reread = mainCache->forceGetTileData(changed);
    ASSERT_TRUE(reread);
    ASSERT_NE(reread.get(), before);
    step(view);
    std::set<TileCoords> others = c.front;
    others.erase(changed.coords);
    EXPECT_EQ(rendered(), others);
    EXPECT_EQ(front(), c.front);

    step(view);
    EXPECT_EQ(rendered(), c.front);
    EXPECT_EQ(scene->getTileSourcePtr(changed), reread.get());
    EXPECT_TRUE(lod->checkConsistency());
}

INSTANTIATE_TEST_SUITE_P(
    LODOffAndOn, LODChangedTileTest,
    testing::Values(ChangedTileCase{"LODOffTheLeaves", true, 1100,
                                    std::set<TileCoords>{TileCoords(1, 0, 0), TileCoords(1, 0, 1),
                                                         TileCoords(1, 1, 0), TileCoords(1, 1, 1)},
                                    TileCoords(1, 0, 1)},
                    ChangedTileCase{"LODOnTheRootAloneFarAbove", false, 1500,
                                    std::set<TileCoords>{TileCoords(0, 0, 0)}, TileCoords(0, 0, 0)},
                    ChangedTileCase{"LODOnSettledLeaves", false, 1100,
                                    std::set<TileCoords>{TileCoords(1, 0, 0), TileCoords(1, 0, 1),
                                                         TileCoords(1, 1, 0), TileCoords(1, 1, 1)},
                                    TileCoords(1, 1, 1)}),
    [](const testing::TestParamInfo<ChangedTileCase>& info) { return info.param.name; });

namespace {

// Whether the front's entries lie in memory in the front's own order, which the frame step
// keeps so that its walks go through memory in one direction.
bool EntriesInAddressOrder(const LODControl::ActiveSet& front) {
    const LODControl::ActiveTile* last = nullptr;
    for (const LODControl::ActiveTile& tile : front) {
        if (last && !std::less<const LODControl::ActiveTile*>()(last, &tile))
            return false;
        last = &tile;
    }
    return true;
}

} // namespace

TEST_F(LODControlTest, AMovedEyeReordersTheFrontInMemory) {
    // With LOD off the front stays the 64 leaves wherever the eye is, so a move only changes
    // the order. Over the middle four tiles are equally near, and rows of them equally far:
    // the ids decide among those.
    fill(TileCoords(0, 0, 0), 3);
    lod->setLayerLODEnabled(kSet, false);
    lod->registerBaseTileSet(kSet, 100.0);
    step(LookDown(50, 50, 1100));
    step(LookDown(50, 50, 1100));
    ASSERT_EQ(front().size(), 64u);
    const std::vector<V3> eyes = {
        {5, 95, 1100}, {50, 50, 1100}, {95, 5, 1010}, {50, 12.5f, 1010}, {5, 95, 1100}};
    for (std::size_t i = 0; i < eyes.size(); ++i) {
        const auto before = lod->getActiveTiles();
        step(LookDown(eyes[i].x, eyes[i].y, eyes[i].z));
        EXPECT_NE(*lod->getActiveTiles(), *before) << "eye " << i;
        EXPECT_EQ(lod->activeTiles().size(), 64u) << "eye " << i;
        EXPECT_TRUE(EntriesInAddressOrder(lod->activeTiles())) << "eye " << i;
    }
}

// Each frame gives every entry its state for the new eye: its distance to the eye (the tile's
// square from z 0 to 1000, over the squared quality), whether it is in view and what the split
// rule decides for it, whether the eye rose a little (every entry keeps its place in the front)
// or jumped (the front is reordered), and the front stays in its order and as the reference.
TEST_F(LODControlTest, EveryEntryFollowsTheEyeFrameByFrame) {
    fill(TileCoords(0, 0, 0), 4);
    const double quality = 2.0;
    lod->setLODQuality(quality);
    lod->registerBaseTileSet(kSet, 100.0);
    const auto distance2 = [&](const TileCoords& c, const V3& eye) {
        const double size = 100.0 / std::pow(2.0, c.level);
        const double x0 = c.column * size, y0 = c.row * size;
        const auto axis = [](double p, double lo, double hi) {
            return p < lo ? lo - p : (p > hi ? p - hi : 0.0);
        };
        const double dx = axis(eye.x, x0, x0 + size), dy = axis(eye.y, y0, y0 + size),
                     dz = axis(eye.z, 0, 1000);
        return (dx * dx + dy * dy + dz * dz) / (quality * quality);
    };
    std::vector<V3> eyes;
    for (int i = 0; i <= 6; ++i)
        eyes.push_back({20, 30, 1010.0f + 4.0f * float(i)});
    eyes.push_back({80, 75, 1012});
    eyes.push_back({80, 75, 1012});
    eyes.push_back({80, 75, 1013});
    step(LookDown(eyes[0].x, eyes[0].y, eyes[0].z));
    std::set<std::size_t> sizes;
    for (std::size_t i = 0; i < eyes.size(); ++i) {
        const V3& eye = eyes[i];
        step(LookDown(eye.x, eye.y, eye.z));
        const Reference expected = reference(eye.x, eye.y, eye.z, quality);
        EXPECT_EQ(Text(front()), Text(expected.front)) << "eye " << i;
        EXPECT_EQ(Text(rendered()), Text(expected.front)) << "eye " << i;
        sizes.insert(expected.front.size());
        const LODControl::ActiveSet& entries = lod->activeTiles();
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end())) << "eye " << i;
        for (const LODControl::ActiveTile& tile : entries) {
            const TileCoords& c = tile.id.coords;
            const double size = 100.0 / std::pow(2.0, c.level);
            const double d2 = distance2(c, eye);
            EXPECT_NEAR(tile.distance2, d2, 1e-6 * (1 + d2)) << "eye " << i << " " << Text(c);
            EXPECT_DOUBLE_EQ(tile.size2, size * size) << Text(c);
            EXPECT_TRUE(tile.visible) << "eye " << i << " " << Text(c);
            int decision = LODControl::Keep;
            if (size * size >= d2)
                decision = LODControl::Split;
            else if (c.level > 0 && 4 * size * size < distance2(c.getParent(), eye))
                decision = LODControl::Collapse;
            EXPECT_EQ(tile.lodDecision, decision) << "eye " << i << " " << Text(c);
        }
        EXPECT_EQ(lod->bbox(), Vesk::Objects::SBox3({0, 0, 0}, {100, 100, 1000})) << "eye " << i;
    }
    // The rising eye coarsens the front on the way.
    EXPECT_GT(sizes.size(), 2u);
}

TEST_F(LODControlTest, EntriesASplitOrCollapseAddedAreLaidOutInOrderByTheNextFrame) {
    fill(TileCoords(0, 0, 0), 4);
    lod->setLODQuality(2.0);
    lod->registerBaseTileSet(kSet, 100.0);
    const std::vector<V3> path = {{7, 9, 1010}, {48, 52, 1010}, {93, 91, 1010}, {20, 80, 1010}};
    // The first frame only brings the root in.
    step(LookDown(path[0].x, path[0].y, path[0].z));
    std::set<std::size_t> sizes;
    bool anyOutOfOrder = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const orv::ViewInfo view = LookDown(path[i].x, path[i].y, path[i].z);
        const std::set<TileCoords> previous = front();
        step(view);
        ASSERT_NE(front(), previous) << "eye " << i;
        anyOutOfOrder = anyOutOfOrder || !EntriesInAddressOrder(lod->activeTiles());
        const std::set<TileCoords> settled = front();
        step(view);
        EXPECT_EQ(front(), settled) << "eye " << i;
        EXPECT_TRUE(EntriesInAddressOrder(lod->activeTiles())) << "eye " << i;
        sizes.insert(settled.size());
    }
    // The new entries did come out of order, and the front changed its size on the way.
    EXPECT_TRUE(anyOutOfOrder);
    EXPECT_GT(sizes.size(), 2u);
}

namespace {

// About a thousand leaves, but under the holes, under each of the given tile sets (all of
// the same source, so that the same positions stand under several tile set indexes). Turning
// LOD on collapses most of them in one frame: far more subtrees go than a walk scans the
// whole front for.
void LargeFrontCollapsesAtOnce(LODControlTest& t, const std::vector<int64_t>& layers) {
    const std::set<TileCoords> holes = {TileCoords(2, 3, 0), TileCoords(3, 1, 2),
                                        TileCoords(4, 9, 9), TileCoords(5, 30, 1)};
    t.fill(TileCoords(0, 0, 0), 5, holes);
    for (const int64_t layer : layers) {
        if (layer != kSet) {
            auto info = std::make_shared<orv::TileSetInfo>(t.requests->tileSetInfo());
            info->layerId = layer;
            t.registry->registerTileSource(t.source, info);
        }
    }
    const double quality = 4.0;
    t.lod->setLODQuality(quality);
    for (const int64_t layer : layers) {
        t.lod->setLayerLODEnabled(layer, false);
        t.lod->registerBaseTileSet(layer, 100.0);
    }
    // Each tile set's front, keyed by layer (tile set indexes follow registration order).
    const auto fronts = [&] {
        std::map<int64_t, std::set<TileCoords>> bySet;
        for (const auto& tile : t.lod->activeTiles())
            bySet[layers.at(std::size_t(tile.tileSetIndex))].insert(tile.id.coords);
        return bySet;
    };
    const auto excluded = [&] {
        // Every set, also one that has none.
        std::map<int64_t, std::set<TileCoords>> bySet;
        for (const int64_t layer : layers)
            bySet[layer];
        for (const auto& tile : t.lod->excludedTiles())
            bySet[layers.at(std::size_t(tile.tileSetIndex))].insert(tile.coords);
        return bySet;
    };
    const auto rendered = [&] {
        std::vector<TileID> ids;
        t.scene->getRenderedTiles(ids);
        std::map<int64_t, std::set<TileCoords>> bySet;
        for (const TileID& id : ids)
            bySet[id.tileSetID].insert(id.coords);
        return bySet;
    };
    const auto each = [&](const std::set<TileCoords>& tiles) {
        std::map<int64_t, std::string> bySet;
        for (const int64_t layer : layers)
            bySet[layer] = Text(tiles);
        return bySet;
    };
    const auto text = [](const std::map<int64_t, std::set<TileCoords>>& bySet) {
        std::map<int64_t, std::string> texts;
        for (const auto& set : bySet)
            texts[set.first] = Text(set.second);
        return texts;
    };

    const orv::ViewInfo view = LookDown(30, 60, 1010);
    t.step(view);
    t.step(view);
    const LODControlTest::Reference leaves = t.reference(30, 60, 1010, quality, true);
    ASSERT_EQ(text(fronts()), each(leaves.front));
    ASSERT_GT(leaves.front.size(), 800u);

    for (const int64_t layer : layers)
        t.lod->setLayerLODEnabled(layer, true);
    const std::vector<V3> eyes = {{30, 60, 1010}, {80, 20, 1030}, {50, 50, 1300}};
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < eyes.size(); ++i) {
        const V3& eye = eyes[i];
        t.step(LookDown(eye.x, eye.y, eye.z));
        const LODControlTest::Reference expected = t.reference(eye.x, eye.y, eye.z, quality);
        EXPECT_EQ(t.lod->activeTiles().size(), layers.size() * expected.front.size())
            << "eye " << i;
        EXPECT_EQ(text(fronts()), each(expected.front)) << "eye " << i;
        EXPECT_EQ(text(excluded()), each(expected.excluded)) << "eye " << i;
        EXPECT_EQ(text(rendered()), each(expected.front)) << "eye " << i;
        EXPECT_EQ(t.lodWarnings(), "") << "eye " << i;
        EXPECT_TRUE(t.lod->checkConsistency()) << "eye " << i;
        sizes.push_back(expected.front.size());
    }
    // Each frame collapses many subtrees of several levels.
    EXPECT_LT(sizes[0], leaves.front.size() / 2);
    EXPECT_LT(sizes[2], sizes[0] / 4);
}

} // namespace

TEST_F(LODControlTest, ALargeFrontCollapsingAtOnceEndsAsTheReference) {
    LargeFrontCollapsesAtOnce(*this, {kSet});
}

// The same positions under two tile set indexes: a collapse under one tile set keeps the
// other's entries at the same positions.
TEST_F(LODControlTest, LargeFrontsOfTwoTileSetsCollapsingAtOnceEachEndAsTheReference) {
    LargeFrontCollapsesAtOnce(*this, {kSet, kSet + 1});
}

} // namespace lod_control_test
