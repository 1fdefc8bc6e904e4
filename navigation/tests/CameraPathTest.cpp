/*
 * Checks how a camera path turns key frames into timed motion and a view, using paths short enough
 * to work out by hand. A test hands its key frames to a path, which splits a stretch between two
 * of them into an accelerating, a cruising and a braking section, then asks for times, speeds,
 * sections or the camera at a given time. The remaining tests cover the curve segment on its own,
 * broken input, and the state that copies of a path share. Lengths, times and speeds are tied
 * together, so a change to the share of one section shifts nearly all the expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "svnavui/Core/animation/CameraPath.h"

namespace camera_path_test {

using namespace Orbitra;

namespace {

// The numbers after the control mode are duration, speed and waiting time, in that order, so a
// speed-driven key has to pass a 0 for the duration first. The view transition is left at its
// default, which the transition test relies on for its first case.
PathKeyframe Key(const Vector3& eye, int control, double duration = 0.0, double speed = 0.0,
                 double waiting = 0.0, const Vector3& direction = Vector3(0, 1, 0)) {
    PathKeyframe k;
    k.eye = eye;
    k.direction = direction;
    k.up = Vector3(0, 0, 1);
    k.speedControl = control;
    k.duration = duration;
    k.speed = speed;
    k.waitingTime = waiting;
    return k;
}

// A failed lookup is recorded without ending the test, and the eye is returned all the same.
Vector3 EyeAt(const CameraPath& path, double t) {
    Vector3 eye, direction, up;
    EXPECT_TRUE(path.GetCameraAt(eye, direction, up, t));
    return eye;
}

// With a tolerance of 0.0 the components have to be exactly equal, which some callers use on
// purpose.
void ExpectNear(const Vector3& v, const Vector3& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

} // namespace

// A path needs two key frames, so adding a single one still leaves it without a path. A failed
// lookup must leave the caller's vectors alone, which is why the eye starts at 7 and not at zero.
TEST(CameraPath, EmptyAndSingle) {
    CameraPath path;
    EXPECT_FALSE(path.HasPath());
    EXPECT_EQ(path.TotalDuration(), 0.0);
    EXPECT_EQ(path.ArrivalTime(0), 0.0);
    Vector3 eye(7, 7, 7), direction, up;
    EXPECT_FALSE(path.GetCameraAt(eye, direction, up, 1.0));
    EXPECT_EQ(eye.x, 7.0);
    path.AddKeyframe(Key(Vector3(), SpeedGiven, 0, 2));
    EXPECT_FALSE(path.HasPath());
}

TEST(CameraPath, DurationGivenSplitsIntoThirds) {
    // A straight segment of length 12 in d = 6 s: cruise speed 5L/(3d) = 10/3.
    CameraPath path;
    path.SetKeyframes(
        {Key(Vector3(0, 0, 0), DurationGiven, 6.0), Key(Vector3(12, 0, 0), KeepSpeed)});
    // Speeding up and braking run at half the cruise speed v on average for 2d/5 each, and the
    // cruise runs at v for d/5, so each section covers v*d/5. Three of them make L = 3vd/5, which
    // gives the speed expected below.
    EXPECT_NEAR(path.TotalDuration(), 6.0, 1e-12);
    EXPECT_NEAR(path.KeyframeSpeed(0), 10.0 / 3.0, 1e-12);
    EXPECT_NEAR(path.KeyframeTime(0, false), 6.0, 1e-12);
    const auto& sections = path.Sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_NEAR(sections[0].tEnd, 2.4, 1e-12); // accelerate 2d/5
    EXPECT_NEAR(sections[1].tEnd, 3.6, 1e-12); // cruise d/5
    EXPECT_NEAR(sections[2].tEnd, 6.0, 1e-12); // brake 2d/5
    // The section boundaries meet: a third of the length after accelerating.
    ExpectNear(EyeAt(path, 2.4), Vector3(4, 0, 0), 1e-6);
    ExpectNear(EyeAt(path, 3.6), Vector3(8, 0, 0), 1e-6);
    // Under constant acceleration the distance grows with the square of time: half of 2.4 s gives
    // a quarter of 4, which is 1.
    ExpectNear(EyeAt(path, 1.2), Vector3(1, 0, 0), 1e-6); // a quarter of the accelerating piece
    ExpectNear(EyeAt(path, 6.0), Vector3(12, 0, 0), 1e-9);
    // A time past the end holds the last key frame instead of failing or running on.
    ExpectNear(EyeAt(path, 60.0), Vector3(12, 0, 0), 1e-9);
    // The last key frame: duration 3, speed the last cruise speed.
    EXPECT_EQ(path.KeyframeTime(1, false), 3.0);
    EXPECT_NEAR(path.KeyframeSpeed(1), 10.0 / 3.0, 1e-12);
}

TEST(CameraPath, SpeedGivenWritesTheDurationBack) {
    CameraPath path;
    path.SetKeyframes(
        {Key(Vector3(0, 0, 0), SpeedGiven, 0.0, 2.0), Key(Vector3(0, 9, 0), KeepSpeed)});
    // With the speed given, the same relation is solved for the duration: 5 * 9 / (3 * 2) = 7.5 s.
    // The given speed itself must come back unchanged.
    EXPECT_NEAR(path.KeyframeTime(0, false), 5.0 * 9.0 / (3.0 * 2.0), 1e-12);
    EXPECT_NEAR(path.TotalDuration(), 7.5, 1e-12);
    EXPECT_EQ(path.KeyframeSpeed(0), 2.0);
}

TEST(CameraPath, KeepSpeedPassesAnInnerKeyframeWithoutSlowing) {
    CameraPath path;
    path.SetKeyframes({Key(Vector3(0, 0, 0), SpeedGiven, 0, 3.0), Key(Vector3(6, 0, 0), KeepSpeed),
                       Key(Vector3(12, 0, 0), KeepSpeed)});
    const auto& s = path.Sections();
    ASSERT_EQ(s.size(), 6u);
    // Sections 0 to 2 belong to the first stretch and 3 to 5 to the second. A section that isn't
    // needed stays in the list with zero length, so three per stretch still holds and indexing by
    // stretch keeps working.
    EXPECT_EQ(s[2].tEnd - s[2].tStart, 0.0); // no braking before the inner key frame
    EXPECT_EQ(s[3].tEnd - s[3].tStart, 0.0); // no accelerating after it
    EXPECT_EQ(s[2].vEnd, 3.0);
    EXPECT_EQ(path.KeyframeSpeed(1), 3.0);
    EXPECT_GT(path.KeyframeTime(1, false), 0.0);
    EXPECT_NEAR(path.ArrivalTime(1), path.KeyframeTime(0, false), 1e-12);
}

TEST(CameraPath, WaitingHoldsTheKeyframeView) {
    CameraPath path;
    const Vector3 lookX(1, 0, 0), lookY(0, 1, 0);
    path.SetKeyframes({Key(Vector3(0, 0, 0), DurationGiven, 3.0, 0, 0, lookY),
                       Key(Vector3(6, 0, 0), DurationGiven, 3.0, 0, 2.0, lookX),
                       Key(Vector3(12, 0, 0), KeepSpeed, 0, 0, 0, lookY)});
    // The flag adds the waiting time to the key frame's own travel time, here 2 s on top of 3.
    EXPECT_NEAR(path.KeyframeTime(1, true) - path.KeyframeTime(1, false), 2.0, 1e-12);
    const double arrival = path.ArrivalTime(1);
    EXPECT_NEAR(arrival, 3.0, 1e-12);
    // The wait lasts from 3 s to 5 s, so the samples take its start, its middle and a moment just
    // before the camera leaves. The direction must match exactly, as nothing may be blended while
    // waiting.
    for (double t : {arrival, arrival + 1.0, arrival + 1.99}) {
        Vector3 eye, direction, up;
        ASSERT_TRUE(path.GetCameraAt(eye, direction, up, t));
        ExpectNear(eye, Vector3(6, 0, 0), 1e-6);
        ExpectNear(direction, lookX, 0.0);
    }
    EXPECT_NEAR(path.TotalDuration(), 3.0 + 2.0 + 3.0, 1e-12);
}

TEST(CameraPath, ViewTransitions) {
    // Interpolate direction: half-way (smoothstep 0.5) the view is turned 45 degrees.
    CameraPath path;
    PathKeyframe a = Key(Vector3(0, 0, 0), DurationGiven, 2.0, 0, 0, Vector3(0, 4, 0));
    PathKeyframe b = Key(Vector3(10, 0, 0), KeepSpeed, 0, 0, 0, Vector3(2, 0, 0));
    path.SetKeyframes({a, b});
    Vector3 eye, direction, up;
    // One second is half of the two, so the eye is at (5, 0, 0). The directions have lengths 4 and
    // 2, which blend to 3.
    path.GetCameraAt(eye, direction, up, 1.0);
    EXPECT_NEAR(direction.Length(), 3.0, 1e-12); // the focus distance blends linearly in m
    EXPECT_NEAR(direction.Normalized().Dot(Vector3(1, 1, 0).Normalized()), 1.0, 1e-12);
    // Interpolate the focus point: it moves straight between the two focus points.
    a.viewTransition = 1;
    path.SetKeyframes({a, b});
    path.GetCameraAt(eye, direction, up, 1.0);
    // The focus points are eye plus direction: (0, 4, 0) and (10 + 2, 0, 0). Half-way between them
    // lies (6, 2, 0).
    ExpectNear(eye + direction, Vector3(6, 2, 0), 1e-9);
    // Look along the path: the key frames look along the straight path, so it stays so.
    a.viewTransition = 2;
    a.direction = Vector3(3, 0, 0);
    b.direction = Vector3(3, 0, 0);
    path.SetKeyframes({a, b});
    path.GetCameraAt(eye, direction, up, 0.7);
    ExpectNear(direction, Vector3(3, 0, 0), 1e-9);
    ExpectNear(up, Vector3(0, 0, 1), 1e-9);
}

TEST(CameraPath, DegenerateInputStaysFinite) {
    struct Case {
        const char* what;
        std::vector<PathKeyframe> keys;
    } cases[] = {
        {"duration 0", {Key(Vector3(), DurationGiven, 0.0), Key(Vector3(5, 0, 0), KeepSpeed)}},
        {"speed 0", {Key(Vector3(), SpeedGiven, 0, 0.0), Key(Vector3(5, 0, 0), KeepSpeed)}},
        {"negative speed", {Key(Vector3(), SpeedGiven, 0, -1.0), Key(Vector3(5, 0, 0), KeepSpeed)}},
        {"keep speed first", {Key(Vector3(), KeepSpeed), Key(Vector3(5, 0, 0), KeepSpeed)}},
        {"coincident eyes",
         {Key(Vector3(), DurationGiven, 2.0), Key(Vector3(), DurationGiven, 2.0),
          Key(Vector3(3, 0, 0), KeepSpeed)}},
    };
    for (const Case& c : cases) {
        CameraPath path;
        path.SetKeyframes(c.keys);
        // The total is checked on its own because the loop below depends on it: with a NaN total
        // its condition is false at once and no sample would be taken.
        EXPECT_TRUE(std::isfinite(path.TotalDuration())) << c.what;
        // The samples run one second past the end, so the held last view is covered too.
        for (double t = 0.0; t <= path.TotalDuration() + 1.0; t += 0.25) {
            Vector3 eye, direction, up;
            ASSERT_TRUE(path.GetCameraAt(eye, direction, up, t));
            EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(direction.y) && std::isfinite(up.z))
                << c.what << " at " << t;
        }
        for (int i = 0; i < path.KeyframeCount(); ++i) {
            EXPECT_TRUE(std::isfinite(path.KeyframeSpeed(i))) << c.what;
            EXPECT_TRUE(std::isfinite(path.KeyframeTime(i, true))) << c.what;
        }
    }
}

TEST(CameraPath, SmoothTangentsAndSegments) {
    CameraPath::Segment s;
    s.p0 = Vector3(0, 0, 0);
    s.p1 = Vector3(1, 2, 0);
    s.p2 = Vector3(3, 2, 0);
    s.p3 = Vector3(4, 0, 0);
    // Fifty samples leave 49 intervals between them, hence the step of 1/49.
    s.Build(50);
    EXPECT_DOUBLE_EQ(s.step, 1.0 / 49.0);
    // Cubic Bezier weights at one half are 1, 3, 3 and 1 eighths: x = (0 + 3 + 9 + 4) / 8 = 2 and
    // y = (6 + 6) / 8 = 1.5.
    ExpectNear(s.PointAt(0.5), Vector3(2, 1.5, 0), 1e-12);
    // The second argument is the order of the derivative. The first one at the start is 3 * (p1 -
    // p0), the third is the same at every parameter, and the fourth of a cubic is exactly zero.
    ExpectNear(s.Evaluate(0.0, 1), Vector3(3, 6, 0), 1e-12);
    ExpectNear(s.Evaluate(0.25, 3), Vector3(6 * (4 - 9 + 3), 6 * (0 - 6 + 6), 0), 1e-12);
    ExpectNear(s.Evaluate(0.5, 4), Vector3(), 0.0);
    Vector3 point, tangent;
    s.PointAtArcLength(s.Length(), point, tangent);
    ExpectNear(point, s.p3, 1e-12);
    s.PointAtArcLength(0.0, point, tangent);
    ExpectNear(point, s.p0, 1e-12);
    EXPECT_DOUBLE_EQ(SmoothStep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(SmoothStep(-1), 0.0);
}

TEST(CameraPath, CopiesShareOnePath) {
    CameraPath a;
    CameraPath b = a;
    a.SetKeyframes({Key(Vector3(), SpeedGiven, 0, 1.0), Key(Vector3(3, 0, 0), KeepSpeed)});
    // The copy was taken before the key frames were set, so it can see them only through state it
    // shares with the first path.
    EXPECT_TRUE(b.HasPath());
    EXPECT_EQ(b.TotalDuration(), a.TotalDuration());
}

} // namespace camera_path_test
