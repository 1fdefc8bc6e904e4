// The cost of a logging line whose level is disabled, against an empty loop: every
// ORV_LOG_* use asks whether a debugger is attached before it looks at the level.

#include <benchmark/benchmark.h>

#include "svcore/runtime/Log.h"

namespace {

constexpr int kCalls = 10000000;

void BM_DisabledLogCalls(benchmark::State& state) {
    log4cplus::Logger& logger = orv::Log::getORVLogger();
    const int level = logger.getLogLevel();
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            ORV_LOG_DEBUG(L"iteration " << i);
    }
    logger.setLogLevel(level);
    state.SetItemsProcessed(int64_t(kCalls) * state.iterations());
}
BENCHMARK(BM_DisabledLogCalls)->Unit(benchmark::kMillisecond);

void BM_DisabledLogCalls_EmptyLoopPeer(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(i);
    }
    state.SetItemsProcessed(int64_t(kCalls) * state.iterations());
}
BENCHMARK(BM_DisabledLogCalls_EmptyLoopPeer)->Unit(benchmark::kMillisecond);

} // namespace
