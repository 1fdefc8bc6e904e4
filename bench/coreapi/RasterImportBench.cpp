// Importing a DEM of 10 000 x 10 000 float cells (LZW-compressed GeoTIFF) as a terrain
// surface into a new model, tiles of 2048 x 2048 written as GeoTIFF and the version commit
// included, against one GDAL process cutting the same DEM into the same 25 tiles (what
// gdal_translate -srcwin does for one), timed interleaved; processor time and peak memory of
// both are reported beside the wall time. The subject's models are made before its clock runs;
// each run writes into a new folder.
#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"

#include "svdata/Terrain.h"

#include "svbench/Interleaved.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// The process's peak resident size starts again from its present size (Linux 4.0 and later).
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident size in kilobytes since the last reset.
long PeakMemoryKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall time through the interleaved helper; the processor time (every thread) and the peak
// resident size of each side beside it: the import runs in this process, whose size before
// the import counts in its peak as the peer's start-up counts in the peer's.
void BM_ImportDem(benchmark::State& state) {
    Dem& dem = TheDem();
    if (!dem.ok) {
        state.SkipWithError("the DEM could not be made");
        return;
    }
    RasterBenchApplication app;
    app.setResourceDataFolder(dem.dir.wsub("resources").c_str());
    int run = 0, peerRun = 0;
    bool ok = true;
    std::shared_ptr<orv::api::CoreCityModel> model;
    std::unique_ptr<orv::api::RasterDataImportConfig> config;
    std::string folder, peerFolder;
    std::vector<double> cpu, peerCpu, peak, peerPeak;
    svbench::Side subject;
    subject.prepare = [&] {
        config.reset();
        model.reset();
        if (!folder.empty())
            std::filesystem::remove_all(dem.dir.sub(folder));
        folder = "model" + std::to_string(run++);
        dem.dir.mkdir(folder);
        orv::api::NewCityModelConfig settings;
        settings.name = L"Bench";
        settings.coordSys = L"UTM84-32N";
        model = app.newCityModel(settings, dem.dir.wsub(folder + "/bench.sqlite").c_str(), nullptr);
        if (!model) {
            ok = false;
            return;
        }
        config = std::make_unique<orv::api::RasterDataImportConfig>(model.get());
        config->connectionString = dem.dir.wsub("dem.tif");
        config->targetClassName = orv::TerrainSurface::ClassName();
        config->srcCSCode = L"UTM84-32N";
        config->clipToModelExtent = false;
        ResetPeakMemory();
    };
    subject.run = [&] {
        const std::uint64_t cpu0 = svbench::ProcessCpuNs();
        std::uint64_t inserted = 0;
        if (!config || !config->import(nullptr, &inserted, nullptr, nullptr) || inserted != 25)
            ok = false;
        cpu.push_back(double(svbench::ProcessCpuNs() - cpu0) * 1e-9);
        peak.push_back(double(PeakMemoryKb()));
    };
    svbench::Side peer;
    peer.prepare = [&] {
        if (!peerFolder.empty())
            std::filesystem::remove_all(dem.dir.sub(peerFolder));
        peerFolder = "peer" + std::to_string(peerRun++);
        dem.dir.mkdir(peerFolder);
    };
    peer.run = [&] {
        const svtest::ProcessResult r =
            svtest::RunProcess({std::string(SV_BIN_DIR) + "/dem_tiles_peer", dem.path,
                                dem.dir.sub(peerFolder), std::to_string(kTile)});
        if (r.exitCode != 0)
            ok = false;
        peerCpu.push_back(r.cpuSeconds);
        const std::size_t at = r.out.find("peak_kb ");
        peerPeak.push_back(at == std::string::npos ? 0.0 : std::atof(r.out.c_str() + at + 8));
    };
    svbench::InterleavedOptions options;
    options.repetitions = 3;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "OneGdalProcessPeer", subject, peer, options);
    config.reset();
    model.reset();
    if (!ok) {
        state.SkipWithError("the import or the peer failed");
        return;
    }
    state.counters["cpu_s"] = Median(cpu);
    state.counters["peer_cpu_s"] = Median(peerCpu);
    state.counters["cpu_ratio"] = Median(cpu) / Median(peerCpu);
    state.counters["peak_MB"] = Median(peak) / 1024;
    state.counters["peer_peak_MB"] = Median(peerPeak) / 1024;
    state.counters["peak_ratio"] = Median(peak) / Median(peerPeak);
}

} // namespace

BENCHMARK(BM_ImportDem)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
