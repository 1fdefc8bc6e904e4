/*
 * Keeps loaded tiles in main memory under a byte budget and fills them from a background thread.
 * The render side publishes a state (frame number, tiles in use, load requests) through a pipe;
 * the loader loop picks it up, refreshes priorities, evicts when over budget and works through the
 * requests. A loaded tile gets its textures and models by file name, from the shared stores where
 * possible; storing it counts a use of each, and dropping it gives them back. What is known about
 * the existence of a tile is recorded apart from the tiles, so it survives their eviction. The
 * "force" methods do their work on the caller's thread instead.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"

#include <algorithm>
#include <exception>

#include "Vesk/Device.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TileSetRegion.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileChangeProcessor.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"

namespace orv {

namespace {

const char* const kSourceFile = "TileCacheRenderer/LODRenderer/MainCache";
const double kIdlePause = 0.02;
const int64_t kTileContentCapacity = 100000;

void WarnUnknownSource(int line) {
    ConsoleWarning("false", L"tried to load data from an unknown TileSource.", kSourceFile, line);
}

// A null region stands for the whole tile set.
bool Matches(const TileID& tile, int64_t tileSetID, const TileSetRegion* region) {
    return tile.tileSetID == tileSetID && (!region || region->intersects(tile.coords));
}

// Stored for a tile that yielded no data, so that a look-up finds an entry instead of nothing.
std::shared_ptr<const TileData> Placeholder() {
    auto data = std::make_shared<TileData>();
    data->isPlaceholder = true;
    return data;
}

// Visits only textures with both an image and a file name: the name is the key in the shared
// store, so an embedded image without one belongs to its tile alone. Adding and releasing both go
// through this filter, which keeps their calls paired.
template <class F> void ForEachNamedImage(const EffectDefinition& material, F f) {
    for (const EffectDefinition::Texture& t : material.textures)
        if (t.image && !t.fileLink.empty())
            f(t);
}

} // namespace

ITileChangeProcessor::~ITileChangeProcessor() = default;

void MainCache::LoaderThread::operator()() {
    // Tile loading makes CPU copies only; a GL call from here would race the render thread.
    Vesk::Devices::NoGLThreadScope noGL;
    (*cache)();
}

// A clock passed in is kept as a plain pointer and must outlive the cache.
MainCache::MainCache(int64_t budget, const std::shared_ptr<TileSourceManager>& tileSources,
                     const std::shared_ptr<ThreadMessenger>& messenger,
                     const std::shared_ptr<ITileChangeProcessor>& modifications,
                     TileCacheClock* clock)
    : tileSources(tileSources), sharedTextures(std::make_shared<TextureManager>()),
      sharedModels(std::make_shared<ModelManager>()), tileBytes(0), budget(budget), running(false),
      loaderThread(this), messenger(messenger), modifications(modifications),
      statePipe(std::make_shared<StatePipe>(ThreadMessenger::RenderToBackground)), nextRequest(0),
      tileContent(kTileContentCapacity), clock(clock ? clock : &TileCacheClock::System()) {
    // Registered before the thread starts, so that the loader's first sync already covers this
    // pipe.
    messenger->registerPipe(statePipe);
    startThread();
}

MainCache::~MainCache() {
    // The loader works on this object's members, so it must have ended before they are destroyed.
    stopThread();
}

void MainCache::startThread() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        running = true;
    }
    if (loaderThread.thread)
        return; // the running loader owns its state
    // Set before the thread is created: the loader uses both without a lock, and thread creation
    // makes the values visible to it.
    state = StateInfo();
    nextRequest = 0;
    loaderThread.thread.reset(new std::thread(std::ref(loaderThread)));
}

// Clears the flag, wakes an idling loader and joins it. The loader tests the flag at the start of
// each pass, so this waits at most for the pass in progress. The calling thread must not hold the
// mutex, which is taken here and which the loader needs to reach its flag test.
void MainCache::stopThread() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        running = false;
    }
    {
        // Taken so that a loader between its flag test and its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> guard(pauseMutex);
    }
    pauseWake.notify_all();
    if (loaderThread.thread) {
        loaderThread.thread->join();
        // The empty pointer is what lets startThread create a new thread later.
        loaderThread.thread.reset();
    }
}

// The predicate returns at once if the flag is already cleared and ignores spurious wake-ups.
// While the loader is running, only the timeout ends the wait, so new states are found by polling.
void MainCache::idlePause() {
    std::unique_lock<std::mutex> guard(pauseMutex);
    pauseWake.wait_for(guard, clock->pauseFor(kIdlePause), [this] { return !running.load(); });
}

// One pass handles at most one request and then starts over, so that the stop flag, tile changes
// and a newer state are noticed between two loads and not only after the whole list.
void MainCache::operator()() {
    for (;;) {
        {
            // Held for the sync and the flag test only. The work below must run without it,
            // because addTile and eraseTile take it themselves and a std::mutex cannot be taken
            // twice by one thread.
            std::lock_guard<std::mutex> guard(mutex);
            messenger->syncBackgroundThread();
            if (!running)
                return;
        }
        if (modifications)
            modifications->processTileChanges(*this, nullptr, nullptr);
        if (statePipe->readerNew) {
            // A new state without a value keeps the old one; its priorities are set again and its
            // requests walked again from the first.
            if (statePipe->readerHasValue)
                state = statePipe->readerValue;
            updatePriorities();
            nextRequest = 0;
            statePipe->readerNew = false;
        }
        // Eviction comes before loading, so a load may push the memory over the budget until the
        // next pass.
        if (workloadExceeded())
            cleanup();
        if (state.requests && nextRequest < state.requests->size()) {
            const TileID tile = (*state.requests)[nextRequest++];
            if (!tileSources->getTileSource(tile.tileSetID)) {
                WarnUnknownSource(__LINE__);
                continue;
            }
            const auto* found = tiles.find(tile);
            const std::shared_ptr<const TileData> loaded = found ? found->data : nullptr;
            // Only a tile marked Changed is loaded again. One marked Outdated is left as it is
            // here; clearOutdatedTiles drops it.
            if (found && loaded->getUpdateState() != TileData::Changed)
                continue;
            // Locked before the old copy is dropped, so that a tile which cannot be locked now
            // keeps its old data in the cache.
            std::shared_ptr<TileLocker::Lock> tileLock =
                TileLocker::Instance().lockTile(tile.coords, false, true);
            if (!tileLock)
                continue; // being written by tile generation; asked again by a later state
            if (found) {
                // addTile counts the new copy in full, so the bytes and uses of the old one have
                // to be given back first.
                removeTileResources(loaded);
                eraseTile(tile);
            }
            std::shared_ptr<TileData> data;
            try {
                data = loadTile(tile, tileLock);
            } catch (const std::exception& e) {
                // An escaping exception would end the process from this thread.
                ORV_LOG_ERROR("loading tile failed: " << e.what());
                // Nothing is stored for the tile, not even a placeholder, so a later state can ask
                // for it again.
                continue;
            }
            addTile(tile, data);
            continue;
        }
        idlePause();
    }
}

// Never starts a load: a tile that is not in memory gives null. A placeholder is returned like
// other data, so callers that need content must test for it.
std::shared_ptr<const TileData> MainCache::getTileData(const TileID& tile) const {
    const auto* found = tiles.find(tile);
    return found ? found->data : std::shared_ptr<const TileData>();
}

// The existence record is asked first, as it also knows tiles that are no longer loaded. A loaded
// tile with content serves as the fallback. A loaded placeholder does not prove the tile empty
// here: without an entry in the record the answer is unknown.
BasicStructs::TileState MainCache::checkTileExists(const TileID& tile) {
    bool hasContent = false;
    if (tileContent.get(tile, hasContent))
        return hasContent ? BasicStructs::TileHasData : BasicStructs::TileEmpty;
    const auto* found = tiles.find(tile);
    if (found && found->hasContent)
        return BasicStructs::TileHasData;
    return BasicStructs::TileUnknown;
}

void MainCache::checkTilesExist(const std::vector<TileID>& ids,
                                std::vector<BasicStructs::TileState>& states) {
    // The existence record first, all under its one lock; then the loaded tiles for what it
    // did not hold. Neither changes the other, so this answers as the single look-ups would.
    states.assign(ids.size(), BasicStructs::TileUnknown);
    // A null pointer means that the record holds nothing about this tile, which then stays unknown
    // for the second step.
    tileContent.getEach(ids, [&](std::size_t i, const bool* hasContent) {
        if (hasContent)
            states[i] = *hasContent ? BasicStructs::TileHasData : BasicStructs::TileEmpty;
    });
    // Each look-up is prepared 16 steps ahead, so that its memory is on the way when find needs
    // it. With 20 unknown tiles, steps 0 to 3 prefetch entries 16 to 19 and the later steps
    // prefetch nothing.
    constexpr std::size_t kAhead = 16;
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (states[i] == BasicStructs::TileUnknown)
            unknown.push_back(i);
    for (std::size_t k = 0; k < unknown.size(); ++k) {
        if (k + kAhead < unknown.size())
            tiles.prefetch(ids[unknown[k + kAhead]]);
        const auto* found = tiles.find(ids[unknown[k]]);
        if (found && found->hasContent)
            states[unknown[k]] = BasicStructs::TileHasData;
    }
}

// Reads a tile and records whether it has content, but does not store it: that is left to the
// caller and addTile. Returns null for an unknown source, in which case nothing is recorded, and
// for a tile without data. Exceptions pass through to the caller.
std::shared_ptr<TileData> MainCache::loadTile(const TileID& tile,
                                              const std::shared_ptr<TileLocker::Lock>& lock) {
    // A caller that has already locked the tile hands its lock in, otherwise one is requested
    // here. Either way it is kept until the function returns, so it covers the whole read.
    std::shared_ptr<TileLocker::Lock> held =
        lock ? lock : TileLocker::Instance().lockTile(tile.coords, true, true);
    const std::shared_ptr<ITileSource> source = tileSources->getTileSource(tile.tileSetID);
    if (!source) {
        WarnUnknownSource(__LINE__);
        return {};
    }
    std::shared_ptr<TileData> data = source->loadTileData(tile.coords, true);
    if (data) {
        resolveFileRefs(*data, *source);
        for (ModelData& model : data->models)
            model.createSpatialIndex();
        // addTile adds the byte count found here and removeTileResources subtracts it again, so it
        // must not change while the tile is stored.
        data->workload = TileWorkloadTracker::ComputeWorkload(*data);
    }
    // A placeholder the source made for an empty tile file holds no content either.
    tileContent.put(tile, data && !data->isPlaceholder, 1);
    existenceChanged();
    return data;
}

// Replaces file names by images and models, preferring what the shared stores already hold to
// reading a file again. The local map spans the whole tile, so a texture used by several of its
// models is looked up once.
void MainCache::resolveFileRefs(TileData& data, ITileSource& source) {
    std::map<std::wstring, std::shared_ptr<const IImage>> local;
    for (ModelData& model : data.models)
        resolveSharedTextureID(model.material, source, local);
    for (InstancedModel& instanced : data.instancedModels) {
        if (instanced.model || instanced.modelFile.empty())
            continue;
        // The textures of a model from the store were resolved when it was first loaded, so its
        // materials are not visited again.
        std::shared_ptr<SharedModelData> shared = sharedModels->find(instanced.modelFile);
        if (shared) {
            instanced.model = shared;
            continue;
        }
        shared = source.loadModel(instanced.modelFile);
        if (shared)
            for (ModelData& model : shared->models)
                resolveSharedTextureID(model.material, source, local);
        // Null if the model could not be loaded. addTile still counts the name and
        // removeTileResources releases it, so the two stay balanced.
        instanced.model = shared;
    }
}

void MainCache::resolveSharedTextureID(
    EffectDefinition& effect, ITileSource& source,
    std::map<std::wstring, std::shared_ptr<const IImage>>& local) {
    for (EffectDefinition::Texture& texture : effect.textures) {
        if (texture.image || texture.fileLink.empty())
            continue;
        const auto known = local.find(texture.fileLink);
        if (known != local.end()) {
            texture.image = known->second;
            continue;
        }
        texture.image = sharedTextures->find(texture.fileLink);
        if (!texture.image)
            texture.image = source.loadTexture(texture.fileLink);
        if (texture.image)
            texture.alphaFlag =
                ImageUtil::ComputeAlphaHint(*texture.image) != ImageUtil::AlphaOpaque;
        // A failure is remembered as well: the null image keeps the same missing file from being
        // tried again for this tile.
        local[texture.fileLink] = texture.image;
    }
}

// Stores the tile and counts its bytes and its uses of shared textures and models.
// removeTileResources mirrors this walk, so the two must be changed together. An older copy of the
// tile must have been removed before, or its uses would stay counted.
void MainCache::addTile(const TileID& tile, const std::shared_ptr<const TileData>& data) {
    // cleanup stops at tiles of the current frame, so a tile loaded under frame 57 can be evicted
    // only once a state with another frame number has arrived.
    priorities.setPriority(tile, state.frame);
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Null data still makes an entry, with hasContent false and nothing counted for it below.
        const std::shared_ptr<const TileData> stored = data ? data : Placeholder();
        tiles[tile] = Loaded{stored, !stored->isPlaceholder};
        existenceChanged();
    }
    if (!data)
        return;
    if (data->workload)
        tileBytes += data->workload->totals.mainMemory;
    // Counted per use, not per file: a texture used by three models of the tile is added three
    // times here and released three times later.
    for (const ModelData& model : data->models)
        ForEachNamedImage(model.material, [&](const EffectDefinition::Texture& t) {
            sharedTextures->add(t.fileLink, t.image, uint32_t(t.image->sizeInBytes()));
        });
    for (const InstancedModel& instanced : data->instancedModels) {
        if (instanced.modelFile.empty()) {
            ORV_LOG_WARN("Shared models should always have a valid ID.");
            continue;
        }
        sharedModels->add(instanced.modelFile, instanced.model,
                          instanced.model ? instanced.model->sizeInBytes : 0);
        if (!instanced.model)
            continue;
        // The textures of a shared model are counted again for each of its entries in the tile,
        // just as they are released.
        for (const ModelData& model : instanced.model->models)
            ForEachNamedImage(model.material, [&](const EffectDefinition::Texture& t) {
                sharedTextures->add(t.fileLink, t.image, uint32_t(t.image->sizeInBytes()));
            });
    }
}

// Takes back what addTile counted, with the same filters. It works on the data alone and leaves
// the map entry to eraseTile.
void MainCache::removeTileResources(const std::shared_ptr<const TileData>& data) {
    if (!data)
        return;
    for (const ModelData& model : data->models)
        ForEachNamedImage(model.material, [&](const EffectDefinition::Texture& t) {
            sharedTextures->release(t.fileLink);
        });
    for (const InstancedModel& instanced : data->instancedModels) {
        if (instanced.modelFile.empty())
            continue;
        sharedModels->release(instanced.modelFile);
        if (!instanced.model)
            continue;
        for (const ModelData& model : instanced.model->models)
            ForEachNamedImage(model.material, [&](const EffectDefinition::Texture& t) {
                sharedTextures->release(t.fileLink);
            });
    }
    if (data->workload)
        tileBytes -= data->workload->totals.mainMemory;
}

// Takes the mutex itself, so callers must not hold it. The existence record is left alone and goes
// on answering for the tile.
void MainCache::eraseTile(const TileID& tile) {
    std::lock_guard<std::mutex> guard(mutex);
    tiles.erase(tile);
    existenceChanged();
}

int64_t MainCache::memoryInUse() const {
    return int64_t(sharedModels->totalByteSize()) + int64_t(sharedTextures->totalByteSize()) +
           tileBytes;
}

bool MainCache::workloadExceeded() const {
    return memoryInUse() > budget;
}

// Evicts by lowest priority until the budget is met, no priorities are left, or the current frame
// is reached. With tiles last used in frames 10, 11 and 12 and a state of frame 12, at most the
// first two can go.
void MainCache::cleanup() {
    while (workloadExceeded() && priorities.size() != 0) {
        uint64_t lowest = 0;
        TileID tile;
        priorities.lowestPriority(lowest);
        priorities.lowestTile(tile);
        // Tiles of the current frame stay, even over budget.
        if (lowest == state.frame)
            return;
        priorities.removeLowest();
        const auto* found = tiles.find(tile);
        // eraseTile does not touch the priorities, so an entry can outlast its tile; it is simply
        // dropped.
        if (!found)
            continue;
        removeTileResources(std::shared_ptr<const TileData>(found->data));
        eraseTile(tile);
    }
}

// Raises the tiles in use to the state's frame, which is what shields them from cleanup.
void MainCache::updatePriorities() {
    if (!state.tilesInUse)
        return;
    priorities.setPriority(*state.tilesInUse, state.frame);
}

// Looks up the map and reads the state's frame without the mutex, as the loader does, so the two
// must not run at once. A tile without data gives null, although a placeholder is stored for it; a
// later call can return that placeholder, so callers should test for both.
std::shared_ptr<const TileData> MainCache::forceGetTileData(const TileID& tile) {
    if (const auto* found = tiles.find(tile)) {
        const std::shared_ptr<const TileData> loaded = found->data;
        if (loaded->getUpdateState() != TileData::Changed)
            return loaded;
        removeTileResources(loaded);
        eraseTile(tile);
    }
    std::shared_ptr<TileData> data = loadTile(tile, nullptr);
    addTile(tile, data);
    return data;
}

// The output is replaced, but stays untouched if the tile set has no source.
void MainCache::forceGetRootTiles(int64_t tileSetID, std::vector<TileID>& out) {
    const std::shared_ptr<ITileSource> source = tileSources->getTileSource(tileSetID);
    if (!source)
        return;
    std::vector<TileCoords> roots;
    source->getRootTiles(roots);
    out.clear();
    for (const TileCoords& root : roots)
        out.push_back(TileID(root, tileSetID));
}

// The keys are copied because the callers erase tiles while going through them, which must not
// happen inside forEach. Sorting makes the order independent of the table's layout.
template <class Filter> std::vector<TileID> MainCache::sortedTiles(Filter filter) const {
    std::vector<TileID> keys;
    tiles.forEach([&](const TileID& tile, const Loaded& loaded) {
        if (filter(tile, *loaded.data))
            keys.push_back(tile);
    });
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Drops the loaded tiles and also what is recorded about existence, so that nothing learned
// earlier about the region answers later questions.
void MainCache::forceClearRegion(int64_t tileSetID, const TileSetRegion* region) {
    const std::vector<TileID> dropped = sortedTiles(
        [&](const TileID& tile, const TileData&) { return Matches(tile, tileSetID, region); });
    for (const TileID& tile : dropped) {
        removeTileResources(std::shared_ptr<const TileData>(tiles[tile].data));
        eraseTile(tile);
    }
    // The keys are gathered first and removed after the walk, so that the record does not change
    // during its own enumeration. This also reaches tiles that are not loaded.
    struct Collect : IEnumerate<TileID> {
        int64_t set;
        const TileSetRegion* region;
        std::vector<TileID> keys;
        bool Enumerate(const TileID& tile) override {
            if (Matches(tile, set, region))
                keys.push_back(tile);
            return true;
        }
    } collect;
    collect.set = tileSetID;
    collect.region = region;
    tileContent.enumerateKeys(collect);
    for (const TileID& tile : collect.keys)
        tileContent.remove(tile);
    existenceChanged();
}

// Filters every copy of the state: the three in the pipe and the loader's own. A copy left out
// would bring the old requests back. No lock is taken here, so the caller must keep both the
// loader and the writer out meanwhile.
void MainCache::forgetRequestsOf(int64_t tileSetID) {
    const auto others = [tileSetID](const std::shared_ptr<std::vector<TileID>>& list) {
        if (!list)
            return list;
        // A new list: the published one may be shared by the copies of the state.
        auto kept = std::make_shared<std::vector<TileID>>();
        kept->reserve(list->size());
        for (const TileID& tile : *list)
            if (tile.tileSetID != tileSetID)
                kept->push_back(tile);
        return kept;
    };
    for (StateInfo* published :
         {&statePipe->writerValue, &statePipe->transferValue, &statePipe->readerValue, &state}) {
        published->requests = others(published->requests);
        published->tilesInUse = others(published->tilesInUse);
    }
    // The old position does not fit the shortened list. Starting over is cheap, since tiles
    // already loaded are skipped.
    nextRequest = 0;
}

// Only marks tiles and drops none. The mark is set on the shared data itself, so holders such as
// RequestManager see it too.
void MainCache::tilesModified(int64_t tileSetID, const TileSetRegion* region) {
    tiles.forEach([&](const TileID& tile, const Loaded& loaded) {
        if (Matches(tile, tileSetID, region))
            std::const_pointer_cast<TileData>(loaded.data)->setUpdateState(TileData::Outdated);
    });
}

// Unlike forceClearRegion, this keeps the entries in the existence record.
void MainCache::clearOutdatedTiles() {
    const std::vector<TileID> dropped = sortedTiles([](const TileID&, const TileData& data) {
        return data.getUpdateState() == TileData::Outdated;
    });
    for (const TileID& tile : dropped) {
        removeTileResources(std::shared_ptr<const TileData>(tiles[tile].data));
        eraseTile(tile);
    }
}

void MainCache::tileHasChanged(const TileID& tile, bool reloadIfLoaded, bool childrenEmpty,
                               bool placeholder) {
    const auto* found = tiles.find(tile);
    const bool wasLoaded = found != nullptr;
    if (wasLoaded) {
        const std::shared_ptr<const TileData> loaded = found->data;
        // Marked although it is dropped next: a rendered tile may still hold this data, and
        // RequestManager reads the mark to see that its copy is stale.
        std::const_pointer_cast<TileData>(loaded)->setUpdateState(TileData::Changed);
        removeTileResources(loaded);
        eraseTile(tile);
    }
    if (placeholder) {
        addTile(tile, Placeholder());
    } else if (wasLoaded && reloadIfLoaded) {
        // A null result is not stored as a placeholder here, unlike in the loader loop; the tile
        // just stays unloaded.
        std::shared_ptr<TileData> data = loadTile(tile, nullptr);
        if (data)
            addTile(tile, data);
    }
    // Comes after loadTile, which records its own finding for the same tile. This entry replaces
    // it, so the tile counts as having content even when only a placeholder is stored.
    tileContent.put(tile, true, 1);
    if (childrenEmpty)
        for (int child = 0; child < 4; ++child)
            tileContent.put(tile.getChild(child), false, 1);
    existenceChanged();
}

} // namespace orv
