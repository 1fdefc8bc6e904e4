#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "svcore/files/PathResolver.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class IImage;

// Thread-safe cache of decoded texture images (RGBA) by texture name, resolved against a
// folder list. The least recently used images go when all cached images together exceed the
// capacity in bytes. Files are decoded outside the lock.
class SVMESHBASE_EXPORT TextureCache {
public:
    TextureCache(const PathResolver& resolver, unsigned capacity);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The image, or empty for an empty name, a name no folder resolves or a file that does
    // not decode (remembered: it is not tried again while cached). Shared and read-only.
    std::shared_ptr<IImage> acquireTexture(const std::wstring& name);

private:
    struct Entry {
        std::shared_ptr<IImage> image;
        std::uint64_t stamp = 0;
    };

    void updateLRUEntry(const std::wstring& name, Entry& entry);
    void store(const std::wstring& name, const std::shared_ptr<IImage>& image);

    std::mutex m_lock;
    std::uint64_t m_useCounter = 0;
    std::map<std::wstring, Entry> m_entries;
    std::set<std::pair<std::uint64_t, std::wstring>> m_recency;
    std::set<std::wstring> m_loading;
    std::uint64_t m_capacity;
    std::uint64_t m_usedBytes = 0;
    PathResolver m_resolver;
};

} // namespace orv
