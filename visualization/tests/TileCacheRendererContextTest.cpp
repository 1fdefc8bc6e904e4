// A view of a small tile cache through the graphics context.
#include "TileCacheRendererFixture.h"

namespace tile_cache_renderer_test {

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
