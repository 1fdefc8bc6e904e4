/*
 * Runs the camera operations frame by frame against a fake application camera. A test sets the
 * fake's camera or the parameters, calls Update with an absolute time, and checks the camera that
 * was written back. Shots are allocated with new and handed over to BeginShot; each frame they
 * alter the camera they are given, and their return value says whether they go on. An observer can
 * be set while a shot is running and hears of its end. Counters in the fake show how often a
 * camera was applied and how often shots began and ended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NavSupport.h"
#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace camera_operations_test {

using namespace Orbitra;
using navtest::FakeCameraOperations;
using navtest::MakeCamera;

namespace {

// A shot that moves the eye up by one unit per update and ends after a given number of
// updates; it records what it was given.
class StepShot : public Shot {
public:
    // The count is the number of updates including the last one: StepShot(1) ends in its first
    // update, StepShot(3) in its third. The log is optional and belongs to the caller.
    explicit StepShot(int steps, std::vector<std::string>* log = nullptr)
        : m_steps(steps), m_log(log) {}
    void Begin(CameraOperations* operations) override {
        began = operations != nullptr;
        if (m_log)
            m_log->push_back("begin");
    }
    // Replaces the base class's Update, so it has to add up the elapsed time itself for
    // ElapsedTime to be right. Returning false marks this step as the last, but the change to the
    // camera has been made by then.
    bool Update(double dt, CameraParameters& camera) override {
        if (m_log)
            m_log->push_back("shot update");
        camera.eye.z += 1.0;
        m_elapsed += dt;
        return --m_steps > 0;
    }
    bool began = false;

private:
    int m_steps;
    std::vector<std::string>* m_log;
};

// Copies the camera but keeps just the address of the shot. The shot is destroyed after it ends,
// so lastShot may be compared with another pointer but not followed.
class RecordingShotObserver : public ShotObserver {
public:
    void OnShotEnd(Shot* shot, const CameraParameters& camera) override {
        ++ends;
        lastShot = shot;
        lastCamera = camera;
    }
    int ends = 0;
    Shot* lastShot = nullptr;
    CameraParameters lastCamera;
};

class OperationsTest : public ::testing::Test {
protected:
    // The eye starts at z = 0 and StepShot adds 1 per update, so the eye's z tells how many steps
    // have reached the application.
    void SetUp() override {
        ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    }
    FakeCameraOperations ops;
};

} // namespace

// Without a shot or an operation, calls that would need one fail, while ending a shot that does
// not exist counts as success. An Update with nothing to change must not write the camera back.
TEST_F(OperationsTest, NothingRunsAtConstruction) {
    EXPECT_FALSE(ops.IsOperationActive(CameraOperations::kAllOperations));
    EXPECT_FALSE(ops.IsShotActive());
    // An empty slot and an index past the last slot both give null, so a caller cannot tell them
    // apart by the result.
    EXPECT_EQ(ops.GetOperation(0), nullptr);
    EXPECT_EQ(ops.GetOperation(11), nullptr);
    EXPECT_FALSE(ops.SetShotObserver(nullptr));
    RecordingShotObserver observer;
    // An observer is tied to a running shot, so even a valid one is refused here. The tests below
    // therefore call BeginShot first and SetShotObserver after it.
    EXPECT_FALSE(ops.SetShotObserver(&observer));
    EXPECT_FALSE(ops.StepShot(0.1));
    EXPECT_TRUE(ops.EndShot());
    EXPECT_FALSE(ops.Update(1.0));
    EXPECT_EQ(ops.applied, 0);
    // Indexes outside 0..10 (and 12) are refused.
    EXPECT_FALSE(ops.BeginOperation(11, 0, 0));
    EXPECT_FALSE(ops.EndOperation(13));
    EXPECT_TRUE(ops.EndOperation(12));
    EXPECT_FALSE(ops.SetOperationPosition(1, 1, -1));
    EXPECT_TRUE(ops.SetOperationPosition(1, 1, 12));
    EXPECT_FALSE(ops.AddOperationInput(1, 1, 1, 1, 1, 1, 11));
    EXPECT_TRUE(ops.SetOperationModifier(3, true, 4)); // empty slot: nothing to do
}

// The update that ends a shot still counts: its camera is written to the application, the observer
// receives the same one, and the shot is no longer active when Update returns.
TEST_F(OperationsTest, ShotEndingInItsFirstFrameAppliesItsFinalCamera) {
    ASSERT_TRUE(ops.BeginShot(new StepShot(1)));
    EXPECT_TRUE(ops.IsShotActive());
    EXPECT_EQ(ops.beginShots, 1);
    RecordingShotObserver observer;
    ASSERT_TRUE(ops.SetShotObserver(&observer));
    ops.Update(0.5);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_EQ(ops.endShots, 1);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(observer.lastCamera.eye.z, 1.0);
    EXPECT_EQ(ops.appCamera.eye.z, 1.0); // applied before the shot was destroyed
}

TEST_F(OperationsTest, UpdateStepsTheShotAndMeasuresTimeSteps) {
    auto* shot = new StepShot(3);
    ops.BeginShot(shot);
    EXPECT_TRUE(shot->began);
    // The first step is measured from time 0, so it is a full second. The next is 1.25 - 1.0 =
    // 0.25, which brings the shot to 1.25 s in total.
    EXPECT_TRUE(ops.Update(1.0));
    EXPECT_EQ(ops.TimeStep(), 1.0);
    EXPECT_TRUE(ops.Update(1.25));
    EXPECT_EQ(ops.TimeStep(), 0.25);
    EXPECT_EQ(shot->ElapsedTime(), 1.25);
    // A time earlier than the last one gives a step of 0.
    ops.Update(0.5);
    EXPECT_EQ(ops.TimeStep(), 0.0);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_EQ(ops.appCamera.eye.z, 3.0);
}

TEST_F(OperationsTest, AStartedShotReplacesTheRunningOne) {
    RecordingShotObserver observer;
    auto* first = new StepShot(10);
    ops.BeginShot(first);
    ops.SetShotObserver(&observer);
    // Starting a second shot first ends the running one in the usual way, with its observer told
    // and the end counted, before the new one takes over.
    ops.BeginShot(new StepShot(10));
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(observer.lastShot, first);
    EXPECT_EQ(ops.endShots, 1);
    EXPECT_TRUE(ops.IsShotActive());
    // A null shot is refused with false.
    EXPECT_FALSE(ops.BeginShot(nullptr));
    ops.EndShot();
}

// StepShot moves the shot on by a given time without the rest of Update. It does not end a shot
// that reports it is finished; the caller has to do that with EndShot.
TEST_F(OperationsTest, StepShotAppliesButNeverEnds) {
    ops.BeginShot(new StepShot(1));
    EXPECT_TRUE(ops.StepShot(0.1));
    // The shot reported its end: the camera is not applied and the shot stays current.
    EXPECT_TRUE(ops.IsShotActive());
    EXPECT_EQ(ops.applied, 0);
    ops.EndShot();
    // With five steps to go, the shot reports that it continues, and this time the camera is
    // applied.
    ops.BeginShot(new StepShot(5));
    EXPECT_TRUE(ops.StepShot(0.1));
    EXPECT_EQ(ops.applied, 1);
    EXPECT_EQ(ops.appCamera.eye.z, 1.0);
    ops.EndShot();
}

// A camera with a value that is not finite must be dropped as a whole. The current camera is
// checked too: a NaN left there would be carried into the frames that follow.
TEST_F(OperationsTest, AShotThatBreaksTheCameraIsNotApplied) {
    class NaNShot : public Shot {
    public:
        void Begin(CameraOperations*) override {}
        bool Update(double, CameraParameters& camera) override {
            camera.eye.x = std::numeric_limits<double>::quiet_NaN();
            camera.orthoWidth = std::numeric_limits<double>::infinity();
            // The shot claims to go on, so it remains current after the bad frame, and the test
            // has to end it.
            return true;
        }
    };
    const CameraParameters before = ops.appCamera;
    ops.BeginShot(new NaNShot);
    ops.Update(0.1);
    EXPECT_TRUE(IsSameCamera(&ops.appCamera, &before));
    EXPECT_TRUE(IsUsableCamera(ops.GetCurrentCamera()));
    ops.EndShot();
}

// The eye straight above the centre looks along the world's up axis, which switches to
// orthographic. Moving it to (1, 2, 10) tilts the view off the axis and switches back. With the
// flag off, the same view from above changes nothing.
TEST_F(OperationsTest, AutoOrthographicSwitchesWhenLookingAlongAWorldAxis) {
    ops.GetApplicationParameters().worldUp = Vector3(0, 0, 1);
    ops.GetApplicationParameters().worldFront = Vector3(0, 1, 0);
    ops.appCamera = MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    ops.appCamera.autoOrthographic = true;
    ops.Update(0.1);
    EXPECT_EQ(ops.appCamera.projection, 1);
    ops.appCamera.eye = Vector3(1, 2, 10);
    ops.Update(0.2);
    EXPECT_EQ(ops.appCamera.projection, 0);
    ops.appCamera.autoOrthographic = false;
    ops.appCamera.eye = Vector3(0, 0, 10);
    ops.Update(0.3);
    EXPECT_EQ(ops.appCamera.projection, 0);
}

// The blend moves by 7 * dt towards the projection and stops at the end of its range. A step of
// 0.1 s gives 0.7, and a second one would give 1.4 but stops at 1. Going back, 0.05 s takes off
// 0.35 and leaves 0.65.
TEST_F(OperationsTest, AnimatedProjectionRaisesTheBlendBySevenPerSecond) {
    ops.GetApplicationParameters().animateProjection = true;
    ops.appCamera.projection = 1;
    ops.appCamera.orthoBlend = 0.0;
    ops.Update(0.0);
    // Nothing else changed and no time passed: the blend settles at once.
    EXPECT_EQ(ops.appCamera.orthoBlend, 1.0);
    ops.appCamera.orthoBlend = 0.0;
    ops.Update(0.1);
    EXPECT_NEAR(ops.appCamera.orthoBlend, 0.7, 1e-12);
    ops.Update(0.2);
    EXPECT_EQ(ops.appCamera.orthoBlend, 1.0);
    ops.appCamera.projection = 0;
    ops.Update(0.25);
    EXPECT_NEAR(ops.appCamera.orthoBlend, 0.65, 1e-12);
}

// A radius of 0 or a box without size counts as empty and is replaced by the global value. A
// centre passed along with an empty radius is still taken as given, so the selection gets radius
// 42 at x = 9.
TEST_F(OperationsTest, EmptyBoundsTakeTheGlobalOnes) {
    ops.haveGlobal = true;
    ops.globalRadius = 42.0;
    ops.globalCenter = Vector3(1, 2, 3);
    ops.globalBox = OrientedBox(Vector3(1, 2, 3), Vector3(5, 6, 7));
    ops.SetSelectionSphere(0.0, Vector3(9, 9, 9));
    EXPECT_EQ(ops.GetApplicationParameters().selectionRadius, 42.0);
    EXPECT_EQ(ops.GetApplicationParameters().selectionCenter.x, 9.0);
    ops.SetSceneBox(OrientedBox(Vector3(), Vector3(0, 0, 0)), Vector3(4, 4, 4));
    EXPECT_EQ(ops.GetApplicationParameters().sceneBox.HalfSizes().z, 7.0);
    // A radius above 0 is kept as it is.
    ops.SetSceneSphere(3.0, Vector3(1, 1, 1));
    EXPECT_EQ(ops.GetApplicationParameters().sceneRadius, 3.0);
    ops.UseSelectionSphereAsScene();
    EXPECT_EQ(ops.GetApplicationParameters().sceneRadius, 42.0);

    // A bounds override moves the pivot when the tool selection sensitivity is on.
    ops.SetBoundsOverride(5.0, Vector3(3, 3, 3));
    EXPECT_TRUE(ops.HasBoundsOverride());
    EXPECT_EQ(ops.appCamera.pivot.x, 3.0);
    ops.UpdateSceneBounds();
    EXPECT_EQ(ops.GetApplicationParameters().sceneRadius, 5.0);
    ops.ClearBoundsOverride();
    EXPECT_FALSE(ops.HasBoundsOverride());
    EXPECT_EQ(ops.GetApplicationParameters().overrideRadius, 0.0);
    ops.UpdateSceneBounds();
    EXPECT_EQ(ops.GetApplicationParameters().sceneRadius, 42.0);
}

// The scene is a sphere of radius 1 at the origin, and it counts as outside only when the whole
// sphere is beyond a plane of the view. Its centre lying outside is not enough.
TEST_F(OperationsTest, SceneOutsideView) {
    ops.haveGlobal = true;
    ops.globalRadius = 1.0;
    ops.globalCenter = Vector3(0, 0, 0);
    const CameraParameters towards =
        MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    EXPECT_FALSE(ops.IsSceneOutsideView(towards));
    // Looking away: rejected by the near plane.
    const CameraParameters away =
        MakeCamera(Vector3(0, -10, 0), Vector3(0, -20, 0), Vector3(0, 0, 1));
    EXPECT_TRUE(ops.IsSceneOutsideView(away));
    // Looking past it to the side, far beyond the 30-degree half-angle.
    const CameraParameters aside =
        MakeCamera(Vector3(0, -10, 0), Vector3(100, -9, 0), Vector3(0, 0, 1));
    EXPECT_TRUE(ops.IsSceneOutsideView(aside));
    // Orthographic, 4 x 3 volume, scene 3 units to the right: outside; 2.5: touching.
    CameraParameters ortho = MakeCamera(Vector3(3.5, -10, 0), Vector3(3.5, 0, 0), Vector3(0, 0, 1));
    // With a volume 4 wide, the sphere is out of view once its centre is more than 2 + 1 = 3 from
    // the view axis. The offset of 3.5 is beyond that, and 2.5 is not.
    ortho.projection = 1;
    EXPECT_TRUE(ops.IsSceneOutsideView(ortho));
    // Eye and centre move together, so the view direction stays the same and just the sideways
    // offset changes.
    ortho.eye.x = ortho.center.x = 2.5;
    EXPECT_FALSE(ops.IsSceneOutsideView(ortho));
}

// The result says whether the camera is in perspective afterwards, so a camera that already is
// gives true. A refusal must leave the projection as it was.
TEST_F(OperationsTest, RestorePerspective) {
    EXPECT_TRUE(ops.RestorePerspective()); // already perspective
    ops.appCamera.projection = 1;
    ops.GetApplicationParameters().allowProjectionChange = false;
    EXPECT_FALSE(ops.RestorePerspective());
    EXPECT_EQ(ops.appCamera.projection, 1);
    ops.GetApplicationParameters().allowProjectionChange = true;
    ops.GetApplicationParameters().animateProjection = true;
    EXPECT_TRUE(ops.RestorePerspective());
    EXPECT_EQ(ops.appCamera.projection, 0);
    // The projection changes at once, but with animation on the blend starts just below 1 and is
    // left for later updates to bring down.
    EXPECT_EQ(ops.appCamera.orthoBlend, 0.9999998807907104);
}

// The eye is at y = -10 looking along +y. A pivot at y = -15 lies 5 behind it and is put 5 in
// front, at y = -5. The scene centre at y = 5 is farther away, at depth 15, so the view centre
// goes there.
TEST_F(OperationsTest, CenterPivotInView) {
    ops.haveGlobal = true;
    ops.globalCenter = Vector3(0, 5, 0);
    // A visible pivot stays.
    EXPECT_FALSE(ops.CenterPivotInView());
    // A pivot behind the eye comes onto the view axis at the same distance.
    ops.appCamera.pivot = Vector3(0, -15, 0);
    EXPECT_TRUE(ops.CenterPivotInView());
    EXPECT_NEAR(ops.appCamera.pivot.y, -5.0, 1e-12);
    EXPECT_NEAR(ops.appCamera.pivot.x, 0.0, 1e-12);
    // The scene centre lies beyond the new pivot: the centre moves to the scene's depth.
    EXPECT_NEAR(ops.appCamera.center.y, 5.0, 1e-12);
}

// Removes from v the part along the axis and scales the rest to length 1, as (0, 0, 3) becoming
// (0, 0, 1) shows. If nothing is left because v is parallel to the axis, a fixed direction
// perpendicular to the axis is used. The result can be the zero vector when no such direction
// fits, so a caller cannot count on a unit vector.
TEST(MakePerpendicular, Cases) {
    struct Case {
        Vector3 v, axis, expected;
    } cases[] = {
        {{0, 0, 3}, {0, 1, 0}, {0, 0, 1}}, // already perpendicular
        {{0, 1, 1}, {0, 1, 0}, {0, 0, 1}}, // projection removed
        {{0, 2, 0}, {0, 1, 0}, {1, 0, 0}}, // parallel: first candidate perpendicular
        {{3, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, // no candidate fits (0,1,-1) is not listed
    };
    for (const Case& c : cases) {
        const Vector3 r = CameraOperations::MakePerpendicular(c.v, c.axis);
        EXPECT_NEAR(r.x, c.expected.x, 1e-12);
        EXPECT_NEAR(r.y, c.expected.y, 1e-12);
        EXPECT_NEAR(r.z, c.expected.z, 1e-12);
    }
}

} // namespace camera_operations_test
