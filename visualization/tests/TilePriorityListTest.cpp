#include <cstdint>
#include <iterator>
#include <map>
#include <set>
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

// The list against an ordered set of (priority, tile) and a map of each tile's priority, the
// order the list promises written out plainly, over a long run of every operation: tiles
// moved up, moved back down, set again to their own priority, set in whole lists as the
// caches set a frame's front (repeated tiles among them), handed out from the low end while
// more are set in between, and copies going their own way.
TEST(TilePriorityList, KeepsTheOrderOfAPlainOrderedSetThroughAnyRunOfOperations) {
    struct Reference {
        std::set<std::pair<uint64_t, TileID>> ordered;
        std::map<TileID, uint64_t> byTile;
        void set(const TileID& t, uint64_t p) {
            const auto found = byTile.find(t);
            if (found != byTile.end())
                ordered.erase({found->second, t});
            byTile[t] = p;
            ordered.insert({p, t});
        }
        void removeLowest() {
            if (ordered.empty())
                return;
            byTile.erase(ordered.begin()->second);
            ordered.erase(ordered.begin());
        }
    };
    const auto same = [](TilePriorityList& list, const Reference& ref) {
        if (list.size() != ref.ordered.size())
            return testing::AssertionFailure() << list.size() << " against " << ref.ordered.size();
        uint64_t p = 0;
        TileID t;
        if (list.lowestPriority(p) != !ref.ordered.empty() ||
            list.lowestTile(t) != !ref.ordered.empty())
            return testing::AssertionFailure() << "an empty list and a full one";
        if (!ref.ordered.empty() &&
            (p != ref.ordered.begin()->first || !(t == ref.ordered.begin()->second)))
            return testing::AssertionFailure()
                   << "lowest " << p << " against " << ref.ordered.begin()->first;
        return testing::AssertionSuccess();
    };
    // splitmix64: the same run everywhere.
    uint64_t state = 42;
    const auto next = [&] {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    const auto randomTile = [&] {
        return Key(int64_t(next() % 3) - 1, 4, int(next() % 8), int(next() % 8));
    };
    TilePriorityList list;
    Reference ref;
    uint64_t frame = 1;
    std::vector<TileID> front;
    for (int step = 0; step < 4000; ++step) {
        switch (next() % 8) {
        case 0:
        case 1: // one tile, at this frame, an older one or a later one
        {
            const TileID t = randomTile();
            const uint64_t p = frame + next() % 5 - 2;
            list.setPriority(t, p);
            ref.set(t, p);
        } break;
        case 2: // a tile set again to its own priority
            if (!ref.byTile.empty()) {
                auto it = ref.byTile.begin();
                std::advance(it, next() % ref.byTile.size());
                list.setPriority(it->first, it->second);
            }
            break;
        case 3: // a frame's front, often the last one again
        case 4:
            ++frame;
            if (front.empty() || next() % 3 == 0) {
                front.clear();
                const std::size_t n = next() % 40;
                for (std::size_t i = 0; i < n; ++i)
                    front.push_back(randomTile());
            }
            list.setPriority(front, frame);
            for (const TileID& t : front)
                ref.set(t, frame);
            break;
        case 5:
        case 6: // eviction from the low end, a few at a time
            for (uint64_t k = next() % 4; k > 0; --k) {
                list.removeLowest();
                ref.removeLowest();
            }
            break;
        case 7: { // a copy goes its own way; the original is unchanged by it
            TilePriorityList copy = list;
            copy.setPriority(randomTile(), frame + 100);
            copy.removeLowest();
            break;
        }
        }
        ASSERT_TRUE(same(list, ref)) << "step " << step;
    }
    // The rest comes out in the reference's order.
    std::vector<std::pair<TileID, uint64_t>> want;
    for (const auto& e : ref.ordered)
        want.emplace_back(e.second, e.first);
    EXPECT_EQ(Drain(list), want);
}

} // namespace tile_priority_list_test
