/*
 * Checks each camera operation by what it does to the camera of the fake application. A test sets
 * parameters, begins an operation by its index, feeds it pointer positions or device input and
 * calls Update, which writes the result back to the application camera that the test reads. Update
 * takes a point in time, not a step, so the times passed to it must grow. The expected values are
 * worked out from the fixture's view of 1000 x 500 pixels and a camera ten units from its pivot,
 * so a change to either alters the numbers in many tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NavSupport.h"
#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/operations/CombinedOperation.h"
#include "svnavui/Core/operations/FlyOperation.h"
#include "svnavui/Core/operations/HeightOperation.h"
#include "svnavui/Core/operations/OperationFactory.h"
#include "svnavui/Core/operations/RollOperation.h"
#include "svnavui/Core/operations/ZoomOperation.h"

namespace operations_test {

using namespace Orbitra;
using navtest::MakeCamera;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The values are what counts: they are the indices given to the operations and the numbers in the
// log, where "update 4" is Dolly. Index 12, used as a bare number in some tests, stands for the
// active operations together and has no operation of its own.
enum Index {
    Pan = 0,
    Orbit = 1,
    Look = 2,
    Fly = 3,
    Dolly = 4,
    Zoom = 5,
    Zoom2D = 6,
    Height = 7,
    Slide = 8,
    Roll = 9,
    Mouse3D = 10
};

// A view of 1000 x 500 pixels in a world with z up and y to the front; the camera stands
// 10 units in front of the origin looking at it.
class OperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationParameters& p = ops.GetApplicationParameters();
        p.worldUp = p.localUp = Vector3(0, 0, 1);
        p.worldFront = p.localFront = Vector3(0, 1, 0);
        // With this size a tenth of the view is 100 pixels across but only 50 down, which tells
        // the two axes apart in the expected values.
        p.viewportWidth = 1000;
        p.viewportHeight = 500;
        ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    }
    // One frame with the pointer at (x, y) (operation coordinates).
    void Frame(int index, int x, int y, double dt = 0.02) {
        ops.SetOperationPosition(x, y, index);
        time += dt;
        ops.Update(time);
    }
    // Refers to the live application camera, which the next update overwrites; a test that needs
    // the earlier state has to copy it.
    const CameraParameters& Camera() const { return ops.appCamera; }

    navtest::FakeCameraOperations ops;
    double time = 0.0;
};

void ExpectNear(const Vector3& v, const Vector3& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Turns the notices into one list of texts, so that a single comparison checks both which
// operations were stepped and in what order.
class Log : public OperationObserver {
public:
    void OnOperationBegin(int index, const CameraParameters&) override {
        entries.push_back("begin " + std::to_string(index));
    }
    void OnOperationUpdate(int index, double, const CameraParameters&) override {
        entries.push_back("update " + std::to_string(index));
    }
    void OnOperationEnd(int index) override { entries.push_back("end " + std::to_string(index)); }
    std::vector<std::string> entries;
};

// A shot that leaves the camera alone and only notes whether the pan operation's pointer move is
// still pending when the shot is updated.
class LoggingShot : public Shot {
public:
    LoggingShot(Log& log, CameraOperations& ops) : m_log(log), m_ops(ops) {}
    void Begin(CameraOperations*) override {}
    bool Update(double, CameraParameters&) override {
        // Previous and current position differ only until the move is committed. The pan must
        // therefore be active and have moved, or the entry reads "committed" whatever the order
        // was.
        const Operation* pan = m_ops.GetOperation(0);
        m_log.entries.push_back(pan && pan->PreviousX() != pan->CurrentX() ? "shot (uncommitted)"
                                                                           : "shot (committed)");
        return true;
    }

private:
    Log& m_log;
    CameraOperations& m_ops;
};

} // namespace

TEST(OperationFactory, KnownTypesOnly) {
    for (int type = 0; type <= 10; ++type) {
        Operation* op = CreateOperation(type);
        EXPECT_NE(op, nullptr) << type;
        // Deleting a null pointer does nothing, so a type that fails the check above does not stop
        // the loop.
        delete op;
    }
    EXPECT_EQ(CreateOperation(11), nullptr);
    EXPECT_EQ(CreateOperation(12), nullptr);
    EXPECT_EQ(CreateOperation(-1), nullptr);
}

TEST_F(OperationTest, UpdateStepsOperationsInOrderThenTheShotThenCommits) {
    Log log;
    ops.AddOperationObserver(&log);
    // Begun as 8, 4, 0 on purpose: the log below shows 0, 4, 8, so the steps follow the index and
    // not the order of beginning.
    ASSERT_TRUE(ops.BeginOperation(Slide, 100, 100));
    ASSERT_TRUE(ops.BeginOperation(Dolly, 100, 100));
    ASSERT_TRUE(ops.BeginOperation(Pan, 100, 100));
    EXPECT_TRUE(ops.IsOperationActive(12));
    ops.BeginShot(new LoggingShot(log, ops));
    // Drops the begin entries, which leaves the comparison with those of one update alone.
    log.entries.clear();
    ops.SetOperationPosition(110, 100, 12);
    ops.Update(0.1);
    const std::vector<std::string> expected = {"update 0", "update 4", "update 8",
                                               "shot (uncommitted)"};
    EXPECT_EQ(log.entries, expected);
    // The previous position has caught up, although the shot still saw the old one: the commit is
    // the last step of the update.
    EXPECT_EQ(ops.GetOperation(Pan)->PreviousX(), 110);
    ops.EndShot();
    log.entries.clear();
    ops.EndOperation(12);
    const std::vector<std::string> ends = {"end 0", "end 4", "end 8"};
    EXPECT_EQ(log.entries, ends);
    EXPECT_FALSE(ops.IsOperationActive(12));
    // The log is a local of this test, while the operations belong to the fixture and live longer,
    // so the observer has to be taken out here.
    ops.RemoveOperationObserver(&log);
}

TEST_F(OperationTest, AutoOrthographicStaysPerspectiveDuringAnOrbit) {
    // Looking straight down the z axis is a face-on view, for which the automatic mode selects the
    // orthographic projection (1).
    ops.appCamera = MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    ops.appCamera.autoOrthographic = true;
    ops.Update(0.1);
    EXPECT_EQ(Camera().projection, 1);
    // Set back to perspective by hand, since the update above has already switched it. The orbit
    // gets no pointer move, so the view stays face-on and only the active operation can prevent
    // the switch.
    ops.appCamera.projection = 0;
    ops.BeginOperation(Orbit, 500, 250);
    ops.Update(0.2);
    EXPECT_EQ(Camera().projection, 0);
    ops.EndOperation(Orbit);
    ops.Update(0.3);
    EXPECT_EQ(Camera().projection, 1);
}

TEST_F(OperationTest, PanMovesTheSceneWithThePointer) {
    ops.BeginOperation(Pan, 500, 250);
    // A tenth of the view width: the visible width at the pivot is 2 tan 30 x 10.
    Frame(Pan, 600, 250);
    // 2 x 0.577 x 10 gives about 11.55 units, so the camera moves 1.155 to the left and the scene
    // follows the pointer to the right. The pivot stays where it is.
    const double width = 2 * std::tan(30 * kPi / 180) * 10;
    ExpectNear(Camera().eye, Vector3(-0.1 * width, -10, 0));
    ExpectNear(Camera().center, Vector3(-0.1 * width, 0, 0));
    ExpectNear(Camera().pivot, Vector3(0, 0, 0));
    // A pivot behind the eye moves the camera the same way (absolute extents).
    ops.EndOperation(Pan);
    ops.appCamera = MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    // The pivot is now ten units behind the eye. A signed distance would be -10 and would turn the
    // pan round.
    ops.appCamera.pivot = Vector3(0, -20, 0);
    ops.BeginOperation(Pan, 500, 250);
    Frame(Pan, 600, 250);
    EXPECT_LT(Camera().eye.x, 0.0);
}

TEST_F(OperationTest, DollyUsesTheLargerAxisAndYOnTies) {
    ops.BeginOperation(Dolly, 0, 0);
    Frame(Dolly, 50, 50); // 0.05 across, 0.1 down: dy wins
    // The step is 4 times the larger fraction, 0.4, which takes the eye to -9.6; adding both axes
    // would give 0.6. The second dolly starts from there and ends at -9.2.
    ExpectNear(Camera().eye, Vector3(0, -10 + 4 * 0.1, 0));
    ops.EndOperation(Dolly);
    ops.BeginOperation(Dolly, 0, 0);
    Frame(Dolly, 100, 0); // 0.1 across
    ExpectNear(Camera().eye, Vector3(0, -10 + 4 * 0.1 + 4 * 0.1, 0));
}

TEST_F(OperationTest, ZoomWithThePointerBackAtItsStartRestoresTheDistance) {
    ops.BeginOperation(Zoom, 500, 250);
    // Each pixel to the right multiplies the distance by 1/1.015, so 60 pixels bring it from 10 to
    // about 4.09.
    Frame(Zoom, 560, 250);
    EXPECT_LT((Camera().eye - Camera().pivot).Length(), 10.0);
    Frame(Zoom, 500, 250);
    EXPECT_NEAR((Camera().eye - Camera().pivot).Length(), 10.0, 1e-12);
    auto* zoom = dynamic_cast<ZoomOperation*>(ops.GetOperation(Zoom));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetProgress(), 0.0);
}

TEST_F(OperationTest, PerspectiveZoomStopsNearThePivotThenPassesIt) {
    ops.BeginOperation(Zoom, 0, 250);
    auto* zoom = dynamic_cast<ZoomOperation*>(ops.GetOperation(Zoom));
    // 1.015^-n reaches 0.05 at n = 201.2 pixels.
    for (int x = 1; x <= 201; ++x)
        Frame(Zoom, x, 250);
    const double closest = (Camera().eye - Camera().pivot).Length();
    EXPECT_NEAR(closest, 10 * std::pow(1.015, -201), 1e-9);
    EXPECT_NEAR(closest, 0.5, 0.01);
    // Fifty more pixels hold the eye there.
    for (int x = 202; x <= 251; ++x)
        Frame(Zoom, x, 250);
    EXPECT_NEAR((Camera().eye - Camera().pivot).Length(), closest, 1e-12);
    EXPECT_EQ(zoom->GetProgress(), 1.0);
    // Then it moves on through the pivot along the line of sight.
    for (int x = 252; x <= 400; ++x)
        Frame(Zoom, x, 250);
    EXPECT_GT(Camera().eye.y, 0.0);
    EXPECT_NEAR(Camera().eye.x, 0.0, 1e-12);
    EXPECT_GT(zoom->GetProgress(), 1.0);
    EXPECT_TRUE(IsUsableCamera(Camera()));
}

TEST_F(OperationTest, ZoomOutStopsAtTheMaximumDistance) {
    ops.GetApplicationParameters().zoomMaxDistance = 5.0;
    ops.BeginOperation(Zoom, 500, 250);
    Frame(Zoom, 100, 250);
    // Unlimited, 400 pixels to the left would give 10 x 1.015^400, about 3858 units. The limit
    // counts from the starting distance: 10 + 5 = 15. Progress reads -1 at this outer end.
    ExpectNear(Camera().eye, Vector3(0, -15, 0));
    EXPECT_EQ(dynamic_cast<ZoomOperation*>(ops.GetOperation(Zoom))->GetProgress(), -1.0);
}

TEST_F(OperationTest, OrthographicZoomScalesTheVolume) {
    ops.appCamera.projection = 1;
    ops.BeginOperation(Zoom, 500, 250);
    Frame(Zoom, 500 + 46, 250); // 1.015^-46 = 0.5042
    // The same factor applies to both sides, about 2.02 x 1.51 here, so the volume keeps its
    // proportions.
    const double m = std::pow(1.015, -46);
    EXPECT_NEAR(Camera().orthoWidth, 4.0 * m, 1e-9);
    EXPECT_NEAR(Camera().orthoHeight, 3.0 * m, 1e-9);
}

TEST_F(OperationTest, Zoom2DWaitsForTenPixelsThenKeepsItsAxis) {
    ops.BeginOperation(Zoom2D, 500, 250);
    // The distance is the sum of both axes: 5 + 5 = 10 does not yet exceed the threshold, while 8
    // + 3 = 11 in the next frame does.
    Frame(Zoom2D, 505, 255);
    EXPECT_EQ(Camera().orthoWidth, 4.0);
    Frame(Zoom2D, 508, 253); // 11 pixels, mostly across: horizontal axis anchored at 508
    EXPECT_EQ(Camera().orthoWidth, 4.0);
    Frame(Zoom2D, 518, 400); // only x counts from now on
    // Ten pixels from the anchor at 508 give a factor of about 1.051. The constant is 1.005 in
    // single precision; the double 1.005 would miss the tolerance of 1e-12.
    EXPECT_NEAR(Camera().orthoWidth, 4.0 * std::pow(1.0049999952316284, 10), 1e-12);
    EXPECT_NEAR(Camera().orthoHeight, 3.0 * std::pow(1.0049999952316284, 10), 1e-12);
}

TEST_F(OperationTest, SlideIsAJoystick) {
    ops.BeginOperation(Slide, 500, 250);
    ops.SetOperationPosition(400, 250, Slide); // a tenth of the view to the left
    // The pointer is not moved again, yet the camera goes on by 0.1 each second: its offset from
    // the start sets a speed and not a distance. Unlike a pan, this takes the pivot along.
    ops.Update(1.0);
    ops.Update(2.0);
    ExpectNear(Camera().eye, Vector3(-0.2, -10, 0));
    ExpectNear(Camera().pivot, Vector3(-0.2, 0, 0));
}

TEST_F(OperationTest, LookYawsAboutTheSceneUpEvenWhenRolled) {
    // The added x component is at right angles to the line of sight, so this is a pure roll of
    // about 26.6 degrees.
    ops.appCamera.up = Vector3(0.5, 0, 1).Normalized(); // rolled
    ops.BeginOperation(Look, 500, 250);
    Frame(Look, 600, 250);
    // Straightened at begin, then a pure yaw: the centre stays level with the eye.
    EXPECT_NEAR(Camera().center.z, 0.0, 1e-12);
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
    EXPECT_NEAR(Camera().up.Normalized().Dot(Vector3(0, 0, 1)), 1.0, 1e-12);
    const Vector3 f = (Camera().center - Camera().eye).Normalized();
    EXPECT_NEAR(std::acos(f.Dot(Vector3(0, 1, 0))), 0.2, 1e-9); // lookFactor 2 x 0.1
}

TEST_F(OperationTest, OrbitFullWidthTurnsFiveRadians) {
    ops.BeginOperation(Orbit, 0, 250);
    Frame(Orbit, 1000, 250);
    const Vector3 before(0, -10, 0);
    const Vector3 after = Camera().eye;
    EXPECT_NEAR(after.z, 0.0, 1e-9);
    EXPECT_NEAR(after.Length(), 10.0, 1e-9);
    // Both vectors have length 10, so dividing by 100 leaves the cosine of the angle between them.
    EXPECT_NEAR(after.Dot(before) / 100.0, std::cos(5.0), 1e-9);
    // Still looking at the pivot.
    EXPECT_NEAR((Camera().center - Camera().eye).Normalized().Dot(-after.Normalized()), 1.0, 1e-9);
}

TEST_F(OperationTest, OrbitFreeTurnsAboutTheCameraAxes) {
    ops.GetApplicationParameters().keepSceneUpright = false;
    ops.BeginOperation(Orbit, 0, 250);
    Frame(Orbit, 100, 250);
    EXPECT_NEAR(Camera().eye.Length(), 10.0, 1e-9);
    // A tenth of the width is a tenth of five radians, 0.5.
    EXPECT_NEAR(Camera().eye.Normalized().Dot(Vector3(0, -1, 0)), std::cos(0.5), 1e-9);
}

TEST_F(OperationTest, OrbitSnapsExactlyOntoAPrincipalDirectionAndHolds) {
    ops.GetApplicationParameters().orbitSnapToViews = true;
    const double a = 10 * kPi / 180;
    ops.appCamera = MakeCamera(Vector3(10 * std::sin(a), -10 * std::cos(a), 0), Vector3(0, 0, 0),
                               Vector3(0, 0, 1));
    bool landed = false;
    for (int direction : {1, -1}) {
        ops.EndOperation(Orbit);
        ops.BeginOperation(Orbit, 500, 250);
        int x = 500;
        for (int frame = 0; frame < 40 && !landed; ++frame) {
            // Two pixels turn the camera by 0.01 rad. The start is 0.1745 rad off the front view,
            // which is not a multiple of that, so plain steps would pass it by; only a snap can
            // meet the tolerance of 1e-12 below.
            x += 2 * direction;
            Frame(Orbit, x, 250);
            const Vector3 f = (Camera().center - Camera().eye).Normalized();
            landed = std::fabs(f.y - 1.0) < 1e-12;
        }
        if (!landed)
            continue;
        // Held while the pointer moves less than the release distance (45 pixels).
        const Vector3 eye = Camera().eye;
        // Both this offset and the next count from x, where the camera landed: 30 pixels stay
        // below the release distance and 90 go beyond it.
        Frame(Orbit, x + 30 * direction, 250);
        ExpectNear(Camera().eye, eye, 1e-12);
        // And left after it.
        Frame(Orbit, x + 90 * direction, 250);
        EXPECT_GT((Camera().eye - eye).Length(), 0.1);
        break;
    }
    EXPECT_TRUE(landed);
}

TEST_F(OperationTest, OrbitLocksLeaveTheCameraAlone) {
    ops.GetApplicationParameters().orbitLockHorizontal = true;
    ops.GetApplicationParameters().orbitLockVertical = true;
    const CameraParameters before = Camera();
    ops.BeginOperation(Orbit, 0, 0);
    // Without the locks, 300 pixels across would turn the camera by 1.5 radians.
    Frame(Orbit, 300, 200);
    ExpectNear(Camera().eye, before.eye);
}

TEST_F(OperationTest, FlyDeadZoneAndRamp) {
    ops.BeginOperation(Fly, 500, 250);
    auto* fly = dynamic_cast<FlyOperation*>(ops.GetOperation(Fly));
    ASSERT_NE(fly, nullptr);
    // 20 pixels on each axis are about 28.3 from the start, still inside the dead zone of 30, so
    // the eye rests and the cursor is the neutral one, 6.
    Frame(Fly, 520, 270, 0.5);
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
    EXPECT_EQ(fly->DirectionCursor(), 6);
    // One ramp width (a quarter of 500 pixels) beyond the 30-pixel dead zone: full speed.
    Frame(Fly, 500, 250 - 30 - 125, 0.5);
    // Half a second at full speed covers 0.5 units, and a pointer above the start flies forward.
    ExpectNear(Camera().eye, Vector3(0, -9.5, 0));
    EXPECT_EQ(fly->DirectionCursor(), 7);
    // About half-way into the ramp (63 of 125 pixels): about half speed.
    Frame(Fly, 500, 250 - 30 - 63, 0.5);
    EXPECT_NEAR(Camera().eye.y, -9.5 + 0.5 * 0.5, 5e-3);
    fly->SetFast(true);
    // A step of no time, since only the choice of cursor matters here: up and to the right in fast
    // mode gives 19.
    Frame(Fly, 600, 100, 0.0);
    EXPECT_EQ(fly->DirectionCursor(), 19);
    fly->SetFast(false);
}

TEST_F(OperationTest, FlyLooksUpSteeplyAndMovesBackwards) {
    // Upright camera looking 60 degrees above the horizon (within 0.65 rad of the up).
    const double a = 60 * kPi / 180;
    ops.appCamera = MakeCamera(Vector3(0, 0, 0), Vector3(0, std::cos(a), std::sin(a)),
                               Vector3(0, -std::sin(a), std::cos(a)));
    ops.BeginOperation(Fly, 500, 250);
    Frame(Fly, 500, 250 - 30 - 125, 1.0);
    // The camera's up is (0, -0.866, 0.5); laid flat it points along -y, and that is the way the
    // eye travels. It covers one unit in the second and keeps its height.
    EXPECT_NEAR(Camera().eye.y, -1.0, 1e-9);
    EXPECT_NEAR(Camera().eye.z, 0.0, 1e-9);
}

TEST_F(OperationTest, FlyModifierRaisesTheEyeInTheDeadZone) {
    ops.BeginOperation(Fly, 500, 250);
    ops.SetOperationModifier(3, true, 12);
    Frame(Fly, 500, 250);
    Frame(Fly, 500, 250);
    // The two frames last 0.04 seconds together and raise the eye by 0.02.
    ExpectNear(Camera().eye, Vector3(0, -10, 0.02));
    ops.SetOperationModifier(4, true, 12); // both held: nothing
    Frame(Fly, 500, 250);
    ExpectNear(Camera().eye, Vector3(0, -10, 0.02));
}

TEST_F(OperationTest, RollFullWidthRollsFiveRadians) {
    ops.BeginOperation(Roll, 0, 250);
    Frame(Roll, 1000, 250);
    // The up vector turns about the line of sight, which leaves the eye in place.
    EXPECT_NEAR(Camera().up.Dot(Vector3(0, 0, 1)), std::cos(5.0), 1e-9);
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
}

TEST_F(OperationTest, HeightStaysWithinItsBounds) {
    // Has to be set before the height operation begins, as the range comes from the global bounds:
    // centre 0 and radius 5 give -5 to 5.
    ops.haveGlobal = true;
    ops.globalRadius = 5.0;
    ops.globalCenter = Vector3(0, 0, 0);
    ops.BeginOperation(Height, 500, 250);
    auto* height = dynamic_cast<HeightOperation*>(ops.GetOperation(Height));
    EXPECT_EQ(height->Lower(), -5.0);
    EXPECT_EQ(height->Upper(), 5.0);
    int y = 250;
    for (int i = 0; i < 40; ++i) {
        y += 200; // fast downward moves
        Frame(Height, 500, y);
        // Checked in every frame, so that not even a single step may overshoot the bound. The
        // pointer itself runs far outside the view, which is allowed.
        EXPECT_GE(Camera().eye.z, -5.0 - 1e-12);
    }
    EXPECT_NEAR(Camera().eye.z, -5.0, 1e-12);
    EXPECT_EQ(height->HeightFraction(Camera()), 0.0);
    for (int i = 0; i < 80; ++i) {
        y -= 200;
        Frame(Height, 500, y);
        EXPECT_LE(Camera().eye.z, 5.0 + 1e-12);
    }
    EXPECT_NEAR(Camera().eye.z, 5.0, 1e-12);
    // The centre moves with the eye.
    EXPECT_NEAR(Camera().center.z, 5.0, 1e-12);
}

TEST_F(OperationTest, HeightRangeWidensToTheStartEye) {
    ops.haveGlobal = true;
    ops.globalRadius = 1.0;
    // Eye and centre are raised together to keep the view level. The bounds alone give -1 to 1;
    // the upper end moves to 20 so that the start lies within the range, and the lower end stays.
    ops.appCamera.eye.z = ops.appCamera.center.z = 20.0;
    ops.BeginOperation(Height, 500, 250);
    auto* height = dynamic_cast<HeightOperation*>(ops.GetOperation(Height));
    EXPECT_EQ(height->Upper(), 20.0);
    EXPECT_EQ(height->Lower(), -1.0);
}

TEST_F(OperationTest, DegenerateStepsKeepTheLastUsableCamera) {
    // No ramp: the speed divides by zero.
    ops.GetApplicationParameters().walkRampWidth = 0.0;
    ops.BeginOperation(Fly, 500, 250);
    // 200 pixels above the start is well past the dead zone, so the missing ramp does come into
    // play. The step is dropped as a whole and the eye keeps its exact place.
    Frame(Fly, 500, 50, 0.5);
    EXPECT_TRUE(IsUsableCamera(Camera()));
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
    ops.EndOperation(Fly);
    // A view without pixels: pan, zoom and orbit stay finite.
    ops.GetApplicationParameters().viewportWidth = 0;
    ops.GetApplicationParameters().viewportHeight = 0;
    // Each operation is ended before the next begins, so a failure can be traced to the index
    // printed with it.
    for (int index : {Pan, Zoom, Orbit, Look, Slide, Dolly, Roll}) {
        ops.BeginOperation(index, 10, 10);
        Frame(index, 300, 40);
        EXPECT_TRUE(IsUsableCamera(Camera())) << index;
        ops.EndOperation(index);
    }
}

TEST_F(OperationTest, ThreeDMouseObjectModeOrthographicZoomsInsteadOfMoving) {
    ops.appCamera.projection = 1;
    ops.BeginOperation(Mouse3D, 0, 0);
    ops.AddOperationInput(0, 0, 0.5, 0, 0, 0, Mouse3D);
    ops.Update(0.1);
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
    // The input counts as 0.5 x 4 = 2 units of distance, from 10 to 12, and the width grows by the
    // same ratio to 4.8. Moving the eye would not change the size of anything in an orthographic
    // view.
    EXPECT_NEAR(Camera().orthoWidth, 4.0 * (10 + 0.5 * 4) / 10, 1e-12);
}

TEST_F(OperationTest, ThreeDMouseUnknownModeOnlyStraightensTheUp) {
    ops.GetApplicationParameters().cam3DNavigationMode = 7;
    // This up leans 45 degrees into the line of sight along y. Afterwards that part is gone, while
    // the full input on all six axes has no effect.
    ops.appCamera.up = Vector3(0, 1, 1);
    ops.BeginOperation(Mouse3D, 0, 0);
    ops.AddOperationInput(1, 1, 1, 1, 1, 1, Mouse3D);
    ops.Update(0.1);
    ExpectNear(Camera().eye, Vector3(0, -10, 0));
    EXPECT_NEAR(Camera().up.Dot(Vector3(0, 1, 0)), 0.0, 1e-12);
}

TEST_F(OperationTest, ThreeDMouseWalkLookingDownMovesAlongTheScreenUp) {
    ops.GetApplicationParameters().globalRadius = 100.0; // inside the scene: no speed-up
    ops.GetApplicationParameters().cam3DNavigationMode = 1;
    ops.appCamera = MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    ops.BeginOperation(Mouse3D, 0, 0);
    ops.AddOperationInput(0, 0, 1.0, 0, 0, 0, Mouse3D);
    ops.Update(0.1);
    // Looking straight down, forward is the camera's up: (0, 1, 0) scaled by 1.25.
    ExpectNear(Camera().eye, Vector3(0, 1.25, 10));
}

TEST_F(OperationTest, ThreeDMouseFarOutsideTheSceneSpeedsUp) {
    ops.GetApplicationParameters().globalRadius = 1.0;
    ops.GetApplicationParameters().cam3DNavigationMode = 2;
    ops.BeginOperation(Mouse3D, 0, 0);
    ops.AddOperationInput(0.2, 0, 0, 0, 0, 0, Mouse3D);
    ops.Update(0.1);
    // Ten radii away: ten times the step.
    EXPECT_NEAR(Camera().eye.x, 0.2 * 1.25 * 10, 1e-9);
}

TEST(CombinedOperation, WithoutChildrenLeavesTheCamera) {
    Cam3DControllerOperation op;
    EXPECT_EQ(op.OperationCount(), 3u);
    // There is no child 5, so this call changes nothing; removing child 0 then leaves two of the
    // three.
    op.RemoveOperation(5);
    op.RemoveOperation(0);
    EXPECT_EQ(op.OperationCount(), 2u);
    navtest::FakeCameraOperations ops;
    CameraParameters c = MakeCamera(Vector3(1, 2, 3), Vector3(0, 0, 0), Vector3(0, 0, 1));
    const CameraParameters before = c;
    op.Begin(0, 0, &ops);
    // Works directly on the local camera passed in, not on the one in ops. No input was added, so
    // the camera has to come back unchanged.
    op.Update(0.1, c);
    EXPECT_TRUE(IsSameCamera(&c, &before));
}

} // namespace operations_test
