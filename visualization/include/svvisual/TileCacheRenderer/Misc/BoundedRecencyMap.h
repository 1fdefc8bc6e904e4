#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "svcore/Enumerate.h"

namespace orv {

// A map that forgets: every entry carries a weight, and when the weights add up to more than
// the capacity the least recently used entries go. Every operation but the key enumeration
// holds the map's own lock.
//
// The render thread asks it about every tile of the front in every frame, so each operation is
// constant time: entries are hashed, and recency order is a list to whose end a put or a hit
// moves the entry.
template <class Key, class Value, class Hash = std::hash<Key>> class BoundedRecencyMap {
public:
    explicit BoundedRecencyMap(int64_t capacity) : capacity(capacity) {}

    void put(const Key& key, const Value& value, uint32_t weight = 1) {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) {
            order.push_back(key);
            entries.emplace(key, Entry{value, weight, std::prev(order.end())});
            totalWeight += weight;
        } else {
            order.splice(order.end(), order, it->second.position);
            totalWeight += int64_t(weight) - int64_t(it->second.weight);
            it->second.value = value;
            it->second.weight = weight;
        }
        while (totalWeight > capacity && !order.empty()) {
            const auto victim = entries.find(order.front());
            totalWeight -= victim->second.weight;
            entries.erase(victim);
            order.pop_front();
        }
    }

    // A hit refreshes the entry's recency.
    bool get(const Key& key, Value& out) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto it = entries.find(key);
        if (it == entries.end())
            return false;
        out = it->second.value;
        order.splice(order.end(), order, it->second.position);
        return true;
    }

    bool remove(const Key& key) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto it = entries.find(key);
        if (it == entries.end())
            return false;
        totalWeight -= it->second.weight;
        order.erase(it->second.position);
        entries.erase(it);
        return true;
    }

    // Keys in key order until the sink says stop. Not locked: only while no other thread uses
    // the map.
    void enumerateKeys(IEnumerate<Key>& sink) const {
        std::vector<Key> keys;
        keys.reserve(entries.size());
        for (const auto& entry : entries)
            keys.push_back(entry.first);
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
        Value value;
        uint32_t weight;
        // The key's node in order.
        typename std::list<Key>::iterator position;
    };

    mutable std::mutex mutex;
    std::unordered_map<Key, Entry, Hash> entries;
    // Least recently used first.
    std::list<Key> order;
    int64_t capacity;
    int64_t totalWeight = 0;
};

} // namespace orv
