/*
 * Drives a walk recording through the storyboard's frame and key calls and checks what is left in
 * the shot. The Recording fixture selects the first shot and starts recording, so its tests begin
 * with a recording already running. The keyframe tests feed frames through Step, end with
 * KeyDown(13) and then read the shot's elements and duration. The last test builds its own rig
 * because it checks the conditions for starting.
 */
#include <gtest/gtest.h>

#include "StoryboardSupport.h"
#include "svnavui/Core/animation/WalkRecorder.h"

namespace walk_recorder_test {

using namespace Orbitra;

namespace {

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        sequence = rig.storyboard.NewSequence();
        shot = sequence->FirstShot();
        rig.editor.SetShot(sequence, shot, false, false);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // recording.
        ASSERT_TRUE(rig.storyboard.StartRecording());
    }
    // A frame of the given time step in which the eye stands at x.
    void Step(double dt, double x) {
        // Only the eye's x differs from the application camera, so repeating an x gives an
        // identical camera: a frame in which the walker stands still.
        CameraParameters camera = rig.ops.appCamera;
        camera.eye.x = x;
        rig.storyboard.RecordCameraStep(dt, camera);
    }
    navtest::StoryboardRig rig;
    Sequence* sequence = nullptr;
    ShotData* shot = nullptr;
};

} // namespace

// Before any frame the recorder holds no walk (its start record is still empty): Enter ends
// the recording as Escape does and the shot stays as it was.
TEST_F(Recording, EnterBeforeAnyFrameDiscards) {
    // A copy, because shot points at the live data that a recording changes.
    const ShotData before = *shot;
    ASSERT_TRUE(rig.storyboard.IsRecording());
    rig.storyboard.KeyDown(13);
    EXPECT_FALSE(rig.storyboard.IsRecording());
    EXPECT_EQ(shot->type, before.type);
    EXPECT_TRUE(IsSameCamera(&shot->camera, &before.camera));
    EXPECT_TRUE(shot->recordedElements.empty());
    EXPECT_EQ(shot->duration, before.duration);
    EXPECT_EQ(rig.editor.calls.back(), "record off");
}

TEST_F(Recording, KeyframesAndDuration) {
    Step(0.04, 1);
    Step(0.05, 2);
    Step(0.03, 3);
    rig.storyboard.KeyDown(13);
    ASSERT_EQ(shot->recordedElements.size(), 4u);
    // Running sums of the time steps: 0.04, then 0.04 + 0.05, then 0.09 + 0.03.
    const double times[] = {0.0, 0.04, 0.09, 0.12};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(shot->recordedElements[i].elapsedTime, times[i], 1e-12);
    // The start camera appears twice: at 0 and at the first step.
    EXPECT_EQ(shot->recordedElements[0].camera.eye.x, 1.0);
    EXPECT_EQ(shot->recordedElements[1].camera.eye.x, 1.0);
    // The last element is at 0.12, and the duration is rounded up to the next tenth.
    EXPECT_NEAR(shot->duration, 0.2, 1e-12);
    EXPECT_EQ(shot->camera.eye.x, 1.0);
}

TEST_F(Recording, StillFramesAreDropped) {
    Step(0.1, 1);
    for (int i = 0; i < 50; ++i)
        Step(0.1, 1); // a 5-second pause
    // The pause adds neither elements nor time: the sums go 0.1, 0.2, 0.31, and the duration
    // rounds up to 0.4.
    Step(0.1, 2);
    Step(0.11, 3);
    rig.storyboard.KeyDown(13);
    EXPECT_EQ(shot->recordedElements.size(), 4u);
    EXPECT_NEAR(shot->recordedElements.back().elapsedTime, 0.31, 1e-12);
    EXPECT_NEAR(shot->duration, 0.4, 1e-12);
}

// Three steps of 0.1 add up to slightly more than 0.3 in doubles, so plain rounding up would give
// 0.4; the rounding has to tolerate that error.
TEST_F(Recording, ExactTenthsAreKept) {
    Step(0.1, 1);
    Step(0.1, 2);
    Step(0.1, 3);
    rig.storyboard.KeyDown(13);
    EXPECT_NEAR(shot->duration, 0.3, 1e-12);
}

TEST_F(Recording, EscapeDiscards) {
    const ShotData before = *shot;
    Step(0.1, 4);
    EXPECT_FALSE(rig.storyboard.MouseMove(5, 5)); // the navigation tools keep the mouse
    EXPECT_FALSE(rig.storyboard.MouseDown(5, 5));
    EXPECT_TRUE(rig.storyboard.KeyDown(8));
    EXPECT_FALSE(rig.storyboard.IsRecording());
    EXPECT_EQ(shot->type, before.type);
    EXPECT_TRUE(shot->recordedElements.empty());
    EXPECT_EQ(rig.renderer.cursorsShown.back(), kArrowCursor);
    const std::vector<std::string>& calls = rig.editor.calls;
    EXPECT_EQ(calls.back(), "record off");
}

TEST_F(Recording, DrawsItsIndicator) {
    // Drops the calls made during setup, so that the comparison sees this Render alone.
    rig.renderer.calls.clear();
    rig.storyboard.Render(true);
    const std::vector<std::string> expected = {"BeginRender 0", "Render Dynamic", "EndRender"};
    EXPECT_EQ(rig.renderer.calls, expected);
    rig.storyboard.StopRecording();
}

TEST(RecordingStart, OrthographicSwitchesToPerspectiveWhenAllowed) {
    navtest::StoryboardRig rig;
    rig.ops.appCamera.projection = 1;
    rig.ops.Update(0.0);
    rig.ops.GetApplicationParameters().allowProjectionChange = false;
    EXPECT_FALSE(rig.storyboard.CanRecord());
    EXPECT_FALSE(rig.storyboard.StartRecording());
    rig.ops.GetApplicationParameters().allowProjectionChange = true;
    rig.ops.GetApplicationParameters().animateProjection = true;
    EXPECT_TRUE(rig.storyboard.CanRecord());
    EXPECT_TRUE(rig.storyboard.StartRecording());
    EXPECT_EQ(rig.ops.appCamera.projection, 0);
    // With animateProjection set, the projection is already 0 when StartRecording returns, while
    // orthoBlend stands just below 1.
    EXPECT_EQ(rig.ops.appCamera.orthoBlend, 1.0 - kEpsilon);
    EXPECT_FALSE(rig.storyboard.CanRecord()); // one recording at a time
    EXPECT_TRUE(rig.storyboard.StopRecording());
    EXPECT_FALSE(rig.storyboard.StopRecording());
}

} // namespace walk_recorder_test
