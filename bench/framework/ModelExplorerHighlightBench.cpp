// The model explorer's re-application of its highlights (updateHighlighting) with ten
// highlighted subsets of a class of 1,000,000 buildings, against the sqlite3 command running the
// same ten filters ("SELECT _ID FROM Buildings WHERE ...", its output discarded). Every
// re-application queries again, reading only the id column, and colours the features found.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QStandardItem>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kBuildings = 1000000;
// Valid FDO and SQL alike; together they select about half of the rows, some more than once.
const char* const kFilters[] = {"_Height < 3",
                                "_Height >= 47",
                                "_Storeys = 4",
                                "_Storeys = 9 AND _Height > 20",
                                "_Height > 10 AND _Height < 14",
                                "_Storeys < 2",
                                "_Height > 30 AND _Storeys > 10",
                                "_Height = 25",
                                "_Storeys = 7 OR _Height = 5",
                                "_Height > 40 AND _Storeys < 6"};

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svmxlightbench");
    return dir;
}

class BenchDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

class BenchView : public orv::OrvView {
public:
    std::shared_ptr<orv::api::HighlightingManager> manager;
    std::shared_ptr<orv::api::HighlightingManager> getHighlightingManager() const override {
        return manager;
    }
};

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
    orv::OrvDocument* document = nullptr;
    orv::OrvView* view = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return document; }
    orv::OrvDocument* ActiveDocument() override { return document; }
    orv::OrvView* ActiveDocumentView() const override { return view; }
    orv::OrvView* ActiveDocumentView() override { return view; }
};

struct Fixture {
    std::string database;
    BenchDocument document;
    BenchView view;
    std::unique_ptr<orv::ModelExplorerModel> model;
    std::string peerSql;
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
    for (const char* folder : {"resources/assets", "resources/styles"})
        dir.mkdir(folder);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    f.database = dir.sub("m/Town.sqlite");
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    f.document.city = g_app->NewCityModel(config, QString::fromStdString(f.database));
    if (!f.document.city)
        std::abort();
    // The rows go in through sqlite3 itself: only their ids and two attributes matter here.
    const svtest::ProcessResult fill = svtest::RunProcess(
        {"sqlite3", f.database,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kBuildings - 1) +
             ") INSERT INTO Buildings(_Height, _Storeys) SELECT (i * 7) % 50, i % 13 FROM n"});
    if (fill.exitCode != 0)
        std::abort();
    const std::shared_ptr<orv::Database>& db = f.document.city->Db();
    f.view.manager = std::make_shared<orv::api::HighlightingManager>(nullptr, db);
    g_app->document = &f.document;
    g_app->view = &f.view;

    f.model = std::make_unique<orv::ModelExplorerModel>(f.document.city);
    const QModelIndex buildings = f.model->getModelExplorerItemIndex("Buildings");
    if (!buildings.isValid())
        std::abort();
    QList<QModelIndex> subsets;
    std::uint64_t id = 0;
    for (const char* filter : kFilters) {
        ++id;
        f.model->itemFromIndex(buildings)->appendRow(orv::ModelExplorerModel::createSubsetRow(
            id, "Buildings", QStringLiteral("S%1").arg(id), QString(), filter,
            QColor(int(id) * 20, 100, 200), QString()));
        f.peerSql += std::string("SELECT _ID FROM Buildings WHERE ") + filter + ";";
    }
    for (int r = 0; r < f.model->rowCount(buildings); ++r)
        subsets << f.model->index(r, 0, buildings);
    f.model->doHighlighting(subsets);
    if (f.model->highlightedItems().size() != 10 || f.view.manager->isEmpty())
        std::abort();
    return f;
}

void BM_UpdateHighlighting(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::string peerFailure;
    svbench::Side subject{[&] { f.model->updateHighlighting(); }};
    svbench::Side peer{[&] {
        const svtest::ProcessResult run =
            svtest::RunProcess({"sqlite3", "-cmd", ".output /dev/null", f.database, f.peerSql});
        if (run.exitCode != 0 && peerFailure.empty())
            peerFailure = "sqlite3 failed: " + run.out;
    }};
    // A call of either side takes more than a second.
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "Sqlite3Peer", subject, peer, options);
    if (!peerFailure.empty())
        state.SkipWithError(peerFailure.c_str());
    state.SetItemsProcessed(state.iterations() * kBuildings);
}

BENCHMARK(BM_UpdateHighlighting)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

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
        g_app->document = nullptr;
        g_app->view = nullptr;
        g_fixture->model.reset();
        delete g_fixture;
    }
    return rc;
}
