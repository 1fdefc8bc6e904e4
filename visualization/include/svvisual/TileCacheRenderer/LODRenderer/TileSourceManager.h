#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "svvisual/SvVisualExport.h"

namespace orv {

class ITileSource;
class TileSetInfo;

// The renderer's registry of tile sets: the source and the description of every tile set, by
// its id (the layer id of the description). Shared between the render thread, the loader thread
// and the thread that applies tile changes; every operation takes the registry's mutex, and
// nothing else is locked while it is held.
class SVVISUAL_EXPORT TileSourceManager {
public:
    TileSourceManager();
    ~TileSourceManager();
    TileSourceManager(const TileSourceManager&) = delete;
    TileSourceManager& operator=(const TileSourceManager&) = delete;

    // Replaces an earlier entry of the same id. Returns the id.
    int64_t registerTileSource(const std::shared_ptr<ITileSource>& source,
                               const std::shared_ptr<const TileSetInfo>& info);
    // The id under which that very description object is registered (an equal copy is not
    // found), or the invalid layer id.
    int64_t findTileSource(const std::shared_ptr<const TileSetInfo>& info) const;
    // Empty, with a console warning, for an id that is not registered.
    std::shared_ptr<ITileSource> getTileSource(const int64_t& id) const;
    std::shared_ptr<const TileSetInfo> getTileSetInfo(const int64_t& id) const;
    void unregisterTileSource(const int64_t& id);

private:
    std::map<int64_t, std::shared_ptr<ITileSource>> m_sources;
    std::map<int64_t, std::shared_ptr<const TileSetInfo>> m_infos;
    mutable std::mutex m_mutex;
};

} // namespace orv
