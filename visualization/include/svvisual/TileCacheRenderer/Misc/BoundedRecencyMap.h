#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "svcore/Enumerate.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"

namespace orv {

// A map that forgets: every entry carries a weight, and when the weights add up to more than
// the capacity the least recently used entries go. Every operation but the key enumeration
// holds the map's own lock.
//
// The render thread asks it about every tile of the front in every frame, so each operation is
// constant time, amortised, and touches as little memory as it can: entries are hashed into one
// flat table (no node per entry), and a put or a hit gives the entry the next stamp and appends
// key and stamp to a queue, oldest first. A queued stamp that is no longer its entry's is
// stale; the least recently used entry is the first live one in the queue. When stale stamps
// outnumber the entries, they are dropped from the queue, so a hit only
// writes into its own entry and at the queue's end, never into other entries' memory.
template <class Key, class Value, class Hash = std::hash<Key>> class BoundedRecencyMap {
public:
    explicit BoundedRecencyMap(int64_t capacity) : capacity(capacity) {}

    void put(const Key& key, const Value& value, uint32_t weight = 1) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto slot = entries.tryEmplace(key);
        Entry& entry = *slot.first;
        totalWeight += int64_t(weight) - (slot.second ? 0 : int64_t(entry.weight));
        entry.value = value;
        entry.weight = weight;
        touch(key, entry);
        while (totalWeight > capacity && !order.empty()) {
            const Stamped oldest = order.front();
            order.pop_front();
            const Entry* victim = entries.find(oldest.key);
            if (!victim || victim->stamp != oldest.stamp)
                continue;
            totalWeight -= victim->weight;
            entries.erase(oldest.key);
        }
    }

    // A hit refreshes the entry's recency.
    bool get(const Key& key, Value& out) {
        std::lock_guard<std::mutex> guard(mutex);
        Entry* entry = entries.find(key);
        if (!entry)
            return false;
        out = entry->value;
        touch(key, *entry);
        return true;
    }

    // Starts loading the key's entry into the CPU caches (see FlatHashMap::prefetch).
    void prefetch(const Key& key) const {
        std::lock_guard<std::mutex> guard(mutex);
        entries.prefetch(key);
    }

    bool remove(const Key& key) {
        std::lock_guard<std::mutex> guard(mutex);
        const Entry* entry = entries.find(key);
        if (!entry)
            return false;
        totalWeight -= entry->weight;
        entries.erase(key);
        return true;
    }

    // Keys in key order until the sink says stop. Not locked: only while no other thread uses
    // the map.
    void enumerateKeys(IEnumerate<Key>& sink) const {
        std::vector<Key> keys;
        keys.reserve(entries.size());
        entries.forEach([&](const Key& key, const Entry&) { keys.push_back(key); });
        std::sort(keys.begin(), keys.end());
        for (const Key& key : keys)
            if (!sink.Enumerate(key))
                return;
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> guard(mutex);
        return entries.size();
    }

private:
    struct Entry {
        Value value{};
        uint32_t weight = 0;
        uint64_t stamp = 0;
    };
    struct Stamped {
        Key key;
        uint64_t stamp;
    };

    void touch(const Key& key, Entry& entry) {
        entry.stamp = ++clock;
        order.push_back(Stamped{key, entry.stamp});
        if (order.size() > 2 * entries.size() + 64)
            compact();
    }

    // The queue is in stamp order already: dropping the stale stamps keeps it so.
    void compact() {
        std::deque<Stamped> live;
        for (const Stamped& queued : order) {
            const Entry* entry = entries.find(queued.key);
            if (entry && entry->stamp == queued.stamp)
                live.push_back(queued);
        }
        order.swap(live);
    }

    mutable std::mutex mutex;
    FlatHashMap<Key, Entry, Hash> entries;
    // Least recently used first, with stale stamps among them.
    std::deque<Stamped> order;
    uint64_t clock = 0;
    int64_t capacity;
    int64_t totalWeight = 0;
};

} // namespace orv
