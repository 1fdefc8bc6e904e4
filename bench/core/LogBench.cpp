// The cost of a logging line whose level is disabled, against an empty loop: every
// ORV_LOG_* use asks whether a debugger is attached before it looks at the level. The two are
// timed interleaved in the same benchmark.

#include <benchmark/benchmark.h>

#include "svcore/runtime/Log.h"

#include "svbench/Interleaved.h"

namespace {

constexpr int kCalls = 10000000;

void BM_DisabledLogCalls(benchmark::State& state) {
    log4cplus::Logger& logger = orv::Log::getORVLogger();
    const int level = logger.getLogLevel();
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    const svbench::Side subject{[] {
        for (int i = 0; i < kCalls; ++i)
            ORV_LOG_DEBUG(L"iteration " << i);
    }};
    const svbench::Side peer{[] {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(i);
    }};
    // Both loops run on this thread alone.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    svbench::ReportInterleaved(state, "EmptyLoopPeer", subject, peer, options);
    logger.setLogLevel(level);
    state.SetItemsProcessed(int64_t(kCalls));
}
BENCHMARK(BM_DisabledLogCalls)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
