// The visualisation options' defaults and the process-wide recursive draw lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "svvisual/Base/DrawLock.h"
#include "svvisual/Base/VisOptions.h"

namespace draw_lock_test {

using orv::DrawLock;

TEST(VisOptionsTest, DefaultsAreTheViewsStartingLook) {
    const orv::VisOptions o;
    EXPECT_EQ(o.lodQuality, 1.0);
    EXPECT_EQ(o.colorFilter, 0);
    EXPECT_EQ(o.contrast, 0.0f);
    EXPECT_EQ(o.brightness, 0.0f);
    EXPECT_EQ(o.fieldOfView, 45.0f);
    EXPECT_FALSE(o.showBackFaces);
    EXPECT_FALSE(o.wireframe);
    EXPECT_FALSE(o.lightFollowsCamera);
    EXPECT_EQ(o.ssaoQuality, 0);
    EXPECT_EQ(o.antiAliasing, 2);
    EXPECT_EQ(o.antiAliasingQuality, 0);
    const orv::VisOptions::AntiAliasingMode mode;
    EXPECT_EQ(mode.samples, 2);
    EXPECT_EQ(mode.quality, 0);
}

// A thread that takes the lock three times nested frees it only at the third release; another
// thread waits until then, and its own nesting does not block on itself.
TEST(DrawLockTest, RecursiveWithinAThreadExclusiveAcrossThreads) {
    std::atomic<int> otherState{0}; // 1 waiting, 2 holding, 3 done
    std::atomic<int> otherDepth{0};
    auto a = std::make_unique<DrawLock>();
    auto b = std::make_unique<DrawLock>();
    auto c = std::make_unique<DrawLock>();
    EXPECT_TRUE(DrawLock::HeldByCurrentThread());
    EXPECT_EQ(DrawLock::RecursionCount(), 3);

    std::thread other([&] {
        EXPECT_FALSE(DrawLock::HeldByCurrentThread());
        otherState = 1;
        DrawLock outer;
        otherState = 2;
        {
            DrawLock inner; // must not wait for itself
            otherDepth = DrawLock::RecursionCount();
        }
        EXPECT_TRUE(DrawLock::HeldByCurrentThread());
        otherState = 3;
    });
    while (otherState.load() == 0)
        std::this_thread::yield();

    c.reset();
    b.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(otherState.load(), 1) << "the second thread got in before the outermost release";
    EXPECT_EQ(DrawLock::RecursionCount(), 1);
    a.reset();
    EXPECT_FALSE(DrawLock::HeldByCurrentThread());
    other.join();
    EXPECT_EQ(otherState.load(), 3);
    EXPECT_EQ(otherDepth.load(), 2);

    // Free again for this thread.
    DrawLock again;
    EXPECT_EQ(DrawLock::RecursionCount(), 1);
}

// Many threads counting under the lock, each taking it twice nested, never overlap.
TEST(DrawLockTest, NestedHoldersNeverOverlap) {
    int inside = 0, maxInside = 0, total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                DrawLock outer;
                DrawLock inner;
                ++inside;
                maxInside = std::max(maxInside, inside);
                ++total;
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(total, 800);
    EXPECT_EQ(maxInside, 1);
}

} // namespace draw_lock_test
