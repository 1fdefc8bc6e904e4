#pragma once

// Benchmarks measure themselves against a peer doing the same work in the same run: a
// benchmark "BM_X" has its peers named "BM_X_<what>Peer", registered with the same arguments.
// After the usual table, each benchmark's time is printed as a multiple of each of its peers'
// at the same arguments. With repetitions, the median of the repetitions is compared. The ratio
// of the benchmark thread's CPU times follows in brackets (for single-threaded work): on a
// machine with more runnable threads than cores, wall time also counts waiting for a core.
// A benchmark that times its peer itself, interleaved (svbench/Interleaved.h), carries the
// ratio in an "x:<peer>" counter; its ratio line ends in "(interleaved)", and with
// repetitions the median of their ratios is printed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace svbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // By function name and arguments: "/iterations:4" and the like are no part of the
            // pairing.
            const Key key{run.run_name.args, run.run_name.function_name};
            // In seconds: a benchmark and its peer may show different units.
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const Times seconds{run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit};
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    m_medians[key] = seconds;
            } else if (!run.error_occurred) {
                bool interleaved = false;
                for (const auto& [counter, value] : run.counters) {
                    if (counter.compare(0, 2, "x:") != 0 || value.value <= 0)
                        continue;
                    interleaved = true;
                    Interleaved& entry = m_interleaved[{key, counter.substr(2)}];
                    entry.ratios.push_back(value.value);
                    const auto threads = run.counters.find("threads");
                    const auto peerThreads = run.counters.find("peer_threads");
                    if (threads != run.counters.end() && peerThreads != run.counters.end()) {
                        entry.threads = int(threads->second.value);
                        entry.peerThreads = int(peerThreads->second.value);
                    }
                }
                if (!interleaved)
                    m_times[key].push_back(seconds);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<Key, Times> times;
        for (const auto& [key, values] : m_times) {
            std::vector<double> wall, cpu;
            for (const Times& t : values) {
                wall.push_back(t.wall);
                cpu.push_back(t.cpu);
            }
            std::sort(wall.begin(), wall.end());
            std::sort(cpu.begin(), cpu.end());
            times[key] = {wall[wall.size() / 2], cpu[cpu.size() / 2]};
        }
        for (const auto& [key, median] : m_medians)
            times[key] = median;
        for (const auto& [key, time] : times) {
            const auto& [args, name] = key;
            const std::string prefix = name + "_";
            for (auto peer = times.lower_bound({args, prefix});
                 peer != times.end() && peer->first.first == args &&
                 peer->first.second.compare(0, prefix.size(), prefix) == 0;
                 ++peer) {
                if (!IsPeerSuffix(peer->first.second.substr(prefix.size())) ||
                    peer->second.wall <= 0)
                    continue;
                std::printf("%s%s%s: %.3g x %s", name.c_str(), args.empty() ? "" : "/",
                            args.c_str(), time.wall / peer->second.wall,
                            peer->first.second.c_str());
                if (peer->second.cpu > 0)
                    std::printf(" (CPU time: %.3g x)", time.cpu / peer->second.cpu);
                std::printf("\n");
            }
        }
        for (auto& [key, entry] : m_interleaved) {
            const auto& [args, name] = key.first;
            std::sort(entry.ratios.begin(), entry.ratios.end());
            const std::size_t n = entry.ratios.size();
            const double ratio =
                n % 2 ? entry.ratios[n / 2] : (entry.ratios[n / 2 - 1] + entry.ratios[n / 2]) / 2;
            std::printf("%s%s%s: %.3g x %s (interleaved", name.c_str(), args.empty() ? "" : "/",
                        args.c_str(), ratio, key.second.c_str());
            if (entry.threads != entry.peerThreads)
                std::printf("; %d threads against the peer's %d", entry.threads, entry.peerThreads);
            std::printf(")\n");
        }
    }

private:
    using Key = std::pair<std::string, std::string>; // arguments, function name
    // "<what>Peer", one word: "BM_X_Y_ZPeer" is a peer of "BM_X_Y", not of "BM_X".
    static bool IsPeerSuffix(const std::string& rest) {
        const std::string peer = "Peer";
        return rest.size() >= peer.size() && rest.find('_') == std::string::npos &&
               rest.compare(rest.size() - peer.size(), peer.size(), peer) == 0;
    }
    struct Times {
        double wall = 0, cpu = 0; // seconds
    };
    struct Interleaved {
        std::vector<double> ratios; // one per run of the benchmark
        int threads = 1;
        int peerThreads = 1;
    };
    std::map<Key, std::vector<Times>> m_times;
    std::map<std::pair<Key, std::string>, Interleaved> m_interleaved; // by peer name
    std::map<Key, Times> m_medians;
};

// The body of a benchmark program's main: every benchmark, then the ratios.
inline int RunWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace svbench
