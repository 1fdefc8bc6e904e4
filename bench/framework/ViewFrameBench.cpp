// One frame of the sample city (seed 1, tiled by the program that shows it) at 800 x 600 through
// the document view: the graphics context renders the frame and reads it back, and the widget
// paints it (a synchronous repaint). The peer is the same view's graphics context rendering
// alone, same camera, same tiles, same run; the two alternate. Before timing, the view renders
// until it shows the town (its ID buffer hits the terrain and at least two other classes) and
// what it shows has stopped changing: an empty frame would time nothing worth knowing.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include "FrameworkBenchApp.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/Database.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

svtest::TempDir& Dir() {
    static svtest::TempDir dir("svviewframebench");
    return dir;
}

class BenchApp : public svbench::FrameworkBenchApp {
public:
    BenchApp(int& argc, char** argv)
        : FrameworkBenchApp(argc, argv, QString::fromStdString(Dir().sub("program"))) {}
};

using svbench::NoPrompt;

// The document view as the program has it, counting the frames it paints.
class BenchView : public orv::OrvView {
public:
    long painted = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++painted;
        OrvView::paintEvent(event);
    }
};

struct Fixture {
    std::string error;
    std::unique_ptr<orv::TileCacheUpdater> updater;
    std::unique_ptr<orv::OrvDocument> document;
    std::unique_ptr<BenchView> view;
    double settleSeconds = 0;
    int classesSeen = 0;
    int cityPixels = 0;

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

// The sample city and its tile cache, made by the two programs a user runs.
bool MakeTiledSampleCity(const std::string& model, std::string& error) {
    const svtest::ProcessResult made =
        svtest::RunProcess({SV_MAKE_SAMPLE_CITY, model, "--seed", "1"});
    if (made.exitCode != 0) {
        error = "make_sample_city failed: " + made.out;
        return false;
    }
    const svtest::ProcessResult shown = svtest::RunProcess(
        {SV_SHOW_SAMPLE_CITY, model, Dir().sub("m/sample.png"), "--size", "64x64"});
    if (shown.exitCode != 0) {
        error = "show_sample_city failed: " + shown.out;
        return false;
    }
    return true;
}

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
    if (!MakeTiledSampleCity(model, error))
        return false;

    short terrain = -1;
    {
        orv::Database db;
        if (!db.Open(svtest::WidenUtf8(model))) {
            error = "the sample city does not open";
            return false;
        }
        terrain = db.GetClassID(L"TerrainSurfaces");
        db.Close();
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
    view = std::make_unique<BenchView>();
    view->resize(kWidth, kHeight);
    view->show();
    view->winId();
    if (!document->AddView(view.get()) || !view->GetGC()) {
        error = "the view has no graphics";
        return false;
    }
    orv::VeskGraphicsContext& gc = *view->GetGC();
    // The town lies in x 499900 to 503100, y 5399800 to 5402600: seen from the south-west.
    orv::Vec<3, float> eye, target;
    gc.TileToScene(eye, orv::Vec<3, double>(499300, 5399000, 1400));
    gc.TileToScene(target, orv::Vec<3, double>(501500, 5401200, 0));
    gc.Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target, orv::Vec<3, float>(0, 0, 1)));

    // The frame shows the town when its ID buffer hits the terrain and what stands on it.
    const auto showsTheTown = [&] {
        std::set<int> classes;
        int hits = 0;
        for (int y = 10; y < kHeight; y += 20)
            for (int x = 10; x < kWidth; x += 20) {
                orv::ObjectInfo object;
                if (gc.getIDAtPixel(orv::Vec<2, int>(x, y), object, true)) {
                    classes.insert(object.classID());
                    ++hits;
                }
            }
        classesSeen = int(classes.size());
        cityPixels = hits;
        return classes.count(terrain) && classes.size() >= 3;
    };
    // Tiles arrive while frames ask for them: render until the town shows and what the ID
    // buffer sees stays the same over three checks ten frames apart. (The colours never stand
    // still: the water and the sky move with the clock.)
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    int steady = 0;
    std::pair<int, int> seenBefore{-1, -1};
    while (steady < 3) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(180)) {
            error = "the view did not show the settled town within 180 s (" +
                    std::to_string(classesSeen) + " classes in " + std::to_string(cityPixels) +
                    " sampled pixels)";
            return false;
        }
        QCoreApplication::processEvents();
        gc.Render();
        if (++frames % 10 != 0)
            continue;
        const bool shown = showsTheTown();
        const std::pair<int, int> seenNow{classesSeen, cityPixels};
        steady = shown && seenNow == seenBefore ? steady + 1 : 0;
        seenBefore = seenNow;
    }
    settleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const orv::ViewPoint<float>* seen = gc.Camera()->GetViewPoint();
    const orv::Vec<3, float> moved = seen->eye - eye;
    if (std::abs(moved[0]) + std::abs(moved[1]) + std::abs(moved[2]) > 1e-3f) {
        error = "the camera moved while the view settled";
        return false;
    }
    if (!showsTheTown()) {
        error = "the settled frame does not show the town";
        return false;
    }
    return true;
}

Fixture& TheFixture() {
    static const bool ok = [] {
        g_fixture = new Fixture;
        if (!g_fixture->Init()) {
            std::fprintf(stderr, "svframework_view_frame_bench: %s\n", g_fixture->error.c_str());
            return false;
        }
        return true;
    }();
    (void)ok;
    return *g_fixture;
}

void BM_ViewFrame(benchmark::State& state) {
    Fixture& f = TheFixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    orv::VeskGraphicsContext& gc = *f.view->GetGC();
    const long paintedBefore = f.view->painted;
    long repaints = 0;
    svbench::Side subject{[&] {
        f.view->repaint();
        ++repaints;
    }};
    svbench::Side peer{[&] { gc.Render(); }};
    svbench::InterleavedOptions options;
    options.repetitions = 9;
    svbench::ReportInterleaved(state, "ContextRenderPeer", subject, peer, options);
    if (f.view->painted - paintedBefore != repaints) {
        state.SkipWithError("a repaint did not paint the view");
        return;
    }
    state.counters["settle_s"] = f.settleSeconds;
    state.counters["classes"] = f.classesSeen;
    state.counters["city_px"] = f.cityPixels;
}

BENCHMARK(BM_ViewFrame)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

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
    delete g_fixture;
    return rc;
}
