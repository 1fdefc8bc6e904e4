/*
 * Connects the choice of tiles for a frame with the two caches, uploaded tiles on the GPU and
 * loaded ones in main memory. Asking for a tile returns what is uploaded and notes a load request
 * if that is missing or stale; publishing the state hands the requests to the loader thread. Tiles
 * that have reached main memory are then uploaded one at a time, in steps. Offline, a request
 * loads and uploads on the spot. Each frame must begin with newFrame, which creates the request
 * list that publishState gives away.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"

#include <algorithm>

#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileInfo.h"

namespace orv {

namespace {

// A rendered tile without source data counts as up to date, as there is no update state to
// compare.
bool UpToDate(const std::shared_ptr<TileRenderData>& render, TileData::UpdateState unwanted) {
    return render && !(render->tileData && render->tileData->getUpdateState() == unwanted);
}

} // namespace

RequestManager::RequestManager(const std::shared_ptr<MainCache>& mainCache,
                               const std::shared_ptr<GPUCache>& gpuCache)
    : mainCache(mainCache), gpuCache(gpuCache), frameNumber(0),
      statePipe(mainCache->getLatestStatePipe()), maxUploadedLevel_(0), offline(false) {}

RequestManager::~RequestManager() = default;

void RequestManager::newFrame(uint64_t frame) {
    activeTiles.reset();
    loadRequests = std::make_shared<std::vector<TileID>>();
    frameNumber = frame;
    requestedTiles.clear();
}

void RequestManager::lock() {
    if (!offline)
        mainCache->lock();
}

void RequestManager::unlock() {
    if (!offline)
        mainCache->unlock();
}

// Online, the result may be null or stale: the caller gets what is there while the new data is
// being loaded.
std::shared_ptr<TileRenderData> RequestManager::requestTile(const TileID& tile) {
    if (offline)
        return fetchNow(tile);
    requestedTiles.push_back(tile);
    std::shared_ptr<TileRenderData> render = gpuCache->getTile(tile);
    const bool current =
        render && !(render->tileData && render->tileData->getUpdateState() != TileData::Current);
    if (!current && loadRequests)
        loadRequests->push_back(tile);
    return render;
}

void RequestManager::finishUpload() {
    while (gpuCache->tileUploadInProgress())
        gpuCache->continueAddTile();
}

std::shared_ptr<TileRenderData> RequestManager::fetchNow(const TileID& tile) {
    std::shared_ptr<TileRenderData> render = gpuCache->getTile(tile);
    if (UpToDate(render, TileData::Changed))
        return render;
    std::shared_ptr<const TileData> data = mainCache->forceGetTileData(tile);
    if (!data)
        return render;
    // Only one upload can be in progress, so a running one is completed first. It may have been
    // for this very tile, hence the second look.
    finishUpload();
    render = gpuCache->getTile(tile);
    if (UpToDate(render, TileData::Changed))
        return render;
    gpuCache->startAddTile(tile, data);
    finishUpload();
    return gpuCache->getTile(tile);
}

BasicStructs::TileState RequestManager::tileState(const TileID& tile) {
    const BasicStructs::TileState state = mainCache->checkTileExists(tile);
    if (state != BasicStructs::TileUnknown)
        return state;
    // Loading the tile is what settles the question, so an unknown tile is requested like a
    // missing one.
    if (loadRequests)
        loadRequests->push_back(tile);
    if (offline) {
        // The main cache keeps a placeholder for a tile it found empty; once the existence
        // record has forgotten that tile, the placeholder is all that is left of the answer.
        const std::shared_ptr<const TileData> data = mainCache->forceGetTileData(tile);
        return data && !data->isPlaceholder ? BasicStructs::TileHasData : BasicStructs::TileEmpty;
    }
    return state;
}

// Stops at the first child that is not known to be empty. If child 0 is empty and child 1 unknown,
// the answer is unknown, and children 2 and 3 are not asked for.
BasicStructs::TileState RequestManager::childrenState(const TileID& tile) {
    for (int child = 0; child < 4; ++child) {
        const BasicStructs::TileState state = tileState(tile.getChild(child));
        if (state != BasicStructs::TileEmpty)
            return state;
    }
    return BasicStructs::TileEmpty;
}

bool RequestManager::tileBox(const TileID& tile, Vesk::Objects::SBox3& box) {
    // Until a tile is uploaded its height is an estimate: a root tile size of 5 gives 500, one of
    // 50 is capped at 1000. The box of the uploaded tile replaces it when there is one.
    const float maxZ = std::min(100.0f * float(tileSetInfo_.rootTileSize), 1000.0f);
    const TileInfo info(tileSetInfo_, tile.coords, 0.0f, maxZ);
    if (info.box.IsEmpty())
        return false;
    box = info.box;
    Vesk::Objects::SBox3 uploaded;
    if (gpuCache->getTileBox(tile, uploaded) && !uploaded.IsEmpty())
        box = uploaded;
    return true;
}

uint64_t RequestManager::boxVersion() const {
    // Both only count up: the sum changes whenever either does.
    return gpuCache->residencyVersion() + tileSetInfoVersion;
}

void RequestManager::prefetchTileBox(const TileID& tile) const {
    gpuCache->prefetchTile(tile);
}

// Starts at most one upload, so it is called again for the next tile. It reads the request list
// and therefore has no effect between publishState and the next newFrame.
void RequestManager::startNextUpload() {
    if (gpuCache->tileUploadInProgress() || !loadRequests)
        return;
    for (const TileID& tile : *loadRequests) {
        const std::shared_ptr<const TileData> data = mainCache->getTileData(tile);
        if (!data)
            continue;
        const std::shared_ptr<TileRenderData> render = gpuCache->getTile(tile);
        // A reloaded tile is a new data object, so comparing pointers is enough to notice it.
        if (render && render->tileData == data)
            continue;
        maxUploadedLevel_ = std::max(maxUploadedLevel_, tile.coords.level);
        gpuCache->startAddTile(tile, data);
        return;
    }
}

bool RequestManager::continueUpload() {
    if (!gpuCache->tileUploadInProgress())
        return false;
    gpuCache->continueAddTile();
    return true;
}

void RequestManager::updatePriorities(const std::shared_ptr<std::vector<TileID>>& tiles) {
    gpuCache->updatePriorities(frameNumber, tiles ? *tiles : std::vector<TileID>());
    gpuCache->updatePriorities(frameNumber, requestedTiles);
    activeTiles = tiles;
}

void RequestManager::publishState() {
    MainCache::StateInfo state;
    state.frame = frameNumber;
    state.tilesInUse = activeTiles;
    state.requests = loadRequests;
    statePipe->write(state);
    // The loader now shares these lists. Letting go of them keeps this side from adding to a list
    // that the other thread is reading.
    activeTiles.reset();
    loadRequests.reset();
}

void RequestManager::start() {
    mainCache->startThread();
}

bool RequestManager::isRunning() const {
    return mainCache->isRunning();
}

void RequestManager::stop() {
    mainCache->stopThread();
}

void RequestManager::clearRegion(int64_t tileSetID, const TileSetRegion* region) {
    gpuCache->clearRegion(tileSetID, region);
    mainCache->forceClearRegion(tileSetID, region);
}

} // namespace orv
