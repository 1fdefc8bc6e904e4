/*
 * Runs the navigation tools against fake camera operations and checks the camera they leave
 * behind. A test attaches a tool to the shared operations, renderer, rewind history and pivot
 * ball, sends press, move and release, and steps frames in between. A drag changes the camera
 * through an operation stepped by those frames, while a click starts a shot that needs enough
 * frames to finish before its result can be read. Several tests also check that parameters or the
 * pivot changed for a gesture are put back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "NavSupport.h"
#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/MotionShots.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/tools/CenterTool.h"
#include "svnavui/Core/tools/LookAtTool.h"
#include "svnavui/Core/tools/LookTool.h"
#include "svnavui/Core/tools/OrbitTool.h"
#include "svnavui/Core/tools/PanTool.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/WalkTool.h"
#include "svnavui/Core/tools/ZoomTool.h"

namespace tools_test {

using namespace Orbitra;
using navtest::MakeCamera;

namespace {

void ExpectNear(const Vector3& v, const Vector3& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// A renderer whose scene has a surface under every pixel.
class SceneRenderer : public navtest::FakeRenderer {
public:
    // Clearing this flag makes both the opening of the query and the lookup report that nothing
    // was hit.
    bool BeginMouseoverComponent(bool) override { return mouseover; }
    bool GetMouseoverComponent(Vector2, Vector3& position, Vector3& normal) override {
        position = surfacePoint;
        normal = surfaceNormal;
        return mouseover;
    }
    bool EndMouseoverComponent() override {
        // Counted so that a test can tell that the tool closed the query it opened.
        ++mouseoverEnds;
        return true;
    }
    bool mouseover = true;
    Vector3 surfacePoint;
    // Faces the camera, which stands on the negative y side.
    Vector3 surfaceNormal{0, -1, 0};
    int mouseoverEnds = 0;
};

// A view of 1000 x 500 pixels onto a world with z up; the camera stands 10 units in front
// of the origin, where the scene point under the cursor lies.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationParameters& p = ops.GetApplicationParameters();
        p.worldUp = p.localUp = Vector3(0, 0, 1);
        p.worldFront = p.localFront = Vector3(0, 1, 0);
        p.viewportWidth = 1000;
        p.viewportHeight = 500;
        ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
        ops.haveGlobal = true;
        ops.globalRadius = 50.0;
        renderer.sceneHit = true;
        renderer.scenePoint = Vector3(0, 0, 0);
        // The history and the ball need the camera operations themselves; handing them to a tool
        // does not supply these.
        history.SetCameraOperations(&ops);
        ball.SetCameraOperations(&ops);
        ball.SetRenderer(&renderer);
    }
    // The tool receives pointers to fixture members. Tools are locals of a test body, so they are
    // gone before the fixture is.
    void Attach(Tool& tool) {
        tool.SetCameraOperations(&ops);
        tool.SetRenderer(&renderer);
        tool.SetRewindHistory(&history);
        tool.SetPivotBall(&ball);
    }
    // One frame: the camera operations step, then the tool draws.
    void Frame(Tool& tool, double dt = 0.1) {
        // Two clocks have to move in step: the manual time, and the value passed to the
        // operations. Advancing one alone would let them drift apart.
        time.Advance(dt);
        now += dt;
        ops.Update(now);
        tool.Render();
    }
    // The pointer is placed before the press so that the gesture begins without a jump. The frame
    // after the press lets the operation start, the next one applies the motion, and the last one
    // runs after the release.
    void Drag(Tool& tool, int x0, int y0, int x1, int y1) {
        tool.MouseMove(x0, y0);
        tool.ButtonDown(x0, y0);
        Frame(tool);
        tool.MouseMove(x1, y1);
        Frame(tool);
        tool.ButtonUp(x1, y1);
        Frame(tool);
    }
    const CameraParameters& Camera() const { return ops.appCamera; }

    navtest::ManualTime time;
    navtest::FakeCameraOperations ops;
    SceneRenderer renderer;
    RewindShot history;
    PivotBall ball;
    double now = 0.0;
};

} // namespace

TEST_F(ToolsTest, ZoomClickZoomsInByAThirdAndShiftOutByHalf) {
    ZoomTool zoom;
    zoom.SetDragThreshold(4);
    Attach(zoom);
    zoom.ButtonDown(500, 250);
    zoom.MouseMove(503, 248); // within the threshold: still a click
    zoom.ButtonUp(503, 248);
    EXPECT_TRUE(ops.IsShotActive());
    EXPECT_NE(dynamic_cast<ZoomShot*>(ops.GetShot()), nullptr);
    // Ten frames make one second, enough for the shot to end.
    for (int i = 0; i < 10; ++i)
        Frame(zoom);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_NEAR(Camera().eye.y, -10.0 * 2.0 / 3.0, 1e-9);
    EXPECT_FALSE(ball.IsVisible());

    // Shift stays down for the second click. Two thirds of 10 times 1.5 is 10 again, so the eye
    // returns to where it began.
    zoom.KeyDown(0);
    zoom.ButtonDown(500, 250);
    zoom.ButtonUp(500, 250);
    for (int i = 0; i < 10; ++i)
        Frame(zoom);
    EXPECT_NEAR(Camera().eye.y, -10.0 * 2.0 / 3.0 * 1.5, 1e-9);
}

TEST_F(ToolsTest, ZoomDragZoomsByTravelAndRestoresTheParameters) {
    ZoomTool zoom;
    zoom.SetDragThreshold(4);
    zoom.SetLimitToScene(true);
    Attach(zoom);
    zoom.ButtonDown(500, 250);
    // With the scene limit on, zooming through is switched off for the length of the gesture; the
    // release must bring back both this and the maximum distance, the largest double.
    EXPECT_FALSE(ops.GetApplicationParameters().zoomThrough);
    zoom.MouseMove(500, 270); // up 20 pixels: zoom in
    Frame(zoom);
    // Each pixel divides the distance by 1.015, so 20 pixels take the eye from 10 to about 7.42.
    EXPECT_NEAR(Camera().eye.y, -10.0 * std::pow(1.015, -20), 1e-9);
    zoom.ButtonUp(500, 270);
    // Twenty pixels exceed the threshold of 4, so the release must not start the click's shot.
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(ops.GetApplicationParameters().zoomThrough);
    EXPECT_EQ(ops.GetApplicationParameters().zoomMaxDistance, 1.7976931348623157e308);
}

TEST_F(ToolsTest, ThreeWheelNotchesGiveTwelvePixelsAndEndHalfASecondLater) {
    MouseWheelZoomTool wheel;
    Attach(wheel);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(wheel.MouseWheel(500, 250, 120));
        Frame(wheel, 0.05);
    }
    // Each notch of 120 counts as 4 pixels, so three give 12 and a distance of about 8.36.
    EXPECT_NEAR(Camera().eye.y, -10.0 * std::pow(1.015, -12), 1e-9);
    EXPECT_TRUE(ops.IsOperationActive(5));
    Frame(wheel, 0.3); // 0.35 s after the last notch
    EXPECT_TRUE(wheel.IsActive());
    // 0.55 s after the last notch, past the half second that ends the gesture.
    Frame(wheel, 0.2);
    EXPECT_FALSE(wheel.IsActive());
    EXPECT_FALSE(ops.IsOperationActive(5));
    EXPECT_FALSE(ops.IsShotActive()); // never a click
    // The starting camera and one entry for the whole run of notches, not one per notch.
    EXPECT_EQ(history.Count(), 2);
}

TEST_F(ToolsTest, EveryMovingGestureAddsOneRewindEntry) {
    PanTool pan;
    OrbitTool orbit;
    LookTool look;
    ZoomTool zoom;
    zoom.SetDragThreshold(4);
    Tool* tools[] = {&pan, &orbit, &look, &zoom};
    int expected = 1; // the first capture also records the camera it started from
    for (Tool* tool : tools) {
        Attach(*tool);
        Drag(*tool, 500, 250, 560, 220);
        ++expected;
        EXPECT_EQ(history.Count(), expected);
    }
    // A click of the zoom tool: one entry once its shot has ended.
    zoom.ButtonDown(500, 250);
    zoom.ButtonUp(500, 250);
    // The entry is made when the shot ends, so counting straight after the release would be too
    // early.
    for (int i = 0; i < 10; ++i)
        Frame(zoom);
    EXPECT_EQ(history.Count(), ++expected);
    // A gesture that does not move the camera records nothing.
    Drag(orbit, 500, 250, 500, 250);
    EXPECT_EQ(history.Count(), expected);
}

TEST_F(ToolsTest, PanToolMovesThePickedPointAndRestoresThePivot) {
    PanTool pan;
    Attach(pan);
    // A pivot away from the picked point shows whether the release really puts it back.
    ops.appCamera.pivot = Vector3(7, 7, 7);
    renderer.scenePoint = Vector3(0, 0, 0);
    pan.ButtonDown(500, 250);
    EXPECT_TRUE(pan.IsActive());
    pan.MouseMove(600, 250);
    Frame(pan);
    pan.ButtonUp(600, 250);
    // The width of the view at the picked point: 2 * tan(30 degrees) * 10, about 11.55. The drag
    // covers 100 of 1000 pixels, a tenth of it, and the eye moves left by about 1.15 so that the
    // point follows the cursor to the right.
    const double width = 2 * std::tan(30 * 3.14159265358979323846 / 180) * 10;
    EXPECT_NEAR(Camera().eye.x, -0.1 * width, 1e-9);
    ExpectNear(Camera().pivot, Vector3(7, 7, 7));
}

TEST_F(ToolsTest, TurntableOrbitIgnoresVerticalMotion) {
    OrbitTool orbit;
    orbit.SetTurntable(true);
    Attach(orbit);
    orbit.ButtonDown(500, 250);
    EXPECT_TRUE(ball.IsVisible());
    // Moves on both axes, but just the 100 pixels across may count: the eye keeps its height and
    // its distance of 10 while it swings sideways.
    orbit.MouseMove(600, 100);
    Frame(orbit);
    EXPECT_NEAR(Camera().eye.z, 0.0, 1e-9);
    EXPECT_NEAR(Camera().eye.Length(), 10.0, 1e-9);
    EXPECT_GT(std::fabs(Camera().eye.x), 1.0);
    orbit.ButtonUp(600, 100);
    EXPECT_FALSE(ball.IsVisible());
    // The gesture's own orbit frame must not outlast it, and the upright constraint has to be in
    // force afterwards.
    EXPECT_FALSE(ops.GetApplicationParameters().orbitUseCustomFrame);
    EXPECT_TRUE(ops.GetApplicationParameters().uprightConstraint);
}

TEST_F(ToolsTest, LookMoveSlidesWithTheArrowKeys) {
    LookMoveTool tool;
    Attach(tool);
    tool.ButtonDown(500, 250);
    EXPECT_TRUE(ops.IsOperationActive(8));
    // The key is held over both frames below, one second in all. The return value says whether the
    // tool used the key, which it does during the gesture but not after it.
    EXPECT_TRUE(tool.KeyDown(3)); // up arrow: forward
    EXPECT_FALSE(tool.KeyDown(9));
    Frame(tool, 0.5);
    Frame(tool, 0.5);
    EXPECT_GT(Camera().eye.y, -10.0);
    tool.ButtonUp(500, 250);
    EXPECT_FALSE(ops.IsOperationActive(8));
    EXPECT_FALSE(tool.KeyDown(3)); // not active any more
}

TEST_F(ToolsTest, CenterToolReleaseOutsideTheViewRestoresThePivot) {
    CenterTool center(40);
    Attach(center);
    // Paired with ReleaseResources at the end of the test.
    center.AcquireResources();
    ops.appCamera.pivot = Vector3(1, 2, 3);
    renderer.scenePoint = Vector3(4, 0, 0);
    center.ButtonDown(500, 250);
    // The pivot moves to the picked point at the press, before it is known whether the release
    // will count; hence the need to restore it.
    ExpectNear(Camera().pivot, Vector3(4, 0, 0));
    EXPECT_EQ(ball.LabelString(), 40);
    center.ButtonUp(-20, 250);
    ExpectNear(Camera().pivot, Vector3(1, 2, 3));
    EXPECT_FALSE(ops.IsShotActive());
    // Inside the view it centres on the point in half a second.
    center.ButtonDown(500, 250);
    center.ButtonUp(500, 250);
    EXPECT_NE(dynamic_cast<CenterShot*>(ops.GetShot()), nullptr);
    // Eight frames are 0.8 s, longer than the shot.
    for (int i = 0; i < 8; ++i)
        Frame(center);
    ExpectNear(Camera().center, Vector3(4, 0, 0));
    EXPECT_FALSE(ball.IsVisible());
    center.ReleaseResources();
}

TEST_F(ToolsTest, LookAtIgnoresDragsAndClampsTheDistance) {
    LookAtTool lookAt;
    Attach(lookAt);
    EXPECT_FALSE(lookAt.WantsCursorWrap());
    renderer.surfacePoint = Vector3(0, 0, 0);
    lookAt.ButtonDown(500, 250);
    // Twenty pixels from the press makes this a drag, which the tool drops.
    lookAt.ButtonUp(520, 250);
    EXPECT_FALSE(ops.IsShotActive());
    // The eye is 10 from the surface point, more than the scene radius of 4, so the distance is
    // cut to 4 and the eye ends at (0, -4, 0), along the surface normal.
    ops.globalRadius = 4.0;
    lookAt.ButtonDown(500, 250);
    lookAt.ButtonUp(500, 250);
    ASSERT_NE(dynamic_cast<LookAtShot*>(ops.GetShot()), nullptr);
    for (int i = 0; i < 10; ++i)
        Frame(lookAt);
    EXPECT_FALSE(ops.IsShotActive());
    ExpectNear(Camera().eye, Vector3(0, -4, 0));
    ExpectNear(Camera().center, Vector3(0, 0, 0));
    EXPECT_GE(renderer.mouseoverEnds, 1);
}

TEST_F(ToolsTest, RectangleZoom) {
    RectZoomTool rect;
    Attach(rect);
    // No width: nothing but the end of the gesture.
    rect.MouseMove(100, 100);
    rect.ButtonDown(100, 100);
    // 200 pixels high but 0 wide, so there is no rectangle to zoom to.
    rect.MouseMove(100, 300);
    rect.ButtonUp(100, 300);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_FALSE(rect.IsActive());
    // Centred mode never exceeds the view.
    rect.ButtonDown(500, 250);
    // Key 1 makes the press point the centre. 700 pixels to the right would reach from -200 to
    // 1200, so the rectangle is cut to the view. It spans the full height after just 10 pixels of
    // vertical travel, because it keeps the view's 2 to 1 shape.
    rect.KeyDown(1);
    rect.MouseMove(1200, 260);
    const float* inner = rect.InnerCorners();
    EXPECT_EQ(inner[0], 0.0f);    // left
    EXPECT_EQ(inner[1], 500.0f);  // top
    EXPECT_EQ(inner[3], 1000.0f); // right
    EXPECT_EQ(inner[7], 0.0f);    // bottom
    // Key 8 ends the gesture with the button still down; the release and key up below clear the
    // input before the next part.
    rect.KeyDown(8);
    EXPECT_FALSE(rect.IsActive());
    rect.ButtonUp(1200, 260);
    rect.KeyUp(1);
    // A quarter of the view, centred: the eye moves to half the pivot distance.
    rect.MouseMove(250, 125);
    rect.ButtonDown(250, 125);
    // 500 x 250 pixels is half the view in each direction, hence 5 instead of 10.
    rect.MouseMove(750, 375);
    rect.ButtonUp(750, 375);
    ASSERT_NE(dynamic_cast<ZoomRectShot*>(ops.GetShot()), nullptr);
    for (int i = 0; i < 10; ++i)
        Frame(rect);
    EXPECT_NEAR(Camera().eye.y, -5.0, 1e-9);
}

TEST_F(ToolsTest, WalkToolNeedsAPerspectiveCamera) {
    WalkTool walk;
    Attach(walk);
    ops.appCamera.projection = 1;
    // With the change forbidden, the tool becomes active but starts no walk, and operation 3 stays
    // off.
    ops.GetApplicationParameters().allowProjectionChange = false;
    walk.ButtonDown(500, 250);
    EXPECT_TRUE(walk.IsActive());
    EXPECT_FALSE(walk.IsWalking());
    EXPECT_FALSE(ops.IsOperationActive(3));
    walk.ButtonUp(500, 250);
    // With a perspective camera it walks from a point low in the view.
    ops.appCamera.projection = 0;
    walk.ButtonDown(500, 250);
    EXPECT_TRUE(walk.IsWalking());
    ASSERT_FALSE(renderer.cursorPositions.empty());
    // Starting the walk moves the pointer from the press point at height 250 down to 100.
    EXPECT_EQ(renderer.cursorPositions.back(), std::make_pair(500, 100));
    // The offset counts from the new position at 100, not from the press.
    walk.MouseMove(500, 100 + 30 + 125); // a ramp width ahead
    Frame(walk, 0.5);
    Frame(walk, 0.5);
    EXPECT_GT(Camera().eye.y, -10.0);
    EXPECT_EQ(walk.Cursor(), 7);
    walk.ButtonUp(500, 255);
    EXPECT_FALSE(ops.IsOperationActive(3));
}

} // namespace tools_test
