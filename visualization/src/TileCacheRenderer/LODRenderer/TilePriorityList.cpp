#include "svvisual/TileCacheRenderer/LODRenderer/TilePriorityList.h"

namespace orv {

void TilePriorityList::setPriority(const TileID& tile, uint64_t priority) {
    Entry& entry = m_byTile[tile];
    if (entry.inList) {
        m_ordered.erase(entry);
    } else {
        entry.tile = tile;
        entry.inList = true;
    }
    entry.priority = priority;
    m_ordered.insert(entry);
}

bool TilePriorityList::lowestPriority(uint64_t& priority) const {
    if (m_ordered.empty())
        return false;
    priority = m_ordered.begin()->priority;
    return true;
}

bool TilePriorityList::lowestTile(TileID& tile) const {
    if (m_ordered.empty())
        return false;
    tile = m_ordered.begin()->tile;
    return true;
}

void TilePriorityList::removeLowest() {
    if (m_ordered.empty())
        return;
    m_byTile.erase(m_ordered.begin()->tile);
    m_ordered.erase(m_ordered.begin());
}

} // namespace orv
