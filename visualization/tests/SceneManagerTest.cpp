// The scene manager on the null device: tiles in and out of the per-material sub-scenes, what the
// graphics system sees after beginFrame, markup layers, in-progress markers and diagnostics.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/VertexFormat.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/Image.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"

namespace scene_manager_test {

namespace vd = Vesk::Devices;
using orv::SceneManager;
using orv::TileCoords;
using orv::TileID;
using orv::TileRenderData;
using Vesk::Graphics::GeometryNode;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
using V3 = Vesk::vec3<float>;

namespace {

// Each test gets a fresh manager and fills it with tiles made of plain box nodes. Calls to addTile
// and removeTile change the manager's records at once, while the group nodes that the graphics
// system walks catch up in beginFrame, whose result tells whether anything was pending. The tests
// therefore alternate edits and frames, and compare the sub-scene maps with the child counts of
// the group nodes. The marker fixture further down adds a temporary image folder and checks the
// boxes of the in-progress markers.
struct SceneManagerTest : testing::Test {
    AutoPtr<vd::AVirtualDevice> device = vd::Sys::CreateNullDevice();
    // Must stay below device: members are initialised in declaration order and this one uses
    // device.Get(). Destruction runs the other way, so the manager goes before the fixture lets go
    // of the device.
    std::unique_ptr<SceneManager> scene = std::make_unique<SceneManager>(device.Get());
    // Sub-scenes are looked up by effect pointer, so two separate objects are enough to stand for
    // two materials.
    AutoPtr<vd::EffectInstance> red = new vd::EffectInstance(nullptr, 0);
    AutoPtr<vd::EffectInstance> blue = new vd::EffectInstance(nullptr, 1);

    // A null effect is allowed and gives a node without a material, which the skipping test needs.
    AutoPtr<GeometryNode> node(vd::EffectInstance* effect,
                               const SBox3& box = SBox3({0, 0, 0}, {1, 1, 1})) {
        AutoPtr<GeometryNode> n =
            orv::VeskGeometryUtil::CreateBox(box, device.Get(), vd::eBitPosition, nullptr, false);
        n->EffectInst(effect);
        return n;
    }
    // Leaves workload and tileData unset. Tests that need them fill them in on the returned object
    // before adding the tile.
    std::shared_ptr<TileRenderData> tile(std::vector<AutoPtr<GeometryNode>> plain,
                                         std::vector<AutoPtr<GeometryNode>> instanced = {}) {
        auto data = std::make_shared<TileRenderData>();
        data->nonInstancedNodes = std::move(plain);
        data->instancedNodes = std::move(instanced);
        return data;
    }
    // Nodes the graphics system sees under the group node.
    static unsigned seen(const Vesk::Graphics::GroupNode& group) { return group.ChildCount(); }
    // Gives 0 both when the effect has no sub-scene and when its sub-scene is empty, so tests that
    // care about the difference also check the size of the map. The count is only current after
    // beginFrame.
    unsigned subSceneNodes(vd::EffectInstance* effect) const {
        const auto it = scene->nonInstancedSubScenes().find(effect);
        return it == scene->nonInstancedSubScenes().end() ? 0 : seen(*it->second->groupNode);
    }
};

// Tile set 5 is the ordinary set throughout. Other numbers are passed only where a test needs a
// markup layer or a foreign tile set.
TileID Id(int level, int row, int column, int64_t set = 5) {
    return TileID(TileCoords(level, row, column), set);
}

// Calls must not be nested, because gtest allows one stderr capture at a time. A failing ASSERT
// inside f leaves only f, so the capture is still ended here.
std::string Captured(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(SceneManagerTest, TheSceneHoldsBothModelScenes) {
    AutoPtr<orv::CullingGroupNode> top = scene->getScene();
    ASSERT_EQ(top->ChildCount(), 2u);
    EXPECT_EQ(top->Child(0), scene->getNonInstancedModelScene().Get());
    EXPECT_EQ(top->Child(1), scene->getInstancedModelScene().Get());
    EXPECT_EQ(top->Name(), L".");
    EXPECT_TRUE(top->IsCell());
    EXPECT_EQ(scene->getMarkupScene().ChildCount(), 0u);
    // Nothing was added or removed yet, so there is no change to report.
    EXPECT_FALSE(scene->beginFrame());
}

TEST_F(SceneManagerTest, AddingTwiceKeepsTheFirstRenderData) {
    const auto first = tile({node(red.Get())});
    const auto second = tile({node(red.Get()), node(blue.Get())});
    scene->addTile(Id(1, 0, 0), first, false);
    EXPECT_TRUE(scene->beginFrame());
    scene->addTile(Id(1, 0, 0), second, false);
    // The second add is ignored as a whole: no change is pending, the first data pointer stays,
    // and the blue node of the second data never gets a sub-scene.
    EXPECT_FALSE(scene->beginFrame());
    EXPECT_EQ(scene->getTileData(Id(1, 0, 0)), first);
    EXPECT_EQ(scene->nonInstancedSubScenes().size(), 1u);
    EXPECT_EQ(subSceneNodes(red.Get()), 1u);
}

TEST_F(SceneManagerTest, NullRenderDataCountsAsRenderedAndLeavesQuietly) {
    // The capture spans both the add and the removal, so the empty output below shows that neither
    // of them warns about the null data.
    const std::string out = Captured([&] {
        scene->addTile(Id(2, 1, 1), nullptr, true);
        // The manager stores an empty render data object in place of the null pointer; the next
        // line relies on that when it dereferences the result.
        ASSERT_TRUE(scene->getTileData(Id(2, 1, 1)));
        EXPECT_TRUE(scene->getTileData(Id(2, 1, 1))->nonInstancedNodes.empty());
        // Starts with three entries on purpose: the comparison with a single id shows that the
        // list is replaced, not appended to.
        std::vector<TileID> rendered(3);
        scene->getRenderedTiles(rendered);
        EXPECT_EQ(rendered, std::vector<TileID>{Id(2, 1, 1)});
        scene->removeTile(Id(2, 1, 1), true);
    });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(scene->getTileData(Id(2, 1, 1)));
}

TEST_F(SceneManagerTest, RemovingAnUnknownTileWarnsOnce) {
    scene->addTile(Id(1, 1, 1), tile({node(red.Get())}), false);
    // Uses up the change left by the add, so that the last check of this test sees only the effect
    // of the failed removal.
    scene->beginFrame();
    const std::string out = Captured([&] { scene->removeTile(Id(1, 0, 0), false); });
    // The expected text stops before the line number, so edits to the manager's source do not
    // break the test.
    EXPECT_EQ(Count(out, "warning: false tried to remove a tile for which no entry exists. "
                         "Ignored.\n\tFile: TileCacheRenderer/LODRenderer/SceneManager\n\tLine: "),
              1)
        << out;
    std::vector<TileID> rendered;
    scene->getRenderedTiles(rendered);
    EXPECT_EQ(rendered, std::vector<TileID>{Id(1, 1, 1)});
    EXPECT_FALSE(scene->beginFrame());
}

TEST_F(SceneManagerTest, OneSubScenePerEffectInstanceDroppedTheNextFrame) {
    scene->addTile(Id(1, 0, 0), tile({node(red.Get()), node(blue.Get())}), false);
    scene->addTile(Id(1, 0, 1), tile({node(red.Get())}), false);
    // Nothing reaches the graphics system before the frame starts.
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 0u);
    // Two tiles bring two red nodes and one blue one, hence two sub-scenes holding 2 and 1 nodes.
    EXPECT_TRUE(scene->beginFrame());
    EXPECT_EQ(scene->nonInstancedSubScenes().size(), 2u);
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 2u);
    EXPECT_EQ(subSceneNodes(red.Get()), 2u);
    EXPECT_EQ(subSceneNodes(blue.Get()), 1u);

    scene->removeTile(Id(1, 0, 0), false);
    EXPECT_TRUE(scene->beginFrame());
    // The blue sub-scene lost its last node; red keeps the other tile's.
    EXPECT_EQ(scene->nonInstancedSubScenes().size(), 1u);
    EXPECT_EQ(subSceneNodes(red.Get()), 1u);
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 1u);

    scene->removeTile(Id(1, 0, 1), false);
    // Empty, but alive until the next frame starts.
    EXPECT_EQ(scene->nonInstancedSubScenes().size(), 1u);
    EXPECT_TRUE(scene->beginFrame());
    EXPECT_TRUE(scene->nonInstancedSubScenes().empty());
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 0u);
    // Dropping the empty sub-scene was part of the previous frame and leaves no new change behind.
    EXPECT_FALSE(scene->beginFrame());
}

TEST_F(SceneManagerTest, ATileRemovedAndAddedWithinAFrameKeepsItsSubScene) {
    const auto data = tile({node(red.Get())});
    scene->addTile(Id(1, 0, 0), data, false);
    scene->beginFrame();
    const auto before = scene->nonInstancedSubScenes().at(red.Get());
    // The removal empties the red sub-scene, but empty ones are dropped only in beginFrame. The
    // add that follows refills the same object, which the pointer comparison below confirms.
    scene->removeTile(Id(1, 0, 0), false);
    scene->addTile(Id(1, 0, 0), data, false);
    EXPECT_TRUE(scene->beginFrame());
    ASSERT_EQ(scene->nonInstancedSubScenes().size(), 1u);
    EXPECT_EQ(scene->nonInstancedSubScenes().at(red.Get()), before);
    EXPECT_EQ(subSceneNodes(red.Get()), 1u);
}

TEST_F(SceneManagerTest, InstancedNodesHaveTheirOwnSubScenes) {
    // Red appears in both lists, and the two kinds do not share a sub-scene: one non-instanced
    // entry for red, two instanced ones for red and blue.
    scene->addTile(Id(1, 0, 0), tile({node(red.Get())}, {node(red.Get()), node(blue.Get())}),
                   false);
    scene->beginFrame();
    EXPECT_EQ(scene->nonInstancedSubScenes().size(), 1u);
    EXPECT_EQ(scene->instancedSubScenes().size(), 2u);
    EXPECT_EQ(seen(*scene->getInstancedModelScene()), 2u);
    scene->removeTile(Id(1, 0, 0), false);
    scene->beginFrame();
    EXPECT_TRUE(scene->instancedSubScenes().empty());
    EXPECT_EQ(seen(*scene->getInstancedModelScene()), 0u);
}

TEST_F(SceneManagerTest, MarkupTilesStayApart) {
    // Tiles whose set id is registered here go to the markup scene. The tile of set 9 puts its two
    // nodes there, and red's ordinary sub-scene counts only the node from set 5.
    scene->addMarkupLayerId(9);
    scene->addTile(Id(0, 0, 0, 9), tile({node(red.Get()), node(blue.Get())}), false);
    scene->addTile(Id(0, 0, 0, 5), tile({node(red.Get())}), false);
    scene->beginFrame();
    EXPECT_EQ(scene->getMarkupScene().ChildCount(), 2u);
    EXPECT_EQ(scene->nonInstancedSubScenes().size(), 1u);
    EXPECT_EQ(subSceneNodes(red.Get()), 1u);
    scene->removeTile(Id(0, 0, 0, 9), false);
    scene->beginFrame();
    EXPECT_EQ(scene->getMarkupScene().ChildCount(), 0u);
    EXPECT_EQ(subSceneNodes(red.Get()), 1u);
}

TEST_F(SceneManagerTest, NodesWithoutEffectAreSkippedWithAWarning) {
    AutoPtr<GeometryNode> bare = node(nullptr);
    std::string out = Captured([&] {
        // One node without effect, one null node and one good node: two warnings, and only the
        // last reaches a sub-scene.
        scene->addTile(Id(1, 0, 0), tile({bare, AutoPtr<GeometryNode>(), node(red.Get())}), false);
    });
    EXPECT_EQ(Count(out, "warning: false node or effect is null. Skipped.\n"), 2) << out;
    scene->beginFrame();
    EXPECT_EQ(subSceneNodes(red.Get()), 1u);
    // The stored render data still holds all three entries, so the removal meets the same two bad
    // ones and warns twice again.
    out = Captured([&] { scene->removeTile(Id(1, 0, 0), false); });
    EXPECT_EQ(Count(out, "node or effect is null. Skipped."), 2) << out;
}

TEST_F(SceneManagerTest, BoxesGrowWithTheContent) {
    scene->addTile(Id(1, 0, 0), tile({node(red.Get(), SBox3({0, 0, 0}, {10, 10, 5}))}), false);
    scene->addTile(Id(1, 1, 1), tile({}, {node(blue.Get(), SBox3({20, 20, 0}, {30, 40, 7}))}),
                   false);
    // The union of both tiles, available without a frame: x reaches 30, y reaches 40 and z reaches
    // 7 from the second tile, while the lower corner comes from the first.
    EXPECT_EQ(scene->contentBox(), SBox3({0, 0, 0}, {30, 40, 7}));
    EXPECT_EQ(scene->getScene()->WorldBox(), SBox3({0, 0, 0}, {30, 40, 7}));
    // Only the second tile has instanced nodes, yet this scene reports the union of both, so its
    // box is not derived from its own children.
    EXPECT_EQ(scene->getInstancedModelScene()->WorldBox(), SBox3({0, 0, 0}, {30, 40, 7}));
    // Preset to a value that no tile has, so the comparison proves that the call wrote the box.
    SBox3 box({-1, -1, -1}, {-1, -1, -1});
    ASSERT_TRUE(scene->getRenderedTileBBox(Id(1, 1, 1), box));
    EXPECT_EQ(box, SBox3({20, 20, 0}, {30, 40, 7}));
    EXPECT_FALSE(scene->getRenderedTileBBox(Id(1, 0, 1), box));
    // Removing does not shrink the content box.
    scene->removeTile(Id(1, 1, 1), false);
    EXPECT_EQ(scene->contentBox(), SBox3({0, 0, 0}, {30, 40, 7}));
    // This box encloses all the content, so the model scene reports it unchanged.
    scene->setGlobalBBox(SBox3({0, 0, 0}, {1000, 1000, 100}));
    EXPECT_EQ(scene->getNonInstancedModelScene()->WorldBox(), SBox3({0, 0, 0}, {1000, 1000, 100}));
}

TEST_F(SceneManagerTest, WorkloadIsCountedOnlyWhenAsked) {
    auto data = tile({node(red.Get())});
    auto info = std::make_shared<orv::TileWorkloadInfo>();
    info->totals.triCount = 12;
    info->totals.vertexCount = 8;
    data->workload = info;
    scene->addTile(Id(1, 0, 0), data, false);
    EXPECT_EQ(scene->currentWorkload().triCount, 0);
    // The flag matches the one used for the add: nothing was counted, so nothing is to be taken
    // off.
    scene->removeTile(Id(1, 0, 0), false);
    scene->addTile(Id(1, 0, 0), data, true);
    EXPECT_EQ(scene->currentWorkload().triCount, 12);
    EXPECT_EQ(scene->currentWorkload().vertexCount, 8);
    // Counted on adding, so taken off on removal: 12 triangles go back to 0.
    scene->removeTile(Id(1, 0, 0), true);
    EXPECT_EQ(scene->currentWorkload().triCount, 0);
}

TEST_F(SceneManagerTest, LODConsistencyNamesBothTiles) {
    // (2,1,1) lies under (1,0,0), not under (1,0,1).
    scene->addTile(Id(1, 0, 1), tile({node(red.Get())}), false);
    // Halving row and column gives the parent, so (2,1,1) has parent (1,0,0), which is not
    // rendered, and the check stays silent.
    scene->addTile(Id(2, 1, 1), tile({node(red.Get())}), false);
    EXPECT_EQ(Captured([&] { scene->checkLODConsistency(); }), "");
    scene->addTile(Id(0, 0, 0), tile({node(red.Get())}), false);
    // A tile of another tile set at the same place is no ancestor.
    scene->addTile(Id(3, 7, 7, 6), tile({node(red.Get())}), false);
    const std::string out = Captured([&] { scene->checkLODConsistency(); });
    EXPECT_EQ(Count(out, "warning: false LOD inconsistency."), 2) << out;
    // The ancestor is named first and the finer tile second.
    EXPECT_NE(out.find("warning: false LOD inconsistency. These tiles must not be simultaneously "
                       "visible:\n 1. Tile: (l=0, r=0, c=0)\n 2. Tile: (l=2, r=1, c=1)\n\tFile: "
                       "TileCacheRenderer/LODRenderer/SceneManager\n\tLine: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" 1. Tile: (l=0, r=0, c=0)\n 2. Tile: (l=1, r=0, c=1)\n"),
              std::string::npos);
}

TEST_F(SceneManagerTest, DebugPrintersWriteTheirHeadings) {
    scene->addTile(Id(1, 0, 1), tile({node(red.Get(), SBox3({0, 0, 0}, {2, 2, 2}))}), false);
    const std::string tiles = Captured([&] { scene->debug_printRenderedTiles(); });
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(tiles.rfind("Currently rendered tiles:\n0.\t(s= 5, l=1, r=0, c=1)\n\tBBox = ", 0), 0u)
        << tiles;
    const std::string work = Captured([&] { scene->debug_printWorkload(); });
    EXPECT_EQ(work.rfind("Current Workload: \n", 0), 0u) << work;
}

// The marker image is our own 4x4 picture written as a DDS file beside the test.
struct SceneManagerMarkerTest : SceneManagerTest {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    std::filesystem::path folder;
    // Creates the folder but no image; each test decides whether to write one before it
    // initialises the prototype.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("svvisual-markers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The manager is given only the folder, so the file name used here has to be the one it looks
    // for.
    void writeImage() {
        auto image = std::make_shared<orv::Image>(4, 4, orv::IImage::RGBA, 1);
        // Here x runs over bytes, not pixels: four RGBA pixels make 16 bytes a row. The values go
        // from 0 to 16 * 3 + 15 = 63, so each byte is different.
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 16; ++x)
                image->lineData(y, 0)[x] = static_cast<unsigned char>(16 * y + x);
        orv::DDSFileUtil::SaveTexture(image, folder.wstring() + L"/InProgress.dds");
    }
    // A root tile of 100 starting at the origin gives tiles of 50 at level 1 and 25 at level 2,
    // from which the expected marker boxes follow.
    orv::TileSetInfo tileSet() const {
        orv::TileSetInfo info;
        info.rootTileSize = 100.0;
        info.extent =
            orv::BBox<3, double>(orv::Vec<3, double>(0, 0, 0), orv::Vec<3, double>(100, 100, 50));
        info.origin = orv::Vec<3, double>(0, 0, 0);
        return info;
    }
    // Empty both without a marker group and with a group that has no children; tests check
    // dummyGroup where that matters.
    std::vector<SBox3> markers() const {
        std::vector<SBox3> boxes;
        Vesk::Graphics::GroupNode* group = scene->dummyGroup();
        if (!group)
            return boxes;
        for (unsigned i = 0; i < group->ChildCount(); ++i)
            boxes.push_back(group->Child(i)->WorldBox());
        return boxes;
    }
};

TEST_F(SceneManagerMarkerTest, WithoutTheImageThereAreNoMarkers) {
    scene->initDummyTilePrototype(folder.wstring());
    EXPECT_EQ(scene->dummyPrototype(), nullptr);
    const orv::TileSetInfo info = tileSet();
    // Without a prototype the request for a marker is dropped and no group is created.
    scene->updateDummyTiles(100.0, info.extent, info.origin, {TileCoords(1, 0, 0)});
    EXPECT_EQ(scene->dummyGroup(), nullptr);
}

TEST_F(SceneManagerMarkerTest, OneMarkerCoversTheSubtree) {
    writeImage();
    scene->initDummyTilePrototype(folder.wstring());
    ASSERT_NE(scene->dummyPrototype(), nullptr);
    EXPECT_NE(scene->dummyPrototype()->EffectInst(), nullptr);
    // Content up to z = 30 puts the markers' floor there.
    scene->addTile(Id(1, 1, 1), tile({node(red.Get(), SBox3({50, 50, 0}, {100, 100, 30}))}), false);
    const orv::TileSetInfo info = tileSet();
    // (2,1,1) lies inside (1,0,0), so it gets no marker of its own. The one that remains spans 0
    // to 50 in x and y and stands on the content's top, from z = 30 to 40.
    scene->updateDummyTiles(100.0, info.extent, info.origin,
                            {TileCoords(1, 0, 0), TileCoords(2, 1, 1)});
    ASSERT_NE(scene->dummyGroup(), nullptr);
    EXPECT_EQ(markers(), std::vector<SBox3>{SBox3({0, 0, 30}, {50, 50, 40})});
    scene->beginFrame();
    // The marker group hangs beside the material sub-scenes.
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 2u);

    // A rendered placeholder tile asks for a marker of its own; the group is rebuilt.
    auto placeholder = tile({});
    auto data = std::make_shared<orv::TileData>();
    data->isPlaceholder = true;
    placeholder->tileData = data;
    // Not in the list passed below, but flagged as a placeholder, so it is marked as well: 3 * 25
    // = 75 up to 100. It has no nodes, so the markers' floor stays at 30.
    scene->addTile(Id(2, 3, 3), placeholder, false);
    scene->updateDummyTiles(100.0, info.extent, info.origin, {TileCoords(1, 0, 0)});
    EXPECT_EQ(markers(), (std::vector<SBox3>{SBox3({0, 0, 30}, {50, 50, 40}),
                                             SBox3({75, 75, 30}, {100, 100, 40})}));
    scene->beginFrame();
    // Still the red sub-scene and one marker group: the rebuilt group took the old one's place,
    // and the empty placeholder tile adds no sub-scene.
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 2u);

    // The group is gone from the manager at once, but what the graphics system sees is checked
    // after the next beginFrame, when only the red sub-scene is left.
    scene->clearDummyTiles();
    EXPECT_EQ(scene->dummyGroup(), nullptr);
    scene->beginFrame();
    EXPECT_EQ(seen(*scene->getNonInstancedModelScene()), 1u);
}

} // namespace scene_manager_test
