// Packing 10 k texture rectangles (4 to 256 pixels a side) into 1024 x 1024 atlas pages
// against a simple shelf packer: time side by side (interleaved in the same benchmark), and the
// area efficiency of each (the image area placed divided by the page area used) as a counter.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "svbench/Interleaved.h"
#include "svmeshbase/TextureAtlasUtil.h"

namespace {

constexpr int Rectangles = 10000;
constexpr std::uint32_t PageSide = 1024;

const std::vector<orv::ImageUtil::Size>& Sizes() {
    static const std::vector<orv::ImageUtil::Size> sizes = [] {
        std::mt19937 rng(11);
        // Texture-like sides: powers of two and arbitrary sizes mixed.
        std::uniform_int_distribution<int> side(4, 256), power(2, 8), kind(0, 1);
        std::vector<orv::ImageUtil::Size> out;
        for (int i = 0; i < Rectangles; ++i) {
            if (kind(rng))
                out.emplace_back(1 << power(rng), 1 << power(rng));
            else
                out.emplace_back(side(rng), side(rng));
        }
        return out;
    }();
    return sizes;
}

void BM_AtlasPacking(benchmark::State& state) {
    const auto& sizes = Sizes();
    double placedArea = 0, pageArea = 0;
    std::size_t pages = 0, unplacedCount = 0;
    const svbench::Side subject{[&] {
        std::vector<orv::TextureAtlasUtil::AtlasLayout> layouts;
        std::vector<std::uint32_t> unplaced;
        orv::TextureAtlasUtil::CreateAtlasLayouts(layouts, unplaced, sizes, 0.25f, PageSide);
        placedArea = pageArea = 0;
        for (const auto& page : layouts) {
            pageArea += double(page.width) * page.height;
            for (const auto& r : page.regions)
                placedArea += double(r.width) * r.height;
        }
        pages = layouts.size();
        unplacedCount = unplaced.size();
        benchmark::DoNotOptimize(layouts.data());
    }};
    // Sorted by height, rows (shelves) filled left to right, a new page when no shelf fits.
    double peerPlacedArea = 0, peerPageArea = 0;
    std::size_t peerPages = 0;
    const svbench::Side peer{[&] {
        std::vector<std::uint32_t> order(sizes.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return sizes[a].height > sizes[b].height;
        });
        struct Page {
            std::uint32_t shelfY = 0, shelfHeight = 0, x = 0, usedHeight = 0;
        };
        std::vector<Page> open(1);
        peerPlacedArea = 0;
        for (std::uint32_t i : order) {
            const std::uint32_t w = sizes[i].width, h = sizes[i].height;
            Page* page = &open.back();
            if (page->x + w > PageSide) { // next shelf
                page->shelfY += page->shelfHeight;
                page->shelfHeight = 0;
                page->x = 0;
            }
            if (page->shelfY + h > PageSide) { // next page
                open.emplace_back();
                page = &open.back();
            }
            page->x += w;
            page->shelfHeight = std::max(page->shelfHeight, h);
            page->usedHeight = std::max(page->usedHeight, page->shelfY + h);
            peerPlacedArea += double(w) * h;
        }
        peerPageArea = 0;
        for (const auto& page : open) // the last page shrinks to its used height, as ours do
            peerPageArea += double(PageSide) * (&page == &open.back() ? page.usedHeight : PageSide);
        peerPages = open.size();
        benchmark::DoNotOptimize(open.data());
    }};
    // Both pack in memory on this thread alone.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    svbench::ReportInterleaved(state, "ShelfPeer", subject, peer, options);
    state.counters["efficiency"] = placedArea / pageArea;
    state.counters["pages"] = double(pages);
    state.counters["unplaced"] = double(unplacedCount);
    state.counters["peer_efficiency"] = peerPlacedArea / peerPageArea;
    state.counters["peer_pages"] = double(peerPages);
}
BENCHMARK(BM_AtlasPacking)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
