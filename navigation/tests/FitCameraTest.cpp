// Fitted cameras checked by projecting the fitted shapes independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "NavSupport.h"

namespace fit_camera_test {

using namespace Orbitra;

namespace {

// Camera half-angles are kept in degrees, while std::tan and std::sin take radians.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

struct Frame {
    Vector3 f, r, u;
};

// Crosses the view direction with up, then the result with the view direction, so u is
// perpendicular to f even when c.up is tilted. Looking along (0, 1, 0) with up (0, 0, 1) gives r =
// (1, 0, 0) and u = (0, 0, 1). An up parallel to the view would make the first cross product zero.
Frame FrameOf(const CameraParameters& c) {
    Frame frame;
    frame.f = (c.center - c.eye).Normalized();
    frame.r = frame.f.Cross(c.up).Normalized();
    frame.u = frame.r.Cross(frame.f).Normalized();
    return frame;
}

// The largest slack-free ratio of each frustum side over the corners: 1 means tight, above 1
// outside.
struct Extent {
    // Start far below any real ratio so that the first corner replaces them. A side can end up
    // negative when all corners lie across the axis from it.
    double right = -1e300, left = -1e300, top = -1e300, bottom = -1e300;
};

Extent ProjectCorners(const CameraParameters& c, const OrientedBox& box) {
    const Frame frame = FrameOf(c);
    Extent e;
    for (int i = 0; i < 8; ++i) {
        const Vector3 p = box.Corner(i) - c.eye;
        const double z = p.Dot(frame.f);
        // A corner at or behind the eye would make the divisions by z meaningless or flip their
        // sign.
        EXPECT_GT(z, 0.0);
        const double x = p.Dot(frame.r) / z;
        const double y = p.Dot(frame.u) / z;
        // x is already the tangent of the corner's angle from the axis, so dividing by the tangent
        // of the side's angle gives 1 on the plane. At 30 degrees, x = 0.577 gives 1 and x = 0.289
        // gives 0.5.
        e.right = std::max(e.right, x / std::tan(c.rightAngle * kDegrees));
        e.left = std::max(e.left, -x / std::tan(c.leftAngle * kDegrees));
        e.top = std::max(e.top, y / std::tan(c.topAngle * kDegrees));
        e.bottom = std::max(e.bottom, -y / std::tan(c.bottomAngle * kDegrees));
    }
    return e;
}

} // namespace

TEST(FitCamera, BoxCornersInsideTheFrustumWithOneSideTight) {
    struct Case {
        Vector3 eye, center, up;
        double left, right, top, bottom;
        Vector3 boxCenter, half;
    } cases[] = {
        {{0, -50, 5}, {0, 0, 0}, {0, 0, 1}, 30, 30, 22.5, 22.5, {3, 1, 2}, {10, 4, 2}},
        {{20, -30, 40}, {0, 0, 0}, {0, 0, 1}, 30, 30, 22.5, 22.5, {0, 0, 0}, {1, 1, 1}},
        {{5, 5, 5}, {0, 0, 0}, {0, 1, 0}, 40, 25, 20, 30, {-2, 4, 1}, {3, 0.5, 6}},
        {{0, 0, 100}, {0, 0, 0}, {0, 1, 0}, 45, 45, 30, 30, {7, -3, 0}, {50, 2, 1}},
    };
    navtest::FakeCameraOperations ops;
    for (const Case& c : cases) {
        CameraParameters camera = navtest::MakeCamera(c.eye, c.center, c.up);
        camera.leftAngle = c.left;
        camera.rightAngle = c.right;
        camera.topAngle = c.top;
        camera.bottomAngle = c.bottom;
        const OrientedBox box(c.boxCenter, c.half);
        const Vector3 direction = c.center - c.eye;
        // The camera goes in with the frustum angles and comes back fitted; direction keeps its
        // full length, so the fit has to cope with vectors that are not unit length.
        ASSERT_TRUE(ops.ComputeBoxFitCamera(c.boxCenter, box, direction, c.up, camera));
        // The view direction is kept.
        const Vector3 d = (camera.center - camera.eye).Normalized();
        const Vector3 d0 = direction.Normalized();
        EXPECT_NEAR(d.Dot(d0), 1.0, 1e-12);
        const Extent e = ProjectCorners(camera, box);
        // The largest ratio must be 1 from both sides: above it a corner is cut off, below it the
        // camera stands too far away.
        const double most = std::max({e.right, e.left, e.top, e.bottom});
        EXPECT_LE(most, 1.0 + 1e-9);
        EXPECT_NEAR(most, 1.0, 1e-9);
        // Tight on both sides of the tight direction.
        if (std::fabs(e.right - 1.0) < 1e-9)
            EXPECT_NEAR(e.left, 1.0, 1e-9);
        else
            EXPECT_NEAR(e.bottom, 1.0, 1e-9);
        EXPECT_EQ(camera.pivot.x, c.boxCenter.x);
    }
}

TEST(FitCamera, SphereTouchesTheTightPlanes) {
    navtest::FakeCameraOperations ops;
    CameraParameters camera =
        navtest::MakeCamera(Vector3(10, -40, 3), Vector3(0, 0, 0), Vector3(0, 0, 1));
    const Vector3 centre(4, 2, 1);
    const double radius = 5.0;
    ASSERT_TRUE(
        ops.ComputeSphereFitCamera(centre, radius, camera.center - camera.eye, camera.up, camera));
    // Symmetric frustum: the sphere ends up on the view axis, at radius / sin(half-angle) of
    // the narrower direction (22.5 degrees vertically).
    const Frame frame = FrameOf(camera);
    const Vector3 p = centre - camera.eye;
    EXPECT_NEAR(p.Dot(frame.r), 0.0, 1e-9);
    EXPECT_NEAR(p.Dot(frame.u), 0.0, 1e-9);
    // The distance is 5 / sin(22.5°), about 13.07. The sine is used because the planes touch the
    // sphere's surface rather than its centre.
    EXPECT_NEAR(p.Dot(frame.f), radius / std::sin(22.5 * kDegrees), 1e-9);
    // The orthographic volume scales to the sphere's diameter on its smaller side.
    EXPECT_NEAR(camera.orthoHeight, 10.0, 1e-12);
    // The 4:3 ratio of width to height is kept, so a height of 10 gives about 13.33.
    EXPECT_NEAR(camera.orthoWidth, 4.0 * 10.0 / 3.0, 1e-12);
    // A zero radius changes nothing.
    const CameraParameters before = camera;
    EXPECT_FALSE(
        ops.ComputeSphereFitCamera(centre, 0.0, camera.center - camera.eye, camera.up, camera));
    EXPECT_TRUE(IsSameCamera(&camera, &before));
}

TEST(FitCamera, DegenerateOrthographicSizesStayFinite) {
    navtest::FakeCameraOperations ops;
    CameraParameters camera =
        navtest::MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    // With both sizes zero, a ratio of width to height would be 0 / 0.
    camera.orthoWidth = camera.orthoHeight = 0.0;
    ASSERT_TRUE(
        ops.ComputeSphereFitCamera(Vector3(), 2.0, Vector3(0, 1, 0), Vector3(0, 0, 1), camera));
    EXPECT_TRUE(IsUsableCamera(camera));
    // A flat box seen edge-on: zero height on screen.
    const OrientedBox flat(Vector3(), Vector3(1, 1, 0));
    camera.orthoWidth = 4;
    camera.orthoHeight = 3;
    ASSERT_TRUE(
        ops.ComputeBoxFitCamera(Vector3(), flat, Vector3(0, 1, 0), Vector3(0, 0, 1), camera));
    EXPECT_TRUE(IsUsableCamera(camera));
    // The box spans -1 to 1 in x, across the view along y, so its width of 2 decides the volume
    // while its height on screen is zero.
    EXPECT_EQ(camera.orthoWidth, 2.0);
}

} // namespace fit_camera_test
