#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"

namespace orv {

// The tiles a cache was told about, each with a priority (the last frame it was needed in),
// handed out lowest first, ties in tile order. Entries go only through removeLowest: a tile
// its owner dropped stays until it comes out at the low end. No lock; the owner serialises.
//
// Both caches set the priority of every tile of the front every frame, to the frame's number,
// and hand tiles out only when over budget: setting costs one look-up of the tile and an
// append to its priority's bucket, and the order within a bucket is made only when the bucket
// is the lowest and is asked for. A tree ordered by priority, moved tile by tile, made each
// frame of a large front cost more than all the rest of the frame step.
class SVVISUAL_EXPORT TilePriorityList {
public:
    struct Entry {
        bool inList = false;
        TileID tile;
        uint64_t priority = 0;

        bool operator<(const Entry& o) const {
            if (priority != o.priority)
                return priority < o.priority;
            return tile < o.tile;
        }
    };

    TilePriorityList() = default;
    // A copy has its own buckets (the list's memory of its last bucket is its own).
    TilePriorityList(const TilePriorityList& other);
    TilePriorityList& operator=(const TilePriorityList& other);

    // Inserts the tile, or moves it to the new priority.
    void setPriority(const TileID& tile, uint64_t priority);
    // setPriority for each of the tiles, in the order of the list's table rather than theirs:
    // the look-ups of a large front then sweep the table once instead of jumping about it.
    void setPriority(const std::vector<TileID>& tiles, uint64_t priority);
    std::size_t size() const { return m_byTile.size(); }
    // False, with out untouched, on an empty list.
    bool lowestPriority(uint64_t& priority) const;
    bool lowestTile(TileID& tile) const;
    // Does nothing on an empty list.
    void removeLowest();

private:
    // The tiles set to one priority, in the order they were set. A tile moved to another
    // priority since stays here, stale (its priority in m_byTile differs), until the bucket
    // is ordered or goes; `live` counts the others. Ordered: sorted by tile with the stale and
    // repeated ones dropped, the first `next` handed out already.
    struct Bucket {
        std::vector<TileID> tiles;
        std::size_t live = 0;
        std::size_t next = 0;
        bool ordered = true;
    };
    using Buckets = std::map<uint64_t, Bucket>;

    Buckets::iterator bucket(uint64_t priority);
    // The lowest bucket, ordered; m_buckets.end() when the list is empty.
    Buckets::iterator lowest() const;
    // Erases an empty bucket, keeping its memory for the next new one.
    void dropBucket(Buckets::iterator it) const;

    // setPriority's tiles in table order, kept from call to call.
    struct Keyed {
        uint64_t order;
        TileID tile;
        uint32_t index;
    };
    std::vector<TileID> m_keyedTiles; // what m_keys were made of
    std::vector<Keyed> m_keys;
    std::vector<Keyed> m_keyScratch;
    mutable Buckets m_buckets;
    FlatHashMap<TileID, uint64_t, TileIDSpreadHash> m_byTile;
    // The bucket set last (most tiles go to the frame's one, again and again).
    mutable Buckets::iterator m_last = m_buckets.end();
    mutable std::vector<TileID> m_spare;
};

} // namespace orv
