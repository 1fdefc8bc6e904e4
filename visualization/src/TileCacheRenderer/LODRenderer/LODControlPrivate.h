// What the parts of LODControl share: the state of a frame step and the tests of updateScene's
// walks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "svvisual/Base/TileID.h"
#include "svvisual/TileCacheRenderer/LODRenderer/BasicStructs.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"
#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

namespace orv {

namespace {

// How many entries ahead the walks over the front start loading what they will look up.
constexpr std::size_t kPrefetchAhead = 24;

// What updateScene's walks act on: the visible walk (nearest first, up to the first invisible
// entry) on a tile not in the scene, outdated or to be split; the collapse walk on an invisible
// tile still in the scene or one to be collapsed. Each walk passes over the others, and
// reorderFront finds with the same tests where each first has something to do.
inline bool VisibleWalkActsOn(const LODControl::ActiveTile& tile) {
    return !tile.inScene || tile.outdated || tile.lodDecision == LODControl::Split;
}

inline bool CollapseWalkActsOn(const LODControl::ActiveTile& tile) {
    return (!tile.visible && tile.inScene) ||
           (tile.lodDecision == LODControl::Collapse && tile.id.coords.level > 0);
}

} // namespace

// Where updateScene's two walks first have something to do, as reorderFront left the front: a
// still front has nothing to do at most of its entries, and walking a large one through its
// nodes costs more than finding that out from reorderFront's copy of it in one block.
struct LODControl::WalkStarts {
    bool visibleWalkIdle = true;
    bool collapseWalkIdle = true;
    ActiveTile visibleWalkStart;  // the nearest visible entry with something to do
    ActiveTile collapseWalkStart; // the first entry in front order with something to do

    // entryAt(k): the front's k-th entry.
    template <class EntryAt> static WalkStarts Find(std::size_t n, EntryAt entryAt) {
        WalkStarts starts;
        for (std::size_t k = n; k-- > 0;) {
            const ActiveTile& tile = entryAt(k);
            if (!tile.visible)
                break;
            if (VisibleWalkActsOn(tile)) {
                starts.visibleWalkIdle = false;
                starts.visibleWalkStart = tile;
                break;
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            const ActiveTile& tile = entryAt(k);
            if (CollapseWalkActsOn(tile)) {
                starts.collapseWalkIdle = false;
                starts.collapseWalkStart = tile;
                break;
            }
        }
        return starts;
    }
};

struct LODControl::FrameBuffers {
    template <class T> using Table = std::vector<T, LargeTableAllocator<T>>;

    // An entry's place in the caches' table order.
    struct TableKey {
        uint64_t order;
        uint32_t index; // in work, or in knownFrontTiles' ancestors and queries
    };
    struct ParentLookup {
        uint64_t order;
        TileID parent;
        uint32_t index; // in work
    };
    // What decides an entry's place in the front before its id does (see ActiveTile's
    // operator<), as integers that compare the same way.
    struct FrontKey {
        uint64_t distance; // farther first
        uint32_t index;    // in work
        uint32_t visible;

        static FrontKey Of(const ActiveTile& tile, uint32_t index) {
            // Equal distances must give equal keys, and -0 equals 0.
            const double d = tile.distance2 == 0.0 ? 0.0 : tile.distance2;
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            const uint64_t ascending = (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
            return FrontKey{~ascending, index, tile.visible ? 1u : 0u};
        }
    };

    Table<ActiveSet::node_type> nodes;
    Table<ActiveTile> work; // the entries in front order, updated in place
    Table<TableKey> tableKeys;
    Table<TableKey> tableKeyScratch;
    Table<ParentLookup> parents;
    Table<ParentLookup> parentScratch;
    Table<char> needsParent;
    Table<double> parentDistance2;
    Table<FrontKey> frontKeys;

    // knownFrontTiles: a tile or ancestor to ask about.
    struct PathQuery {
        uint64_t order;
        TileID tile;
        int32_t tileSetIndex;
        uint32_t position; // in the front; ancestors: none
    };
    // A tile under one base tile set.
    struct PathTile {
        TileID tile;
        int32_t tileSetIndex = -1;
        bool operator==(const PathTile& o) const {
            return tileSetIndex == o.tileSetIndex && tile == o.tile;
        }
    };
    struct PathTileHash {
        std::size_t operator()(const PathTile& t) const {
            return TileIDSpreadHash()(t.tile) ^
                   (uint64_t(uint32_t(t.tileSetIndex)) * 0xD6E8FEB86659FD93ull);
        }
    };
    // Each distinct ancestor's place in ancestors.
    FlatHashMap<PathTile, uint32_t, PathTileHash> ancestorIndex;
    Table<PathQuery> queries;
    Table<PathQuery> ancestors;
    Table<TableKey> pathKeys;
    Table<TableKey> pathKeyScratch;
    std::vector<TileID> asked;
    Table<uint32_t> askedFor; // index in ancestors, then queries
    std::vector<BasicStructs::TileState> states;
    Table<char> hasData; // by the same index
    Table<uint32_t> byLevel;
    Table<uint32_t> parentOf;     // of each ancestor, in ancestors; roots: none
    Table<uint32_t> queryParents; // of each front entry, in ancestors; roots: none
    Table<char> pathData;         // of each ancestor: whether its path has data

    // Where the front's entries stand, for a walk that removes many subtrees: a scan of the
    // whole front per subtree makes such a walk quadratic in the front's size. Keyed by the
    // coordinates and the tile set index (see PositionOf); made once a walk has scanned
    // often enough to pay for it, and kept in step with the front until the walk ends.
    bool collapseWalk = false;
    std::size_t collapseScans = 0;
    bool indexed = false;
    FlatHashMap<TileID, std::vector<ActiveSet::iterator>, TileIDSpreadHash> entriesAt;
    FlatHashMap<TileID, uint32_t, TileIDSpreadHash> entriesBelow; // at or below
};

// The collapse walk's stretch, in which removeSubTiles may index the front.
class LODControl::CollapseWalkScope {
public:
    explicit CollapseWalkScope(FrameBuffers& buffers) : buffers(buffers) {
        buffers.collapseWalk = true;
        buffers.collapseScans = 0;
    }
    ~CollapseWalkScope() {
        buffers.collapseWalk = false;
        buffers.indexed = false;
        buffers.entriesAt.clear();
        buffers.entriesBelow.clear();
    }
    CollapseWalkScope(const CollapseWalkScope&) = delete;
    CollapseWalkScope& operator=(const CollapseWalkScope&) = delete;

private:
    FrameBuffers& buffers;
};

} // namespace orv
