#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Vesk/Math.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/BasicStructs.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"

namespace orv {

class GPUCache;
class TileSetRegion;
struct TileRenderData;

// The render thread's one door to the main cache and the GPU cache. During a frame it hands
// out uploaded tiles, answers whether tiles exist and records what was asked for; from that it
// starts at most one upload per call, feeds the GPU cache's priorities and publishes the
// frame's state to the loader thread. In offline mode (loader stopped) every request is served
// at once, so a frame shows exactly the tiles it asked for.
class SVVISUAL_EXPORT RequestManager {
public:
    RequestManager(const std::shared_ptr<MainCache>& mainCache,
                   const std::shared_ptr<GPUCache>& gpuCache);
    virtual ~RequestManager();
    RequestManager(const RequestManager&) = delete;
    RequestManager& operator=(const RequestManager&) = delete;

    void newFrame(uint64_t frame);
    // The main-cache lock; nothing in offline mode.
    void lock();
    void unlock();

    // May be empty, or an older upload whose reload is pending.
    std::shared_ptr<TileRenderData> requestTile(const TileID& tile);
    BasicStructs::TileState tileState(const TileID& tile);
    // What the caches know of each tile, without asking for any to be loaded: for walks over
    // many tiles.
    void knownTileStates(const std::vector<TileID>& tiles,
                         std::vector<BasicStructs::TileState>& states) {
        mainCache->checkTilesExist(tiles, states);
    }
    BasicStructs::TileState childrenState(const TileID& tile);
    bool tileBox(const TileID& tile, Vesk::Objects::SBox3& box);
    // Change whenever an answer of tileBox, or what the caches know of which tiles exist
    // (tileState, knownTileStates), may have changed: walks that keep those answers from frame
    // to frame ask again only then.
    uint64_t boxVersion() const;
    uint64_t existenceVersion() const { return mainCache->existenceVersion(); }
    // Start loading what tileState and tileBox will read for the tile into the CPU caches:
    // walks over many tiles call them a few tiles ahead so that the memory latencies overlap.
    void prefetchTileState(const TileID& tile) const { mainCache->prefetchTileState(tile); }
    void prefetchTileBox(const TileID& tile) const;

    // With the main cache locked.
    void startNextUpload();
    bool continueUpload();
    void updatePriorities(const std::shared_ptr<std::vector<TileID>>& activeTiles);
    // With the main cache locked.
    void publishState();

    void setTileSetInfo(const TileSetInfo& info) {
        tileSetInfo_ = info;
        ++tileSetInfoVersion;
    }
    const TileSetInfo& tileSetInfo() const { return tileSetInfo_; }
    void setOffline(bool offline) { this->offline = offline; }
    int32_t maxUploadedLevel() const { return maxUploadedLevel_; }

    void start();
    bool isRunning() const;
    void stop();
    void clearRegion(int64_t tileSetID, const TileSetRegion* region);

    // The frame's lists, for statistics and tests.
    const std::vector<TileID>& requested() const { return requestedTiles; }
    const std::shared_ptr<std::vector<TileID>>& loadRequestList() const { return loadRequests; }

private:
    std::shared_ptr<TileRenderData> fetchNow(const TileID& tile);
    void finishUpload();

    std::shared_ptr<MainCache> mainCache;
    std::shared_ptr<GPUCache> gpuCache;
    uint64_t frameNumber;
    std::shared_ptr<std::vector<TileID>> activeTiles;
    std::shared_ptr<std::vector<TileID>> loadRequests;
    std::vector<TileID> requestedTiles;
    std::shared_ptr<MainCache::StatePipe> statePipe;
    TileSetInfo tileSetInfo_;
    int32_t maxUploadedLevel_;
    bool offline;
    uint64_t tileSetInfoVersion = 0; // the nominal boxes follow the description
};

} // namespace orv
