#include "featuredb/NameIndex.h"

#include <cwchar>

namespace fdo {

int NameIndex::BucketOf(const wchar_t* name) {
    return (name && *name) ? static_cast<int>(static_cast<unsigned>(name[0]) & 0xF) : 0;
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
    m_lastBucket = 0;
    m_lastPos = 0;
}

int NameIndex::Find(const wchar_t* name) const {
    if (!m_built || !name)
        return -1;
    const int b = BucketOf(name);
    const auto& bucket = m_buckets[b];
    const int size = static_cast<int>(bucket.size());
    const int start = (b == m_lastBucket && m_lastPos < size) ? m_lastPos : 0;
    for (int k = 0; k < size; ++k) {
        int pos = start + k;
        if (pos >= size)
            pos -= size;
        if (std::wcscmp(bucket[pos].first, name) == 0) {
            m_lastBucket = b;
            m_lastPos = pos;
            return bucket[pos].second;
        }
    }
    return -1;
}

} // namespace fdo
