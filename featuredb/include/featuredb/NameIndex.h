#pragma once

#include "featuredb/FeatureDbExport.h"

#include <atomic>
#include <utility>
#include <vector>

namespace fdo {

// Lookup of members by name: sixteen buckets chosen by the low four bits of
// the first character, and the last hit remembered, so that repeated lookups
// and lookups in member order find their entry at the first comparison.
// Holds the addresses of names owned by its definition. Lookups may run on several threads
// at once (a model's schema serves every worker): the remembered hit is atomic, and a pair
// of bucket and position written by two threads only moves where a search starts.
class FEATUREDB_EXPORT NameIndex {
public:
    NameIndex() = default;
    NameIndex(const NameIndex& other);
    NameIndex& operator=(const NameIndex& other);
    // Names in member order; their addresses must outlive the index.
    void Build(const wchar_t* const* names, int count);
    void Clear();
    // Member index of the exactly equal name, or -1.
    int Find(const wchar_t* name) const;

private:
    static int BucketOf(const wchar_t* name);

    std::vector<std::pair<const wchar_t*, int>> m_buckets[16];
    bool m_built = false;
    mutable std::atomic<int> m_lastBucket{0};
    mutable std::atomic<int> m_lastPos{0};
};

} // namespace fdo
