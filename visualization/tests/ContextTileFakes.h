/*
 * Stands in for the tile renderer in tests: calls from the context under test are kept in public
 * members, and queries are answered from members a test can fill beforehand. Many calls append a
 * short text to one shared list, which lets a test check the order of adding, removing, editing
 * and offline mode, while others only bump a counter or store their argument. Optional function
 * hooks supply ray hits, picks or a reaction to modified tiles, and an unset hook yields no
 * result. Nothing here locks, so concurrent use needs synchronisation by the test.
 */
#pragma once

// A tile cache renderer for graphics-context tests: it records what the context asks of it and
// answers from fields the test sets.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vesk/RenderList.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ContextTileRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"

namespace contexttest {

struct RecordingTiles : orv::IContextTileRenderer {
    using AutoList = Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>;

    void beginFrame(Vesk::Devices::IRenderCamera*) override { ++frames; }
    Vesk::Graphics::GroupNode* getMarkupNode() override { return markup.Get(); }
    // Kinds 1 and 2 have nodes of their own; any other value, including 0 and negatives, gets the
    // scene node.
    Vesk::Graphics::ARenderNode* getRenderNode(int kind) override {
        if (kind == 1)
            return instanced.Get();
        if (kind == 2)
            return other.Get();
        return scene.Get();
    }
    // The id is not checked, so an unknown id or a second removal is recorded like the first.
    void removeTileSet(int64_t id) override {
        removed.push_back(id);
        calls.push_back(L"remove " + std::to_wstring(id));
    }
    void setLODQuality(double q) override { lod = q; }
    std::shared_ptr<orv::ObjectInfoManager> objectInfoManager() override { return manager; }
    // Callers get a null pointer here and have to cope with it.
    std::shared_ptr<orv::ISceneHooks> occlusionQueryManager() override { return nullptr; }
    // Ids count up and are not reused after a removal. With the default start, the first call
    // returns 100 and logs "add 100", and id - 100 is the index into sources and tileSets.
    int64_t addTileSet(const std::shared_ptr<orv::ITileSource>& source,
                       const std::shared_ptr<const orv::TileSetInfo>& tileSet) override {
        sources.push_back(source);
        tileSets.push_back(tileSet);
        const int64_t id = nextId++;
        calls.push_back(L"add " + std::to_wstring(id));
        return id;
    }
    const std::shared_ptr<orv::ViewSync>& getViewSync() const override { return viewSync; }
    void modificationBegin() override { calls.push_back(L"modificationBegin"); }
    void tilesModified(const orv::TileSetRegion*, const std::set<orv::TileCoords>*,
                       const std::set<int64_t>*) override {
        // Logged before the hook runs, so calls that the hook triggers appear after this entry.
        calls.push_back(L"tilesModified");
        if (onTilesModified)
            onTilesModified();
    }
    void modificationEnd() override { calls.push_back(L"modificationEnd"); }
    // Visibility is kept as set membership: a layer is hidden until shown, and repeating a call
    // changes nothing. The call list gets no entry.
    void setLayerVisible(int64_t layer, bool visible) override {
        if (visible)
            visibleLayers.insert(layer);
        else
            visibleLayers.erase(layer);
    }
    bool isLayerVisible(int64_t layer) const override { return visibleLayers.count(layer) != 0; }
    void setLayerLODEnabled(int64_t layer, bool enabled) override {
        if (enabled)
            lodLayers.insert(layer);
        else
            lodLayers.erase(layer);
    }
    bool isLayerLODEnabled(int64_t layer) const override { return lodLayers.count(layer) != 0; }
    AutoList beginEdit(const std::vector<orv::ObjectInfo>& objects) override {
        // Overwrites the previous selection, so only the objects of the latest edit can be
        // inspected.
        edited = objects;
        calls.push_back(L"beginEdit");
        return editList;
    }
    void endEdit() override { calls.push_back(L"endEdit"); }
    bool RayIntersect(Vesk::vec3<float>& hit, const orv::Ray<3, float>& ray,
                      Vesk::vec3<float>* normal) override {
        // Recorded before the answer is asked for, so misses are kept too.
        rays.push_back(ray);
        orv::Vec<3, float> h, n;
        // Without a hook every ray misses. On a miss, hit and normal keep the caller's values; on
        // a hit the hook must have filled h, and also n when it was given a pointer for it.
        if (!rayAnswer || !rayAnswer(h, ray, normal ? &n : nullptr))
            return false;
        hit = Vesk::vec3<float>(h[0], h[1], h[2]);
        if (normal)
            *normal = Vesk::vec3<float>(n[0], n[1], n[2]);
        return true;
    }
    void beginOfflineMode() override { calls.push_back(L"beginOfflineMode"); }
    void endOfflineMode() override { calls.push_back(L"endOfflineMode"); }
    void getIDsInRegion(const orv::Vec<2, int>& from, const orv::Vec<2, int>& to,
                        Vesk::Objects::IWorld* world, const Vesk::Devices::IRenderCamera& camera,
                        Vesk::Devices::ATarget* color, Vesk::Devices::ATarget* depth,
                        bool wholeFeatures, bool overlay,
                        std::vector<orv::TileSetSelection>& out) override {
        // Counts requests even when no pick hook is set, in which case the output vector stays as
        // passed.
        ++picks;
        if (pick)
            pick(from, to, world, camera, color, depth, wholeFeatures, overlay, out);
    }
    void debug_printWorkload() override { calls.push_back(L"printWorkload"); }
    void debug_printRenderedTiles() override { calls.push_back(L"printRenderedTiles"); }
    void debug_printActiveTiles() override { calls.push_back(L"printActiveTiles"); }
    void debug_setDisplayTileUnderMouseEnabled(bool enabled) override {
        calls.push_back(std::wstring(L"displayTile ") + (enabled ? L"on" : L"off"));
    }
    void debug_dumpScene() override { calls.push_back(L"dumpScene"); }

    int frames = 0, picks = 0;
    double lod = -1;
    int64_t nextId = 100;
    std::vector<int64_t> removed;
    std::vector<std::wstring> calls;
    std::vector<std::shared_ptr<orv::ITileSource>> sources;
    std::vector<std::shared_ptr<const orv::TileSetInfo>> tileSets;
    std::set<int64_t> visibleLayers, lodLayers;
    std::vector<orv::ObjectInfo> edited;
    std::vector<orv::Ray<3, float>> rays;
    std::function<bool(orv::Vec<3, float>&, const orv::Ray<3, float>&, orv::Vec<3, float>*)>
        rayAnswer;
    std::function<void(const orv::Vec<2, int>&, const orv::Vec<2, int>&, Vesk::Objects::IWorld*,
                       const Vesk::Devices::IRenderCamera&, Vesk::Devices::ATarget*,
                       Vesk::Devices::ATarget*, bool, bool, std::vector<orv::TileSetSelection>&)>
        pick;
    std::function<void()> onTilesModified;
    std::shared_ptr<orv::ViewSync> viewSync = std::make_shared<orv::ViewSync>();
    // The same list is handed out for each edit, so a test can compare pointers.
    AutoList editList{new Vesk::Graphics::ARenderList};
    // Separate node objects let a test tell by address which one the context used.
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> markup{new Vesk::Graphics::GroupNode},
        scene{new Vesk::Graphics::GroupNode}, instanced{new Vesk::Graphics::GroupNode},
        other{new Vesk::Graphics::GroupNode};
    // Empty unless the test assigns it, so objectInfoManager() returns null by default.
    std::shared_ptr<orv::ObjectInfoManager> manager;
};

} // namespace contexttest
