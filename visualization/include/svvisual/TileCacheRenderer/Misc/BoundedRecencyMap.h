#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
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
// constant time: entries are hashed into one flat table (no node per entry), and recency order
// is a list to whose end a put or a hit moves the entry.
template <class Key, class Value, class Hash = std::hash<Key>> class BoundedRecencyMap {
public:
    explicit BoundedRecencyMap(int64_t capacity) : capacity(capacity) {}

    void put(const Key& key, const Value& value, uint32_t weight = 1) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto slot = entries.tryEmplace(key);
        Entry& entry = *slot.first;
        if (slot.second) {
            order.push_back(key);
            entry = Entry{value, weight, std::prev(order.end())};
            totalWeight += weight;
        } else {
            order.splice(order.end(), order, entry.position);
            totalWeight += int64_t(weight) - int64_t(entry.weight);
            entry.value = value;
            entry.weight = weight;
        }
        while (totalWeight > capacity && !order.empty()) {
            totalWeight -= entries.find(order.front())->weight;
            entries.erase(order.front());
            order.pop_front();
        }
    }

    // A hit refreshes the entry's recency.
    bool get(const Key& key, Value& out) {
        std::lock_guard<std::mutex> guard(mutex);
        const Entry* entry = entries.find(key);
        if (!entry)
            return false;
        out = entry->value;
        order.splice(order.end(), order, entry->position);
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
        order.erase(entry->position);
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
        // The key's node in order.
        typename std::list<Key>::iterator position;
    };

    mutable std::mutex mutex;
    FlatHashMap<Key, Entry, Hash> entries;
    // Least recently used first.
    std::list<Key> order;
    int64_t capacity;
    int64_t totalWeight = 0;
};

} // namespace orv
