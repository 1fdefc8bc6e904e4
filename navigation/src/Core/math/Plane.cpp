/*
 * Sets a plane; normalLength is 1, or 0 without a usable normal.
 */
#include "svnavui/Core/math/Plane.h"

namespace Orbitra {

void Plane::Set(const Vector3& n, const Vector3& p) {
    normal = n.Normalized();
    normalLength = normal.LengthSquared() > 0.0 ? 1.0 : 0.0;
    point = p;
}

} // namespace Orbitra
