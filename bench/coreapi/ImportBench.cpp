// Importing a shapefile of 100 000 polygons (five attributes) into a new model through the
// FDO importer with the built-in mapper, the version commit included, against GDAL's ogr2ogr
// writing the same shapefile into a new SQLite database. Both start from the same file, read
// it whole and write every feature, each as a process of its own: the product has no
// command-line import, so this program runs itself with "--import-child" as the importing
// process (its start, the model's creation, the import and the commit all inside the clock).
// The two are timed interleaved in one benchmark (one warm-up and three runs each).
#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr int kFeatures = 100000;

class BenchModel : public orv::api::CoreCityModel {};

class BenchApplication : public orv::api::CoreApplication {
public:
    std::shared_ptr<orv::api::CoreCityModel> getActiveCityModel() const override { return nullptr; }

protected:
    orv::api::CoreCityModel* createCityModelInstance() const override { return new BenchModel(); }
};

struct Source {
    svtest::TempDir dir{"import-bench"};
    std::string shp;
    bool ok = false;

    Source() {
        dir.mkdir("resources/assets");
        dir.write("resources/styles/default.style", "style\n");
        const std::string csv = dir.sub("houses.csv");
        std::FILE* f = std::fopen(csv.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "WKT,name,height,kind,street,number\n");
        for (int i = 0; i < kFeatures; ++i) {
            const double x = 9.0 + (i % 400) * 0.0005, y = 48.0 + (i / 400) * 0.0005;
            std::fprintf(f,
                         "\"POLYGON((%.6f %.6f,%.6f %.6f,%.6f %.6f,%.6f %.6f,%.6f %.6f))\","
                         "House %d,%d,%s,Street %d,%d\n",
                         x, y, x + 0.0003, y, x + 0.0003, y + 0.0003, x, y + 0.0003, x, y, i,
                         5 + i % 40, i % 3 ? "residential" : "office", i / 50, i % 50);
        }
        std::fclose(f);
        shp = dir.sub("houses.shp");
        ok = svtest::RunProcess({"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", shp, csv,
                                 "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"},
                                svtest::ProcessOptions().QuietStderr())
                 .exitCode == 0;
    }
};

Source& TheSource() {
    static Source source;
    return source;
}

// The import as the child process does it: a new model in `modelFile`, the shapefile at
// `shp` imported into it. True when every feature went in.
bool ImportIntoNewModel(const std::string& resources, const std::string& shp,
                        const std::string& modelFile) {
    BenchApplication app;
    app.setResourceDataFolder(orv::A2W_SLOW(resources).c_str());
    orv::api::NewCityModelConfig settings;
    settings.name = L"Bench";
    settings.coordSys = L"UTM84-32N";
    std::shared_ptr<orv::api::CoreCityModel> model =
        app.newCityModel(settings, orv::A2W_SLOW(modelFile).c_str(), nullptr);
    if (!model)
        return false;
    orv::api::FdoDataImportConfig config(model.get());
    config.sourceFdoProviderName = L"OSGeo.SHP";
    config.connectionString = L"DefaultFileLocation=\"" + orv::A2W_SLOW(shp) + L"\";";
    config.sourceFdoFeatureClassName = L"Default:houses";
    config.srcCSCode = L"LL84";
    config.targetClassName = L"Buildings";
    config.propertyMappings[orv::CityObject::_ExternalID].setAttribute(L"FeatId");
    config.propertyMappings[orv::DatabaseObject::_Name].expression = L"name";
    config.propertyMappings[orv::Building::_Height].expression = L"height";
    std::uint64_t inserted = 0;
    return config.import(nullptr, &inserted, nullptr, nullptr) && inserted == kFeatures;
}

// This program's own file, to start it again as the importing process.
std::string OwnProgram() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

void BM_ImportShapefile(benchmark::State& state) {
    Source& source = TheSource();
    const std::string self = OwnProgram();
    if (!source.ok) {
        state.SkipWithError("the source shapefile could not be made");
        return;
    }
    if (self.empty()) {
        state.SkipWithError("this program's own file could not be found");
        return;
    }
    int run = 0, peerRun = 0;
    bool ok = true;
    const svbench::Side subject{[&] {
        const std::string name = "model" + std::to_string(run++);
        source.dir.mkdir(name);
        if (svtest::RunProcess({self, "--import-child", source.dir.sub("resources"), source.shp,
                                source.dir.sub(name + "/bench.sqlite")},
                               svtest::ProcessOptions().QuietStderr())
                .exitCode != 0)
            ok = false;
    }};
    const svbench::Side peer{[&] {
        const std::string out = source.dir.sub("peer" + std::to_string(peerRun++) + ".sqlite");
        if (svtest::RunProcess({"ogr2ogr", "-f", "SQLite", out, source.shp},
                               svtest::ProcessOptions().QuietStderr())
                .exitCode != 0)
            ok = false;
    }};
    svbench::InterleavedOptions options;
    options.repetitions = 3;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "Ogr2ogrPeer", subject, peer, options);
    if (!ok)
        state.SkipWithError("the import or ogr2ogr failed");
}

} // namespace

BENCHMARK(BM_ImportShapefile)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The importing process: <resources folder> <shapefile> <new model file>.
    if (argc == 5 && std::strcmp(argv[1], "--import-child") == 0)
        return ImportIntoNewModel(argv[2], argv[3], argv[4]) ? 0 : 1;
    return svbench::RunWithRatios(argc, argv);
}
