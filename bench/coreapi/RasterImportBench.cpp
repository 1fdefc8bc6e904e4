// Importing a DEM of 10 000 x 10 000 float cells (LZW-compressed GeoTIFF) as a terrain
// surface into a new model, tiles of 2048 x 2048 written as GeoTIFF and the version commit
// included, against gdal_translate cutting the same DEM into the same 25 tiles (one run of the
// tool per tile, as a user would script it). The subject's models are made before its clock
// runs; each run writes into a new folder.
#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"

#include "svdata/Terrain.h"

#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kSide = 10000;
constexpr int kTile = 2048;

class RasterBenchModel : public orv::api::CoreCityModel {};

class RasterBenchApplication : public orv::api::CoreApplication {
public:
    std::shared_ptr<orv::api::CoreCityModel> getActiveCityModel() const override { return nullptr; }

protected:
    orv::api::CoreCityModel* createCityModelInstance() const override {
        return new RasterBenchModel();
    }
};

struct Dem {
    svtest::TempDir dir{"raster-bench"};
    std::string path;
    bool ok = false;

    Dem() {
        dir.mkdir("resources/assets");
        dir.write("resources/styles/default.style", "style\n");
        path = dir.sub("dem.tif");
        // One height everywhere, made by GDAL's own tool; tiled and compressed as DEMs come.
        ok = svtest::RunProcess({"gdal_create",
                                 "-q",
                                 "-of",
                                 "GTiff",
                                 "-outsize",
                                 std::to_string(kSide),
                                 std::to_string(kSide),
                                 "-bands",
                                 "1",
                                 "-ot",
                                 "Float32",
                                 "-burn",
                                 "250",
                                 "-a_srs",
                                 "EPSG:32632",
                                 "-a_ullr",
                                 "500000",
                                 "5100000",
                                 std::to_string(500000 + kSide),
                                 std::to_string(5100000 - kSide),
                                 "-co",
                                 "COMPRESS=LZW",
                                 "-co",
                                 "TILED=YES",
                                 path})
                 .exitCode == 0;
    }
};

Dem& TheDem() {
    static Dem dem;
    return dem;
}

void BM_ImportDem(benchmark::State& state) {
    Dem& dem = TheDem();
    if (!dem.ok) {
        state.SkipWithError("the DEM could not be made");
        return;
    }
    RasterBenchApplication app;
    app.setResourceDataFolder(dem.dir.wsub("resources").c_str());
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "model" + std::to_string(run++);
        dem.dir.mkdir(name);
        orv::api::NewCityModelConfig settings;
        settings.name = L"Bench";
        settings.coordSys = L"UTM84-32N";
        std::shared_ptr<orv::api::CoreCityModel> model =
            app.newCityModel(settings, dem.dir.wsub(name + "/bench.sqlite").c_str(), nullptr);
        if (!model) {
            state.SkipWithError("the model could not be made");
            return;
        }
        orv::api::RasterDataImportConfig config(model.get());
        config.connectionString = dem.dir.wsub("dem.tif");
        config.targetClassName = orv::TerrainSurface::ClassName();
        config.srcCSCode = L"UTM84-32N";
        config.clipToModelExtent = false;
        state.ResumeTiming();
        std::uint64_t inserted = 0;
        if (!config.import(nullptr, &inserted, nullptr, nullptr) || inserted != 25) {
            state.SkipWithError("the import failed");
            return;
        }
        state.PauseTiming();
        model.reset();
        std::filesystem::remove_all(dem.dir.sub(name));
        state.ResumeTiming();
    }
}

void BM_ImportDem_GdalTranslatePeer(benchmark::State& state) {
    Dem& dem = TheDem();
    if (!dem.ok) {
        state.SkipWithError("the DEM could not be made");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const std::string folder = "peer" + std::to_string(run++);
        dem.dir.mkdir(folder);
        for (int y = 0; y < kSide; y += kTile)
            for (int x = 0; x < kSide; x += kTile) {
                const std::string out = dem.dir.sub(folder + "/" + std::to_string(x) + "_" +
                                                    std::to_string(y) + ".tif");
                const int w = std::min(kTile, kSide - x), h = std::min(kTile, kSide - y);
                if (svtest::RunProcess({"gdal_translate", "-q", "-ot", "Float32", "-srcwin",
                                        std::to_string(x), std::to_string(y), std::to_string(w),
                                        std::to_string(h), dem.path, out})
                        .exitCode != 0) {
                    state.SkipWithError("gdal_translate failed");
                    return;
                }
            }
        state.PauseTiming();
        std::filesystem::remove_all(dem.dir.sub(folder));
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ImportDem)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportDem_GdalTranslatePeer)->Unit(benchmark::kMillisecond)->Iterations(3);
