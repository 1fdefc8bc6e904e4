/*
 * Checks an image cache with a byte budget by writing small DDS files, loading them by name, then
 * deleting or overwriting the files. Once a file is gone or changed, what the cache still returns
 * shows whether it answered from memory or from disk. Each test gets its own directory and
 * resolver from the fixture and builds its own cache.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "MeshTestSupport.h"
#include "svcore/files/PathResolver.h"
#include "svmeshbase/TextureCache.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace texture_cache_test {

using orv::TextureCache;

namespace {

class TextureCacheTest : public ::testing::Test {
protected:
    TextureCacheTest() { m_resolver.push(m_dir.wpath()); }
    // A 5 x 2 image: 40 bytes as RGBA.
    void Write(const std::string& name, unsigned char value = 10) {
        // All three colour channels get the same value, so a check of one channel byte does not
        // depend on channel order.
        meshtest::WriteDds(m_dir.sub(name), 5, 2, value, value, value);
    }
    void Remove(const std::string& name) { std::filesystem::remove(m_dir.sub(name)); }

    svtest::TempDir m_dir{"texcache"};
    orv::PathResolver m_resolver;
};

TEST_F(TextureCacheTest, LeastRecentlyUsedImageGoesFirst) {
    for (const char* name : {"a.dds", "b.dds", "c.dds"})
        Write(name);
    TextureCache cache(m_resolver, 100);
    auto a = cache.acquireTexture(L"a.dds");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->format(), orv::IImage::RGBA);
    EXPECT_EQ(a->sizeInBytes(), 40u);
    ASSERT_TRUE(cache.acquireTexture(L"b.dds"));
    EXPECT_EQ(cache.acquireTexture(L"a.dds"), a); // from the cache, and now most recent
    ASSERT_TRUE(cache.acquireTexture(L"c.dds"));  // 120 bytes: b goes
    // With the files gone, a hit can only come from memory, and b, which was dropped, can no
    // longer be loaded.
    for (const char* name : {"a.dds", "b.dds", "c.dds"})
        Remove(name);
    EXPECT_EQ(cache.acquireTexture(L"a.dds"), a);
    EXPECT_TRUE(cache.acquireTexture(L"c.dds"));
    EXPECT_FALSE(cache.acquireTexture(L"b.dds"));
}

TEST_F(TextureCacheTest, CapacityZeroKeepsNothing) {
    Write("a.dds");
    TextureCache cache(m_resolver, 0);
    // An image larger than the whole budget is still handed to the caller, but the next request
    // needs the file again.
    EXPECT_TRUE(cache.acquireTexture(L"a.dds"));
    Remove("a.dds");
    EXPECT_FALSE(cache.acquireTexture(L"a.dds"));
    EXPECT_FALSE(cache.acquireTexture(L""));
}

TEST_F(TextureCacheTest, MissingAndCorruptFiles) {
    TextureCache cache(m_resolver, 1000);
    meshtest::LogCapture log;
    EXPECT_FALSE(cache.acquireTexture(L"missing.dds"));
    Write("missing.dds"); // looked up again: nothing was cached
    EXPECT_TRUE(cache.acquireTexture(L"missing.dds"));
    EXPECT_TRUE(log.warnings().empty());

    svtest::WriteText(m_dir.sub("broken.dds"), "not a dds at all");
    EXPECT_FALSE(cache.acquireTexture(L"broken.dds"));
    EXPECT_EQ(log.warnings(), (std::vector<std::string>{"Failed to open image file: broken.dds"}));
    Write("broken.dds"); // a DDS under that name now, but the failure is remembered
    EXPECT_FALSE(cache.acquireTexture(L"broken.dds"));
    EXPECT_EQ(log.warnings().size(), 1u);
}

TEST_F(TextureCacheTest, ManyThreadsShareOneDecodedImage) {
    for (int i = 0; i < 6; ++i)
        Write("t" + std::to_string(i) + ".dds", static_cast<unsigned char>(i * 20));
    TextureCache cache(m_resolver, 160); // room for four of the six
    std::atomic<int> wrong{0};
    svtest::OnThreads(8, [&](int t) {
        for (int i = 0; i < 60; ++i) {
            const int k = (t + i) % 6;
            auto image = cache.acquireTexture(L"t" + std::to_wstring(k) + L".dds");
            // Byte 4 starts the second pixel at 4 bytes per pixel. Image k was filled with k * 20,
            // so image 3 must read 60.
            if (!image || image->lineData(1, 0)[4] != k * 20)
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

} // namespace texture_cache_test
