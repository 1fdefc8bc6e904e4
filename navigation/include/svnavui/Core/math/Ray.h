#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A pick ray; the direction need not be unit length (distances are in its units).
class SVNAVUI_EXPORT Ray {
public:
    Vector3 origin;
    Vector3 direction;

    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d) {}

    // Moeller-Trumbore. The distance is written once it is known, even when a later test
    // rejects the hit.
    bool IntersectTriangle(const Vector3& a, const Vector3& b, const Vector3& c,
                           double& distance) const;
    // The triangles (c0, c1, c2) and, only when that misses, (c2, c3, c0); the smaller
    // distance found is written out.
    bool IntersectQuad(const Vector3 corners[4], double& distance) const;
};

} // namespace Orbitra
