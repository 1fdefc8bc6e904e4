/*
 * Passes pending tile changes on to the main cache and, for the requested tiles, replaces the
 * version on the device within the same call. Each change is first resolved from its tile set to a
 * layer id. The main cache must hear of the change before its data is fetched for the upload.
 */
#include "svvisual/TileCacheRenderer/SceneEditing/TileModificationManager.h"

#include <map>

#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"

namespace orv {

ITileChangeSource::~ITileChangeSource() = default;

TileModificationManager::TileModificationManager(
    const std::shared_ptr<ITileChangeSource>& viewSync,
    const std::shared_ptr<TileSourceManager>& tileSources)
    : m_viewSync(viewSync), m_tileSources(tileSources) {}

void TileModificationManager::processTileChanges(MainCache& cache,
                                                 const std::set<TileCoords>* tiles,
                                                 GPUCache* gpuCache) {
    // Tested before the flush, so that changes are not taken from the source and then lost.
    if (!m_viewSync || !m_tileSources)
        return;
    const std::vector<ITileChangeSource::TileChange> changes = m_viewSync->flushTileChanges();
    // Remembers the lookups of this call, failed ones included, so each tile set is searched for
    // once.
    std::map<const TileSetInfo*, int64_t> ids;
    for (const auto& change : changes) {
        auto known = ids.find(change.tileSet.get());
        if (known == ids.end())
            known = ids.emplace(change.tileSet.get(), m_tileSources->findTileSource(change.tileSet))
                        .first;
        if (known->second == InvalidLayerID())
            continue;
        const TileID tile(change.coords, known->second);
        // Only the coordinates are compared, so a listed tile is reloaded in every layer that
        // reports a change for it.
        const bool reload = gpuCache && tiles && tiles->count(change.coords) > 0;
        cache.tileHasChanged(tile, reload, change.childrenEmpty, change.placeholder);
        if (!reload)
            continue;
        // Replace the tile on the device now: the next frame must show the new version.
        while (gpuCache->tileUploadInProgress())
            gpuCache->continueAddTile();
        if (gpuCache->getTile(tile))
            gpuCache->removeTile(tile);
        // Without new data the tile stays off the device, as the old version is already removed.
        const std::shared_ptr<const TileData> data = cache.getTileData(tile);
        if (!data)
            continue;
        gpuCache->startAddTile(tile, data);
        while (gpuCache->tileUploadInProgress())
            gpuCache->continueAddTile();
    }
}

} // namespace orv
