/*
 * Checks Progress nodes: clamped totals and values, interrupt flags, time estimates and the tree
 * the nodes form. A new node becomes the child of the node current on its thread, or a root if
 * there is none, and ThreadContext makes a node current on another thread. The tree is shared by
 * all threads behind a lock that node constructors wait for and readers merely try. Tests that
 * look at the roots therefore compare them with a copy taken at the start, and a LogCapture
 * created before the nodes sees what they log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "svcore/runtime/Progress.h"
#include "svtest/LogCapture.h"

namespace progress_test {

using orv::Progress;
using svtest::LogCapture;

namespace {

// The number that follows this prefix in the message is the value as passed in, before clamping.
const std::string kRangeError = "progress value exceeds uint32 range: ";

// Counts the errors since the capture was created, so the number grows over a test that checks it
// several times.
size_t CountErrors(LogCapture& capture) {
    return capture.at(log4cplus::ERROR_LOG_LEVEL).size();
}

} // namespace

// 4294967295 is the largest 32-bit unsigned value and is stored silently, while one more is cut
// back to it and logged. A negative total becomes 0 without a log entry.
TEST(Progress, TotalsAreClamped) {
    struct Case {
        int64_t total;
        int64_t stored;
        bool logged;
    } cases[] = {{5000000000LL, 4294967295LL, true},
                 {4294967296LL, 4294967295LL, true},
                 {4294967295LL, 4294967295LL, false},
                 {-7, 0, false},
                 {10, 10, false}};
    for (const Case& c : cases) {
        // The constructor does the logging, so the capture must exist before the node. A new one
        // per case starts the count at zero.
        LogCapture capture;
        Progress node(L"t", c.total, Progress::AllowNone, true);
        EXPECT_EQ(node.totalValue(), c.stored) << c.total;
        auto errors = capture.at(log4cplus::ERROR_LOG_LEVEL);
        ASSERT_EQ(errors.size(), c.logged ? 1u : 0u) << c.total;
        if (c.logged) {
            EXPECT_EQ(errors[0].message, kRangeError + std::to_string(c.total));
        }
    }
}

// Values are held between 0 and the total without logging, and only a value beyond 32 bits is
// logged: 4294967296 with total 100 gives one error and is stored as 100. With total 0 the upper
// limit is 1, so 5 is stored as 1.
TEST(Progress, ValuesAreClamped) {
    struct Case {
        int64_t total;
        int64_t value;
        int64_t stored;
        bool logged;
    } cases[] = {{100, -5, 0, false},  {100, 110, 100, false}, {100, 4294967296LL, 100, true},
                 {100, 42, 42, false}, {0, 5, 1, false},       {0, -1, 0, false}};
    for (const Case& c : cases) {
        LogCapture capture;
        Progress node(L"v", c.total, Progress::AllowCancel, true);
        // The result reports interruption, not clamping, so it is true even for values that were
        // cut back.
        EXPECT_TRUE(node.updateValue(c.value));
        EXPECT_EQ(node.value(), c.stored) << c.value;
        EXPECT_EQ(CountErrors(capture), c.logged ? 1u : 0u) << c.value;
    }
}

TEST(Progress, ModeNoneCannotBeInterrupted) {
    Progress node(L"n", 10, Progress::AllowNone, true);
    EXPECT_FALSE(node.allowInterrupt());
    // With AllowNone the request is ignored, and the node can still be updated and finished.
    node.interrupt();
    EXPECT_FALSE(node.isInterrupted());
    EXPECT_TRUE(node.updateValue(3));
    EXPECT_TRUE(node.finish());
    EXPECT_TRUE(node.isFinished());
}

TEST(Progress, InterruptedNodeReportsThroughResults) {
    for (auto mode : {Progress::AllowStop, Progress::AllowCancel}) {
        Progress node(L"i", 10, mode, true);
        EXPECT_TRUE(node.allowInterrupt());
        EXPECT_EQ(node.allowedInterrupt(), mode);
        node.interrupt();
        EXPECT_TRUE(node.isInterrupted());
        // An interrupted node still stores the new value, and the false result is what tells the
        // working code to stop.
        EXPECT_FALSE(node.updateValue(3));
        EXPECT_EQ(node.value(), 3);
        // finish() does not move an interrupted node to its total, so the value stays 3 and the
        // node never counts as finished.
        EXPECT_FALSE(node.finish());
        EXPECT_EQ(node.value(), 3);
        EXPECT_FALSE(node.isFinished());
        // -1.0 means that there is no estimate.
        EXPECT_EQ(node.timeRemaining(), -1.0);
        EXPECT_EQ(node.timeRemainingString(), L"interrupted");
    }
}

// The three nodes nest because they are built one after another on the same thread. The flag goes
// neither up to outer nor down to inner, so code working on a child has to ask the outer node
// itself.
TEST(Progress, InterruptMarksOnlyThatNode) {
    Progress outer(L"outer", 10, Progress::AllowCancel, true);
    Progress middle(L"middle", 10, Progress::AllowCancel, true);
    Progress inner(L"inner", 10, Progress::AllowCancel, true);
    middle.interrupt();
    EXPECT_FALSE(outer.isInterrupted());
    EXPECT_TRUE(middle.isInterrupted());
    EXPECT_FALSE(inner.isInterrupted());
    EXPECT_TRUE(inner.updateValue(5));
    EXPECT_TRUE(outer.updateValue(5));
}

// A zero total gives 0 percent rather than a division by zero. finish() then stores 1, which is
// what lets such a node count as finished.
TEST(Progress, ZeroTotal) {
    Progress node(L"z", 0, Progress::AllowNone, true);
    EXPECT_EQ(node.percent(), 0.0);
    EXPECT_FALSE(node.isFinished());
    EXPECT_TRUE(node.finish());
    EXPECT_EQ(node.value(), 1);
    EXPECT_TRUE(node.isFinished());
}

TEST(Progress, TimeEstimates) {
    Progress node(L"e", 200, Progress::AllowStop, true);
    EXPECT_EQ(node.timeRemaining(), -1.0); // below 1 %
    EXPECT_EQ(node.timeRemainingString(), L"calc. ...");
    node.updateValue(100);
    EXPECT_EQ(node.percent(), 50.0);
    EXPECT_EQ(node.timeRemaining(), -1.0); // within the first 5 seconds
    EXPECT_EQ(node.timeRemainingString(), L"calc. ...");
    // Expects the test to get here within one second of creating the node.
    EXPECT_EQ(node.timeElapsedString(), L"00:00:00");
    EXPECT_GE(node.timeElapsed(), 0.0);
    node.finish();
    EXPECT_EQ(node.timeRemaining(), 0.0);
    EXPECT_EQ(node.timeRemainingString(), L"finished;");

    // The estimate is elapsed / done * rest * (1 + rest), with done and rest as fractions. For 50
    // percent after 10 seconds that is 10 / 0.5 * 0.5 * 1.5 = 15. Below 1 percent or before 5
    // seconds the result is -1, but 100 percent gives 0 even after one second.
    struct Case {
        double percent, elapsed, remaining;
    } estimates[] = {{50, 10, 15},    {1, 5, 5.0 / 0.01 * 0.99 * 1.99},
                     {0.99, 100, -1}, {50, 4.999, -1},
                     {100, 1, 0},     {90, 90, 90 / 0.9 * 0.1 * 1.1}};
    for (const Case& c : estimates)
        EXPECT_NEAR(Progress::EstimateRemaining(c.percent, c.elapsed), c.remaining, 1e-9)
            << c.percent << " " << c.elapsed;

    // Fractions of a second are dropped toward zero, so 59999999 microseconds stay at 59 seconds
    // and -1500000 becomes -00:00:01. Hours do not wrap into days: 360000 seconds print as
    // 100:00:00.
    struct Text {
        int64_t microseconds;
        const wchar_t* text;
    } texts[] = {
        {3725400000LL, L"01:02:05"}, {360000000000LL, L"100:00:00"}, {0, L"00:00:00"},
        {59999999, L"00:00:59"},     {-1500000, L"-00:00:01"},       {15000000, L"00:00:15"}};
    for (const Text& t : texts)
        EXPECT_EQ(Progress::DurationString(t.microseconds), t.text);
}

TEST(Progress, NestedNodesFormATree) {
    // A copy, since the live set changes as nodes come and go. Comparing with it at the end works
    // even if other roots already exist.
    const Progress::ProgressSet rootsBefore = Progress::GetRootElements();
    {
        Progress root(L"root", 1, Progress::AllowNone, true);
        EXPECT_EQ(root.parent(), nullptr);
        EXPECT_EQ(Progress::GetRootElements().count(&root), 1u);
        {
            // The last argument is false and concerns the children of this node, not the node
            // itself: root still lists child, but child lists no children although grandChild has
            // it as parent.
            Progress child(L"child", 1, Progress::AllowNone, false);
            EXPECT_EQ(child.parent(), &root);
            EXPECT_EQ(root.children().count(&child), 1u);
            EXPECT_EQ(Progress::GetRootElements().count(&child), 0u);
            Progress grandChild(L"grand", 1, Progress::AllowNone, true);
            EXPECT_EQ(grandChild.parent(), &child);
            EXPECT_TRUE(child.children().empty()); // attached but hidden from readers
        }
        // The inner scope has ended, so both nodes have taken themselves out of the tree.
        EXPECT_TRUE(root.children().empty());
    }
    EXPECT_EQ(Progress::GetRootElements(), rootsBefore);
}

TEST(Progress, DescriptionChanges) {
    Progress node(L"first", 1, Progress::AllowNone, true);
    EXPECT_EQ(node.description(), L"first");
    // The last character lies outside the 16-bit range and takes two units where wchar_t has 16
    // bits. It must come back whole.
    node.updateDescription(L"second \u00e9\U0001F600");
    EXPECT_EQ(node.description(), L"second \u00e9\U0001F600");
}

TEST(Progress, ThreadContextAdoptsANodeOfAnotherThread) {
    Progress a(L"A", 1, Progress::AllowCancel, true);
    std::thread worker([&] {
        // The current node is kept per thread, so without this context task would become a root
        // instead of a child of a.
        Progress::ThreadContext context(a);
        Progress task(L"task", 1, Progress::AllowCancel, true);
        EXPECT_EQ(task.parent(), &a);
        EXPECT_EQ(a.children().count(&task), 1u);
    });
    // The worker uses a by reference, so it must end before a goes out of scope. By then task has
    // been destroyed and has left the children of a.
    worker.join();
    EXPECT_TRUE(a.children().empty());
}

TEST(Progress, ReadersOnlyTryTheLock) {
    LogCapture capture;
    ASSERT_TRUE(Progress::LockProgressInfo());
    // A second attempt fails at once and logs a warning, even on the thread that holds the lock.
    // It does not block.
    EXPECT_FALSE(Progress::LockProgressInfo());
    auto warnings = capture.at(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, "Progress info already locked");
    // A node constructor on another thread waits until the reader is done.
    std::atomic<bool> built{false};
    std::thread worker([&] {
        Progress node(L"waits", 1, Progress::AllowNone, true);
        built = true;
    });
    // Gives the worker time to reach the constructor. If it starts later than this, built is still
    // false, so a slow machine cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(built);
    // Must come before the join: the worker waits for this lock, and joining first would hang the
    // test.
    Progress::UnlockProgressInfo();
    worker.join();
    EXPECT_TRUE(built);
}

TEST(Progress, OutOfOrderDestructionLeavesNoDanglingParent) {
    LogCapture capture;
    const Progress::ProgressSet rootsBefore = Progress::GetRootElements();
    // Held by pointers because scoped variables would be destroyed in reverse order, and this test
    // needs the parent to go first.
    auto parent = std::make_unique<Progress>(L"parent", 1, Progress::AllowNone, true);
    auto child = std::make_unique<Progress>(L"child", 1, Progress::AllowNone, true);
    ASSERT_EQ(child->parent(), parent.get());
    parent.reset();
    // Destroying the parent first logs one error, and the orphaned child moves up to become a
    // root.
    EXPECT_EQ(CountErrors(capture), 1u);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(Progress::GetRootElements().count(child.get()), 1u);
    {
        // The dead node is no longer current on this thread.
        Progress next(L"next", 1, Progress::AllowNone, true);
        EXPECT_EQ(next.parent(), child.get());
    }
    // The child is on top of the stack again, so its destruction is in order and adds no error.
    child.reset();
    EXPECT_EQ(CountErrors(capture), 1u);

    // Destroyed on another thread: it leaves this thread's stack too.
    auto foreign = std::make_unique<Progress>(L"foreign", 1, Progress::AllowNone, true);
    // Logged as the second error because another thread destroys the node. The node called after,
    // built below, has no parent, which shows that the creating thread's stack was corrected as
    // well.
    std::thread([&] { foreign.reset(); }).join();
    EXPECT_EQ(CountErrors(capture), 2u);
    {
        Progress after(L"after", 1, Progress::AllowNone, true);
        EXPECT_EQ(after.parent(), nullptr);
    }
    EXPECT_EQ(Progress::GetRootElements(), rootsBefore);
}

// Four workers keep building and destroying nodes under main while a reader walks the tree. The
// reader ends the run by interrupting main, which the workers poll.
TEST(Progress, FourWorkersUnderOneNodeWithAPollingReader) {
    Progress main(L"main", 4, Progress::AllowCancel, true);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::atomic<int> seenChildren{0};

    std::thread reader([&] {
        while (!stop) {
            // Trying the lock can fail while another thread holds it, so the reader yields and
            // tries again.
            if (!Progress::LockProgressInfo()) {
                std::this_thread::yield();
                continue;
            }
            // Walks the tree depth first with its own stack of raw pointers. The walk has to
            // finish before the unlock below, because the workers are destroying nodes all the
            // time.
            std::vector<const Progress*> pending(Progress::GetRootElements().begin(),
                                                 Progress::GetRootElements().end());
            while (!pending.empty()) {
                const Progress* node = pending.back();
                pending.pop_back();
                (void)node->description();
                (void)node->value();
                (void)node->timeRemainingString();
                // Matches the task nodes alone, since the step nodes have a task as parent.
                if (node->parent() == &main)
                    ++seenChildren;
                for (Progress* child : node->children())
                    pending.push_back(child);
            }
            // Interrupts only after 50 walks and 20 sightings of a task, so the counts checked at
            // the end do not depend on timing. Later walks may call interrupt() again, which
            // changes nothing.
            if (++walks >= 50 && seenChildren >= 20)
                main.interrupt();
            Progress::UnlockProgressInfo();
        }
    });

    std::vector<std::thread> workers;
    std::atomic<int> childInterrupted{0};
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            // Makes main the parent of the tasks built on this thread.
            Progress::ThreadContext context(main);
            while (!main.isInterrupted()) {
                Progress task(L"task " + std::to_wstring(w), 10, Progress::AllowCancel, true);
                // Built after task, so it becomes the child of task and is destroyed first, as the
                // stack requires.
                Progress step(L"step", 2, Progress::AllowCancel, true);
                // The step value runs 0, 1, 2 and starts over, so it falls back from its total of
                // 2 several times. Both updates should keep returning true, even after main has
                // been interrupted.
                for (int i = 0; i <= 10; ++i)
                    if (!task.updateValue(i) || !step.updateValue(i % 3))
                        ++childInterrupted;
                step.updateDescription(L"step done");
            }
        });
    }
    // The workers must be joined before the reader is stopped: only the reader interrupts main, so
    // without it they would loop forever.
    for (auto& t : workers)
        t.join();
    stop = true;
    reader.join();

    EXPECT_TRUE(main.isInterrupted());
    EXPECT_EQ(childInterrupted, 0); // the interrupt does not reach the children
    EXPECT_GE(walks, 50);
    EXPECT_GT(seenChildren, 0);
    EXPECT_TRUE(main.children().empty());
    // The interrupted node itself does report the interruption.
    EXPECT_FALSE(main.updateValue(1));
}

} // namespace progress_test
