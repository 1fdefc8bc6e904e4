#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

namespace orv {

// Where a key's probe starts in a FlatHashMap with this hash, as a fraction of the table: the
// slot is its top bits. Fibonacci hashing spreads hashes that vary only in their low bits
// (integers hash to themselves) over the top bits.
template <class Hash, class Key> uint64_t FlatHashOrder(const Key& key) {
    return uint64_t(Hash()(key)) * 0x9E3779B97F4A7C15ull;
}

// A hash map whose entries live in one array (open addressing, linear probing), for the
// renderer's per-tile tables: the frame step looks up every tile of the front in several of them,
// and a node per entry would cost a cache miss per hop and an allocation per tile. The table is
// at most three quarters full: the frame step sweeps the large tables in their own order (see
// below), where a table of half the memory means half the memory traffic, while a miss near
// three quarters full runs some eight slots (several cache lines). Look-ups that miss in random
// order pay for that; the sweeps read those slots anyway. Entries move when the table grows or
// an entry is erased, so neither pointers to values nor the visiting order survive an insertion
// or an erasure.
//
// An entry's slot follows FlatHashOrder: visiting keys in increasing order of it sweeps every
// table with the same hash from its start to its end, whatever their sizes.
template <class Key, class Value, class Hash = std::hash<Key>> class FlatHashMap {
public:
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }

    Value* find(const Key& key) {
        const std::size_t i = locate(key);
        return i == npos ? nullptr : &m_slots[i].value;
    }
    const Value* find(const Key& key) const {
        const std::size_t i = locate(key);
        return i == npos ? nullptr : &m_slots[i].value;
    }
    bool contains(const Key& key) const { return locate(key) != npos; }

    // Starts loading the key's first slot into the CPU caches, so that a walk that knows its
    // next keys can overlap their memory latencies.
    void prefetch(const Key& key) const {
        if (m_slots.empty())
            return;
        const char* slot = reinterpret_cast<const char*>(&m_slots[home(key)]);
        __builtin_prefetch(slot);
        __builtin_prefetch(slot + sizeof(Slot) - 1);
    }

    // The key's value, default-made when the key is new.
    Value& operator[](const Key& key) { return *tryEmplace(key).first; }

    // The key's value and whether it was inserted (default-made) by this call.
    std::pair<Value*, bool> tryEmplace(const Key& key) {
        const std::size_t found = locate(key);
        if (found != npos)
            return {&m_slots[found].value, false};
        if (4 * (count + 1) > 3 * m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = home(key);
        while (m_slots[i].used)
            i = (i + 1) & mask;
        m_slots[i].used = true;
        m_slots[i].key = key;
        m_slots[i].value = Value();
        ++count;
        return {&m_slots[i].value, true};
    }

    bool erase(const Key& key) {
        std::size_t i = locate(key);
        if (i == npos)
            return false;
        // Backward shift: later entries of the probe run move into the hole when their own
        // start lies at or before it, so look-ups never need tombstones.
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t j = (i + 1) & mask; m_slots[j].used; j = (j + 1) & mask) {
            const std::size_t start = home(m_slots[j].key);
            if (((j - start) & mask) >= ((j - i) & mask)) {
                m_slots[i].key = std::move(m_slots[j].key);
                m_slots[i].value = std::move(m_slots[j].value);
                i = j;
            }
        }
        m_slots[i].used = false;
        m_slots[i].key = Key();
        m_slots[i].value = Value();
        --count;
        return true;
    }

    void clear() {
        m_slots.clear();
        count = 0;
    }

    // Forgets every entry but keeps the table, for a map filled again and again to about the
    // same size (a frame's scratch index): no allocation and no growth on the way up. A table
    // far larger than what it held goes, as clear does.
    void reset() {
        if (m_slots.size() > 64 && 8 * count < m_slots.size()) {
            clear();
            return;
        }
        for (Slot& slot : m_slots)
            if (slot.used)
                slot = Slot();
        count = 0;
    }

    // f(const Key&, Value&) for every entry, in slot order; f must not insert or erase.
    template <class F> void forEach(F&& f) {
        for (Slot& slot : m_slots)
            if (slot.used)
                f(const_cast<const Key&>(slot.key), slot.value);
    }
    template <class F> void forEach(F&& f) const {
        for (const Slot& slot : m_slots)
            if (slot.used)
                f(slot.key, slot.value);
    }

private:
    static constexpr std::size_t npos = ~std::size_t(0);

    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    std::size_t home(const Key& key) const {
        return std::size_t(FlatHashOrder<Hash>(key) >> shift);
    }

    std::size_t locate(const Key& key) const {
        if (count == 0)
            return npos;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.used)
                return npos;
            if (slot.key == key)
                return i;
        }
    }

    void grow() {
        Slots old(m_slots.empty() ? 16 : 2 * m_slots.size());
        old.swap(m_slots);
        unsigned bits = 0;
        while ((std::size_t(1) << bits) < m_slots.size())
            ++bits;
        shift = 64 - bits;
        const std::size_t mask = m_slots.size() - 1;
        for (Slot& entry : old) {
            if (!entry.used)
                continue;
            std::size_t i = home(entry.key);
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i].used = true;
            m_slots[i].key = std::move(entry.key);
            m_slots[i].value = std::move(entry.value);
        }
    }

    using Slots = std::vector<Slot, LargeTableAllocator<Slot>>;
    Slots m_slots;
    std::size_t count = 0;
    unsigned shift = 64;
};

} // namespace orv
