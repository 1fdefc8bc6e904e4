// DXT block compression and decompression of a 4096 x 4096 texture against libsquish's range
// fit on the same pixels (with each codec's error against the source), and mip-chain building
// against a plain 2 x 2 box filter. Subject and peer are timed interleaved in the same benchmark;
// the ratio is printed after the table. libsquish spreads an image over OpenMP threads while our
// codec runs on one: the peer is held to one thread too, so that the ratio compares the codecs and
// not the machine's load. Both run on the benchmark's thread alone and are timed by its CPU time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <omp.h>
#include <squish.h>

#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"

#include "svbench/Interleaved.h"

namespace {

using orv::IImage;
using orv::ImageUtil;

ImageUtil::ImagePtr Photo(std::uint32_t side) {
    auto image = ImageUtil::CreateImage(side, side, IImage::RGBA, 1);
    std::uint32_t seed = 1;
    for (std::uint32_t y = 0; y < side; ++y) {
        std::uint8_t* p = image->lineData(y, 0);
        for (std::uint32_t x = 0; x < side; ++x, p += 4) {
            seed = seed * 1664525u + 1013904223u;
            p[0] = std::uint8_t(x + (seed >> 28));
            p[1] = std::uint8_t(y * 2 + (seed >> 29));
            p[2] = std::uint8_t((x ^ y) + (seed >> 30));
            p[3] = std::uint8_t(200 + (seed >> 27));
        }
    }
    return image;
}

IImage::Format FormatOf(std::int64_t arg) {
    return arg == 1 ? IImage::DXT1 : IImage::DXT5;
}

// One OpenMP thread for libsquish while a benchmark runs.
class OneSquishThread {
public:
    OneSquishThread() : m_threads(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~OneSquishThread() { omp_set_num_threads(m_threads); }
    OneSquishThread(const OneSquishThread&) = delete;
    OneSquishThread& operator=(const OneSquishThread&) = delete;

private:
    int m_threads;
};

int SquishFlags(std::int64_t arg) {
    return (arg == 1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
}

// A photo-sized texture, as the tile textures of aerial imagery come.
constexpr std::uint32_t kSide = 4096;

// Root mean square difference per channel (0-255) between two RGBA pixel runs of one size.
double Rmse(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels * 4; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    return std::sqrt(sum / double(pixels * 4));
}

void BM_DxtCompress(benchmark::State& state) {
    const std::uint32_t side = kSide;
    auto image = Photo(side);
    std::vector<std::uint8_t> blocks(side * side);
    const svbench::Side subject{[&] {
        auto packed = ImageUtil::CompressImage(image, FormatOf(state.range(0)));
        benchmark::DoNotOptimize(packed.get());
    }};
    const svbench::Side peer{[&] {
        squish::CompressImage(image->lineData(0, 0), int(side), int(side), blocks.data(),
                              SquishFlags(state.range(0)));
        benchmark::DoNotOptimize(blocks.data());
    }};
    const OneSquishThread oneThread;
    svbench::ReportInterleaved(state, "SquishRangeFitPeer", subject, peer, svbench::OnThisThread());
    state.SetItemsProcessed(std::int64_t(side) * side);
    // What each codec lost: both decoded by libsquish, against the source pixels. The codec
    // is only worth its time at about the peer's error.
    const std::size_t pixels = std::size_t(side) * side;
    std::vector<std::uint8_t> decoded(pixels * 4);
    auto packed = ImageUtil::CompressImage(image, FormatOf(state.range(0)));
    squish::DecompressImage(decoded.data(), int(side), int(side), packed->lineData(0, 0),
                            SquishFlags(state.range(0)));
    state.counters["rmse"] = Rmse(decoded.data(), image->lineData(0, 0), pixels);
    squish::CompressImage(image->lineData(0, 0), int(side), int(side), blocks.data(),
                          SquishFlags(state.range(0)));
    squish::DecompressImage(decoded.data(), int(side), int(side), blocks.data(),
                            SquishFlags(state.range(0)));
    state.counters["peer_rmse"] = Rmse(decoded.data(), image->lineData(0, 0), pixels);
}
BENCHMARK(BM_DxtCompress)
    ->Arg(1)
    ->Arg(5)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

void BM_DxtDecompress(benchmark::State& state) {
    const std::uint32_t side = kSide;
    auto packed = ImageUtil::CompressImage(Photo(side), FormatOf(state.range(0)));
    std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
    const svbench::Side subject{[&] {
        auto image = ImageUtil::DecompressImage(packed, IImage::RGBA);
        benchmark::DoNotOptimize(image.get());
    }};
    const svbench::Side peer{[&] {
        squish::DecompressImage(rgba.data(), int(side), int(side), packed->lineData(0, 0),
                                SquishFlags(state.range(0)));
        benchmark::DoNotOptimize(rgba.data());
    }};
    const OneSquishThread oneThread;
    svbench::ReportInterleaved(state, "SquishPeer", subject, peer, svbench::OnThisThread());
    state.SetItemsProcessed(std::int64_t(side) * side);
}
BENCHMARK(BM_DxtDecompress)
    ->Arg(1)
    ->Arg(5)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

// The peer: each level from the one before by a byte-wise rounded 2 x 2 mean, pixel by pixel.
void BoxChain(const IImage& base, std::vector<std::vector<std::uint8_t>>& levels) {
    std::uint32_t w = base.width(), h = base.height();
    levels.assign(1, std::vector<std::uint8_t>(base.lineData(0, 0),
                                               base.lineData(0, 0) + std::size_t(w) * h * 4));
    while (w > 1 && h > 1) {
        const std::vector<std::uint8_t>& src = levels.back();
        std::vector<std::uint8_t> dst(std::size_t(w / 2) * (h / 2) * 4);
        for (std::uint32_t y = 0; y < h / 2; ++y)
            for (std::uint32_t x = 0; x < w / 2; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t a = (std::size_t(2 * y) * w + 2 * x) * 4 + c;
                    dst[(std::size_t(y) * (w / 2) + x) * 4 + c] = std::uint8_t(
                        (src[a] + src[a + 4] + src[a + w * 4] + src[a + w * 4 + 4] + 2) / 4);
                }
        levels.push_back(std::move(dst));
        w /= 2;
        h /= 2;
    }
}

void BM_MipChain(benchmark::State& state) {
    auto image = Photo(std::uint32_t(state.range(0)));
    std::vector<std::vector<std::uint8_t>> levels;
    const svbench::Side subject{[&] {
        auto mips = ImageUtil::CreateMipmaps(image, IImage::RGBA, false, nullptr);
        benchmark::DoNotOptimize(mips.get());
    }};
    const svbench::Side peer{[&] { BoxChain(*image, levels); }};
    svbench::ReportInterleaved(state, "BoxFilterPeer", subject, peer, svbench::OnThisThread());
}
BENCHMARK(BM_MipChain)->Arg(1024)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
