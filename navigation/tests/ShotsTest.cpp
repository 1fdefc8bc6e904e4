/*
 * Runs camera shots against a fake CameraOperations and compares the cameras they write with
 * positions worked out by hand. Some tests start a shot through ops, whose Update takes absolute
 * time, and read the result from ops.appCamera. Others own a Shot, call Begin where it needs a
 * start camera, and pass time steps to its Update together with a camera to fill in. In both
 * routes an update writes the camera for the time already reached and then advances, so seeing the
 * camera at time t takes one more update after t is reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "NavSupport.h"
#include "svnavui/Core/animation/CameraPath.h"
#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/KeyframeShots.h"
#include "svnavui/Core/animation/MotionShots.h"
#include "svnavui/Core/animation/ViewAlignShots.h"

namespace shots_test {

using namespace Orbitra;
using navtest::MakeCamera;

namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const Vector3& v, const Vector3& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// A world with z up and y to the front; the camera stands 10 units in front of the origin.
class ShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // World and local frames are equal, so shots that use either give the same numbers. Front
        // x up = (0, 1, 0) x (0, 0, 1) = (1, 0, 0), which makes +x the right-hand side in the
        // expected positions below.
        ApplicationParameters& p = ops.GetApplicationParameters();
        p.worldUp = p.localUp = Vector3(0, 0, 1);
        p.worldFront = p.localFront = Vector3(0, 1, 0);
        ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    }
    // Plays the current shot to its end in steps of dt; returns the frames it took.
    int Play(double dt) {
        int frames = 0;
        double time = 0.0;
        // Time starts again at 0 on each call. This first update is not counted, so a shot that
        // finishes in it gives 0 frames.
        ops.Update(time);
        // The cap stops a shot that never ends from hanging the test run; the caller's checks then
        // fail instead.
        while (ops.IsShotActive() && frames < 100000) {
            time += dt;
            ops.Update(time);
            ++frames;
        }
        return frames;
    }
    // The camera a shot writes at elapsed time t, stepping it directly.
    CameraParameters At(Shot& shot, double t) {
        CameraParameters c = ops.appCamera;
        shot.Update(t - shot.ElapsedTime(), c); // Update writes the camera of the time before
        // A step of zero writes the camera at t without moving the clock, so At can be called
        // again later with a larger t.
        shot.Update(0.0, c);
        return c;
    }
    const CameraParameters& Camera() const { return ops.appCamera; }
    // Holds appCamera, which shots started through ops read and write, and the separate current
    // camera, which a Shot's Begin takes as its start.
    navtest::FakeCameraOperations ops;
};

} // namespace

TEST_F(ShotTest, TrackWithTheAnchorHalfWay) {
    TrackShotParameters p{0, 1, 2.0, 10.0, false};
    TrackShot shot(p);
    // No ops.Update has run here to refresh the current camera, so it is set by hand before Begin
    // reads it.
    ops.GetCurrentCamera() = ops.appCamera;
    shot.Begin(&ops);
    // Update overwrites this copy. The shot works from what Begin captured, so ops.appCamera stays
    // untouched for the second half of the test.
    CameraParameters c = ops.appCamera;
    EXPECT_TRUE(shot.Update(1.0, c)); // t = 0: 5 units back along the motion (right is +x)
    ExpectNear(c.eye, Vector3(-5, -10, 0));
    EXPECT_TRUE(shot.Update(1.0, c)); // t = 1 (p = 0.5): the start camera
    ExpectNear(c.eye, Vector3(0, -10, 0));
    EXPECT_FALSE(shot.Update(1.0, c)); // t = 2: the end
    ExpectNear(c.eye, Vector3(5, -10, 0));
    ExpectNear(c.center, Vector3(5, 0, 0)); // the view direction stays
    EXPECT_EQ(shot.Progress(), 1.0);
    // Looking at the centre instead.
    TrackShot looking(TrackShotParameters{2, 0, 1.0, 4.0, true});
    looking.Begin(&ops);
    CameraParameters d = ops.appCamera;
    // The first call writes t = 0 and moves the clock to the full second; the second call writes
    // the end, 4 units closer: -10 + 4 = -6.
    looking.Update(1.0, d);
    looking.Update(1.0, d);
    ExpectNear(d.eye, Vector3(0, -6, 0));
    ExpectNear(d.center, Vector3(0, 0, 0));
}

// With no duration there is no fraction of time to compute, so the very first update has to write
// the end camera, 2 units further back than -10, and finish.
TEST_F(ShotTest, DurationZeroWritesTheEndCamera) {
    ops.StartTrackShot(TrackShotParameters{3, 0, 0.0, 2.0, false});
    ops.Update(0.0);
    EXPECT_FALSE(ops.IsShotActive());
    ExpectNear(Camera().eye, Vector3(0, -12, 0));
}

// Kind 4 for a track shot and kind 3 for an orbit are outside the accepted values. Such a shot
// ends on its first update, and the camera must stay the same in full, not just the eye.
TEST_F(ShotTest, OutOfRangeValuesEndWithoutTouchingTheCamera) {
    const CameraParameters before = Camera();
    ops.StartTrackShot(TrackShotParameters{4, 0, 1.0, 2.0, false});
    ops.Update(0.5);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
    ops.StartOrbitShot(OrbitShotParameters{3, 1.0, 10, 10});
    ops.Update(1.0);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
}

TEST_F(ShotTest, OrthographicZoomStopsShortOfThePivot) {
    ops.appCamera.projection = 1;
    // A zoom by the whole distance would bring the eye onto the pivot and shrink the orthographic
    // width to zero. The shot leaves a fraction kEpsilon of the starting distance of 10, which
    // keeps the width positive.
    ops.StartZoomShot(ZoomShotParameters{0, 0, 1.0, 1.0});
    Play(0.1);
    EXPECT_NEAR((Camera().pivot - Camera().eye).Length(), 10 * kEpsilon, 1e-12);
    EXPECT_GT(Camera().orthoWidth, 0.0);
    // In perspective the eye reaches the pivot; the centre is pushed just ahead of it.
    ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    ops.StartZoomShot(ZoomShotParameters{0, 0, 1.0, 1.0});
    Play(0.1);
    ExpectNear(Camera().eye, Vector3(0, 0, 0), 1e-12);
    // Eye and centre would otherwise coincide and lose the view direction. The centre lands
    // kEpsilon along +y, the direction the camera was looking.
    ExpectNear(Camera().center, Vector3(0, kEpsilon, 0), 1e-15);
}

TEST_F(ShotTest, ZoomAndCraneStayFiniteWhenTheEyeSitsOnThePivot) {
    // Eye on the pivot and the centre: the orthographic ratio has no start length.
    ops.appCamera.pivot = ops.appCamera.eye;
    ops.StartZoomShot(ZoomShotParameters{1, 0, 1.0, 0.5});
    Play(0.1);
    EXPECT_TRUE(IsUsableCamera(Camera()));
    // With a pivot distance of zero there is no ratio to scale by, so the width keeps its starting
    // value of 4.
    EXPECT_EQ(Camera().orthoWidth, 4.0);

    ZoomShot zoom(ZoomShotParameters{0, 0, 1.0, 0.5});
    CraneShot crane(CraneShotParameters{1, 0, 1.0, 2.0, 0.0, 1.0, false});
    // Eye and centre coincide as well now, which leaves neither a view direction nor a length to
    // divide by.
    ops.GetCurrentCamera() = MakeCamera(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 0, 1));
    // Both shots are stepped directly so that the second update writes t = 0.5, the middle of the
    // motion. A division by a zero length would show up there as NaN or infinity.
    for (Shot* shot : {static_cast<Shot*>(&zoom), static_cast<Shot*>(&crane)}) {
        shot->Begin(&ops);
        CameraParameters c = ops.GetCurrentCamera();
        shot->Update(0.5, c);
        shot->Update(0.5, c);
        EXPECT_TRUE(std::isfinite(c.orthoWidth));
        EXPECT_TRUE(std::isfinite(c.eye.x) && std::isfinite(c.center.z));
    }
}

// The eye sits on the world up axis through the pivot, so turning about that axis would leave it
// at (0, 0, 10). The shot must fall back on the camera's own up to move at all.
TEST_F(ShotTest, OrbitLookingDownTheWorldUpTurnsAboutTheStartUp) {
    ops.appCamera = MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    ops.StartOrbitShot(OrbitShotParameters{0, 1.0, 90.0, 0.0});
    Play(0.25);
    // Turned a quarter about the start up (y): the eye lies on the x axis.
    EXPECT_NEAR(std::fabs(Camera().eye.x), 10.0, 1e-9);
    EXPECT_NEAR(Camera().eye.z, 0.0, 1e-9);
}

TEST_F(ShotTest, CraneKeepsTheCentreOrTheViewDirection) {
    // The depth works out as 0.5 x 4 = 2, so the eye goes from -10 to -12 while it rises by 4. The
    // last flag keeps the camera looking at the centre.
    ops.StartCraneShot(CraneShotParameters{1, 0, 1.0, 4.0, 0.0, 0.5, true});
    Play(0.25);
    ExpectNear(Camera().center, Vector3(0, 0, 0));
    ExpectNear(Camera().pivot, Vector3(0, 0, 0));
    // Up: backed away by the depth and risen by the vertical distance.
    ExpectNear(Camera().eye, Vector3(0, -12, 4));
    // The first crane left the camera displaced, so it is put back before the second one to keep
    // the expected numbers independent.
    ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    ops.StartCraneShot(CraneShotParameters{0, 0, 1.0, 4.0, 0.0, 0.5, false});
    Play(0.25);
    // Down: dropped 4 and moved forward 2, still looking along +y.
    ExpectNear(Camera().eye, Vector3(0, -8, -4));
    ExpectNear((Camera().center - Camera().eye).Normalized(), Vector3(0, 1, 0));
}

TEST_F(ShotTest, SpinKeepsTheEyeAndPutsTheCentreOneUnitAhead) {
    ops.StartSpinShot(SpinShotParameters{0, 0, 1.0, 90.0});
    Play(0.1);
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
    EXPECT_NEAR((Camera().center - Camera().eye).Length(), 1.0, 1e-12);
    // After a 90 degree spin the view is perpendicular to the old direction +y, so the dot product
    // is 0 whichever way it turned.
    EXPECT_NEAR((Camera().center - Camera().eye).Dot(Vector3(0, 1, 0)), 0.0, 1e-12);
    // The pivot follows the centre. Left at the origin, it would no longer lie on the line of
    // sight.
    ExpectNear(Camera().pivot, Camera().center);
}

TEST_F(ShotTest, LookShotTurnsTheOtherWayUpsideDown) {
    LookShot upright(LookShotParameters{0, 1.0, 30.0, 0.0});
    ops.GetCurrentCamera() = ops.appCamera;
    upright.Begin(&ops);
    const CameraParameters a = At(upright, 1.0);
    // Turning over the current camera alone is enough, because Begin takes the start up vector
    // from there and not from appCamera.
    ops.GetCurrentCamera().up = Vector3(0, 0, -1);
    LookShot flipped(LookShotParameters{0, 1.0, 30.0, 0.0});
    flipped.Begin(&ops);
    const CameraParameters b = At(flipped, 1.0);
    // The same 30 degrees must lead to mirrored sides, so that a turn looks the same on screen
    // when the camera hangs upside down.
    EXPECT_NEAR(a.center.x, -b.center.x, 1e-12);
    // Without this check two shots that did not turn at all would pass the mirror test, since 0
    // equals -0.
    EXPECT_NE(a.center.x, 0.0);
    ExpectNear(a.eye, Vector3(0, -10, 0));
}

TEST_F(ShotTest, TopViewHasTheWorldFrontUp) {
    ViewAlignShotParameters p{};
    // The flags add or subtract frame axes to give the side the eye ends up on: addUp puts it on
    // +z, subtractFront on -y.
    p.addUp = true;
    p.duration = 0.5;
    ops.StartViewAlignShot(p);
    Play(0.05);
    // Looking straight down at the pivot from its former distance.
    ExpectNear(Camera().eye, Vector3(0, 0, 10));
    // The world up is parallel to this view and cannot serve as the camera's up, so the world
    // front takes its place.
    ExpectNear(Camera().up.Normalized(), Vector3(0, 1, 0));
}

TEST_F(ShotTest, ViewAlignKeepsAnAxisUpWhenAlreadyAligned) {
    ops.appCamera.up = Vector3(1, 0, 0); // rolled onto a frame axis
    ViewAlignShotParameters p{};
    p.subtractFront = true; // the view the camera already has
    p.duration = 0.5;
    // The view direction does not change, and x is a frame axis at right angles to it. The roll
    // must therefore be kept and not reset to the world up.
    ops.StartViewAlignShot(p);
    Play(0.05);
    ExpectNear(Camera().up.Normalized(), Vector3(1, 0, 0));
}

TEST_F(ShotTest, ViewAlignRollNinety) {
    ViewAlignShotParameters p{};
    p.subtractFront = true;
    p.duration = 0.5;
    p.rollAngle = 90.0;
    ops.StartViewAlignShot(p);
    Play(0.05);
    ExpectNear((Camera().center - Camera().eye).Normalized(), Vector3(0, 1, 0));
    // Rolling z by 90 degrees about the view direction gives +x or -x; the absolute value leaves
    // the sense of the roll open.
    EXPECT_NEAR(std::fabs(Camera().up.Normalized().x), 1.0, 1e-9);
}

TEST_F(ShotTest, ViewAlignWithoutFittingKeepsThePivotDistance) {
    // The pivot is moved off the centre, 6 units ahead of the eye, so that the test can tell the
    // pivot distance from the distance to the centre, which is 10.
    ops.appCamera.pivot = Vector3(0, -4, 0);
    ViewAlignShotParameters p{};
    p.addRight = true;
    p.duration = 1.0;
    ops.StartViewAlignShot(p);
    double time = 0.0;
    ops.Update(time);
    while (ops.IsShotActive()) {
        time += 0.1;
        ops.Update(time);
        // Checked during the motion and not just at the end. A straight line between the two eye
        // positions would cut the corner and come as close as 6 x cos 45 = 4.24 units half-way.
        EXPECT_NEAR((Camera().pivot - Camera().eye).Length(), 6.0, 1e-9);
    }
}

TEST_F(ShotTest, ViewAlignFittingTheSceneReachesTheFittedDistance) {
    ops.haveGlobal = true;
    ops.globalRadius = 2.0;
    ops.globalCenter = Vector3(0, 0, 0);
    ViewAlignShotParameters p{};
    p.subtractFront = true;
    p.fitScene = true;
    p.duration = 0.5;
    ops.StartViewAlignShot(p);
    Play(0.05);
    // The edge of a view cone with a half angle of 22.5 degrees touches a sphere of radius 2 at a
    // distance of 2 / sin 22.5 = 5.23. The sine is right here because the edge is tangent to the
    // sphere.
    EXPECT_NEAR((Camera().center - Camera().eye).Length(), 2.0 / std::sin(22.5 * kPi / 180), 1e-9);
}

TEST_F(ShotTest, DelayedEaseHoldsTheTarget) {
    TransitionShotParameters p;
    p.camera = MakeCamera(Vector3(10, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    // The motion takes 0.5 x 2.0 = 1 second; for the second that remains the shot stays active and
    // holds the target.
    p.completeFraction = 0.5;
    p.duration = 2.0;
    ops.StartTransitionShot(p);
    // Each update writes the camera of the elapsed time reached by the updates before it.
    ops.Update(1.0);
    ops.Update(1.0);
    ExpectNear(Camera().eye, Vector3(10, 0, 0));
    ops.Update(1.5);
    ops.Update(1.5);
    ExpectNear(Camera().eye, Vector3(10, 0, 0));
    EXPECT_TRUE(ops.IsShotActive());
    // The first of these two calls still writes t = 1.5 and only moves the clock past the end; the
    // second one finishes the shot.
    ops.Update(2.1);
    ops.Update(2.1);
    EXPECT_FALSE(ops.IsShotActive());
    // Half-way through the motion (a quarter of the duration) the view has turned 45 degrees.
    ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    TransitionShot shot(p);
    ops.GetCurrentCamera() = ops.appCamera;
    shot.Begin(&ops);
    // The eye swings from -y to +x, so half-way it must lie along (1, -1, 0). Both vectors are
    // normalised, which makes the check one of direction alone.
    const CameraParameters mid = At(shot, 0.5);
    EXPECT_NEAR(mid.eye.Normalized().Dot(Vector3(1, -1, 0).Normalized()), 1.0, 1e-9);
}

TEST_F(ShotTest, ClosestViewAlignSnapsOnlyNearACandidate) {
    ClosestViewAlignShotParameters p{false, false, 0.1};
    // 20 degrees off the front view: 1 - cos 20 = 0.06, beyond 0.2 sigma = 0.02.
    const double a = 20 * kPi / 180;
    ops.appCamera = MakeCamera(Vector3(10 * std::sin(a), -10 * std::cos(a), 0), Vector3(0, 0, 0),
                               Vector3(0, 0, 1));
    const CameraParameters before = Camera();
    ops.StartClosestViewAlignShot(p);
    ops.Update(0.1);
    // Outside the threshold the shot writes nothing different, yet it goes on running, so it has
    // to be stopped by hand.
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
    ops.EndShot();
    // 5 degrees off: 1 - cos 5 = 0.0038, inside; snapped fully onto the front view.
    const double b = 5 * kPi / 180;
    ops.appCamera = MakeCamera(Vector3(10 * std::sin(b), -10 * std::cos(b), 0), Vector3(0, 0, 0),
                               Vector3(0, 0, 1));
    ops.StartClosestViewAlignShot(p);
    // A single update is enough, as the alignment depends on the camera's present direction and
    // not on elapsed time.
    ops.Update(0.2);
    ExpectNear((Camera().center - Camera().eye).Normalized(), Vector3(0, 1, 0));
    EXPECT_TRUE(ops.IsShotActive()); // it never ends by itself
    ops.EndShot();
}

TEST_F(ShotTest, KeyframeBlend) {
    KeyframeList list;
    list.cameras = {MakeCamera(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)),
                    MakeCamera(Vector3(4, 0, 0), Vector3(4, 1, 0), Vector3(0, 0, 1)),
                    MakeCamera(Vector3(4, 8, 0), Vector3(4, 9, 0), Vector3(0, 0, 1))};
    // Times are fractions of the duration: 0.5 x 4 s puts the second key frame at 2 s.
    list.times = {0.0, 0.5, 1.0};
    list.duration = 4.0;
    KeyframeShot shot(list);
    CameraParameters c = ops.appCamera;
    shot.Update(1.0, c); // t = 0
    ExpectNear(c.eye, Vector3(0, 0, 0));
    // The blend within a leg is (0.25 - 0) / (0.5 - 0) = 0.5, which gives x = 2 between 0 and 4.
    shot.Update(1.0, c); // t = 1, p = 0.25: half-way between the first two
    ExpectNear(c.eye, Vector3(2, 0, 0));
    shot.Update(1.0, c); // t = 2: exactly the second
    ExpectNear(c.eye, Vector3(4, 0, 0));
    shot.Update(1.0, c); // t = 3: linear pace, half-way on the last leg
    ExpectNear(c.eye, Vector3(4, 4, 0));
    EXPECT_FALSE(shot.Update(1.0, c));
    ExpectNear(c.eye, Vector3(4, 8, 0));
    // Without times the key frames are spaced evenly.
    list.times.clear();
    // Three cameras without times fall at 0, 0.5 and 1, the same table as before, so the second
    // update must again give x = 2.
    KeyframeShot even(list);
    CameraParameters e = ops.appCamera;
    even.Update(1.0, e);
    even.Update(1.0, e);
    ExpectNear(e.eye, Vector3(2, 0, 0));
}

TEST_F(ShotTest, KeyframeBracketStaysInsideTheTable) {
    KeyframeList list;
    list.cameras = {MakeCamera(Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 0, 1)),
                    MakeCamera(Vector3(2, 0, 0), Vector3(2, 1, 0), Vector3(0, 0, 1))};
    list.times = {0.5, 0.9}; // neither starts at 0 nor ends at 1
    list.duration = 1.0;
    KeyframeShot shot(list);
    CameraParameters c = ops.appCamera;
    // Twelve steps of 0.1 write times from 0 to about 1.1. That covers the stretch before the
    // first key at 0.5, the one after the last at 0.9 and updates past the end, all of which must
    // stay between the two cameras.
    for (int i = 0; i < 12; ++i) {
        shot.Update(0.1, c);
        EXPECT_TRUE(IsUsableCamera(c));
        EXPECT_GE(c.eye.x, 1.0);
        EXPECT_LE(c.eye.x, 2.0);
    }
    ExpectNear(c.eye, Vector3(2, 0, 0));
    KeyframeList single;
    // A single key frame has no neighbour to blend with, so its camera applies even at times
    // before its own.
    single.cameras = {list.cameras[0]};
    single.times = {1.0};
    single.duration = 1.0;
    KeyframeShot one(single);
    CameraParameters d = ops.appCamera;
    one.Update(0.5, d);
    one.Update(0.6, d);
    ExpectNear(d.eye, Vector3(1, 0, 0));
    // An empty list has no camera to write; the first update reports the end.
    KeyframeShot none(KeyframeList{});
    EXPECT_FALSE(none.Update(0.1, d));
}

namespace {

// A path along x at one unit per second; key frame i arrives at time 2i.
class LinePath : public CameraPath {
public:
    double ArrivalTime(int index) const override { return 2.0 * index; }
    // A section lasts 2 s of motion, plus 0.5 s of standing still when the waiting time is asked
    // for.
    double KeyframeTime(int, bool withWaiting) const override { return withWaiting ? 2.5 : 2.0; }
    double TotalDuration() const override { return 8.0; }
    bool GetCameraAt(Vector3& eye, Vector3& direction, Vector3& up, double t) const override {
        // Times past the end stay on the last point of the path.
        t = std::min(t, TotalDuration());
        eye = Vector3(t, 0, 0);
        // The length is 2 on purpose, not 1: the centre expected below, (4, 2, 0), shows that the
        // shot adds the direction to the eye without normalising it.
        direction = Vector3(0, 2, 0);
        up = Vector3(0, 0, 1);
        return true;
    }
};

} // namespace

TEST_F(ShotTest, PathKeyframeShotStartsAtItsSection) {
    PathKeyframeShotParameters p;
    p.path = std::make_shared<LinePath>();
    // Key frame 2 arrives at 2.0 x 2 = 4 s, and at one unit per second that is x = 4.
    p.keyframe = 2;
    ops.StartPathKeyframeShot(p);
    ops.Update(0.0);
    ExpectNear(Camera().eye, Vector3(4, 0, 0));
    ExpectNear(Camera().center, Vector3(4, 2, 0));
    ExpectNear(Camera().pivot, Camera().center);
    const int frames = Play(0.5);
    // Five steps of 0.5 bring the clock to 2.5 s, and a sixth update is needed to write that time
    // and end the shot.
    EXPECT_EQ(frames, 6); // 2.5 s of section with its waiting time
    // An empty path ends at once with the camera unchanged.
    const CameraParameters before = Camera();
    p.path = std::make_shared<CameraPath>();
    ops.StartPathKeyframeShot(p);
    ops.Update(10.0);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
}

TEST_F(ShotTest, CenterShotReachesTheTargetHalfWay) {
    ops.StartCenterShot(CenterShotParameters{Vector3(3, 5, 2), 0.5, 2.0});
    ops.Update(1.0);
    ops.Update(1.0);
    ExpectNear(Camera().center, Vector3(3, 5, 2));
    // The centre moves by (3, 5, 2). The 5 along the view is not passed on to the eye, so the
    // distance between them grows from 10 to 15.
    ExpectNear(Camera().eye, Vector3(3, -10, 2)); // moved in the view plane only
    EXPECT_TRUE(ops.IsShotActive());
}

TEST_F(ShotTest, PanZoomKeepsTheOrthographicSize) {
    ops.appCamera.projection = 1;
    ops.StartPanZoomShot(PanZoomShotParameters{0, 1.0, 2.0, 1.0, 3.0});
    Play(0.1);
    // Moving 3 units towards the centre must not rescale an orthographic view, unlike the zoom
    // rectangle shot below.
    EXPECT_EQ(Camera().orthoWidth, 4.0);
    EXPECT_EQ(Camera().orthoHeight, 3.0);
    ExpectNear(Camera().eye, Vector3(2, -7, 1));
    // A camera whose eye and centre coincide: ended at once, unchanged.
    ops.appCamera.center = ops.appCamera.eye;
    const CameraParameters before = Camera();
    ops.StartPanZoomShot(PanZoomShotParameters{0, 1.0, 2.0, 1.0, 30.0});
    ops.Update(5.0);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
}

TEST_F(ShotTest, ZoomRectKeepsTheCentreOneUnitAheadUntilTheEnd) {
    ops.StartZoomRectShot(ZoomRectShotParameters{0, 1.0, 1.0, 0.0, 5.0});
    double time = 0.0;
    ops.Update(time);
    while (ops.IsShotActive()) {
        // Ten additions of 0.1 come out just below 1.0, so the small tolerance is needed for that
        // frame to count as the last.
        const bool last = time + 0.1 >= 1.0 - 1e-12;
        time += 0.1;
        ops.Update(time);
        if (ops.IsShotActive() && !last) {
            EXPECT_NEAR((Camera().center - Camera().eye).Length(), 1.0, 1e-12);
        }
    }
    ExpectNear(Camera().eye, Vector3(1, -5, 0));
    // The end camera drops the one-unit rule and puts the centre back at its true depth, 5 units
    // ahead of the eye.
    ExpectNear(Camera().center, Vector3(1, 0, 0));
    EXPECT_NEAR(Camera().orthoWidth, 4.0 / 2.0, 1e-12); // pivot distance 10 -> 5
    // A vanishing orthographic volume ends at once without moving.
    ops.appCamera.projection = 1;
    ops.appCamera.orthoWidth = 1e-5;
    const CameraParameters before = Camera();
    ops.StartZoomRectShot(ZoomRectShotParameters{0, 1.0, 1.0, 1.0, 5.0});
    // The time carries on from the loop above, so the clock of ops does not run backwards.
    ops.Update(time + 0.1);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
}

TEST_F(ShotTest, LookAtEndsExactlyOnThePoint) {
    ops.StartLookAtShot(LookAtShotParameters{0, 0.75, Vector3(5, 5, 0), Vector3(1, 0, 0), 3.0});
    Play(0.1);
    // Tolerance 0: the end must be the given point itself, not the result of a blend that comes
    // close to it.
    ExpectNear(Camera().center, Vector3(5, 5, 0), 0.0);
    // The eye is the point plus distance times direction: (5, 5, 0) + 3 x (1, 0, 0).
    ExpectNear(Camera().eye, Vector3(8, 5, 0));
    ExpectNear(Camera().pivot, Vector3(5, 5, 0));
    // Already there: the shot ends at its first update.
    ops.StartLookAtShot(LookAtShotParameters{0, 0.75, Vector3(5, 5, 0), Vector3(1, 0, 0), 3.0});
    ops.Update(100.0);
    EXPECT_FALSE(ops.IsShotActive());
}

TEST_F(ShotTest, ProjectionTransition) {
    ops.GetApplicationParameters().animateProjection = true;
    ops.StartProjectionTransitionShot(ProjectionTransitionShotParameters{1.0, 1.0, 0});
    ops.Update(0.5);
    EXPECT_FALSE(ops.IsShotActive()); // already perspective
    ops.StartProjectionTransitionShot(ProjectionTransitionShotParameters{1.0, 1.0, 1});
    // The first update already switches the projection, while the blend starts at kEpsilon and
    // then climbs to 1 during the shot.
    ops.Update(1.0);
    EXPECT_EQ(Camera().projection, 1);
    EXPECT_NEAR(Camera().orthoBlend, kEpsilon, 1e-15);
    Play(0.1);
    EXPECT_EQ(Camera().orthoBlend, 1.0);
    // Without animated projection changes nothing is captured to animate: the camera stays.
    ops.GetApplicationParameters().animateProjection = false;
    ops.appCamera.projection = 0;
    const CameraParameters before = Camera();
    ops.StartProjectionTransitionShot(ProjectionTransitionShotParameters{1.0, 1.0, 1});
    ops.Update(3.0);
    EXPECT_FALSE(ops.IsShotActive());
    EXPECT_TRUE(IsSameCamera(&Camera(), &before));
}

TEST_F(ShotTest, FitSphereFramesTheSceneInHalfASecond) {
    ops.haveGlobal = true;
    ops.globalRadius = 1.0;
    ops.globalCenter = Vector3(0, 0, 0);
    ops.Update(0.0); // the framing starts from the camera last queried
    ops.FitGlobalBounds();
    EXPECT_TRUE(ops.IsShotActive());
    Play(0.1);
    EXPECT_FALSE(ops.IsShotActive());
    // A sphere of radius 1 fits at 1 / sin 22.5 = 2.61 units. The camera looks at the origin, so
    // the eye's length is that distance.
    EXPECT_NEAR(Camera().eye.Length(), 1.0 / std::sin(22.5 * kPi / 180), 1e-9);
}

TEST_F(ShotTest, AlignUpToWorld) {
    // Looking slightly down (a level view is perpendicular to the world up and refused).
    ops.appCamera = MakeCamera(Vector3(0, -10, 3), Vector3(0, 0, 0), Vector3(0.3, 0, 1));
    EXPECT_TRUE(ops.AlignUpToWorld(0.5));
    Play(0.1);
    // The 0.3 in the starting up vector is the roll to be removed. The view lies in the y-z plane,
    // so a level camera has no x part in its up.
    EXPECT_NEAR(Camera().up.Normalized().x, 0.0, 1e-9);
    // The world up itself would fail here: (0, 10, -3) . (0, 0, 1) = -3. The up written has to be
    // made perpendicular to the view.
    EXPECT_NEAR((Camera().center - Camera().eye).Dot(Camera().up), 0.0, 1e-9);
    ops.appCamera = MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_FALSE(ops.AlignUpToWorld(0.5)); // looking along the world up
}

TEST_F(ShotTest, FinalCameraIndependentOfTheTimeStep) {
    // A new kind of shot can be added to this list if it ends by itself. The closest-view shot
    // does not, and Play would run to its frame cap.
    const std::function<void(CameraOperations&)> starters[] = {
        [](CameraOperations& o) {
            o.StartTrackShot(TrackShotParameters{0, 1, 1.3, 5.0, true});
        },
        [](CameraOperations& o) {
            o.StartZoomShot(ZoomShotParameters{1, 2, 1.3, 0.4});
        },
        [](CameraOperations& o) {
            o.StartOrbitShot(OrbitShotParameters{1, 1.3, 70.0, 20.0});
        },
        [](CameraOperations& o) {
            o.StartCraneShot(CraneShotParameters{1, 1, 1.3, 3.0, 1.0, 0.5, false});
        },
        [](CameraOperations& o) {
            o.StartSpinShot(SpinShotParameters{1, 0, 1.3, 40.0});
        },
        [](CameraOperations& o) {
            o.StartLookShot(LookShotParameters{2, 1.3, 25.0, -10.0});
        },
        [](CameraOperations& o) {
            ViewAlignShotParameters p{};
            p.addUp = p.addFront = p.subtractRight = true;
            p.duration = 1.3;
            o.StartViewAlignShot(p);
        },
        [](CameraOperations& o) {
            TransitionShotParameters p;
            p.camera = MakeCamera(Vector3(3, 3, 3), Vector3(0, 1, 0), Vector3(0, 0, 1));
            p.completeFraction = 0.7;
            p.duration = 1.3;
            o.StartTransitionShot(p);
        },
        [](CameraOperations& o) {
            o.StartCenterShot(CenterShotParameters{{1, 2, 3}, 1.0, 1.3});
        },
        [](CameraOperations& o) {
            o.StartPanZoomShot(PanZoomShotParameters{1, 1.3, 1.0, -2.0, 3.0});
        },
        [](CameraOperations& o) {
            o.StartLookAtShot(LookAtShotParameters{0, 1.3, {2, 3, 1}, {0, -1, 1}, 4.0});
        },
        [](CameraOperations& o) {
            o.StartZoomRectShot(ZoomRectShotParameters{0, 1.3, 1.0, 0.5, 4.0});
        },
    };
    for (size_t i = 0; i < sizeof(starters) / sizeof(starters[0]); ++i) {
        CameraParameters finals[2];
        // The shots last 1.3 s, which is 39 steps of 1/30 but 187.2 steps of 1/144, so the last
        // update overshoots by a different amount in the two runs.
        const double steps[2] = {1.0 / 30.0, 1.0 / 144.0};
        for (int k = 0; k < 2; ++k) {
            ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
            starters[i](ops);
            Play(steps[k]);
            finals[k] = Camera();
        }
        // Exact equality is intended. The end camera has to follow from the start camera and the
        // parameters alone; anything summed up frame by frame would differ in the last digits. The
        // index printed tells which starter failed.
        EXPECT_EQ(finals[0].eye, finals[1].eye) << i;
        EXPECT_EQ(finals[0].center, finals[1].center) << i;
        EXPECT_EQ(finals[0].up, finals[1].up) << i;
        EXPECT_EQ(finals[0].pivot, finals[1].pivot) << i;
        EXPECT_EQ(finals[0].orthoWidth, finals[1].orthoWidth) << i;
    }
}

// The two opposite pairs matter most: their cross product is zero, so it gives no axis and one has
// to be chosen. They lie along x and y, so a fixed fallback axis that happens to be parallel to
// one of them is caught.
TEST(ShortestArc, TurnsAOntoB) {
    const Vector3 pairs[][2] = {{{0, 0, 1}, {1, 0, 0}},
                                {{0, 1, 0}, {0, 0, 1}},
                                {{1, 0, 0}, {-1, 0, 0}},
                                {{0, 1, 0}, {0, -1, 0}},
                                {{0.6, 0.8, 0}, {0, 0.6, 0.8}}};
    for (const auto& pair : pairs) {
        const Vector3 turned = ShortestArc(pair[0], pair[1]).Rotate(pair[0]);
        ExpectNear(turned, pair[1], 1e-12);
    }
}

} // namespace shots_test
