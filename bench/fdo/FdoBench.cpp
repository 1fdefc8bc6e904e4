// Filter parsing and FGF decoding. The FGF decoder is compared with GEOS's WKB reader on the
// same points, the two timed interleaved.
#include "Fdo/Fdo.h"

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// About 1 MB of filter text: groups of OR-ed conditions joined by AND.
std::wstring MegabyteFilter() {
    std::wstring text;
    int group = 0;
    // The length is tested between groups only, so the text always ends on a closed group and
    // overshoots 1,000,000 characters by at most one group and its AND.
    while (text.size() < 1000000) {
        if (!text.empty())
            text += L" AND ";
        text += L"(";
        for (int i = 0; i < 50; ++i) {
            // Numbering runs on across groups, so conditions differ throughout: group 3 with i = 7
            // gives n = 157, hence an area of 157.5 and the list (157, 158).
            int n = group * 50 + i;
            if (i)
                text += L" OR ";
            // The doubled quote stands for one quote inside the literal, so for n = 157 the last
            // condition compares with N'157.
            text += L"Parcels.Area >= " + std::to_wstring(n) + L".5 AND \"Owner Name\" LIKE 'x" +
                    std::to_wstring(n) + L"%' OR id IN (" + std::to_wstring(n) + L", " +
                    std::to_wstring(n + 1) + L") OR upper(Name) = 'N''" + std::to_wstring(n) + L"'";
        }
        text += L")";
        ++group;
    }
    return text;
}

void BM_ParseMegabyteFilter(benchmark::State& state) {
    std::wstring text = MegabyteFilter();
    for (auto _ : state) {
        FdoPtr<FdoFilter> f = FdoFilter::Parse(text.c_str());
        benchmark::DoNotOptimize(f.p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseMegabyteFilter)->Unit(benchmark::kMillisecond);

void BM_FilterToString(benchmark::State& state) {
    std::wstring text = MegabyteFilter();
    // Parsed once ahead of the loop, so that only the conversion back to text is timed.
    FdoPtr<FdoFilter> f = FdoFilter::Parse(text.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(f->ToString());
}
BENCHMARK(BM_FilterToString)->Unit(benchmark::kMillisecond);

// One million points as a multipoint, in FGF and in WKB.
void BM_DecodeMillionFgfPointsVsGeosWkb(benchmark::State& state) {
    const int n = 1000000;
    std::wstring wkt = L"MULTIPOINT XYZ (";
    for (int i = 0; i < 1000; ++i) {
        if (i)
            wkt += L", ";
        wkt += std::to_wstring(i * 0.25) + L" " + std::to_wstring(i * -1.5) + L" 7";
    }
    wkt += L")";
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    FdoPtr<FdoIGeometry> thousand = factory->CreateGeometry(wkt.c_str());
    FdoPtr<FdoByteArray> part = factory->GetFgf(thousand);
    // Repeat the 1000 points' part records up to a million.
    std::vector<FdoByte> fgf(part->GetData(), part->GetData() + 8);
    // The copied 8-byte header still says 1000 parts. Its second 32-bit integer, at offset 4, is
    // overwritten so that it agrees with the records appended below.
    int32_t count = n;
    std::memcpy(fgf.data() + 4, &count, 4);
    // Each pass appends everything behind the header, 1000 records, and 1000 passes give the
    // million. n has to stay a multiple of 1000, or the header would promise more records than
    // follow.
    for (int r = 0; r < n / 1000; ++r)
        fgf.insert(fgf.end(), part->GetData() + 8, part->GetData() + part->GetCount());
    FdoPtr<FdoIGeometry> million =
        factory->CreateGeometryFromFgf(fgf.data(), static_cast<FdoInt32>(fgf.size()));
    // The peer's input is derived from the decoded million, which keeps both sides on identical
    // points.
    FdoPtr<FdoByteArray> wkb = factory->GetWkb(million);

    // Context and reader are set up once, outside the timed functions. The reader belongs to this
    // context and is therefore destroyed before it.
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSWKBReader* reader = GEOSWKBReader_create_r(h);
    // Each side makes its geometry and lets it go again.
    const svbench::Side subject{[&] {
        FdoPtr<FdoIGeometry> g =
            factory->CreateGeometryFromFgf(fgf.data(), static_cast<FdoInt32>(fgf.size()));
        benchmark::DoNotOptimize(g.p);
    }};
    const svbench::Side peer{[&] {
        GEOSGeometry* g = GEOSWKBReader_read_r(h, reader, wkb->GetData(), wkb->GetCount());
        benchmark::DoNotOptimize(g);
        GEOSGeom_destroy_r(h, g);
    }};
    svbench::ReportInterleaved(state, "GeosWkbReaderPeer", subject, peer);
    GEOSWKBReader_destroy_r(h, reader);
    GEOS_finish_r(h);
}
BENCHMARK(BM_DecodeMillionFgfPointsVsGeosWkb)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
