#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"

#include "svvisual/TileCacheRenderer/LODRenderer/BasicStructs.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"

namespace orv {

TileSetGroup::TileSetGroup(const std::shared_ptr<RequestManager>& requestManager,
                           int64_t baseTileSet, double rootTileSize,
                           const Vesk::Objects::SBox3& rootBox)
    : tileSources{baseTileSet}, requestManager(requestManager), rootTileSize_(rootTileSize),
      rootBox_(rootBox) {}

TileSetGroup::FindResult TileSetGroup::findBestMatchingTile(const TileCoords& coords,
                                                            TileID& result) const {
    using BasicStructs::TileEmpty;
    using BasicStructs::TileHasData;
    using BasicStructs::TileUnknown;
    for (auto source = tileSources.rbegin(); source != tileSources.rend(); ++source) {
        const TileID tile(coords, *source);
        for (int level = 0; level <= coords.level; ++level) {
            const TileID ancestor = tile.getParentAtLevel(level);
            const BasicStructs::TileState state = requestManager->tileState(ancestor);
            if (state == TileUnknown)
                return Undecided;
            if (state == TileEmpty) {
                if (level == 0)
                    break; // this source has no root tile
                const TileID parent = ancestor.getParent();
                const BasicStructs::TileState children = requestManager->childrenState(parent);
                if (children == TileUnknown)
                    return Undecided;
                if (children == TileEmpty) {
                    // The parent is a leaf: nothing finer exists below it.
                    result = parent;
                    return FoundAncestor;
                }
                break; // a sibling has data: this position is a hole in the quadtree
            }
            if (level == coords.level) {
                result = ancestor;
                return Found;
            }
        }
    }
    result = TileID();
    result.coords = TileCoords(-1, 0, 0);
    return NotFound;
}

} // namespace orv
