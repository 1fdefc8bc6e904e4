// Fitting the document view to a selection of 100 000 buildings (every building of a generated
// model): the database pass over the selected rows' boxes and heights, the look-up of ten of
// them in the view's loaded geometry and the ground probe, against one SQL min/max aggregate over
// the same rows' R*Tree boxes through sqlite3. The view's camera animation is not started (the
// view has no navigation), so only the fitting itself is timed.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kBuildings = 100000;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svzoombench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
};

using svbench::NoPrompt;

// A document view without navigation: the fitting's own work is what is timed.
class BenchView : public orv::OrvView {
protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

struct Fixture {
    std::string database;
    std::unique_ptr<orv::OrvDocument> document;
    std::unique_ptr<BenchView> view;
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
    for (const char* built : {"shaders", "effects", "Visual_Assets"})
        if (std::filesystem::exists(std::string(SV_BENCH_BIN_DIR) + "/" + built))
            std::filesystem::create_directory_symlink(std::string(SV_BENCH_BIN_DIR) + "/" + built,
                                                      dir.sub("resources") + "/" + built);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    f.database = dir.sub("m/Town.sqlite");
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    if (!g_app->NewCityModel(config, QString::fromStdString(f.database)))
        std::abort();
    f.document = std::make_unique<orv::OrvDocument>();
    f.document->setDeleteOnClose(false);
    if (!f.document->Open(QString::fromStdString(f.database), QString()))
        std::abort();
    const std::shared_ptr<orv::Database> db = f.document->City()->Db();
    orv::Building building(db);
    building.beginBulk();
    for (int i = 0; i < kBuildings; ++i) {
        building.clearValues();
        const double x = 500000.0 + (i % 400) * 5.0, y = 5400000.0 + (i / 400) * 5.0;
        building.setGeometry(
            orv::FgfWriter::Rectangle(orv::BBox2d(orv::Vec2d(x, y), orv::Vec2d(x + 3.0, y + 2.0))));
        building.setRoofHeight(3.0 + i % 17);
        building.setElevationOffset(i % 3 - 1.0);
        building.insert(nullptr);
    }
    building.endBulk();
    f.view = std::make_unique<BenchView>();
    f.view->resize(640, 480);
    f.view->winId();
    if (!f.document->AddView(f.view.get()))
        std::abort();
    const std::int16_t buildings = db->GetClassID(L"Buildings");
    f.document->GetSelectionSet()->addAllFeatures(buildings);
    if (f.document->GetSelectionSet()->queryCount(buildings, -1) != kBuildings)
        std::abort();
    return f;
}

void BM_ZoomToSelection(benchmark::State& state) {
    Fixture& f = TheFixture();
    // The same rows' boxes straight from the provider's R*Tree of the buildings' geometry.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(f.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite3 cannot open the model");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT min(minx), min(miny), max(maxx), max(maxy), count(*) FROM "
                      "\"Buildings__Geometry_rtree_9\"";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    bool peerWrong = false;
    svbench::Side subject{[&] { f.view->ZoomToSelection(); }};
    svbench::Side peer{[&] {
        if (sqlite3_step(statement) != SQLITE_ROW || sqlite3_column_int(statement, 4) != kBuildings)
            peerWrong = true;
        benchmark::DoNotOptimize(sqlite3_column_double(statement, 2));
        sqlite3_reset(statement);
    }};
    svbench::ReportInterleaved(state, "SqlMinMaxPeer", subject, peer);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (peerWrong)
        state.SkipWithError("the R*Tree does not hold the buildings");
    state.SetItemsProcessed(state.iterations() * kBuildings);
}

BENCHMARK(BM_ZoomToSelection)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    svtest::TempDir& dir = Dir();
    svbench::UseOwnHomeAndHeadlessDisplay(dir);
    orv::UiPrompt::Install(std::make_shared<NoPrompt>());
    int qtArgc = 1;
    BenchApp app(qtArgc, argv);
    g_app = &app;
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    const int rc = svbench::RunWithRatios(argc, argv);
    if (g_fixture) {
        g_fixture->document->RemoveView(g_fixture->view.get());
        delete g_fixture;
    }
    return rc;
}
