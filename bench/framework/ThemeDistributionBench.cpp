// A distribution change in the theme definition dialog over a property of a million buildings
// (10 007 distinct heights): the dialog's distinct-value query and what follows it (limits,
// rule count, colours), against the sqlite3 command listing the same distinct values in order.

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QStandardItem>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/NewThemeDlg.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kDistinct = 10007;
const char* const kPeerQuery = "SELECT DISTINCT _Height FROM Buildings ORDER BY _Height";

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svthemebench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
    orv::OrvDocument* document = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return document; }
    orv::OrvDocument* ActiveDocument() override { return document; }
};

struct Fixture {
    std::string database;
    std::unique_ptr<orv::OrvDocument> document;
    std::unique_ptr<orv::ModelExplorerModel> explorer;
    std::unique_ptr<orv::NewThemeDlg> dialog;
};

Fixture* g_fixture = nullptr;
BenchApp* g_app = nullptr;

Fixture& TheFixture() {
    if (g_fixture)
        return *g_fixture;
    g_fixture = new Fixture;
    Fixture& f = *g_fixture;
    svtest::TempDir& dir = Dir();
    dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
    if (!g_app->LoadSettings())
        std::abort();
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(dir.sub("usage")));
    if (!g_app->initialize())
        std::abort();
    for (const char* folder : {"resources/assets", "resources/styles", "resources/materials/Sky"})
        dir.mkdir(folder);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    f.database = dir.sub("m/Town.sqlite");
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    if (!g_app->NewCityModel(config, QString::fromStdString(f.database)))
        std::abort();
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < " +
                             std::to_string(kRows) +
                             ") INSERT INTO Buildings (_Height) SELECT (i % " +
                             std::to_string(kDistinct) + ") * 0.5 FROM n;";
    if (svtest::RunProcess({"sqlite3", f.database, fill}).exitCode != 0)
        std::abort();
    f.document = std::make_unique<orv::OrvDocument>();
    f.document->setDeleteOnClose(false);
    if (!f.document->Open(QString::fromStdString(f.database), QString()))
        std::abort();
    g_app->document = f.document.get();

    f.explorer = std::make_unique<orv::ModelExplorerModel>(nullptr);
    f.explorer->appendRow(orv::ModelExplorerModel::createCategoryRow("City", false, true, true));
    f.explorer->item(0, 0)->appendRow(orv::ModelExplorerModel::createFeatureTypeRow(
        false, "Buildings", "Buildings", QColor(), true, true, true, "", "", ""));
    f.dialog = std::make_unique<orv::NewThemeDlg>(f.explorer.get());
    return f;
}

void BM_DistributionChange(benchmark::State& state) {
    Fixture& f = TheFixture();
    bool peerFailed = false;
    // Quantile and Equal in turn, each asking for the distinct values again: a call makes both
    // changes, so that every repetition weighs them alike, and the peer lists the values twice.
    constexpr int kChanges = 2;
    svbench::Side subject{[&] {
        for (int type : {2, 1}) {
            f.dialog->onDistributionChanged(type);
            benchmark::DoNotOptimize(f.dialog->colorTable().size());
        }
    }};
    svbench::Side peer{[&] {
        for (int i = 0; i < kChanges; ++i) {
            const svtest::ProcessResult run =
                svtest::RunProcess({"sqlite3", f.database, kPeerQuery});
            if (run.exitCode != 0)
                peerFailed = true;
            benchmark::DoNotOptimize(run.out.size());
        }
    }};
    // A call of either side takes about a second.
    svbench::InterleavedOptions options;
    options.repetitions = 7;
    options.minRepetitionSeconds = 0;
    for (auto _ : state) {
        const svbench::InterleavedTimes times = svbench::TimeInterleaved(subject, peer, options);
        state.SetIterationTime(times.subject / kChanges);
        state.counters["peer_s"] = times.peer / kChanges;
        state.counters[std::string(svbench::RatioCounterPrefix()) + "Sqlite3Peer"] = times.ratio;
        state.counters["spread"] = times.spread;
    }
    if (peerFailed)
        state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_DistributionChange)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    svtest::TempDir& dir = Dir();
    svbench::UseOwnHomeAndHeadlessDisplay(dir);
    orv::UiPrompt::Install(std::make_shared<svbench::NoPrompt>());
    int qtArgc = 1;
    BenchApp app(qtArgc, argv);
    g_app = &app;
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    const int rc = svbench::RunWithRatios(argc, argv);
    if (g_fixture) {
        g_fixture->dialog.reset();
        app.document = nullptr;
        delete g_fixture;
    }
    return rc;
}
