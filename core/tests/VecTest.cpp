/*
 * Checks the Vec template: construction, element conversion, lazy arithmetic, geometry and
 * comparison. Operators yield expression nodes rather than vectors, so the tests wrap results in
 * Vec2d or assign them before comparing. Exact comparison is used where the arithmetic has no
 * rounding or where the rounding itself is the point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "svcore/Vec.h"

namespace vec_test {

using namespace orv;

TEST(Vec, ConstructionAndAccess) {
    const Vec3d zero;
    EXPECT_EQ(0.0, zero.x());
    EXPECT_EQ(0.0, zero.y());
    EXPECT_EQ(0.0, zero.z());
    const Vec4f all(2.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(2.5f, all[i]);
    Vec4d v(1, 2, 3, 4);
    EXPECT_EQ(4.0, v.w());
    EXPECT_EQ(&v.x(), v.data());
    EXPECT_EQ(v.data() + 3, &v.w());
    v.setZero();
    EXPECT_EQ(Vec4d(), v);
    static_assert(sizeof(Vec3d) == 3 * sizeof(double), "no data besides the components");
}

TEST(Vec, ConversionBetweenElementTypes) {
    EXPECT_EQ(Vec2i(-1, 2), Vec2i(Vec2d(-1.7, 2.9)));
    const Vec4f f(Vec4ub(255, 0, 128, 1));
    EXPECT_EQ(Vec4f(255.f, 0.f, 128.f, 1.f), f);
    // Values no int can hold do not make the conversion undefined.
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 is finite and gets clamped to the largest int, whereas NaN is not finite and becomes
    // 0.
    const Vec2i big(Vec2d(1e300, -inf));
    EXPECT_EQ(std::numeric_limits<int>::max(), big.x());
    EXPECT_EQ(0, Vec2i(Vec2d(std::nan(""), 0)).x());
}

TEST(Vec, LazyArithmetic) {
    const Vec2d a(1, 5), b(3, 2);
    EXPECT_EQ(Vec2d(4, 7), Vec2d(a + b));
    EXPECT_EQ(Vec2d(-2, 3), Vec2d(a - b));
    EXPECT_EQ(Vec2d(3, 10), Vec2d(a * b));
    EXPECT_EQ(Vec2d(2, 10), Vec2d(a * 2.0));
    EXPECT_EQ(Vec2d(2, 10), Vec2d(2.0 * a));
    EXPECT_EQ(Vec2d(1, 2), Vec2d(min(a, b)));
    EXPECT_EQ(Vec2d(3, 5), Vec2d(max(a, b)));
    EXPECT_EQ(Vec2d(-2, 2), Vec2d(floor(Vec2d(-1.5, 2.5))));
    // Division multiplies by the reciprocal: 3 * 0.1, not 3 / 10.
    const Vec2d q = Vec2d(3, 1) / 10.0;
    EXPECT_EQ(0.30000000000000004, q.x());
    EXPECT_EQ(0.1, q.y());
    // Integer vectors divide (a reciprocal would be 0).
    EXPECT_EQ(Vec2i(2, -3), Vec2i(Vec2i(10, -15) / 5));
    // A compound expression, and the target on both sides.
    Vec2d c(1, 1);
    // With c = (1, 1) and a = (1, 5): (0, -4) doubled is (0, -8), plus the old c gives (1, -7).
    c = (c - a) * 2.0 + c;
    EXPECT_EQ(Vec2d(1, -7), c);
    c += Vec2d(1, 1);
    EXPECT_EQ(Vec2d(2, -6), c);
    // max gives (3, 5), min with (2, 2) gives (2, 2), and floor of (1.5, 1) gives (1, 1), which
    // add up to (3, 3). Storing into a Vec2d evaluates everything while the temporary (2, 2) still
    // exists.
    Vec2d d = min(max(a, b), Vec2d(2, 2)) + floor(b * 0.5);
    EXPECT_EQ(Vec2d(3, 3), d);
}

TEST(Vec, MinMaxKeepFirstOnTiesAndNaN) {
    const double nan = std::nan("");
    const Vec2d a(nan, 1), b(0, 1);
    // Swapping the operands changes the result: a comparison with NaN is false, so the first
    // operand's component stays.
    const Vec2d lo = min(a, b);
    EXPECT_TRUE(std::isnan(lo.x()));
    const Vec2d lo2 = min(b, a);
    EXPECT_EQ(0.0, lo2.x());
}

TEST(Vec, Geometry) {
    const Vec3d u(1, 0, 0), v(0, 1, 0);
    EXPECT_EQ(Vec3d(0, 0, 1), cross(u, v));
    EXPECT_EQ(Vec3d(0, 0, -1), cross(v, u));
    const Vec3d a(1, 2, 3);
    EXPECT_EQ(14.0, a.dot(a));
    EXPECT_EQ(14.0, lengthSquared(a));
    EXPECT_EQ(6.0, a.sum());
    EXPECT_DOUBLE_EQ(5.0, length(Vec2d(3, 4)));
    EXPECT_DOUBLE_EQ(5.0, distance(Vec2d(1, 1), Vec2d(4, 5)));
    EXPECT_EQ(25.0, distanceSquared(Vec2d(1, 1), Vec2d(4, 5)));
    const Vec2d n = normalize(Vec2d(3, 4));
    EXPECT_DOUBLE_EQ(0.6, n.x());
    EXPECT_DOUBLE_EQ(0.8, n.y());
    Vec2d m(0, 2);
    m.normalize();
    // Exact comparison works because 1/2 has no rounding error, unlike the 1/5 used for (3, 4).
    EXPECT_EQ(Vec2d(0, 1), m);
    EXPECT_EQ(Vec2d(2.5, 5), lerp(Vec2d(0, 0), Vec2d(10, 20), 0.25));
    EXPECT_EQ(0.75, frac(-0.25));
    EXPECT_EQ(0.0, frac(3.0));
}

TEST(Vec, Equality) {
    EXPECT_FALSE(Vec3d(1, 2, 3) != Vec3d(1, 2, 3));
    EXPECT_TRUE(Vec3d(1, 2, 3) != Vec3d(1, 2, 4));
    const Vec2d withNaN(std::nan(""), 0);
    EXPECT_TRUE(withNaN != withNaN);
    EXPECT_FALSE(withNaN == withNaN);
}

} // namespace vec_test
