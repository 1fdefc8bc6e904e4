// The frame step's sort by table order, checked against the standard library's sort of the same
// values with the same order: around the sizes where it changes its way of working, for spread
// keys, for keys that share their top bytes, and for equal keys that the tie order decides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "svvisual/TileCacheRenderer/Misc/SpreadKeySort.h"

namespace spread_key_sort_test {

namespace {

struct Item {
    uint64_t key = 0;
    int tie = 0;
    int payload = 0; // tells apart items that the order takes as equal
};

bool KeyThenTie(const Item& a, const Item& b) {
    return a.key != b.key ? a.key < b.key : a.tie < b.tie;
}

// Sorts by key and then tie, and says how many times the sort read a key.
std::size_t SortCountingReads(std::vector<Item>& items) {
    std::size_t reads = 0;
    orv::SortBySpreadKey(
        items,
        [&](const Item& item) {
            ++reads;
            return item.key;
        },
        [](const Item& a, const Item& b) { return a.tie < b.tie; });
    return reads;
}

enum class Keys {
    Spread,    // every bit random
    SharedTop, // only the low 40 bits vary: one group for the distribution
    FewValues, // eight distinct keys: long runs that the tie order sorts
};

std::vector<Item> MakeItems(std::size_t n, Keys kind, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        Item& item = items[i];
        switch (kind) {
        case Keys::Spread:
            item.key = random();
            break;
        case Keys::SharedTop:
            item.key = random() & ((uint64_t(1) << 40) - 1);
            break;
        case Keys::FewValues:
            item.key = (random() % 8) * 0x2000000000000001ull;
            break;
        }
        item.tie = int(random() % 1000);
        item.payload = int(i);
    }
    return items;
}

TEST(SortBySpreadKey, GivesTheOrderOfAStandardSortOfTheSameValues) {
    struct Case {
        std::size_t n;
        Keys kind;
    };
    // 256 is where the distribution starts; 65 537 needs three bytes of the key.
    const Case cases[] = {{0, Keys::Spread},       {1, Keys::Spread},       {255, Keys::Spread},
                          {256, Keys::Spread},     {257, Keys::FewValues},  {4000, Keys::Spread},
                          {4000, Keys::SharedTop}, {4000, Keys::FewValues}, {65537, Keys::Spread},
                          {70000, Keys::Spread}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        std::vector<Item> sorted = MakeItems(c.n, c.kind, seed++);
        std::vector<Item> expected = sorted;
        std::stable_sort(expected.begin(), expected.end(), KeyThenTie);
        orv::SortBySpreadKey(
            sorted, [](const Item& item) { return item.key; },
            [](const Item& a, const Item& b) { return a.tie < b.tie; });
        ASSERT_EQ(sorted.size(), expected.size());
        // Items the order takes as equal may come in any order, but every item stays.
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(sorted[i].key, expected[i].key) << "n " << c.n << " at " << i;
            ASSERT_EQ(sorted[i].tie, expected[i].tie) << "n " << c.n << " at " << i;
        }
        std::vector<int> payloads;
        for (const Item& item : sorted)
            payloads.push_back(item.payload);
        std::sort(payloads.begin(), payloads.end());
        for (std::size_t i = 0; i < payloads.size(); ++i)
            ASSERT_EQ(payloads[i], int(i)) << "n " << c.n;
    }
}

TEST(SortBySpreadKey, DistributesByTheTopBytesSoThatTheWorkStaysLinear) {
    // Each byte of the key decides in its own pass: a pass that took the wrong byte, or the
    // bytes in the wrong order, leaves the values far out of order, and the final insertion
    // sort, which keeps the result right whatever came before, then takes quadratic time.
    // The key is read a bounded number of times per value only when the passes did their part.
    std::vector<Item> items;
    for (int i = 0; i < 600; ++i) {
        Item item;
        item.key = (uint64_t(599 - i) % 256) << 56 | (uint64_t(i) % 7) << 48 | uint64_t(i);
        item.payload = i;
        items.push_back(item);
    }
    std::vector<Item> expected = items;
    std::sort(expected.begin(), expected.end(), KeyThenTie);
    std::size_t reads = SortCountingReads(items);
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i].payload, expected[i].payload) << i;
    // One pass of two reads (600 values need one byte of the key), then about two reads a
    // value in the insertion sort.
    EXPECT_LE(reads, 10 * items.size());

    std::vector<Item> spread = MakeItems(70000, Keys::Spread, 99);
    reads = SortCountingReads(spread);
    EXPECT_TRUE(std::is_sorted(spread.begin(), spread.end(), KeyThenTie));
    EXPECT_LE(reads, 12 * spread.size());
}

// Keys that share their top bytes leave one large group after the distribution; an insertion
// sort over it would read the keys about n * n / 2 times. The sort must stay near n log n.
TEST(SortBySpreadKey, KeysThatAreNotSpreadStillSortInComparisonSortTime) {
    for (const Keys kind : {Keys::SharedTop, Keys::FewValues}) {
        std::vector<Item> items = MakeItems(20000, kind, 7);
        std::size_t reads = SortCountingReads(items);
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), KeyThenTie));
        // log2(20 000) is about 14.3: two reads a comparison of a comparison sort, the passes
        // and the insertion sort's moves before it gives up.
        EXPECT_LE(reads, 80 * items.size());
    }
}

// The frame step keeps the working memory from one sort to the next: whatever a larger or a
// smaller sort left in it must not reach the result.
TEST(SortBySpreadKey, WorkingMemoryKeptBetweenSortsLeavesNoTrace) {
    std::vector<Item> scratch;
    unsigned seed = 40;
    for (const std::size_t n : {std::size_t(70000), std::size_t(300), std::size_t(5000),
                                std::size_t(70000), std::size_t(0), std::size_t(257)}) {
        std::vector<Item> sorted = MakeItems(n, Keys::Spread, seed++);
        std::vector<Item> expected = sorted;
        std::sort(expected.begin(), expected.end(), KeyThenTie);
        orv::SortBySpreadKey(
            sorted, [](const Item& item) { return item.key; },
            [](const Item& a, const Item& b) { return a.tie < b.tie; }, scratch);
        ASSERT_EQ(sorted.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(sorted[i].payload, expected[i].payload) << "n " << n << " at " << i;
    }
}

} // namespace

} // namespace spread_key_sort_test
