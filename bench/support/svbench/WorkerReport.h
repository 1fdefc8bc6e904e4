#pragma once

// What the workers of a pool did during a benchmark, as counters beside its wall time: apart
// from the wall time, which on a shared machine also counts waiting for a core, they say why a
// run on more workers is not faster in proportion.
//   busy_pct     time the workers spent in tasks, against workers x wall time (100: none idle)
//   busymin_pct  the least busy worker; busymax_pct the busiest (imbalance, a long last task)
//   idle_ms      per worker and iteration, the wall time it spent without a task
//   taskcpu_pct  processor time in tasks against their wall time (below 100: the worker
//                waited inside tasks, for a lock, the disk or a core)
//   workcpu_ms   processor time in tasks per iteration, summed over the workers: growing with
//                the worker count means the same work costs more (shared caches, locks)
//   othercpu_ms  processor time of the process outside tasks per iteration (the thread that
//                hands tasks out, the walk over the tiles)
//   tasks        tasks per iteration

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svmeshbase/WorkerPool.h"

namespace svbench {

inline void ReportWorkers(benchmark::State& state,
                          const std::vector<orv::WorkerPool::WorkerStats>& before,
                          const std::vector<orv::WorkerPool::WorkerStats>& after, double wallNs,
                          double processCpuNs) {
    const double iterations = std::max<double>(1, static_cast<double>(state.iterations()));
    const std::size_t n = std::min(before.size(), after.size());
    if (n == 0 || wallNs <= 0)
        return;
    double busy = 0, cpu = 0, tasks = 0, least = 1e300, most = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double b = static_cast<double>(after[i].busyNs - before[i].busyNs);
        busy += b;
        cpu += static_cast<double>(after[i].cpuNs - before[i].cpuNs);
        tasks += static_cast<double>(after[i].tasks - before[i].tasks);
        least = std::min(least, b);
        most = std::max(most, b);
    }
    const double workers = static_cast<double>(n);
    state.counters["busy_pct"] = 100.0 * busy / (workers * wallNs);
    state.counters["busymin_pct"] = 100.0 * least / wallNs;
    state.counters["busymax_pct"] = 100.0 * most / wallNs;
    state.counters["idle_ms"] = (workers * wallNs - busy) / workers / iterations / 1e6;
    state.counters["taskcpu_pct"] = busy > 0 ? 100.0 * cpu / busy : 0.0;
    state.counters["workcpu_ms"] = cpu / iterations / 1e6;
    state.counters["othercpu_ms"] = std::max(0.0, processCpuNs - cpu) / iterations / 1e6;
    state.counters["tasks"] = tasks / iterations;
}

// What a pool's workers did over the timed runs of a benchmark that are not all its calls (an
// interleaved benchmark also runs its peer), reported per run through ReportWorkers.
class WorkerRuns {
public:
    // Calls `work` once, adding what the pool's workers did, the wall time and the process's
    // processor time; returns what `work` returns.
    template <typename Work> auto Measure(orv::WorkerPool& pool, Work&& work) {
        const std::vector<orv::WorkerPool::WorkerStats> before = pool.workerStats();
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t cpu0 = ProcessCpuNs();
        auto result = work();
        m_wallNs +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        m_processCpuNs += static_cast<double>(ProcessCpuNs() - cpu0);
        const std::vector<orv::WorkerPool::WorkerStats> after = pool.workerStats();
        m_stats.resize(std::max(m_stats.size(), after.size()));
        for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
            m_stats[i].tasks += after[i].tasks - before[i].tasks;
            m_stats[i].busyNs += after[i].busyNs - before[i].busyNs;
            m_stats[i].cpuNs += after[i].cpuNs - before[i].cpuNs;
        }
        ++m_runs;
        return result;
    }
    int Runs() const { return m_runs; }
    // The counters of ReportWorkers, per run.
    void Report(benchmark::State& state) const {
        if (m_runs == 0)
            return;
        std::vector<orv::WorkerPool::WorkerStats> perRun = m_stats;
        const auto runs = static_cast<std::uint64_t>(m_runs);
        for (auto& w : perRun) {
            w.tasks /= runs;
            w.busyNs /= runs;
            w.cpuNs /= runs;
        }
        ReportWorkers(state, std::vector<orv::WorkerPool::WorkerStats>(perRun.size()), perRun,
                      m_wallNs / m_runs, m_processCpuNs / m_runs);
    }

private:
    std::vector<orv::WorkerPool::WorkerStats> m_stats;
    double m_wallNs = 0, m_processCpuNs = 0;
    int m_runs = 0;
};

} // namespace svbench
