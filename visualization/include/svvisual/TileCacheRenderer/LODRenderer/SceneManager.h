#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vesk/Math.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
class EffectInstance;
} // namespace Devices
} // namespace Vesk

namespace orv {

struct TileData;
struct TileRenderData;

// Keeps the uploaded tiles in graphics-system scenes. Nodes are grouped by effect instance, one
// render list per material, so the number of lists follows the materials, not the tiles. The
// graphics system sees additions and removals at beginFrame. Render thread only.
class SVVISUAL_EXPORT SceneManager {
public:
    using EffectKey = Vesk::Devices::EffectInstance*;

    // The scene of one effect instance: an object manager over its own render list, and the
    // group node whose world that list is.
    struct SVVISUAL_EXPORT SubScene {
        SubScene();
        ~SubScene();
        SubScene(const SubScene&) = delete;
        SubScene& operator=(const SubScene&) = delete;

        std::unique_ptr<Vesk::Graphics::StandardObjectManager> objectManager;
        Vesk::Objects::AutoPtr<CullingGroupNode> groupNode;
    };
    using SubSceneMap = std::map<EffectKey, std::shared_ptr<SubScene>>;

    explicit SceneManager(Vesk::Devices::AVirtualDevice* device);
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    void addTile(const TileID& id, const std::shared_ptr<const TileRenderData>& data,
                 bool countWorkload);
    void removeTile(const TileID& id, bool countWorkload);
    std::shared_ptr<const TileRenderData> getTileData(const TileID& id) const;
    // The tile data the rendered tile was made from; null when not rendered or made from none.
    // Valid while the tile stays rendered.
    const TileData* getTileSourcePtr(const TileID& id) const;
    // Start loading the tile's entry, and then (once the entry is in the CPU caches) its tile
    // data's state, into the CPU caches: walks that know their next tiles call them a few
    // tiles ahead.
    void prefetchTile(const TileID& id) const { m_renderedTiles.prefetch(id); }
    void prefetchTileSource(const TileID& id) const;
    void getRenderedTiles(std::vector<TileID>& tiles) const;
    bool getRenderedTileBBox(const TileID& id, Vesk::Objects::SBox3& box) const;

    // Hands the changes of this frame to the graphics system and drops the sub-scenes that
    // became empty; true when the scene changed since the last call.
    bool beginFrame();

    Vesk::Objects::AutoPtr<CullingGroupNode> getScene() const { return m_scene; }
    Vesk::Objects::AutoPtr<CullingGroupNode> getNonInstancedModelScene() const {
        return m_nonInstancedModelScene;
    }
    Vesk::Objects::AutoPtr<CullingGroupNode> getInstancedModelScene() const {
        return m_instancedModelScene;
    }
    CullingGroupNode& getMarkupScene() const { return *m_markupScene; }

    void setGlobalBBox(const Vesk::Objects::SBox3& box);
    void addMarkupLayerId(int64_t id) { m_markupLayerIds.insert(id); }
    void removeMarkupLayerId(int64_t id) { m_markupLayerIds.erase(id); }

    // The in-progress marker: a unit box textured with the folder's "/InProgress.dds". Without
    // a readable image there is no prototype and no marker is drawn.
    void initDummyTilePrototype(const std::wstring& resourceFolder);
    // One marker over each position (and over each rendered placeholder tile), unless an
    // ancestor position already carries one.
    void updateDummyTiles(double rootTileSize, const BBox<3, double>& extent,
                          const Vec<3, double>& origin, std::set<TileCoords> positions);
    void clearDummyTiles();

    TileWorkloadTracker& workload() { return m_workload; }
    WorkloadTracker::Budget currentWorkload() const { return m_workload.currentWorkload(); }

    // Warns about every rendered tile that has a rendered ancestor.
    void checkLODConsistency() const;
    void debug_printRenderedTiles() const;
    void debug_printWorkload() const;

    // For tests and statistics.
    const SubSceneMap& nonInstancedSubScenes() const { return m_nonInstancedSubScenes; }
    const SubSceneMap& instancedSubScenes() const { return m_instancedSubScenes; }
    Vesk::Graphics::GroupNode* dummyGroup() const { return m_dummyGroup.Get(); }
    Vesk::Graphics::GeometryNode* dummyPrototype() const { return m_dummyPrototype.Get(); }
    const Vesk::Objects::SBox3& contentBox() const { return m_contentBox; }

private:
    void addNodes(const TileID& id, const TileRenderData& data);
    void syncSubScenes(SubSceneMap& subScenes, std::set<EffectKey>& changed,
                       Vesk::Graphics::StandardObjectManager& parent, int line);
    void logObjectCount() const;
    std::vector<TileID> sortedRenderedTiles() const;

    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    std::unique_ptr<Vesk::Graphics::StandardObjectManager> m_nonInstancedObjectManager;
    Vesk::Objects::AutoPtr<CullingGroupNode> m_nonInstancedModelScene;
    // Hashed: LOD control looks up every tile of the front in every frame. What is listed or
    // printed goes in tile order (sortedRenderedTiles).
    struct Rendered {
        std::shared_ptr<const TileRenderData> data;
        // data->tileData, which never changes once the render data is made: the frame step
        // reads its state for every tile of the front, one memory access fewer this way.
        const TileData* source = nullptr;
    };
    FlatHashMap<TileID, Rendered, TileIDSpreadHash> m_renderedTiles;
    TileWorkloadTracker m_workload;
    bool m_sceneChanged;
    SubSceneMap m_nonInstancedSubScenes;
    SubSceneMap m_instancedSubScenes;
    std::set<EffectKey> m_changedNonInstancedEffects;
    std::unique_ptr<Vesk::Graphics::StandardObjectManager> m_instancedObjectManager;
    std::set<EffectKey> m_changedInstancedEffects;
    Vesk::Objects::AutoPtr<CullingGroupNode> m_instancedModelScene;
    std::unique_ptr<Vesk::Graphics::StandardObjectManager> m_markupObjectManager;
    Vesk::Objects::AutoPtr<CullingGroupNode> m_markupScene;
    Vesk::Objects::AutoPtr<CullingGroupNode> m_scene;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_dummyGroup;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode> m_dummyPrototype;
    Vesk::Objects::SBox3 m_contentBox;
    std::set<int64_t> m_markupLayerIds;
};

} // namespace orv
