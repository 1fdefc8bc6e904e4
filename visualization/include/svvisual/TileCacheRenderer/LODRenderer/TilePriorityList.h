#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileID.h"

namespace orv {

// The tiles a cache was told about, each with a priority (the last frame it was needed in),
// handed out lowest first, ties in tile order. Entries go only through removeLowest: a tile
// its owner dropped stays until it comes out at the low end. No lock; the owner serialises.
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

    // Inserts the tile, or moves it to the new priority.
    void setPriority(const TileID& tile, uint64_t priority);
    std::size_t size() const { return m_ordered.size(); }
    // False, with out untouched, on an empty list.
    bool lowestPriority(uint64_t& priority) const;
    bool lowestTile(TileID& tile) const;
    // Does nothing on an empty list.
    void removeLowest();

private:
    std::set<Entry> m_ordered;
    std::unordered_map<TileID, Entry, TileIDHash> m_byTile;
};

} // namespace orv
