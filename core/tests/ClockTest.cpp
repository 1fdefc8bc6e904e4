/*
 * Checks which clock Clock::TickCount reads from. A ScopedClock makes a ManualClock the current
 * one, the test moves it with Advance or Set, and the clock that was current before is expected
 * back when the scope ends. The last test reads the time on several threads while one of them
 * advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "svcore/runtime/Clock.h"
#include "svtest/Threads.h"

namespace clock_test {

using orv::Clock;
using orv::ManualClock;
using orv::ScopedClock;

TEST(Clock, SystemClockFollowsTheMonotonicClock) {
    EXPECT_EQ(&Clock::Current(), &Clock::System());
    const uint64_t before = Clock::TickCount();
    EXPECT_GT(before, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t after = Clock::TickCount();
    // The sleep lasts at least 20 ms, but two readings cut to whole ticks can differ by 19. The
    // upper bound is loose so that a busy machine does not fail the test.
    EXPECT_GE(after - before, 19u);
    EXPECT_LT(after - before, 5000u);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock manual;
    {
        ScopedClock scope(manual);
        EXPECT_EQ(&Clock::Current(), &manual);
        EXPECT_EQ(Clock::TickCount(), ManualClock::kDefaultStart);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(Clock::TickCount(), ManualClock::kDefaultStart);
        manual.Advance(250);
        EXPECT_EQ(Clock::TickCount(), ManualClock::kDefaultStart + 250);
        manual.Set(42);
        EXPECT_EQ(Clock::TickCount(), 42u);
    }
    // Leaving the scope restores the system clock.
    EXPECT_EQ(&Clock::Current(), &Clock::System());
}

TEST(Clock, ScopesNestAndRestoreInOrder) {
    ManualClock outer(10), inner(20);
    {
        ScopedClock a(outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(Clock::TickCount(), 20u);
        }
        EXPECT_EQ(Clock::TickCount(), 10u);
    }
    EXPECT_EQ(&Clock::Current(), &Clock::System());
}

TEST(Clock, ReadersOnOtherThreadsSeeTimeMoveForward) {
    ManualClock manual(1000);
    ScopedClock scope(manual);
    std::atomic<bool> backwards{false};
    // The lambda uses locals by reference and the total is read right afterwards, so OnThreads has
    // to return only after its threads have ended.
    svtest::OnThreads(4, [&](int t) {
        if (t == 0) {
            for (int i = 0; i < 2000; ++i)
                manual.Advance(1);
            return;
        }
        uint64_t last = 0;
        for (int i = 0; i < 2000; ++i) {
            const uint64_t now = Clock::TickCount();
            if (now < last)
                backwards = true;
            last = now;
        }
    });
    EXPECT_FALSE(backwards);
    // Only thread 0 advances the clock, so the total is exact: 1000 + 2000 steps of 1.
    EXPECT_EQ(Clock::TickCount(), 3000u);
}

} // namespace clock_test
