/*
 * Compares cameras within a tolerance, turns a pixel position into a ray, and straightens a
 * camera's up vector. The functions share no state, and AlignUpToDirection is the one that changes
 * the camera it is given.
 */
#include "svnavui/Core/parameters/CameraParameters.h"

#include <cmath>

namespace Orbitra {

namespace {

// The squared distance is tested, so the tolerance on the distance itself is the square root of
// kEpsilon.
bool PointsDiffer(const Vector3& a, const Vector3& b) {
    return (a - b).LengthSquared() > kEpsilon;
}

bool ValuesDiffer(double a, double b) {
    return std::fabs(a - b) > kEpsilon;
}

} // namespace

bool IsSameCamera(const CameraParameters* a, const CameraParameters* b) {
    // A null camera matches nothing, not even another null.
    if (!a || !b)
        return false;
    if (PointsDiffer(a->eye, b->eye) || PointsDiffer(a->center, b->center) ||
        PointsDiffer(a->up, b->up) || PointsDiffer(a->pivot, b->pivot))
        return false;
    if (ValuesDiffer(a->leftAngle, b->leftAngle) || ValuesDiffer(a->rightAngle, b->rightAngle) ||
        ValuesDiffer(a->topAngle, b->topAngle) || ValuesDiffer(a->bottomAngle, b->bottomAngle) ||
        ValuesDiffer(a->orthoWidth, b->orthoWidth) || ValuesDiffer(a->orthoHeight, b->orthoHeight))
        return false;
    // These two fields have to match exactly, without a tolerance.
    if (a->projection != b->projection || a->orthoBlend != b->orthoBlend)
        return false;
    return !(ValuesDiffer(a->reserved1, b->reserved1) || ValuesDiffer(a->reserved2, b->reserved2) ||
             ValuesDiffer(a->reserved3, b->reserved3));
}

void ComputeScreenRay(int x, int y, int width, int height, const CameraParameters& camera,
                      Vector3& origin, Vector3& direction) {
    const Vector3 d = camera.center - camera.eye;
    Vector3 r = d.Cross(camera.up);
    const double distance = d.Length();
    // The four extents are measured in the plane through the center. With 45 degrees on both
    // sides, distance 10 and width 200, x = 150 gives 20 * 150 / 200 - 10 = 5 to the right. y
    // counts upward from the bottom edge.
    const double left = std::tan(camera.leftAngle * kDegreesToRadians) * distance;
    const double right = std::tan(camera.rightAngle * kDegreesToRadians) * distance;
    const double bottom = std::tan(camera.bottomAngle * kDegreesToRadians) * distance;
    const double top = std::tan(camera.topAngle * kDegreesToRadians) * distance;
    // A view without pixels has no position to aim at: its ray goes through the centre.
    const double h = width > 0 ? (left + right) * x / width - left : 0.0;
    const double v = height > 0 ? (top + bottom) * y / height - bottom : 0.0;
    const Vector3 u = camera.up.Normalized() * v;
    r = r.Normalized() * h;
    // Orthographic rays are parallel and differ in origin; perspective rays share the eye. The
    // direction is not normalised.
    if (camera.projection == 1) {
        origin = camera.eye + r + u;
        direction = d;
    } else {
        origin = camera.eye;
        direction = d + u + r;
    }
}

bool AlignUpToDirection(CameraParameters& camera, const Vector3& direction) {
    const Vector3 n = direction.Normalized();
    const Vector3 f = (camera.center - camera.eye).Normalized();
    const Vector3 u = camera.up.Normalized();
    const double e = u.Dot(n);
    // The camera stays untouched when its up is already parallel or perpendicular to the
    // direction; the negated test also stops NaN. The view gets the same test below, since a
    // parallel one would make the cross product vanish.
    if (!(1.0 - std::fabs(e) > kEpsilon && std::fabs(e) > kEpsilon))
        return false;
    const double fn = f.Dot(n);
    if (!(1.0 - std::fabs(fn) > kEpsilon && std::fabs(fn) > kEpsilon))
        return false;
    Vector3 up = f.Cross(n).Cross(f);
    // The sign of the old up is kept, so an inverted camera stays inverted. The new up is not
    // normalised.
    if (e < 0.0)
        up = -up;
    camera.up = up;
    return true;
}

} // namespace Orbitra
