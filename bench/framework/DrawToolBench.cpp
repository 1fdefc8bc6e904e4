// The draw tool's work per mouse move over the sample city's roads (terrain hit, snapping to
// the roads, the styled preview and the measurement labels) against snapping alone at the
// same points in the same run. The view's ground is a plane answered for the tile renderer's
// rays; the sketch is a road started at the first point.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "ViewScene.h"
#include "svbench/RatioReporter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/DrawTool.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace {

using V3f = orv::Vec<3, float>;
using V3d = orv::Vec<3, double>;

constexpr int kMaxPoints = 256;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svdrawbench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
};

using svbench::NoPrompt;

// A document view without navigation that starts with the draw tool.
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
    std::unique_ptr<orv::OrvDocument> document;
    std::shared_ptr<orv::DrawToolSettings> settings;
    std::unique_ptr<orv::DrawTool> tool;
    std::unique_ptr<BenchView> view;
    // Pixels over the roads and the terrain points under them.
    std::vector<QPoint> pixels;
    std::vector<V3d> points;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "draw tool bench: %s\n", what);
    std::abort();
}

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
        Fail("if (!g_app->LoadSettings())");
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(dir.sub("usage")));
    if (!g_app->initialize())
        Fail("if (!g_app->initialize())");
    for (const char* folder : {"resources/assets", "resources/styles", "resources/materials/Sky"})
        dir.mkdir(folder);
    for (const char* built : {"shaders", "effects", "Visual_Assets"})
        if (std::filesystem::exists(std::string(SV_BENCH_BIN_DIR) + "/" + built))
            std::filesystem::create_directory_symlink(std::string(SV_BENCH_BIN_DIR) + "/" + built,
                                                      dir.sub("resources") + "/" + built);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    const std::string model = dir.sub("m/Sample.sqlite");
    if (svtest::RunProcess({SV_MAKE_SAMPLE_CITY, model, "--seed", "3"}).exitCode != 0)
        Fail("if (svtest::RunProcess({SV_MAKE_SAMPLE_CITY, model, \"--seed\", \"3\"}");
    f.document = std::make_unique<orv::OrvDocument>();
    f.document->setDeleteOnClose(false);
    if (!f.document->Open(QString::fromStdString(model), QString()))
        Fail("if (!f.document->Open(QString::fromStdString(model), QString()))");
    const std::shared_ptr<orv::Database> db = f.document->GetSelectionSet()->getDatabase();

    // The road definition as shipped: smoothed, snapping to road vertices and edges.
    orv::MarkupStyle style;
    style.assetType = L"Roads";
    style.classType = db->GetClassType(L"Roads");
    style.smoothParam = 0.3;
    style.heightOffset = 0.3;
    f.settings = std::make_shared<orv::DrawToolSettings>(style, L"orv_road_tool.png",
                                                         FdoGeometryType_LineString, 6, 3.0);
    f.tool = std::make_unique<orv::DrawTool>(f.settings);
    f.view = std::make_unique<BenchView>();
    f.view->startTool = f.tool.get();
    f.view->resize(640, 480);
    f.view->winId();
    if (!f.document->AddView(f.view.get()))
        Fail("if (!f.document->AddView(f.view.get()))");
    orv::VeskGraphicsContext* gc = f.view->GetGC();
    const V3d origin = gc->SceneOrigin();
    fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
        if (r.direction[2] >= 0)
            return false;
        const float t = -r.origin[2] / r.direction[2];
        hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0], r.origin[1] + t * r.direction[1],
                                0.0f);
        return true;
    };

    // The camera over the middle of the roads, 400 units up.
    orv::CityObject roads(db, L"Roads");
    const orv::BBox2d extent = roads.queryExtent();
    const V3d centre((extent.minimum()[0] + extent.maximum()[0]) / 2,
                     (extent.minimum()[1] + extent.maximum()[1]) / 2, origin[2]);
    V3f target;
    gc->TileToScene(target, centre);
    gc->Camera()->SetViewPoint(
        orv::ViewPoint<float>(V3f(target[0], target[1] - 200, 400), target, V3f(0, 0, 1)));
    gc->Render();
    f.tool->InitializeViewParams();

    // Points beside the road vertices in view, within the snapping distance.
    if (roads.querySequential()) {
        while (roads.readNext() && int(f.pixels.size()) < kMaxPoints) {
            orv::GeometryBuffer g;
            const std::vector<unsigned char> fgf = roads.getGeometry();
            if (fgf.empty() || !g.LoadFromAgf(fgf.data(), unsigned(fgf.size())))
                continue;
            for (int i = 0; i < g.point_count() && int(f.pixels.size()) < kMaxPoints; ++i) {
                const V3d p = g.GetPoint(i);
                V3f scene, screen;
                gc->TileToScene(scene, V3d(p[0] + 1.5, p[1], origin[2]));
                gc->SceneToScreen(scene, screen);
                const QPoint pixel{int(screen[0]), int(screen[1])};
                V3d hit;
                if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= 640 || pixel.y() >= 480 ||
                    !f.tool->HitTestTerrain(float(pixel.x()), float(pixel.y()), hit))
                    continue;
                f.pixels.push_back(pixel);
                f.points.push_back(hit);
            }
        }
        roads.endQuery();
    }
    if (f.pixels.size() < 16)
        Fail("if (f.pixels.size() < 16)");
    // The sketch's first point.
    QMouseEvent press(QEvent::MouseButtonPress, f.pixels[0], Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    f.tool->OnMouseButtonDown(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, f.pixels[0], Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    f.tool->OnMouseButtonUp(&release);
    if (f.tool->Sketch()->point_count() != 1)
        Fail("if (f.tool->Sketch()->point_count() != 1)");
    return f;
}

void BM_DrawToolMove(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::size_t i = 1;
    for (auto _ : state) {
        QMouseEvent move(QEvent::MouseMove, f.pixels[i], Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        f.tool->OnMousePosition(&move);
        i = i + 1 < f.pixels.size() ? i + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Snapping alone: the sketch's point and the same terrain point, snapped to the roads.
void BM_DrawToolMove_SnapGeomPeer(benchmark::State& state) {
    Fixture& f = TheFixture();
    const V3d first = f.tool->Sketch()->GetPoint(0);
    orv::GeometryBuffer g(8, FdoDimensionality_Z, false);
    std::size_t i = 1;
    for (auto _ : state) {
        g.Reset(FdoDimensionality_Z, false);
        g.MoveTo(first);
        g.LineTo(f.points[i]);
        f.tool->SnapGeom(&g, *f.settings);
        benchmark::DoNotOptimize(g.GetPoint(1));
        i = i + 1 < f.points.size() ? i + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DrawToolMove)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DrawToolMove_SnapGeomPeer)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
        g_fixture->view.reset();
        g_fixture->tool.reset();
        delete g_fixture;
    }
    return rc;
}
