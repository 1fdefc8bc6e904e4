#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Vesk/Math.h"
#include "svcore/TileCoords.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileID.h"

namespace orv {

class RequestManager;

// LOD control's record of one base tile set: the tile sources that feed its quadtree, its root
// size and box, and the search for the best tile that exists for a position.
class SVVISUAL_EXPORT TileSetGroup {
public:
    enum FindResult { Undecided = 0, Found = 1, FoundAncestor = 2, NotFound = 3 };

    TileSetGroup(const std::shared_ptr<RequestManager>& requestManager, int64_t baseTileSet,
                 double rootTileSize, const Vesk::Objects::SBox3& rootBox);

    int64_t baseTileSource() const { return tileSources.front(); }
    double rootTileSize() const { return rootTileSize_; }
    const Vesk::Objects::SBox3& rootBox() const { return rootBox_; }

    // Asking may queue load requests for tiles not settled yet; Undecided then means "ask
    // again once the loader had its turn".
    FindResult findBestMatchingTile(const TileCoords& coords, TileID& result) const;

private:
    std::vector<int64_t> tileSources;
    std::shared_ptr<RequestManager> requestManager;
    double rootTileSize_;
    Vesk::Objects::SBox3 rootBox_;
};

} // namespace orv
