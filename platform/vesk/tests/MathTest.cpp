/*
 * Checks the matrix, box and plane-set types against values worked out by hand or from closed
 * formulas. Points are row vectors, so translation sits in the fourth row and A * B applies A
 * first. View space is left-handed with depth growing ahead of the eye, and projections map near
 * to 0 and far to 1. The plane set is built from a view matrix times a projection, so it depends
 * on both conventions.
 */
#include "Vesk/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace math_test {

using Vesk::mat4;
using Vesk::vec3;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::SBox3;
using Vesk::Objects::XPlaneSet;

namespace {

void ExpectMatrixNear(const mat4<float>& got, const float (&want)[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want[r][c], 1e-5f) << "element " << r + 1 << c + 1;
}

struct ProjectionCase {
    bool ortho;
    float a, b, zn, zf; // fov and aspect, or width and height
};

} // namespace

TEST(MathTest, ProjectionsMatchReferenceFormulas) {
    const ProjectionCase cases[] = {
        {false, 1.0471976f, 1.5f, 0.1f, 1000.0f}, {false, 0.7853982f, 1.0f, 1.0f, 10000.0f},
        {false, 1.5f, 0.5f, 2.0f, 3.0f},          {true, 1.0f, 1.0f, 0.0f, 2.0f},
        {true, 640.0f, 480.0f, 0.0f, 1.0f},       {true, 200.0f, 100.0f, 30000.01f, 66000.0f},
    };
    for (const auto& c : cases) {
        ADevMatrix m = c.ortho ? ADevMatrix::ComputeOrthoProjection(c.a, c.b, c.zn, c.zf, true)
                               : ADevMatrix::ComputeFOVProjection(c.a, c.b, c.zn, c.zf, false);
        if (c.ortho) {
            const float want[4][4] = {{2 / c.a, 0, 0, 0},
                                      {0, 2 / c.b, 0, 0},
                                      {0, 0, 1 / (c.zf - c.zn), 0},
                                      {0, 0, c.zn / (c.zn - c.zf), 1}};
            ExpectMatrixNear(m, want);
        } else {
            // A view depth z ends up as (z * q - zn * q) / z after the divide by w, which is 0 at
            // zn and 1 at zf.
            float ys = 1 / std::tan(c.a / 2), xs = ys / c.b, q = c.zf / (c.zf - c.zn);
            const float want[4][4] = {
                {-xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -c.zn * q, 0}};
            ExpectMatrixNear(m, want);
            // The near plane lands on depth 0 and the far plane on depth 1.
            EXPECT_NEAR(m.TransformPoint(vec3<float>(0, 0, c.zn)).z, 0.0f, 1e-5f);
            EXPECT_NEAR(m.TransformPoint(vec3<float>(0, 0, c.zf)).z, 1.0f, 1e-4f);
        }
    }
}

TEST(MathTest, ModelWorldProjectionsTurnXOverAndScreenSpaceOnesDoNot) {
    EXPECT_FLOAT_EQ(ADevMatrix::ComputeOrthoProjection(4, 2, 1, 3, false).m[0][0], -0.5f);
    EXPECT_FLOAT_EQ(ADevMatrix::ComputeOrthoProjection(4, 2, 1, 3, true).m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(ADevMatrix::ComputeFOVProjection(1.5707964f, 2, 1, 3, false).m[0][0], -0.5f);
    EXPECT_FLOAT_EQ(ADevMatrix::ComputeFOVProjection(1.5707964f, 2, 1, 3, true).m[0][0], 0.5f);
}

TEST(MathTest, ViewMatrixIsLeftHandedAlongTheDirection) {
    ADevMatrix m;
    ASSERT_TRUE(ADevMatrix::ComputeViewMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, m));
    EXPECT_EQ(m, ADevMatrix::Identity());

    // The direction has length 2 and must be normalised on the way. Looking down -z turns x over
    // as well, and the fourth row is the eye (1, 2, 3) measured along the new axes and negated: 1,
    // -2, 3.
    ASSERT_TRUE(ADevMatrix::ComputeViewMatrix({1, 2, 3}, {0, 0, -2}, {0, 1, 0}, m));
    const float want[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {1, -2, 3, 1}};
    ExpectMatrixNear(m, want);
    // A point ahead of the eye has a positive view depth.
    EXPECT_NEAR(m.TransformPoint(vec3<float>(1, 2, -7)).z, 10.0f, 1e-5f);

    // Up is parallel to the direction, so no sideways axis can be formed; the call fails and must
    // leave the output matrix as it was.
    ADevMatrix untouched = ADevMatrix::Translation(5, 5, 5);
    EXPECT_FALSE(ADevMatrix::ComputeViewMatrix({0, 0, 0}, {0, 1, 0}, {0, 2, 0}, untouched));
    EXPECT_EQ(untouched, ADevMatrix::Translation(5, 5, 5));

    ADevMatrix look = ADevMatrix::LookAtMatrix({0.5f, 0.5f, -1}, {0.5f, 0.5f, 0}, {0, 1, 0});
    vec3<float> p = look.TransformPoint({0.5f, 0.5f, 0});
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 0, 1e-6f);
    EXPECT_NEAR(p.z, 1, 1e-6f);
}

TEST(MathTest, RowVectorsWithTranslationInRowFour) {
    ADevMatrix t = ADevMatrix::Translation(1, 2, 3);
    EXPECT_EQ(t.m[3][0], 1.0f);
    EXPECT_EQ(t.TransformPoint({1, 1, 1}), (vec3<float>(2, 3, 4)));
    // Rotate then translate: p * R * T.
    ADevMatrix r = ADevMatrix::Rotation({0, 0, 1}, 3.14159265f / 2);
    // The rotation takes (1, 0, 0) to (0, 1, 0) and the translation then gives (1, 3, 3). The
    // opposite order would give (-2, 2, 3).
    vec3<float> q = (r * t).TransformPoint({1, 0, 0});
    EXPECT_NEAR(q.x, 1, 1e-5f);
    EXPECT_NEAR(q.y, 3, 1e-5f);
    ADevMatrix inv;
    ASSERT_TRUE(ADevMatrix(r * t).Inverse(inv));
    vec3<float> back = inv.TransformPoint(q);
    EXPECT_NEAR(back.x, 1, 1e-5f);
    EXPECT_NEAR(back.y, 0, 1e-5f);
    ADevMatrix singular = ADevMatrix::Scaling(1, 0, 1);
    EXPECT_FALSE(singular.Inverse(inv));
}

TEST(MathTest, BoxesAndPlaneSets) {
    SBox3 empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.TransformAndRebox(ADevMatrix::Translation(1, 1, 1)).IsEmpty());
    SBox3 point({1, 1, 1}, {1, 1, 1});
    EXPECT_FALSE(point.IsEmpty());
    SBox3 b({0, 0, 0}, {1, 2, 3});
    // A quarter turn maps (x, y) to (-y, x), so x now runs from -2 to 0 and y from 0 to 1.
    SBox3 moved = b.TransformAndRebox(ADevMatrix::Rotation({0, 0, 1}, 3.14159265f / 2));
    EXPECT_NEAR(moved.Min().x, -2, 1e-5f);
    EXPECT_NEAR(moved.Max().y, 1, 1e-5f);

    ADevMatrix view;
    // The eye stands at z = -10, which puts the near plane at world z = -9 and the far plane at z
    // = 90. At z = 0 the view reaches 10 * tan(0.5), about 5.5, to each side, so x = 40 and x = 50
    // lie well outside.
    ASSERT_TRUE(ADevMatrix::ComputeViewMatrix({0, 0, -10}, {0, 0, 1}, {0, 1, 0}, view));
    XPlaneSet<float> planes;
    planes.FromViewProjection(view * ADevMatrix::ComputeFOVProjection(1.0f, 1.0f, 1.0f, 100.0f));
    EXPECT_TRUE(planes.Contains({0, 0, 0}));
    EXPECT_FALSE(planes.Contains({0, 0, -10.5f})); // behind the near plane
    EXPECT_FALSE(planes.Contains({0, 0, 95}));     // past the far plane
    EXPECT_FALSE(planes.Contains({50, 0, 0}));
    EXPECT_TRUE(planes.Intersects(SBox3({-1, -1, -1}, {1, 1, 1})));
    EXPECT_FALSE(planes.Intersects(SBox3({40, -1, -1}, {41, 1, 1})));
    // Near first, far last: planes 1 to 4 are the sides. A point between the eye and the near
    // plane is outside plane 0 only; one past the far plane outside plane 5 only.
    const vec3<float> beforeNear(0, 0, -9.5f), pastFar(0, 0, 95);
    EXPECT_LT(planes.Distance(0, beforeNear), 0);
    EXPECT_LT(planes.Distance(5, pastFar), 0);
    // The point at z = -9.5 is still half a unit ahead of the eye. One behind the eye would be
    // outside side planes as well, and this loop would fail.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_GT(planes.Distance(i, beforeNear), 0) << i;
        EXPECT_GT(planes.Distance(i, pastFar), 0) << i;
    }
}

} // namespace math_test
