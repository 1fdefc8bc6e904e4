// The wheel's region behaviours, driven by scripted presses, drags and releases through the
// wheel with a fake camera, the recording renderer and the manual clock.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WheelSupport.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/tools/OrbitTool.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/WalkTool.h"
#include "svnavui/Core/tools/ZoomTool.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/OperationRegionListeners.h"
#include "svnavui/Core/wheel/RewindRegionListener.h"
#include "svnavui/Core/wheel/ToolRegionListeners.h"
#include "svnavui/Core/wheel/TrackMenu.h"
#include "svnavui/Core/wheel/WheelLayouts.h"

namespace region_behaviours_test {

using namespace Orbitra;

// Puts a wheel in a 600 x 400 view and gives the tests three helpers: Hover aims the pointer at a
// layout row, Listener fetches that row's behaviour, and Frame moves the camera and redraws. Two
// clocks run apart from each other. The tests advance time by hand for timed effects such as the
// closing rewind strip, while clock moves only in Frame and drives camera shots, so a test must
// advance the one its effect depends on.
class Behaviours : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        renderer.PaintWheelMaps();
        const CameraParameters start =
            navtest::MakeCamera(Vector3(0, -20, 5), Vector3(0, 0, 5), Vector3(0, 0, 1));
        // The application's camera and the operations' current camera are separate objects, so
        // both get the same start. Tests that place the camera by hand set both again for the same
        // reason.
        camera.appCamera = start;
        camera.GetCurrentCamera() = start;
        wheel.SetCameraOperations(&camera);
        wheel.SetRenderer(&renderer);
        wheel.Parameters().suppressWelcome = true; // as the navigation manager sets it
        wheel.Create();
        wheel.Resize(600, 400);
    }
    void TearDown() override { wheel.Destroy(); }

    // Shows wheel index with the pointer on region row; returns that point.
    void Hover(int index, int row, int* x, int* y) {
        if (wheel.CurrentWheelIndex() != index)
            wheel.ShowWheel(index);
        const WheelLayout::Shape& s = WheelLayout::kLayouts[index].regions[row].shape;
        // For a sector, a and b are the inner and outer radius and c and d the bounding angles in
        // degrees, so the aim is the middle of both ranges: radii 0.4 and 0.8 with angles 0 and 90
        // give r = 0.6 at 45 degrees, u = v = 0.424. For other shapes a and b already are the
        // point to aim at.
        double u = s.a, v = s.b;
        if (s.kind == WheelLayout::Sector) {
            const double r = (s.a + s.b) / 2, angle = (s.c + s.d) / 2 * M_PI / 180;
            u = r * std::cos(angle);
            v = r * std::sin(angle);
        }
        TrackMenu* menu = wheel.Menu(index);
        // The menu goes to the middle of the view first, and the colour map's position is read
        // only afterwards, so the returned point belongs to the menu's new place.
        menu->MoveTo(300, 200);
        const Vector2 centre = menu->GetColorMap()->Position();
        // Layout shapes are measured in units of half the colour map's width, which makes this the
        // factor from layout units to pixels on both axes.
        const double half = menu->GetColorMap()->Width() / 2;
        *x = int(std::lround(centre.x + u * half));
        *y = int(std::lround(centre.y + v * half));
        wheel.MouseMove(*x, *y);
    }
    // Returns null when the row holds another kind of listener, so the null checks in the tests
    // also catch a layout table whose rows have moved.
    template <typename T> T* Listener(int index, int row) {
        return dynamic_cast<T*>(wheel.Menu(index)->GetRegion(row)->listener);
    }
    // One frame is 0.05 s of camera time, and the camera is updated before drawing so that the
    // picture shows the new position. Loops count on this step: 30 frames are 1.5 s.
    void Frame() {
        clock += 0.05;
        camera.Update(clock);
        wheel.Render();
    }

    // Members are destroyed in reverse order, so the wheel goes before the renderer, the camera
    // and the manual time it was used with. Keep it declared after them.
    navtest::ManualTime time;
    navtest::FakeCameraOperations camera;
    navtest::MapRenderer renderer;
    Gyrodial wheel;
    double clock = 1.0;
};

// The hint needs three things at once: a scene that need not stay upright, HUD messages switched
// on, and a wheel whose orbit can roll. The first row meets all three, the next two each drop one
// switch, and wheel 0 gets no hint although both switches allow it.
TEST_F(Behaviours, OrbitShowsTheRollHintOnlyWhenItMayRoll) {
    const struct {
        int wheel, row;
        bool preserveUp, hud, hint;
    } cases[] = {{2, 3, false, true, true},
                 {2, 3, true, true, false},
                 {2, 3, false, false, false},
                 {0, 4, false, true, false},
                 {6, 2, false, true, true}};
    for (const auto& c : cases) {
        // One wheel serves all the cases, so both switches are written on each pass; otherwise a
        // value from the previous row would carry over.
        wheel.Parameters().preserveSceneUp = c.preserveUp;
        wheel.Parameters().showHUDMessages = c.hud;
        int x = 0, y = 0;
        Hover(c.wheel, c.row, &x, &y);
        auto* orbit = Listener<OrbitRegionListener>(c.wheel, c.row);
        ASSERT_NE(orbit, nullptr) << c.wheel;
        // Proves that the computed point really lands on the wanted row before pressing; without
        // it a miss would look like a wrong hint.
        ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->listener, orbit);
        ASSERT_TRUE(wheel.ButtonDown(x, y));
        EXPECT_FALSE(wheel.CurrentMenu()->IsShown());
        EXPECT_EQ(orbit->GetTool().ToolLabel() != nullptr, c.hint)
            << "wheel " << c.wheel << " preserveSceneUp " << c.preserveUp << " hud " << c.hud;
        wheel.ButtonUp(x, y);
        EXPECT_EQ(orbit->GetTool().ToolLabel(), nullptr);
        EXPECT_TRUE(wheel.CurrentMenu()->IsShown());
    }
}

TEST_F(Behaviours, ShiftDuringAnUnmovedZoomPressTurnsItIntoAZoomWindow) {
    // Mode 1 is the zoom window and mode 0 the plain zoom. Wheel 0 stays in mode 0 even with Shift
    // held, so its drag goes on as a normal zoom.
    const struct { int wheel, row, mode; } cases[] = {{2, 7, 1}, {0, 5, 0}, {3, 3, 1}};
    for (const auto& c : cases) {
        int x = 0, y = 0;
        Hover(c.wheel, c.row, &x, &y);
        auto* zoom = Listener<ZoomRegionListener>(c.wheel, c.row);
        ASSERT_NE(zoom, nullptr);
        ASSERT_TRUE(wheel.ButtonDown(x, y));
        EXPECT_EQ(zoom->Mode(), 0);
        EXPECT_TRUE(zoom->GetZoomTool().IsActive());
        wheel.KeyDown(0);
        // The first move after the press comes with Shift already down, and the mode is checked
        // after it. Whichever tool ends up active must still report the original press point (x,
        // y), not the point six pixels further on where the change shows.
        wheel.MouseMove(x + 6, y + 4);
        EXPECT_EQ(zoom->Mode(), c.mode) << "wheel " << c.wheel;
        if (c.mode == 1) {
            EXPECT_TRUE(zoom->GetRectZoomTool().IsActive());
            EXPECT_FALSE(zoom->GetZoomTool().IsActive());
            EXPECT_EQ(zoom->GetRectZoomTool().PressX(), x);
            EXPECT_EQ(zoom->GetRectZoomTool().PressY(), y);
            // The zoom window is drawn without wrapping the pointer.
            EXPECT_FALSE(wheel.HasActiveTool());
        } else {
            EXPECT_TRUE(zoom->GetZoomTool().IsActive());
            EXPECT_EQ(zoom->GetZoomTool().PressX(), x);
        }
        wheel.ButtonUp(x + 6, y + 4);
        wheel.KeyUp(0);
        // Gives a shot started by the release 40 x 0.05 = 2 s of camera time to end, since the
        // menu is expected back, and no longer busy, only after that.
        for (int i = 0; i < 40; ++i)
            Frame();
        EXPECT_FALSE(wheel.CurrentMenu()->busy);
        EXPECT_TRUE(wheel.CurrentMenu()->IsShown());
    }
}

// Follows one pick that leaves the model and one that stays on it. The pivot moves already at the
// press, so the release decides whether it is kept or the earlier value comes back.
TEST_F(Behaviours, PivotPickOffTheModelRestoresThePivot) {
    const Vector3 before = camera.appCamera.pivot;
    wheel.ShowWheel(2);
    wheel.KeyDown(1); // Ctrl: Orbit becomes pivot picking
    int x = 0, y = 0;
    Hover(2, 4, &x, &y);
    auto* pick = Listener<PivotPickRegionListener>(2, 4);
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->listener, pick);
    renderer.sceneHit = true;
    renderer.scenePoint = Vector3(3, 4, 5);
    wheel.ButtonDown(x, y);
    EXPECT_EQ(camera.appCamera.pivot, Vector3(3, 4, 5));
    EXPECT_TRUE(wheel.GetPivotBall()->IsVisible());
    // Pivot picking does not wrap the pointer.
    EXPECT_FALSE(wheel.HasActiveTool());
    renderer.sceneHit = false;
    wheel.MouseMove(x + 20, y);
    EXPECT_FALSE(wheel.GetPivotBall()->IsVisible());
    // Emptied just before drawing, so that cursor 23 can only have been shown by the render that
    // follows the move off the model.
    renderer.cursorsShown.clear();
    wheel.Render();
    EXPECT_NE(std::find(renderer.cursorsShown.begin(), renderer.cursorsShown.end(), 23),
              renderer.cursorsShown.end());
    wheel.ButtonUp(x + 20, y);
    EXPECT_EQ(camera.appCamera.pivot, before);
    wheel.KeyUp(1);
    // A pick that ends on the model keeps the new pivot.
    Hover(2, 3, &x, &y);
    wheel.KeyDown(1);
    // Row 3 is plain Orbit and was hovered without Ctrl. Moving one pixel with Ctrl held must now
    // find the pick listener there, which shows that the two rows share the same place on the
    // wheel.
    wheel.MouseMove(x + 1, y);
    ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->listener, pick)
        << wheel.CurrentMenu()->GetCurrentRegion()->id;
    // The scene point is still (3, 4, 5) from the first half, but the pivot is back at its old
    // value by now, so the check below can only pass through this second pick.
    renderer.sceneHit = true;
    wheel.ButtonDown(x + 1, y);
    wheel.ButtonUp(x + 1, y);
    EXPECT_EQ(camera.appCamera.pivot, Vector3(3, 4, 5));
    wheel.KeyUp(1);
}

TEST_F(Behaviours, HeightHandleAtTheLowerLimitSitsBelowThePress) {
    int x = 0, y = 0;
    Hover(1, 5, &x, &y); // Tour Building: Up/Down
    auto* height = Listener<HeightRegionListener>(1, 5);
    ASSERT_NE(height, nullptr);
    // The camera is moved after hovering and before the press, so the press meets an eye height of
    // 5 - 1000 = -995. The start height must then be the limit, -0.5, and not something near -995.
    camera.appCamera.eye = camera.appCamera.eye + Vector3(0, 0, -1000); // far below the scene
    camera.GetCurrentCamera() = camera.appCamera;
    ASSERT_TRUE(wheel.ButtonDown(x, y));
    EXPECT_DOUBLE_EQ(height->startHeight, -0.5);
    wheel.Render();
    EXPECT_EQ(height->sliderAt.x, x);
    EXPECT_EQ(height->sliderAt.y, y);
    // Window y grows upwards here, so the handle at y - 43 is drawn 43 pixels below the slider's
    // centre, which itself sits at the press point.
    EXPECT_EQ(height->startHandleAt.y, y - 43);
    wheel.ButtonUp(x, y);
}

TEST_F(Behaviours, RewindClickStepsBackAndASecondClickOnlyClosesTheStrip) {
    RewindShot* history = wheel.RewindHistory();
    // Three cameras in the history.
    CameraParameters a = camera.appCamera, b = a, c = a;
    b.eye = b.eye + Vector3(5, 0, 0);
    c.eye = c.eye + Vector3(10, 0, 0);
    history->BeginCapture(a);
    history->EndCapture(b);
    history->BeginCapture(b);
    // The second capture begins at b, where the first one ended, and that shared camera is stored
    // once. Two captures therefore give three entries, with eyes at x = 0, 5 and 10.
    history->EndCapture(c);
    ASSERT_EQ(history->Count(), 3);
    camera.appCamera = c;
    camera.GetCurrentCamera() = c;

    int x = 0, y = 0;
    Hover(2, 2, &x, &y); // Full Navigation: Rewind
    auto* rewind = Listener<RewindRegionListener>(2, 2);
    ASSERT_NE(rewind, nullptr);
    wheel.ButtonDown(x, y);
    wheel.ButtonUp(x, y);
    EXPECT_TRUE(camera.IsShotActive());
    EXPECT_TRUE(history->IsBrowsing());
    EXPECT_TRUE(rewind->IsTimelineHiding());
    CameraParameters stepped;
    // The camera stands at c, the newest entry, so one click must select b. The history already
    // names b while the shot towards it is still running.
    ASSERT_TRUE(history->GetCurrentCamera(stepped));
    EXPECT_EQ(stepped.eye, b.eye);
    // A second click while the strip is up only closes it.
    time.Advance(0.2);
    wheel.MouseMove(x, y);
    wheel.ButtonDown(x, y);
    wheel.ButtonUp(x, y);
    EXPECT_FALSE(history->IsBrowsing());
    CameraParameters still;
    ASSERT_TRUE(history->GetCurrentCamera(still));
    EXPECT_EQ(still.eye, b.eye);
    EXPECT_TRUE(wheel.CurrentMenu()->IsShown());
}

TEST_F(Behaviours, RewindStripClosesAfterHalfASecond) {
    RewindShot* history = wheel.RewindHistory();
    CameraParameters a = camera.appCamera, b = a;
    b.eye = b.eye + Vector3(5, 0, 0);
    history->BeginCapture(a);
    history->EndCapture(b);
    int x = 0, y = 0;
    Hover(0, 2, &x, &y); // View Object: Rewind
    wheel.ButtonDown(x, y);
    wheel.ButtonUp(x, y);
    EXPECT_TRUE(history->IsBrowsing());
    EXPECT_FALSE(wheel.CurrentMenu()->IsShown());
    // No frame is drawn here: advancing the manual time alone must close the strip and bring the
    // menu back.
    time.Advance(0.5);
    EXPECT_FALSE(history->IsBrowsing());
    EXPECT_TRUE(wheel.CurrentMenu()->IsShown());
}

TEST_F(Behaviours, RewindOnAnEmptyHistoryShowsItsMessage) {
    for (bool hud : {true, false}) {
        wheel.Parameters().showHUDMessages = hud;
        int x = 0, y = 0;
        Hover(2, 2, &x, &y);
        wheel.ButtonDown(x, y);
        // Cleared after the press so that only icons drawn by the next render are searched. The
        // expected x of 300 is half the 600 pixel width.
        renderer.iconPositions.clear();
        wheel.Render();
        // The message sits centred, its centre one icon height (20) above the bottom edge.
        const bool message =
            std::any_of(renderer.iconPositions.begin(), renderer.iconPositions.end(),
                        [](const Vector2& p) { return p.x == 300 && p.y == 20; });
        EXPECT_EQ(message, hud) << "hud " << hud;
        wheel.ButtonUp(x, y);
        // Longer than the strip's half second, so whatever the click left open has closed before
        // the second pass hovers again.
        time.Advance(0.6);
    }
}

TEST_F(Behaviours, EachCameraGestureAddsOneRewindEntry) {
    RewindShot* history = wheel.RewindHistory();
    renderer.sceneHit = true;
    renderer.scenePoint = Vector3(0, 0, 5);
    // Drags in four steps of (10, 5) pixels with a frame after each, so the camera really travels
    // during the gesture, and releases where the last step ended.
    auto gesture = [&](int index, int row) {
        int x = 0, y = 0;
        Hover(index, row, &x, &y);
        wheel.ButtonDown(x, y);
        for (int i = 1; i <= 4; ++i) {
            wheel.MouseMove(x + 10 * i, y + 5 * i);
            Frame();
        }
        wheel.ButtonUp(x + 40, y + 20);
        for (int i = 0; i < 30; ++i) // a shot started at the release runs out
            Frame();
    };
    // The first gesture on an empty history stores its start as well as its end, which would upset
    // a count of one per gesture. The baseline is therefore taken after it.
    gesture(2, 8); // a first pan fills the history's start
    const int start = history->Count();
    ASSERT_GE(start, 2);
    const struct {
        int index, row;
    } gestures[] = {{2, 8}, {2, 3}, {0, 4}, {1, 5}, {3, 4}, {2, 12}, {2, 7}};
    int expected = start;
    for (const auto& g : gestures) {
        gesture(g.index, g.row);
        ++expected;
        EXPECT_EQ(history->Count(), expected) << "wheel " << g.index << " region " << g.row;
    }
}

// Geometry ahead at y = 10 and behind the camera at y = -25 (the camera looks along +y).
class AheadAndBehind : public navtest::MapRenderer {
public:
    // Rays with a positive y direction meet the plane at 10, those with a negative one the plane
    // at -25. From the eye at y = -20, unit directions give t = 30 ahead and t = 5 behind. A ray
    // along neither way is turned down before the division. When t is not positive the result is
    // false although hit has been written, so a caller must look at the result first.
    bool QueryRaySceneIntersection(const Vector3& origin, const Vector3& direction,
                                   Vector3& hit) override {
        const double planeY = direction.y > 0 ? 10.0 : -25.0;
        if (direction.y == 0)
            return false;
        const double t = (planeY - origin.y) / direction.y;
        hit = origin + direction * t;
        return t > 0;
    }
};

// Runs the wheel against the two planes. Its SetUp takes the place of the base one, because the
// renderer must be handed over before Create. geometry belongs to the derived class and is
// destroyed before the base's wheel, but the inherited TearDown runs ahead of both and calls
// Destroy while geometry still exists.
class Forward : public Behaviours {
protected:
    void SetUp() override {
        navtest::App();
        geometry.PaintWheelMaps();
        const CameraParameters start =
            navtest::MakeCamera(Vector3(0, -20, 5), Vector3(0, 0, 5), Vector3(0, 0, 1));
        camera.appCamera = start;
        camera.GetCurrentCamera() = start;
        wheel.SetCameraOperations(&camera);
        wheel.SetRenderer(&geometry);
        wheel.Parameters().suppressWelcome = true;
        wheel.Create();
        wheel.Resize(600, 400);
    }
    AheadAndBehind geometry;
};

TEST_F(Forward, AClickZoomsAThirdOfTheWayInHalfASecond) {
    int x = 0, y = 0;
    Hover(1, 3, &x, &y);
    ASSERT_NE(Listener<ForwardRegionListener>(1, 3), nullptr);
    const int entries = wheel.RewindHistory()->Count();
    // Click the view's centre: the point 30 units ahead.
    wheel.ButtonDown(300, 200);
    EXPECT_EQ(camera.GetApplicationParameters().zoomThroughPixels, 200);
    wheel.ButtonUp(300, 200);
    EXPECT_EQ(camera.GetApplicationParameters().zoomThroughPixels, 50);
    EXPECT_TRUE(camera.IsShotActive());
    EXPECT_FALSE(wheel.CurrentMenu()->IsShown());
    // 14 frames are 0.7 s, enough for the half-second shot. The geometry is 30 units ahead, so a
    // third of the way takes the eye from -20 to -10, and the pivot lands on the geometry at 10.
    for (int i = 0; i < 14; ++i)
        Frame();
    EXPECT_FALSE(camera.IsShotActive());
    EXPECT_NEAR(camera.appCamera.eye.y, -10.0, 1e-6);
    EXPECT_NEAR(camera.appCamera.pivot.y, 10.0, 1e-6);
    EXPECT_TRUE(wheel.CurrentMenu()->IsShown());
    EXPECT_EQ(wheel.RewindHistory()->Count(), entries + 2); // the first step: start and end
}

TEST_F(Forward, ADragNeverBacksUpPastTheGeometryBehind) {
    // Both drag directions are tried, so the test need not know which of them moves the camera
    // backwards.
    for (int direction : {1, -1}) {
        camera.appCamera =
            navtest::MakeCamera(Vector3(0, -20, 5), Vector3(0, 0, 5), Vector3(0, 0, 1));
        camera.GetCurrentCamera() = camera.appCamera;
        int x = 0, y = 0;
        Hover(1, 3, &x, &y);
        wheel.ButtonDown(300, 200);
        // The room behind is the distance from the eye at -20 to the plane at -25.
        EXPECT_NEAR(camera.GetApplicationParameters().zoomMaxDistance, 5.0, 1e-9);
        double farthest = 0.0, moved = 0.0;
        for (int i = 1; i <= 30; ++i) {
            wheel.MouseMove(300, 200 + direction * 12 * i);
            Frame();
            // Holds the lowest offset from the start, where negative means backed up. The separate
            // maximum in moved keeps a camera that stayed still from passing.
            farthest = std::min(farthest, camera.appCamera.eye.y + 20.0);
            moved = std::max(moved, std::abs(camera.appCamera.eye.y + 20.0));
        }
        EXPECT_GE(farthest, -5.0 - 1e-6) << "direction " << direction;
        EXPECT_GT(moved, 1.0) << "direction " << direction;
        wheel.ButtonUp(300, 200 + direction * 360);
        Frame();
    }
}

TEST_F(Behaviours, RollShowsTheDialWithTheTickAtTheTop) {
    wheel.Parameters().preserveSceneUp = false;
    wheel.ShowWheel(2);
    wheel.KeyDown(0); // Shift: Orbit becomes Roll
    int x = 0, y = 0;
    Hover(2, 5, &x, &y);
    auto* roll = Listener<RollRegionListener>(2, 5);
    ASSERT_NE(roll, nullptr);
    ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->listener, roll);
    wheel.ButtonDown(x, y);
    EXPECT_TRUE(wheel.GetPivotBall()->IsVisible());
    // Forgets what was drawn up to the press, so the geometry call looked for below must come from
    // this render.
    renderer.calls.clear();
    wheel.Render();
    // The pivot at the view's centre; the camera upright, so the tick points straight up.
    EXPECT_EQ(roll->dialAt.x, 300);
    EXPECT_EQ(roll->dialAt.y, 200);
    EXPECT_NEAR(roll->tickDirection.x, 0.0, 1e-9);
    EXPECT_NEAR(roll->tickDirection.y, 1.0, 1e-9);
    EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), "RenderGeometry 4"),
              renderer.calls.end());
    wheel.ButtonUp(x, y);
    EXPECT_FALSE(wheel.GetPivotBall()->IsVisible());
    wheel.KeyUp(0);
}

// Two presses without a release between them raise the factor from 1.0 to 1.7. Letting go puts the
// factor back at once, while the walk speed takes up to half a second to follow. Both release
// orders are run, since the key may come up after the walk has already ended.
TEST_F(Behaviours, PlusWhileWalkingSpeedsUpAndItsReleaseEasesBack) {
    for (bool releaseButtonFirst : {false, true}) {
        wheel.Parameters().speedFactor = 1.0;
        int x = 0, y = 0;
        Hover(2, 10, &x, &y); // Full Navigation: Walk
        auto* walk = Listener<WalkRegionListener>(2, 10);
        ASSERT_NE(walk, nullptr);
        wheel.ButtonDown(x, y);
        ASSERT_TRUE(walk->GetTool().IsActive());
        wheel.KeyDown(11);
        wheel.KeyDown(11);
        EXPECT_NEAR(wheel.Parameters().speedFactor, 1.7, 1e-9);
        EXPECT_NEAR(camera.GetApplicationParameters().GetWalkSpeed(), 1.7, 1e-9);
        if (releaseButtonFirst) {
            wheel.ButtonUp(x, y);
            wheel.KeyUp(11);
        } else {
            wheel.KeyUp(11);
        }
        EXPECT_NEAR(wheel.Parameters().speedFactor, 1.0, 1e-9);
        time.Advance(0.5);
        EXPECT_NEAR(camera.GetApplicationParameters().GetWalkSpeed(), 1.0, 1e-9);
        if (!releaseButtonFirst)
            wheel.ButtonUp(x, y);
        Frame();
    }
}

// The release eases back to the application's own walk speed times the restored factor, not to
// a fixed 1.0.
TEST_F(Behaviours, PlusReleaseEasesBackToTheBaseWalkSpeed) {
    navtest::FakeCameraOperations ops;
    ops.appCamera = camera.appCamera;
    ops.GetCurrentCamera() = camera.appCamera;
    ops.GetApplicationParameters().SetWalkSpeed(10.0);
    Gyrodial other;
    other.SetCameraOperations(&ops);
    other.SetRenderer(&renderer);
    other.Parameters().suppressWelcome = true;
    other.Parameters().speedFactor = 2.0;
    other.Create();
    other.Resize(600, 400);
    // The speed in force is the base times the factor: 10 x 2.0 = 20. The base is set before the
    // wheel is created, and 20 is also where the speed must return after the key is released.
    EXPECT_DOUBLE_EQ(ops.GetApplicationParameters().GetWalkSpeed(), 20.0);
    other.ShowWheel(2);
    other.Menu(2)->MoveTo(300, 200);
    // Repeats the sector arithmetic of Hover, which works only on the fixture's own wheel.
    const WheelLayout::Shape& s = WheelLayout::kFullNavigation[10].shape;
    const double r = (s.a + s.b) / 2, angle = (s.c + s.d) / 2 * M_PI / 180;
    const double half = other.Menu(2)->GetColorMap()->Width() / 2;
    const int x = int(300 + r * std::cos(angle) * half), y = int(200 + r * std::sin(angle) * half);
    other.MouseMove(x, y);
    ASSERT_TRUE(other.ButtonDown(x, y));
    other.KeyDown(11);
    EXPECT_NEAR(ops.GetApplicationParameters().GetWalkSpeed(), 10.0 * 2.5, 1e-9); // 2.0 -> 2.5
    other.KeyUp(11);
    time.Advance(0.5);
    EXPECT_NEAR(ops.GetApplicationParameters().GetWalkSpeed(), 20.0, 1e-9);
    other.ButtonUp(x, y);
    // TearDown destroys only the fixture's wheel, so this one is closed here, while the local
    // camera operations still exist.
    other.Destroy();
}

TEST_F(Behaviours, WalkHintGivesWayToTheHeightHint) {
    wheel.Parameters().showHUDMessages = true;
    int x = 0, y = 0;
    Hover(2, 10, &x, &y);
    auto* walk = Listener<WalkRegionListener>(2, 10);
    ASSERT_NE(walk, nullptr);
    wheel.ButtonDown(x, y);
    Frame();
    // Checked first because the comparison below would also hold if both the label and the hint
    // were null.
    ASSERT_NE(walk->walkHint, nullptr);
    EXPECT_EQ(walk->GetTool().ToolLabel(), walk->walkHint);
    for (int i = 1; i <= 4; ++i) {
        wheel.MouseMove(x, y + 30 * i);
        Frame();
    }
    // The hint changes after a walk of four moves and a further 0.9 s of manual time; the frame
    // that follows lets the tool pick the new label. The release must then arm both hints again
    // for the next walk.
    time.Advance(0.9);
    Frame();
    EXPECT_EQ(walk->GetTool().ToolLabel(), walk->heightHint);
    wheel.ButtonUp(x, y + 120);
    EXPECT_TRUE(walk->walkHintArmed);
    EXPECT_TRUE(walk->heightHintArmed);
}

// Looking at a face takes both Shift and the lookAtWithShift switch. Only the second row has both,
// and it alone gets mode 1, an unwrapped pointer and cursor 5; the others keep mode 0 and cursor
// 4.
TEST_F(Behaviours, LookMoveWithShiftLooksAtAFace) {
    const struct {
        bool shift, lookAtSwitch;
        int mode;
        bool wraps;
    } cases[] = {{false, true, 0, true}, {true, true, 1, false}, {true, false, 0, true}};
    for (const auto& c : cases) {
        wheel.Parameters().lookAtWithShift = c.lookAtSwitch;
        int x = 0, y = 0;
        Hover(2, 9, &x, &y); // Full Navigation: Look
        auto* look = Listener<LookMoveRegionListener>(2, 9);
        ASSERT_NE(look, nullptr);
        if (c.shift)
            wheel.KeyDown(0);
        // Shift goes down after hovering, so the pointer is sent again to the same place to let
        // the wheel choose its region with the key held.
        wheel.MouseMove(x, y);
        ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->listener, look);
        wheel.ButtonDown(x, y);
        EXPECT_EQ(look->Mode(), c.mode) << c.shift << c.lookAtSwitch;
        EXPECT_EQ(wheel.HasActiveTool(), c.wraps) << c.shift << c.lookAtSwitch;
        EXPECT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->cursor, c.mode == 1 ? 5 : 4);
        wheel.ButtonUp(x, y);
        if (c.shift)
            wheel.KeyUp(0);
        for (int i = 0; i < 30; ++i)
            Frame();
        EXPECT_TRUE(wheel.CurrentMenu()->IsShown());
    }
}

} // namespace region_behaviours_test
