#include "svvisual/TileCacheRenderer/LODRenderer/TilePriorityList.h"

#include <algorithm>

#include "svvisual/TileCacheRenderer/Misc/SpreadKeySort.h"

namespace orv {

TilePriorityList::TilePriorityList(const TilePriorityList& other)
    : m_buckets(other.m_buckets), m_byTile(other.m_byTile), m_last(m_buckets.end()) {}

TilePriorityList& TilePriorityList::operator=(const TilePriorityList& other) {
    if (this != &other) {
        m_buckets = other.m_buckets;
        m_byTile = other.m_byTile;
        m_last = m_buckets.end();
    }
    return *this;
}

TilePriorityList::Buckets::iterator TilePriorityList::bucket(uint64_t priority) {
    if (m_last == m_buckets.end() || m_last->first != priority) {
        const auto made = m_buckets.try_emplace(priority);
        // A frame's bucket takes the memory of the one before, which its tiles just left.
        if (made.second)
            made.first->second.tiles.swap(m_spare);
        m_last = made.first;
    }
    return m_last;
}

void TilePriorityList::dropBucket(Buckets::iterator it) const {
    if (m_last == it)
        m_last = m_buckets.end();
    std::vector<TileID>& tiles = it->second.tiles;
    if (tiles.capacity() > m_spare.capacity()) {
        tiles.clear();
        m_spare.swap(tiles);
    }
    m_buckets.erase(it);
}

void TilePriorityList::setPriority(const TileID& tile, uint64_t priority) {
    const auto entry = m_byTile.tryEmplace(tile);
    if (!entry.second) {
        if (*entry.first == priority)
            return;
        // The tile stays in its old bucket, stale, until that bucket is ordered or goes.
        const Buckets::iterator old = m_buckets.find(*entry.first);
        if (old != m_buckets.end()) {
            old->second.ordered = false;
            if (--old->second.live == 0)
                dropBucket(old);
        }
    }
    *entry.first = priority;
    Bucket& b = bucket(priority)->second;
    b.tiles.push_back(tile);
    ++b.live;
    b.ordered = false;
}

void TilePriorityList::setPriority(const std::vector<TileID>& tiles, uint64_t priority) {
    constexpr std::size_t kAhead = 16;
    // The same tiles as last time (a still front, frame after frame) keep their table order.
    if (tiles != m_keyedTiles) {
        m_keyedTiles = tiles;
        m_keys.clear();
        m_keys.reserve(tiles.size());
        for (std::size_t i = 0; i < tiles.size(); ++i)
            m_keys.push_back(Keyed{FlatHashOrder<TileIDSpreadHash>(tiles[i]), tiles[i],
                                   static_cast<uint32_t>(i)});
        // Equal tiles stay in their given order: the outcome is that of setting them one by
        // one.
        SortBySpreadKey(
            m_keys, [](const Keyed& k) { return k.order; },
            [](const Keyed& x, const Keyed& y) { return x.index < y.index; }, m_keyScratch);
    }
    // The tiles travel with their keys: looked up through their indices they would be read
    // out of order.
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        if (k + kAhead < m_keys.size())
            m_byTile.prefetch(m_keys[k + kAhead].tile);
        setPriority(m_keys[k].tile, priority);
    }
}

TilePriorityList::Buckets::iterator TilePriorityList::lowest() const {
    for (;;) {
        const auto it = m_buckets.begin();
        if (it == m_buckets.end())
            return it;
        Bucket& b = it->second;
        if (b.ordered)
            return it;
        // What was handed out goes; the rest by tile, each live tile once.
        b.tiles.erase(b.tiles.begin(), b.tiles.begin() + std::ptrdiff_t(b.next));
        std::sort(b.tiles.begin(), b.tiles.end());
        b.tiles.erase(std::unique(b.tiles.begin(), b.tiles.end()), b.tiles.end());
        const uint64_t priority = it->first;
        b.tiles.erase(std::remove_if(b.tiles.begin(), b.tiles.end(),
                                     [&](const TileID& tile) {
                                         const uint64_t* p = m_byTile.find(tile);
                                         return !p || *p != priority;
                                     }),
                      b.tiles.end());
        b.next = 0;
        b.ordered = true;
        b.live = b.tiles.size();
        if (!b.tiles.empty())
            return it;
        dropBucket(it);
    }
}

bool TilePriorityList::lowestPriority(uint64_t& priority) const {
    const Buckets::iterator it = lowest();
    if (it == m_buckets.end())
        return false;
    priority = it->first;
    return true;
}

bool TilePriorityList::lowestTile(TileID& tile) const {
    const Buckets::iterator it = lowest();
    if (it == m_buckets.end())
        return false;
    tile = it->second.tiles[it->second.next];
    return true;
}

void TilePriorityList::removeLowest() {
    const Buckets::iterator it = lowest();
    if (it == m_buckets.end())
        return;
    Bucket& b = it->second;
    m_byTile.erase(b.tiles[b.next]);
    ++b.next;
    if (--b.live == 0) {
        dropBucket(it);
    }
}

} // namespace orv
