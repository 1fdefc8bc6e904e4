/*
 * Hands out decoded RGBA images by name and keeps them until their total size exceeds a byte
 * capacity, dropping the least recently used first. One mutex guards the entries, the recency
 * order, the byte count and the names being loaded, but it is released while a file is decoded.
 * Callers share ownership of an image, so it stays usable after the cache drops it.
 */
#include "svmeshbase/TextureCache.h"

#include <chrono>
#include <exception>
#include <thread>

#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {
std::uint64_t SizeOf(const std::shared_ptr<IImage>& image) {
    return image ? image->sizeInBytes() : 0;
}
} // namespace

TextureCache::TextureCache(const PathResolver& resolver, unsigned capacity)
    : m_capacity(capacity), m_resolver(resolver) {}

TextureCache::~TextureCache() = default;

// Needs the lock. The old pair must be erased before the stamp changes, as it can only be found by
// the old stamp.
void TextureCache::updateLRUEntry(const std::wstring& name, Entry& entry) {
    m_recency.erase(std::make_pair(entry.stamp, name));
    entry.stamp = m_useCounter;
    m_recency.insert(std::make_pair(entry.stamp, name));
}

std::shared_ptr<IImage> TextureCache::acquireTexture(const std::wstring& name) {
    if (name.empty())
        return nullptr;
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_useCounter;
    auto found = m_entries.find(name);
    if (found != m_entries.end()) {
        updateLRUEntry(name, found->second);
        return found->second.image;
    }
    if (m_loading.count(name)) {
        // Another thread decodes it: wait a little for its result before decoding it here.
        guard.unlock();
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            guard.lock();
            std::shared_ptr<IImage> image;
            auto entry = m_entries.find(name);
            if (!m_loading.count(name) && entry != m_entries.end()) {
                image = entry->second.image;
                updateLRUEntry(name, entry->second);
            }
            guard.unlock();
            if (image)
                return image;
        }
        guard.lock();
    }
    std::wstring path;
    m_resolver.resolve(path, name, nullptr);
    if (path.empty())
        return nullptr;
    // Marked before the lock is released, so that other threads asking for this name wait instead
    // of decoding it too.
    m_loading.insert(name);
    guard.unlock();

    std::shared_ptr<IImage> image;
    try {
        image = ImageUtil::ForceFormat(ImageUtil::Load(path, IImage::UNDEFINED), IImage::RGBA);
    } catch (...) {
        // Swallowing the exception makes sure the loading mark is removed below.
        image.reset();
    }
    if (!image)
        ORV_LOG_WARN("Failed to open image file: " << name);

    guard.lock();
    m_loading.erase(name);
    // A failed load is stored as a null image of size 0, so later requests find it without reading
    // the file again.
    store(name, image);
    return image;
}

// Under the lock.
void TextureCache::store(const std::wstring& name, const std::shared_ptr<IImage>& image) {
    auto existing = m_entries.find(name);
    if (existing != m_entries.end()) {
        // A waiting thread gave up and decoded the file as well.
        m_usedBytes -= SizeOf(existing->second.image);
        m_recency.erase(std::make_pair(existing->second.stamp, name));
    }
    Entry& entry = m_entries[name];
    entry.image = image;
    entry.stamp = m_useCounter;
    m_recency.insert(std::make_pair(entry.stamp, name));
    m_usedBytes += SizeOf(image);
    // With a capacity of 100, adding 30 to 80 gives 110, and dropping an oldest image of 20 leaves
    // 90. An image larger than the capacity empties the cache, itself included, yet the caller
    // still receives it.
    while (m_usedBytes > m_capacity && !m_recency.empty()) {
        const auto oldest = *m_recency.begin();
        m_recency.erase(m_recency.begin());
        auto victim = m_entries.find(oldest.second);
        if (victim != m_entries.end()) {
            m_usedBytes -= SizeOf(victim->second.image);
            m_entries.erase(victim);
        }
    }
}

} // namespace orv
