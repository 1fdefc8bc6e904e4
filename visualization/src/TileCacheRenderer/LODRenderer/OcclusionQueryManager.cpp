/*
 * Measures how many pixels each tile shows, using GPU occlusion queries. A callback on the tile's
 * meshes begins a query before a draw and ends it afterwards; queries are grouped by frame and
 * tile. Results may take several frames, so the end of a scene polls without waiting and publishes
 * a tile's count once all its queries of one frame have answered. Each frame needs the order begin
 * scene, draws, end scene, because the set of drawn tiles is rebuilt in between.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/OcclusionQueryManager.h"

#include <cstring>

#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"

namespace orv {

// Returns false at the first unfinished query. Finished ones are cleared and their pixels kept, so
// the next call resumes: with results of 30 and 12 where only the first is ready, 30 is kept and a
// later call yields 42.
bool OcclusionQueryManager::TileQuery::collect(int32_t& count) {
    for (Vesk::Objects::AutoPtr<Vesk::Devices::ADeviceQuery>& query : queries) {
        if (!query)
            continue;
        unsigned char buffer[8];
        std::memset(buffer, 0, sizeof buffer);
        const unsigned size = query->ResultSize() == 4 ? 4 : 8;
        if (!query->GetData(buffer, size, 0))
            return false;
        uint32_t low = 0;
        std::memcpy(&low, buffer, 4); // little-endian: the low 32 bits of either size
        pixelCount += int32_t(low);
        query->Complete();
        query = nullptr;
    }
    count = pixelCount;
    return true;
}

OcclusionQueryManager::QueryCallback::QueryCallback(
    const TileID& tile, const std::shared_ptr<OcclusionQueryManager>& manager)
    : tile(tile), manager(manager) {}

OcclusionQueryManager::QueryCallback::~QueryCallback() = default;

void OcclusionQueryManager::QueryCallback::onBeginDraw(Vesk::Devices::AVirtualDevice* device) {
    if (manager)
        manager->onBeginDrawMesh(tile, device);
}

void OcclusionQueryManager::QueryCallback::onEndDraw() {
    if (manager)
        manager->onEndDrawMesh();
}

OcclusionQueryManager::OcclusionQueryManager() : frameCounter(0) {}

void OcclusionQueryManager::onBeginScene() {
    drawnTiles.clear();
    ++frameCounter;
}

void OcclusionQueryManager::onBeginDrawMesh(const TileID& tile,
                                            Vesk::Devices::AVirtualDevice* device) {
    std::shared_ptr<TileQuery>& entry = pendingQueries[std::make_pair(frameCounter, tile)];
    if (!entry)
        entry = std::make_shared<TileQuery>();
    Vesk::Objects::AutoPtr<Vesk::Devices::ADeviceQuery> query =
        device->Caches().Queries().Acquire();
    if (!query || !query->Begin())
        return;
    entry->queries.push_back(query);
    currentQuery = query;
    drawnTiles.insert(tile);
}

void OcclusionQueryManager::onEndDrawMesh() {
    // Empty when no query could be begun for this draw.
    if (!currentQuery)
        return;
    currentQuery->End();
    currentQuery = nullptr;
}

void OcclusionQueryManager::onEndScene() {
    for (auto it = visiblePixels.begin(); it != visiblePixels.end();) {
        if (drawnTiles.count(it->first))
            ++it;
        else
            it = visiblePixels.erase(it);
    }
    for (auto it = pendingQueries.begin(); it != pendingQueries.end();) {
        int32_t count = 0;
        if (it->second->collect(count)) {
            visiblePixels[it->first.second] = count;
            it = pendingQueries.erase(it);
        } else {
            ++it;
        }
    }
}

// Zero means either that nothing was visible or that no result is known.
int32_t OcclusionQueryManager::getVisiblePixels(const TileID& tile) const {
    const auto it = visiblePixels.find(tile);
    return it == visiblePixels.end() ? 0 : it->second;
}

// All meshes of the tile share one callback, so their queries add up under the same tile. Geometry
// of other types is passed over.
void OcclusionQueryManager::AttachQueryCallback(
    TileRenderData& renderData, const TileID& tile,
    const std::shared_ptr<OcclusionQueryManager>& manager) {
    auto callback = std::make_shared<QueryCallback>(tile, manager);
    for (const auto& node : renderData.nonInstancedNodes)
        if (auto* mesh = dynamic_cast<CallbackMesh*>(node->RenderGeometry()))
            mesh->registerCallback(callback);
    for (const auto& node : renderData.instancedNodes)
        if (auto* mesh = dynamic_cast<CallbackInstancedMesh*>(node->RenderGeometry()))
            mesh->registerCallback(callback);
}

} // namespace orv
