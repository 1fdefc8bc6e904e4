/*
 * Finds, for a wanted tile position, the best tile that a stack of tile sources can offer. Sources
 * are asked from the last added back to the base one, and within a source the search walks from
 * the root down through the states the request manager reports. Between beginSearchMemo and
 * endSearchMemo, tiles found to have data are kept in a hash table, so later searches skip the
 * upper levels they share.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"

#include <algorithm>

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
    // An undecided source ends the search at once instead of falling through to the one beneath,
    // whose tile might then be shown in place of a better one.
    for (auto source = tileSources.rbegin(); source != tileSources.rend(); ++source) {
        const TileID tile(coords, *source);
        int first = 0;
        if (memoOpen && coords.level >= 0) {
            // A tile is remembered only after every level above it had data, so the deepest
            // remembered ancestor vouches for the whole path. For a level 5 tile with its level 3
            // ancestor remembered, the walk starts at 4.
            for (int level = coords.level; level >= 0; --level) {
                if (remembered(tile.getParentAtLevel(level))) {
                    first = level + 1;
                    break;
                }
            }
            if (first > coords.level) {
                result = tile;
                return Found;
            }
        }
        for (int level = first; level <= coords.level; ++level) {
            const TileID ancestor = tile.getParentAtLevel(level);
            const BasicStructs::TileState state = requestManager->tileState(ancestor);
            if (state == TileUnknown)
                return Undecided;
            if (state == TileEmpty) {
                if (level == 0)
                    break; // this source has no root tile
                const TileID parent = ancestor.getParent();
                // One empty child does not make the parent a leaf; all its children must be empty.
                // If so, a search for level 5 that finds level 3 empty answers with the level 2
                // tile.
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
            if (memoOpen)
                remember(ancestor);
            if (level == coords.level) {
                result = ancestor;
                return Found;
            }
        }
    }
    // Also reached for a negative level, as the walk then has no steps.
    result = TileID();
    result.coords = TileCoords(-1, 0, 0);
    return NotFound;
}

// Only a hint ahead of findBestMatchingTile: it touches the memo slots of the tile and its parent,
// which are probed first, and the state in the topmost source.
void TileSetGroup::prefetchSearch(const TileCoords& coords) const {
    if (coords.level < 0)
        return;
    const TileID tile(coords, tileSources.back());
    if (memoOpen && !memoSlots.empty()) {
        const std::size_t mask = memoSlots.size() - 1;
        __builtin_prefetch(&memoSlots[TileIDSpreadHash()(tile) & mask]);
        if (coords.level > 0)
            __builtin_prefetch(&memoSlots[TileIDSpreadHash()(tile.getParent()) & mask]);
    }
    requestManager->prefetchTileState(tile);
}

void TileSetGroup::beginSearchMemo() {
    memoOpen = true;
}

void TileSetGroup::endSearchMemo() {
    memoOpen = false;
    memoCount = 0;
    // Moving to a new generation frees all slots at once without clearing them, and the table
    // keeps its size for the next stretch.
    if (++memoGeneration == 0) {
        // After 2^32 stretches old slots could pass for current ones.
        for (MemoSlot& slot : memoSlots)
            slot.generation = 0;
        memoGeneration = 1;
    }
}

bool TileSetGroup::remembered(const TileID& tile) const {
    if (memoSlots.empty())
        return false;
    const std::size_t mask = memoSlots.size() - 1;
    // The mask needs a power of two, which sizes of 64 and its doublings give. The half-full limit
    // leaves a free slot to end the loop.
    for (std::size_t i = TileIDSpreadHash()(tile) & mask;; i = (i + 1) & mask) {
        const MemoSlot& slot = memoSlots[i];
        if (slot.generation != memoGeneration)
            return false;
        if (slot.tile == tile)
            return true;
    }
}

void TileSetGroup::remember(const TileID& tile) const {
    // At most half full, so that probe runs stay short.
    if (2 * (memoCount + 1) > memoSlots.size()) {
        // A table of 64 takes 32 tiles; the 33rd doubles it to 128. Only tiles of the current
        // generation move over, so the nested calls never grow it again.
        MemoTable old(std::max<std::size_t>(64, 2 * memoSlots.size()));
        old.swap(memoSlots);
        memoCount = 0;
        for (const MemoSlot& slot : old)
            if (slot.generation == memoGeneration)
                remember(slot.tile);
    }
    const std::size_t mask = memoSlots.size() - 1;
    for (std::size_t i = TileIDSpreadHash()(tile) & mask;; i = (i + 1) & mask) {
        MemoSlot& slot = memoSlots[i];
        if (slot.generation != memoGeneration) {
            slot = MemoSlot{tile, memoGeneration};
            ++memoCount;
            return;
        }
        if (slot.tile == tile)
            return;
    }
}

} // namespace orv
