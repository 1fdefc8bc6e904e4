#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Fdo/FdoException.h"
#include "MeshTestSupport.h"
#include "svcore/runtime/Progress.h"
#include "svmeshbase/WorkerPool.h"
#include "svtest/Threads.h"

namespace worker_pool_test {

using orv::IWorkerTask;
using orv::WorkerPool;

namespace {

using svtest::Gate;

class BlockingTask : public IWorkerTask {
public:
    explicit BlockingTask(Gate& gate) : m_gate(gate) {}
    void run(int workerNumber) override {
        number = workerNumber;
        started = true;
        m_gate.pass();
        done = true;
    }
    std::atomic<int> number{-1};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};

private:
    Gate& m_gate;
};

std::shared_ptr<BlockingTask> Blocking(Gate& gate) {
    return std::make_shared<BlockingTask>(gate);
}

TEST(WorkerPool, LaunchesUpToTheWorkerCountThenWaitsOrRefuses) {
    WorkerPool pool(2);
    Gate first, second;
    auto a = Blocking(first), b = Blocking(second);
    EXPECT_FALSE(pool.workerActive());
    EXPECT_TRUE(pool.launchWorker(a, false, nullptr));
    EXPECT_TRUE(pool.launchWorker(b, false, nullptr));
    EXPECT_TRUE(pool.workerActive());
    EXPECT_FALSE(pool.workerAvailable());
    Gate third;
    auto c = Blocking(third);
    EXPECT_FALSE(pool.launchWorker(c, false, nullptr));
    ASSERT_TRUE(svtest::Eventually([&] { return a->started && b->started; }));
    EXPECT_NE(a->number.load(), b->number.load());

    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        second.open();
    });
    EXPECT_TRUE(pool.launchWorker(c, true, nullptr)); // returns once b's worker is free
    opener.join();
    ASSERT_TRUE(svtest::Eventually([&] { return c->started.load(); }));
    EXPECT_EQ(c->number.load(), b->number.load());
    first.open();
    third.open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_FALSE(pool.workerActive());
}

TEST(WorkerPool, JoinsPerProgressNode) {
    WorkerPool pool(3);
    orv::Progress node(L"pass", 10, orv::Progress::AllowNone, false);
    Gate underNode, underNull;
    auto a = Blocking(underNode), b = Blocking(underNull);
    ASSERT_TRUE(pool.launchWorker(a, true, &node));
    ASSERT_TRUE(pool.launchWorker(b, true, nullptr));
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        pool.joinWorkerTasks(&node);
        joined = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(joined.load());
    underNode.open();
    joiner.join();
    EXPECT_TRUE(a->done.load());
    EXPECT_FALSE(b->done.load()); // the other node's task still runs
    underNull.open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_TRUE(b->done.load());
}

class ProgressChildTask : public IWorkerTask {
public:
    void run(int) override {
        orv::Progress child(L"child", 1, orv::Progress::AllowNone, false);
        parent = child.parent();
    }
    std::atomic<orv::Progress*> parent{nullptr};
};

TEST(WorkerPool, TaskRunsUnderItsProgressNode) {
    WorkerPool pool(1);
    orv::Progress node(L"tiles", 1, orv::Progress::AllowNone, true);
    auto task = std::make_shared<ProgressChildTask>();
    ASSERT_TRUE(pool.launchWorker(task, true, &node));
    pool.joinWorkerTasks(&node);
    EXPECT_EQ(task->parent.load(), &node);
}

TEST(WorkerPool, JoinQueuedTasksReturnsOnceWorkersHaveTakenWaitingTasks) {
    WorkerPool pool(1);
    pool.joinQueuedTasks(); // nothing waits: at once
    Gate gates[3];
    std::vector<std::shared_ptr<BlockingTask>> tasks;
    for (auto& gate : gates) {
        tasks.push_back(Blocking(gate));
        ASSERT_TRUE(pool.launchWorker(tasks.back(), true, nullptr));
    }
    EXPECT_EQ(pool.tasksWaiting(), 2);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gates[0].open();
    });
    pool.joinQueuedTasks(2);
    opener.join();
    // The worker went on with the first waiting task: none is free, one waits.
    EXPECT_TRUE(tasks[0]->done.load());
    EXPECT_EQ(pool.tasksWaiting(), 1);
    EXPECT_FALSE(pool.workerAvailable());
    gates[1].open();
    pool.joinQueuedTasks();
    EXPECT_TRUE(tasks[1]->done.load());
    EXPECT_EQ(pool.tasksWaiting(), 0);
    gates[2].open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_TRUE(tasks[2]->done.load());
}

TEST(WorkerPool, JoinNextTaskAndFinishedFlag) {
    WorkerPool pool(3);
    pool.joinNextTask(); // nothing busy: at once
    Gate gates[3];
    std::vector<std::shared_ptr<BlockingTask>> tasks;
    for (auto& gate : gates) {
        tasks.push_back(Blocking(gate));
        ASSERT_TRUE(pool.launchWorker(tasks.back(), false, nullptr));
    }
    EXPECT_FALSE(pool.workerFinished());
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gates[1].open();
    });
    pool.joinNextTask();
    opener.join();
    EXPECT_TRUE(tasks[1]->done.load());
    EXPECT_TRUE(pool.workerFinished());
    EXPECT_TRUE(pool.workerAvailable());
    pool.resetWorkerFinished();
    EXPECT_FALSE(pool.workerFinished());
    gates[0].open();
    gates[2].open();
    pool.joinWorkerTasks(nullptr);
}

class ThrowingTask : public IWorkerTask {
public:
    explicit ThrowingTask(int kind) : m_kind(kind) {}
    void run(int) override {
        if (m_kind == 0)
            throw std::runtime_error("tile is broken");
        if (m_kind == 1)
            throw FdoException::Create(L"no such class");
        throw 42;
    }

private:
    int m_kind;
};

class CountingTask : public IWorkerTask {
public:
    void run(int) override { ++runs; }
    std::atomic<int> runs{0};
};

TEST(WorkerPool, ExceptionsAreLoggedAndThePoolGoesOn) {
    meshtest::LogCapture log;
    WorkerPool pool(1);
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_TRUE(pool.launchWorker(std::make_shared<ThrowingTask>(kind), true, nullptr));
        pool.joinWorkerTasks(nullptr);
    }
    auto counting = std::make_shared<CountingTask>();
    ASSERT_TRUE(pool.launchWorker(counting, true, nullptr));
    pool.joinWorkerTasks(nullptr);
    EXPECT_EQ(counting->runs.load(), 1);
    EXPECT_FALSE(pool.workerActive());
    EXPECT_EQ(log.warnings(),
              (std::vector<std::string>{"Worker thread exited with an exception: tile is broken",
                                        "Worker thread existed with an unknown exception."}));
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"FDO exception: no such class"}));
}

TEST(WorkerPool, ZeroWorkersStillRunWaitingLaunches) {
    WorkerPool pool(0);
    EXPECT_EQ(pool.workerCount(), 1u);
    auto counting = std::make_shared<CountingTask>();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool.launchWorker(counting, true, nullptr));
    pool.joinWorkerTasks(nullptr);
    EXPECT_EQ(counting->runs.load(), 3);
}

class NumberTask : public IWorkerTask {
public:
    void run(int workerNumber) override { number = workerNumber; }
    std::atomic<int> number{-1};
};

TEST(WorkerPool, WorkerNumbersCountUpAcrossPools) {
    int previous = -1;
    for (int p = 0; p < 3; ++p) {
        WorkerPool pool(2);
        auto task = std::make_shared<NumberTask>();
        ASSERT_TRUE(pool.launchWorker(task, true, nullptr));
        pool.joinWorkerTasks(nullptr);
        EXPECT_GT(task->number.load(), previous);
        previous = task->number.load();
        pool.checkWorkerThreadAffinity();
    }
}

TEST(WorkerPool, ManyTasksFromSeveralLaunches) {
    WorkerPool pool(4);
    auto counting = std::make_shared<CountingTask>();
    orv::Progress node(L"many", 1, orv::Progress::AllowNone, false);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pool.launchWorker(counting, true, i % 2 ? &node : nullptr));
    pool.joinWorkerTasks(&node);
    pool.joinWorkerTasks(nullptr);
    EXPECT_EQ(counting->runs.load(), 200);
    const auto start = std::chrono::steady_clock::now();
    {
        WorkerPool idle(2);
        ASSERT_TRUE(idle.launchWorker(counting, true, nullptr));
        idle.joinWorkerTasks(nullptr);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Launches that wait for a busy pool from several threads at once, under progress nodes of
// their own: every task runs once, each join waits for its node's tasks only, and the
// worker that takes a waiting launch's task goes on with it.
class SlowCountingTask : public IWorkerTask {
public:
    explicit SlowCountingTask(std::atomic<int>& runs) : m_runs(runs) {}
    void run(int) override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++m_runs;
    }

private:
    std::atomic<int>& m_runs;
};

TEST(WorkerPool, WaitingLaunchesFromSeveralThreads) {
    WorkerPool pool(2);
    constexpr int kThreads = 4, kTasks = 60;
    std::atomic<int> runs[kThreads] = {};
    std::vector<std::unique_ptr<orv::Progress>> nodes;
    for (int t = 0; t < kThreads; ++t)
        nodes.push_back(
            std::make_unique<orv::Progress>(L"launcher", 1, orv::Progress::AllowNone, false));
    std::vector<std::thread> launchers;
    std::atomic<int> joinedEarly{0};
    for (int t = 0; t < kThreads; ++t)
        launchers.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i)
                if (!pool.launchWorker(std::make_shared<SlowCountingTask>(runs[t]), true,
                                       nodes[t].get()))
                    return;
            pool.joinWorkerTasks(nodes[t].get());
            if (runs[t].load() != kTasks)
                ++joinedEarly;
        });
    for (auto& launcher : launchers)
        launcher.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(runs[t].load(), kTasks) << "launcher " << t;
    EXPECT_EQ(joinedEarly.load(), 0);
    EXPECT_FALSE(pool.workerActive());
    EXPECT_TRUE(pool.workerAvailable());

    // A waiting launch runs on the worker that finished first, while the other still works.
    Gate first, second;
    auto a = Blocking(first), b = Blocking(second);
    ASSERT_TRUE(pool.launchWorker(a, true, nullptr));
    ASSERT_TRUE(pool.launchWorker(b, true, nullptr));
    ASSERT_TRUE(svtest::Eventually([&] { return a->started && b->started; }));
    Gate third;
    auto c = Blocking(third);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        first.open();
    });
    ASSERT_TRUE(pool.launchWorker(c, true, nullptr));
    opener.join();
    ASSERT_TRUE(svtest::Eventually([&] { return c->started.load(); }));
    EXPECT_EQ(c->number.load(), a->number.load());
    EXPECT_FALSE(b->done.load());
    EXPECT_FALSE(pool.workerAvailable());
    second.open();
    third.open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_FALSE(pool.workerActive());
}

// Launches from one thread queue ahead while every worker is busy, up to the queue's
// capacity (four per worker, at least eight), and run in launch order; a further launch
// waits for room in the queue.
class OrderTask : public IWorkerTask {
public:
    OrderTask(std::mutex& mutex, std::vector<int>& order, int id)
        : m_mutex(mutex), m_order(order), m_id(id) {}
    void run(int) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_order.push_back(m_id);
    }

private:
    std::mutex& m_mutex;
    std::vector<int>& m_order;
    int m_id;
};

TEST(WorkerPool, QueueCapacityIsFourPerWorkerAndAtLeastEight) {
    const std::pair<unsigned, unsigned> cases[] = {{1, 8}, {2, 8}, {3, 12}, {8, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(WorkerPool(c.first).queueCapacity(), c.second) << c.first << " workers";
}

TEST(WorkerPool, WaitingLaunchesQueueUpToTheCapacityInOrder) {
    WorkerPool pool(2);
    ASSERT_EQ(pool.queueCapacity(), 8u);
    Gate first, second;
    auto a = Blocking(first), b = Blocking(second);
    ASSERT_TRUE(pool.launchWorker(a, true, nullptr));
    ASSERT_TRUE(pool.launchWorker(b, true, nullptr));
    std::mutex mutex;
    std::vector<int> order;
    // All return although no worker is free.
    for (int id = 1; id <= 8; ++id)
        ASSERT_TRUE(
            pool.launchWorker(std::make_shared<OrderTask>(mutex, order, id), true, nullptr));
    EXPECT_FALSE(pool.launchWorker(std::make_shared<OrderTask>(mutex, order, 99), false, nullptr));

    std::atomic<bool> ninthLaunched{false};
    std::thread launcher([&] {
        pool.launchWorker(std::make_shared<OrderTask>(mutex, order, 9), true, nullptr);
        ninthLaunched = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(ninthLaunched.load()); // the queue is full
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_TRUE(order.empty());
    }
    first.open();
    launcher.join();
    EXPECT_TRUE(ninthLaunched.load());
    ASSERT_TRUE(svtest::Eventually([&] {
        std::lock_guard<std::mutex> guard(mutex);
        return order.size() == 9;
    }));
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    EXPECT_FALSE(b->done.load()); // one worker ran them all
    second.open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_FALSE(pool.workerActive());
}

// A launch that found the queue full goes on only once the workers have taken half of it:
// the launching thread is woken once per batch of tasks, not once per task.
TEST(WorkerPool, AFullQueueTakesNewLaunchesOnceHalfOfItIsTaken) {
    WorkerPool pool(1);
    ASSERT_EQ(pool.queueCapacity(), 8u);
    Gate running;
    ASSERT_TRUE(pool.launchWorker(Blocking(running), true, nullptr));
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<std::shared_ptr<BlockingTask>> queued;
    for (int i = 0; i < 8; ++i) {
        gates.push_back(std::make_unique<Gate>());
        queued.push_back(Blocking(*gates.back()));
        ASSERT_TRUE(pool.launchWorker(queued.back(), true, nullptr));
    }
    std::atomic<bool> launched{false};
    Gate lastGate;
    std::thread launcher([&] {
        pool.launchWorker(Blocking(lastGate), true, nullptr);
        launched = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_FALSE(launched.load()); // the queue is full
    running.open();
    // Three of eight taken (the third runs): five still wait.
    for (int i = 0; i < 2; ++i)
        gates[static_cast<std::size_t>(i)]->open();
    ASSERT_TRUE(svtest::Eventually([&] { return queued[2]->started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(launched.load());
    // The fourth taken: four wait, half the queue.
    gates[2]->open();
    ASSERT_TRUE(svtest::Eventually([&] { return launched.load(); }));
    launcher.join();
    // The launch may go on as soon as the worker has taken the fourth, a moment before that
    // task starts to run.
    EXPECT_TRUE(svtest::Eventually([&] { return queued[3]->started.load(); }));
    EXPECT_FALSE(queued[4]->started.load());
    for (auto& gate : gates)
        gate->open();
    lastGate.open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_FALSE(pool.workerActive());
    for (const auto& task : queued)
        EXPECT_TRUE(task->done.load());
}

// While every worker is busy, launches put ahead run before the waiting ones, in their own
// order, even with the queue full, and the launch never waits; with a worker free one runs at
// once. A launch put ahead counts under its progress node until it has run.
TEST(WorkerPool, LaunchesPutAheadRunBeforeTheWaitingOnesInTheirOrder) {
    WorkerPool pool(1);
    Gate gate;
    ASSERT_TRUE(pool.launchWorker(Blocking(gate), true, nullptr));
    std::mutex mutex;
    std::vector<int> order;
    for (int id = 1; id <= 8; ++id) // fills the queue
        ASSERT_TRUE(
            pool.launchWorker(std::make_shared<OrderTask>(mutex, order, id), true, nullptr));
    orv::Progress node(L"ahead", 1, orv::Progress::AllowNone, false);
    ASSERT_TRUE(pool.launchAhead(std::make_shared<OrderTask>(mutex, order, 101), &node));
    ASSERT_TRUE(pool.launchAhead(std::make_shared<OrderTask>(mutex, order, 102), nullptr));
    EXPECT_EQ(pool.tasksWaiting(), 10);
    gate.open();
    pool.joinWorkerTasks(&node);
    {
        std::lock_guard<std::mutex> guard(mutex);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order[0], 101);
    }
    pool.joinWorkerTasks(nullptr);
    EXPECT_EQ(order, (std::vector<int>{101, 102, 1, 2, 3, 4, 5, 6, 7, 8}));

    // Ahead again after the first two have left the queue: behind none of the old ones. With
    // more old ones waiting than went ahead before, a count of those ahead left over from
    // then would put it among them. Checked without a fatal assertion, as the pool could not
    // be joined with the first task blocked.
    Gate second;
    ASSERT_TRUE(pool.launchWorker(Blocking(second), true, nullptr));
    order.clear();
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(
            pool.launchWorker(std::make_shared<OrderTask>(mutex, order, id), true, nullptr));
    ASSERT_TRUE(pool.launchAhead(std::make_shared<OrderTask>(mutex, order, 101), nullptr));
    EXPECT_EQ(pool.tasksWaiting(), 4);
    second.open();
    pool.joinWorkerTasks(nullptr);
    EXPECT_EQ(order, (std::vector<int>{101, 1, 2, 3}));

    Gate third;
    auto blocking = Blocking(third);
    ASSERT_TRUE(pool.launchAhead(blocking, nullptr));
    EXPECT_TRUE(svtest::Eventually([&] { return blocking->started.load(); }));
    EXPECT_EQ(pool.tasksWaiting(), 0);
    third.open();
    pool.joinWorkerTasks(nullptr);
}

// A join under a node also waits for that node's tasks that are still queued.
TEST(WorkerPool, JoinWaitsForQueuedTasksOfItsNode) {
    WorkerPool pool(1);
    Gate gate;
    auto blocking = Blocking(gate);
    ASSERT_TRUE(pool.launchWorker(blocking, true, nullptr));
    orv::Progress node(L"queued", 1, orv::Progress::AllowNone, false);
    auto counting = std::make_shared<CountingTask>();
    ASSERT_TRUE(pool.launchWorker(counting, true, &node));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.open();
    });
    pool.joinWorkerTasks(&node);
    opener.join();
    EXPECT_EQ(counting->runs.load(), 1);
    pool.joinWorkerTasks(nullptr);
}

// The busy time of a worker counts the wall time of its tasks; its processor time counts only
// what the thread computed, so a task that sleeps is busy but costs little.
TEST(WorkerPool, WorkerStatsCountTasksAndTheirTimes) {
    WorkerPool pool(2);
    EXPECT_EQ(pool.workerStats().size(), 2u);
    std::atomic<int> runs{0};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pool.launchWorker(std::make_shared<SlowCountingTask>(runs), true, nullptr));
    pool.joinWorkerTasks(nullptr);
    std::uint64_t tasks = 0, busy = 0, cpu = 0;
    for (const auto& worker : pool.workerStats()) {
        tasks += worker.tasks;
        busy += worker.busyNs;
        cpu += worker.cpuNs;
    }
    EXPECT_EQ(tasks, 10u);
    EXPECT_GE(busy, 10u * 200000u); // ten sleeps of 200 us
    EXPECT_LT(cpu, busy);
}

} // namespace

} // namespace worker_pool_test
