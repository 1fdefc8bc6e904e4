// The flat table behind the renderer's per-tile caches, and the existence record's recency
// order on top of it, each checked against a plain model over long random runs: hashes that
// pile keys onto a few home slots make long probe runs, wrap around the table's end and move
// entries on every erasure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "svvisual/TileCacheRenderer/Misc/BoundedRecencyMap.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"

namespace flat_hash_map_test {

namespace {

// Eight keys share each hash value.
struct Clumped {
    std::size_t operator()(int key) const { return std::size_t(key / 8); }
};
// Every key on the same home slot.
struct AllTheSame {
    std::size_t operator()(int) const { return 12345; }
};

template <class Hash> void CompareWithModel(unsigned seed, int keyRange, int steps) {
    orv::FlatHashMap<int, int, Hash> table;
    std::map<int, int> model;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> keys(0, keyRange - 1);
    for (int step = 0; step < steps; ++step) {
        const int key = keys(random);
        if (step % 4999 == 4998) {
            table.reset();
            model.clear();
            continue;
        }
        switch (random() % 3) {
        case 0:
            table[key] = step;
            model[key] = step;
            break;
        case 1:
            ASSERT_EQ(table.erase(key), model.erase(key) == 1) << "step " << step;
            break;
        default: {
            const int* found = table.find(key);
            const auto expected = model.find(key);
            ASSERT_EQ(found != nullptr, expected != model.end()) << "step " << step;
            if (found) {
                ASSERT_EQ(*found, expected->second) << "step " << step;
            }
        }
        }
        ASSERT_EQ(table.size(), model.size());
    }
    std::map<int, int> seen;
    table.forEach([&](const int& key, const int& value) { seen[key] = value; });
    EXPECT_EQ(seen, model);
    for (int key = 0; key < keyRange; ++key)
        EXPECT_EQ(table.contains(key), model.count(key) == 1) << key;
}

TEST(FlatHashMap, AgreesWithAnOrderedMapOverLongRandomRuns) {
    CompareWithModel<std::hash<int>>(1, 5000, 40000);
    CompareWithModel<Clumped>(2, 2000, 30000);
    CompareWithModel<AllTheSame>(3, 60, 3000);
}

TEST(FlatHashMap, TablesLargerThanAHugePageKeepEveryEntryThroughGrowthAndErasures) {
    // 400 000 entries of 12 bytes outgrow 2 MiB twice over, so the table moves between mapped
    // blocks of its own several times.
    constexpr int kKeys = 400000;
    orv::FlatHashMap<int, int> table;
    for (int key = 0; key < kKeys; ++key)
        table[key * 7] = key;
    for (int key = 0; key < kKeys; key += 3)
        ASSERT_TRUE(table.erase(key * 7)) << key;
    std::size_t left = 0;
    for (int key = 0; key < kKeys; ++key) {
        const int* found = table.find(key * 7);
        if (key % 3 == 0) {
            ASSERT_EQ(found, nullptr) << key;
        } else {
            ASSERT_NE(found, nullptr) << key;
            ASSERT_EQ(*found, key);
            ++left;
        }
        ASSERT_EQ(table.find(key * 7 + 1), nullptr) << key;
    }
    EXPECT_EQ(table.size(), left);
}

TEST(FlatHashMap, ClearAndResetForgetEverythingAndTheTableIsUsableAgain) {
    using Table = orv::FlatHashMap<int, int, Clumped>;
    // Reset keeps a table that was well used and drops one far larger than its entries.
    for (const int kept : {100, 3}) {
        for (void (Table::*forget)() : {&Table::clear, &Table::reset}) {
            SCOPED_TRACE(kept);
            Table table;
            for (int key = 0; key < 100; ++key)
                table[key] = key;
            for (int key = kept; key < 100; ++key)
                table.erase(key);
            (table.*forget)();
            EXPECT_TRUE(table.empty());
            for (int key = 0; key < 100; ++key)
                ASSERT_EQ(table.find(key), nullptr) << key;
            EXPECT_FALSE(table.erase(5));
            EXPECT_TRUE(table.tryEmplace(5).second);
            EXPECT_FALSE(table.tryEmplace(5).second);
            EXPECT_EQ(table.size(), 1u);
            int visited = 0;
            table.forEach([&](const int& key, int&) {
                EXPECT_EQ(key, 5);
                ++visited;
            });
            EXPECT_EQ(visited, 1);
        }
    }
}

// Least recently used first, by a list of (key, weight) in recency order.
class RecencyModel {
public:
    explicit RecencyModel(int64_t capacity) : capacity(capacity) {}
    void put(int key, uint32_t weight) {
        drop(key);
        order.push_back({key, weight});
        int64_t total = 0;
        for (const auto& entry : order)
            total += entry.second;
        while (total > capacity && !order.empty()) {
            total -= order.front().second;
            order.erase(order.begin());
        }
    }
    bool get(int key) {
        const auto it = find(key);
        if (it == order.end())
            return false;
        const auto entry = *it;
        order.erase(it);
        order.push_back(entry);
        return true;
    }
    bool remove(int key) { return drop(key); }
    std::size_t size() const { return order.size(); }

private:
    std::vector<std::pair<int, uint32_t>>::iterator find(int key) {
        return std::find_if(order.begin(), order.end(),
                            [&](const std::pair<int, uint32_t>& e) { return e.first == key; });
    }
    bool drop(int key) {
        const auto it = find(key);
        if (it == order.end())
            return false;
        order.erase(it);
        return true;
    }

    int64_t capacity;
    std::vector<std::pair<int, uint32_t>> order;
};

TEST(BoundedRecencyMap, DropsInExactRecencyOrderOverLongRandomRuns) {
    // Mostly hits, as in the frame step, so that the recency queue is rebuilt many times.
    orv::BoundedRecencyMap<int, bool, Clumped> map(40);
    RecencyModel model(40);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> keys(0, 59);
    for (int step = 0; step < 20000; ++step) {
        const int key = keys(random);
        const unsigned what = random() % 10;
        bool value = false;
        if (what == 0) {
            const uint32_t weight = 1 + random() % 3;
            map.put(key, key % 2 == 0, weight);
            model.put(key, weight);
        } else if (what == 1) {
            ASSERT_EQ(map.remove(key), model.remove(key)) << "step " << step;
        } else if (what == 2) {
            // A few keys at once, some of them twice: each one as a get in turn.
            std::vector<int> batch(1 + random() % 6);
            for (int& k : batch)
                k = keys(random);
            batch.push_back(batch.front());
            std::vector<int> seen;
            map.getEach(batch, [&](std::size_t i, const bool* found) {
                seen.push_back(int(i));
                ASSERT_EQ(found != nullptr, model.get(batch[i])) << "step " << step;
                if (found) {
                    EXPECT_EQ(*found, batch[i] % 2 == 0);
                }
            });
            ASSERT_EQ(seen.size(), batch.size());
            for (std::size_t i = 0; i < seen.size(); ++i)
                ASSERT_EQ(seen[i], int(i));
        } else {
            const bool hit = model.get(key);
            ASSERT_EQ(map.get(key, value), hit) << "step " << step;
            if (hit) {
                EXPECT_EQ(value, key % 2 == 0);
            }
        }
        ASSERT_EQ(map.size(), model.size()) << "step " << step;
    }
}

} // namespace

} // namespace flat_hash_map_test
