// Exporting 100 video frames of 640 x 480 from a view (a ground quad and ten by ten buildings)
// through the video export's worker and the MPEG-4 part 2 recording, against rendering the same
// 100 frames in the context's video mode into a receiver that drops them. The encoder works
// beside the renderer, so the export should cost little more than the rendering.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "ViewScene.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svframework/VeskView.h"
#include "svframework/Widgets/Video/VideoExportController.h"
#include "svframework/Widgets/Video/VideoExporter.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 100;
constexpr double kRate = 25.0;

class BenchView : public orv::VeskView {
protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

// Takes every frame and keeps none.
struct Dropping : orv::ICaptureFrame {
    int frames = 0;
    bool sendFrame(Vesk::Devices::ATarget*) override {
        ++frames;
        return true;
    }
};

struct Fixture {
    std::unique_ptr<fwscene::TilesScope> scope;
    std::unique_ptr<BenchView> view;
    std::vector<Vesk::Objects::AutoPtr<orv::TileGeometryNode>> nodes;
    svtest::TempDir dir{"video-view-bench"};
    std::string error;

    bool Init() {
        scope = std::make_unique<fwscene::TilesScope>();
        view = std::make_unique<BenchView>();
        view->resize(320, 240);
        view->Initialize(SV_BENCH_BIN_DIR, 1.0, true);
        orv::VeskGraphicsContext* gc = view->GetGC();
        if (!gc) {
            error = "the view has no graphics";
            return false;
        }
        std::vector<fwscene::Solid> buildings;
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 10; ++column) {
                const float x = -40.0f + 8.0f * float(column), y = -40.0f + 8.0f * float(row);
                buildings.push_back({orv::ObjectInfo(208, 1 + row * 10 + column), x, y, 0.0f,
                                     x + 5.0f, y + 5.0f, 3.0f + float((row * 7 + column * 3) % 9)});
            }
        nodes.push_back(
            fwscene::AddSolids(*gc, {{orv::ObjectInfo(101, 1), -45, -45, 0, 45, 45, 0}}, 1));
        nodes.push_back(fwscene::AddSolids(*gc, buildings, 2));
        gc->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(0, -50, 55),
                                                         orv::Vec<3, float>(0, 0, 0),
                                                         orv::Vec<3, float>(0, 0, 1)));
        gc->Render();
        return true;
    }
};

Fixture* g_fixture = nullptr;

void BM_ExportFrames(benchmark::State& state) {
    if (!g_fixture) {
        g_fixture = new Fixture;
        if (!g_fixture->Init())
            std::fprintf(stderr, "video fixture: %s\n", g_fixture->error.c_str());
    }
    Fixture& f = *g_fixture;
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    orv::VeskGraphicsContext* gc = f.view->GetGC();
    auto exporter = std::make_shared<orv::VideoExporter>(std::vector<std::string>{"mpeg4"});
    if (exporter->getAvailableEncoders().size() != 2) {
        state.SkipWithError("no mpeg4 encoder in this FFmpeg");
        return;
    }
    const orv::VideoExporter::Encoder& mpeg4 = exporter->getAvailableEncoders()[1];
    const std::string file = f.dir.sub("export.avi");
    bool ok = true;

    svbench::Side subject;
    subject.prepare = [&] { std::filesystem::remove(file); };
    subject.run = [&] {
        if (!exporter->startOfflineRecording(kWidth, kHeight, &mpeg4, svtest::WidenUtf8(file),
                                             kRate) ||
            !gc->startVideoExport(exporter, kWidth, kHeight, kRate)) {
            ok = false;
            return;
        }
        // The export's worker body: four seconds give 100 frames.
        orv::VideoExportImpl job;
        job.graphicsContext = gc;
        job.timeStep = 1.0 / kRate;
        job.exporter = exporter;
        job.duration = double(kFrames) / kRate;
        ok = job.renderVideo() && ok;
        gc->stopVideoExport();
        ok = exporter->stopRecording() && ok;
    };
    svbench::Side peer;
    peer.run = [&] {
        auto dropping = std::make_shared<Dropping>();
        if (!gc->startVideoExport(dropping, kWidth, kHeight, kRate)) {
            ok = false;
            return;
        }
        for (int i = 0; i < kFrames; ++i)
            gc->renderNextVideoFrame();
        gc->stopVideoExport();
        ok = ok && dropping->frames == kFrames;
    };
    svbench::InterleavedOptions options;
    options.repetitions = 9;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "DroppingReceiverPeer", subject, peer, options);
    if (!ok)
        state.SkipWithError("the export or the rendering failed");
}

} // namespace

BENCHMARK(BM_ExportFrames)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    QApplication app(argc, argv);
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    const int rc = svbench::RunWithRatios(argc, argv);
    delete g_fixture;
    return rc;
}
