// The vector and quaternion functions against Eigen on random input.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <random>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/math/Vector.h"

namespace eigen_cross_check_test {

using namespace Orbitra;

namespace {

// An absolute bound; it suits these inputs because their components stay within -3 to 3, so
// results remain small and rounding errors far below it.
constexpr double kTolerance = 1e-12;

// The fixed seed makes every run draw the same numbers, so a failure can be repeated. Each test
// makes its own instance and doesn't depend on how many values another test has drawn.
class Random {
public:
    double Value() { return m_value(m_engine); }
    Vector3 Vec() { return Vector3(Value(), Value(), Value()); }
    Quaternion Unit() {
        Quaternion q(Value(), Value(), Value(), Value());
        q.Normalize();
        return q;
    }

private:
    std::mt19937_64 m_engine{20240611};
    std::uniform_real_distribution<double> m_value{-3.0, 3.0};
};

Eigen::Vector3d E(const Vector3& v) {
    return Eigen::Vector3d(v.x, v.y, v.z);
}

// Eigen's constructor takes w first, although it stores the coefficients as x, y, z, w.
Eigen::Quaterniond E(const Quaternion& q) {
    return Eigen::Quaterniond(q.w, q.x, q.y, q.z);
}

void ExpectSame(const Vector3& ours, const Eigen::Vector3d& theirs) {
    EXPECT_NEAR(ours.x, theirs.x(), kTolerance);
    EXPECT_NEAR(ours.y, theirs.y(), kTolerance);
    EXPECT_NEAR(ours.z, theirs.z(), kTolerance);
}

void ExpectSame(const Quaternion& ours, const Eigen::Quaterniond& theirs) {
    EXPECT_NEAR(ours.w, theirs.w(), kTolerance);
    EXPECT_NEAR(ours.x, theirs.x(), kTolerance);
    EXPECT_NEAR(ours.y, theirs.y(), kTolerance);
    EXPECT_NEAR(ours.z, theirs.z(), kTolerance);
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& ours, const Eigen::Quaterniond& theirs) {
    // A negative dot product means the two quaternions lie on opposite sides, so ours is negated
    // before the components are compared.
    const double sign =
        ours.w * theirs.w() + ours.x * theirs.x() + ours.y * theirs.y() + ours.z * theirs.z() < 0
            ? -1.0
            : 1.0;
    ExpectSame(ours * sign, theirs);
}

} // namespace

TEST(NavMathEigen, VectorFunctions) {
    Random random;
    for (int i = 0; i < 500; ++i) {
        const Vector3 a = random.Vec(), b = random.Vec();
        ExpectSame(a.Cross(b), E(a).cross(E(b)));
        EXPECT_NEAR(a.Dot(b), E(a).dot(E(b)), kTolerance);
        EXPECT_NEAR(a.Length(), E(a).norm(), kTolerance);
        ExpectSame(a.Normalized(), E(a).normalized());
        ExpectSame(a + b * 0.75 - a * 2.0, E(a) + E(b) * 0.75 - E(a) * 2.0);
    }
}

TEST(NavMathEigen, QuaternionFunctions) {
    Random random;
    for (int i = 0; i < 500; ++i) {
        const Vector3 axis = random.Vec().Normalized();
        const double angle = random.Value();
        const Vector3 v = random.Vec();
        const Quaternion q(axis, angle);
        // Our quaternion of (axis, angle) turns by minus the angle.
        const Eigen::AngleAxisd turn(angle, E(axis));
        // The components agree with Eigen's for the same angle; the opposite sense of turning lies
        // in Rotate, so only the next check negates the angle.
        ExpectSameRotation(q, Eigen::Quaterniond(turn));
        ExpectSame(q.Rotate(v), Eigen::AngleAxisd(-angle, E(axis)) * E(v));

        const Quaternion p = random.Unit(), r = random.Unit();
        ExpectSame(p * r, E(p) * E(r));
        ExpectSame(p.Inverse(), E(p).inverse());
        // Not normalised on purpose: for a unit quaternion the conjugate is already the inverse,
        // while here the division by the squared length matters too.
        const Quaternion raw(random.Value(), random.Value(), random.Value(), random.Value());
        ExpectSame(raw.Inverse(), E(raw).inverse());

        const Matrix3 m = p.ToMatrix();
        const Eigen::Matrix3d em = E(p).toRotationMatrix();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(m.m[row][col], em(row, col), kTolerance);
        // A matrix can't tell q from -q, so the way back is compared as a rotation and not by
        // components.
        ExpectSameRotation(Quaternion::FromMatrix(m), Eigen::Quaterniond(em));

        // Maps the range from -3 to 3 onto 0 to 1; a draw of 0 becomes 0.5.
        const double t = (random.Value() + 3.0) / 6.0;
        // Compared with its sign, so Slerp has to take the same way round as Eigen when p and r
        // lie on opposite sides.
        ExpectSame(Quaternion::Slerp(t, p, r), E(p).slerp(t, E(r)));
    }
}

// At a half turn w is practically zero, so it can't serve as the divisor when the quaternion is
// read from the matrix. The single axes make x, y and z the largest diagonal entry in turn, and
// (1, 1, 0) makes a tie of two.
TEST(NavMathEigen, FromMatrixOfHalfTurns) {
    // Trace -1: every branch of the largest-diagonal path.
    for (const Vector3& axis :
         {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 1, 0).Normalized(),
          Vector3(0.2, -0.5, 0.9).Normalized()}) {
        const Eigen::Matrix3d em = Eigen::AngleAxisd(3.141592653589793, E(axis)).toRotationMatrix();
        Matrix3 m;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m.m[row][col] = em(row, col);
        ExpectSameRotation(Quaternion::FromMatrix(m), Eigen::Quaterniond(em));
    }
}

} // namespace eigen_cross_check_test
