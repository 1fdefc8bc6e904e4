// The extent entry's load of a shapefile of 1 000 000 polygons (its box, the first polygon's
// box and the system from the .prj file) against OGR's forced GetExtent of the same file in a
// small GDAL program, and against that program reading every feature's envelope. Each side is
// a process of its own, started and timed alike: the entry runs in this program started with
// "--extent-child", so that both include the start, the library set-up and the opening. The
// entry's runs are interleaved with those of one peer, then with those of the other.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/BBox.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kFeatures = 1000000;

class Reader : public orv::CityExtentWidget {
public:
    using CityExtentWidget::updateExtentFromFile;
};

struct Source {
    svtest::TempDir dir{"extent-bench"};
    std::string shp;
    bool ok = false;

    Source() {
        const std::string csv = dir.sub("parcels.csv");
        std::FILE* f = std::fopen(csv.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "WKT,id\n");
        for (int i = 0; i < kFeatures; ++i) {
            const double x = 400000.0 + (i % 1000) * 20.0, y = 5000000.0 + (i / 1000) * 20.0;
            std::fprintf(f, "\"POLYGON((%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f))\",%d\n",
                         x, y, x + 15, y, x + 15, y + 12, x, y + 12, x, y, i);
        }
        std::fclose(f);
        shp = dir.sub("parcels.shp");
        ok = svtest::RunProcess({"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:32632", "-nlt",
                                 "POLYGON", shp, csv})
                 .exitCode == 0;
    }
};

Source& TheSource() {
    static Source source;
    return source;
}

std::string g_self;

// One run of a child, its failure kept for the check after the timing.
svbench::Side Child(std::vector<std::string> args, std::string& failure) {
    return {[args, &failure] {
        const svtest::ProcessResult run = svtest::RunProcess(args);
        // Which child, and how it ended: its standard error has gone to ours.
        if (run.exitCode != 0 && failure.empty())
            failure = args.front() + (args.size() > 1 ? " " + args[1] : std::string()) +
                      " ended with " + std::to_string(run.exitCode) + ": " + run.out;
    }};
}

// The entry against each peer in turn, each pair interleaved on its own.
void BM_CityExtentFromShapefile(benchmark::State& state) {
    if (!TheSource().ok) {
        state.SkipWithError("the shapefile could not be made");
        return;
    }
    std::string failure;
    const svbench::Side subject = Child({g_self, "--extent-child", TheSource().shp}, failure);
    const svbench::Side getExtent = Child({SV_BIN_DIR "/extent_peer", TheSource().shp}, failure);
    const svbench::Side scan =
        Child({SV_BIN_DIR "/extent_peer", "--scan", TheSource().shp}, failure);
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    const std::string prefix = svbench::RatioCounterPrefix();
    for (auto _ : state) {
        const svbench::InterleavedTimes a = svbench::TimeInterleaved(subject, getExtent, options);
        const svbench::InterleavedTimes b = svbench::TimeInterleaved(subject, scan, options);
        state.SetIterationTime(a.subject);
        state.counters["get_extent_s"] = a.peer;
        state.counters["scan_s"] = b.peer;
        state.counters[prefix + "OgrGetExtentPeer"] = a.ratio;
        state.counters[prefix + "OgrScanPeer"] = b.ratio;
        state.counters["spread"] = std::max(a.spread, b.spread);
    }
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
}

BENCHMARK(BM_CityExtentFromShapefile)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

int ExtentChild(int argc, char** argv, const char* path) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;
    Reader reader;
    if (!reader.updateExtentFromFile(QString::fromUtf8(path)))
        return 1;
    const orv::BBox<2, double> box = reader.extent();
    std::printf("%.17g %.17g %.17g %.17g\n", box.minimum()[0], box.minimum()[1], box.maximum()[0],
                box.maximum()[1]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::strcmp(argv[1], "--extent-child") == 0)
        return ExtentChild(argc, argv, argv[2]);
    g_self = argv[0];
    return svbench::RunWithRatios(argc, argv);
}
