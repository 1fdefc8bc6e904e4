#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class Progress;

// A task run by a worker of a WorkerPool; handed over in a shared pointer that deletes it.
class SVMESHBASE_EXPORT IWorkerTask {
public:
    virtual void run(int workerNumber) = 0;

protected:
    ~IWorkerTask() = default;
};

// Runs tasks on a fixed number of worker threads, started on a worker's first task and
// reused afterwards. Tasks may be launched under a progress node: the worker runs the task
// with that node as the parent of the nodes the task creates, and the owner can wait for
// exactly the tasks of one node. The owner waits for all tasks before destroying the pool.
class SVMESHBASE_EXPORT WorkerPool {
public:
    // At least one worker: a pool without workers could never take a waiting launch.
    explicit WorkerPool(unsigned workers);
    virtual ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands the task to the free worker with the lowest index. When all are busy: false at
    // once without wait, else the task joins a queue of waiting tasks (up to queueCapacity()),
    // which workers that finish take in launch order without waiting for the launching thread
    // to be scheduled. A launch that finds the queue full waits until the workers have taken
    // half of it, so that a thread launching many tasks is woken once per batch, not once per
    // task. The task runs asynchronously.
    bool launchWorker(const std::shared_ptr<IWorkerTask>& task, bool wait, Progress* progress);
    // Hands the task to a free worker, or else puts it ahead of every waiting launch (behind
    // those put ahead before it), never waiting and whatever the queue holds: for short work
    // that keeps others waiting until it has run, which the next worker to finish takes.
    // False only when a worker thread could not start.
    bool launchAhead(const std::shared_ptr<IWorkerTask>& task, Progress* progress);
    // How many waiting launches the queue holds: four per worker, and at least eight, so that
    // a pool of one worker also has the next tasks at hand.
    unsigned queueCapacity() const { return m_queueCapacity; }
    // Returns once fewer workers are busy than at the call (at once when none is).
    void joinNextTask();
    // Returns once a worker is free or fewer than `fewerThan` launches wait in the queue:
    // workers that finished have taken waiting tasks, and the launching thread may queue more.
    void joinQueuedTasks(int fewerThan = 1);
    // Returns once no task launched under the node (null is a node of its own) runs.
    void joinWorkerTasks(Progress* progress);

    // Read without the lock: the answers may be stale when acted on.
    bool workerActive() const { return m_active.load() > 0; }
    bool workerAvailable() const { return m_active.load() < static_cast<int>(m_workers.size()); }
    bool workerFinished() const { return m_finished.load() > 0; }
    // Launches waiting in the queue for a free worker.
    int tasksWaiting() const;
    void resetWorkerFinished() { m_finished.store(0); }

    // Binds every started worker thread to the process's processor set; a thread whose set
    // differed is reported on the standard error stream.
    void checkWorkerThreadAffinity();

    unsigned workerCount() const { return static_cast<unsigned>(m_workers.size()); }

    // What one worker did since the pool was made: tasks run, their wall time and the
    // processor time of the worker thread while running them. Against the wall time of a run
    // these give each worker's idle time and whether tasks cost more with more workers.
    struct WorkerStats {
        std::uint64_t tasks = 0;
        std::uint64_t busyNs = 0;
        std::uint64_t cpuNs = 0;
    };
    std::vector<WorkerStats> workerStats() const;

private:
    class WorkerThread;
    friend class WorkerThread;

    void taskFinished(unsigned index);
    // Under m_mutex, for a free worker; false when its thread could not start.
    bool handTo(unsigned index, const std::shared_ptr<IWorkerTask>& task, Progress* progress);
    unsigned firstFree() const;
    // Under m_mutex: the first waiting launch leaves the queue.
    void popWaiting();

    struct Waiting {
        std::shared_ptr<IWorkerTask> task;
        Progress* progress;
    };

    std::atomic<int> m_active{0};
    std::atomic<int> m_finished{0};
    std::vector<bool> m_free;
    std::vector<std::unique_ptr<WorkerThread>> m_workers;
    std::map<Progress*, int> m_runningPerNode;
    // Waiting launches' tasks (under m_mutex), taken in order by the workers that finish.
    // Queueing ahead keeps workers going when many short tasks come from one thread, which
    // would otherwise have to be scheduled again for every one of them.
    std::deque<Waiting> m_waiting;
    // How many of the first waiting launches were put ahead.
    std::size_t m_ahead = 0;
    unsigned m_queueCapacity = 8;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    // Launches waiting for room in the queue: woken once half of it has been taken.
    std::condition_variable m_room;
};

} // namespace orv
