// Object editing inside loaded tiles: hiding, showing and extracting the objects under edit
// through the range meshes of a tile's render data, and tiles uploaded during an edit.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/RenderList.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/SceneEditing/TileEditManager.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace tile_edit_manager_test {

using orv::LocalIDList;
using orv::MeshRange;
using orv::MeshRanges;
using orv::ObjectInfo;
using orv::RangeSimpleMesh;
using orv::TileCoords;
using orv::TileEditManager;
using orv::TileID;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

// Counts only warnings whose whole text matches, so other log entries do not disturb the result.
int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message == text)
            ++n;
    return n;
}

// One tile with one mesh of three triangles: triangle 0 belongs to object (5, 1) at x 0..1,
// triangles 1 and 2 to object (5, 2) at x 10..11 and 20..21.
struct EditTile {
    const TileID tile{TileCoords(2, 1, 1), 7};
    orv::TileRenderData render;
    // Not owned: the mesh lives through the geometry node in render, so this pointer is valid only
    // while render holds that node.
    RangeSimpleMesh* mesh = nullptr;

    // Without tile data the ids and the mesh are still complete, but the source vertices needed to
    // compute a box are absent.
    explicit EditTile(bool withTileData = true) {
        vd::VertexBufferBuilder b(vd::eBitPosition);
        auto vertexIDs = std::make_shared<orv::DynamicBuffer<unsigned int>>();
        for (int t = 0; t < 3; ++t)
            for (int v = 0; v < 3; ++v) {
                // Triangle t has its corners at (10t, 0, t), (10t + 1, 0, t) and (10t, 1, t); for
                // t = 2 these are (20, 0, 2), (21, 0, 2) and (20, 1, 2).
                b.AddPosition({float(10 * t + (v == 1)), float(v == 2), float(t)});
                // One id per vertex: three times 0, then six times 1. The list given to the mesh
                // below has one id per triangle instead, {0, 1, 1}; the two must agree.
                vertexIDs->push_back(t == 0 ? 0u : 1u);
            }
        AutoPtr<vd::AVertexBuffer> vertices = b.Build();
        const Vesk::Objects::SBox3 box({0, 0, 0}, {21, 1, 2});
        AutoPtr<RangeSimpleMesh> m(
            new RangeSimpleMesh(std::make_shared<const LocalIDList>(LocalIDList{0, 1, 1}),
                                Vesk::Objects::eTriangleList, vertices.Get(), nullptr, &box));
        mesh = m.Get();
        AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 0));
        node->RenderGeometry(m.Get());
        render.nonInstancedNodes.push_back(AutoPtr<vg::GeometryNode>(node.Get()));

        auto ids = std::make_shared<orv::TileIDData>();
        ids->localIDs = {ObjectInfo(5, 1), ObjectInfo(5, 2)};
        // These are half-open ranges of local ids, not of triangles: (1, 2) means id 1 alone,
        // which owns two triangles.
        ids->featureRanges.emplace(ObjectInfo(5, 1), std::make_pair(0u, 1u));
        ids->featureRanges.emplace(ObjectInfo(5, 2), std::make_pair(1u, 2u));
        render.idData = ids;
        if (withTileData) {
            auto data = std::make_shared<orv::TileData>();
            orv::ModelData model;
            model.vertexBuffer = vertices;
            model.vertexIDs = vertexIDs;
            model.box = box;
            data->models.push_back(model);
            render.tileData = data;
        }
    }
    // The runs are half-open ranges of triangles, so {0, 3} is the whole mesh.
    MeshRanges runs() const { return *mesh->visibleRanges(); }
};

} // namespace

TEST(TileEditManager, HideShowAndExtractOneTile) {
    EditTile t;
    const std::vector<ObjectInfo> edited{ObjectInfo(5, 2)};
    // Object (5, 2) has local id 1, which the mesh maps to triangles 1 and 2, so only the run {0,
    // 1} stays visible.
    TileEditManager::ApplyEditState(t.tile, t.render, edited, TileEditManager::Mode::Hide, nullptr);
    EXPECT_EQ(t.runs(), (MeshRanges{{0, 1}}));
    TileEditManager::ApplyEditState(t.tile, t.render, edited, TileEditManager::Mode::Show, nullptr);
    // Showing the object again must give one joined run, not {0, 1} beside {1, 3}.
    EXPECT_EQ(t.runs(), (MeshRanges{{0, 3}}));

    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    // Extracting does two things: it hides the object in the tile, as Hide does, and adds a node
    // that draws only that object to the given list.
    TileEditManager::ApplyEditState(t.tile, t.render, edited, TileEditManager::Mode::Extract,
                                    world.Get());
    EXPECT_EQ(t.runs(), (MeshRanges{{0, 1}}));
    ASSERT_EQ(world->Count(), 1u);
    // The copy is again a tile geometry node with the tile and shape number of its source, so it
    // can be traced back to the shape it came from.
    auto* copy = dynamic_cast<orv::TileGeometryNode*>(world->Node(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tile(), t.tile);
    EXPECT_EQ(copy->shapeNumber(), 0u);
    auto* subset = dynamic_cast<RangeSimpleMesh*>(copy->RenderGeometry());
    ASSERT_TRUE(subset);
    // The extracted part is the exact complement of what is left in the tile: {1, 3} against {0,
    // 1}.
    EXPECT_EQ(*subset->visibleRanges(), (MeshRanges{{1, 3}}));
    // The box of the vertices of object (5, 2) only.
    const Vesk::Objects::SBox3 want({10, 0, 1}, {21, 1, 2});
    // Triangles 1 and 2 reach from x = 10 to 21 and from z = 1 to 2. The full mesh box starts at 0
    // in x and z, so a box merely taken over from the source would fail.
    EXPECT_EQ(subset->ModelBox(), want);
    EXPECT_EQ(copy->WorldBox(), want);
}

TEST(TileEditManager, MissingSourceDataIsWarnedAndIdentitylessTilesAreLeftAlone) {
    svtest::LogCapture log;
    EditTile t(false);
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    // The ids are enough to find triangle 0, but there are no vertices to compute its box from.
    // The node is still added and the object still hidden; the lack shows in two warnings.
    TileEditManager::ApplyEditState(t.tile, t.render, {ObjectInfo(5, 1)},
                                    TileEditManager::Mode::Extract, world.Get());
    EXPECT_EQ(Warnings(log, "source tiledata should not be null"), 1);
    EXPECT_EQ(Warnings(log, "BBox computation failed. Missing source model data."), 1);
    EXPECT_EQ(world->Count(), 1u);
    EXPECT_EQ(t.runs(), (MeshRanges{{1, 3}}));

    EditTile bare;
    // With no id table no object can be found in the tile, so hiding has no effect and the whole
    // mesh stays visible.
    bare.render.idData.reset();
    TileEditManager::ApplyEditState(bare.tile, bare.render, {ObjectInfo(5, 1)},
                                    TileEditManager::Mode::Hide, nullptr);
    EXPECT_EQ(bare.runs(), (MeshRanges{{0, 3}}));
}

TEST(TileEditManager, TilesUploadedDuringAnEditHideTheObjects) {
    TileEditManager manager(nullptr);
    // No tile is put into this cache, so the test sees only what initShapeVisibility does to a
    // tile that is handed to it.
    orv::GPUCache cache(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EditTile before;
    manager.initShapeVisibility(before.tile, before.render);
    EXPECT_EQ(before.runs(), (MeshRanges{{0, 3}}));
    // Ending an edit that never began changes nothing.
    manager.endEdit(cache);
    EXPECT_FALSE(manager.editInProgress());

    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    // The list of edited objects has to be kept by the manager, since tiles that arrive later are
    // matched against it.
    manager.beginEdit({ObjectInfo(5, 2)}, {}, cache, world.Get());
    EXPECT_TRUE(manager.editInProgress());
    EditTile arriving;
    manager.initShapeVisibility(arriving.tile, arriving.render);
    EXPECT_EQ(arriving.runs(), (MeshRanges{{0, 1}}));
    // An arriving tile only has the edited object hidden; no extracted copy of it is added to the
    // list.
    EXPECT_EQ(world->Count(), 0u);

    manager.endEdit(cache);
    EXPECT_FALSE(manager.editInProgress());
    // A fresh tile shows that the manager has dropped the edited objects: it is left complete, as
    // before the edit.
    EditTile after;
    manager.initShapeVisibility(after.tile, after.render);
    EXPECT_EQ(after.runs(), (MeshRanges{{0, 3}}));
}

} // namespace tile_edit_manager_test
