// DXT block compression and decompression against libsquish's range fit on the same
// pixels, and mip-chain building against a plain 2 x 2 box filter. Each benchmark reports its
// time as a ratio to the peer measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include <squish.h>

#include "svcore/IImage.h"
#include "svcore/ImageUtil.h"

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

template <class F> double SecondsPerRun(F&& f, int runs) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

IImage::Format FormatOf(std::int64_t arg) {
    return arg == 1 ? IImage::DXT1 : IImage::DXT5;
}

int SquishFlags(std::int64_t arg) {
    return (arg == 1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
}

void BM_DxtCompress(benchmark::State& state) {
    const std::uint32_t side = 512;
    auto image = Photo(side);
    std::vector<std::uint8_t> blocks(side * side);
    const double peer = SecondsPerRun(
        [&] {
            squish::CompressImage(image->lineData(0, 0), int(side), int(side), blocks.data(),
                                  SquishFlags(state.range(0)));
            benchmark::DoNotOptimize(blocks.data());
        },
        5);
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto packed = ImageUtil::CompressImage(image, FormatOf(state.range(0)));
        benchmark::DoNotOptimize(packed.get());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.SetItemsProcessed(std::int64_t(side) * side * state.iterations());
    state.counters["ratio_vs_squish_range_fit"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_DxtCompress)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_DxtDecompress(benchmark::State& state) {
    const std::uint32_t side = 512;
    auto packed = ImageUtil::CompressImage(Photo(side), FormatOf(state.range(0)));
    std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
    const double peer = SecondsPerRun(
        [&] {
            squish::DecompressImage(rgba.data(), int(side), int(side), packed->lineData(0, 0),
                                    SquishFlags(state.range(0)));
            benchmark::DoNotOptimize(rgba.data());
        },
        5);
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto image = ImageUtil::DecompressImage(packed, IImage::RGBA);
        benchmark::DoNotOptimize(image.get());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.SetItemsProcessed(std::int64_t(side) * side * state.iterations());
    state.counters["ratio_vs_squish"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_DxtDecompress)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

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
    const double peer = SecondsPerRun([&] { BoxChain(*image, levels); }, 5);
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto mips = ImageUtil::CreateMipmaps(image, IImage::RGBA, false, nullptr);
        benchmark::DoNotOptimize(mips.get());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.counters["ratio_vs_box_filter"] = (total / double(runs)) / peer;
}
BENCHMARK(BM_MipChain)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
