#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "svcore/Enumerate.h"

namespace orv {

// A map that forgets: every entry carries a weight and a recency stamp, and when the weights
// add up to more than the capacity the least recently stamped entries go. Every operation but
// the key enumeration holds the map's own lock.
template <class Key, class Value> class BoundedRecencyMap {
public:
    explicit BoundedRecencyMap(int64_t capacity) : capacity(capacity) {}

    void put(const Key& key, const Value& value, uint32_t weight = 1) {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) {
            entries.emplace(key, Entry{value, weight, nextStamp});
            order.insert(std::make_pair(nextStamp, key));
            totalWeight += weight;
        } else {
            order.erase(std::make_pair(it->second.stamp, key));
            order.insert(std::make_pair(nextStamp, key));
            totalWeight += int64_t(weight) - int64_t(it->second.weight);
            it->second = Entry{value, weight, nextStamp};
        }
        ++nextStamp;
        while (totalWeight > capacity && !order.empty()) {
            const auto oldest = order.begin();
            const auto victim = entries.find(oldest->second);
            totalWeight -= victim->second.weight;
            entries.erase(victim);
            order.erase(oldest);
        }
    }

    // A hit refreshes the entry's recency.
    bool get(const Key& key, Value& out) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto it = entries.find(key);
        if (it == entries.end())
            return false;
        out = it->second.value;
        order.erase(std::make_pair(it->second.stamp, key));
        it->second.stamp = nextStamp;
        order.insert(std::make_pair(nextStamp, key));
        ++nextStamp;
        return true;
    }

    bool remove(const Key& key) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto it = entries.find(key);
        if (it == entries.end())
            return false;
        totalWeight -= it->second.weight;
        order.erase(std::make_pair(it->second.stamp, key));
        entries.erase(it);
        return true;
    }

    // Keys in key order until the sink says stop. Not locked: only while no other thread uses
    // the map.
    void enumerateKeys(IEnumerate<Key>& sink) const {
        for (const auto& entry : entries)
            if (!sink.Enumerate(entry.first))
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
        uint64_t stamp;
    };

    mutable std::mutex mutex;
    std::map<Key, Entry> entries;
    // By stamp first: the first element is the least recently used entry.
    std::set<std::pair<uint64_t, Key>> order;
    int64_t capacity;
    int64_t totalWeight = 0;
    uint64_t nextStamp = 0;
};

} // namespace orv
