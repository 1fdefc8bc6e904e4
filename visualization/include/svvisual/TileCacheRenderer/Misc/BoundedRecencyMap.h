#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "svcore/runtime/Enumerate.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"
#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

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
// writes into its own entry and at the queue's end, never into other entries' memory. The
// queue is a ring in one block that only grows, so a hit allocates nothing; a walk that asks
// about many keys asks for all of them under one lock (getEach).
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
        while (totalWeight > capacity && queued != 0) {
            const Stamped oldest = order[head];
            head = (head + 1) & (order.size() - 1);
            --queued;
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

    // get for every key in turn, under one lock: f(index of the key, pointer to its value or
    // null when the map does not hold it). f must not use the map.
    template <class F> void getEach(const std::vector<Key>& keys, F&& f) {
        // How many keys ahead the entries are loaded into the CPU caches.
        constexpr std::size_t kAhead = 16;
        std::lock_guard<std::mutex> guard(mutex);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i + kAhead < keys.size())
                entries.prefetch(keys[i + kAhead]);
            Entry* entry = entries.find(keys[i]);
            if (entry)
                touch(keys[i], *entry);
            f(i, entry ? &entry->value : static_cast<const Value*>(nullptr));
        }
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
        Key key{};
        uint64_t stamp = 0;
    };

    void touch(const Key& key, Entry& entry) {
        entry.stamp = ++clock;
        if (queued == order.size())
            grow();
        order[(head + queued) & (order.size() - 1)] = Stamped{key, entry.stamp};
        ++queued;
        if (queued > 2 * entries.size() + 64)
            compact();
    }

    // Twice the room, the queue from the start of the block.
    void grow() {
        Queue larger(order.empty() ? 64 : 2 * order.size());
        for (std::size_t i = 0; i < queued; ++i)
            larger[i] = order[(head + i) & (order.size() - 1)];
        order.swap(larger);
        head = 0;
    }

    // The queue is in stamp order already: dropping the stale stamps keeps it so. The live
    // stamps move towards the head in place, never past one not yet read.
    void compact() {
        const std::size_t mask = order.size() - 1;
        std::size_t live = 0;
        for (std::size_t i = 0; i < queued; ++i) {
            const Stamped stamped = order[(head + i) & mask];
            const Entry* entry = entries.find(stamped.key);
            if (entry && entry->stamp == stamped.stamp)
                order[(head + live++) & mask] = stamped;
        }
        queued = live;
    }

    mutable std::mutex mutex;
    FlatHashMap<Key, Entry, Hash> entries;
    // Least recently used first, with stale stamps among them: a ring of queued stamps from
    // head on, in a block whose size is a power of two.
    using Queue = std::vector<Stamped, LargeTableAllocator<Stamped>>;
    Queue order;
    std::size_t head = 0;
    std::size_t queued = 0;
    uint64_t clock = 0;
    int64_t capacity;
    int64_t totalWeight = 0;
};

} // namespace orv
