#pragma once

// What the framework's picking and bridge tests put into a view: the view's real tile cache
// renderer with its ray answers optionally replaced by a ground plane, and id-coded tile
// geometry (a ground quad and boxes) registered with that renderer's object identities.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace fwscene {

using Vesk::Objects::AutoPtr;

// The real tile cache renderer of a view; rays go to `ray` when set (and are recorded).
class ViewTiles : public orv::IContextTileRenderer {
public:
    explicit ViewTiles(std::shared_ptr<orv::IContextTileRenderer> r) : real(std::move(r)) {}

    void beginFrame(Vesk::Devices::IRenderCamera* camera) override { real->beginFrame(camera); }
    Vesk::Graphics::GroupNode* getMarkupNode() override { return real->getMarkupNode(); }
    Vesk::Graphics::ARenderNode* getRenderNode(int kind) override {
        return real->getRenderNode(kind);
    }
    void removeTileSet(int64_t id) override { real->removeTileSet(id); }
    void setLODQuality(double quality) override { real->setLODQuality(quality); }
    std::shared_ptr<orv::ObjectInfoManager> objectInfoManager() override {
        return real->objectInfoManager();
    }
    std::shared_ptr<orv::ISceneHooks> occlusionQueryManager() override {
        return real->occlusionQueryManager();
    }
    int64_t addTileSet(const std::shared_ptr<orv::ITileSource>& source,
                       const std::shared_ptr<const orv::TileSetInfo>& tileSet) override {
        return real->addTileSet(source, tileSet);
    }
    const std::shared_ptr<orv::ViewSync>& getViewSync() const override {
        return real->getViewSync();
    }
    void modificationBegin() override { real->modificationBegin(); }
    void tilesModified(const orv::TileSetRegion* region, const std::set<orv::TileCoords>* tiles,
                       const std::set<int64_t>* layers) override {
        real->tilesModified(region, tiles, layers);
    }
    void modificationEnd() override { real->modificationEnd(); }
    void setLayerVisible(int64_t layer, bool visible) override {
        real->setLayerVisible(layer, visible);
    }
    bool isLayerVisible(int64_t layer) const override {
        return visible ? visible(layer) : real->isLayerVisible(layer);
    }
    void setLayerLODEnabled(int64_t layer, bool enabled) override {
        real->setLayerLODEnabled(layer, enabled);
    }
    bool isLayerLODEnabled(int64_t layer) const override { return real->isLayerLODEnabled(layer); }
    AutoPtr<Vesk::Graphics::ARenderList> beginEdit(const std::vector<orv::ObjectInfo>& o) override {
        edits.push_back(o);
        ++openEdits;
        Vesk::Objects::SBox3 box;
        if (editBox && editBox(o, box)) {
            // The edit's items as one node spanning the box the test gives.
            AutoPtr<Vesk::Graphics::ARenderList> list(new Vesk::Graphics::ARenderList);
            AutoPtr<Vesk::Graphics::GroupNode> items(new Vesk::Graphics::GroupNode);
            items->WorldBox(box);
            list->Insert(items.Get());
            return list;
        }
        return real->beginEdit(o);
    }
    void endEdit() override {
        --openEdits;
        real->endEdit();
    }
    bool RayIntersect(Vesk::vec3<float>& hit, const orv::Ray<3, float>& r,
                      Vesk::vec3<float>* normal) override {
        rays.push_back(r);
        return ray ? ray(hit, r) : real->RayIntersect(hit, r, normal);
    }
    void beginOfflineMode() override { real->beginOfflineMode(); }
    void endOfflineMode() override { real->endOfflineMode(); }
    void getIDsInRegion(const orv::Vec<2, int>& from, const orv::Vec<2, int>& to,
                        Vesk::Objects::IWorld* world, const Vesk::Devices::IRenderCamera& camera,
                        Vesk::Devices::ATarget* color, Vesk::Devices::ATarget* depth, bool whole,
                        bool overlay, std::vector<orv::TileSetSelection>& out) override {
        ++picks;
        real->getIDsInRegion(from, to, world, camera, color, depth, whole, overlay, out);
    }
    void debug_printWorkload() override {}
    void debug_printRenderedTiles() override {}
    void debug_printActiveTiles() override {}
    void debug_setDisplayTileUnderMouseEnabled(bool) override {}
    void debug_dumpScene() override {}

    std::shared_ptr<orv::IContextTileRenderer> real;
    std::function<bool(Vesk::vec3<float>&, const orv::Ray<3, float>&)> ray;
    // Answers which layers are shown when set (the tests' models have no tile sets to show).
    std::function<bool(int64_t)> visible;
    std::vector<orv::Ray<3, float>> rays;
    // The object lists of the edits asked for, and how many are open.
    std::vector<std::vector<orv::ObjectInfo>> edits;
    int openEdits = 0;
    // When set and answering true, an edit of these objects spans the box (scene coordinates)
    // instead of the items of loaded tiles.
    std::function<bool(const std::vector<orv::ObjectInfo>&, Vesk::Objects::SBox3&)> editBox;
    int picks = 0;
};

inline std::shared_ptr<ViewTiles>& LastTiles() {
    static std::shared_ptr<ViewTiles> tiles;
    return tiles;
}

inline std::shared_ptr<orv::IContextTileRenderer>
MakeTiles(const AutoPtr<Vesk::Devices::AVirtualDevice>& device,
          const std::shared_ptr<orv::EffectManager>& effects, bool dx9, const std::wstring& path) {
    auto real = orv::TileCacheRenderer::CreateForContext(device, effects, dx9, path);
    if (!real)
        return nullptr;
    LastTiles() = std::make_shared<ViewTiles>(real);
    return LastTiles();
}

// Views initialised with tile caches inside the scope get a ViewTiles renderer.
struct TilesScope {
    TilesScope() { orv::VeskGraphicsContext::SetTileRendererFactory(&MakeTiles); }
    ~TilesScope() {
        orv::VeskGraphicsContext::SetTileRendererFactory(nullptr);
        LastTiles().reset();
    }
    TilesScope(const TilesScope&) = delete;
    TilesScope& operator=(const TilesScope&) = delete;
};

// An axis-aligned box (or, with equal z, a horizontal quad) drawn with one identity.
struct Solid {
    orv::ObjectInfo id;
    float x0, y0, z0, x1, y1, z1;
    bool flat() const { return z0 == z1; }
};

// The distance along the ray (origin o, direction d) to the solid, or a negative value.
inline double HitDistance(const Solid& s, const double o[3], const double d[3]) {
    const double lo[3] = {s.x0, s.y0, s.z0}, hi[3] = {s.x1, s.y1, s.z1};
    double tmin = -1e300, tmax = 1e300;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return -1.0;
            continue;
        }
        double a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        tmin = std::max(tmin, a);
        tmax = std::min(tmax, b);
    }
    if (tmin > tmax || tmax < 0.0)
        return -1.0;
    return tmin >= 0.0 ? tmin : tmax;
}

// The triangles of the solids as one id-coded tile mesh (local id i for solids[i]), coded for
// the tile's highlighting table size.
inline AutoPtr<Vesk::Devices::SimpleMesh> SolidsMesh(const std::vector<Solid>& solids,
                                                     uint32_t tableSize) {
    using V3 = Vesk::vec3<float>;
    AutoPtr<Vesk::Devices::AVertexFormat> format(
        new Vesk::Devices::AVertexFormat(Vesk::Devices::eBitPosition));
    orv::ObjectInfoManager::AddVertexIDField(*format);
    Vesk::Devices::VertexBufferBuilder b(format);
    orv::DynamicBuffer<unsigned int> ids;
    auto quad = [&](const V3& a, const V3& bb, const V3& c, const V3& d, unsigned id) {
        for (const V3& p : {a, bb, c, bb, d, c}) {
            b.AddPosition(p);
            ids.push_back(id);
        }
    };
    for (unsigned i = 0; i < solids.size(); ++i) {
        const Solid& s = solids[i];
        const V3 p000(s.x0, s.y0, s.z0), p100(s.x1, s.y0, s.z0), p010(s.x0, s.y1, s.z0),
            p110(s.x1, s.y1, s.z0), p001(s.x0, s.y0, s.z1), p101(s.x1, s.y0, s.z1),
            p011(s.x0, s.y1, s.z1), p111(s.x1, s.y1, s.z1);
        quad(p001, p101, p011, p111, i); // top (the whole quad when flat)
        if (s.flat())
            continue;
        quad(p000, p100, p010, p110, i);
        quad(p000, p100, p001, p101, i);
        quad(p010, p110, p011, p111, i);
        quad(p000, p010, p001, p011, i);
        quad(p100, p110, p101, p111, i);
    }
    AutoPtr<Vesk::Devices::AVertexBuffer> vb = b.Build();
    orv::ObjectInfoManager::SetIDColors(vb.Get(), ids, tableSize, false);
    AutoPtr<Vesk::Devices::SimpleMesh> mesh(
        new orv::CallbackMesh(Vesk::Objects::eTriangleList, vb.Get(), nullptr, nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

// Registers the solids as one tile of the view's tile renderer and puts their mesh into the
// view's world. Keep the node while the view shows it.
inline AutoPtr<orv::TileGeometryNode> AddSolids(orv::VeskGraphicsContext& gc,
                                                const std::vector<Solid>& solids, int64_t tileSet) {
    const std::shared_ptr<ViewTiles>& tiles = LastTiles();
    auto data = std::make_shared<orv::TileData>();
    auto ids = std::make_shared<orv::TileIDData>();
    for (unsigned i = 0; i < solids.size(); ++i) {
        ids->localIDs.push_back(solids[i].id);
        ids->featureRanges.emplace(solids[i].id, orv::TileIDData::LocalIDRange(i, i + 1));
    }
    data->idData = ids;
    data->isPlaceholder = false;
    const orv::TileID tile(orv::TileCoords(0, 0, 0), tileSet);
    tiles->objectInfoManager()->registerTile(tile, data, nullptr);
    AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 0));
    node->RenderGeometry(SolidsMesh(solids, ids->highlightingTableSize()).Get());
    gc.WorldRenderList()->Insert(node.Get());
    return node;
}

} // namespace fwscene
