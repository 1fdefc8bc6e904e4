// Importing a shapefile of 100 000 points into a new model with a mapping script that maps five
// attributes, against the same import through the importer's built-in table mapper with the
// same five mappings. Both run in this process, interleaved (one warm-up and three runs each),
// the model's creation, the import and the version commit inside the clock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/Utf8.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"
#include "svdata/CityObject.h"
#include "svframework/OrvApplication.h"
#include "svscript/Initialize.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kPoints = 100000;

struct PointSource {
    svtest::TempDir dir{"mapping-bench"};
    std::string shp;
    bool ok = false;

    PointSource() {
        dir.mkdir("resources/assets");
        dir.mkdir("resources/styles");
        const std::string csv = dir.sub("things.csv");
        std::FILE* f = std::fopen(csv.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "WKT,name,rotation,scale,tip\n");
        for (int i = 0; i < kPoints; ++i)
            std::fprintf(f, "\"POINT(%.6f %.6f)\",Thing %d,%d,%.2f,Tip %d\n",
                         9.0 + (i % 400) * 0.0005, 48.0 + (i / 400) * 0.0005, i, i % 360,
                         0.5 + (i % 10) * 0.25, i % 97);
        std::fclose(f);
        shp = dir.sub("things.shp");
        ok = svtest::RunProcess({"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", shp, csv,
                                 "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"},
                                svtest::ProcessOptions().QuietStderr())
                 .exitCode == 0;
    }
};

// The user's answer to the question whether the script stored in each new model may run: yes.
class AllowModelScripts : public orv::UiPrompt {
public:
    std::uint32_t message(const Message&) override { return Yes; }
    std::vector<std::wstring> file(const File&) override { return {}; }
    ColorAnswer color(const Color&) override { return {}; }
    InputAnswer input(const Input&) override { return {}; }
    int menu(const Menu&) override { return 0; }
    std::intptr_t dialog(const Dialog&) override { return 0; }
};

const wchar_t* const kScript = L"function Process(src, trg) {\n"
                               L"    trg._ExternalID = src.FeatId;\n"
                               L"    trg._Name = src.name;\n"
                               L"    trg._ModelRotation = src.rotation;\n"
                               L"    trg._ModelScaleX = src.scale;\n"
                               L"    trg._ToolTip = src.tip;\n"
                               L"}\n";

// A new model with the source imported into its city furniture, by the script or by the table.
bool Import(PointSource& source, int run, bool scripted) {
    const std::string name = (scripted ? "script" : "table") + std::to_string(run);
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    app->setResourceDataFolder(source.dir.wsub("resources").c_str());
    orv::api::NewCityModelConfig settings;
    settings.name = L"Bench";
    settings.coordSys = L"UTM84-32N";
    std::shared_ptr<orv::api::CoreCityModel> model =
        app->newCityModel(settings, source.dir.wsub(name + ".sqlite").c_str(), nullptr);
    if (!model)
        return false;
    orv::api::FdoDataImportConfig config(model.get());
    config.name = L"Things";
    config.sourceFdoProviderName = L"OSGeo.SHP";
    config.connectionString = L"DefaultFileLocation=\"" + orv::A2W_SLOW(source.shp) + L"\";";
    config.sourceFdoFeatureClassName = L"Default:things";
    config.srcCSCode = L"LL84";
    config.targetClassName = L"CityFurniture";
    if (scripted) {
        config.propertyMappingJavaScript = kScript;
    } else {
        config.propertyMappings[orv::CityObject::_ExternalID].setAttribute(L"FeatId");
        config.propertyMappings[orv::DatabaseObject::_Name].expression = L"name";
        config.propertyMappings[L"_ModelRotation"].expression = L"rotation";
        config.propertyMappings[L"_ModelScaleX"].expression = L"scale";
        config.propertyMappings[orv::CityObject::_ToolTip].expression = L"tip";
    }
    if (scripted)
        velm::js::Initialize();
    else
        orv::api::PropertyMappingRegistry::RegisterMapper(
            &orv::api::PropertyMappingRegistry::CreateTableMapper);
    std::uint64_t inserted = 0;
    return config.import(nullptr, &inserted, nullptr, nullptr) && inserted == kPoints;
}

void BM_ImportPointsMappedByScript(benchmark::State& state) {
    static PointSource source;
    const std::shared_ptr<orv::UiPrompt> previous =
        orv::UiPrompt::Install(std::make_shared<AllowModelScripts>());
    if (!source.ok) {
        orv::UiPrompt::Install(previous);
        state.SkipWithError("the source shapefile could not be made");
        return;
    }
    int run = 0, peerRun = 0;
    bool ok = true;
    const svbench::Side subject{[&] { ok = Import(source, run++, true) && ok; }};
    const svbench::Side peer{[&] { ok = Import(source, peerRun++, false) && ok; }};
    svbench::InterleavedOptions options;
    options.repetitions = 3;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "TableMapperPeer", subject, peer, options);
    orv::UiPrompt::Install(previous);
    if (!ok)
        state.SkipWithError("an import failed");
}
BENCHMARK(BM_ImportPointsMappedByScript)->Apply(svbench::Interleaved);

} // namespace
