#pragma once

#include <cstdint>
#include <map>

#include "svvisual/SvVisualExport.h"

namespace orv {

namespace SharedResourceManagerDetail {
// The manager's log lines, kept out of this header.
SVVISUAL_EXPORT void WarnByteSizeVaries();
SVVISUAL_EXPORT void WarnReleaseOfUnknown();
} // namespace SharedResourceManagerDetail

// One copy of a resource shared by every tile that uses it, with the references the tiles
// hold and the total size of what is held, so that a cache counts shared resources once
// against its budget. A tile takes one reference per use (acquire, or add on a miss) and
// releases exactly those; the resource goes with its last reference. No lock of its own.
template <class ResourceID, class Resource> class SharedResourceManager {
public:
    struct Entry {
        Resource value{};
        int32_t refCount = 0;
        uint32_t byteSize = 0;
    };

    // On a hit takes a reference and sets out; on a miss leaves out alone.
    bool acquire(Resource& out, const ResourceID& id) {
        const auto it = m_resources.find(id);
        if (it == m_resources.end())
            return false;
        ++it->second.refCount;
        out = it->second.value;
        return true;
    }

    // Takes a reference; the first stores the resource and charges its size. Later adds keep
    // the first resource and size.
    void add(const ResourceID& id, const Resource& resource, uint32_t byteSize) {
        Entry& entry = m_resources[id];
        if (entry.refCount++ == 0) {
            entry.byteSize = byteSize;
            entry.value = resource;
            m_totalByteSize += byteSize;
        } else if (byteSize != entry.byteSize) {
            SharedResourceManagerDetail::WarnByteSizeVaries();
        }
    }

    // Drops a reference; the last one removes the resource and its size.
    void release(const ResourceID& id) {
        const auto it = m_resources.find(id);
        if (it == m_resources.end()) {
            SharedResourceManagerDetail::WarnReleaseOfUnknown();
            return;
        }
        if (it->second.refCount <= 1) {
            m_totalByteSize -= it->second.byteSize;
            m_resources.erase(it);
            return;
        }
        --it->second.refCount;
    }

    // Looks up without taking a reference; an empty resource when not held.
    Resource find(const ResourceID& id) const {
        const auto it = m_resources.find(id);
        return it == m_resources.end() ? Resource() : it->second.value;
    }

    uint64_t totalByteSize() const { return m_totalByteSize; }

private:
    uint64_t m_totalByteSize = 0;
    std::map<ResourceID, Entry> m_resources;
};

} // namespace orv
