/*
 * Intersects a ray with triangles, and with quads split into two triangles.
 */
#include "svnavui/Core/math/Ray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orbitra {

// Hits from both sides count, since only a det near 0 is refused. distance is in lengths of
// direction and may be written even when the result is false; u and v are the barycentric weights
// of b and c.
bool Ray::IntersectTriangle(const Vector3& a, const Vector3& b, const Vector3& c,
                            double& distance) const {
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 p = direction.Cross(e2);
    const double det = e1.Dot(p);
    if (std::fabs(det) < kEpsilon)
        return false;
    const Vector3 s = origin - a;
    const Vector3 q = s.Cross(e1);
    distance = e2.Dot(q) / det;
    if (distance <= 0.0)
        return false;
    const double u = s.Dot(p) / det;
    if (u < 0.0)
        return false;
    const double v = direction.Dot(q) / det;
    return !(v < 0.0 || u + v > 1.0);
}

// Use distance only after a true result.
bool Ray::IntersectQuad(const Vector3 corners[4], double& distance) const {
    double first = std::numeric_limits<double>::max();
    double second = std::numeric_limits<double>::max();
    bool hit = IntersectTriangle(corners[0], corners[1], corners[2], first);
    if (!hit)
        hit = IntersectTriangle(corners[2], corners[3], corners[0], second);
    distance = std::min(first, second);
    return hit;
}

} // namespace Orbitra
