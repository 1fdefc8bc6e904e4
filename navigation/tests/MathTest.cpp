/*
 * Pins the sign, order and threshold conventions of the navigation math with values worked out by
 * hand; the tests share no state. Vectors, boxes, planes, rays and quaternions come first, and the
 * signed angles, screen rays and camera up vector build on them. Vectors too short to normalise
 * become zero. Rotate turns by minus the given angle and SignedAngle measures in the same sense,
 * so changing one without the other breaks the round trip in SignedAngles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/math/Plane.h"
#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/math/Ray.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace math_test {

using namespace Orbitra;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Compares each component on its own. The default tolerance allows for rounding only; it is far
// below the 1e-8 inputs of the normalise test, so a tiny vector left as it was does not pass for
// zero.
void ExpectVector(const Vector3& v, double x, double y, double z, double tolerance = 1e-12) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
} // namespace

// A vector below the cut-off, which lies between 1.1e-7 and 2e-7, becomes exactly zero instead of
// being scaled up to a random-looking direction.
TEST(NavMath, NormalizeThresholds) {
    struct Case {
        Vector3 in;
        Vector3 out;
    } cases[] = {
        {{1e-8, 0, 0}, {0, 0, 0}},  {{1.1e-7, 0, 0}, {0, 0, 0}}, // just below the epsilon
        {{2e-7, 0, 0}, {1, 0, 0}},                               // just above it
        {{3, 0, 4}, {0.6, 0, 0.8}}, {{0, -5, 0}, {0, -1, 0}},    {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vector3 v = c.in;
        v.Normalize();
        ExpectVector(v, c.out.x, c.out.y, c.out.z);
    }
}

TEST(NavMath, VectorOperations) {
    const Vector3 a(1, 2, 3), b(-2, 0.5, 4);
    // Works out to (6.5, -10, 4.5), the right-handed cross product; swapping the operands would
    // flip the signs.
    ExpectVector(a.Cross(b), 2 * 4 - 3 * 0.5, 3 * -2 - 1 * 4, 1 * 0.5 - 2 * -2);
    EXPECT_DOUBLE_EQ(a.Dot(b), -2 + 1 + 12);
    ExpectVector(-a, -1, -2, -3);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a != Vector3(1, 2, 3));
    // Inequality is exact, without a tolerance: a difference of 1e-7 in one component is enough.
    EXPECT_TRUE(Vector3(1, 2, 3) != Vector3(1, 2, 3.0000001));
    EXPECT_DOUBLE_EQ(Vector2(3, 4).Length(), 5.0);
}

TEST(NavMath, Box2ContainsLowerEdgesOnly) {
    // The arguments are centre and half size, so this box runs from 5 to 15 on both axes. 5 is
    // inside and 15 is not, which lets adjacent boxes share an edge without both claiming a point
    // on it.
    const Box2 box(Vector2(10, 10), Vector2(5, 5));
    struct Case {
        Vector2 p;
        bool inside;
    } cases[] = {
        {{5, 5}, true},    {{14.9, 14.9}, true}, {{15, 10}, false},
        {{10, 15}, false}, {{4.99, 10}, false},  {{10, 10}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    Vector2 n;
    // Maps the box to -1..1 around its centre: (12.5 - 10) / 5 = 0.5 and (5 - 10) / 5 = -1.
    EXPECT_TRUE(box.Normalize(Vector2(12.5, 5), n));
    EXPECT_DOUBLE_EQ(n.x, 0.5);
    EXPECT_DOUBLE_EQ(n.y, -1.0);
    float corners[12];
    box.GetCorners(0.25f, corners);
    // The corners are x, y, z triples running around the outline from the minimum corner, y first,
    // with the given depth as z.
    const float expected[12] = {5, 5, 0.25f, 5, 15, 0.25f, 15, 15, 0.25f, 15, 5, 0.25f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(NavMath, OrientedBoxCorners) {
    // The default box is centred on the origin with half sizes of 1.
    const OrientedBox unit;
    ExpectVector(unit.Corner(0), -1, -1, -1);
    ExpectVector(unit.Corner(7), 1, 1, 1);
    // Centre and half sizes are equal, so corner 0 falls on the origin. The corner index is a bit
    // mask: 4 selects the positive side in x, 2 in y and 1 in z.
    const OrientedBox box(Vector3(1, 2, 3), Vector3(1, 2, 3));
    ExpectVector(box.Corner(0), 0, 0, 0);
    ExpectVector(box.Corner(1), 0, 0, 6);
    ExpectVector(box.Corner(2), 0, 4, 0);
    ExpectVector(box.Corner(4), 2, 0, 0);
    ExpectVector(box.Corner(7), 2, 4, 6);
    // Axes are normalised before the corners are placed.
    OrientedBox turned(Vector3(0, 0, 0), Vector3(1, 1, 1));
    turned.SetAxes(Vector3(2, 2, 0), Vector3(-3, 3, 0), Vector3(0, 0, 7));
    const double s = std::sqrt(2.0);
    ExpectVector(turned.Axis(0), 1 / s, 1 / s, 0);
    // The two unit axes in the plane add up to (0, 2 / s, 0), and 2 / s equals s; the third axis
    // adds 1 in z.
    ExpectVector(turned.Corner(7), 0, s, 1);
    OrientedBox copy;
    copy = turned;
    ExpectVector(copy.Corner(7), 0, s, 1);
}

TEST(NavMath, PlaneSides) {
    Plane plane;
    // Takes a normal of any length and a point on the plane. The stored length is 1 because the
    // normal is normalised first.
    plane.Set(Vector3(0, 0, 5), Vector3(1, 1, 1));
    EXPECT_EQ(plane.normalLength, 1.0);
    EXPECT_TRUE(plane.IsOnPositiveSide(Vector3(0, 0, 1.5)));
    // A point in the plane itself, here at z = 1, does not count as positive.
    EXPECT_FALSE(plane.IsOnPositiveSide(Vector3(9, 9, 1)));
    // A normal too short to normalise leaves a zero normal and length 0, which callers can test
    // for.
    plane.Set(Vector3(1e-9, 0, 0), Vector3());
    EXPECT_EQ(plane.normalLength, 0.0);
    ExpectVector(plane.normal, 0, 0, 0);
}

TEST(NavMath, RayHitsTrianglesAndQuads) {
    const Ray ray(Vector3(0.25, 0.25, -2), Vector3(0, 0, 1));
    double t = -1;
    EXPECT_TRUE(ray.IntersectTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), t));
    EXPECT_DOUBLE_EQ(t, 2.0);
    // Behind the origin: the distance is still written.
    const Ray away(Vector3(0.25, 0.25, 2), Vector3(0, 0, 1));
    t = 0;
    EXPECT_FALSE(away.IntersectTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), t));
    // The sign tells that the plane lies behind the origin, so t alone is no proof of a hit; the
    // return value decides.
    EXPECT_DOUBLE_EQ(t, -2.0);
    // Parallel to the triangle.
    const Ray flat(Vector3(0, 0, 1), Vector3(1, 0, 0));
    EXPECT_FALSE(flat.IntersectTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), t));
    // A quad hit only through its second triangle.
    const Vector3 quad[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // At (0.2, 0.8) the ray passes on the corner 3 side of the diagonal from corner 0 to corner 2.
    const Ray second(Vector3(0.2, 0.8, 0), Vector3(0, 0, 2));
    EXPECT_TRUE(second.IntersectQuad(quad, t));
    // The distance counts in lengths of the direction vector, which is not normalised: 1 unit away
    // with a direction of length 2 gives 0.5.
    EXPECT_DOUBLE_EQ(t, 0.5);
    const Ray outside(Vector3(2, 2, 0), Vector3(0, 0, 1));
    EXPECT_FALSE(outside.IntersectQuad(quad, t));
}

// Cosine and sine of zero are exact, so the comparison is too. The axis does not matter, not even
// one that is not a unit vector or is zero.
TEST(NavMath, QuaternionOfAngleZeroIsIdentity) {
    for (const Vector3& axis : {Vector3(1, 0, 0), Vector3(0.3, -2, 7), Vector3(0, 0, 0)}) {
        const Quaternion q(axis, 0.0);
        EXPECT_EQ(q.w, 1.0);
        EXPECT_EQ(q.x, 0.0);
        EXPECT_EQ(q.y, 0.0);
        EXPECT_EQ(q.z, 0.0);
        ExpectVector(q.Rotate(Vector3(1.5, -2, 3)), 1.5, -2, 3);
    }
}

// Seen with the axis pointing at the viewer, the turn is clockwise, the reverse of the usual
// right-hand rule. Code that passes angles here has to follow this sign.
TEST(NavMath, RotateTurnsByMinusTheAngle) {
    const Quaternion q(Vector3(0, 0, 1), kPi / 2);
    ExpectVector(q.Rotate(Vector3(1, 0, 0)), 0, -1, 0);
    ExpectVector(q.Rotate(Vector3(0, 1, 0)), 1, 0, 0);
}

TEST(NavMath, SlerpWithTheExactNegativeReturnsTheFirst) {
    Quaternion q(Vector3(0.2, 0.7, -0.4).Normalized(), 1.1);
    // q and -q stand for the same rotation, so there is nothing to interpolate. The result must be
    // the first one, not a division by a vanishing sine.
    const Quaternion r = Quaternion::Slerp(0.3, q, -q);
    EXPECT_NEAR(r.w, q.w, 1e-15);
    EXPECT_NEAR(r.x, q.x, 1e-15);
    EXPECT_NEAR(r.y, q.y, 1e-15);
    EXPECT_NEAR(r.z, q.z, 1e-15);
    // Half-way between identity and a quarter turn: an eighth turn.
    const Quaternion half =
        Quaternion::Slerp(0.5, Quaternion(1, 0, 0, 0), Quaternion(Vector3(0, 1, 0), kPi / 2));
    EXPECT_NEAR(half.w, std::cos(kPi / 8), 1e-15);
    EXPECT_NEAR(half.y, std::sin(kPi / 8), 1e-15);
}

// With trace -1 the w component is 0 and cannot serve as divisor, so the conversion starts from
// the largest diagonal entry. For the first matrix x = sqrt(1 + 1 + 1 + 1) / 2 = 1.
TEST(NavMath, FromMatrixTraceMinusOneTakesTheLargestDiagonal) {
    // 180 degrees about x: diag(1, -1, -1), trace -1.
    Matrix3 m;
    m.m[0][0] = 1;
    m.m[1][1] = -1;
    m.m[2][2] = -1;
    const Quaternion q = Quaternion::FromMatrix(m);
    EXPECT_DOUBLE_EQ(q.x, 1.0);
    EXPECT_DOUBLE_EQ(q.w, 0.0);
    EXPECT_DOUBLE_EQ(q.y, 0.0);
    EXPECT_DOUBLE_EQ(q.z, 0.0);
    // 180 degrees about z: diag(-1, -1, 1) picks i = 2.
    Matrix3 z;
    z.m[0][0] = -1;
    z.m[1][1] = -1;
    z.m[2][2] = 1;
    EXPECT_DOUBLE_EQ(Quaternion::FromMatrix(z).z, 1.0);
}

TEST(NavMath, NormalizeQuaternion) {
    Quaternion q(2, 0, 0, 0);
    // Returns the length from before the scaling, or 0 if the quaternion was too short, in which
    // case it is set to zero. The cut-off is higher than for vectors: 1e-6 is rejected here, while
    // 2e-7 passes there.
    EXPECT_DOUBLE_EQ(q.Normalize(), 2.0);
    EXPECT_DOUBLE_EQ(q.w, 1.0);
    Quaternion tiny(1e-6, 0, 0, 0);
    EXPECT_EQ(tiny.Normalize(), 0.0);
    EXPECT_EQ(tiny.w, 0.0);
    EXPECT_EQ(Quaternion().Inverse().w, 0.0);
}

// From x to y about +z is -90 degrees, and reversing the axis reverses the sign. The lengths of a
// and b do not matter, and opposite vectors give +pi.
TEST(NavMath, SignedAngles) {
    struct Case {
        Vector3 a, b, axis;
        double angle;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -kPi / 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, kPi / 2},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, kPi / 2}, {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, 0.0},
        {{1, 0, 0}, {-3, 0, 0}, {0, 0, 1}, kPi},     {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}, -kPi / 4},
    };
    for (const Case& c : cases) {
        const double angle = SignedAngle(c.a, c.b, c.axis);
        EXPECT_NEAR(angle, c.angle, 1e-12);
        // Rotating a by the result about the axis lands on b.
        if (std::fabs(angle) < kPi - 1e-9) {
            const Vector3 turned = Quaternion(c.axis, angle).Rotate(c.a.Normalized());
            const Vector3 b = c.b.Normalized();
            ExpectVector(turned, b.x, b.y, b.z);
        }
    }
}

TEST(NavMath, ScreenRay) {
    CameraParameters c;
    c.eye = Vector3(0, 0, 10);
    c.center = Vector3(0, 0, 0);
    c.up = Vector3(0, 1, 0);
    c.leftAngle = c.rightAngle = c.topAngle = c.bottomAngle = 45.0;
    Vector3 origin, direction;
    ComputeScreenRay(50, 50, 100, 100, c, origin, direction);
    // The direction is not normalised: its length along the view is the distance from eye to
    // centre, here 10.
    ExpectVector(origin, 0, 0, 10);
    ExpectVector(direction, 0, 0, -10);
    // The bottom-left corner at 45 degrees: 10 units to each side at the centre's depth.
    ComputeScreenRay(0, 0, 100, 100, c, origin, direction);
    ExpectVector(direction, -10, -10, -10, 1e-9);
    // Orthographic: parallel rays from shifted origins.
    c.projection = 1;
    ComputeScreenRay(100, 100, 100, 100, c, origin, direction);
    // With 45 degrees to each side the half width is 10 * tan(45) = 10, so the top-right corner
    // shifts the origin by 10 in x and y while the direction stays the same.
    ExpectVector(origin, 10, 10, 10, 1e-9);
    ExpectVector(direction, 0, 0, -10);
    // A view without pixels aims through the centre.
    c.projection = 0;
    ComputeScreenRay(7, 9, 0, 0, c, origin, direction);
    // A width and height of 0 must not lead to a division by zero; the pixel position is then
    // ignored.
    ExpectVector(direction, 0, 0, -10);
}

TEST(NavMath, AlignUpToDirection) {
    CameraParameters c;
    c.eye = Vector3(0, -10, 10);
    c.center = Vector3(0, 0, 0);
    c.up = Vector3(0.3, 1, 1);
    const CameraParameters before = c;
    // Along the view direction: refused, nothing changes.
    EXPECT_FALSE(AlignUpToDirection(c, c.center - c.eye));
    EXPECT_TRUE(IsSameCamera(&c, &before));
    // Perpendicular to the current up: refused.
    EXPECT_FALSE(AlignUpToDirection(c, Vector3(1, -0.3, 0).Cross(Vector3(0.3, 1, 1))));
    // The new up is the part of z that is perpendicular to the view, along (0, 1, 1). The sideways
    // 0.3 of the old up is gone, and the result still points to the side of z.
    EXPECT_TRUE(AlignUpToDirection(c, Vector3(0, 0, 1)));
    const Vector3 f = (c.center - c.eye).Normalized();
    EXPECT_NEAR(c.up.Dot(f), 0.0, 1e-12);
    EXPECT_GT(c.up.Dot(Vector3(0, 0, 1)), 0.0);
    EXPECT_NEAR(c.up.x, 0.0, 1e-12);
}

} // namespace math_test
