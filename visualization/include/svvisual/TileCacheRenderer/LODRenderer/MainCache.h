#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "svmeshbase/TileLocker.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/BasicStructs.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TilePriorityList.h"
#include "svvisual/TileCacheRenderer/Misc/BoundedRecencyMap.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"
#include "svvisual/TileCacheRenderer/Misc/SharedResourceManager.h"
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"

namespace orv {

class EffectDefinition;
class IImage;
class ITileChangeProcessor;
class ITileSource;
class TileCacheClock;
class TileSetRegion;
class TileSourceManager;
struct SharedModelData;
struct TileData;

// The tiles of all registered tile sets that are loaded into main memory, and the loader thread
// that reads them. The render thread publishes, once per frame through the state pipe, the
// tiles in use and the tiles it wants; the loader takes the newest state, refreshes recency,
// evicts the least recently used tiles while over budget and loads one requested tile per pass
// under a shared tile lock. The render thread reads the loaded tiles under the main-cache lock.
//
// Lock order: a tile's lock before the main-cache lock; the main-cache lock is never held while
// waiting for a tile lock, loading or releasing resources.
class SVVISUAL_EXPORT MainCache {
public:
    struct StateInfo {
        uint64_t frame = 0;
        std::shared_ptr<std::vector<TileID>> tilesInUse;
        // In order of urgency.
        std::shared_ptr<std::vector<TileID>> requests;
    };
    using StatePipe = ThreadMessenger::LatestStatePipe<StateInfo>;
    using TextureManager = SharedResourceManager<std::wstring, std::shared_ptr<const IImage>>;
    using ModelManager = SharedResourceManager<std::wstring, std::shared_ptr<SharedModelData>>;

    // Starts the loader thread. clock (not owned, outliving the cache) times the idle pause;
    // null takes the process clock.
    MainCache(int64_t budget, const std::shared_ptr<TileSourceManager>& tileSources,
              const std::shared_ptr<ThreadMessenger>& messenger,
              const std::shared_ptr<ITileChangeProcessor>& modifications,
              TileCacheClock* clock = nullptr);
    virtual ~MainCache();
    MainCache(const MainCache&) = delete;
    MainCache& operator=(const MainCache&) = delete;

    // Restarting forgets the loader's state: it waits for the next published one.
    void startThread();
    // Returns once the loader finished the tile it is loading; a pause ends at once.
    void stopThread();
    bool isRunning() const { return running.load(); }
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    std::shared_ptr<StatePipe> getLatestStatePipe() const { return statePipe; }

    // Callers other than the loader hold the main-cache lock or have stopped the loader.
    std::shared_ptr<const TileData> getTileData(const TileID& tile) const;
    BasicStructs::TileState checkTileExists(const TileID& tile);
    // checkTileExists for every tile in turn, into states (resized to match); same callers.
    void checkTilesExist(const std::vector<TileID>& ids,
                         std::vector<BasicStructs::TileState>& states);
    // Changes whenever an answer of checkTileExists may have changed; any thread.
    uint64_t existenceVersion() const { return existence.load(std::memory_order_acquire); }
    // Starts loading what checkTileExists reads into the CPU caches; same callers.
    void prefetchTileState(const TileID& tile) const {
        tileContent.prefetch(tile);
        tiles.prefetch(tile);
    }

    // Takes (and waits for) a shared tile lock when none is given. Does not insert the tile.
    std::shared_ptr<TileData> loadTile(const TileID& tile,
                                       const std::shared_ptr<TileLocker::Lock>& lock);
    // Empty data inserts a placeholder.
    void addTile(const TileID& tile, const std::shared_ptr<const TileData>& data);

    // For use while the loader thread is stopped.
    std::shared_ptr<const TileData> forceGetTileData(const TileID& tile);
    void forceGetRootTiles(int64_t tileSetID, std::vector<TileID>& out);
    // A null region stands for the whole tile set.
    void forceClearRegion(int64_t tileSetID, const TileSetRegion* region);
    // Takes the tile set's tiles out of the states published to the loader and not yet served,
    // for a tile set that goes: the loader would otherwise look for their source. With the
    // loader stopped and the render thread outside its frame step.
    void forgetRequestsOf(int64_t tileSetID);
    void tilesModified(int64_t tileSetID, const TileSetRegion* region);
    void clearOutdatedTiles();
    // Called by the modification manager on the loader thread, or with the loader stopped.
    void tileHasChanged(const TileID& tile, bool reloadIfLoaded, bool childrenEmpty,
                        bool placeholder);

    // Bookkeeping, read while the loader is stopped (tests and statistics).
    int64_t memoryInUse() const;
    std::size_t loadedTileCount() const { return tiles.size(); }
    const TextureManager& textureManager() const { return *sharedTextures; }
    const ModelManager& modelManager() const { return *sharedModels; }

private:
    class LoaderThread {
    public:
        explicit LoaderThread(MainCache* cache) : cache(cache) {}
        void operator()();

        MainCache* cache;
        std::unique_ptr<std::thread> thread;
    };

    void operator()();
    void cleanup();
    bool workloadExceeded() const;
    void updatePriorities();
    void removeTileResources(const std::shared_ptr<const TileData>& data);
    void resolveFileRefs(TileData& data, ITileSource& source);
    void resolveSharedTextureID(EffectDefinition& effect, ITileSource& source,
                                std::map<std::wstring, std::shared_ptr<const IImage>>& local);
    void eraseTile(const TileID& tile);
    void idlePause();
    // The loaded tiles that pass the filter, in tile order.
    template <class Filter> std::vector<TileID> sortedTiles(Filter filter) const;

    std::shared_ptr<TileSourceManager> tileSources;
    std::shared_ptr<TextureManager> sharedTextures;
    std::shared_ptr<ModelManager> sharedModels;
    int64_t tileBytes;
    int64_t budget;
    TilePriorityList priorities;
    // Hashed: the frame step asks about every tile of the front. Walks that release resources go
    // in tile order (sortedTiles).
    struct Loaded {
        std::shared_ptr<const TileData> data;
        // !data->isPlaceholder, fixed when the data is made: the frame step asks it for tiles
        // the existence record forgot, one memory access fewer this way.
        bool hasContent = false;
    };
    FlatHashMap<TileID, Loaded, TileIDSpreadHash> tiles;
    std::atomic<bool> running;
    std::mutex mutex;
    LoaderThread loaderThread;
    std::shared_ptr<ThreadMessenger> messenger;
    std::shared_ptr<ITileChangeProcessor> modifications;
    StateInfo state;
    std::shared_ptr<StatePipe> statePipe;
    uint32_t nextRequest;
    BoundedRecencyMap<TileID, bool, TileIDSpreadHash> tileContent;
    // See existenceVersion: counted up after every change of tiles or tileContent, which the
    // loader makes while the render thread reads.
    std::atomic<uint64_t> existence{1};
    void existenceChanged() { existence.fetch_add(1, std::memory_order_release); }

    TileCacheClock* clock;
    // Wakes the idle pause when the thread is stopped.
    std::mutex pauseMutex;
    std::condition_variable pauseWake;
};

} // namespace orv
