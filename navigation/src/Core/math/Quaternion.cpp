/*
 * Converts rotations between axis-angle, matrix and quaternion form, and combines, inverts and
 * interpolates them, with angles in radians. Rotate multiplies the vector from the left of the
 * matrix that ToMatrix builds, so it turns the opposite way to the usual column form. SignedAngle
 * picks its sign to match, so the two have to change together.
 */
#include "svnavui/Core/math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace Orbitra {

namespace {
constexpr double kQuaternionEpsilon = 1e-5;
constexpr double kPi = 3.141592653589793;
} // namespace

Matrix3 Matrix3::FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2) {
    Matrix3 r;
    const Vector3* rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i]->x;
        r.m[i][1] = rows[i]->y;
        r.m[i][2] = rows[i]->z;
    }
    return r;
}

// axis is used as given, so it must have length 1 to give a unit quaternion.
Quaternion::Quaternion(const Vector3& axis, double angle) {
    const double s = std::sin(angle / 2.0);
    w = std::cos(angle / 2.0);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
}

Matrix3 Quaternion::ToMatrix() const {
    Matrix3 r;
    r.m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    r.m[0][1] = 2.0 * (x * y - w * z);
    r.m[0][2] = 2.0 * (x * z + w * y);
    r.m[1][0] = 2.0 * (x * y + w * z);
    r.m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    r.m[1][2] = 2.0 * (y * z - w * x);
    r.m[2][0] = 2.0 * (x * z - w * y);
    r.m[2][1] = 2.0 * (y * z + w * x);
    r.m[2][2] = 1.0 - 2.0 * (x * x + y * y);
    return r;
}

// With a trace of 0 or less, the largest diagonal element is used instead, which keeps the divisor
// s away from 0. A half turn about x, diagonal (1, -1, -1), has trace -1, so i = 0, s = 2 and the
// result is x = 1, w = 0.
Quaternion Quaternion::FromMatrix(const Matrix3& mat) {
    const auto& m = mat.m;
    Quaternion q;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        q.w = s / 2.0;
        const double f = 0.5 / s;
        q.x = (m[2][1] - m[1][2]) * f;
        q.y = (m[0][2] - m[2][0]) * f;
        q.z = (m[1][0] - m[0][1]) * f;
        return q;
    }
    int i = m[0][0] < m[1][1] ? 1 : 0;
    if (m[2][2] > m[i][i])
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0);
    double v[3];
    v[i] = s / 2.0;
    const double f = 0.5 / s;
    q.w = (m[k][j] - m[j][k]) * f;
    v[j] = (m[i][j] + m[j][i]) * f;
    v[k] = (m[i][k] + m[k][i]) * f;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    return q;
}

// A quaternion of 90 degrees about z takes (1, 0, 0) to (0, -1, 0).
Vector3 Quaternion::Rotate(const Vector3& v) const {
    const Matrix3 r = ToMatrix();
    const auto& m = r.m;
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

double Quaternion::Length() const {
    return std::sqrt(Dot(*this));
}

double Quaternion::Normalize() {
    const double length = Length();
    if (length > kQuaternionEpsilon) {
        w /= length;
        x /= length;
        y /= length;
        z /= length;
        return length;
    }
    w = x = y = z = 0.0;
    return 0.0;
}

Quaternion Quaternion::Inverse() const {
    const double n = Dot(*this);
    if (!(n > 0.0))
        return {};
    return Conjugate() * (1.0 / n);
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

Quaternion Quaternion::Slerp(double t, const Quaternion& q0, const Quaternion& q1) {
    double c = std::clamp(q0.Dot(q1), -1.0, 1.0);
    Quaternion target = q1;
    // q1 and -q1 are the same rotation; the negated one is reached by the shorter arc.
    if (c < 0.0) {
        c = -c;
        target = -q1;
    }
    const double a = std::acos(c);
    double s0 = 1.0 - t;
    double s1 = t;
    // Below this angle sin(a) nears 0, so the linear weights are kept.
    if (std::fabs(a) >= kQuaternionEpsilon) {
        const double sa = std::sin(a);
        s0 = std::sin((1.0 - t) * a) / sa;
        s1 = std::sin(t * a) / sa;
    }
    return q0 * s0 + target * s1;
}

double SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis) {
    const Vector3 an = a.Normalized();
    const Vector3 bn = b.Normalized();
    const double c = std::clamp(an.Dot(bn), -1.0, 1.0);
    const Vector3 cross = an.Cross(bn);
    // Parallel vectors have no cross product to give a sign: the result is 0 or pi.
    if (cross.Normalized().Length() < kEpsilon)
        return c > 0.0 ? 0.0 : kPi;
    const double angle = std::acos(c);
    return cross.Dot(axis) > 0.0 ? -angle : angle;
}

} // namespace Orbitra
