// The edit tool's TransformFeatures moving 1,000 buildings by one unit (read, lay on the
// terrain, move, write, announce; the regeneration is only counted) against writing the same
// moved geometries with one prepared SQL UPDATE run for every row in one sqlite3 transaction,
// timed interleaved in the same run. The view's ground is a plane answered for the tile
// renderer's rays.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "EditToolBenchModel.h"
#include "FrameworkBenchApp.h"
#include "ViewScene.h"
#include "linebuffer/RS_OutputStream.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace {

using V3f = orv::Vec<3, float>;
using V3d = orv::Vec<3, double>;

constexpr int kBuildings = 1000;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("sveditbench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
};

// A document view without navigation that starts with the edit tool.
class BenchView : public orv::OrvView {
public:
    orv::Tool* startTool = nullptr;
    void PostInitialize() override {
        OrvView::PostInitialize();
        if (startTool)
            GetToolManager()->PushTool(startTool, false);
    }

protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

struct Fixture {
    fwscene::TilesScope scope;
    int runs = 0;
    std::unique_ptr<orv::OrvDocument> document;
    orv::EditTool::Definitions definitions;
    std::unique_ptr<orv::EditTool> tool;
    std::unique_ptr<BenchView> view;
    std::vector<orv::ObjectInfo> objects;
    std::string model;
    // The footprints laid on the terrain and moved by +1 and by -1 in x, as the tool writes them.
    std::vector<std::vector<unsigned char>> ahead, back;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "edit tool bench: %s\n", what);
    std::abort();
}

Fixture* g_fixture = nullptr;
BenchApp* g_app = nullptr;

std::vector<unsigned char> Moved(const std::vector<unsigned char>& fgf, double z, double dx) {
    orv::GeometryBuffer g(8, FdoDimensionality_Z, false);
    if (!g.LoadFromAgf(fgf.data(), unsigned(fgf.size())))
        Fail("a footprint cannot be read");
    g.To3D(z);
    g.Translate(V3d(dx, 0.0, 0.0));
    RS_BufferOutputStream out(256);
    g.ToAgf(out);
    return std::vector<unsigned char>(out.data(), out.data() + out.length());
}

Fixture& TheFixture() {
    if (g_fixture)
        return *g_fixture;
    g_fixture = new Fixture;
    Fixture& f = *g_fixture;
    svtest::TempDir& dir = Dir();
    dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
    if (!g_app->LoadSettings())
        Fail("the settings cannot be loaded");
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(dir.sub("usage")));
    if (!g_app->initialize())
        Fail("the application does not start");
    for (const char* folder : {"resources/assets", "resources/styles", "resources/materials/Sky"})
        dir.mkdir(folder);
    for (const char* built : {"shaders", "effects", "Visual_Assets"})
        if (std::filesystem::exists(std::string(SV_BENCH_BIN_DIR) + "/" + built))
            std::filesystem::create_directory_symlink(std::string(SV_BENCH_BIN_DIR) + "/" + built,
                                                      dir.sub("resources") + "/" + built);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    f.model = dir.sub("m/Edit.sqlite");
    if (!editbench::NewModel(*g_app, svtest::WidenUtf8(f.model)))
        Fail("the model cannot be made");
    f.document = editbench::OpenUngeneratedDocument(svtest::WidenUtf8(f.model), &f.runs);
    if (!f.document)
        Fail("the model cannot be opened");
    const std::shared_ptr<orv::Database> db = f.document->GetSelectionSet()->getDatabase();
    const short buildings = db->GetClassID(L"Buildings");
    std::vector<std::vector<unsigned char>> footprints;
    {
        orv::CityObject rows(db, buildings);
        rows.beginBulk();
        for (int i = 0; i < kBuildings; ++i) {
            const double x = 500000.0 + (i % 40) * 20.0, y = 5700000.0 + (i / 40) * 20.0;
            rows.clearValues();
            footprints.push_back(orv::FgfWriter::Rectangle(orv::BBox<2, double>(
                orv::Vec<2, double>(x, y), orv::Vec<2, double>(x + 10, y + 8))));
            rows.setGeometry(footprints.back());
            if (!rows.insert())
                Fail("a building cannot be stored");
        }
        rows.endBulk();
    }
    {
        orv::CityObject rows(db, buildings);
        if (rows.querySequential())
            while (rows.readNext())
                f.objects.emplace_back(buildings, rows.getID());
        rows.endQuery();
    }
    if (int(f.objects.size()) != kBuildings)
        Fail("the buildings are not all there");

    f.tool = std::make_unique<orv::EditTool>(&f.definitions);
    f.view = std::make_unique<BenchView>();
    f.view->startTool = f.tool.get();
    f.view->resize(640, 480);
    f.view->winId();
    if (!f.document->AddView(f.view.get()))
        Fail("the view cannot show the document");
    orv::VeskGraphicsContext* gc = f.view->GetGC();
    fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
        if (r.direction[2] >= 0)
            return false;
        const float t = -r.origin[2] / r.direction[2];
        hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0], r.origin[1] + t * r.direction[1],
                                0.0f);
        return true;
    };
    gc->Camera()->SetViewPoint(
        orv::ViewPoint<float>(V3f(0, -200, 400), V3f(0, 0, 0), V3f(0, 0, 1)));
    gc->Render();
    // The terrain height the tool lays footprints on.
    V3d ground(500000.0, 5700000.0, 0.0);
    gc->FindElevation(ground);
    for (const std::vector<unsigned char>& fgf : footprints) {
        f.ahead.push_back(Moved(fgf, ground[2], 1.0));
        f.back.push_back(Moved(fgf, ground[2], 0.0));
    }
    return f;
}

// The tool alternately one unit east and back, so that every call writes the same rows, against
// the same rows written with the same moved geometries straight through sqlite3.
void BM_EditToolTransform(benchmark::State& state) {
    Fixture& f = TheFixture();
    sqlite3* db = nullptr;
    if (sqlite3_open(f.model.c_str(), &db) != SQLITE_OK)
        Fail("sqlite3 cannot open the model");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE \"Buildings\" SET \"_Geometry\" = ?1 WHERE \"_ID\" = ?2", -1,
                           &update, nullptr) != SQLITE_OK)
        Fail("the update cannot be prepared");
    float dx = 1.0f;
    svbench::Side subject{[&] {
        f.tool->TransformFeatures(f.objects, V3f(dx, 0, 0), V3f(0, 0, 0), V3f(0, 0, 0),
                                  V3f(1, 1, 1));
        dx = -dx;
    }};
    bool forth = true;
    svbench::Side peer{[&] {
        const std::vector<std::vector<unsigned char>>& geometries = forth ? f.ahead : f.back;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < f.objects.size(); ++i) {
            sqlite3_bind_blob(update, 1, geometries[i].data(), int(geometries[i].size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(update, 2, f.objects[i].featureID());
            if (sqlite3_step(update) != SQLITE_DONE)
                Fail("a row cannot be updated");
            sqlite3_reset(update);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        forth = !forth;
    }};
    svbench::ReportInterleaved(state, "SqlUpdatePeer", subject, peer);
    sqlite3_finalize(update);
    sqlite3_close(db);
    if (f.runs == 0)
        Fail("no regeneration was asked for");
    state.SetItemsProcessed(state.iterations() * kBuildings);
}

BENCHMARK(BM_EditToolTransform)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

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
        g_fixture->document->RemoveView(g_fixture->view.get());
        g_fixture->view.reset();
        g_fixture->tool.reset();
        delete g_fixture;
    }
    return rc;
}
