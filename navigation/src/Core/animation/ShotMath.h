#pragma once

// Progress, easing and orientation helpers shared by the shots.

#include <cmath>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {
namespace shotmath {

constexpr double kPi = 3.14159265358979323846;

inline double Ease(double u) {
    return (std::sin((u - 0.5) * kPi) + 1.0) * 0.5;
}

// Sine-eased progress at elapsed time t of duration d; false once t reached d (p is 1 then).
inline bool SineProgress(double t, double d, double& p) {
    if (t >= d) {
        p = 1.0;
        return false;
    }
    const double u = t / d;
    p = u <= 0.0 ? 0.0 : u >= 1.0 ? 1.0 : Ease(u);
    return true;
}

// As Progress, but the motion completes at fraction k of the duration and then holds.
inline bool DelayedProgress(double t, double d, double k, double& p) {
    if (t >= d) {
        p = 1.0;
        return false;
    }
    const double u = t / d;
    if (u <= 0.0)
        p = 0.0;
    else if (u >= k)
        p = 1.0;
    else
        p = Ease(u / k);
    return true;
}

// 0.0, 0.5 or 1.0 for target camera positions 0, 1, 2; false for any other value.
inline bool Anchor(int targetCameraPosition, double& g) {
    switch (targetCameraPosition) {
    case 0:
        g = 0.0;
        return true;
    case 1:
        g = 0.5;
        return true;
    case 2:
        g = 1.0;
        return true;
    default:
        return false;
    }
}

inline Vector3 Rot(const Vector3& axis, double angle, const Vector3& v) {
    return Quaternion(axis, angle).Rotate(v);
}

inline double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

inline Vector3 Lerp(const Vector3& a, const Vector3& b, double t) {
    return a + (b - a) * t;
}

// The rotation of a camera: the matrix with rows forward, true up and right.
inline Quaternion Orientation(const CameraParameters& c) {
    const Vector3 f = (c.center - c.eye).Normalized();
    const Vector3 r = f.Cross(c.up).Normalized();
    const Vector3 u = r.Cross(f).Normalized();
    Quaternion q = Quaternion::FromMatrix(Matrix3::FromRows(f, u, r));
    q.Normalize();
    return q;
}

// Blends the frustum angles, the orthographic size and the carried reals.
inline void BlendLens(const CameraParameters& a, const CameraParameters& b, double t,
                      CameraParameters& out) {
    out.leftAngle = Lerp(a.leftAngle, b.leftAngle, t);
    out.rightAngle = Lerp(a.rightAngle, b.rightAngle, t);
    out.topAngle = Lerp(a.topAngle, b.topAngle, t);
    out.bottomAngle = Lerp(a.bottomAngle, b.bottomAngle, t);
    out.orthoWidth = Lerp(a.orthoWidth, b.orthoWidth, t);
    out.orthoHeight = Lerp(a.orthoHeight, b.orthoHeight, t);
    out.reserved1 = Lerp(a.reserved1, b.reserved1, t);
    out.reserved2 = Lerp(a.reserved2, b.reserved2, t);
    out.reserved3 = Lerp(a.reserved3, b.reserved3, t);
}

// Scales the start camera's orthographic size by a ratio of view lengths; a start length
// of zero keeps the size (the ratio has no meaning there).
inline void ScaleOrtho(const CameraParameters& start, double length, double startLength,
                       CameraParameters& out) {
    if (!(startLength > kEpsilon))
        return;
    const double ratio = length / startLength;
    out.orthoWidth = start.orthoWidth * ratio;
    out.orthoHeight = start.orthoHeight * ratio;
}

} // namespace shotmath
} // namespace Orbitra
