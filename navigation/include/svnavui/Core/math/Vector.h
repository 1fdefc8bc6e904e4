#pragma once

#include <cmath>

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Degenerate lengths, parallel tests and camera equality all compare with the
// single-precision epsilon.
constexpr double kEpsilon = 1.1920928955078125e-7;
constexpr double kDegreesToRadians = 0.017453292519943295;

// A 3D vector of doubles: points, directions and offsets of the camera record.
class SVNAVUI_EXPORT Vector3 {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vector3() = default;
    Vector3(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    bool operator!=(const Vector3& o) const { return x != o.x || y != o.y || z != o.z; }
    bool operator==(const Vector3& o) const { return !(*this != o); }

    double Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(LengthSquared()); }

    // Unit length in place; a vector not longer than the epsilon becomes (0, 0, 0).
    void Normalize() {
        const double d = Length();
        if (d > kEpsilon) {
            x /= d;
            y /= d;
            z /= d;
        } else {
            x = y = z = 0.0;
        }
    }
    Vector3 Normalized() const {
        Vector3 v(*this);
        v.Normalize();
        return v;
    }
};

inline Vector3 operator*(double s, const Vector3& v) {
    return v * s;
}

// A 2D vector of doubles: screen points and sizes in pixels, y counted from the bottom.
class SVNAVUI_EXPORT Vector2 {
public:
    double x = 0.0;
    double y = 0.0;

    Vector2() = default;
    Vector2(double xValue, double yValue) : x(xValue), y(yValue) {}

    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(double s) const { return {x * s, y * s}; }
    Vector2 operator-() const { return {-x, -y}; }
    double Length() const { return std::sqrt(x * x + y * y); }
};

} // namespace Orbitra
