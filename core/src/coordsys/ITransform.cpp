/*
 * Supplies the default overloads for points, arrays and boxes, which reduce to transforming single
 * coordinates. Arrays stop at the first point that fails, with the earlier points already changed.
 * Boxes are rebuilt from their transformed corners.
 */
#include "svcore/coordsys/ITransform.h"

namespace orv {

namespace {

// Widens each minimum and maximum on its own (a NaN corner leaves the box as it was).
template <int N> void Widen(BBox<N, double>& box, const Vec<N, double>& p) {
    for (int i = 0; i < N; ++i) {
        // Two separate tests, not an else-if: the first point put into an empty box has to set
        // both bounds.
        if (p[i] < box.minimum()[i])
            box.minimum()[i] = p[i];
        if (p[i] > box.maximum()[i])
            box.maximum()[i] = p[i];
    }
}

} // namespace

bool ITransform::Transform(const IDataArray<Vec<3, double>>& points) const {
    for (uint32_t i = 0; i < points.size(); ++i)
        if (!Transform(points[i]))
            return false;
    return true;
}

bool ITransform::Transform(const IDataArray<Vec<2, double>>& points) const {
    for (uint32_t i = 0; i < points.size(); ++i)
        if (!Transform(points[i]))
            return false;
    return true;
}

bool ITransform::Transform(BBox<3, double>& box) const {
    const Vec<3, double> lo = box.minimum();
    const Vec<3, double> hi = box.maximum();
    box = BBox<3, double>();
    bool ok = true;
    // All eight corners are needed, not just lo and hi. Turning the square (0, 0)-(1, 1) by 45
    // degrees sends those two to (0, 0) and (0, 1.414), a box without width; the other corners
    // widen x to -0.707..0.707.
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy)
            for (int iz = 0; iz < 2; ++iz) {
                Vec<3, double> corner(ix ? hi.x() : lo.x(), iy ? hi.y() : lo.y(),
                                      iz ? hi.z() : lo.z());
                if (ok)
                    ok = Transform(corner);
                Widen(box, corner);
            }
    return ok;
}

bool ITransform::Transform(BBox<2, double>& box) const {
    const Vec<2, double> lo = box.minimum();
    const Vec<2, double> hi = box.maximum();
    box = BBox<2, double>();
    bool ok = true;
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            Vec<2, double> corner(ix ? hi.x() : lo.x(), iy ? hi.y() : lo.y());
            // After a failure the remaining corners go in untransformed, so the box is meaningful
            // only when true is returned.
            if (ok)
                ok = Transform(corner);
            Widen(box, corner);
        }
    return ok;
}

bool ITransform::Transform(Vec<3, double>& point) const {
    return Transform(point.x(), point.y(), point.z());
}

bool ITransform::Transform(Vec<2, double>& point) const {
    return Transform(point.x(), point.y());
}

} // namespace orv
