// A thread marked as never calling GL aborts when it takes a device's GL lock.

#include <gtest/gtest.h>

#include <thread>

#include "Vesk/Device.h"

namespace no_gl_thread_scope_test {

using namespace Vesk::Devices;

TEST(NoGLThreadScopeDeathTest, TakingTheGLLockOnAMarkedThreadAborts) {
    // The threadsafe style runs the test program afresh for the child process instead of carrying
    // on from a plain fork, which matters where other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto device = Sys::CreateNullDevice();
    EXPECT_DEATH(
        {
            NoGLThreadScope scope;
            device->Lock();
        },
        "must not call GL");
}

TEST(NoGLThreadScope, MarksOnlyTheCallingThreadAndOnlyWhileItLives) {
    auto device = Sys::CreateNullDevice();
    {
        NoGLThreadScope scope;
        EXPECT_TRUE(NoGLThreadScope::Active());
        // Starts as true, so a false afterwards must have come from the new thread.
        bool other = true;
        std::thread([&] { other = NoGLThreadScope::Active(); }).join();
        EXPECT_FALSE(other);
        { NoGLThreadScope nested; }
        // The end of the nested scope must give back the outer mark, not clear it.
        EXPECT_TRUE(NoGLThreadScope::Active());
    }
    EXPECT_FALSE(NoGLThreadScope::Active());
    device->Lock();
    device->Unlock();
}

} // namespace no_gl_thread_scope_test
