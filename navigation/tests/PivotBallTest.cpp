/*
 * Exercises the pivot ball against fake camera operations, a fake renderer that logs its calls,
 * and a clock that moves only when a test advances it. The checks cover the label icon's lifetime,
 * the size and opacity derived from a camera, the delayed hiding and the order of draw calls. Size
 * must be set before opacity means anything, and Render takes the ball's position from the current
 * camera's pivot.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NavSupport.h"
#include "svnavui/Core/tools/PivotBall.h"

namespace pivot_ball_test {

using namespace Orbitra;
using navtest::MakeCamera;

namespace {

// Supplies a ball already connected to its fakes. The camera stands 10 units in front of the
// origin and looks along +y with z up, so x runs to the right on screen.
class PivotBallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ball.SetCameraOperations(&ops);
        ball.SetRenderer(&renderer);
        ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
        // The application's camera and the current camera are separate records, so both get the
        // same view.
        ops.GetCurrentCamera() = ops.appCamera;
    }
    // Members are destroyed in reverse order, so ball goes first, while the clock, camera
    // operations and renderer it may still use are alive.
    navtest::ManualTime time;
    navtest::FakeCameraOperations ops;
    navtest::FakeRenderer renderer;
    PivotBall ball;
};

} // namespace

TEST_F(PivotBallTest, FreshBallDrawsNothing) {
    EXPECT_FALSE(ball.IsVisible());
    ball.Render();
    EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(PivotBallTest, LabelsComeFromTheStringIconCache) {
    // Before Create, a new id is still acquired when a renderer is set.
    ball.SetLabelString(40);
    ASSERT_NE(ball.Label(), nullptr);
    DynamicIcon2D* label = ball.Label();
    ball.SetLabelString(40); // the same id keeps the same icon
    EXPECT_EQ(ball.Label(), label);
    EXPECT_TRUE(ball.Create());
    EXPECT_EQ(ball.Label(), label);
    EXPECT_TRUE(ball.Destroy());
    EXPECT_EQ(ball.Label(), nullptr);
    // Only one icon was destroyed, although its id was set twice and Create ran in between: all of
    // them shared a single icon.
    EXPECT_EQ(renderer.destroyed, 1);
    // Has no renderer, so there is nothing to create icons with, and both calls report failure.
    PivotBall orphan;
    EXPECT_FALSE(orphan.Create());
    EXPECT_FALSE(orphan.Destroy());
}

TEST_F(PivotBallTest, SizeAndFading) {
    const CameraParameters camera = ops.appCamera;
    ball.SetPosition(Vector3(0, 0, 0));
    ball.UpdateSize(camera);
    // Perspective: the larger visible extent at depth 10 is 2 tan 30 x 10.
    EXPECT_NEAR(ball.GetSize(), 0.025 * 2 * std::tan(30 * 3.14159265358979323846 / 180) * 10,
                1e-12);
    EXPECT_EQ(ball.UpdateOpacity(camera)[3], 1.0f);
    // The camera eight times closer: half faded.
    CameraParameters closer = camera;
    // No UpdateSize follows, so the ball keeps its size from depth 10. At depth 1.25 the view is
    // only about 1.44 wide, and the ball fills 0.2 of it instead of 0.025.
    closer.eye = Vector3(0, -10.0 / 8, 0);
    EXPECT_NEAR(ball.UpdateOpacity(closer)[3], 0.5f, 1e-6);
    CameraParameters ortho = camera;
    ortho.projection = 1;
    ortho.orthoWidth = 8;
    ortho.orthoHeight = 6;
    ball.UpdateSize(ortho);
    // The larger extent counts again: 0.025 × 8 = 0.2, whereas the height of 6 would give 0.15.
    EXPECT_NEAR(ball.GetSize(), 0.2, 1e-12);
    ball.SetPosition(Vector3(0, 50, 0)); // independent of the depth
    ball.UpdateSize(ortho);
    EXPECT_NEAR(ball.GetSize(), 0.2, 1e-12);
    // Never sized, hence fully transparent.
    PivotBall zero;
    EXPECT_EQ(zero.UpdateOpacity(camera)[3], 0.0f);
}

TEST_F(PivotBallTest, HideAfter) {
    EXPECT_FALSE(ball.HideAfter(2.0)); // hidden: nothing starts
    EXPECT_FALSE(ball.IsHideTimerRunning());
    ball.SetVisible(true);
    // A delay of zero hides at once, without waiting for the clock to move.
    EXPECT_TRUE(ball.HideAfter(0.0));
    EXPECT_FALSE(ball.IsVisible());
    ball.SetVisible(true);
    EXPECT_TRUE(ball.HideAfter(2.0));
    time.Advance(1.0);
    EXPECT_TRUE(ball.IsVisible());
    ball.SetVisible(true); // cancels the pending hide
    time.Advance(5.0);
    EXPECT_TRUE(ball.IsVisible());
    ball.HideAfter(2.0);
    // Hiding by timer happens outside any user action, so the ball itself has to ask for a redraw.
    // Exactly one update is expected.
    const int updates = ops.updates;
    time.Advance(2.0);
    EXPECT_FALSE(ball.IsVisible());
    EXPECT_EQ(ops.updates, updates + 1);
}

// The destructor has to stop the timer. If it stayed active, the final Advance would fire it into
// a deleted ball.
TEST_F(PivotBallTest, DestroyedWithARunningHideTimer) {
    auto* doomed = new PivotBall;
    doomed->SetVisible(true);
    doomed->HideAfter(1.0);
    delete doomed;
    EXPECT_EQ(time.backend.ActiveCount(), 0u);
    time.Advance(2.0);
}

TEST_F(PivotBallTest, RenderDrawsRingsBallAndLabel) {
    ball.Create();
    ball.SetVisible(true);
    ops.GetCurrentCamera().pivot = Vector3(1, 0, 0);
    ball.UpdateSize(ops.GetCurrentCamera());
    ball.Render();
    // Two separate passes: three 3D icons first, then the label in a pass of its own, so that it
    // is drawn after them.
    const std::vector<std::string> expected = {"BeginRender 2",  "Render Icon3D", "Render Icon3D",
                                               "Render Icon3D",  "EndRender",     "BeginRender 0",
                                               "Render Dynamic", "EndRender"};
    EXPECT_EQ(renderer.calls, expected);
    // SetPosition was never called; the 1 comes from the pivot set above.
    EXPECT_EQ(ball.GetPosition().x, 1.0);
    EXPECT_EQ(ball.RingIcon().Material().drawMode, Renderer::DrawFilled);
    EXPECT_EQ(ball.RingIcon().Color()[3], 0.5f);
    // The label sits above the ball's screen position: right of the centre, for a ball to
    // the right of the view axis.
    EXPECT_GT(ball.Label()->Position().x, 512.0);
    EXPECT_GT(ball.Label()->Position().y, 384.0);
    ball.Destroy();
}

TEST_F(PivotBallTest, LabelBehindTheCameraGoesOffScreen) {
    ball.Create();
    // The camera is at y = -10 and looks towards +y, so this point lies 10 units behind it.
    // Dividing by a negative depth would mirror it back into the view, which is why the label is
    // expected at negative coordinates.
    ball.SetPosition(Vector3(0, -20, 0));
    ball.PlaceLabel(ops.appCamera, 1024, 768);
    EXPECT_LT(ball.Label()->Position().x, 0.0);
    EXPECT_LT(ball.Label()->Position().y, 0.0);
    ball.Destroy();
}

} // namespace pivot_ball_test
