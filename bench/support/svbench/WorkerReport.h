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
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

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

} // namespace svbench
