// The ground picking cache: recency order, cost accounting and eviction.

#include <gtest/gtest.h>

#include <string>

#include "svgenerator/BVHCacheEntry.h"
#include "svgenerator/LRUCache.h"

namespace lru_cache_test {

using orv::TileCoords;

TEST(LRUCache, GroundCacheEvictsTheLeastRecentlyUsedOfTwentyOneTiles) {
    auto cache = orv::CreateGroundBVHCache();
    for (int i = 0; i < 20; ++i)
        cache->insert(TileCoords(5, i, 0), orv::BVHCacheEntry(), 1);
    // Using tile 0 makes tile 1 the oldest.
    orv::BVHCacheEntry e;
    // The lookup counts as a use and moves tile 0 to the newest place.
    ASSERT_TRUE(cache->lookup(TileCoords(5, 0, 0), e));
    // The 21st entry of cost 1 is one too many, so exactly one tile leaves and the size stays 20.
    cache->insert(TileCoords(5, 20, 0), orv::BVHCacheEntry(), 1);
    EXPECT_EQ(cache->size(), 20u);
    EXPECT_TRUE(cache->contains(TileCoords(5, 0, 0)));
    EXPECT_FALSE(cache->contains(TileCoords(5, 1, 0)));
    EXPECT_TRUE(cache->contains(TileCoords(5, 20, 0)));
}

TEST(LRUCache, ReinsertReplacesValueAndCost) {
    orv::LRUCache<int, std::string> cache(5);
    cache.insert(1, "a", 2);
    cache.insert(2, "b", 2);
    // The old cost must go with the old value: counting both would make 2 + 2 + 3 = 7, over the
    // capacity of 5, and push out key 2 too early.
    cache.insert(1, "A", 3); // total 5: nothing evicted, 1 now newest
    std::string v;
    ASSERT_TRUE(cache.lookup(1, v));
    EXPECT_EQ(v, "A");
    // Asking with contains does not count as a use: key 2 is still the oldest for the next insert.
    EXPECT_TRUE(cache.contains(2));
    cache.insert(3, "c", 1); // total 6: the oldest (2) goes
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(1));
    EXPECT_TRUE(cache.contains(3));
}

TEST(LRUCache, ClearForgetsEverythingAndAnEntryDearerThanTheCapacityIsNotKept) {
    orv::LRUCache<int, int> cache(3);
    cache.insert(1, 10, 1);
    cache.clear();
    int v = 0;
    EXPECT_FALSE(cache.lookup(1, v));
    EXPECT_EQ(cache.size(), 0u);
    cache.insert(2, 20, 4);
    EXPECT_EQ(cache.size(), 0u);
    // A cost equal to the capacity fits. This also shows that clear reset the total, since a
    // leftover 1 would make 4.
    cache.insert(3, 30, 3);
    EXPECT_TRUE(cache.lookup(3, v));
    EXPECT_EQ(v, 30);
}

} // namespace lru_cache_test
