#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A 3x3 matrix, row-major: m[row][column].
struct SVNAVUI_EXPORT Matrix3 {
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

    // The matrix whose rows are the three vectors.
    static Matrix3 FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2);
    Vector3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
};

// Rotation quaternion, scalar part first.
class SVNAVUI_EXPORT Quaternion {
public:
    double w = 0.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Quaternion() = default;
    Quaternion(double wValue, double xValue, double yValue, double zValue)
        : w(wValue), x(xValue), y(yValue), z(zValue) {}
    // From an axis (used as given, not normalised) and an angle in radians. Rotate with
    // the result turns vectors by minus the angle about the axis in a right-handed frame.
    Quaternion(const Vector3& axis, double angle);

    // Rotation matrix of a unit quaternion (row-major).
    Matrix3 ToMatrix() const;
    static Quaternion FromMatrix(const Matrix3& m);

    // v as a row vector times ToMatrix().
    Vector3 Rotate(const Vector3& v) const;

    double Length() const;
    double Dot(const Quaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    // Unit length in place; returns the old length. Lengths up to 1e-5 give all zeros and 0.
    double Normalize();

    Quaternion Conjugate() const { return {w, -x, -y, -z}; }
    // Conjugate over the squared length; the zero quaternion when that is not positive.
    Quaternion Inverse() const;
    // Hamilton product.
    Quaternion operator*(const Quaternion& o) const;
    Quaternion operator+(const Quaternion& o) const { return {w + o.w, x + o.x, y + o.y, z + o.z}; }
    Quaternion operator*(double s) const { return {w * s, x * s, y * s, z * s}; }
    Quaternion operator-() const { return {-w, -x, -y, -z}; }

    // Spherical interpolation along the shorter arc; the result is not renormalised.
    static Quaternion Slerp(double t, const Quaternion& q0, const Quaternion& q1);
};

// Signed angle in radians that turns a onto b about axis: rotating a by it with the
// quaternion of (axis, angle) gives b's direction. 0 or pi for parallel vectors.
SVNAVUI_EXPORT double SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis);

} // namespace Orbitra
