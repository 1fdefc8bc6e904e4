// The RGBA to BGRA swap that every uncompressed frame goes through, on 8 MB (a 1920 x 1080 frame
// and a little more), against libswscale's own unscaled conversion of the same bytes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Widgets/Video/SwapRedBlue.h"

namespace {

// 8 MB as rows of 2048 pixels: swscale converts whole rows.
constexpr int kWidth = 2048;
constexpr int kRows = 8 * 1024 * 1024 / (kWidth * 4);
constexpr std::size_t kBytes = std::size_t(kWidth) * kRows * 4;

std::vector<std::uint8_t> Source() {
    std::vector<std::uint8_t> bytes(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i)
        bytes[i] = std::uint8_t(i * 31 + (i >> 9));
    return bytes;
}

void BM_SwapRedBlue(benchmark::State& state) {
    const std::vector<std::uint8_t> src = Source();
    std::vector<std::uint8_t> dst(kBytes), peerDst(kBytes);
    SwsContext* sws = sws_getContext(kWidth, kRows, AV_PIX_FMT_RGBA, kWidth, kRows, AV_PIX_FMT_BGRA,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const std::uint8_t* planes[1] = {src.data()};
    const int strides[1] = {kWidth * 4};
    std::uint8_t* out[1] = {peerDst.data()};
    svbench::Side subject{[&] {
        orv::swapRedBlue(src.data(), dst.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }};
    svbench::Side peer{[&] {
        sws_scale(sws, planes, strides, 0, kRows, out, strides);
        benchmark::DoNotOptimize(peerDst.data());
        benchmark::ClobberMemory();
    }};
    // Both convert on this thread alone (the scaler's own threads stay at their default of one).
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    svbench::ReportInterleaved(state, "SwscalePeer", subject, peer, options);
    sws_freeContext(sws);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}
BENCHMARK(BM_SwapRedBlue)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
