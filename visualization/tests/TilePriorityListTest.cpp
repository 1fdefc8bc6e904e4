#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "svvisual/TileCacheRenderer/LODRenderer/TilePriorityList.h"

namespace tile_priority_list_test {

using orv::TileCoords;
using orv::TileID;
using orv::TilePriorityList;

namespace {

TileID Key(int64_t set, int level, int row, int column) {
    return TileID(TileCoords(level, row, column), set);
}

// Empties the list from the low end.
std::vector<std::pair<TileID, uint64_t>> Drain(TilePriorityList& list) {
    std::vector<std::pair<TileID, uint64_t>> out;
    while (list.size() != 0) {
        TileID tile;
        uint64_t priority = 0;
        EXPECT_TRUE(list.lowestTile(tile));
        EXPECT_TRUE(list.lowestPriority(priority));
        out.emplace_back(tile, priority);
        list.removeLowest();
    }
    return out;
}

} // namespace

TEST(TilePriorityList, EmptyListAnswersNothing) {
    TilePriorityList list;
    TileID tile = Key(3, 1, 2, 3);
    uint64_t priority = 77;
    EXPECT_FALSE(list.lowestTile(tile));
    EXPECT_FALSE(list.lowestPriority(priority));
    EXPECT_EQ(tile, Key(3, 1, 2, 3));
    EXPECT_EQ(priority, 77u);
    list.removeLowest();
    EXPECT_EQ(list.size(), 0u);
}

TEST(TilePriorityList, LowestFirstTiesInTileOrder) {
    TilePriorityList list;
    // Same priority: tile-set id first (signed), then row, column, level.
    list.setPriority(Key(2, 0, 0, 0), 5);
    list.setPriority(Key(1, 3, 1, 0), 5);
    list.setPriority(Key(1, 1, 0, 7), 5);
    list.setPriority(Key(-4, 9, 9, 9), 5);
    list.setPriority(Key(1, 0, 1, 0), 5);
    // Unsigned priorities: the largest value comes last.
    list.setPriority(Key(0, 0, 0, 0), UINT64_MAX);
    list.setPriority(Key(9, 0, 0, 0), 4);
    EXPECT_EQ(list.size(), 7u);
    const std::vector<std::pair<TileID, uint64_t>> want = {
        {Key(9, 0, 0, 0), 4},          {Key(-4, 9, 9, 9), 5}, {Key(1, 1, 0, 7), 5},
        {Key(1, 0, 1, 0), 5},          {Key(1, 3, 1, 0), 5},  {Key(2, 0, 0, 0), 5},
        {Key(0, 0, 0, 0), UINT64_MAX},
    };
    EXPECT_EQ(Drain(list), want);
}

TEST(TilePriorityList, SettingAgainMovesTheTile) {
    TilePriorityList list;
    const TileID a = Key(1, 0, 0, 0), b = Key(1, 0, 0, 1);
    list.setPriority(a, 5);
    list.setPriority(a, 9);
    list.setPriority(b, 7);
    EXPECT_EQ(list.size(), 2u);
    TileID lowest;
    ASSERT_TRUE(list.lowestTile(lowest));
    EXPECT_EQ(lowest, b);

    // The same priority again changes nothing; moving down works as well.
    list.setPriority(b, 7);
    list.setPriority(a, 1);
    EXPECT_EQ(list.size(), 2u);
    const std::vector<std::pair<TileID, uint64_t>> want = {{a, 1}, {b, 7}};
    EXPECT_EQ(Drain(list), want);
}

TEST(TilePriorityList, RemovedTilesComeBackFresh) {
    TilePriorityList list;
    const TileID a = Key(1, 0, 0, 0), b = Key(1, 0, 0, 1);
    list.setPriority(a, 3);
    list.setPriority(b, 8);
    list.removeLowest(); // a
    EXPECT_EQ(list.size(), 1u);
    list.setPriority(a, 10);
    EXPECT_EQ(list.size(), 2u);
    const std::vector<std::pair<TileID, uint64_t>> want = {{b, 8}, {a, 10}};
    EXPECT_EQ(Drain(list), want);
}

TEST(TilePriorityList, CopiesAreIndependent) {
    TilePriorityList list;
    list.setPriority(Key(1, 0, 0, 0), 3);
    TilePriorityList copy = list;
    copy.setPriority(Key(1, 0, 0, 0), 30);
    copy.setPriority(Key(1, 0, 0, 1), 2);
    uint64_t p = 0;
    ASSERT_TRUE(list.lowestPriority(p));
    EXPECT_EQ(p, 3u);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_TRUE(copy.lowestPriority(p));
    EXPECT_EQ(p, 2u);
    EXPECT_EQ(copy.size(), 2u);
}

TEST(TilePriorityList, EvictionUpToTheCurrentFrame) {
    // The owners' pattern: evict the least recently needed, never a tile of this frame.
    TilePriorityList list;
    const uint64_t frame = 12;
    list.setPriority(Key(1, 0, 0, 0), 10);
    list.setPriority(Key(1, 0, 0, 1), frame);
    list.setPriority(Key(1, 0, 0, 2), 11);
    std::vector<TileID> evicted;
    uint64_t lowest = 0;
    while (list.size() != 0 && list.lowestPriority(lowest) && lowest != frame) {
        TileID tile;
        list.lowestTile(tile);
        list.removeLowest();
        evicted.push_back(tile);
    }
    EXPECT_EQ(evicted, (std::vector<TileID>{Key(1, 0, 0, 0), Key(1, 0, 0, 2)}));
    EXPECT_EQ(list.size(), 1u);
}

} // namespace tile_priority_list_test
