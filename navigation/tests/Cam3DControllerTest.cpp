// The 3D-mouse controller fed samples and buttons as its host would, with a fake camera, the
// recording renderer, a real rewind history and pivot ball, and the manual clock.

#include <vector>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/view/Cam3DController.h"

namespace cam3d_controller_test {

using namespace Orbitra;

// Keeps commands and modes in order of arrival, so a test can compare the whole sequence in one
// check. Motions are merely counted, since the filtered values are read elsewhere.
class Recorder : public Cam3DControllerObserver {
public:
    int motions = 0;
    std::vector<int> downs, ups, modes;
    void OnMotion(double, double, double, double, double, double) override { ++motions; }
    void OnButtonDown(int command) override { downs.push_back(command); }
    void OnButtonUp(int command) override { ups.push_back(command); }
    void OnNavigationModeChanged(int mode) override { modes.push_back(mode); }
};

class Cam3DTest : public ::testing::Test {
protected:
    // Builds the chain the controller works through: the operations first, then the history and
    // the ball that use them, then the controller that is given both. The same camera goes into
    // the application's copy and the current one, so code that reads the current camera before an
    // Update sees the same view.
    void SetUp() override {
        navtest::App();
        time.Advance(1.0);
        ops.appCamera = navtest::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
        ops.GetCurrentCamera() = ops.appCamera;
        history.SetCameraOperations(&ops);
        history.SetRenderer(&renderer);
        history.SetViewportSize(800, 600);
        ball.SetCameraOperations(&ops);
        ball.SetRenderer(&renderer);
        ASSERT_TRUE(ball.Create());
        controller.SetCameraOperations(&ops);
        controller.SetRewindHistory(&history);
        controller.SetPivotBall(&ball);
        controller.SetRenderer(&renderer);
        ASSERT_TRUE(controller.Initialize());
        ASSERT_TRUE(controller.AddObserver(&recorder));
        // A null observer is refused with false, not stored.
        EXPECT_FALSE(controller.AddObserver(nullptr));
        // The history starts with the first camera, so that each step shows as one more entry.
        history.BeginCapture(ops.GetCurrentCamera());
        // Begin and end get the same camera, yet this counts as an entry: the button test reads
        // Count() as 1 before its first step.
        history.EndCapture(ops.GetCurrentCamera());
    }
    // The controller was handed a pointer to the ball, so it is shut down while the ball still
    // exists. This also comes before the members are destroyed, where the recorder, declared last,
    // goes before the controller that was told to notify it.
    void TearDown() override {
        controller.Shutdown();
        ball.Destroy();
    }
    // Takes the vectors by value because OnMotion writes its filtered result back into its
    // arguments. Tests that need those results call OnMotion themselves.
    bool Sample(Vector3 t, Vector3 r) { return controller.OnMotion(t, r); }
    // Plays a running shot in frames of 0.05 s starting from time 0. The limit of 200 frames
    // covers just under 10 s, far more than the 0.4 s view alignment needs, and stops a shot that
    // fails to end from hanging the test.
    void RunShots() {
        double now = 0.0;
        for (int i = 0; i < 200 && ops.IsShotActive(); ++i) {
            ops.Update(now);
            now += 0.05;
        }
    }

    // The operations and the renderer are declared before the objects that receive pointers to
    // them, so they are destroyed after those objects.
    navtest::ManualTime time;
    navtest::RecordingOperations ops;
    navtest::RecordingRenderer renderer;
    RewindShot history;
    PivotBall ball;
    Cam3DController controller;
    Recorder recorder;
};

// The dead band is 5 on either side of zero and is subtracted from the input, not just used as a
// threshold. What remains is multiplied by the default sensitivity of 0.0009: 6 gives 1 * 0.0009,
// and 105 gives 100 * 0.0009 = 0.09. The sign is kept, and 5 itself still counts as rest.
TEST_F(Cam3DTest, TheDeadBandAndSensitivityFilterEachAxis) {
    struct Case {
        double in, expected; // expected before the mode's scale
    };
    const Case cases[] = {{5.0, 0.0},      {-5.0, 0.0}, {6.0, 0.0009},
                          {-6.0, -0.0009}, {0.0, 0.0},  {105.0, 0.09}};
    for (const Case& c : cases) {
        Vector3 t(c.in, c.in, c.in), r(c.in, c.in, c.in);
        // OnMotion changes both vectors in place, and the checks below read them back. For an
        // input of 105, t.x becomes 0.09 * 0.6 = 0.054 while r.x stays 0.09.
        controller.OnMotion(t, r);
        // Object mode scales: translation (0.6, 0.5, 0.8), rotation (1, 1, 1).
        EXPECT_NEAR(t.x, c.expected * 0.6, 1e-12) << c.in;
        EXPECT_NEAR(t.y, c.expected * 0.5, 1e-12) << c.in;
        EXPECT_NEAR(t.z, c.expected * 0.8, 1e-12) << c.in;
        EXPECT_NEAR(r.x, c.expected, 1e-12) << c.in;
        Vector3 zero, none;
        controller.OnMotion(zero, none); // back to rest
    }
}

// In mode 3 a sample that holds nothing but rotation counts as rest. It is still taken, so
// OnMotion returns true, but it begins no operation, and it ends a motion that a translation had
// started.
TEST_F(Cam3DTest, InTwoDModeAPureRotationNeitherStartsNorContinues) {
    controller.SetNavigationMode(3);
    EXPECT_TRUE(Sample(Vector3(), Vector3(50, 50, 50)));
    EXPECT_FALSE(controller.IsNavigating());
    EXPECT_TRUE(ops.begins.empty());
    EXPECT_TRUE(Sample(Vector3(50, 0, 0), Vector3()));
    ASSERT_TRUE(controller.IsNavigating());
    EXPECT_TRUE(Sample(Vector3(), Vector3(50, 50, 50))); // rotation only: the motion ends
    EXPECT_FALSE(controller.IsNavigating());
    // One translation and one rotation-only sample leave exactly one ended operation, the one with
    // index 10.
    EXPECT_EQ(ops.ends, (std::vector<int>{10}));
}

// Mode 1 refuses to move an orthographic camera as long as the application forbids changing the
// projection. The sample is taken, but the user gets a message icon in place of a motion. Once the
// change is allowed, the same sample switches the camera to perspective and starts the motion at
// once.
TEST_F(Cam3DTest, WalkModeNeedsAPerspectiveCamera) {
    controller.SetNavigationMode(1);
    ops.GetCurrentCamera().projection = 1;
    ops.GetApplicationParameters().allowProjectionChange = false;
    EXPECT_TRUE(Sample(Vector3(50, 0, 0), Vector3()));
    EXPECT_FALSE(controller.IsNavigating());
    EXPECT_TRUE(ops.begins.empty());
    // The icon is acquired here just to learn its address for the comparison. The release below
    // balances this acquire.
    DynamicIcon2D* walk = renderer.AcquireStringIcon(104);
    EXPECT_EQ(controller.HeadUpIcon(), walk);
    renderer.ReleaseStringIcon(104);
    // Drops what the steps before have recorded, so that the count below covers this one Render
    // call.
    renderer.calls.clear();
    EXPECT_TRUE(controller.Render());
    EXPECT_EQ(renderer.calls.size(), 3u); // the pass and the message in it
    // The message lasts half a second on the manual clock, and no time has passed since the
    // sample. It is still there at 0.49 s and gone at 0.51 s.
    time.Advance(0.49);
    EXPECT_NE(controller.HeadUpIcon(), nullptr);
    time.Advance(0.02);
    EXPECT_EQ(controller.HeadUpIcon(), nullptr);

    ops.GetApplicationParameters().allowProjectionChange = true;
    EXPECT_TRUE(Sample(Vector3(50, 0, 0), Vector3()));
    EXPECT_EQ(ops.GetCurrentCamera().projection, 0);
    // The change must reach the application's camera too, not just the current one, and it does so
    // here without an Update.
    EXPECT_EQ(ops.appCamera.projection, 0);
    EXPECT_TRUE(controller.IsNavigating());
    EXPECT_EQ(controller.HeadUpIcon(), nullptr);
}

// Three rotating samples are not enough to show the ball, so a brief twist does not make it flash
// up. Hiding is checked on a later sample once the delay has run out, which is why the clock is
// advanced before a sample is sent.
TEST_F(Cam3DTest, ThePivotBallShowsFromTheFourthRotatingSampleAndHidesHalfASecondAfter) {
    for (int i = 1; i <= 3; ++i) {
        Sample(Vector3(), Vector3(0, 50, 0));
        EXPECT_FALSE(ball.IsVisible()) << i;
    }
    Sample(Vector3(), Vector3(0, 50, 0));
    EXPECT_TRUE(ball.IsVisible());
    EXPECT_EQ(ball.LabelString(), 42);
    // Rotation stops but the device still moves: the ball waits 0.5 s.
    Sample(Vector3(50, 0, 0), Vector3());
    // No time passes between the last rotating sample and the first translating one. The ball is
    // therefore still shown after 0.3 s and hidden by the sample at 0.6 s.
    time.Advance(0.3);
    Sample(Vector3(50, 0, 0), Vector3());
    EXPECT_TRUE(ball.IsVisible());
    time.Advance(0.3);
    Sample(Vector3(50, 0, 0), Vector3());
    EXPECT_FALSE(ball.IsVisible());
    // A sample at rest ends the motion, so the walk-mode part below starts from a still device.
    Sample(Vector3(), Vector3());

    // Never in walk mode.
    controller.SetNavigationMode(1);
    // Six samples go well past the fourth, at which the ball appeared in the default mode.
    for (int i = 0; i < 6; ++i)
        Sample(Vector3(), Vector3(0, 50, 0));
    EXPECT_FALSE(ball.IsVisible());
}

// The toggle remembers the mode it left, here 2, and does not fall back to the default. The
// observer hears of the direct change as well as of both toggles.
TEST_F(Cam3DTest, Toggle2DModeTwiceRestoresTheMode) {
    controller.SetNavigationMode(2);
    controller.Toggle2DMode();
    EXPECT_EQ(controller.NavigationMode(), 3);
    controller.Toggle2DMode();
    EXPECT_EQ(controller.NavigationMode(), 2);
    EXPECT_EQ(recorder.modes, (std::vector<int>{2, 3, 2}));
    controller.SetNavigationMode(7); // out of range: ignored
    EXPECT_EQ(controller.NavigationMode(), 2);
}

// The history count ties the parts together: 1 from SetUp, 2 after the view alignment and 3 after
// the motion. A command that starts no shot adds nothing.
TEST_F(Cam3DTest, ButtonsRunTheirCommandsAndEachStepIsOneRewindEntry) {
    // Command 22 is refused, and the refusal leaves the button without a command, so the press on
    // the next line is not taken.
    EXPECT_FALSE(controller.MapButton(1, 22));
    EXPECT_FALSE(controller.OnButtonDown(1)); // unmapped
    // Command 12 goes to the observer on press and on release, but it starts neither a view
    // alignment nor a transition.
    ASSERT_TRUE(controller.MapButton(1, 12));
    EXPECT_TRUE(controller.OnButtonDown(1));
    EXPECT_TRUE(controller.OnButtonUp(1));
    EXPECT_EQ(recorder.downs, (std::vector<int>{12}));
    EXPECT_EQ(recorder.ups, (std::vector<int>{12}));
    EXPECT_TRUE(ops.viewAligns.empty());
    EXPECT_TRUE(ops.transitions.empty());
    EXPECT_EQ(history.Count(), 1);

    // A command: one view-alignment shot, one entry when it ends.
    ASSERT_TRUE(controller.MapButton(2, 1)); // top view: face 2
    EXPECT_TRUE(controller.OnButtonDown(2));
    ASSERT_EQ(ops.viewAligns.size(), 1u);
    EXPECT_TRUE(ops.viewAligns[0].addUp);
    EXPECT_FALSE(ops.viewAligns[0].addFront);
    EXPECT_DOUBLE_EQ(ops.viewAligns[0].duration, 0.4);
    // The rewind entry is complete when the shot ends, so the shot has to be played out before the
    // count is read.
    RunShots();
    EXPECT_EQ(history.Count(), 2);

    // A motion from deflection to rest: one entry.
    Sample(Vector3(80, 0, 0), Vector3());
    // A second deflected sample continues the running motion. It must not open another history
    // entry.
    Sample(Vector3(80, 0, 0), Vector3());
    ops.Update(0.0);
    ops.Update(0.1);
    Sample(Vector3(), Vector3());
    EXPECT_FALSE(controller.IsNavigating());
    EXPECT_EQ(history.Count(), 3);
    // The sample at rest is reported to the observer too, which makes three: two deflected and one
    // at rest.
    EXPECT_EQ(recorder.motions, 3);

    // Disabled, nothing is taken.
    controller.SetEnabled(false);
    // Button 2 is still mapped to a command, so the refusal comes from the disabled state alone.
    EXPECT_FALSE(controller.OnButtonDown(2));
    Vector3 t(80, 0, 0), r;
    EXPECT_FALSE(controller.OnMotion(t, r));
}

} // namespace cam3d_controller_test
