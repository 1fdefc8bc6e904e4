/*
 * Maps names to their positions in the array given to Build, using sixteen buckets chosen by the
 * first character. Find starts at the place of the previous hit, so looking up the same name again
 * at once takes a single comparison. After Clear and until the next Build, Find answers -1.
 */
#include "featuredb/NameIndex.h"

#include <cwchar>

namespace fdo {

int NameIndex::BucketOf(const wchar_t* name) {
    // The low four bits decide: A (0x41) and Q (0x51) share bucket 1, and a null or empty name
    // goes to bucket 0.
    return (name && *name) ? static_cast<int>(static_cast<unsigned>(name[0]) & 0xF) : 0;
}

NameIndex::NameIndex(const NameIndex& other) {
    *this = other;
}

NameIndex& NameIndex::operator=(const NameIndex& other) {
    if (this == &other)
        return *this;
    for (int b = 0; b < 16; ++b)
        m_buckets[b] = other.m_buckets[b];
    m_built = other.m_built;
    m_lastBucket.store(other.m_lastBucket.load(std::memory_order_relaxed),
                       std::memory_order_relaxed);
    m_lastPos.store(other.m_lastPos.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

void NameIndex::Build(const wchar_t* const* names, int count) {
    Clear();
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = names[i] ? names[i] : L"";
        m_buckets[BucketOf(name)].emplace_back(name, i);
    }
    m_built = true;
}

void NameIndex::Clear() {
    for (auto& bucket : m_buckets)
        bucket.clear();
    m_built = false;
    m_lastBucket.store(0, std::memory_order_relaxed);
    m_lastPos.store(0, std::memory_order_relaxed);
}

int NameIndex::Find(const wchar_t* name) const {
    if (!m_built || !name)
        return -1;
    const int b = BucketOf(name);
    const auto& bucket = m_buckets[b];
    const int size = static_cast<int>(bucket.size());
    const int lastPos = m_lastPos.load(std::memory_order_relaxed);
    // The remembered position counts only for the same bucket and within its size; from position 3
    // of 5 the loop visits 3, 4, 0, 1, 2.
    const int start =
        (b == m_lastBucket.load(std::memory_order_relaxed) && lastPos >= 0 && lastPos < size)
            ? lastPos
            : 0;
    for (int k = 0; k < size; ++k) {
        int pos = start + k;
        if (pos >= size)
            pos -= size;
        if (std::wcscmp(bucket[pos].first, name) == 0) {
            m_lastBucket.store(b, std::memory_order_relaxed);
            m_lastPos.store(pos, std::memory_order_relaxed);
            return bucket[pos].second;
        }
    }
    return -1;
}

} // namespace fdo
