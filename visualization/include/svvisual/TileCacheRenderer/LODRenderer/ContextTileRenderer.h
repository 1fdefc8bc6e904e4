#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "svcore/Ray.h"
#include "svcore/Vec.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetSelection.h"

namespace orv {

class EffectManager;
class ISceneHooks;
class ITileSource;
class ObjectInfoManager;
class TileSetInfo;
class TileSetRegion;
class ViewSync;

// What a graphics context asks of the tile cache renderer that shows a view's tile caches.
class SVVISUAL_EXPORT IContextTileRenderer {
public:
    virtual ~IContextTileRenderer();
    // The per-frame step (view, loading, level of detail, uploads); runs outside the draw lock.
    virtual void beginFrame(Vesk::Devices::IRenderCamera* camera) = 0;
    // Whether another frame step may change what the view shows, with the camera where it is;
    // while it is false the view may rest. A renderer that cannot tell says true.
    virtual bool needsRepaint() const { return true; }
    // Whether the last frame step asked for tiles that have not arrived yet.
    virtual bool tilesPending() const { return false; }
    // The group of the sketch geometry, drawn with the gizmos.
    virtual Vesk::Graphics::GroupNode* getMarkupNode() = 0;
    // 1 instanced models, 2 other models, anything else the whole scene.
    virtual Vesk::Graphics::ARenderNode* getRenderNode(int kind) = 0;
    virtual void removeTileSet(int64_t id) = 0;
    virtual void setLODQuality(double quality) = 0;
    virtual std::shared_ptr<ObjectInfoManager> objectInfoManager() = 0;
    virtual std::shared_ptr<ISceneHooks> occlusionQueryManager() = 0;

    // Registers a tile set; the renderer keeps the source. Returns the tile set's id.
    virtual int64_t addTileSet(const std::shared_ptr<ITileSource>& source,
                               const std::shared_ptr<const TileSetInfo>& tileSet) = 0;
    virtual const std::shared_ptr<ViewSync>& getViewSync() const = 0;
    // The loader pauses between the two while tile generation marks tiles outdated.
    virtual void modificationBegin() = 0;
    virtual void tilesModified(const TileSetRegion* region, const std::set<TileCoords>* tiles,
                               const std::set<int64_t>* layers) = 0;
    virtual void modificationEnd() = 0;
    virtual void setLayerVisible(int64_t layer, bool visible) = 0;
    virtual bool isLayerVisible(int64_t layer) const = 0;
    virtual void setLayerLODEnabled(int64_t layer, bool enabled) = 0;
    virtual bool isLayerLODEnabled(int64_t layer) const = 0;
    // Moves the listed objects of the active tiles into a new render list until endEdit.
    virtual Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>
    beginEdit(const std::vector<ObjectInfo>& objects) = 0;
    virtual void endEdit() = 0;

    // The nearest hit of a ray (scene coordinates) on the loaded tiles; without a normal
    // output only the ground tile sets count.
    virtual bool RayIntersect(Vesk::vec3<float>& hit, const Ray<3, float>& ray,
                              Vesk::vec3<float>* normal) = 0;

    // Video export: the loader stops and tiles are loaded within each frame step.
    virtual void beginOfflineMode() = 0;
    virtual void endOfflineMode() = 0;

    // Picks the objects in the pixel rectangle from..to (inclusive) of the ID buffer of world
    // (the overlay's when overlay is true), grouped by layer, appended to out.
    virtual void getIDsInRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                                Vesk::Objects::IWorld* world,
                                const Vesk::Devices::IRenderCamera& camera,
                                Vesk::Devices::ATarget* colorTarget,
                                Vesk::Devices::ATarget* depthTarget, bool wholeFeatures,
                                bool overlay, std::vector<TileSetSelection>& out) = 0;

    // Developer output on standard error, and the switches of the debug console.
    virtual void debug_printWorkload() = 0;
    virtual void debug_printRenderedTiles() = 0;
    virtual void debug_printActiveTiles() = 0;
    virtual void debug_setDisplayTileUnderMouseEnabled(bool enabled) = 0;
    virtual void debug_dumpScene() = 0;
};

// Makes a view's tile cache renderer on the shared device and effect manager.
using ContextTileRendererFactory = std::shared_ptr<IContextTileRenderer> (*)(
    const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
    const std::shared_ptr<EffectManager>& effectManager, bool usingDx9,
    const std::wstring& resourcePath);

} // namespace orv
