#pragma once

// Benchmarks measure themselves against a peer doing the same work in the same run: a
// benchmark "BM_X" has its peers named "BM_X_<what>Peer". After the usual table, each
// benchmark's time is printed as a multiple of each of its peers'.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace svbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // By function name: "/iterations:4" and the like are no part of the pairing.
        for (const auto& run : runs)
            m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : m_times) {
            const std::string prefix = name + "_";
            for (auto peer = m_times.lower_bound(prefix);
                 peer != m_times.end() && peer->first.compare(0, prefix.size(), prefix) == 0;
                 ++peer) {
                if (IsPeerSuffix(peer->first.substr(prefix.size())) && peer->second > 0)
                    std::printf("%s: %.2f x %s\n", name.c_str(), time / peer->second,
                                peer->first.c_str());
            }
        }
    }

private:
    // "<what>Peer", one word: "BM_X_Y_ZPeer" is a peer of "BM_X_Y", not of "BM_X".
    static bool IsPeerSuffix(const std::string& rest) {
        const std::string peer = "Peer";
        return rest.size() >= peer.size() && rest.find('_') == std::string::npos &&
               rest.compare(rest.size() - peer.size(), peer.size(), peer) == 0;
    }
    std::map<std::string, double> m_times;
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
