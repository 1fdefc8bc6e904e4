/*
 * Keeps the registered tile sources and their tile set descriptions in two maps under the same
 * layer id. One mutex guards both, so that a lookup never sees a source registered or removed by
 * half.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"

#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"

namespace orv {

namespace {
const char* const kSourceFile = "TileCacheRenderer/LODRenderer/TileSourceManager";
}

TileSourceManager::TileSourceManager() = default;
TileSourceManager::~TileSourceManager() = default;

int64_t TileSourceManager::registerTileSource(const std::shared_ptr<ITileSource>& source,
                                              const std::shared_ptr<const TileSetInfo>& info) {
    // A source without a description goes under the invalid id. Registering an id again replaces
    // both entries.
    const int64_t id = info ? info->layerId : InvalidLayerID();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sources[id] = source;
    m_infos[id] = info;
    return id;
}

int64_t TileSourceManager::findTileSource(const std::shared_ptr<const TileSetInfo>& info) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Compares pointers, not contents: an equal description held in another object is not found.
    for (const auto& entry : m_infos)
        if (entry.second == info)
            return entry.first;
    return InvalidLayerID();
}

std::shared_ptr<ITileSource> TileSourceManager::getTileSource(const int64_t& id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_sources.find(id);
    // An unknown id gives a warning and a null pointer, which callers must expect.
    if (it == m_sources.end()) {
        ConsoleWarning("false", L"unexpected TileSource", kSourceFile, __LINE__);
        return {};
    }
    return it->second;
}

std::shared_ptr<const TileSetInfo> TileSourceManager::getTileSetInfo(const int64_t& id) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_infos.find(id);
    if (it == m_infos.end()) {
        ConsoleWarning("false", L"unexpected TileSource", kSourceFile, __LINE__);
        return {};
    }
    return it->second;
}

void TileSourceManager::unregisterTileSource(const int64_t& id) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_sources.find(id) == m_sources.end()) {
        ConsoleWarning("false", L"tried to unregister an unknown tileSourceID. Ignored.",
                       kSourceFile, __LINE__);
        return;
    }
    // Only the manager's references go; whoever still holds the source or its description keeps it
    // alive.
    m_sources.erase(id);
    m_infos.erase(id);
}

} // namespace orv
