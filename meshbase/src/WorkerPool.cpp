/*
 * Runs tasks on a fixed set of worker threads and lets callers wait for them by load or by
 * progress object. A launch gives its task to a free worker or puts it in m_waiting; a worker that
 * finishes calls taskFinished, which hands it the next waiting task or marks it free. The pool's
 * mutex guards the queue, the free flags and the counts per progress object. Each worker's own
 * mutex guards its task slot and is taken inside the pool's, never the other way round. Blocked
 * callers sleep on m_wakeUp, or on m_room when the queue is full.
 */
#include "svmeshbase/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "svcore/fdo/CaughtFdoException.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"

namespace orv {

namespace {
// Workers of all pools of the process are numbered in creation order.
std::atomic<int> g_nextWorkerNumber{0};

// Each bounds a single sleep, after which the condition is tested again; none limits how long a
// caller waits in total.
const auto IdleWait = std::chrono::milliseconds(200);
const auto LaunchWait = std::chrono::milliseconds(100);
const auto JoinWait = std::chrono::milliseconds(50);

// Gives nanoseconds, so 2 s and 5 ns read as 2000000005. Only differences between readings of the
// same clock are used, and the thread CPU clock must be read on the thread being measured.
std::uint64_t ClockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(t.tv_nsec);
}
} // namespace

// One thread with a slot for one task. handOver fills the slot, loop runs what it finds there and
// empties it. The thread itself is created only by start, so a worker that never got a task has
// none.
class WorkerPool::WorkerThread {
public:
    WorkerThread(WorkerPool& pool, unsigned index)
        : m_pool(pool), m_index(index), m_workerNumber(g_nextWorkerNumber++) {}

    ~WorkerThread() {
        // Set before the wake-up, so the woken loop sees it. A task that is already running is
        // finished, not cut short, and the join waits for it.
        m_stop.store(1);
        {
            // Wakes the idle wait so that stopping does not take a whole interval.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_wakeUp.notify_all();
        }
        if (m_thread && m_thread->joinable())
            m_thread->join();
    }

    // Under the pool's lock, for a worker marked busy.
    void handOver(const std::shared_ptr<IWorkerTask>& task, Progress* progress) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_task = task;
        m_progress = progress;
        m_wakeUp.notify_all();
    }
    void clearTask() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_task.reset();
    }

    bool started() const { return m_thread != nullptr; }
    void start() { m_thread = std::make_shared<std::thread>(&WorkerThread::loop, this); }
    Progress* progress() {
        // The pointer outlives its task, since the loop empties only m_task. taskFinished depends
        // on that to find the count it has to lower.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_progress;
    }
    std::thread* thread() { return m_thread.get(); }
    long systemId() const { return m_systemId.load(); }
    WorkerStats stats() const {
        // The counters are read one by one, so a task that ends meanwhile may show in some of them
        // and not yet in others.
        WorkerStats out;
        out.tasks = m_tasks.load(std::memory_order_relaxed);
        out.busyNs = m_busyNs.load(std::memory_order_relaxed);
        out.cpuNs = m_cpuNs.load(std::memory_order_relaxed);
        return out;
    }

private:
    void loop() {
        m_systemId.store(static_cast<long>(::syscall(SYS_gettid)));
        while (!m_stop.load()) {
            std::shared_ptr<IWorkerTask> task;
            Progress* progress = nullptr;
            {
                // Copied out under the lock so that the task itself runs without it.
                std::lock_guard<std::mutex> guard(m_mutex);
                task = m_task;
                progress = m_progress;
            }
            if (task) {
                std::unique_ptr<Progress::ThreadContext> context;
                if (progress)
                    context.reset(new Progress::ThreadContext(*progress));
                const std::uint64_t wall0 = ClockNs(CLOCK_MONOTONIC);
                const std::uint64_t cpu0 = ClockNs(CLOCK_THREAD_CPUTIME_ID);
                runGuarded(*task);
                m_cpuNs.fetch_add(ClockNs(CLOCK_THREAD_CPUTIME_ID) - cpu0,
                                  std::memory_order_relaxed);
                m_busyNs.fetch_add(ClockNs(CLOCK_MONOTONIC) - wall0, std::memory_order_relaxed);
                m_tasks.fetch_add(1, std::memory_order_relaxed);
                {
                    // The slot is emptied before taskFinished, because that call may fill it with
                    // the next task, which a later reset would lose. The local reference goes too,
                    // so this worker no longer holds the task when waiters learn that it is done.
                    std::lock_guard<std::mutex> guard(m_mutex);
                    m_task.reset();
                }
                task.reset();
                m_pool.taskFinished(m_index);
                context.reset();
            }
            std::unique_lock<std::mutex> guard(m_mutex);
            // The condition is tested before sleeping, so a task handed over by taskFinished, or a
            // notification sent too early, does not cost an idle interval.
            m_wakeUp.wait_for(guard, IdleWait, [&] { return m_task || m_stop.load(); });
        }
    }

    void runGuarded(IWorkerTask& task) {
        // No exception may leave the thread function, as that would end the process. A task that
        // throws still reaches taskFinished and counts as finished, so callers waiting for it are
        // released.
        try {
            task.run(m_workerNumber);
        } catch (const std::exception& e) {
            ORV_LOG_WARN("Worker thread exited with an exception: " << e.what());
        } catch (...) {
            std::wstring fdoMessage;
            if (TakeCaughtFdoException(fdoMessage))
                ORV_LOG_ERROR("FDO exception: " << fdoMessage);
            else
                ORV_LOG_WARN("Worker thread existed with an unknown exception.");
        }
    }

    WorkerPool& m_pool;
    // Place in the pool's m_workers and m_free, handed back to taskFinished.
    unsigned m_index;
    Progress* m_progress = nullptr;
    std::condition_variable m_wakeUp;
    std::mutex m_mutex;
    std::atomic<int> m_stop{0};
    std::shared_ptr<IWorkerTask> m_task;
    std::shared_ptr<std::thread> m_thread;
    // Unique across pools and passed to the task. It differs from m_index in a later pool: after
    // one pool of four workers, the next starts at 4.
    int m_workerNumber;
    std::atomic<long> m_systemId{0};
    std::atomic<std::uint64_t> m_tasks{0};
    std::atomic<std::uint64_t> m_busyNs{0};
    std::atomic<std::uint64_t> m_cpuNs{0};
};

WorkerPool::WorkerPool(unsigned workers) {
    // Without a worker, a waiting launch could never complete.
    if (workers == 0)
        workers = 1;
    m_free.assign(workers, true);
    // Four tasks per worker but at least 8: one or two workers give 8, six give 24.
    m_queueCapacity = std::max(4 * workers, 8u);
    for (unsigned i = 0; i < workers; ++i)
        m_workers.emplace_back(new WorkerThread(*this, i));
}

WorkerPool::~WorkerPool() {
    // The pool's lock is not held while the workers stop: a task that the owner failed to
    // wait for can still finish instead of deadlocking.
    for (auto& worker : m_workers)
        worker.reset();
}

// Needs the pool's lock. Returns m_free.size() when no worker is free.
unsigned WorkerPool::firstFree() const {
    unsigned index = 0;
    while (index < m_free.size() && !m_free[index])
        ++index;
    return index;
}

bool WorkerPool::handTo(unsigned index, const std::shared_ptr<IWorkerTask>& task,
                        Progress* progress) {
    // Needs the pool's lock. The slot is filled before the thread starts, so a new thread finds
    // its task on the first pass.
    m_free[index] = false;
    ++m_active;
    WorkerThread& worker = *m_workers[index];
    worker.handOver(task, progress);
    if (worker.started())
        return true;
    try {
        worker.start();
        return true;
    } catch (const std::exception& e) {
        // No thread: undo the hand-over so the worker is free again and nothing waits for a
        // task that will never run.
        ORV_LOG_ERROR("Could not start a worker thread: " << e.what());
        worker.clearTask();
        --m_active;
        m_free[index] = true;
        return false;
    }
}

bool WorkerPool::launchWorker(const std::shared_ptr<IWorkerTask>& task, bool wait,
                              Progress* progress) {
    const int workers = static_cast<int>(m_workers.size());
    // A quick refusal without the lock. The count may change right after, so the loop below tests
    // it again under the lock.
    if (!wait && m_active.load() >= workers)
        return false;
    std::unique_lock<std::mutex> guard(m_mutex);
    for (;;) {
        // Tasks queue only while every worker is busy, and a worker goes free only when none
        // waits, so the workers that were busy drain the queue. A worker is free while tasks
        // wait only when its thread could not start: it is tried again, waiting tasks first.
        while (m_active.load() < workers) {
            const unsigned index = firstFree();
            if (index == m_free.size())
                return false;
            // With tasks waiting, the oldest goes to the free worker first, and the loop comes
            // round again for the caller's own task.
            const bool own = m_waiting.empty();
            const Waiting next = own ? Waiting{task, progress} : m_waiting.front();
            if (!handTo(index, next.task, next.progress)) {
                // The state has been rolled back, so sleepers are woken to look at it again.
                m_wakeUp.notify_all();
                m_room.notify_all();
                return false;
            }
            if (own) {
                // Counted when the pool accepts a task, whether it runs or waits. That is why a
                // task taken from the queue above is not counted a second time.
                ++m_runningPerNode[progress];
                return true;
            }
            popWaiting();
        }
        if (!wait)
            return false;
        if (m_waiting.size() < m_queueCapacity) {
            m_waiting.push_back(Waiting{task, progress});
            ++m_runningPerNode[progress];
            return true;
        }
        // Until half the queue is taken, however long that takes: a launch that went on
        // with the first free place would wake its thread for every task again.
        const auto room = [&] {
            return m_waiting.size() <= m_queueCapacity / 2 ||
                   m_active.load() < static_cast<int>(m_workers.size());
        };
        // With a capacity of 8, a launch that met a full queue goes on once 4 or fewer tasks wait
        // or a worker is free. The wait lets go of the pool's lock, without which no worker could
        // report back.
        while (!room())
            m_room.wait_for(guard, LaunchWait);
    }
}

// Does not block and does not apply the queue's capacity, so the queue can grow past it. A free
// worker gets the task at once, even past tasks that wait.
bool WorkerPool::launchAhead(const std::shared_ptr<IWorkerTask>& task, Progress* progress) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_active.load() < static_cast<int>(m_workers.size())) {
        const unsigned index = firstFree();
        if (index == m_free.size() || !handTo(index, task, progress))
            return false;
    } else {
        // Goes behind earlier tasks launched ahead and before the ordinary ones: with m_ahead = 2
        // and the queue A B x y, C makes it A B C x y.
        m_waiting.insert(m_waiting.begin() + static_cast<std::ptrdiff_t>(m_ahead),
                         Waiting{task, progress});
        ++m_ahead;
    }
    ++m_runningPerNode[progress];
    return true;
}

void WorkerPool::popWaiting() {
    m_waiting.pop_front();
    // The first m_ahead entries are those launched ahead, so while there are any, the one just
    // removed was among them.
    if (m_ahead > 0)
        --m_ahead;
}

void WorkerPool::taskFinished(unsigned index) {
    bool room = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Read before handOver below replaces it with the next task's progress.
        Progress* progress = m_workers[index]->progress();
        auto it = m_runningPerNode.find(progress);
        // The entry goes with its last task, because joinWorkerTasks tests for presence and not
        // for a count of zero.
        if (it != m_runningPerNode.end() && --it->second <= 0)
            m_runningPerNode.erase(it);
        ++m_finished;
        if (!m_waiting.empty()) {
            // The worker stays busy with the task that waited longest.
            m_workers[index]->handOver(m_waiting.front().task, m_waiting.front().progress);
            popWaiting();
        } else {
            --m_active;
            m_free[index] = true;
        }
        room = m_waiting.size() <= m_queueCapacity / 2;
    }
    // After the lock is let go: a waiter woken while it is still held would only block on it
    // again, and keep the other workers that finish from getting it. The pool outlives this
    // call: its destructor joins the workers first.
    if (room)
        m_room.notify_all();
    m_wakeUp.notify_all();
}

std::vector<WorkerPool::WorkerStats> WorkerPool::workerStats() const {
    std::vector<WorkerStats> out;
    for (const auto& worker : m_workers)
        out.push_back(worker->stats());
    return out;
}

void WorkerPool::joinNextTask() {
    std::unique_lock<std::mutex> guard(m_mutex);
    // The target is fixed on entry: with 3 active it waits for 2. A worker that takes on a waiting
    // task stays active, so the count falls only once the queue is empty. With none active it
    // returns at once.
    const int target = std::max(0, m_active.load() - 1);
    while (m_active.load() > target)
        m_wakeUp.wait_for(guard, JoinWait);
}

int WorkerPool::tasksWaiting() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_waiting.size());
}

void WorkerPool::joinQueuedTasks(int fewerThan) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // Ends when a worker is free or fewer than the given number wait. A limit below 1 is raised to
    // 1, meaning an empty queue, as a size can never be below 0.
    while (m_active.load() >= static_cast<int>(m_workers.size()) &&
           static_cast<int>(m_waiting.size()) >= std::max(fewerThan, 1))
        m_wakeUp.wait_for(guard, JoinWait);
}

void WorkerPool::joinWorkerTasks(Progress* progress) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // Covers waiting tasks as well as running ones. Tasks launched with a null progress form a
    // group of their own.
    while (m_runningPerNode.count(progress))
        m_wakeUp.wait_for(guard, JoinWait);
}

namespace {
std::uint64_t MaskBits(const cpu_set_t& set) {
    // Covers CPUs 0 to 63; CPUs 0 and 3 give 9.
    std::uint64_t bits = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            bits |= std::uint64_t(1) << cpu;
    return bits;
}
} // namespace

// Gives each started worker the CPU set of the calling thread and prints a line to stderr for each
// one whose former set differed. Workers without a thread are passed over.
void WorkerPool::checkWorkerThreadAffinity() {
    cpu_set_t process;
    CPU_ZERO(&process);
    if (sched_getaffinity(0, sizeof(process), &process) != 0)
        return;
    for (unsigned i = 0; i < m_workers.size(); ++i) {
        std::thread* thread = m_workers[i]->thread();
        if (!thread || !thread->joinable())
            continue;
        cpu_set_t previous;
        CPU_ZERO(&previous);
        // Stays 0 if either call fails, so a failure shows up as a difference too.
        std::uint64_t previousBits = 0;
        if (pthread_getaffinity_np(thread->native_handle(), sizeof(previous), &previous) == 0 &&
            pthread_setaffinity_np(thread->native_handle(), sizeof(process), &process) == 0)
            previousBits = MaskBits(previous);
        const std::uint64_t processBits = MaskBits(process);
        if (previousBits != processBits)
            std::fprintf(stderr, "\nAHA! %ld (%u): %" PRIu64 " : %" PRIu64 "\n",
                         m_workers[i]->systemId(), i, previousBits, processBits);
    }
}

} // namespace orv
