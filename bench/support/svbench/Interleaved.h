#pragma once

// Timing a subject and its peer the same way, so that their ratio means something on a busy
// machine: both get the same warm-up, then their repetitions alternate (subject, peer,
// subject, peer, ...) so that a burst of load from elsewhere falls on both, and each side's
// time is the median of its repetitions. A repetition calls the work often enough to last
// `minRepetitionSeconds`, so short work is not timed against the clock's resolution.
//
// In a Google Benchmark program:
//
//   void BM_X(benchmark::State& state) {
//       svbench::Side subject{[&] { ... }};
//       svbench::Side peer{[&] { ... }};
//       svbench::ReportInterleaved(state, "SquishPeer", subject, peer);
//   }
//   BENCHMARK(BM_X)->Apply(svbench::Interleaved);
//
// The benchmark's time is then the subject's median per call, and RatioReporter prints
// "BM_X: <ratio> x SquishPeer" after the table (with the two thread counts when they differ).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace svbench {

struct Side {
    // The timed work, one call.
    std::function<void()> run;
    // Untimed, before every call of `run` (to reset what the work consumes). When set, each
    // call is timed on its own.
    std::function<void()> prepare = {};
    // Threads the work runs on; printed beside the ratio when the two sides differ.
    int threads = 1;
};

struct InterleavedOptions {
    // What a repetition's time is. The calling thread's CPU time leaves out the time the
    // thread waited for a processor, which on a loaded machine swings far more than the work
    // itself; it fits work that runs on the calling thread alone (both sides). Work that
    // starts processes or threads, or waits on files, is timed by the wall clock.
    enum class Clock { Wall, ThreadCpu };
    Clock clock = Clock::Wall;
    // Timed repetitions of each side, after the warm-up.
    int repetitions = 11;
    // Untimed calls of each side before the first repetition (caches, allocator, lazy set-up);
    // short work also gets one untimed repetition.
    int warmups = 1;
    // Each repetition calls the work as often as it takes to last this long (at least once).
    double minRepetitionSeconds = 0.05;
};

// Options for work whose two sides run on the calling thread alone: timed by its CPU clock.
inline InterleavedOptions OnThisThread() {
    InterleavedOptions options;
    options.clock = InterleavedOptions::Clock::ThreadCpu;
    return options;
}

// Processor time of the whole process (all its threads) in nanoseconds: what work spread over
// workers costs, beside the wall time the ratio is taken from.
inline std::uint64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(t.tv_nsec);
}

struct InterleavedTimes {
    double subject = 0; // median seconds per call
    double peer = 0;
    // The median of the ratios of the repetitions, each taken against the peer's repetition
    // next to it in time: the two saw the same load.
    double ratio = 0;
    // Half the distance between the upper and lower quartiles of those ratios, relative to
    // their median: how far a single repetition could be trusted.
    double spread = 0;
    int subjectCalls = 0; // calls per repetition
    int peerCalls = 0;
};

namespace detail {

inline double Now(InterleavedOptions::Clock clock) {
    if (clock == InterleavedOptions::Clock::ThreadCpu) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds spent in `calls` calls of the work, not counting its preparation.
inline double TimeCalls(const Side& side, int calls, InterleavedOptions::Clock clock) {
    if (!side.prepare) {
        const double t0 = Now(clock);
        for (int i = 0; i < calls; ++i)
            side.run();
        return Now(clock) - t0;
    }
    double total = 0;
    for (int i = 0; i < calls; ++i) {
        side.prepare();
        const double t0 = Now(clock);
        side.run();
        total += Now(clock) - t0;
    }
    return total;
}

inline int CallsFor(double secondsPerCall, double minSeconds) {
    if (secondsPerCall <= 0)
        return 1000;
    return std::max(1, static_cast<int>(std::ceil(minSeconds / secondsPerCall)));
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace detail

inline InterleavedTimes TimeInterleaved(const Side& subject, const Side& peer,
                                        const InterleavedOptions& options = {}) {
    // Warm-up, interleaved like the rest; the last call of each also sizes the repetitions.
    double subjectOnce = 0, peerOnce = 0;
    for (int i = 0; i < std::max(1, options.warmups); ++i) {
        subjectOnce = detail::TimeCalls(subject, 1, options.clock);
        peerOnce = detail::TimeCalls(peer, 1, options.clock);
    }
    InterleavedTimes times;
    times.subjectCalls = detail::CallsFor(subjectOnce, options.minRepetitionSeconds);
    times.peerCalls = detail::CallsFor(peerOnce, options.minRepetitionSeconds);
    // One untimed repetition of each for short work, so that both start warm (caches, clock
    // frequency, allocator pools) at the size they are timed at.
    if (times.subjectCalls > 1 || times.peerCalls > 1) {
        detail::TimeCalls(subject, times.subjectCalls, options.clock);
        detail::TimeCalls(peer, times.peerCalls, options.clock);
    }
    std::vector<double> s, p, ratios;
    for (int r = 0; r < std::max(1, options.repetitions); ++r) {
        // Alternate which side goes first, so neither always follows the other's cache state.
        double ts, tp;
        if (r % 2 == 0) {
            ts = detail::TimeCalls(subject, times.subjectCalls, options.clock) / times.subjectCalls;
            tp = detail::TimeCalls(peer, times.peerCalls, options.clock) / times.peerCalls;
        } else {
            tp = detail::TimeCalls(peer, times.peerCalls, options.clock) / times.peerCalls;
            ts = detail::TimeCalls(subject, times.subjectCalls, options.clock) / times.subjectCalls;
        }
        s.push_back(ts);
        p.push_back(tp);
        if (tp > 0)
            ratios.push_back(ts / tp);
    }
    times.subject = detail::Median(s);
    times.peer = detail::Median(p);
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        const double q1 = ratios[ratios.size() / 4];
        const double q3 = ratios[(ratios.size() * 3) / 4];
        times.ratio = detail::Median(ratios);
        times.spread = times.ratio > 0 ? (q3 - q1) / 2 / times.ratio : 0;
    }
    return times;
}

// The counter prefix RatioReporter reads a ratio against a named peer from.
inline const char* RatioCounterPrefix() {
    return "x:";
}

// Runs both sides inside one benchmark (registered with `Interleaved`): the benchmark's time is
// the subject's median per call; the peer's median ("peer_s"), the ratio, its spread and the
// thread counts go into counters, and RatioReporter prints the ratio line.
inline void ReportInterleaved(benchmark::State& state, const std::string& peerName,
                              const Side& subject, const Side& peer,
                              const InterleavedOptions& options = {}) {
    for (auto _ : state) {
        const InterleavedTimes times = TimeInterleaved(subject, peer, options);
        state.SetIterationTime(times.subject);
        state.counters["peer_s"] = times.peer;
        state.counters[RatioCounterPrefix() + peerName] = times.ratio;
        state.counters["spread"] = times.spread;
        if (subject.threads != peer.threads) {
            state.counters["threads"] = subject.threads;
            state.counters["peer_threads"] = peer.threads;
        }
    }
}

// Registration of a benchmark that times itself through ReportInterleaved: one iteration of
// the loop holds every repetition of both sides.
inline void Interleaved(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1);
}

} // namespace svbench
