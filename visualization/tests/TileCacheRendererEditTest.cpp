// The tile cache renderer's tile changes (inside a modification bracket) and edits of loaded
// objects.
#include "TileCacheRendererFixture.h"

namespace tile_cache_renderer_test {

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

} // namespace tile_cache_renderer_test
