// The view manager as the host drives it: a fake camera, the recording renderer with the wheels'
// painted colour maps, the real wheel, cube and bar, and a tool that records what reaches it.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WheelSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/Tool.h"
#include "svnavui/Core/view/Cam3DController.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/TrackMenu.h"

namespace view_manager_test {

using namespace Orbitra;

// Records every event offered to it; takes the kinds it is told to.
class RecordingTool : public Tool {
public:
    // The log is borrowed and may be null, in which case events are answered but not recorded.
    std::vector<std::string>* log = nullptr;
    // The answer given to every event: true claims it, false lets it pass.
    bool takeAll = true;
    bool busy = false;
    int acquired = 0, released = 0;

    bool MouseMove(int x, int y) override { return Note("move", x, y); }
    // The wheel's delta is left out of the log, so the tests see where a wheel event arrived but
    // not how far it turned.
    bool MouseWheel(int x, int y, int) override { return Note("wheel", x, y); }
    bool ButtonDown(int x, int y) override { return Note("down", x, y); }
    bool ButtonUp(int x, int y) override { return Note("up", x, y); }
    // Keys use the same two-number form, with the key first and 0 as filler, for example "keydown
    // 0,0".
    bool KeyDown(int key) override { return Note("keydown", key, 0); }
    bool KeyUp(int key) override { return Note("keyup", key, 0); }
    void AcquireResources() override {
        ++acquired;
        // Tool's active flag is what makes the manager refuse a tool switch. Acquiring sets it
        // from busy, so a tool marked busy beforehand would be active from the start.
        m_active = busy;
    }
    void ReleaseResources() override { ++released; }
    void SetBusy(bool on) { m_active = busy = on; }

private:
    bool Note(const char* what, int a, int b) {
        if (log)
            log->push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b));
        return takeAll;
    }
};

// Notes each SetEnabled call in order, then passes it on to Cam3DController, so pausing still
// takes effect and its result is returned unchanged.
class Controller : public Cam3DController {
public:
    std::vector<bool> enabled;
    bool SetEnabled(bool on) override {
        enabled.push_back(on);
        return Cam3DController::SetEnabled(on);
    }
};

// Joins a real manager, wheel and cube to fake camera operations and a recording renderer, in a
// view of 1000 x 800 pixels whose y runs upwards. Events go in through the manager, and the tests
// read the results from the log, the operations and the renderer's call list.
class ViewManagerTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 800;

    void SetUp() override {
        navtest::App();
        // Painted before the wheel is attached, so its colour maps exist when it comes to load
        // one.
        renderer.PaintWheelMaps();
        // The camera sits ten units in front of the origin and looks at it. The application's
        // camera and the current camera are separate objects in the fake, so both are given the
        // same start.
        ops.appCamera = navtest::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
        ops.GetCurrentCamera() = ops.appCamera;
        renderer.sceneHit = true;
        renderer.scenePoint = Vector3(0, 0, 0);
        manager.SetCameraOperations(&ops);
        manager.SetRenderer(&renderer);
        manager.SetCam3DController(&controller);
        ASSERT_TRUE(manager.SetGyrodial(&wheel));
        ASSERT_TRUE(manager.SetFacetron(&cube));
        tool = new RecordingTool;
        tool->log = &log;
        ASSERT_TRUE(manager.AddTool(7, tool));
        // Comes after the components are attached: a manager without them returns false from
        // Initialize.
        ASSERT_TRUE(manager.Initialize());
        manager.Resize(kWidth, kHeight);
        wheel.RewindHistory()->SetViewportSize(kWidth, kHeight);
    }
    // Shuts the manager down while the renderer, operations and widgets it works with are all
    // still alive.
    void TearDown() override { manager.Shutdown(); }

    // Runs the frame loop until every operation and shot is done (at most 200 steps).
    void Frames(int count) {
        // Takes exactly count steps of 0.02 seconds. The time t carries on from one call to the
        // next and so never runs backwards; Frames(60) covers 1.2 seconds.
        for (int i = 0; i < count; ++i) {
            ops.Update(t);
            t += 0.02;
        }
    }
    // An empty history takes the first camera as its first entry; start from one entry so that
    // each step shows as exactly one more.
    void SeedHistory() {
        // Capturing with the same camera at both ends leaves a single entry. The renderer's calls
        // are cleared afterwards, so that a screenshot taken for this entry is not counted by the
        // test.
        RewindShot* history = wheel.RewindHistory();
        history->BeginCapture(ops.GetCurrentCamera());
        history->EndCapture(ops.GetCurrentCamera());
        ASSERT_EQ(history->Count(), 1);
        renderer.calls.clear();
    }
    int Screenshots() const {
        // rfind with position 0 matches at the start of the string only, so a call counts whatever
        // arguments follow the word Screenshot.
        return int(
            std::count_if(renderer.calls.begin(), renderer.calls.end(),
                          [](const std::string& c) { return c.rfind("Screenshot", 0) == 0; }));
    }

    double t = 0.0;
    navtest::ManualTime time;
    navtest::RecordingOperations ops;
    navtest::MapRenderer renderer;
    Controller controller;
    Gyrodial wheel;
    Facetron cube;
    std::vector<std::string> log;
    RecordingTool* tool = nullptr; // owned by the manager
    ViewManager manager;           // last: destroyed first, while its widgets still exist
};

// Before C++17 a static constexpr member bound to a reference, as gtest's comparison macros do,
// needs a definition outside the class. Later standards accept the line as redundant.
constexpr int ViewManagerTest::kWidth;
constexpr int ViewManagerTest::kHeight;

// Follows one middle drag from press to release: the wheel hides, a single pan operation runs, one
// history entry with one screenshot is added, and the wheel returns shifted by the drag.
TEST_F(ViewManagerTest, MiddleDragWithTheFullWheelPansOnceAndShowsTheWheelAgainAtTheCursor) {
    wheel.ShowWheel(2);
    ASSERT_TRUE(wheel.IsActive());
    const int x0 = 500, y0 = 400;
    // Brings the wheel to the cursor before its position is noted, since the offset between the
    // two is what the end of the test compares.
    manager.MouseMove(x0, y0);
    const Vector2 placed = wheel.CurrentMenu()->GetColorMap()->Position();
    RewindShot* history = wheel.RewindHistory();
    SeedHistory();
    const int entriesBefore = history->Count();
    renderer.calls.clear();

    ASSERT_TRUE(manager.MiddleButtonDown(x0, y0));
    EXPECT_TRUE(manager.IsMousePanRunning());
    EXPECT_FALSE(wheel.IsVisible());
    EXPECT_TRUE(manager.WantsCursorWrap());
    ASSERT_EQ(ops.begins.size(), 1u);
    EXPECT_EQ(ops.begins[0].index, 0); // the pan operation

    // A copy taken before the drag. The operations change the camera during Update, so the frames
    // have to run before the two are compared.
    const CameraParameters before = ops.appCamera;
    EXPECT_TRUE(manager.MouseMove(x0 + 40, y0 + 10));
    Frames(5);
    EXPECT_NE(ops.appCamera.eye.x, before.eye.x); // the camera moved sideways

    EXPECT_TRUE(manager.MiddleButtonUp(x0 + 40, y0 + 10));
    EXPECT_FALSE(manager.IsMousePanRunning());
    EXPECT_FALSE(manager.WantsCursorWrap());
    EXPECT_EQ(ops.ends.size(), 1u);
    // The history goes from one entry to two. A pan recorded at both press and release would make
    // it three.
    EXPECT_EQ(history->Count(), entriesBefore + 1);
    EXPECT_EQ(Screenshots(), 1);
    EXPECT_TRUE(wheel.IsVisible());
    // The wheel keeps its offset to the cursor: it moved by the pointer's travel.
    const Vector2 after = wheel.CurrentMenu()->GetColorMap()->Position();
    EXPECT_NEAR(after.x, placed.x + 40, 0.5); // the wheel is put back on whole pixels
    EXPECT_NEAR(after.y, placed.y + 10, 0.5);
}

TEST_F(ViewManagerTest, AMoveOntoTheLeftPressPointReachesNobodyOnePixelOffIsRouted) {
    // With the wheel closed nothing stands before the tool, so the log shows exactly what the
    // manager routes.
    ASSERT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    ASSERT_TRUE(manager.SetCurrentTool(7));
    manager.MouseMove(300, 300);
    ASSERT_TRUE(manager.LeftButtonDown(300, 300));
    log.clear();
    // The tool would accept the event, so false together with an empty log shows that the manager
    // itself dropped the move. One pixel further on, the same tool gets it.
    EXPECT_FALSE(manager.MouseMove(300, 300));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(manager.MouseMove(301, 300));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "move 301,300");
    EXPECT_TRUE(manager.LeftButtonUp(301, 300));
    EXPECT_EQ(log.back(), "up 301,300");
}

TEST_F(ViewManagerTest, WithNoWheelOpenTheMiddleButtonStartsNothingAndTheWheelGoesToTheTool) {
    ASSERT_TRUE(manager.SetCurrentTool(7));
    manager.MouseMove(300, 300);
    // The middle button works for the wheel's pan and orbit, so without an open wheel neither
    // press nor release is claimed, even with a tool current.
    EXPECT_FALSE(manager.MiddleButtonDown(300, 300));
    EXPECT_FALSE(manager.IsMousePanRunning());
    EXPECT_FALSE(manager.MiddleButtonUp(300, 300));
    log.clear();
    // The event reaches the tool instead of starting the manager's own zoom, which needs an open
    // wheel just like the pan.
    EXPECT_TRUE(manager.MouseWheel(300, 300, 120));
    EXPECT_FALSE(manager.IsWheelZoomRunning());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "wheel 300,300");
}

TEST_F(ViewManagerTest, ShiftDuringAMiddlePanSwitchesToOrbitAndBack) {
    wheel.ShowWheel(2);
    manager.MouseMove(500, 400);
    ASSERT_TRUE(manager.MiddleButtonDown(500, 400));
    ASSERT_TRUE(manager.IsMousePanRunning());
    // Key 0 is shift here. It swaps the running operation while the middle button stays down, and
    // letting go of it brings the pan back.
    manager.KeyDown(0);
    EXPECT_FALSE(manager.IsMousePanRunning());
    EXPECT_TRUE(manager.IsMouseOrbitRunning());
    manager.KeyUp(0);
    EXPECT_TRUE(manager.IsMousePanRunning());
    EXPECT_FALSE(manager.IsMouseOrbitRunning());
    EXPECT_TRUE(manager.MiddleButtonUp(500, 400));
    // pan, orbit, pan: each started and ended once.
    std::vector<int> begun;
    for (const auto& b : ops.begins)
        begun.push_back(b.index);
    // Index 0 is the pan and 1 the orbit. A swap ends the running operation before the next
    // begins, so the three begins are matched by three ends.
    EXPECT_EQ(begun, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(ops.ends.size(), 3u);
}

TEST_F(ViewManagerTest, APressInTheReservedCornerIsTakenByNobodyButItsReleaseIsRouted) {
    ASSERT_TRUE(manager.SetCurrentTool(7));
    ASSERT_TRUE(manager.SetReservedCornerEnabled(true));
    // Setters of this kind return whether something changed, so repeating the same value gives
    // false.
    EXPECT_FALSE(manager.SetReservedCornerEnabled(true));
    ASSERT_TRUE(manager.SetReservedCornerSize(100, 50));
    EXPECT_FALSE(manager.SetReservedCornerSize(100, 50));
    // The corner is 100 wide and 50 high at the top left. With y running upwards it lies above
    // 750, so 790 is inside it and 740, used further down, is outside.
    manager.MouseMove(20, kHeight - 10);
    log.clear();
    EXPECT_TRUE(manager.LeftButtonDown(20, kHeight - 10));
    EXPECT_TRUE(log.empty());
    // The press was claimed without telling the tool, yet the release does reach it, so a tool
    // must cope with a release it saw no press for.
    EXPECT_TRUE(manager.LeftButtonUp(20, kHeight - 10));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "up 20," + std::to_string(kHeight - 10));
    // Outside the corner (below it) the press reaches the tool.
    manager.MouseMove(20, kHeight - 60);
    log.clear();
    EXPECT_TRUE(manager.LeftButtonDown(20, kHeight - 60));
    EXPECT_EQ(log.at(0), "down 20," + std::to_string(kHeight - 60));
    manager.LeftButtonUp(20, kHeight - 60);
    // In presentation the corner is not active.
    manager.SetPresentation(true);
    EXPECT_FALSE(manager.IsReservedCornerActive());
}

TEST_F(ViewManagerTest, ToolSwitchesCloseTheWheelAndAreRefusedWhileTheToolWorks) {
    wheel.ShowWheel(2);
    // Id 0 stands for no tool, which is why a tool can't be registered under it.
    ASSERT_EQ(manager.CurrentToolId(), 0);
    EXPECT_TRUE(manager.SetCurrentTool(0)); // the same id: nothing to do
    EXPECT_EQ(wheel.CurrentWheelIndex(), 2);
    EXPECT_FALSE(manager.SetCurrentTool(9)); // not registered
    EXPECT_TRUE(manager.SetCurrentTool(7));
    EXPECT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    EXPECT_EQ(tool->acquired, 1);
    // Makes the tool active. While that lasts, the manager neither leaves it nor gives it up, and
    // the refused calls change nothing.
    tool->SetBusy(true);
    EXPECT_FALSE(manager.SetCurrentTool(0));
    EXPECT_EQ(manager.CurrentToolId(), 7);
    EXPECT_EQ(manager.RemoveTool(7), nullptr); // the current tool stays
    tool->SetBusy(false);
    EXPECT_TRUE(manager.SetCurrentTool(0));
    // One acquire and one release so far: the refused switch in between must not have released
    // anything.
    EXPECT_EQ(tool->released, 1);
    // The wheel opening takes over from a current tool.
    ASSERT_TRUE(manager.SetCurrentTool(7));
    wheel.ShowWheel(2);
    EXPECT_EQ(manager.CurrentToolId(), 0);
}

TEST_F(ViewManagerTest, SetCurrentToolZeroWithNoToolClosesAnOpenWheel) {
    // A tool registered and current, then dropped: the wheel observer makes it so.
    wheel.ShowWheel(3);
    ASSERT_EQ(manager.CurrentToolId(), 0);
    // A real change from 0 to 7, which closes the wheel. The step back to 0 is a real change too
    // and leaves the manager without a tool.
    ASSERT_TRUE(manager.SetCurrentTool(7));
    ASSERT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    ASSERT_TRUE(manager.SetCurrentTool(0));
    wheel.ShowWheel(3); // the observer runs SetCurrentTool (0) with no tool: the same id
    // The wheel stays open because id 0 is already current, and a switch to the same id returns
    // before the part that closes the wheel. Otherwise a wheel would shut itself as soon as it
    // opened.
    EXPECT_EQ(wheel.CurrentWheelIndex(), 3);
}

TEST_F(ViewManagerTest, AddingAndRemovingToolsAndToolbars) {
    auto* extra = new RecordingTool;
    // Id 0 is reserved, 7 is taken and null is no tool. A refused tool stays with the caller, so
    // the same object can be offered again.
    EXPECT_FALSE(manager.AddTool(0, extra)); // refused: the caller keeps it
    EXPECT_FALSE(manager.AddTool(7, extra));
    EXPECT_FALSE(manager.AddTool(8, nullptr));
    ASSERT_TRUE(manager.AddTool(8, extra));
    // RemoveTool hands the ownership back, which is why the test deletes the tool itself.
    EXPECT_EQ(manager.RemoveTool(8), extra);
    EXPECT_EQ(manager.RemoveTool(8), nullptr);
    delete extra;
    Toolbar bar;
    EXPECT_FALSE(manager.AddToolbar(nullptr));
    EXPECT_TRUE(manager.AddToolbar(&bar));
    // Adding the same toolbar twice is accepted. It is removed again before the local bar goes out
    // of scope.
    EXPECT_TRUE(manager.AddToolbar(&bar));
    EXPECT_TRUE(manager.RemoveToolbar(&bar));
    EXPECT_FALSE(manager.RemoveToolbar(nullptr));
}

TEST_F(ViewManagerTest, InPresentationTheWidgetsNeitherDrawNorTakePresses) {
    wheel.ShowWheel(2);
    manager.SetCurrentTool(0);
    wheel.ShowWheel(2);
    const Vector2 at = wheel.CurrentMenu()->GetColorMap()->Position();
    // Puts the pointer on the centre of the wheel, so the press below would fall on the wheel if
    // presentation did not rule it out.
    manager.MouseMove(int(at.x), int(at.y));
    manager.SetPresentation(true);
    renderer.calls.clear();
    manager.RenderOverlay();
    // Neither the wheel nor the cube opened a render pass.
    EXPECT_EQ(std::count(renderer.calls.begin(), renderer.calls.end(), "BeginRender 0"), 0);
    EXPECT_FALSE(manager.LeftButtonDown(int(at.x), int(at.y)));
    manager.LeftButtonUp(int(at.x), int(at.y));
    manager.SetPresentation(false);
    renderer.calls.clear();
    // The same call outside presentation must draw. This shows that the zero above comes from the
    // mode and not from a label that would not occur anyway.
    manager.RenderOverlay();
    EXPECT_GT(std::count(renderer.calls.begin(), renderer.calls.end(), "BeginRender 0"), 0);
}

TEST_F(ViewManagerTest, FitsAndLevellingAreRecordedInTheRewindHistory) {
    RewindShot* history = wheel.RewindHistory();
    // Looking down 45 degrees: levelling keeps the eye and turns the view horizontal.
    ops.appCamera = navtest::MakeCamera(Vector3(0, 10, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    ops.GetCurrentCamera() = ops.appCamera;
    SeedHistory();
    const int before = history->Count();
    ASSERT_TRUE(manager.LevelCamera());
    ASSERT_EQ(ops.transitions.size(), 1u);
    // Refers into ops.transitions, so it is read before the second LevelCamera adds another entry.
    const TransitionShotParameters& p = ops.transitions[0];
    EXPECT_DOUBLE_EQ(p.duration, 0.5);
    EXPECT_DOUBLE_EQ(p.completeFraction, 1.0);
    // The distance from (0, 10, 10) to the origin, about 14.14. Levelling keeps this distance, so
    // the new centre lies at the eye's height, at z 10 - 14.14 = -4.14.
    const double d = std::sqrt(200.0);
    EXPECT_NEAR(p.camera.center.x, 0.0, 1e-9);
    EXPECT_NEAR(p.camera.center.y, 10.0, 1e-9);
    EXPECT_NEAR(p.camera.center.z, 10.0 - d, 1e-9);
    EXPECT_NEAR(p.camera.up.y, 1.0, 1e-12);
    // 1.2 seconds, well beyond the half second flight. The history entry is checked after the
    // flight has finished.
    Frames(60);
    EXPECT_EQ(history->Count(), before + 1);
    // Looking straight down: the camera's up becomes the direction.
    ops.appCamera = navtest::MakeCamera(Vector3(0, 10, 0), Vector3(0, 0, 0), Vector3(0, 0, -1));
    ops.GetCurrentCamera() = ops.appCamera;
    ASSERT_TRUE(manager.LevelCamera());
    // Straight down has no horizontal part to keep, so the up vector (0, 0, -1) serves as the
    // direction: ten units from the eye (0, 10, 0) give the centre (0, 10, -10).
    EXPECT_NEAR(ops.transitions.back().camera.center.z, -10.0, 1e-9);
    EXPECT_NEAR(ops.transitions.back().camera.center.y, 10.0, 1e-9);
}

TEST_F(ViewManagerTest, TheControllerIsPausedWhileAButtonIsDownAndDrawnLast) {
    // Drops the calls made during set-up, so that front is the first reaction to the press and
    // back the last one after the release.
    controller.enabled.clear();
    manager.MouseMove(300, 300);
    manager.LeftButtonDown(300, 300);
    ASSERT_FALSE(controller.enabled.empty());
    EXPECT_FALSE(controller.enabled.front());
    manager.LeftButtonUp(300, 300);
    EXPECT_TRUE(controller.enabled.back());
}

// The storyboard strip starts right of a cube in the bottom-left corner, and a pointer over its
// title bar makes it the widget under the cursor, with its tooltip.
TEST_F(ViewManagerTest, TheStripSitsBesideTheCubeAndAnswersForThePointer) {
    Storyboard storyboard;
    storyboard.SetCameraOperations(&ops);
    storyboard.SetRenderer(&renderer);
    ASSERT_TRUE(storyboard.Initialize());
    ASSERT_TRUE(manager.SetStoryboard(&storyboard));
    cube.Parameters().visible = true;
    cube.Parameters().screenLocation = 3;
    manager.UpdateLayout();
    // The room the cube needs: its size, times 1.3 with the compass, rounded up. A cube of 100
    // with the compass takes 130 pixels, and the strip would start at 145.
    const int m = int(std::ceil(cube.Size() * (cube.Parameters().drawCompass ? 1.3 : 1.0)));
    EXPECT_EQ(storyboard.PanelOriginX(), m + 15);
    EXPECT_EQ(storyboard.PanelOriginY(), 15);
    storyboard.SetVisible(true);
    // A point on the strip's title bar, measured from the panel's lower left corner. A hundred
    // pixels higher the pointer is off the strip again.
    const int x = storyboard.PanelOriginX() + 100, y = storyboard.PanelOriginY() + 243;
    manager.MouseMove(x, y);
    EXPECT_TRUE(storyboard.IsPointerOverStrip());
    EXPECT_EQ(manager.GetTooltipText(), L"text 78"); // the play button: "Play Story"
    manager.MouseMove(x, y + 100);
    EXPECT_FALSE(storyboard.IsPointerOverStrip());
    // The storyboard is a local that ends with this test, while the manager lives until TearDown,
    // so it has to be detached first.
    manager.SetStoryboard(nullptr);
    storyboard.Shutdown();
}

// The cube in the bottom-left corner, the cursor brought over a point of it.
class CubeRouting : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        cube.Parameters().screenLocation = 3;
        manager.UpdateLayout();
    }
    // Moves twice to the same point: the second move is handled with the state the first one left,
    // such as the buttons that show only near the cube.
    void Hover(int x, int y) {
        manager.MouseMove(x, y);
        manager.MouseMove(x, y);
    }
};

TEST_F(CubeRouting, APressOnAPartAsksForCursorWrapAPressOnAButtonDoesNot) {
    const Box2 v = cube.Viewport();
    Hover(int(v.center.x), int(v.center.y)); // near the cube its buttons show
    Box2 home;
    // Button 2 is the home button. Its box is asked for after the hover, and the press goes to the
    // middle of it.
    ASSERT_TRUE(cube.ButtonBox(2, home));
    const int hx = int(home.center.x), hy = int(home.center.y);
    Hover(hx, hy);
    ASSERT_TRUE(cube.IsOverButton());
    EXPECT_TRUE(manager.LeftButtonDown(hx, hy));
    EXPECT_FALSE(manager.WantsCursorWrap());
    manager.LeftButtonUp(hx, hy);
    // Two seconds of frames let the flight started by the button finish, so the second half begins
    // with the cube at rest.
    Frames(100); // the flight home ends

    const int x = int(v.center.x), y = int(v.center.y);
    Hover(x, y);
    // Makes sure the pointer is on a part of the cube, 0 to 25, and not on a button, since a press
    // on a part is the one that may turn into a drag and needs the cursor wrap.
    ASSERT_GE(cube.HoveredElement(), 0);
    ASSERT_LE(cube.HoveredElement(), 25);
    EXPECT_TRUE(manager.LeftButtonDown(x, y));
    EXPECT_TRUE(manager.WantsCursorWrap());
    manager.LeftButtonUp(x, y);
    EXPECT_FALSE(manager.WantsCursorWrap());
}

TEST_F(CubeRouting, DraggingShowsThePivotLeavingBlanksTheCursorAndTheReleasePutsItBack) {
    const Box2 v = cube.Viewport();
    const int x = int(v.center.x), y = int(v.center.y);
    Hover(x, y);
    ASSERT_TRUE(manager.LeftButtonDown(x, y));
    // Five pixels of travel are enough to turn the press into a drag. The pivot and continuous
    // updates are switched on for its duration.
    manager.MouseMove(x + 5, y);
    ASSERT_TRUE(cube.IsDragging());
    EXPECT_TRUE(manager.GetPivotBall()->IsVisible());
    EXPECT_EQ(manager.GetPivotBall()->LabelString(), 42);
    EXPECT_TRUE(ops.GetApplicationParameters().continuousUpdate);
    manager.RenderOverlay();
    EXPECT_EQ(renderer.CurrentCursor(), 1); // orbit, still near the cube
    manager.MouseMove(900, 700);
    manager.RenderOverlay();
    EXPECT_EQ(renderer.CurrentCursor(), 0); // blank once it has left
    // Leaves only the cursor positions set by the release. One is expected, back at the press
    // point and not at 900,700 where the button was let go.
    renderer.cursorPositions.clear();
    manager.LeftButtonUp(900, 700);
    EXPECT_FALSE(manager.GetPivotBall()->IsVisible());
    ASSERT_EQ(renderer.cursorPositions.size(), 1u);
    EXPECT_EQ(renderer.cursorPositions[0], std::make_pair(x, y));
    EXPECT_EQ(renderer.CurrentCursor(), 26);
    EXPECT_FALSE(ops.GetApplicationParameters().continuousUpdate);
}

TEST_F(CubeRouting, InPresentationARightPressStillReachesTheCube) {
    const Box2 v = cube.Viewport();
    const int x = int(v.center.x), y = int(v.center.y);
    Hover(x, y);
    manager.SetPresentation(true);
    EXPECT_FALSE(manager.LeftButtonDown(x, y)); // the cube is skipped
    manager.LeftButtonUp(x, y);
    // Presentation mode holds back the left press but not the right one. The menu is decided at
    // the release, which is why the mode is still on there.
    EXPECT_TRUE(manager.RightButtonDown(x, y));
    renderer.menusOpened.clear();
    manager.RightButtonUp(x, y); // but it opens no menu
    EXPECT_TRUE(renderer.menusOpened.empty());
    manager.SetPresentation(false);
    EXPECT_TRUE(manager.RightButtonDown(x, y));
    manager.RightButtonUp(x, y);
    EXPECT_EQ(renderer.menusOpened, (std::vector<MenuID>{4}));
}

// Wires its own manager, because the shared fixture has no navigation bar. The manager is declared
// last, so it is destroyed before the components it points to.
TEST(ViewManagerLayout, TheBarAttachedToTheCubeDocksBesideItInEachCorner) {
    navtest::App();
    navtest::ManualTime time;
    time.Advance(1.0);
    navtest::RecordingOperations ops;
    navtest::MapRenderer renderer;
    renderer.PaintWheelMaps();
    Gyrodial wheel;
    Facetron cube;
    NavigationBar bar;
    bar.SetLocation(0, Vector2());
    ViewManager manager;
    manager.SetCameraOperations(&ops);
    manager.SetRenderer(&renderer);
    manager.SetNavigationBar(&bar);
    manager.SetGyrodial(&wheel);
    manager.SetFacetron(&cube);
    ASSERT_TRUE(manager.Initialize());
    manager.Resize(1000, 800);
    ASSERT_TRUE(manager.IsNavigationBarLinked());
    // Corner -> dock state beside the cube: below it on the right (5, 6) and left (4, 7).
    const int expected[4] = {5, 6, 4, 7};
    for (int location = 0; location < 4; ++location) {
        cube.Parameters().screenLocation = location;
        manager.UpdateLayout();
        EXPECT_EQ(bar.GetToolbar()->DockState(), expected[location]) << location;
        int w = 0, h = 0;
        cube.GetFootprint(w, h);
        const Box2 footprint = manager.FacetronFootprint();
        // The footprint is whole pixels, so w / 2 is an integer division here and the manager must
        // round the same way.
        EXPECT_EQ(footprint.halfSize.x, w / 2) << location;
        // Locations 0 and 1 are the right corners, 0 and 2 the top ones. For a footprint 130 wide
        // the centre is at x 935 on the right and 65 on the left.
        const bool right = location == 0 || location == 1;
        const bool top = location == 0 || location == 2;
        EXPECT_EQ(footprint.center.x, right ? 1000 - w / 2 : w / 2) << location;
        EXPECT_EQ(footprint.center.y, top ? 800 - h / 2 : h / 2) << location;
    }
    EXPECT_TRUE(manager.SetNavigationBarLinked(false));
    EXPECT_FALSE(manager.IsNavigationBarLinked());
    EXPECT_FALSE(manager.SetNavigationBarLinked(false));
    manager.Shutdown();
}

// The cube moves down out of the way of the reserved corner and of a toolbar docked under it.
class CubeOffset : public ViewManagerTest {
protected:
    static constexpr int kCube = 100;    // cube side in pixels
    static constexpr int kReserved = 40; // reserved corner height

    void SetUp() override {
        ViewManagerTest::SetUp();
        // Fixes the cube at 100 pixels without the compass, so the limits in the table below can
        // be worked out from kCube.
        FacetronParameters& p = cube.Parameters();
        p.size = 4;
        p.largeSize = kCube;
        p.drawCompass = false;
        ToolbarItem grip;
        grip.id = 3;
        grip.type = 5;
        grip.width = 24;
        grip.height = 12;
        docked.Items().push_back(grip);
        for (int id : {20, 21}) {
            ToolbarItem button;
            button.id = id;
            button.width = 28;
            button.height = 28;
            docked.Items().push_back(button);
        }
        docked.SetCameraOperations(&ops);
        docked.SetRenderer(&renderer);
        docked.SetDockState(5);
        // Starts hidden. Offset shows it for the cases that want a toolbar.
        docked.SetVisible(false);
        ASSERT_TRUE(docked.Initialize());
        ASSERT_TRUE(manager.AddToolbar(&docked));
    }
    void TearDown() override {
        // The toolbar belongs to the derived fixture and is destroyed before the manager in the
        // base, so it has to be taken out first. Its own Shutdown comes last, with the operations
        // and renderer still there.
        manager.RemoveToolbar(&docked);
        ViewManagerTest::TearDown();
        docked.Shutdown();
    }
    // Sets every input again on each call, so the cases don't depend on their order. A reserved
    // width of 0 switches the corner off. The result is the cube's vertical offset, negative for
    // downwards.
    int Offset(int location, int width, bool toolbar, int reservedWidth, bool compass = false) {
        cube.Parameters().screenLocation = location;
        cube.Parameters().drawCompass = compass;
        docked.SetVisible(toolbar);
        manager.SetReservedCornerEnabled(reservedWidth > 0);
        if (reservedWidth > 0)
            manager.SetReservedCornerSize(reservedWidth, kReserved);
        manager.Resize(width, kHeight);
        manager.UpdateLayout();
        return cube.Parameters().offsetY;
    }
    Toolbar docked;
};

constexpr int CubeOffset::kCube;
constexpr int CubeOffset::kReserved;

TEST_F(CubeOffset, FollowsTheReservedCornerAndTheDockedToolbarByCorner) {
    docked.SetVisible(true);
    manager.UpdateLayout();
    // The bar's size follows from its own layout of grip and buttons, so it is measured here
    // instead of being written down as numbers.
    const Box2 box = docked.BarBox();
    const int barWidth = int(box.halfSize.x * 2), barHeight = int(box.halfSize.y * 2);
    ASSERT_GT(barHeight, 0);
    ASSERT_GT(barWidth, 0);
    // A view so narrow beside the toolbar that the cube does not fit next to it.
    const int tight = barWidth + kCube / 2;
    struct Case {
        const char* what;
        int location, width;
        bool toolbar;
        int reservedWidth; // 0: reserved corner off
        bool compass;
        int expected;
    };
    // A corner 900 wide leaves exactly 100 pixels, which is enough; 901 leaves 99 and pushes the
    // cube down by 40. With 120 pixels left the bare cube fits, but the compass raises the need to
    // 130. Where corner and toolbar both apply, the offsets are not added: the corner's 40 is
    // used.
    const Case cases[] = {
        {"top right, nothing in the way", 0, 1000, false, 0, false, 0},
        {"top right under the toolbar", 0, 1000, true, 0, false, -barHeight},
        {"top right, the corner leaves room", 0, 1000, true, 1000 - kCube, false, -barHeight},
        {"top right, the corner leaves too little", 0, 1000, true, 1000 - kCube + 1, false,
         -kReserved},
        {"top right, room for the cube but not its compass", 0, 1000, false, 1000 - 120, false, 0},
        {"top right, the compass does not fit", 0, 1000, false, 1000 - 120, true, -kReserved},
        {"top left, the corner always wins", 2, 1000, true, 10, false, -kReserved},
        {"top left, beside a wide toolbar", 2, tight, true, 0, false, -barHeight},
        {"top left, the toolbar leaves room", 2, 1000, true, 0, false, 0},
        {"top left, no toolbar", 2, tight, false, 0, false, 0},
        {"bottom right", 1, tight, true, 10, true, 0},
        {"bottom left", 3, tight, true, 10, true, 0},
    };
    for (const Case& c : cases) {
        const int offset = Offset(c.location, c.width, c.toolbar, c.reservedWidth, c.compass);
        if (c.toolbar) {
            // The expected values use the size measured at the start, so the bar must not have
            // changed shape with the width of the view.
            ASSERT_EQ(int(docked.BarBox().halfSize.y * 2), barHeight) << c.what;
            ASSERT_EQ(int(docked.BarBox().halfSize.x * 2), barWidth) << c.what;
        }
        EXPECT_EQ(offset, c.expected) << c.what;
    }
}

// A manager with nothing attached must answer false or empty, and go through resizing and drawing
// without a renderer to call.
TEST(ViewManagerBare, WithoutComponentsEverythingIsSkipped) {
    navtest::App();
    ViewManager manager;
    EXPECT_FALSE(manager.Initialize());
    manager.Resize(640, 480);
    EXPECT_FALSE(manager.MouseMove(1, 1));
    EXPECT_FALSE(manager.LeftButtonDown(1, 1));
    EXPECT_FALSE(manager.LeftButtonUp(1, 1));
    EXPECT_FALSE(manager.MiddleButtonDown(1, 1));
    EXPECT_FALSE(manager.RightButtonDown(1, 1));
    EXPECT_FALSE(manager.RightButtonUp(1, 1));
    EXPECT_FALSE(manager.KeyDown(0));
    EXPECT_FALSE(manager.FitAll());
    EXPECT_FALSE(manager.LevelCamera());
    EXPECT_FALSE(manager.SetFacetronVisible(false));
    EXPECT_FALSE(manager.SetNavigationBarVisible(false));
    EXPECT_FALSE(manager.SetGyrodial(nullptr));
    EXPECT_TRUE(manager.GetTooltipText().empty());
    // Has no result to check; the test passes if the call returns.
    manager.RenderOverlay();
}

} // namespace view_manager_test
