// The video export controller on an offscreen 3D view: scripted and interactive exports of a
// storyboard sequence, what the files hold (ffprobe, and ffmpeg's frames against the ones the
// graphics context renders), the messages, and the view as it was before afterwards.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "NavRendererStub.h"
#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/StockEffects.h"
#include "svcore/runtime/Progress.h"
#include "svframework/VeskView.h"
#include "svframework/Widgets/Video/VideoExportController.h"
#include "svframework/Widgets/Video/VideoExportDialog.h"
#include "svframework/Widgets/Video/VideoExporter.h"
#include "svframework/Widgets/Video/WMVDetails.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace video_export_controller_test {

using orv::VideoExportController;
using orv::VideoExporter;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
namespace fs = std::filesystem;

// ---- the frame count of the running sum ----

// Counts the frames asked for; never draws.
class CountingContext : public orv::VeskGraphicsContext {
public:
    int frames = 0;
    void renderNextVideoFrame() override { ++frames; }
};

TEST(VideoExportFrameCount, TheRunningSumOfTimeStepsDecidesTheCount) {
    const struct {
        double duration;
        double rate;
        int frames;
    } cases[] = {{2.0, 25, 50}, {2.0, 30, 60}, {10.0, 25, 251},
                 {3.0, 30, 91}, {0.0, 25, 0},  {0.01, 25, 1}};
    for (const auto& c : cases) {
        CountingContext context;
        orv::VideoExportImpl job;
        job.graphicsContext = &context;
        job.timeStep = 1.0 / c.rate;
        job.exporter = std::make_shared<VideoExporter>(std::vector<std::string>{});
        job.duration = c.duration;
        EXPECT_TRUE(job.renderVideo());
        EXPECT_EQ(context.frames, c.frames) << c.duration << " s at " << c.rate;
    }
}

// ---- exports from a view ----

// A quad of one colour at height 0, drawn without lighting.
AutoPtr<vg::GeometryNode> SolidQuad(vd::AVirtualDevice* device, float x0, float y0, float x1,
                                    float y1, const Vesk::vec3<float>& colour) {
    using V3 = Vesk::vec3<float>;
    vd::VertexBufferBuilder builder(vd::eBitPosition);
    for (const V3& p :
         {V3(x0, y1, 0), V3(x1, y1, 0), V3(x0, y0, 0), V3(x1, y1, 0), V3(x1, y0, 0), V3(x0, y0, 0)})
        builder.AddPosition(p);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, builder.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    AutoPtr<vd::IRenderEffect> solid = device->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(colour);
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

// The view moves its camera sideways with the video clock, so that every frame differs and
// shows the clock it was rendered at; the hook runs on whichever thread renders.
class ExportView : public orv::VeskView {
public:
    std::atomic<int> videoFrames{0};
    std::atomic<bool> interruptAtFrame3{false};
    void BeforeRenderWorld(double time, bool offline) override {
        if (offline && GetGC()) {
            const float x = float(time) * 100.0f;
            GetGC()->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(x, 0, 1000),
                                                                  orv::Vec<3, float>(x, 0, 0),
                                                                  orv::Vec<3, float>(0, 1, 0)));
            if (++videoFrames == 3 && interruptAtFrame3)
                InterruptExport();
        }
        VeskView::BeforeRenderWorld(time, offline);
    }
    void ResetCamera() {
        GetGC()->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(0, 0, 1000),
                                                              orv::Vec<3, float>(0, 0, 0),
                                                              orv::Vec<3, float>(0, 1, 0)));
    }
    // What the progress window's interrupt button does to the export's node.
    static void InterruptExport() {
        if (!orv::Progress::LockProgressInfo())
            return;
        for (orv::Progress* node : orv::Progress::GetRootElements())
            if (node->description() == L"Creating video...")
                node->interrupt();
        orv::Progress::UnlockProgressInfo();
    }

protected:
    Orbitra::Renderer* CreateNavigationRenderer() override {
        return new fwtest::NavRenderer(GetGC() ? GetGC()->Device() : nullptr);
    }
};

// Reads every frame back (row 0 at the top) as the graphics system gives it.
struct ReadBack : orv::ICaptureFrame {
    std::vector<std::string> frames;
    bool sendFrame(vd::ATarget* target) override {
        std::vector<std::uint8_t> pixels;
        unsigned pitch = 0;
        if (!target->Device()->ReadTarget(target, &pixels, &pitch))
            return false;
        std::string frame;
        for (unsigned y = 0; y < target->Height(); ++y)
            frame.append(reinterpret_cast<const char*>(pixels.data()) + std::size_t(y) * pitch,
                         std::size_t(target->Width()) * 4);
        frames.push_back(frame);
        return true;
    }
};

std::string Probe(const std::string& file, const std::string& entries) {
    return svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                               "-show_entries", entries, "-of", "default=noprint_wrappers=1", file})
        .out;
}

std::string DecodeRgba(const std::string& file) {
    return svtest::RunProcess(
               {"ffmpeg", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"})
        .out;
}

// The application exists before the fixture's view.
class WithApp : public ::testing::Test {
protected:
    WithApp() { fwtest::App(); }
};

class VideoExport : public WithApp {
protected:
    static constexpr int kViewWidth = 200, kViewHeight = 150;

    void SetUp() override {
        fwtest::App();
        orv::VideoExportDialog::s_SelectedEncoder = 0;
        orv::VideoExportDialog::s_FrameRate = 25.0;
        orv::VideoExportDialog::s_VideoWidth = 800;
        orv::VideoExportDialog::s_VideoHeigth = 600;
        orv::VideoExportDialog::s_SetResolution = true;
        orv::VideoExportDialog::s_KeepAspect = true;
        view.resize(kViewWidth, kViewHeight);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        ASSERT_NE(view.orbitraManager(), nullptr);
        ASSERT_TRUE(view.orbitraManager()->isStarted());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        orv::VeskGraphicsContext* gc = view.GetGC();
        orv::VisOptions options = gc->getVisOptions();
        options.showBackFaces = true;
        options.antiAliasing = 1;
        gc->setVisOptions(options);
        vd::AVirtualDevice* device = gc->Device();
        quads = {SolidQuad(device, -250, 50, -50, 250, {1, 0, 0}),
                 SolidQuad(device, 50, 50, 250, 250, {0, 1, 0}),
                 SolidQuad(device, -150, -250, 150, -50, {0, 0, 1})};
        for (const auto& q : quads)
            gc->ObjectManager()->AddNode(q.Get());
        view.ResetCamera();
        gc->Render();
        storyboard()->SetVisible(true);
    }
    void TearDown() override {
        if (view.GetGC())
            for (const auto& q : quads)
                view.GetGC()->ObjectManager()->RemoveNode(q.Get());
        storyboard()->StopPlayback();
        storyboard()->Clear();
        view.UnInitialize();
        VideoExportController::Cleanup();
    }

    Orbitra::Storyboard* storyboard() { return view.orbitraManager()->storyboard(); }

    // A sequence of still shots of those durations, in the first story.
    Orbitra::Sequence* AddSequence(std::vector<double> durations) {
        Orbitra::CameraParameters camera;
        view.orbitraManager()->cameraOperations()->QueryCameraParameters(camera);
        auto* sequence = new Orbitra::Sequence;
        for (double d : durations) {
            auto* shot = new Orbitra::ShotData(camera);
            shot->type = Orbitra::ShotStill;
            shot->transitionType = Orbitra::Cut;
            shot->duration = d;
            sequence->AddShot(shot);
        }
        storyboard()->AddSequence(sequence);
        return sequence;
    }

    // The frames the context renders for the sequence at that size and rate, captured through
    // its video mode with a receiver of the test's own, set up as an export sets the view up.
    std::vector<std::string> RenderedFrames(Orbitra::Sequence* sequence, int width, int height,
                                            double rate) {
        orv::VeskGraphicsContext* gc = view.GetGC();
        // As before the export: the first video frame follows a frame of the start camera.
        view.ResetCamera();
        gc->Render();
        auto receiver = std::make_shared<ReadBack>();
        EXPECT_TRUE(gc->startVideoExport(receiver, width, height, rate));
        const bool visible = storyboard()->IsVisible();
        storyboard()->SetVisible(false);
        view.orbitraManager()->viewResized(width, height);
        storyboard()->PlaySequence(sequence);
        const double step = 1.0 / rate;
        double t = 0;
        do {
            gc->renderNextVideoFrame();
            t += step;
        } while (sequence->Duration() > t);
        gc->stopVideoExport();
        storyboard()->SetVisible(visible);
        view.orbitraManager()->viewResized(gc->DeviceWidth(), gc->DeviceHeight());
        storyboard()->StopPlayback();
        return receiver->frames;
    }

    static std::wstring Documents() {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdWString();
    }
    static void ClearDocuments() {
        const std::string folder = QString::fromStdWString(Documents()).toStdString();
        std::error_code ec;
        fs::create_directories(folder, ec);
        for (const auto& entry : fs::directory_iterator(folder, ec))
            fs::remove_all(entry.path(), ec);
    }

    // The one message box of an export.
    static void ExpectOneMessage(const svtest::ScriptedPrompt& prompt, const wchar_t* title,
                                 const std::wstring& text) {
        std::vector<svtest::ScriptedPrompt::Request> messages;
        for (const auto& r : prompt.requests())
            if (r.kind == orv::UiPrompt::Kind::Message)
                messages.push_back(r);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, title);
        EXPECT_EQ(messages[0].text, text);
        EXPECT_EQ(messages[0].buttons, orv::UiPrompt::Ok);
    }

    ExportView view;
    std::vector<AutoPtr<vg::GeometryNode>> quads;
    svtest::TempDir dir{"video-export"};
};

// The scripted export writes an AVI of the size, rate and frame count asked for (over an
// existing file, without asking), and ffmpeg decodes every frame as the context renders it.
TEST_F(VideoExport, ScriptedExportWritesTheRenderedFramesOverAnExistingFile) {
    Orbitra::Sequence* sequence = AddSequence({1.0, 1.0});
    const std::string file = dir.sub("clip.avi");
    ASSERT_TRUE(svtest::WriteText(file, "old"));
    {
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Ok);
        VideoExportController::ExportVideoUncompressed(&view, sequence, 160, 120, 25.0,
                                                       QString::fromStdString(file));
        ExpectOneMessage(*prompt, L"Information", L"Video recording finished.");
    }
    EXPECT_EQ(Probe(file, "stream=codec_name,width,height,r_frame_rate,nb_read_frames"),
              "codec_name=rawvideo\nwidth=160\nheight=120\nr_frame_rate=25/1\n"
              "nb_read_frames=50\n");
    EXPECT_EQ(view.videoFrames, 50);
    // Afterwards: strip shown again, window size, playback stopped, exporter released.
    EXPECT_TRUE(storyboard()->IsVisible());
    EXPECT_FALSE(storyboard()->IsPlaying());
    EXPECT_EQ(view.GetGC()->DeviceWidth(), kViewWidth);
    EXPECT_EQ(view.GetGC()->DeviceHeight(), kViewHeight);
    EXPECT_EQ(VideoExportController::CurrentExporter(), nullptr);

    const std::vector<std::string> rendered = RenderedFrames(sequence, 160, 120, 25.0);
    ASSERT_EQ(rendered.size(), 50u);
    EXPECT_NE(rendered.front(), rendered.back());
    const std::string decoded = DecodeRgba(file);
    const std::size_t size = 160u * 120u * 4u;
    ASSERT_EQ(decoded.size(), size * 50u);
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        // Red, green and blue of every pixel; alpha is not the frame's.
        int differing = 0;
        for (std::size_t p = 0; p < size; p += 4)
            differing += decoded.compare(i * size + p, 3, rendered[i], p, 3) != 0;
        EXPECT_EQ(differing, 0) << "frame " << i;
    }
}

// The whole first story at 30 frames per second (33 ms frames): 3.0 s give 91 frames.
TEST_F(VideoExport, WithoutASequenceTheWholeFirstStoryIsRecorded) {
    AddSequence({1.0, 0.5});
    AddSequence({1.5});
    const std::string file = dir.sub("story.avi");
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    VideoExportController::ExportVideoUncompressed(&view, nullptr, 160, 120, 30.0,
                                                   QString::fromStdString(file));
    ExpectOneMessage(*prompt, L"Information", L"Video recording finished.");
    EXPECT_EQ(Probe(file, "stream=r_frame_rate,nb_read_frames"),
              "r_frame_rate=1000/33\nnb_read_frames=91\n");
}

// Nothing to export does nothing and shows nothing: a sequence outside the first story, an
// empty story, a view without graphics.
TEST_F(VideoExport, NothingToExportStaysSilent) {
    svtest::ScopedPrompt prompt;
    Orbitra::Sequence stranger;
    VideoExportController::ExportVideoUncompressed(&view, nullptr, 160, 120, 25.0,
                                                   QString::fromStdString(dir.sub("a.avi")));
    VideoExportController::ExportVideoUncompressed(&view, &stranger, 160, 120, 25.0,
                                                   QString::fromStdString(dir.sub("a.avi")));
    VideoExportController::ExportVideo(nullptr, nullptr);
    EXPECT_TRUE(prompt->requests().empty());
    EXPECT_FALSE(fs::exists(dir.sub("a.avi")));
    EXPECT_EQ(VideoExportController::CurrentExporter(), nullptr);
}

// A sequence of zero duration renders no frame; the recording ends with the receive time-out
// and leaves no file.
TEST_F(VideoExport, ZeroDurationEndsWithTheReceiveTimeoutAndNoFile) {
    Orbitra::Sequence* sequence = AddSequence({0.0});
    const std::string file = dir.sub("empty.avi");
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    VideoExportController::ExportVideoUncompressed(&view, sequence, 160, 120, 25.0,
                                                   QString::fromStdString(file));
    ExpectOneMessage(*prompt, L"Error",
                     L"Internal error: timeout while receiving video frame for encoding");
    EXPECT_EQ(view.videoFrames, 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(storyboard()->IsPlaying());
}

// A size the graphics layer cannot make: its warning, then the receive time-out, no file, and
// the view renders at its window size again.
TEST_F(VideoExport, ASizeTheGraphicsCannotMakeWarnsAndLeavesNoFile) {
    Orbitra::Sequence* sequence = AddSequence({1.0});
    const std::string file = dir.sub("huge.avi");
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    prompt->answerMessage(orv::UiPrompt::Ok);
    VideoExportController::ExportVideoUncompressed(&view, sequence, 40000, 8, 25.0,
                                                   QString::fromStdString(file));
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, L"Error");
    EXPECT_EQ(requests[0].text, L"Video export failed. Possible reasons are too large video "
                                L"dimensions or insufficient graphics memory.");
    EXPECT_EQ(requests[1].text,
              L"Internal error: timeout while receiving video frame for encoding");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(view.GetGC()->DeviceWidth(), kViewWidth);
    EXPECT_EQ(view.GetGC()->DeviceHeight(), kViewHeight);
    EXPECT_TRUE(storyboard()->IsVisible());
    // The view draws at its size again.
    view.GetGC()->Render();
    EXPECT_EQ(view.GetGC()->DeviceWidth(), kViewWidth);
}

// A recording that cannot start shows the decoded error and writes nothing.
TEST_F(VideoExport, AFileThatCannotBeOpenedShowsItsError) {
    Orbitra::Sequence* sequence = AddSequence({1.0});
    const std::string file = dir.sub("missing/clip.avi");
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    VideoExportController::ExportVideoUncompressed(&view, sequence, 160, 120, 25.0,
                                                   QString::fromStdString(file));
    ExpectOneMessage(*prompt, L"Error", L"Cannot open video file for writing.");
    EXPECT_EQ(view.videoFrames, 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(VideoExportController::CurrentExporter(), nullptr);
}

// Interrupting the progress node cancels: the message, no file, the view as before.
TEST_F(VideoExport, InterruptingTheProgressCancelsAndRemovesTheFile) {
    Orbitra::Sequence* sequence = AddSequence({1.0, 1.0});
    const std::string file = dir.sub("cut.avi");
    view.interruptAtFrame3 = true;
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    VideoExportController::ExportVideoUncompressed(&view, sequence, 160, 120, 25.0,
                                                   QString::fromStdString(file));
    ExpectOneMessage(*prompt, L"Information", L"Video recording cancelled.");
    EXPECT_EQ(view.videoFrames, 3);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(storyboard()->IsVisible());
    EXPECT_FALSE(storyboard()->IsPlaying());
    EXPECT_EQ(view.GetGC()->DeviceWidth(), kViewWidth);
}

// The view's request runs the dialog from the event loop; cancelling it starts nothing.
TEST_F(VideoExport, TheViewsRequestAsksAndACancelledDialogStartsNothing) {
    ClearDocuments();
    Orbitra::Sequence* sequence = AddSequence({1.0});
    svtest::ScopedPrompt prompt;
    QString proposed;
    prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string&) {
        proposed = static_cast<orv::VideoExportDialog*>(widget)->getFileName();
    });
    view.doVideoExport(sequence);
    EXPECT_TRUE(prompt->requests().empty()) << "queued";
    QCoreApplication::processEvents();
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].className, "orv::VideoExportDialog");
    EXPECT_EQ(proposed.toStdWString(), Documents() + L"/video.avi");
    EXPECT_EQ(view.videoFrames, 0);
    EXPECT_TRUE(fs::is_empty(QString::fromStdWString(Documents()).toStdString()));
    EXPECT_FALSE(storyboard()->IsPlaying());
}

// The interactive export proposes the next free name in the documents folder for the entry,
// and the chosen encoder, rate and own size reach the file; Windows Media gives an ASF file
// with WMV2 packets 33 ms apart at 30 frames per second.
TEST_F(VideoExport, InteractiveExportRecordsTheChosenEncoderRateAndSize) {
    ClearDocuments();
    const std::string docs = QString::fromStdWString(Documents()).toStdString();
    for (const char* name :
         {"video.avi", "video (7).avi", "video.wmv", "video (3).wmv", "video (x).avi"})
        ASSERT_TRUE(svtest::WriteText(docs + "/" + name, "x"));
    Orbitra::Sequence* sequence = AddSequence({0.5, 0.5});

    struct Case {
        int encoder;
        const char* proposed; // after the encoder is chosen
        const char* codec;
        const char* format;
    } cases[] = {{0, "video (8).avi", "rawvideo", "avi"}, {1, "video (4).wmv", "wmv2", "asf"}};
    for (const Case& c : cases) {
        orv::VideoExportDialog::s_SelectedEncoder = unsigned(c.encoder);
        svtest::ScopedPrompt prompt;
        QString proposed;
        prompt->answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
            auto* dialog = static_cast<orv::VideoExportDialog*>(widget);
            proposed = dialog->getFileName();
            dialog->findChild<QDoubleSpinBox*>("doubleSpinBoxFrameRate")->setValue(30.0);
            dialog->findChild<QRadioButton*>("radioButtonSetResolution")->setChecked(true);
            dialog->findChild<QCheckBox*>("checkBoxAspectRatio")->setChecked(false);
            dialog->findChild<QSpinBox*>("spinBoxWidth")->setValue(96);
            dialog->findChild<QSpinBox*>("spinBoxHeight")->setValue(64);
        });
        prompt->answerMessage(orv::UiPrompt::Ok);
        VideoExportController::ExportVideo(&view, sequence);
        ExpectOneMessage(*prompt, L"Information", L"Video recording finished.");
        EXPECT_EQ(proposed.toStdWString(), Documents() + L"/" + svtest::WidenUtf8(c.proposed));
        const std::string file = docs + "/" + c.proposed;
        EXPECT_EQ(Probe(file, "stream=codec_name,width,height,nb_read_frames"),
                  std::string("codec_name=") + c.codec +
                      "\nwidth=96\nheight=64\nnb_read_frames=31\n");
        EXPECT_EQ(svtest::RunProcess({"ffprobe", "-v", "error", "-show_entries",
                                      "format=format_name", "-of", "csv=p=0", file})
                      .out,
                  std::string(c.format) + "\n");
        if (c.encoder == 1) {
            const std::string times =
                svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                    "-show_entries", "packet=pts", "-of", "csv=p=0", file})
                    .out;
            std::istringstream lines(times);
            std::vector<long> pts;
            for (long v; lines >> v;)
                pts.push_back(v);
            ASSERT_EQ(pts.size(), 31u);
            for (std::size_t i = 1; i < pts.size(); ++i)
                EXPECT_EQ(pts[i] - pts[i - 1], 33) << i;
        }
    }
}

} // namespace video_export_controller_test
