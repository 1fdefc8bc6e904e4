/*
 * Keeps a bounded set of values in two maps that mirror each other: one finds an entry by key, the
 * other orders the keys by stamp, so its first element is the next to evict. Stamps come from a
 * counter that grows with each use, which keeps them unique. Both maps, the cost total and the
 * counter change together under one mutex.
 */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace orv {

// A cost-bounded cache that forgets the entries used least recently. Every lookup and
// insertion renews an entry's stamp; insertions evict the oldest stamps while the summed cost
// exceeds the capacity. All operations lock the cache, so generation tasks share one instance.
template <typename Key, typename Value> class LRUCache {
public:
    explicit LRUCache(int64_t capacity) : m_capacity(capacity) {}
    LRUCache(const LRUCache&) = delete;
    LRUCache& operator=(const LRUCache&) = delete;

    // On a miss the caller's value stays untouched; on a hit it is assigned under the lock.
    bool lookup(const Key& key, Value& value) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return false;
        value = it->second.value;
        renew(it);
        return true;
    }

    // With capacity 20 and cost 1 each, the 21st key brings the total to 21 and evicts one entry.
    // An entry costing more than the whole capacity evicts the others and then itself.
    void insert(const Key& key, const Value& value, int32_t cost) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            m_entries.emplace(key, Entry{value, cost, m_counter});
            m_byStamp.emplace(m_counter, key);
            m_total += cost;
            ++m_counter;
        } else {
            // Widened before subtracting, so the difference of two 32-bit costs cannot overflow.
            m_total += int64_t(cost) - it->second.cost;
            it->second.value = value;
            it->second.cost = cost;
            renew(it);
        }
        while (m_total > m_capacity && !m_byStamp.empty()) {
            auto oldest = m_byStamp.begin();
            auto victim = m_entries.find(oldest->second);
            m_total -= victim->second.cost;
            m_entries.erase(victim);
            m_byStamp.erase(oldest);
        }
    }

    void clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_entries.clear();
        m_byStamp.clear();
        m_total = 0;
        m_counter = 0;
    }

    size_t size() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_entries.size();
    }

    // Leaves the stamp alone, so asking does not protect an entry from eviction.
    bool contains(const Key& key) const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_entries.count(key) != 0;
    }

private:
    struct Entry {
        Value value;
        int32_t cost;
        int64_t stamp;
    };
    using EntryMap = std::map<Key, Entry>;

    // The caller must hold the mutex. The old stamp is the key into m_byStamp, so it is erased
    // before being overwritten.
    void renew(typename EntryMap::iterator it) {
        m_byStamp.erase(it->second.stamp);
        it->second.stamp = m_counter;
        m_byStamp.emplace(m_counter, it->first);
        ++m_counter;
    }

    mutable std::mutex m_mutex;
    EntryMap m_entries;
    std::map<int64_t, Key> m_byStamp;
    int64_t m_capacity;
    int64_t m_total = 0;
    int64_t m_counter = 0;
};

} // namespace orv
