#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/Math.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "svcore/Vec.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ContextTileRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetSelection.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

class EffectManager;
class GPUCache;
class IDBufferSelection;
class ITileSource;
class LODControl;
class MainCache;
class ObjectInfoManager;
class OcclusionQueryManager;
class RequestManager;
class SceneManager;
class ThreadMessenger;
class TileEditManager;
class TileModificationManager;
class TileSetRegion;
class TileSourceManager;
class ViewSync;
struct ModelData;
template <int N, class T> struct Ray;

// The front of the tile streaming of one 3D view: it owns the registry, the caches with their
// loader thread, the request manager, LOD control, the scene manager, the view synchroniser and
// the edit managers, and steps them once per frame on the render thread.
//
// Locks: frameMutex guards the frame step, the tile-set operations, the update switch and tile
// changes; it is always taken before the main-cache lock, never while holding it.
class SVVISUAL_EXPORT TileCacheRenderer : public IContextTileRenderer {
public:
    enum SCENE_TYPE { ALL_MODELS = 0, INSTANCED_MODELS = 1, NON_INSTANCED_MODELS = 2 };

    TileCacheRenderer(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                      const std::shared_ptr<EffectManager>& effectManager,
                      const std::wstring& resourcePath);
    ~TileCacheRenderer() override;
    TileCacheRenderer(const TileCacheRenderer&) = delete;
    TileCacheRenderer& operator=(const TileCacheRenderer&) = delete;

    // Lets every graphics context that shows tile caches make its renderer here.
    static void RegisterContextFactory();
    static std::shared_ptr<IContextTileRenderer>
    CreateForContext(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                     const std::shared_ptr<EffectManager>& effectManager, bool usingDx9,
                     const std::wstring& resourcePath);

    // --- frame ---
    void beginFrame(const Vesk::Devices::IRenderCamera& camera);
    void beginFrame(Vesk::Devices::IRenderCamera* camera) override;
    // True until a frame step has changed nothing (no scene change, no upload, no tile loaded
    // or dropped meanwhile) twice in a row, and again once the caches, the tile sets, the
    // layers or the quality change: a still camera then sees the same picture frame after
    // frame.
    bool needsRepaint() const override;
    // The last frame step asked for tiles that are neither loaded nor known to be empty.
    bool tilesPending() const override;
    uint64_t frameNumber() const;

    // --- tile sets and layers ---
    int64_t addTileSet(const std::shared_ptr<ITileSource>& source,
                       const std::shared_ptr<const TileSetInfo>& info) override;
    void removeTileSet(int64_t id) override;
    void setLayerVisible(int64_t id, bool visible) override;
    bool isLayerVisible(int64_t id) const override;
    void setLayerLODEnabled(int64_t id, bool enabled) override;
    bool isLayerLODEnabled(int64_t id) const override;
    void setLODQuality(double quality) override;
    const Vesk::Objects::SBox3& getSceneBox() const;

    // --- tile files changing on disk ---
    void modificationBegin() override;
    void modificationEnd() override;
    bool updatesEnabled() const;
    // Any pointer may be null: the whole tile set, no reloaded tiles, every tile set.
    void tilesModified(const TileSetRegion* region, const std::set<TileCoords>* tiles,
                       const std::set<int64_t>* tileSetIDs) override;

    // --- video export ---
    void beginOfflineMode() override;
    void endOfflineMode() override;

    // --- edits of loaded objects ---
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>
    beginEdit(const std::vector<ObjectInfo>& objects) override;
    void endEdit() override;

    // --- accessors ---
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> getRenderNode(SCENE_TYPE type) const;
    Vesk::Graphics::ARenderNode* getRenderNode(int kind) override;
    Vesk::Graphics::GroupNode* getMarkupNode() override;
    const std::shared_ptr<ViewSync>& getViewSync() const override { return viewSync; }
    std::shared_ptr<ObjectInfoManager> objectInfoManager() override { return objectInfoManager_; }
    // Nothing runs occlusion queries for the tiles: the main renderer gets an empty slot.
    std::shared_ptr<ISceneHooks> occlusionQueryManager() override { return {}; }
    std::shared_ptr<LODControl> debug_getLODControl() { return lodControl; }
    void debug_printWorkload() override;
    void debug_printRenderedTiles() override;
    void debug_printActiveTiles() override;

    // For tests and tools.
    const std::shared_ptr<GPUCache>& gpuCacheForTests() const { return gpuCache; }
    const std::shared_ptr<MainCache>& mainCacheForTests() const { return mainCache; }
    const std::shared_ptr<RequestManager>& requestManagerForTests() const { return requestManager; }
    const std::shared_ptr<SceneManager>& sceneManagerForTests() const { return sceneManager; }
    const std::shared_ptr<IDBufferSelection>& sceneIdBufferForTests() const {
        return sceneIdBuffer;
    }
    const std::shared_ptr<IDBufferSelection>& markupIdBufferForTests() const {
        return markupIdBuffer;
    }

    // --- queries on the loaded tiles ---
    // The ray in the tile sets' common local coordinates; normal may be null.
    bool RayIntersect(Vesk::vec3<float>& hit, const Ray<3, float>& ray,
                      Vesk::vec3<float>* normal) override;
    void getIDsInRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                        Vesk::Objects::IWorld* world, const Vesk::Devices::IRenderCamera& camera,
                        Vesk::Devices::ATarget* target, Vesk::Devices::ATarget* secondTarget,
                        bool parentFeatures, bool markup,
                        std::vector<TileSetSelection>& result) override;
    void debug_dumpScene() override;
    void debug_setDisplayTileUnderMouseEnabled(bool enabled) override;

private:
    float RayIntersectInternal(Vesk::vec3<float>& hit, Vesk::vec3<float>* normal,
                               const fdo::bvh_ray& ray, const fdo::bvh_box& box, const TileID& tile,
                               const TileSetInfo& info);
    float RayIntersectModel(Vesk::vec3<float>& hit, Vesk::vec3<float>* normal,
                            const ModelData& model, const TileID& tile, const fdo::bvh_ray& ray);
    void invalidateIDBuffers();
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> sceneNode(int kind) const;

    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> drawContext;
    std::shared_ptr<EffectManager> effectManager;
    std::shared_ptr<RequestManager> requestManager;
    std::shared_ptr<SceneManager> sceneManager;
    std::shared_ptr<LODControl> lodControl;
    std::shared_ptr<TileSourceManager> tileSourceManager;
    std::shared_ptr<ObjectInfoManager> objectInfoManager_;
    std::shared_ptr<IDBufferSelection> sceneIdBuffer;
    std::shared_ptr<IDBufferSelection> markupIdBuffer;
    std::shared_ptr<ThreadMessenger> threadMessenger;
    std::shared_ptr<MainCache> mainCache;
    std::shared_ptr<GPUCache> gpuCache;
    std::shared_ptr<TileModificationManager> tileModificationManager;
    std::shared_ptr<TileEditManager> tileEditManager;
    std::shared_ptr<OcclusionQueryManager> occlusionQueryManager_;
    std::shared_ptr<ViewSync> viewSync;
    std::set<int64_t> visibleLayers;
    std::map<int64_t, TileSetInfo> tileSets;
    ViewInfo viewInfo;
    // The LOD front's version (LODControl::frontVersion) whose coordinates the view
    // synchroniser holds.
    bool frontSent = false;
    uint64_t sentFrontVersion = 0;
    uint64_t frameNumber_;
    // For needsRepaint: frame steps in a row that changed nothing, the caches' existence
    // count when the last step began, and whether that step asked for tiles. Under frameMutex.
    int quietSteps_ = 0;
    uint64_t existenceSeen_ = 0;
    bool tilesPending_ = false;
    mutable std::mutex frameMutex;
    bool updatesEnabled_;
    bool displayTileUnderMouse;
    TileCoords lastDisplayedTile;
};

} // namespace orv
