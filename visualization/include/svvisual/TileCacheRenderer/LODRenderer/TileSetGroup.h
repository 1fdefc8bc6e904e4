#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Vesk/Math.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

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

    // Between these, the search remembers every tile it saw with data on a path that had data
    // all the way from the root, and a later search starts below the deepest remembered
    // ancestor instead of at the root. Searching the whole front then asks about each tile
    // and ancestor once rather than once per tile below it. Only for a stretch in which the
    // answers cannot change: the frame step, under the main-cache lock or offline.
    void beginSearchMemo();
    void endSearchMemo();
    // Starts loading what a search for the position will read first into the CPU caches, for
    // walks that know their next positions.
    void prefetchSearch(const TileCoords& coords) const;

    // The tile whose state tells whether the caches already know that the position's tile (of
    // the source a search tries first) has data: they do when the request manager's
    // known state of it (which asks for nothing to be loaded) is TileHasData and the
    // coordinates are valid. The search finds a position's own tile when this holds for it and
    // all its ancestors, so a walk over many positions can settle those at once
    // (RequestManager::knownTileStates), in whatever order suits the caches, and search only
    // the rest.
    TileID knownDataTile(const TileCoords& coords) const {
        return TileID(coords, tileSources.back());
    }

private:
    // The remembered tiles: open addressing over a power-of-two table, a slot being in use when
    // it carries the current generation, so that forgetting is one increment and refilling the
    // table every frame allocates nothing.
    struct MemoSlot {
        TileID tile;
        uint32_t generation = 0;
    };
    bool remembered(const TileID& tile) const;
    void remember(const TileID& tile) const;

    std::vector<int64_t> tileSources;
    std::shared_ptr<RequestManager> requestManager;
    double rootTileSize_;
    Vesk::Objects::SBox3 rootBox_;
    bool memoOpen = false;
    uint32_t memoGeneration = 1;
    mutable std::size_t memoCount = 0;
    using MemoTable = std::vector<MemoSlot, LargeTableAllocator<MemoSlot>>;
    mutable MemoTable memoSlots;
};

} // namespace orv
