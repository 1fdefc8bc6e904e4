/*
 * Exercises a process-wide tile locker and a region that tells which tiles its boxes touch. The
 * locker hands out shared pointers as locks: a tile stays held until the last copy goes, null
 * means busy, and the flags after the tile are wait and shared, in that order. Locks are keyed by
 * level, row and column in state common to all these tests, so a lock left behind would disturb
 * later users of the tile. The region tests compare against tile sets worked out by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "svmeshbase/TileLocker.h"
#include "svmeshbase/TileSetRegion.h"
#include "svtest/Threads.h"

namespace tile_locker_test {

using orv::TileCoords;
using orv::TileLocker;

namespace {

// Each test uses tiles of its own row so that tests sharing the process-wide locker do not
// meet.
TEST(TileLocker, SharedRequestOnExclusiveTile) {
    TileLocker& locker = TileLocker::Instance();
    const TileCoords t(3, 1001, 7);
    auto exclusive = locker.lockTile(t, false, false);
    ASSERT_TRUE(exclusive);
    EXPECT_EQ(exclusive->tile(), t);
    EXPECT_FALSE(locker.lockTile(t, false, true));
    EXPECT_FALSE(locker.lockTile(t, false, false));

    std::atomic<bool> granted{false};
    auto waiter = std::async(std::launch::async, [&] {
        auto shared = locker.lockTile(t, true, true);
        granted = true;
        return shared != nullptr;
    });
    // The pause gives the waiter time to reach the lock. If it starts late, granted is still false
    // and the check holds, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(granted.load());
    exclusive.reset();
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(granted.load());
    // The waiter's lock is gone with it: the tile is free.
    EXPECT_TRUE(locker.lockTile(t, false, false));
}

TEST(TileLocker, SharedHoldersCountAndBlockExclusive) {
    TileLocker& locker = TileLocker::Instance();
    const TileCoords t(2, 1002, 0);
    auto first = locker.lockTile(t, false, true);
    auto second = locker.lockTile(t, false, true);
    ASSERT_TRUE(first && second);
    // Also the caller's own shared lock makes an exclusive request busy: no upgrade.
    EXPECT_FALSE(locker.lockTile(t, false, false));
    first.reset();
    EXPECT_FALSE(locker.lockTile(t, false, false));
    auto copy = second;
    second.reset();
    EXPECT_FALSE(locker.lockTile(t, false, false)); // one copy keeps it held
    copy.reset();
    EXPECT_TRUE(locker.lockTile(t, false, false));
}

TEST(TileLocker, CoordinatesAloneIdentifyATileAndInvalidLevelIsAKey) {
    TileLocker& locker = TileLocker::Instance();
    // Two tile sets locking the same coordinates exclude each other.
    auto setA = locker.lockTile(TileCoords(5, 1003, 9), false, false);
    EXPECT_FALSE(locker.lockTile(TileCoords(5, 1003, 9), false, true));
    EXPECT_TRUE(locker.lockTile(TileCoords(6, 1003, 9), false, false));
    auto invalid = locker.lockTile(TileCoords(-1, 1003, 0), false, false);
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(locker.lockTile(TileCoords(-1, 1003, 0), false, true));
}

TEST(TileLocker, LockOutlivesItsLocker) {
    std::shared_ptr<TileLocker::Lock> lock;
    {
        // Copies of the locker must share their lock state: a lock taken through this copy still
        // blocks the instance after the copy is destroyed.
        TileLocker copy = TileLocker::Instance();
        lock = copy.lockTile(TileCoords(1, 1004, 1), false, false);
    }
    ASSERT_TRUE(lock);
    EXPECT_FALSE(TileLocker::Instance().lockTile(TileCoords(1, 1004, 1), false, true));
    lock.reset();
    EXPECT_TRUE(TileLocker::Instance().lockTile(TileCoords(1, 1004, 1), false, false));
}

TEST(TileLocker, InstanceIsOneUnderRacingThreads) {
    std::vector<TileLocker*> seen(8);
    std::atomic<int> ready{0};
    svtest::OnThreads(8, [&](int t) {
        ++ready;
        // Spinning until all eight have arrived makes the calls to Instance() start close
        // together. Each thread writes just its own slot of seen, so the vector needs no mutex.
        while (ready.load() < 8) {
        }
        seen[t] = &TileLocker::Instance();
    });
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
}

// Eight threads take shared and exclusive locks on four tiles, waiting and not waiting, and
// check from inside the locks that readers and writers never meet.
TEST(TileLocker, EightThreadsKeepReadersAndWritersApart) {
    TileLocker& locker = TileLocker::Instance();
    struct TileState {
        std::atomic<int> readers{0};
        std::atomic<int> writers{0};
    };
    TileState state[4];
    std::atomic<int> violations{0}, busyAnswers{0};
    svtest::OnThreads(8, [&](int t) {
        for (int i = 0; i < 300; ++i) {
            // Two of three requests are shared, and even rounds wait. A thread holds one lock at a
            // time, so waiting cannot form a cycle.
            const int k = (t + i) % 4;
            const TileCoords tile(4, 1005, k);
            const bool shared = (t + i) % 3 != 0;
            const bool wait = i % 2 == 0;
            auto lock = locker.lockTile(tile, wait, shared);
            if (!lock) {
                ++busyAnswers;
                continue;
            }
            if (shared) {
                // Each side raises its own counter before it reads the other's, so if a reader and
                // a writer overlap, at least one of them sees the other. The yield widens the
                // window for such a meeting. The lock is released at the end of the loop body,
                // after the counter is lowered.
                ++state[k].readers;
                if (state[k].writers.load() != 0)
                    ++violations;
                std::this_thread::yield();
                --state[k].readers;
            } else {
                if (++state[k].writers != 1 || state[k].readers.load() != 0)
                    ++violations;
                std::this_thread::yield();
                --state[k].writers;
            }
        }
    });
    EXPECT_EQ(violations.load(), 0);
    // An exclusive lock is granted only on a tile with no holder, so this shows that no thread
    // left one behind.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(locker.lockTile(TileCoords(4, 1005, k), false, false)) << k;
}

// Hands out the boxes once, front to back. It never rewinds, so each region needs a fresh object.
class Boxes : public orv::IEnumeration<orv::BBox<2, double>> {
public:
    explicit Boxes(std::vector<orv::BBox<2, double>> boxes) : m_boxes(std::move(boxes)) {}
    bool Next(orv::BBox<2, double>& box) override {
        if (m_next >= m_boxes.size())
            return false;
        box = m_boxes[m_next++];
        return true;
    }

private:
    std::vector<orv::BBox<2, double>> m_boxes;
    std::size_t m_next = 0;
};

orv::BBox<2, double> Box(double x0, double y0, double x1, double y1) {
    return orv::BBox<2, double>(orv::Vec<2, double>(x0, y0), orv::Vec<2, double>(x1, y1));
}

// The tiles of a level that a region of one box touches, as "row,column" in order.
std::set<std::pair<int, int>> Touched(const orv::BBox<2, double>& box, int level, int span) {
    Boxes boxes({box});
    orv::TileSetRegion region(orv::Vec<2, double>(0, 0), 100.0, boxes);
    std::set<std::pair<int, int>> out;
    // Only indexes from -span to span - 1 are asked, so span must cover the box and the tiles next
    // to it.
    for (int r = -span; r < span; ++r)
        for (int c = -span; c < span; ++c)
            if (region.intersects(TileCoords(level, r, c)))
                out.insert({r, c});
    return out;
}

TEST(TileSetRegion, EdgeRule) {
    using Set = std::set<std::pair<int, int>>;
    // Tiles are 100 wide at level 0 and 50 at level 1. A box that ends on a tile edge does not
    // reach the next tile: 40 to 50 gives column 0. One that starts on the edge lies in the tile
    // beginning there: 50 to 60 gives column 1.
    EXPECT_EQ(Touched(Box(0, 0, 100, 100), 0, 2), (Set{{0, 0}}));
    EXPECT_EQ(Touched(Box(0, 0, 100, 100), 1, 3), (Set{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(Touched(Box(0, 0, 50, 50), 1, 3), (Set{{0, 0}}));
    EXPECT_EQ(Touched(Box(50, 0, 60, 10), 1, 3), (Set{{0, 1}}));
    EXPECT_EQ(Touched(Box(40, 0, 50, 10), 1, 3), (Set{{0, 0}}));
    EXPECT_EQ(Touched(Box(25, 75, 25, 75), 1, 3), (Set{{1, 0}})); // a point
    // Indexes round down, not toward zero: -250 / 100 = -2.5 gives column -3, the same as -300.
    EXPECT_EQ(Touched(Box(-300, 10, -250, 20), 0, 4), (Set{{0, -3}}));
}

TEST(TileSetRegion, NoBoxesAndBoxOrder) {
    Boxes none({});
    orv::TileSetRegion empty(orv::Vec<2, double>(0, 0), 100.0, none);
    EXPECT_FALSE(empty.intersects(TileCoords(0, 0, 0)));

    Boxes ab({Box(0, 0, 10, 10), Box(150, 150, 160, 160)});
    Boxes ba({Box(150, 150, 160, 160), Box(0, 0, 10, 10)});
    orv::TileSetRegion one(orv::Vec<2, double>(0, 0), 100.0, ab);
    orv::TileSetRegion two(orv::Vec<2, double>(0, 0), 100.0, ba);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(one.intersects(TileCoords(1, r, c)), two.intersects(TileCoords(1, r, c)));
    // Tile (3, 3) spans 150 to 200 on both axes, where the second box starts; row 2 ends at 150
    // and is not touched.
    EXPECT_TRUE(one.intersects(TileCoords(1, 3, 3)));
    EXPECT_FALSE(one.intersects(TileCoords(1, 2, 3)));
    // Negative indexes: the box left of the origin touches no tile of non-negative index.
    Boxes left({Box(-90, 10, -10, 20)});
    orv::TileSetRegion leftRegion(orv::Vec<2, double>(0, 0), 100.0, left);
    EXPECT_FALSE(leftRegion.intersects(TileCoords(0, 0, 0)));
    EXPECT_TRUE(leftRegion.intersects(TileCoords(0, 0, -1)));
    // A copy answers the same.
    orv::TileSetRegion copy = one;
    EXPECT_TRUE(copy.intersects(TileCoords(1, 3, 3)));
}

} // namespace

} // namespace tile_locker_test
