// The extent entry's load of a shapefile of 1 000 000 polygons (its box, the first polygon's
// box and the system from the .prj file) against OGR's forced GetExtent of the same file in a
// small GDAL program, and against that program reading every feature's envelope. Each side is
// a process of its own, started and timed alike: the entry runs in this program started with
// "--extent-child", so that both include the start, the library set-up and the opening.

#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>

#include <benchmark/benchmark.h>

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

void RunChild(benchmark::State& state, const std::vector<std::string>& args) {
    if (!TheSource().ok) {
        state.SkipWithError("the shapefile could not be made");
        return;
    }
    for (auto _ : state) {
        const svtest::ProcessResult run = svtest::RunProcess(args);
        if (run.exitCode != 0) {
            state.SkipWithError(("the child failed: " + run.out).c_str());
            break;
        }
    }
}

void BM_CityExtentFromShapefile(benchmark::State& state) {
    RunChild(state, {g_self, "--extent-child", TheSource().shp});
}

void BM_CityExtentFromShapefile_OgrGetExtentPeer(benchmark::State& state) {
    RunChild(state, {SV_BIN_DIR "/extent_peer", TheSource().shp});
}

void BM_CityExtentFromShapefile_OgrScanPeer(benchmark::State& state) {
    RunChild(state, {SV_BIN_DIR "/extent_peer", "--scan", TheSource().shp});
}

BENCHMARK(BM_CityExtentFromShapefile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_CityExtentFromShapefile_OgrGetExtentPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_CityExtentFromShapefile_OgrScanPeer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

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
