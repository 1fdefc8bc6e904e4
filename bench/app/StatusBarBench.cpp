// The program's 3D view over the sample city (seed 1, tiled by the program that shows it) at
// 800 x 600, ticked and drawn 1,000 times with the mouse resting over the town: once with the
// in-view status bar on the canvas (it asks for the model point under the cursor and smooths the
// frame rate every tick), once without it, same view, same camera, same tiles, same run; the two
// alternate. The view first renders until the town shows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QString>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "MainWindow/AtriumView.h"
#include "MainWindow/StatusBar.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/Database.h"
#include "svframework/CanvasToolbars.h"
#include "svframework/OrvDocument.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
// Ticks per timed call; ten repetitions a side make the 1,000.
constexpr int kTicks = 100;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("stratavostatusbarbench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
};

struct Fixture {
    std::string error;
    std::unique_ptr<orv::TileCacheUpdater> updater;
    std::unique_ptr<orv::OrvDocument> document;
    std::unique_ptr<AtriumView> view;

    bool Init();
    ~Fixture() {
        if (document && view)
            document->RemoveView(view.get());
        view.reset();
        document.reset();
        orv::CityGenerator::SetUpdater(nullptr);
    }
};

BenchApp* g_app = nullptr;
Fixture* g_fixture = nullptr;

bool Fixture::Init() {
    svtest::TempDir& dir = Dir();
    dir.write("program/identity.ini", "ProductRegistryRootKey\\Stratavo\\Bench\n");
    if (!g_app->LoadSettings()) {
        error = "no settings";
        return false;
    }
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(dir.sub("usage")));
    if (!g_app->initialize()) {
        error = "the application did not start";
        return false;
    }
    for (const char* folder : {"resources/assets", "resources/styles", "resources/materials/Sky"})
        dir.mkdir(folder);
    for (const char* built : {"shaders", "effects", "Visual_Assets"})
        if (std::filesystem::exists(std::string(SV_BENCH_BIN_DIR) + "/" + built))
            std::filesystem::create_directory_symlink(std::string(SV_BENCH_BIN_DIR) + "/" + built,
                                                      dir.sub("resources") + "/" + built);
    g_app->SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    dir.mkdir("m");
    const std::string model = dir.sub("m/SampleCity.svdb");
    const svtest::ProcessResult made =
        svtest::RunProcess({SV_MAKE_SAMPLE_CITY, model, "--seed", "1"});
    if (made.exitCode != 0) {
        error = "make_sample_city failed: " + made.out;
        return false;
    }
    const svtest::ProcessResult shown = svtest::RunProcess(
        {SV_SHOW_SAMPLE_CITY, model, dir.sub("m/sample.png"), "--size", "64x64"});
    if (shown.exitCode != 0) {
        error = "show_sample_city failed: " + shown.out;
        return false;
    }

    orv::TileCacheRenderer::RegisterContextFactory();
    orv::TileCacheUpdater::Settings settings;
    settings.startThread = false;
    settings.workers = 1;
    updater = std::make_unique<orv::TileCacheUpdater>(settings);
    orv::CityGenerator::SetUpdater(updater.get());
    document = std::make_unique<orv::OrvDocument>();
    document->setDeleteOnClose(false);
    if (!document->Open(QString::fromStdString(model), QString())) {
        error = "the document did not open the model";
        return false;
    }
    view = std::make_unique<AtriumView>();
    view->resize(kWidth, kHeight);
    view->show();
    view->winId();
    if (!document->AddView(view.get()) || !view->GetGC() || !view->GetStatusBar()) {
        error = "the view has no graphics or no status bar";
        return false;
    }
    // The ticks are the benchmark's, not the timer's.
    view->stopAnimateTimer();
    orv::VeskGraphicsContext& gc = *view->GetGC();
    orv::Vec<3, float> eye, target;
    gc.TileToScene(eye, orv::Vec<3, double>(499300, 5399000, 1400));
    gc.TileToScene(target, orv::Vec<3, double>(501500, 5401200, 0));
    gc.Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target, orv::Vec<3, float>(0, 0, 1)));
    // The mouse rests over the town.
    const QPoint middle(kWidth / 2, kHeight / 2);
    QMouseEvent move(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    const auto start = std::chrono::steady_clock::now();
    orv::Vec<3, double> point;
    while (!view->lastCursorCoordinate(point)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(180)) {
            error = "the town did not show under the cursor within 180 s";
            return false;
        }
        QCoreApplication::processEvents();
        gc.Render();
    }
    // A few hundred more frames for the rest of the tiles.
    for (int i = 0; i < 300; ++i) {
        QCoreApplication::processEvents();
        gc.Render();
    }
    return true;
}

Fixture& TheFixture() {
    static const bool ok = [] {
        g_fixture = new Fixture;
        if (!g_fixture->Init()) {
            std::fprintf(stderr, "stratavo_statusbar_bench: %s\n", g_fixture->error.c_str());
            return false;
        }
        return true;
    }();
    (void)ok;
    return *g_fixture;
}

void BM_TicksWithStatusBar(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    AtriumView& view = *f.view;
    orv::VeskGraphicsContext& gc = *view.GetGC();
    StatusBar* bar = view.GetStatusBar();
    const auto listed = [&] {
        const auto& gizmos = view.canvasToolbars()->Gizmos();
        return std::find(gizmos.begin(), gizmos.end(), bar) != gizmos.end();
    };
    const auto ticks = [&] {
        for (int i = 0; i < kTicks; ++i) {
            view.animate(0.02);
            gc.Render();
        }
    };
    svbench::Side subject{ticks, [&] {
                              if (!listed())
                                  view.AddCanvasGizmo(bar);
                          }};
    svbench::Side peer{ticks, [&] {
                           if (listed())
                               view.RemoveCanvasGizmo(bar);
                       }};
    svbench::InterleavedOptions options;
    options.repetitions = 10;
    options.minRepetitionSeconds = 0.0;
    svbench::ReportInterleaved(state, "NoStatusBarPeer", subject, peer, options);
    if (!listed())
        view.AddCanvasGizmo(bar);
    orv::Vec<3, double> point;
    if (!view.lastCursorCoordinate(point) || bar->CoordinateLabel()->Text().rfind(L"X: ", 0) != 0)
        state.SkipWithError("the status bar did not show the point under the cursor");
}
BENCHMARK(BM_TicksWithStatusBar)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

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
    delete g_fixture;
    return rc;
}
