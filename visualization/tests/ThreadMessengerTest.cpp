#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "svtest/LogCapture.h"
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"

namespace thread_messenger_test {

using orv::ThreadMessenger;
using IntPipe = ThreadMessenger::LatestStatePipe<int>;

namespace {

struct Messenger : testing::Test {
    ThreadMessenger messenger;
    std::shared_ptr<IntPipe> pipe = std::make_shared<IntPipe>(ThreadMessenger::RenderToBackground);
    void SetUp() override { messenger.registerPipe(pipe); }
};

// Counts the calls a sync makes, for the registration cases.
struct CountingPipe : ThreadMessenger::DataPipe {
    using DataPipe::DataPipe;
    void writerSync() override { ++writes; }
    void readerSync() override { ++reads; }
    int writes = 0;
    int reads = 0;
};

} // namespace

TEST_F(Messenger, OnlyTheLastOfSeveralWritesArrivesAndOnlyOnce) {
    int out = -1;
    EXPECT_FALSE(pipe->read(out));
    pipe->write(1);
    pipe->write(2);
    pipe->write(3);
    messenger.syncRenderThread();
    messenger.syncBackgroundThread();
    ASSERT_TRUE(pipe->consume(out));
    EXPECT_EQ(out, 3);
    // A second background sync without a render sync in between brings nothing new.
    messenger.syncBackgroundThread();
    EXPECT_FALSE(pipe->readerNew);
    out = -1;
    EXPECT_FALSE(pipe->consume(out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(pipe->read(out));
    EXPECT_EQ(out, 3);
    // Has-value flags travel with every sync even when no value moves.
    messenger.syncRenderThread();
    messenger.syncBackgroundThread();
    EXPECT_TRUE(pipe->readerHasValue);
    EXPECT_FALSE(pipe->readerNew);
}

TEST_F(Messenger, AnUnconsumedValueIsReplacedByANewerOne) {
    pipe->write(1);
    messenger.syncRenderThread();
    // Reached the transfer slot, not yet taken: the next writer sync overwrites it.
    pipe->write(2);
    messenger.syncRenderThread();
    messenger.syncBackgroundThread();
    EXPECT_EQ(pipe->readerValue, 2);
    // The reader leaves it unconsumed; a newer value still comes in.
    pipe->write(5);
    messenger.syncRenderThread();
    messenger.syncBackgroundThread();
    int out = 0;
    ASSERT_TRUE(pipe->consume(out));
    EXPECT_EQ(out, 5);
}

TEST_F(Messenger, ASharedPointerValueSharesItsObjectAcrossSlots) {
    using ListPipe = ThreadMessenger::LatestStatePipe<std::shared_ptr<std::vector<int>>>;
    auto lists = std::make_shared<ListPipe>(ThreadMessenger::RenderToBackground);
    messenger.registerPipe(lists);
    auto list = std::make_shared<std::vector<int>>(std::vector<int>{1, 2});
    lists->write(list);
    messenger.syncRenderThread();
    messenger.syncBackgroundThread();
    std::shared_ptr<std::vector<int>> got;
    ASSERT_TRUE(lists->consume(got));
    EXPECT_EQ(got.get(), list.get());
}

TEST(ThreadMessengerRegistration, TwiceRegisteredSyncsTwiceAndUnregistersFirstOnly) {
    svtest::LogCapture log;
    ThreadMessenger messenger;
    auto a = std::make_shared<CountingPipe>(ThreadMessenger::RenderToBackground);
    auto b = std::make_shared<CountingPipe>(ThreadMessenger::BackgroundToRender);
    messenger.registerPipe(a);
    messenger.registerPipe(b);
    messenger.registerPipe(a);
    messenger.syncRenderThread();
    EXPECT_EQ(a->writes, 2);
    EXPECT_EQ(a->reads, 0);
    EXPECT_EQ(b->reads, 1);
    EXPECT_EQ(b->writes, 0);
    messenger.syncBackgroundThread();
    EXPECT_EQ(a->reads, 2);
    EXPECT_EQ(b->writes, 1);
    messenger.unregisterPipe(a);
    EXPECT_EQ(messenger.pipeCount(), 2u);
    messenger.syncRenderThread();
    EXPECT_EQ(a->writes, 3);
    EXPECT_TRUE(log.warnings().empty());
}

TEST(ThreadMessengerRegistration, UnregisteringAnUnknownPipeWarns) {
    svtest::LogCapture log;
    ThreadMessenger messenger;
    auto a = std::make_shared<CountingPipe>(ThreadMessenger::RenderToBackground);
    messenger.unregisterPipe(a);
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"tried to unregister a pipe that was not registered"});
    messenger.registerPipe(a);
    // Another pipe of equal content is not the registered one.
    messenger.unregisterPipe(std::make_shared<CountingPipe>(ThreadMessenger::RenderToBackground));
    EXPECT_EQ(messenger.pipeCount(), 1u);
}

TEST(ThreadMessengerDirection, BackgroundToRenderMovesTheOtherWay) {
    ThreadMessenger messenger;
    auto pipe = std::make_shared<IntPipe>(ThreadMessenger::BackgroundToRender);
    messenger.registerPipe(pipe);
    pipe->write(7);
    messenger.syncRenderThread(); // reader side first: nothing yet
    EXPECT_FALSE(pipe->readerHasValue);
    messenger.syncBackgroundThread();
    messenger.syncRenderThread();
    int out = 0;
    ASSERT_TRUE(pipe->consume(out));
    EXPECT_EQ(out, 7);
}

// Two real threads under the messenger's own lock: every value the reader takes is one the
// writer wrote, values never go backwards, and the last one arrives.
TEST(ThreadMessengerThreads, ValuesArriveInOrderUnderACommonLock) {
    ThreadMessenger messenger;
    auto pipe = std::make_shared<IntPipe>(ThreadMessenger::RenderToBackground);
    messenger.registerPipe(pipe);
    const int last = 2000;
    std::thread reader([&] {
        int seen = 0;
        while (seen < last) {
            messenger.lock();
            messenger.syncBackgroundThread();
            messenger.unlock();
            int v = 0;
            if (pipe->consume(v)) {
                EXPECT_GT(v, seen);
                seen = v;
            }
            std::this_thread::yield();
        }
    });
    for (int i = 1; i <= last; ++i) {
        messenger.lock();
        pipe->write(i);
        messenger.syncRenderThread();
        messenger.unlock();
    }
    reader.join();
}

} // namespace thread_messenger_test
