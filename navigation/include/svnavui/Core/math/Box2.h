#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A screen rectangle as centre and half size (pixels, y up). Lower edges are inside,
// upper edges outside.
class SVNAVUI_EXPORT Box2 {
public:
    Vector2 center;
    Vector2 halfSize;

    Box2() = default;
    Box2(const Vector2& centre, const Vector2& half) : center(centre), halfSize(half) {}

    Vector2 Min() const { return center - halfSize; }
    Vector2 Max() const { return center + halfSize; }
    bool Contains(const Vector2& p) const;
    // p in half-size units around the centre; returns Contains(p).
    bool Normalize(const Vector2& p, Vector2& out) const;
    // Four corners for drawing: (min, min), (min, max), (max, max), (max, min) at depth.
    void GetCorners(float depth, float out[12]) const;
};

} // namespace Orbitra
