/*
 * Tests and normalises points against a 2D box and lists its corners.
 */
#include "svnavui/Core/math/Box2.h"

namespace Orbitra {

// Half-open: a point on lo is inside, one on hi is not.
bool Box2::Contains(const Vector2& p) const {
    const Vector2 lo = Min();
    const Vector2 hi = Max();
    return lo.x <= p.x && p.x < hi.x && lo.y <= p.y && p.y < hi.y;
}

// out is written even for a point outside; the edges map to -1 and 1.
bool Box2::Normalize(const Vector2& p, Vector2& out) const {
    out = Vector2((p.x - center.x) / halfSize.x, (p.y - center.y) / halfSize.y);
    return Contains(p);
}

void Box2::GetCorners(float depth, float out[12]) const {
    const Vector2 lo = Min();
    const Vector2 hi = Max();
    const double xs[4] = {lo.x, lo.x, hi.x, hi.x};
    const double ys[4] = {lo.y, hi.y, hi.y, lo.y};
    for (int i = 0; i < 4; ++i) {
        out[3 * i] = static_cast<float>(xs[i]);
        out[3 * i + 1] = static_cast<float>(ys[i]);
        out[3 * i + 2] = depth;
    }
}

} // namespace Orbitra
