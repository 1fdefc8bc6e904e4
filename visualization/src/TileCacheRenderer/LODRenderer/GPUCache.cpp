/*
 * Keeps uploaded tiles on the GPU within a memory budget and builds new ones a slice at a time.
 * startAddTile opens the single upload slot, repeated calls of continueAddTile fill it, and
 * finishUpload turns it into a resident entry. Effects, shared models and fading material copies
 * are shared between tiles, so each entry records the keys it uses and gives them back when it is
 * removed. updatePriorities stamps tiles with a frame number, and cleanup evicts those with the
 * oldest stamp first. Modified tiles are only marked as outdated and stay resident until
 * clearOutdatedTiles drops them.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"

#include <algorithm>
#include <cmath>

#include "Vesk/Textures.h"
#include "svcore/images/IImage.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/TileSetRegion.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/TileCacheRenderer/LODRenderer/OcclusionQueryManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// A null region stands for the whole tile set.
bool Matches(const TileID& tile, int64_t tileSetID, const TileSetRegion* region) {
    return tile.tileSetID == tileSetID && (!region || region->intersects(tile.coords));
}

// Added in finishUpload and subtracted in removeTileResources, so the workload of a resident tile
// must not change in between or tileBytes drifts. A tile without a workload counts as 0.
int64_t GpuBytes(const TileRenderData& data) {
    return data.workload ? int64_t(data.workload->totals.gpuMemory) : 0;
}

// The materials whose instanced variants thin out: the lit one and the unlit colour (the
// built-in instance model's). Sets the end of the fade and answers true for those only.
bool SetInstanceFadeEnd(vd::EffectInstance* material, float end) {
    if (auto* basic = dynamic_cast<ORVBasicMaterialEffectInstance*>(material)) {
        basic->InstanceFadeEnd(end);
        return true;
    }
    if (auto* solid = dynamic_cast<ORVSolidEffectInstance*>(material)) {
        solid->InstanceFadeEnd(end);
        return true;
    }
    return false;
}

// Lets fadingMaterial turn a material down before it clones anything. The types must stay the same
// as in SetInstanceFadeEnd; a null material gives false.
bool CanFade(const vd::EffectInstance* material) {
    return dynamic_cast<const ORVBasicMaterialEffectInstance*>(material) ||
           dynamic_cast<const ORVSolidEffectInstance*>(material);
}

} // namespace

ITileShapeVisibility::~ITileShapeVisibility() = default;

GPUCache::GPUCache(int64_t budget, vd::AVirtualDevice* device,
                   const std::shared_ptr<EffectManager>& effectManager,
                   const std::shared_ptr<ObjectInfoManager>& objectInfoManager,
                   const std::shared_ptr<ITileShapeVisibility>& tileEditManager,
                   const std::shared_ptr<OcclusionQueryManager>& occlusionQueryManager,
                   TileCacheClock* clock)
    : effects(std::make_shared<EffectManagerType>()),
      sharedModels(std::make_shared<ModelManagerType>()), tileBytes(0), budget(budget),
      currentFrame(0), device(device), objectInfoManager(objectInfoManager),
      effectManager(effectManager), tileEditManager(tileEditManager),
      occlusionQueryManager(occlusionQueryManager),
      clock(clock ? clock : &TileCacheClock::System()) {}

GPUCache::~GPUCache() = default;

// Resets the upload slot and gives the tile fresh key lists. Null data is accepted: the upload
// then has no meshes or instances and ends as an empty resident tile.
void GPUCache::startAddTile(const TileID& tile, const std::shared_ptr<const TileData>& data) {
    upload.tile = tile;
    upload.phase = PhaseMeshes;
    upload.index = 0;
    upload.sharedModels = std::make_shared<std::vector<std::wstring>>();
    upload.effects = std::make_shared<std::vector<EffectKey>>();
    upload.fades = std::make_shared<std::vector<FadeKey>>();
    upload.tileData = data;
    upload.renderData = std::make_shared<TileRenderData>();
    if (data) {
        upload.renderData->workload = data->workload;
        upload.renderData->idData = data->idData;
    }
    upload.renderData->tileData = data;
}

bool GPUCache::sliceUsedUp(double start) const {
    return clock->now() - start > kUploadSlice;
}

// Returns true once the tile is resident and false when it has to be called again. The clock is
// read after each mesh rather than before, so even a slice that is already used up moves the
// upload on by one mesh.
bool GPUCache::continueAddTile() {
    const double start = clock->now();
    const TileData* data = upload.tileData.get();
    TileRenderData& render = *upload.renderData;
    bool meshesDone = false;
    if (upload.phase == PhaseMeshes) {
        const std::size_t count = data ? data->models.size() : 0;
        while (upload.index < count) {
            const ModelData& record = data->models[upload.index];
            AutoPtr<vd::SimpleMesh> mesh =
                Tile2GPU::MeshData2SimpleMesh(record, device.Get(), record.vertexIDs);
            EffectInstancePtr effect = findOrUploadEffect(record.material, false);
            // Recorded once per use, even if the key repeats within the tile, because
            // removeTileResources releases once per recorded key.
            upload.effects->push_back(EffectKey(record.material, false));
            AutoPtr<TileGeometryNode> node(new TileGeometryNode(upload.tile, upload.index));
            node->RenderGeometry(mesh.Get());
            node->EffectInst(effect.Get());
            // A record without a mesh still gets its node, but adds nothing to the tile's box.
            if (mesh) {
                node->WorldBox(mesh->ModelBox());
                render.box.Add(mesh->ModelBox());
            }
            render.nonInstancedNodes.push_back(AutoPtr<Vesk::Graphics::GeometryNode>(node.Get()));
            ++upload.index;
            meshesDone = true;
            if (sliceUsedUp(start))
                return false;
        }
        upload.phase = PhaseInstances;
        upload.index = 0;
    }
    // A call that found nothing left to upload finishes whatever the clock says; otherwise a
    // clock that always reads the slice as used up would never let the upload end.
    const bool instancesLeft = upload.index < (data ? data->instancedModels.size() : 0);
    // Instanced models are uploaded in one go without looking at the clock, so a tile with many of
    // them can overrun the slice. When it does, finishing is left to the next call.
    uploadInstancedModels();
    if ((meshesDone || instancesLeft) && sliceUsedUp(start))
        return false;
    finishUpload();
    return true;
}

// Creates one node per mesh of each instanced model, drawing all its placements from one instance
// buffer. Models are looked up by file name first, so a model used by several tiles is built only
// when the lookup fails.
void GPUCache::uploadInstancedModels() {
    const TileData* data = upload.tileData.get();
    const std::size_t count = data ? data->instancedModels.size() : 0;
    TileRenderData& render = *upload.renderData;
    for (; upload.index < count; ++upload.index) {
        const InstancedModel& entry = data->instancedModels[upload.index];
        std::shared_ptr<const SharedModelRenderData> model;
        if (!sharedModels->acquire(model, entry.modelFile) && entry.model) {
            auto built = std::make_shared<SharedModelRenderData>();
            for (const ModelData& record : entry.model->models) {
                built->meshes.push_back(Tile2GPU::MeshData2SimpleMesh(record, device.Get(), {}));
                built->effects.push_back(findOrUploadEffect(record.material, true));
                // The keys go to the tile that builds the model. A tile that finds the model ready
                // records just its file name and takes the effects from the model.
                upload.effects->push_back(EffectKey(record.material, true));
            }
            sharedModels->add(entry.modelFile, built,
                              TileWorkloadTracker::SizeInBytes(*entry.model, false));
            model = built;
        }
        // Neither resident nor supplied with data: the entry is skipped before its name is
        // recorded, so nothing is released for it later.
        if (!model)
            continue;
        upload.sharedModels->push_back(entry.modelFile);

        std::vector<uint32_t> codes;
        std::shared_ptr<LocalIDList> ids;
        // codes and ids are filled in the order of entry.instances, so position i in both belongs
        // to instance i. Without an object-info manager or ID data, codes stays empty and ids
        // stays null.
        if (objectInfoManager && upload.tileData->idData) {
            const uint32_t tableSize = upload.tileData->idData->highlightingTableSize();
            ids = std::make_shared<LocalIDList>();
            for (const Instance& instance : entry.instances) {
                codes.push_back(ObjectInfoManager::LocalID2ColorCode(instance.localID, tableSize));
                ids->push_back(instance.localID);
            }
        }
        AutoPtr<vd::AVertexBuffer> instances = Tile2GPU::InstanceData2InstanceBuffer(
            entry.instances, codes, device.Get(), effectManager);
        for (std::size_t j = 0; j < model->meshes.size(); ++j) {
            const AutoPtr<vd::SimpleMesh>& mesh = model->meshes[j];
            if (!mesh)
                continue;
            // The union of the mesh's box under every instance matrix, so the node's bounds cover
            // all placements and not just the model at its origin.
            Vesk::Objects::SBox3 box;
            for (const Instance& instance : entry.instances)
                box.Add(mesh->ModelBox().TransformAndRebox(instance.matrix));
            AutoPtr<vd::SimpleMesh> instanced(new RangeInstancedMesh(
                ids, Vesk::Objects::eTriangleList, mesh->VertexBuffer().Get(),
                mesh->IndexBuffer().Get(), instances.Get(), &box));
            // All meshes of one entry carry the same index, that of the instanced model within the
            // tile.
            AutoPtr<TileGeometryNode> node(new TileGeometryNode(upload.tile, upload.index));
            node->RenderGeometry(instanced.Get());
            node->EffectInst(
                fadingMaterial(j < model->effects.size() ? model->effects[j].Get() : nullptr));
            node->WorldBox(instanced->ModelBox());
            render.box.Add(instanced->ModelBox());
            render.instancedNodes.push_back(AutoPtr<Vesk::Graphics::GeometryNode>(node.Get()));
        }
    }
}

void GPUCache::finishUpload() {
    const TileID tile = upload.tile;
    // An older version of the tile goes only now, after the new one has acquired its effects and
    // models, so whatever both share was found resident during the upload. It must go before the
    // new entry is stored, since removeTile looks up by tile ID.
    if (entries.contains(tile))
        removeTile(tile);
    upload.phase = PhaseIdle;
    upload.index = 0;
    tileBytes += GpuBytes(*upload.renderData);
    auto entry = std::make_shared<GPUCacheEntry>();
    entry->renderData = upload.renderData;
    entry->effects = upload.effects;
    entry->sharedModels = upload.sharedModels;
    entry->fades = upload.fades;
    if (occlusionQueryManager)
        OcclusionQueryManager::AttachQueryCallback(*entry->renderData, tile, occlusionQueryManager);
    // Keeps the raw pointer and the box beside the entry so that getTilePtr and getTileBox can
    // answer without touching a shared pointer. The pointer holds as long as the entry keeps its
    // renderData.
    entries[tile] = Resident{entry, entry->renderData.get(), entry->renderData->box};
    // Raised on each insertion into and removal from entries, so replacing a resident tile raises
    // it twice.
    ++residency;
    if (objectInfoManager && entry->renderData->idData)
        objectInfoManager->registerTile(tile, upload.tileData, entry->renderData);
    if (tileEditManager && entry->renderData->idData)
        tileEditManager->initShapeVisibility(tile, *entry->renderData);
    // Stamped with the current frame before cleanup() runs, which stops at that frame; otherwise
    // the new tile could be evicted at once.
    priorities.setPriority(tile, currentFrame);
    // The slot lets go of its references before cleanup, leaving the entry as the cache's owner of
    // this data.
    upload.renderData.reset();
    upload.effects.reset();
    upload.sharedModels.reset();
    upload.fades.reset();
    upload.tileData.reset();
    cleanup();
}

// Returns a copy of the material whose fade end suits the tile's level, or the material itself if
// it cannot fade. The fade end depends on tile set and level alone, so tiles that agree in these
// and in the material share one copy.
vd::EffectInstance* GPUCache::fadingMaterial(vd::EffectInstance* material) {
    if (!CanFade(material))
        return material;
    const FadeKey key{material, upload.tile.tileSetID, upload.tile.coords.level};
    FadeCopy& copy = fadeCopies[key];
    if (!copy.material) {
        copy.material = EffectInstancePtr(dynamic_cast<vd::EffectInstance*>(material->Clone()));
        // A failed clone gives a null pointer, for which SetInstanceFadeEnd answers false, so both
        // failures end in the branch below.
        if (!SetInstanceFadeEnd(copy.material.Get(), instanceFadeEnd(upload.tile)))
            copy.material = nullptr;
    }
    if (!copy.material) {
        // Removes the blank record that operator[] created above. copy dangles from here on, so it
        // must not be used again.
        fadeCopies.erase(key);
        return material;
    }
    // One user per node, matched by one recorded key. A tile with three such nodes lists the key
    // three times, and releaseFades counts down three times.
    ++copy.users;
    upload.fades->push_back(key);
    return copy.material.Get();
}

void GPUCache::releaseFades(const std::vector<FadeKey>& keys) {
    for (const FadeKey& key : keys) {
        const auto it = fadeCopies.find(key);
        if (it != fadeCopies.end() && --it->second.users == 0)
            fadeCopies.erase(it);
    }
}

float GPUCache::instanceFadeEnd(const TileID& tile) const {
    const auto root = rootTileSizes.find(tile.tileSetID);
    // Root tiles, tile sets of unknown size and those with LOD switched off get 0.
    if (tile.coords.level <= 0 || root == rootTileSizes.end() || lodDisabled.count(tile.tileSetID))
        return 0;
    // Tile size halves with each level: a root of 1024 gives 1024 / 2^3 = 128 at level 3.
    return ORVBasicMaterialEffectInstance::InstanceFadeEndFor(
        root->second / std::ldexp(1.0, tile.coords.level), lodQuality);
}

// Updates the existing copies in place, so nodes of resident tiles pick up the new value without a
// new upload. Every setter that instanceFadeEnd depends on has to call this.
void GPUCache::refreshFades() {
    for (auto& entry : fadeCopies)
        SetInstanceFadeEnd(
            entry.second.material.Get(),
            instanceFadeEnd(TileID(TileCoords(entry.first.level, 0, 0), entry.first.tileSetID)));
}

void GPUCache::setLODQuality(double quality) {
    lodQuality = quality;
    refreshFades();
}

void GPUCache::setTileSetRootSize(int64_t tileSetID, double rootTileSize) {
    // A size of zero or less forgets the tile set, which sets its fade ends to 0.
    if (rootTileSize > 0)
        rootTileSizes[tileSetID] = rootTileSize;
    else
        rootTileSizes.erase(tileSetID);
    refreshFades();
}

void GPUCache::setLayerLODEnabled(int64_t tileSetID, bool enabled) {
    // The set holds the disabled tile sets, so one that was never mentioned counts as enabled.
    if (enabled)
        lodDisabled.erase(tileSetID);
    else
        lodDisabled.insert(tileSetID);
    refreshFades();
}

// Runs the upload to its end instead of dropping it halfway. Only finishUpload hands the collected
// keys to an entry, and removeTile then releases them by the usual path. This ignores the time
// slice and blocks until done, and a resident older version of the same tile goes too.
void GPUCache::cancelCurrentUpload() {
    const TileID tile = upload.tile;
    while (tileUploadInProgress())
        continueAddTile();
    removeTile(tile);
}

GPUCache::EffectInstancePtr GPUCache::findOrUploadEffect(const EffectDefinition& definition,
                                                         bool instanced) {
    // Whether the effect is instanced is part of the key, so one definition can have two separate
    // instances.
    const EffectKey key(definition, instanced);
    EffectInstancePtr instance;
    if (effects->acquire(instance, key))
        return instance;
    const bool impostor = BuiltInStyles::IsImpostorEffect(definition.effectID);
    // One slot per texture of the definition, left null where nothing is uploaded, so that later
    // textures keep their index.
    std::vector<AutoPtr<vd::IBaseRaster>> rasters(definition.textures.size());
    uint64_t bytes = 0;
    for (std::size_t i = 0; i < definition.textures.size(); ++i) {
        // An impostor's second texture is its id texture, which only picking uses.
        if (impostor && i == 1)
            continue;
        const std::shared_ptr<const IImage>& image = definition.textures[i].image;
        if (!image)
            continue;
        rasters[i] = Tile2GPU::UploadMipmapTexture(*image, device.Get());
        bytes += image->sizeInBytes();
    }
    instance = effectManager->createNewEffectInstance(definition, rasters, instanced);
    // The size is stored in 32 bits, so it is capped instead of wrapping: 5 GB would otherwise be
    // counted as 1 GB.
    effects->add(key, instance, uint32_t(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes));
    return instance;
}

std::shared_ptr<TileRenderData> GPUCache::getTile(const TileID& tile) const {
    const Resident* resident = entries.find(tile);
    return resident ? resident->entry->renderData : std::shared_ptr<TileRenderData>();
}

// The pointer is borrowed and ends with the tile's residency; use getTile to hold the data for
// longer.
const TileRenderData* GPUCache::getTilePtr(const TileID& tile) const {
    const Resident* resident = entries.find(tile);
    return resident ? resident->renderData : nullptr;
}

bool GPUCache::getTileBox(const TileID& tile, Vesk::Objects::SBox3& box) const {
    const Resident* resident = entries.find(tile);
    if (!resident)
        return false;
    box = resident->box;
    return true;
}

void GPUCache::unregisterIdentities(const TileID& tile, const GPUCacheEntry& entry) {
    if (objectInfoManager && entry.renderData->idData)
        objectInfoManager->unregisterTile(tile, entry.renderData->idData);
}

void GPUCache::removeTile(const TileID& tile) {
    const Resident* resident = entries.find(tile);
    if (!resident)
        return;
    // Takes its own reference, because resident points into entries and is no good after the
    // erase, while the entry's key lists and ID data are still needed. The tile may keep its place
    // in priorities; when cleanup meets it there later, removeTile finds nothing and returns.
    const std::shared_ptr<GPUCacheEntry> entry = resident->entry;
    unregisterIdentities(tile, *entry);
    removeTileResources(entry);
    entries.erase(tile);
    ++residency;
}

// Gives back one use for each key recorded during the upload. It must run once per entry, or uses
// held by other tiles would be released and tileBytes would be subtracted twice.
bool GPUCache::removeTileResources(const std::shared_ptr<GPUCacheEntry>& entry) {
    for (const EffectKey& key : *entry->effects)
        effects->release(key);
    for (const std::wstring& id : *entry->sharedModels)
        sharedModels->release(id);
    if (entry->fades)
        releaseFades(*entry->fades);
    tileBytes -= GpuBytes(*entry->renderData);
    return true;
}

int64_t GPUCache::memoryInUse() const {
    // Effects and shared models are counted as soon as they are added, so an unfinished upload
    // already weighs on the budget, while its own tile bytes join in finishUpload.
    return tileBytes + int64_t(effects->totalByteSize()) + int64_t(sharedModels->totalByteSize());
}

bool GPUCache::workloadExceeded() const {
    return memoryInUse() > budget;
}

// Evicts the oldest tiles until the budget holds or only tiles of the current frame are left. With
// stamps 5, 6 and 9 in frame 9, it drops 5, then 6 if still needed, and stops at 9 even when the
// budget is still exceeded.
void GPUCache::cleanup() {
    while (workloadExceeded() && priorities.size() != 0) {
        uint64_t lowest = 0;
        TileID tile;
        priorities.lowestPriority(lowest);
        priorities.lowestTile(tile);
        if (lowest == currentFrame)
            return;
        // The tile has to be read out above before its record is removed here. Removing the record
        // also lets the loop advance when the tile is no longer resident.
        priorities.removeLowest();
        removeTile(tile);
    }
}

void GPUCache::updatePriorities(uint64_t frame, const std::vector<TileID>& tiles) {
    // Must move together with the stamps: cleanup compares the two to tell which tiles belong to
    // this frame.
    currentFrame = frame;
    priorities.setPriority(tiles, frame);
}

// Collects the keys first so that callers can erase entries after the traversal instead of during
// it. Sorting makes the order of removal independent of how entries stores them.
template <class Filter> std::vector<TileID> GPUCache::sortedKeys(Filter filter) const {
    std::vector<TileID> keys;
    entries.forEach([&](const TileID& tile, const Resident& resident) {
        if (filter(tile, *resident.entry))
            keys.push_back(tile);
    });
    std::sort(keys.begin(), keys.end());
    return keys;
}

void GPUCache::clearOutdatedTiles() {
    const std::vector<TileID> outdated = sortedKeys([](const TileID&, const GPUCacheEntry& entry) {
        const std::shared_ptr<const TileData>& source = entry.renderData->tileData;
        // Tiles uploaded without source data have no update state and are kept.
        return source && source->getUpdateState() == TileData::Outdated;
    });
    for (const TileID& tile : outdated) {
        const std::shared_ptr<GPUCacheEntry> entry = entries.find(tile)->entry;
        // Releasing resources first is fine here: the local entry pointer keeps renderData and its
        // ID data alive for unregisterIdentities.
        removeTileResources(entry);
        unregisterIdentities(tile, *entry);
        entries.erase(tile);
        ++residency;
    }
}

void GPUCache::tilesModified(int64_t tileSetID, const TileSetRegion* region) {
    // A matching upload is based on data from before the change, so it is finished and removed at
    // once rather than marked.
    if (tileUploadInProgress() && Matches(upload.tile, tileSetID, region))
        cancelCurrentUpload();
    entries.forEach([&](const TileID& tile, const Resident& resident) {
        const std::shared_ptr<const TileData>& source = resident.entry->renderData->tileData;
        // The mark is set on the shared source data itself, so other holders of the same TileData
        // see it as well. The tile stays drawable until clearOutdatedTiles runs.
        if (source && Matches(tile, tileSetID, region))
            std::const_pointer_cast<TileData>(source)->setUpdateState(TileData::Outdated);
    });
}

// Removes matching tiles immediately, unlike tilesModified, and includes those without source
// data.
void GPUCache::clearRegion(int64_t tileSetID, const TileSetRegion* region) {
    const std::vector<TileID> matching = sortedKeys(
        [&](const TileID& tile, const GPUCacheEntry&) { return Matches(tile, tileSetID, region); });
    for (const TileID& tile : matching) {
        const std::shared_ptr<GPUCacheEntry> entry = entries.find(tile)->entry;
        removeTileResources(entry);
        unregisterIdentities(tile, *entry);
        entries.erase(tile);
        ++residency;
    }
    // The tile being uploaded is not in entries under its new data yet, so the loop above cannot
    // reach it and it needs its own cancel.
    if (tileUploadInProgress() && Matches(upload.tile, tileSetID, region))
        cancelCurrentUpload();
}

} // namespace orv
