#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A plane through a point with a unit normal; the normal side is the positive one.
class SVNAVUI_EXPORT Plane {
public:
    Vector3 normal;
    Vector3 point;
    // 1.0, or 0.0 when the normal given to Set was degenerate.
    double normalLength = 0.0;

    void Set(const Vector3& n, const Vector3& p);
    double SignedDistance(const Vector3& p) const { return normal.Dot(p - point); }
    bool IsOnPositiveSide(const Vector3& p) const { return SignedDistance(p) > 0.0; }
};

} // namespace Orbitra
