// The 3D view widget: its input chain over the real navigation manager and a recording tool,
// its frame loop on a manual clock, and its frames on the graphics context.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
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
#include "svcore/images/IImage.h"
#include "svcore/runtime/Clock.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/CanvasToolbars.h"
#include "svframework/Tools/Tool.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/VeskView.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace vesk_view_test {

// Shared by the tests of this program and not reset between them. It moves only when a test
// advances it, so tests have to work with differences and not with absolute times.
orv::ManualClock g_clock;

// Has the plain function form that both the view and the graphics context accept as a clock, which
// is how ticks and frames can share one time.
double ManualSeconds() {
    return double(g_clock.Milliseconds()) / 1000.0;
}

using fwtest::NavRenderer;

// Notes what reaches it; takes what it is told to.
class RecordingTool : public orv::Tool {
public:
    // Event names in order of arrival. Suspending and resuming appear in the same list, so a test
    // can check their order against the input.
    std::vector<std::string> log;
    // The time steps in seconds that the view handed out, one entry for each call.
    std::vector<double> steps;
    bool takeKeys = false;
    // The base has to keep the state as well, since the tests also ask suspended().
    void setSuspended(bool s) override {
        Tool::setSuspended(s);
        log.push_back(s ? "suspend" : "resume");
    }
    void animate(double dt) override { steps.push_back(dt); }
    // Declining after noting lets the event travel on, so the view's own reaction, such as flying
    // on a double click, can still happen.
    bool OnMouseButtonDown(QMouseEvent*) override { return note("down"); }
    bool OnMouseButtonUp(QMouseEvent*) override { return note("up"); }
    bool OnMouseButtonDoubleClick(QMouseEvent*) override { return note("double"); }
    // Keys are noted in either case. The flag decides whether the view sees the key as taken, and
    // so whether its shortcuts still apply.
    bool OnKeyDown(QKeyEvent* e) override {
        note("key " + std::to_string(e->key()));
        return takeKeys;
    }
    void OnViewShown() override { note("shown"); }
    void OnViewHidden() override { note("hidden"); }
    // Always returns false so that the mouse handlers can note an event and decline it in one
    // expression.
    bool note(const std::string& what) {
        log.push_back(what);
        return false;
    }
    // Swapping hands out the notes and leaves the list empty, so the next check sees only what
    // came after this call.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

class TestView : public orv::VeskView {
public:
    // Sets the manual clock at construction, before any tick can read the time.
    TestView() { SetClock(&ManualSeconds); }
    std::vector<std::string> flights;
    // Counts drawn frames, raised at the start of each world rendering. The tests compare
    // differences, as showing the view already draws some.
    int frames = 0;
    // Called inside the next frame, once.
    std::function<void()> duringNextFrame;
    // Notes the window position and still runs the real flight. The using declaration below keeps
    // the overload for world points reachable, which this one would hide.
    void FlyTo(int x, int y) override {
        flights.push_back(std::to_string(x) + "," + std::to_string(y));
        VeskView::FlyTo(x, y);
    }
    using VeskView::FlyTo;
    void BeforeRenderWorld(double time, bool offline) override {
        ++frames;
        // The hook is moved out and the member cleared before the call. A moved-from function has
        // no specified content, so the explicit null is what makes it run once, and the hook may
        // set a new one for the following frame.
        if (std::function<void()> hook = std::move(duringNextFrame)) {
            duringNextFrame = nullptr;
            hook();
        }
        VeskView::BeforeRenderWorld(time, offline);
    }
    // Calls the paint handler at once, without waiting for the window system or needing the view
    // to be active.
    void paint() {
        QPaintEvent event(rect());
        paintEvent(&event);
    }
    // Has to be set before Initialize, which asks for the navigation's renderer.
    bool withNavigation = false;
    // Makes the navigation's renderer in the place of the plain stand-in.
    std::function<Orbitra::Renderer*(Vesk::Devices::AVirtualDevice*)> makeRenderer;

protected:
    Orbitra::Renderer* CreateNavigationRenderer() override {
        Vesk::Devices::AVirtualDevice* device = GetGC() ? GetGC()->Device() : nullptr;
        if (!withNavigation)
            return nullptr;
        return makeRenderer ? makeRenderer(device) : new NavRenderer(device);
    }
};

// The application exists before the fixture's widgets.
class WithApp : public ::testing::Test {
protected:
    // A base class is constructed before the members of the derived fixture, and Qt refuses to
    // create a widget without an application. Creating it in SetUp would come too late for the
    // view member.
    WithApp() { fwtest::App(); }
};

// ---- frame loop ----

class FrameLoop : public WithApp {
protected:
    void SetUp() override {
        fwtest::App();
        // With no active window the view starts as inactive, which the slow-down test relies on
        // and the others work around by switching the slow-down off.
        QApplication::setActiveWindow(nullptr);
        view.GetToolManager()->PushTool(&tool, false);
        view.startAnimateTimer();
    }
    void TearDown() override {
        // The pause count belongs to the class and not to one view. A test that stops halfway
        // would otherwise leave later ones paused, so it is brought back to 0 here.
        while (orv::VeskView::unpauseAnimation() > 0) {
        }
    }
    // Moves the manual clock and runs one tick.
    void tickAfter(std::uint64_t ms) {
        // Calls the tick handler directly, so the amount of time and the number of ticks are exact
        // and no real waiting is involved.
        g_clock.Advance(ms);
        view.animateTimeout();
    }
    double sum() {
        double s = 0;
        for (double x : tool.steps)
            s += x;
        return s;
    }
    // Declared before the view and so destroyed after it: the view's tool manager keeps a pointer
    // to this tool.
    RecordingTool tool;
    TestView view;
};

// Small steps keep animations even, and the cap of 100 keeps a long gap from taking ever more
// steps. Here 100 steps of 0.02 s cover 2 s, and the 3 s left go out as a single step.
TEST_F(FrameLoop, AFiveSecondGapIsAHundredStepsAndTheRestInOne) {
    view.setSlowDownEnabled(false);
    tickAfter(5000);
    ASSERT_EQ(tool.steps.size(), 101u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(tool.steps[i], 0.02) << i;
    EXPECT_NEAR(tool.steps[100], 3.0, 1e-9);
    // Less than 0.01 s later nothing runs; the next step gets the time since the last.
    tool.steps.clear();
    // 9 ms is under the minimum of 10 ms and is not lost. With the next 21 ms it makes 30 ms,
    // which splits into 0.02 and 0.01.
    tickAfter(9);
    EXPECT_TRUE(tool.steps.empty());
    tickAfter(21);
    ASSERT_EQ(tool.steps.size(), 2u);
    EXPECT_EQ(tool.steps[0], 0.02);
    EXPECT_NEAR(tool.steps[1], 0.01, 1e-9);
}

TEST_F(FrameLoop, PausesNestAndPausedTimeIsNotReplayed) {
    view.setSlowDownEnabled(false);
    EXPECT_EQ(orv::VeskView::unpauseAnimation(), 0) << "0 stays 0";
    orv::VeskView::pauseAnimation();
    orv::VeskView::pauseAnimation();
    // Two pauses need two resumes. Time passes once at count 2 and once at count 1, and no step
    // may run in either state.
    EXPECT_EQ(orv::VeskView::pauseAnimationCount(), 2);
    tickAfter(1000);
    EXPECT_EQ(orv::VeskView::unpauseAnimation(), 1);
    tickAfter(1000);
    EXPECT_TRUE(tool.steps.empty());
    EXPECT_EQ(orv::VeskView::unpauseAnimation(), 0);
    tickAfter(50);
    // Only the 50 ms after the last resume count, as 0.02 + 0.02 + 0.01. Without forgetting the
    // paused time the sum would be 2.05.
    EXPECT_NEAR(sum(), 0.05, 1e-9);
    EXPECT_EQ(tool.steps.size(), 3u);
}

TEST_F(FrameLoop, AnInactiveWindowAnimatesAtMostEveryHalfSecondAfterAPaintedFrame) {
    ASSERT_TRUE(view.isSlowDownEnabled());
    ASSERT_FALSE(view.isActiveWindow());
    // The limit is measured from the last painted frame, so before there is one a tick runs even
    // in an inactive window.
    tickAfter(20);
    EXPECT_EQ(tool.steps.size(), 1u) << "no frame painted yet";
    view.paint();
    tool.steps.clear();
    // These three add up to 499 ms, just short of half a second. The 2 ms that follow pass the
    // limit, and all 501 ms are then handed out.
    tickAfter(100);
    tickAfter(300);
    tickAfter(99);
    EXPECT_TRUE(tool.steps.empty());
    // Half a second after the frame: the whole time since the last step at once.
    tickAfter(2);
    EXPECT_NEAR(sum(), 0.501, 1e-9);
    view.paint();
    tool.steps.clear();
    // Active again: 10 ms ticks at once.
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(view.isActiveWindow());
    // Only 11 ms have passed since the last frame. Being active lifts the half-second limit and
    // leaves the 10 ms minimum.
    tickAfter(11);
    EXPECT_NEAR(sum(), 0.011, 1e-9);
    tickAfter(11);
    EXPECT_NEAR(sum(), 0.022, 1e-9);
    // Puts the global state back, so that later tests again start without an active window.
    QApplication::setActiveWindow(nullptr);
}

// A toolbar gizmo that takes every press and counts its animation steps.
class PressTaker : public orv::AGizmo2D {
public:
    // Needs no graphics context, as it is used here for input and animation and not for drawing.
    PressTaker() : AGizmo2D(nullptr) {}
    bool OnMouseButtonDown(const orv::MouseEvent&) override { return true; }
    bool OnMouseButtonDoubleClick(const orv::MouseEvent&) override { return false; }
    bool OnMousePosition(const orv::MouseEvent&) override { return false; }
    bool OnMouseButtonUp(const orv::MouseEvent&) override { return false; }
    bool KeyTest(int) override { return false; }
    // Counts calls so that a test can see the toolbars being animated by the view's tick.
    bool Update(float, float, double) override {
        ++updates;
        return true;
    }
    void Show() override {}
    void Hide() override {}
    int updates = 0;
};

// The view's own canvas toolbars see input first, animate with the view and forget the cursor
// when it leaves.
TEST_F(FrameLoop, TheCanvasToolbarsComeFirstAnimateAndForgetTheCursorOnLeaving) {
    view.resize(200, 100);
    PressTaker gizmo;
    view.AddCanvasGizmo(&gizmo);
    // Drops what setting up may have noted, so an empty list below means that the press did not
    // arrive.
    tool.take();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(tool.take(), std::vector<std::string>{}) << "the toolbar took the press";
    view.setSlowDownEnabled(false);
    // One tick of 20 ms is enough. The slow-down is off because the window is inactive here.
    tickAfter(20);
    EXPECT_GT(gizmo.updates, 0);

    view.RemoveCanvasGizmo(&gizmo);
    // The same press at the same place now reaches the tool, which shows that it was the gizmo
    // that held it back before.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(tool.take(), std::vector<std::string>{"down"});

    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The event is sent directly, so it needs neither a real cursor nor a visible window.
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.canvasToolbars()->CursorX(), 30.0f);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    // A position of -1 lies outside the view, so nothing under the old cursor place stays
    // highlighted.
    EXPECT_EQ(view.canvasToolbars()->CursorX(), -1.0f);
    EXPECT_EQ(view.canvasToolbars()->CursorY(), -1.0f);
    EXPECT_EQ(view.canvasToolbars()->HintLabel(), nullptr);
}

// The view of this fixture is never initialised, so asking for the rate has to work without a
// context and give 0.
TEST_F(FrameLoop, WithoutGraphicsTheViewHasNoFramesPerSecond) {
    EXPECT_EQ(view.GetGC(), nullptr);
    EXPECT_EQ(view.Fps(), 0.0);
}

// A view initialised again, as a document view is for a new document after none, runs on a new
// navigation: the old manager is gone and a queued export or import request runs once.
TEST(Reinitialisation, TheOldNavigationGoesAndEachRequestRunsOnce) {
    fwtest::App();
    int exports = 0;
    // The entry is shared by all views, and the function stored here refers to a counter of this
    // test. It is therefore cleared at the end.
    orv::VeskView::SetVideoExportEntry([&](orv::VeskView*, Orbitra::Sequence*) { ++exports; });
    // A view that shows no document answers an import request with one debug line.
    svtest::LogCapture log;
    // Recognises an import by its log line, since a view without a document does nothing else that
    // could be counted.
    const auto imports = [&log] {
        int n = 0;
        for (const std::string& line : log.messages(log4cplus::DEBUG_LOG_LEVEL))
            n += line.find("imported into document views only") != std::string::npos;
        return n;
    };
    {
        TestView view;
        view.withNavigation = true;
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        // The guarded pointer turns null when the manager is destroyed, which is how the test sees
        // the old one go.
        QPointer<orv::OrvOrbitraManager> first = view.orbitraManager();
        ASSERT_FALSE(first.isNull());
        view.UnInitialize();
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        EXPECT_TRUE(first.isNull());
        ASSERT_NE(view.orbitraManager(), nullptr);
        EXPECT_TRUE(view.orbitraManager()->isStarted());
        // Both requests are only queued here and run when events are processed. If the first
        // navigation had left its connections behind, a request would run twice.
        view.doVideoExport(nullptr);
        view.doBookmarkImport();
        QCoreApplication::processEvents();
        EXPECT_EQ(exports, 1);
        EXPECT_EQ(imports(), 1);
        view.UnInitialize();
    }
    orv::VeskView::SetVideoExportEntry(nullptr);
}

// ---- input ----

class InputChain : public ::testing::Test {
protected:
    // Builds tool and view as locals, the tool first so that it outlives the view. An ASSERT
    // inside start only leaves start itself, so the failure is checked before the body uses a
    // half-built view.
    template <class Body> void run(Body body) {
        fwtest::App();
        RecordingTool tool;
        TestView view;
        start(view, tool);
        if (!HasFatalFailure())
            body(tool, view);
        view.EmptyToolManager();
    }
    // The navigation is switched on before Initialize, and the view is shown and exposed before
    // any input, because the mouse events go to its native window. Taking the notes last removes
    // those made by showing it.
    static void start(TestView& view, RecordingTool& tool) {
        view.withNavigation = true;
        view.resize(200, 150);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        ASSERT_NE(view.orbitraManager(), nullptr);
        ASSERT_TRUE(view.orbitraManager()->isStarted());
        view.GetToolManager()->PushTool(&tool, false);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        tool.take();
    }
};

TEST_F(InputChain, APressTheNavigationTakesSuspendsTheToolUntilItsRelease) {
    run([](RecordingTool& tool, TestView& view) {
        // Sending mouse events to the native window lets Qt find the widget and deliver them as it
        // does for real input.
        auto window = [&view] { return view.windowHandle(); };
        (void)window;

        // A press the navigation leaves goes to the tool.
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
        EXPECT_EQ(tool.take(), (std::vector<std::string>{"down", "up"}));
        // With the navigation wheel open the middle button pans: the navigation takes the press
        // and its release.
        Orbitra::Gyrodial* wheel = view.orbitraManager()->gyrodial();
        // The middle button belongs to the navigation while the wheel is open. Without this step
        // the press could go to the tool, as the left one did.
        wheel->ShowWheel(0);
        ASSERT_TRUE(wheel->IsActive());
        QTest::mousePress(window(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 75));
        // The tool learns about the press only through being suspended; neither down nor up
        // reaches it. The release ends the suspension.
        EXPECT_EQ(tool.take(), std::vector<std::string>{"suspend"});
        EXPECT_TRUE(tool.suspended());
        QTest::mouseRelease(window(), Qt::MiddleButton, Qt::NoModifier, QPoint(110, 75));
        EXPECT_EQ(tool.take(), std::vector<std::string>{"resume"});
        EXPECT_FALSE(tool.suspended());
    });
}

TEST_F(InputChain, WhileTheStoryboardPlaysTheReleaseLeavesTheToolSuspended) {
    run([](RecordingTool& tool, TestView& view) {
        auto window = [&view] { return view.windowHandle(); };
        (void)window;

        Orbitra::Storyboard* storyboard = view.orbitraManager()->storyboard();
        // Using the current camera for the still shot keeps the picture unchanged, so only the
        // input routing is tested.
        Orbitra::CameraParameters camera;
        view.orbitraManager()->cameraOperations()->QueryCameraParameters(camera);
        auto shot = std::make_unique<Orbitra::ShotData>(camera);
        shot->type = Orbitra::ShotStill;
        shot->duration = 100;
        // The storyboard gets a plain pointer while this test owns the shot. Playback is stopped
        // at the end of the body, before the shot is destroyed.
        ASSERT_TRUE(storyboard->PlayShot(shot.get(), false));
        ASSERT_TRUE(storyboard->IsPreviewing());
        // While it plays the navigation takes the right button.
        QTest::mousePress(window(), Qt::RightButton, Qt::NoModifier, QPoint(100, 75));
        EXPECT_EQ(tool.take(), std::vector<std::string>{"suspend"});
        QTest::mouseRelease(window(), Qt::RightButton, Qt::NoModifier, QPoint(100, 75));
        // Unlike after the wheel, the release brings no resume: as long as the preview runs, the
        // tool stays out of play.
        EXPECT_EQ(tool.take(), std::vector<std::string>{});
        EXPECT_TRUE(tool.suspended());
        storyboard->StopPlayback();
    });
}

TEST_F(InputChain, OnlyAPlainLeftDoubleClickNobodyTookFliesToThePoint) {
    run([](RecordingTool& tool, TestView& view) {
        auto window = [&view] { return view.windowHandle(); };
        (void)window;

        // Each of these differs from the accepted click in one point, first the modifier and then
        // the button.
        QTest::mouseDClick(window(), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
        QTest::mouseDClick(window(), Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
        EXPECT_TRUE(view.flights.empty());
        QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        EXPECT_EQ(view.flights, std::vector<std::string>{"30,40"});
        // All three double clicks were offered to the tool first. It declined them, so the view
        // was free to fly on the last one.
        EXPECT_GE(std::count(tool.log.begin(), tool.log.end(), "double"), 3);
    });
}

TEST_F(InputChain, HomeAndF4GoHomeOnlyWhenNobodyTookThemAndNotRepeated) {
    run([](RecordingTool& tool, TestView& view) {
        auto window = [&view] { return view.windowHandle(); };
        (void)window;

        orv::OrvCameraOperations* operations = view.orbitraManager()->cameraOperations();
        ASSERT_FALSE(operations->IsShotActive());
        // The final argument marks the event as an automatic repeat, as sent while a key is held
        // down.
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&view, &repeated);
        EXPECT_FALSE(operations->IsShotActive());
        // When the tool takes the key the view must not go home. The next press is the same key
        // with the tool declining.
        tool.takeKeys = true;
        QTest::keyClick(&view, Qt::Key_F4);
        EXPECT_FALSE(operations->IsShotActive());
        tool.takeKeys = false;
        QTest::keyClick(&view, Qt::Key_F4);
        EXPECT_TRUE(operations->IsShotActive());
        // Ends the flight, so that the check after the next key sees a new flight and not the one
        // still running.
        operations->EndShot();
        QTest::keyClick(&view, Qt::Key_Home);
        EXPECT_TRUE(operations->IsShotActive());
        operations->EndShot();
        // Other keys the navigation leaves reach the tool.
        tool.take();
        QTest::keyClick(&view, Qt::Key_A);
        EXPECT_EQ(tool.take(), std::vector<std::string>{"key " + std::to_string(Qt::Key_A)});
    });
}

TEST_F(InputChain, WindowEventsReachTheTool) {
    run([](RecordingTool& tool, TestView& view) {
        auto window = [&view] { return view.windowHandle(); };
        (void)window;

        // Showing the view in start was noted too but has been taken already, so exactly one pair
        // is expected here.
        view.hide();
        view.show();
        EXPECT_EQ(tool.take(), (std::vector<std::string>{"hidden", "shown"}));
    });
}

// ---- frames ----

class Frames : public WithApp {
protected:
    void SetUp() override {
        fwtest::App();
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        ASSERT_NE(view.GetGC(), nullptr);
        // A second call without UnInitialize in between is refused and leaves the first set-up in
        // place.
        EXPECT_FALSE(view.Initialize(SV_BIN_DIR L"", 1.0, false)) << "only once";
    }
    // Lets every queued repaint run.
    void settle() {
        // Several rounds are needed because handling one event can queue a repaint that is only
        // handled in the next round.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    TestView view;
};

TEST_F(Frames, APostUpdateDuringAPaintGivesExactlyOneMoreFrame) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    const int before = view.frames;
    ASSERT_GT(before, 0);
    // Asking for updates from inside a frame must neither be lost nor start a nested frame. The
    // two requests merge into the one frame that follows.
    view.duringNextFrame = [this] {
        view.postUpdate();
        view.postUpdate();
    };
    // Paints before it returns, so the count rises by exactly one here and the requested extra
    // frame is still pending.
    view.repaint();
    EXPECT_EQ(view.frames, before + 1);
    settle();
    EXPECT_EQ(view.frames, before + 2);
    // Merged while pending: three requests, one frame.
    view.postUpdate();
    view.postUpdate();
    view.postUpdate();
    settle();
    EXPECT_EQ(view.frames, before + 3);
    EXPECT_GT(view.Fps(), 0.0);
    view.hide();
    // A hidden view draws nothing, so it reports no rate even though it had one a moment ago.
    EXPECT_EQ(view.Fps(), 0.0);
}

TEST_F(Frames, UntakenKeysReachTheContextWithAltControlAndShiftOnly) {
    svtest::LogCapture log;
    const std::string console = "VeskGraphicsContext: the debug console reads no input unless "
                                "the testing options are on.";
    // The warning serves as the sign that the context recognised the combination. Control with K
    // alone is not it, and the extra Meta key must not change that.
    QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_TRUE(log.warnings().empty());
    QTest::keyClick(&view, Qt::Key_K,
                    Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier |
                        Qt::KeypadModifier);
    // Meta and keypad are stripped before the key is passed on, leaving Control and Shift with K.
    // If they were passed along, the combination would not match and no warning would come.
    EXPECT_EQ(log.warnings(), std::vector<std::string>{console});
    // Released, the graphics go; the view keeps working without them.
    view.UnInitialize();
    EXPECT_EQ(view.GetGC(), nullptr);
    QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // Still the one warning from before: without a context the key goes nowhere and causes no
    // failure.
    EXPECT_EQ(log.warnings().size(), 1u);
}

// ---- the picture ----

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

// A grey ground of one colour at height 0, drawn without lighting.
AutoPtr<vg::GeometryNode> Ground(vd::AVirtualDevice* device) {
    using V3 = Vesk::vec3<float>;
    // A square 4000 units wide around the origin, large enough to fill the lower rows and small
    // enough to end before the horizon.
    const float a = -2000, b = 2000;
    vd::VertexBufferBuilder builder(vd::eBitPosition);
    // Two triangles that share a diagonal. Both run clockwise when seen from above, so they face
    // the same way.
    for (const V3& p :
         {V3(a, b, 0), V3(b, b, 0), V3(a, a, 0), V3(b, b, 0), V3(b, a, 0), V3(a, a, 0)})
        builder.AddPosition(p);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, builder.Build(), nullptr));
    // The bounding box is computed from the positions and handed to the mesh explicitly.
    mesh->ModelBox(mesh->ComputeBox());
    AutoPtr<vd::IRenderEffect> solid = device->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    // The cast holds because the instance was made by the stock effect for solid colours two lines
    // above.
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(V3(0.5f, 0.4f, 0.3f));
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

// 8-bit RGBA rows, top row first.
std::vector<std::uint32_t> Rgba(const orv::IImage& image) {
    // Copies row by row through lineData, as an image's rows need not follow each other without
    // gaps in memory.
    std::vector<std::uint32_t> out(std::size_t(image.width()) * image.height());
    for (std::uint32_t y = 0; y < image.height(); ++y)
        std::memcpy(&out[std::size_t(y) * image.width()], image.lineData(y, 0),
                    std::size_t(image.width()) * 4);
    // Swaps the first and third byte and keeps green and alpha. A pixel read as 0xFF112233 becomes
    // 0xFF332211, the order that the overload for QImage produces.
    if (image.format() == orv::IImage::BGRA)
        for (std::uint32_t& p : out)
            p = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    return out;
}

std::vector<std::uint32_t> Rgba(const QImage& image) {
    // This format fixes the byte order in memory, so the result can be compared with the other
    // overload value by value.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint32_t> out(std::size_t(rgba.width()) * rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(&out[std::size_t(y) * rgba.width()], rgba.constScanLine(y),
                    std::size_t(rgba.width()) * 4);
    return out;
}

// A view of 64 x 48 over a ground that ends before the horizon: the lower rows show ground,
// the top rows sky.
class Picture : public ::testing::Test {
protected:
    // Creates the application before the view and runs the body only when the set-up went through,
    // as its checks merely leave start.
    template <class Body> void run(bool navigation, Body body) {
        fwtest::App();
        TestView view;
        AutoPtr<vg::GeometryNode> ground;
        start(view, ground, navigation);
        if (!HasFatalFailure())
            body(view);
    }
    static void start(TestView& view, AutoPtr<vg::GeometryNode>& ground, bool navigation) {
        view.withNavigation = navigation;
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        orv::VisOptions options = view.GetGC()->getVisOptions();
        // Makes the ground appear whichever side of its triangles faces the camera.
        options.showBackFaces = true;
        view.GetGC()->setVisOptions(options);
        ground = Ground(view.GetGC()->Device());
        view.GetGC()->ObjectManager()->AddNode(ground.Get());
        // The camera stands 500 units in front of the origin and 150 above the ground, looking
        // down at the origin with z as the up direction. The ground therefore covers the lower
        // rows and its far edge lies below the horizon.
        view.GetGC()->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(0, -500, 150),
                                                                   orv::Vec<3, float>(0, 0, 0),
                                                                   orv::Vec<3, float>(0, 0, 1)));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        std::vector<orv::GraphicsContext::IntersectionInfo> hits;
        // The tests depend on these two pixels, so the set-up proves with rays that (32, 40) meets
        // the ground and (32, 1) meets nothing. A changed camera or ground then fails here with a
        // clear message.
        view.GetGC()->RayIntersection(orv::Vec<2, int>(32, 40), true, hits);
        ASSERT_FALSE(hits.empty()) << "the fixture's ground is not under the lower rows";
        hits.clear();
        view.GetGC()->RayIntersection(orv::Vec<2, int>(32, 1), true, hits);
        ASSERT_TRUE(hits.empty()) << "the fixture's sky is not in the top rows";
    }
};

TEST_F(Picture, TheViewPaintsWhatTheContextsScreenshotShows) {
    run(false, [](TestView& view) {
        const QImage painted = view.grab().toImage();
        ASSERT_EQ(painted.size(), QSize(64, 48));
        const std::shared_ptr<orv::IImage> shot = view.GetGC()->screenShot(nullptr);
        ASSERT_TRUE(shot);
        // Brings both pictures to the same pixel order before they are compared.
        const std::vector<std::uint32_t> a = Rgba(painted), b = Rgba(*shot);
        ASSERT_EQ(a.size(), b.size());
        // Counting differences gives one readable failure in place of up to 64 x 48 = 3072
        // separate ones.
        int differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            differing += a[i] != b[i];
        EXPECT_EQ(differing, 0);
        // Not a blank picture: ground and sky differ.
        EXPECT_NE(a[std::size_t(40) * 64 + 32], a[std::size_t(1) * 64 + 32]);
    });
}

TEST_F(Picture, ADoubleClickOnTheGroundFliesThereAndOnTheSkyChangesNothing) {
    run(true, [](TestView& view) {
        ASSERT_NE(view.orbitraManager(), nullptr);
        ASSERT_TRUE(view.orbitraManager()->isStarted());
        orv::OrvCameraOperations* operations = view.orbitraManager()->cameraOperations();
        auto* renderer = static_cast<NavRenderer*>(view.orbitraManager()->renderer());
        renderer->camera.eye = Orbitra::Vector3(0, -500, 150);
        renderer->camera.center = Orbitra::Vector3(0, 0, 0);
        renderer->camera.up = Orbitra::Vector3(0, 0, 1);
        const int appliedBefore = renderer->applied;
        QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(32, 1));
        QCoreApplication::processEvents();
        // Nothing lies under the sky pixel, so there is no target: no flight begins and no camera
        // is applied.
        EXPECT_FALSE(operations->IsShotActive());
        EXPECT_EQ(renderer->applied, appliedBefore);
        QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(32, 40));
        QCoreApplication::processEvents();
        EXPECT_TRUE(operations->IsShotActive());
        // Frames move the camera towards the point.
        const Orbitra::Vector3 start = renderer->camera.eye;
        // Flights advance while frames are drawn, and repaint draws at once, so five calls move
        // the camera without waiting.
        for (int i = 0; i < 5; ++i)
            view.repaint();
        EXPECT_GT(renderer->applied, appliedBefore);
        EXPECT_FALSE(renderer->camera.eye.x == start.x && renderer->camera.eye.y == start.y &&
                     renderer->camera.eye.z == start.z);
        // Leaves no flight running when the view is destroyed.
        operations->EndShot();
    });
}

// Leaves every overlay pass with a one-pixel viewport and notes whether the passes ran inside
// the frame's drawing.
class LeakyRenderer : public NavRenderer {
public:
    explicit LeakyRenderer(Vesk::Devices::AVirtualDevice* device)
        : NavRenderer(device), m_device(device) {}
    int passes = 0;
    bool allInsideDrawing = true;
    // Asks the device before the base does its work and keeps the answer over all passes, so one
    // pass outside the drawing is enough to make the flag false for good.
    bool BeginRender(const Orbitra::Box2& viewport, const Orbitra::CameraParameters& camera,
                     RenderMode mode) override {
        allInsideDrawing = allInsideDrawing && m_device->Drawing();
        return NavRenderer::BeginRender(viewport, camera, mode);
    }
    bool EndRender() override {
        const bool ended = NavRenderer::EndRender();
        ++passes;
        // Set after the base has finished, so that this tiny viewport is the last state the
        // overlays leave behind.
        m_device->SetViewport(0, 0, 1, 1);
        return ended;
    }

private:
    Vesk::Devices::AVirtualDevice* m_device;
};

// Reads the device right after the view's overlays.
class AfterOverlays : public orv::IGraphicsContextRenderCallback {
public:
    explicit AfterOverlays(Vesk::Devices::AVirtualDevice* device) : m_device(device) {}
    Vesk::vec4<int> viewport;
    Vesk::Devices::ATarget* color = nullptr;
    int frames = 0;
    void BeforeRenderWorld(double, bool) override {}
    // Runs after the overlays and copies the state at that moment. Reading the device after the
    // frame would say nothing about what the rest of the frame saw.
    void AfterRenderWorld(double, bool) override {
        viewport = m_device->Viewport();
        color = m_device->RenderTarget(0);
        ++frames;
    }

private:
    Vesk::Devices::AVirtualDevice* m_device;
};

// The navigation overlays are drawn with the device opened for them and closed after them:
// what they leave set up does not reach the rest of the frame.
TEST(OverlayDrawing, WhatTheOverlaysLeaveBehindIsUndoneAfterThem) {
    fwtest::App();
    TestView view;
    LeakyRenderer* renderer = nullptr;
    view.withNavigation = true;
    // Keeps a plain pointer to the renderer for the checks below, which run before UnInitialize.
    view.makeRenderer = [&renderer](Vesk::Devices::AVirtualDevice* device) {
        renderer = new LeakyRenderer(device);
        return renderer;
    };
    view.resize(64, 48);
    ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
    ASSERT_TRUE(view.orbitraManager() && view.orbitraManager()->isStarted());
    ASSERT_NE(renderer, nullptr);
    // Without the timer no tick can ask for a further repaint, so the single paint below accounts
    // for the one frame expected.
    view.stopAnimateTimer();
    orv::VeskGraphicsContext* gc = view.GetGC();
    AfterOverlays after(gc->Device());
    ASSERT_TRUE(gc->AddRenderCallback(&after));
    view.show();
    view.paint();
    // The callback is a local declared after the view and is destroyed before it, so the context
    // must not keep the pointer.
    gc->RemoveRenderCallback(&after);
    EXPECT_EQ(after.frames, 1);
    EXPECT_GT(renderer->passes, 0) << "the overlays drew nothing";
    EXPECT_TRUE(renderer->allInsideDrawing);
    // The full 64 x 48 viewport is back in place of the 1 x 1 one from the overlays, and drawing
    // again goes to the window's colour target.
    EXPECT_EQ(after.viewport, Vesk::vec4<int>(0, 0, 64, 48));
    EXPECT_EQ(after.color, gc->WindowColorTarget());
    view.UnInitialize();
}

// ---- frames on demand ----

// A view that draws a frame only when its picture would change, on the manual clock (the view's
// ticks and the frames' time alike).
class FramesOnDemand : public WithApp {
protected:
    void start(bool navigation) {
        QApplication::setActiveWindow(nullptr);
        view.withNavigation = navigation;
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
        // The context gets the same manual clock as the view. With a real one, frame times would
        // run on while the ticks stand still, and the frame counts would not be repeatable.
        view.GetGC()->SetClock(&ManualSeconds);
        view.setSlowDownEnabled(false);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Showing the view causes frames of its own. The tests count from a state in which none
        // are pending.
        ASSERT_TRUE(rest()) << "the view never came to rest";
    }
    void TearDown() override { view.UnInitialize(); }
    // Ticks 20 ms apart, each with the repaint it asked for; the frames drawn meanwhile.
    int ticks(int count) {
        const int before = view.frames;
        for (int i = 0; i < count; ++i) {
            // Advance, tick and event processing belong together in this order: the tick sees the
            // new time and asks for a repaint, which is drawn only when events are processed.
            g_clock.Advance(20);
            view.animateTimeout();
            QCoreApplication::processEvents();
        }
        return view.frames - before;
    }
    // Ticks until a second passes without a frame.
    bool rest() {
        // One round is 50 ticks of 20 ms, a full second. After 20 rounds with frames in each the
        // view counts as never resting.
        for (int i = 0; i < 20; ++i)
            if (ticks(50) == 0)
                return true;
        return false;
    }
    TestView view;
};

struct CanvasGizmo : orv::AGizmo2D {
    explicit CanvasGizmo(orv::VeskGraphicsContext* gc) : AGizmo2D(gc) {}
};

TEST_F(FramesOnDemand, AtRestTheLoopTicksButDrawsNoFrame) {
    start(false);
    orv::VeskView::pauseAnimation();
    // Being settled is about more than a still picture: while animations are paused the view does
    // not claim to be at rest.
    EXPECT_FALSE(view.isSettled()) << "paused animation";
    orv::VeskView::unpauseAnimation();
    EXPECT_TRUE(view.isSettled());
    RecordingTool tool;
    view.GetToolManager()->PushTool(&tool, false);
    // 100 ticks make two seconds. None draws a frame, yet the tool must receive all of that time.
    EXPECT_EQ(ticks(100), 0);
    // Two seconds of ticks; a tick's step may be split off a rounding remainder.
    EXPECT_NEAR(std::accumulate(tool.steps.begin(), tool.steps.end(), 0.0), 2.0, 1e-9)
        << "the tool still animates on every tick";
    EXPECT_GE(tool.steps.size(), 100u);
    // The tool is a local and ends before the view, so it is removed from the manager first.
    view.GetToolManager()->PopTool();
}

// Whatever changes the picture draws it at the next tick, and the view rests again; input
// keeps it drawing for half a second (for the fades it starts).
TEST_F(FramesOnDemand, AChangeIsDrawnAtTheNextTickAndTheViewRestsAgain) {
    start(false);
    orv::VeskGraphicsContext* gc = view.GetGC();
    AutoPtr<vg::GeometryNode> ground = Ground(gc->Device());
    // Shared by three of the cases below, which build on each other: the gizmo is shown, then
    // moved, then removed.
    CanvasGizmo gizmo(gc);
    struct Case {
        const char* name;
        std::function<void()> change;
        int framesInASecond; // -1: a frame at every tick for half a second
    };
    // The order matters, as each case starts from the state the one before left. A change to the
    // scene needs one frame, while input keeps frames coming because it may start a fade.
    const std::vector<Case> cases = {
        {"the camera moved",
         [&] {
             gc->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(0, -500, 150),
                                                              orv::Vec<3, float>(0, 0, 0),
                                                              orv::Vec<3, float>(0, 0, 1)));
         },
         1},
        {"an object added", [&] { gc->ObjectManager()->AddNode(ground.Get()); }, 1},
        {"the options",
         [&] {
             orv::VisOptions options = gc->getVisOptions();
             options.showBackFaces = !options.showBackFaces;
             gc->setVisOptions(options);
         },
         1},
        {"a canvas gizmo shown", [&] { view.AddCanvasGizmo(&gizmo); }, 1},
        {"the canvas gizmo moved", [&] { gizmo.SetPosition(3.0f, 4.0f); }, 1},
        {"the canvas gizmo removed", [&] { view.RemoveCanvasGizmo(&gizmo); }, 1},
        {"a repaint asked for", [&] { gc->RenderLater(); }, 1},
        {"the mouse moved",
         [&] {
             QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
             QApplication::sendEvent(&view, &move);
         },
         -1},
        {"a key pressed", [&] { QTest::keyClick(&view, Qt::Key_Shift); }, -1},
    };
    for (const Case& c : cases) {
        c.change();
        // Checked before any tick: the change itself has to unsettle the view, or the next tick
        // would have no reason to draw.
        EXPECT_FALSE(view.isSettled()) << c.name;
        // One second of ticks. Half a second at 20 ms a tick gives 25 frames for input, with one
        // more or less allowed at the edges.
        const int frames = ticks(50);
        if (c.framesInASecond >= 0)
            EXPECT_EQ(frames, c.framesInASecond) << c.name;
        else
            EXPECT_NEAR(frames, 25, 1) << c.name;
        EXPECT_TRUE(view.isSettled()) << c.name;
        EXPECT_EQ(ticks(50), 0) << "at rest again after " << c.name;
    }
}

// The navigation's flights advance in frames; one begun after a long rest sets out from where
// the camera stood instead of taking the whole rest as its first step.
TEST_F(FramesOnDemand, AFlightBegunAfterARestSetsOutFromWhereTheCameraStood) {
    start(true);
    ASSERT_TRUE(view.orbitraManager() && view.orbitraManager()->isStarted());
    orv::OrvCameraOperations* operations = view.orbitraManager()->cameraOperations();
    auto* renderer = static_cast<NavRenderer*>(view.orbitraManager()->renderer());
    renderer->camera.eye = Orbitra::Vector3(0, -500, 150);
    renderer->camera.center = Orbitra::Vector3(0, 0, 0);
    renderer->camera.up = Orbitra::Vector3(0, 0, 1);
    // Setting the camera by hand may itself cause frames, so the view has to settle again before
    // the long rest is measured.
    ASSERT_TRUE(rest());
    EXPECT_EQ(ticks(500), 0) << "ten seconds at rest";

    const Orbitra::Vector3 start = renderer->camera.eye;
    view.FlyTo(orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(0, 0, 1));
    QCoreApplication::processEvents(); // the flight begins from the event loop
    ASSERT_TRUE(operations->IsShotActive());
    // Straight distance of the camera from its starting place, used to compare the first frame's
    // move with the whole flight.
    const auto from = [&start](const Orbitra::Vector3& p) {
        const Orbitra::Vector3 d = p - start;
        return std::sqrt(d.Dot(d));
    };
    EXPECT_EQ(ticks(1), 1);
    const double first = from(renderer->camera.eye);
    int frames = 1;
    // The limit of 500 ends the loop if the flight never finishes, and the assertion after it then
    // reports that.
    while (operations->IsShotActive() && frames < 500)
        frames += ticks(1);
    ASSERT_FALSE(operations->IsShotActive());
    const double whole = from(renderer->camera.eye);
    ASSERT_GT(whole, 1.0);
    // At 20 ms the first frame covers a fiftieth of a flight of one second. Had the ten seconds of
    // rest counted as its first step, the camera would have arrived at once and this ratio would
    // be near 1.
    EXPECT_LT(first, 0.1 * whole) << "the first frame flew " << first << " of " << whole;
    // A flight of one second, at a frame every 20 ms.
    EXPECT_NEAR(frames, 50, 3);
    EXPECT_TRUE(rest());
}

// ---- graphics failure ----

// What the failing child recorded, written out by its exit handler: the process ends inside
// Initialize, so nothing after it runs.
svtest::LogCapture* g_childLog = nullptr;
// Both objects are created with new and not deleted, so they still exist when the exit handler
// reads them.
svtest::ScopedPrompt* g_childPrompt = nullptr;

// Replaces each newline by a backslash and the letter n, so that a message box text fits on one
// output line. The search resumes where it replaced, and that place no longer holds a newline.
std::string OneLine(const std::wstring& text) {
    std::string out = QString::fromStdWString(text).toStdString();
    for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at))
        out.replace(at, 1, "\\n");
    return out;
}

// Writes one line for each fatal log entry and each message box in a fixed layout that the parent
// compares literally. The flush makes sure the lines leave the process as it ends.
void WriteChildRecord() {
    for (const svtest::LogEntry& e : g_childLog->at(log4cplus::FATAL_LOG_LEVEL))
        std::printf("FATAL %d %s\n", e.level, e.message.c_str());
    for (const svtest::ScriptedPrompt::Request& r : (*g_childPrompt)->requests())
        std::printf("BOX %d %u %s|%s\n", int(r.icon), r.buttons, OneLine(r.title).c_str(),
                    OneLine(r.text).c_str());
    std::fflush(stdout);
}

// Runs in the child process. The usage folder and the consent are set before the logger starts,
// and the captures and exit handler are in place before Initialize, since control does not come
// back from a failing one.
void FailingChild(const std::string& folder) {
    fwtest::App();
    orv::UsageDataStore::SetFolder(QString::fromStdString(folder).toStdWString());
    orv::UsageDataStore::SetConsentPrompt([](void*) { return true; });
    orv::TellyLogger::Initialize(L"Stratavo", nullptr, L"", L"", L"", 1033, 1, 0, 0);
    g_childLog = new svtest::LogCapture;
    g_childPrompt = new svtest::ScopedPrompt;
    (*g_childPrompt)->answerMessage(orv::UiPrompt::Ok);
    // Registered after both captures exist, as the handler uses them without checking.
    std::atexit(&WriteChildRecord);
    auto* view = new TestView;
    view->Initialize(SV_BIN_DIR L"", 1.0, false);
    // Reached only if Initialize comes back. The parent requires that this line is missing.
    std::printf("Initialize returned\n");
}

// A graphics system that cannot give an OpenGL 4.5 context ends the program: the FATAL line
// and the box name the system and end with the EGL error, the waypoint says it failed, and the
// process exits with 1.
TEST(GraphicsFailure, EndsTheProgramWithTheLineTheBoxAndTheWaypoint) {
    // The same test plays both parts: the variable is set only for the child, which fails on
    // purpose, while the parent goes on to start it and judge the outcome.
    if (const char* folder = std::getenv("SV_VIEW_FAILURE_CHILD")) {
        FailingChild(folder);
        return;
    }
    svtest::TempDir dir("view-failure");
    // The link names the running program, so the child is this very test binary wherever it was
    // started from.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The override makes Mesa offer OpenGL 3.3, which cannot satisfy a request for 4.5. The shard
    // settings are reset because a child inheriting the parent's could be told to skip this test.
    const svtest::ProcessResult run = svtest::RunProcess(
        {self, "--gtest_filter=GraphicsFailure.*"},
        svtest::ProcessOptions().QuietStderr().Env(
            {"SV_VIEW_FAILURE_CHILD=" + dir.path(), "MESA_GL_VERSION_OVERRIDE=3.3",
             "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0",
             // The process ends where the view and the application still live.
             "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:intercept_tls_get_addr=0"}));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::string egl = "EGL_BAD_MATCH: no OpenGL 4.5 core context";
    // 50000 is the number of log4cplus's FATAL level, printed by the child in front of the
    // message.
    const std::string fatal = "FATAL 50000 Initialization of OpenGL 4.5 Graphics System (EGL) "
                              "failed: Failed to initialize the OpenGL 4.5 device (EGL): " +
                              egl + "\n";
    EXPECT_NE(run.out.find(fatal), std::string::npos) << run.out;
    // The doubled backslashes match the replaced newlines from OneLine. The reason at the end is
    // the same text as in the log line, so both are built from one constant.
    const std::string box =
        "BOX 3 1024 Initialization of OpenGL 4.5 Graphics System (EGL) failed|Please try to "
        "reinstall or upgrade your Graphics Card Driver or\\nthe Mesa graphics driver of your "
        "system.\\n\\nThe application will terminate now!\\n\\nFailed to initialize the "
        "OpenGL 4.5 device (EGL): " +
        egl + "\n";
    EXPECT_NE(run.out.find(box), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Initialize returned"), std::string::npos);
    // Read from the temporary folder after the child has ended, so it also shows that the waypoint
    // was written to disk before the process went away.
    const std::string usage = svtest::ReadText(dir.sub("usage-data.log"));
    EXPECT_NE(usage.find("WaypointReached\t\tQTK.DirectXInitialization\t"
                         "QTK.DirectXInitialization_State\tb:QTK.InitSuccess=false"),
              std::string::npos)
        << usage;
}

} // namespace vesk_view_test
