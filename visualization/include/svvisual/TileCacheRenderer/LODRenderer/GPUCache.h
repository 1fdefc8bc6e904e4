#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "svmeshbase/EffectDefinition.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TilePriorityList.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"
#include "svvisual/TileCacheRenderer/Misc/SharedResourceManager.h"

namespace orv {

class EffectManager;
class ObjectInfoManager;
class OcclusionQueryManager;
class TileCacheClock;
class TileSetRegion;
struct SharedModelRenderData;
struct TileData;
struct TileRenderData;

// What the GPU cache asks of the tile edit manager: objects under edit stay hidden in tiles
// uploaded during the edit.
class SVVISUAL_EXPORT ITileShapeVisibility {
public:
    virtual ~ITileShapeVisibility();
    virtual void initShapeVisibility(const TileID& tile, TileRenderData& renderData) const = 0;
};

// The tiles of one renderer that are resident on the graphics device. Loaded tiles are turned
// into geometry nodes a time slice at a time; effect instances and instanced models are shared
// between tiles; tiles needed least recently go while the bytes are over the GPU budget. A tile
// uploaded again replaces its entry only when the new upload finishes, so the old version stays
// drawable until then. Render thread only, no lock.
class SVVISUAL_EXPORT GPUCache {
public:
    // An effect instance is made for plain or for instanced drawing, so both go into its key.
    using EffectKey = std::pair<EffectDefinition, bool>;
    using EffectInstancePtr = Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>;
    using EffectManagerType = SharedResourceManager<EffectKey, EffectInstancePtr>;
    using ModelManagerType =
        SharedResourceManager<std::wstring, std::shared_ptr<const SharedModelRenderData>>;

    // Instanced draws of one material at one level of one tile set share a copy of the
    // material that carries the level's fade distance.
    struct FadeKey {
        const Vesk::Devices::EffectInstance* material = nullptr;
        int64_t tileSetID = 0;
        int32_t level = 0;
        bool operator<(const FadeKey& o) const {
            return std::tie(material, tileSetID, level) <
                   std::tie(o.material, o.tileSetID, o.level);
        }
    };

    struct GPUCacheEntry {
        std::shared_ptr<TileRenderData> renderData;
        std::shared_ptr<std::vector<EffectKey>> effects;
        std::shared_ptr<std::vector<std::wstring>> sharedModels;
        std::shared_ptr<std::vector<FadeKey>> fades;
    };

    // Seconds a call of continueAddTile may spend on plain meshes.
    static constexpr double kUploadSlice = 0.01;

    // clock (not owned, outliving the cache) measures the upload slices; null takes the process
    // clock.
    GPUCache(int64_t budget, Vesk::Devices::AVirtualDevice* device,
             const std::shared_ptr<EffectManager>& effectManager,
             const std::shared_ptr<ObjectInfoManager>& objectInfoManager,
             const std::shared_ptr<ITileShapeVisibility>& tileEditManager,
             const std::shared_ptr<OcclusionQueryManager>& occlusionQueryManager,
             TileCacheClock* clock = nullptr);
    virtual ~GPUCache();
    GPUCache(const GPUCache&) = delete;
    GPUCache& operator=(const GPUCache&) = delete;

    // Only while no upload is in progress.
    void startAddTile(const TileID& tile, const std::shared_ptr<const TileData>& data);
    // One time slice; true when the upload finished in this call. Only while one is in progress.
    bool continueAddTile();
    bool tileUploadInProgress() const { return upload.phase != PhaseIdle; }
    TileID tileInProgress() const { return tileUploadInProgress() ? upload.tile : TileID(); }
    // Finishes the running upload and removes its tile.
    void cancelCurrentUpload();

    std::shared_ptr<TileRenderData> getTile(const TileID& tile) const;
    const TileRenderData* getTilePtr(const TileID& tile) const;
    // The resident tile's box as its upload left it; false when the tile is not resident.
    bool getTileBox(const TileID& tile, Vesk::Objects::SBox3& box) const;
    // Changes whenever a tile becomes resident or stops being: what getTileBox answered holds
    // while it stays the same.
    uint64_t residencyVersion() const { return residency; }
    // Starts loading the tile's entry into the CPU caches, for walks that know their next tiles.
    void prefetchTile(const TileID& tile) const { entries.prefetch(tile); }
    void removeTile(const TileID& tile);
    void updatePriorities(uint64_t frame, const std::vector<TileID>& tiles);
    void clearOutdatedTiles();
    // A null region stands for the whole tile set.
    void tilesModified(int64_t tileSetID, const TileSetRegion* region);
    void clearRegion(int64_t tileSetID, const TileSetRegion* region);

    // Instanced furniture of a tile thins out towards the distance at which the tile gives way
    // to its parent, so that it fades instead of popping. That distance follows the tile's
    // edge (from the root tile size of its tile set) and the level-of-detail quality; root
    // tiles, tile sets without a root tile size and layers with the level of detail off never
    // collapse, so their instances do not fade. A change applies to resident tiles at once.
    void setLODQuality(double quality);
    // rootTileSize 0 forgets the tile set.
    void setTileSetRootSize(int64_t tileSetID, double rootTileSize);
    void setLayerLODEnabled(int64_t tileSetID, bool enabled);
    // The eye distance at which the instances of the tile are gone; 0 when they do not fade.
    float instanceFadeEnd(const TileID& tile) const;

    // Bookkeeping for statistics and tests.
    int64_t memoryInUse() const;
    std::size_t residentTileCount() const { return entries.size(); }
    const EffectManagerType& effectResources() const { return *effects; }
    const ModelManagerType& modelResources() const { return *sharedModels; }

private:
    enum Phase : int32_t { PhaseMeshes = 0, PhaseInstances = 1, PhaseIdle = 2 };

    struct Upload {
        TileID tile;
        int32_t phase = PhaseIdle;
        uint32_t index = 0;
        std::shared_ptr<const TileData> tileData;
        std::shared_ptr<TileRenderData> renderData;
        std::shared_ptr<std::vector<EffectKey>> effects;
        std::shared_ptr<std::vector<std::wstring>> sharedModels;
        std::shared_ptr<std::vector<FadeKey>> fades;
    };
    struct FadeCopy {
        EffectInstancePtr material;
        uint32_t users = 0;
    };

    // The material an instanced draw of the tile uploads with: the level's fading copy of a
    // lit material or of an unlit colour, any other material as it is.
    Vesk::Devices::EffectInstance* fadingMaterial(Vesk::Devices::EffectInstance* material);
    void releaseFades(const std::vector<FadeKey>& keys);
    void refreshFades();
    EffectInstancePtr findOrUploadEffect(const EffectDefinition& definition, bool instanced);
    bool removeTileResources(const std::shared_ptr<GPUCacheEntry>& entry);
    void unregisterIdentities(const TileID& tile, const GPUCacheEntry& entry);
    void cleanup();
    bool workloadExceeded() const;
    void uploadInstancedModels();
    void finishUpload();
    bool sliceUsedUp(double start) const;
    // The resident tiles that pass the filter, in tile order.
    template <class Filter> std::vector<TileID> sortedKeys(Filter filter) const;

    std::shared_ptr<EffectManagerType> effects;
    std::shared_ptr<ModelManagerType> sharedModels;
    int64_t tileBytes;
    int64_t budget;
    uint64_t currentFrame;
    Upload upload;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device;
    TilePriorityList priorities;
    // The frame step asks for the box of every tile of the front and of its parent: the
    // render data and its box sit in the table itself, one memory access per look-up. The box
    // is final once the upload is, so the copy never goes stale.
    struct Resident {
        std::shared_ptr<GPUCacheEntry> entry;
        const TileRenderData* renderData = nullptr;
        Vesk::Objects::SBox3 box;
    };
    // Walks that release resources sort the keys first (sortedKeys), so they go in tile order.
    FlatHashMap<TileID, Resident, TileIDSpreadHash> entries;
    uint64_t residency = 1; // see residencyVersion
    std::shared_ptr<ObjectInfoManager> objectInfoManager;
    std::shared_ptr<EffectManager> effectManager;
    std::shared_ptr<ITileShapeVisibility> tileEditManager;
    std::shared_ptr<OcclusionQueryManager> occlusionQueryManager;
    TileCacheClock* clock;
    std::map<FadeKey, FadeCopy> fadeCopies;
    std::map<int64_t, double> rootTileSizes;
    std::set<int64_t> lodDisabled;
    double lodQuality = 1.0;
};

} // namespace orv
