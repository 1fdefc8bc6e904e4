// The tile cache renderer's ray picking and region queries on the ID buffers.
#include "TileCacheRendererFixture.h"

namespace tile_cache_renderer_test {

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

} // namespace tile_cache_renderer_test
