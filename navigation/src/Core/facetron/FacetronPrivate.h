#pragma once

// The cube's geometry in its own space, shared by picking and drawing.

#include <algorithm>
#include <cmath>
#include <vector>

#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/FacetronParameters.h"

namespace Orbitra {
namespace cubegeometry {

constexpr double kCubePi = 3.14159265358979323846;
constexpr double kCubeRadiansToDegrees = 180.0 / kCubePi;

inline double CubeAxisValue(const Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

inline Vector3 CubeVectorOf(const double c[3]) {
    return Vector3(c[0], c[1], c[2]);
}

inline double CubeAcosDegrees(double value) {
    return std::acos(std::max(-1.0, std::min(1.0, value))) * kCubeRadiansToDegrees;
}

// An axis-aligned box in cube space.
struct CubeBox {
    double lo[3];
    double hi[3];
};

// The outward face of a box on axis k, side sign: four corners that run clockwise seen from
// outside, the winding the renderer keeps when it culls.
inline void CubeFaceCorners(const CubeBox& b, int k, int sign, double out[4][3]) {
    const int a = (k + 1) % 3;
    const int c = (k + 2) % 3;
    const int u = sign > 0 ? a : c;
    const int w = sign > 0 ? c : a;
    const double at = sign > 0 ? b.hi[k] : b.lo[k];
    const double us[4] = {b.lo[u], b.lo[u], b.hi[u], b.hi[u]};
    const double ws[4] = {b.lo[w], b.hi[w], b.hi[w], b.lo[w]};
    for (int i = 0; i < 4; ++i) {
        out[i][k] = at;
        out[i][u] = us[i];
        out[i][w] = ws[i];
    }
}

inline void PushCubePoint(std::vector<float>& out, const double p[3]) {
    out.push_back(float(p[0]));
    out.push_back(float(p[1]));
    out.push_back(float(p[2]));
}

inline void PushCubePoint(std::vector<float>& out, const Vector3& p) {
    out.push_back(float(p.x));
    out.push_back(float(p.y));
    out.push_back(float(p.z));
}

// The box of a part; when grow is set, the sides that lean away from the viewer while the
// part faces it on another axis are pushed out, so thin silhouette parts stay easy to hit.
inline CubeBox CubePartBox(const FacetronParameters& p, const Vector3& v, bool grow,
                           const Vector3& d) {
    CubeBox b;
    const double fh = p.faceHalfSize, ew = p.edgeWidth, gap = p.partGap;
    double prod[3];
    for (int i = 0; i < 3; ++i)
        prod[i] = CubeAxisValue(d, i) * CubeAxisValue(v, i);
    for (int i = 0; i < 3; ++i) {
        const double c = CubeAxisValue(v, i);
        if (c == 0.0) {
            b.lo[i] = gap - fh;
            b.hi[i] = fh - gap;
            continue;
        }
        b.lo[i] = c > 0 ? fh : -(fh + ew);
        b.hi[i] = c > 0 ? fh + ew : -fh;
        if (!grow || prod[i] <= 0.0)
            continue;
        bool facing = false;
        for (int j = 0; j < 3; ++j)
            if (j != i && prod[j] < 0.0)
                facing = true;
        if (!facing)
            continue;
        const double extra = 3.0 * ew * std::fabs(prod[i]);
        if (c > 0)
            b.hi[i] += extra;
        else
            b.lo[i] -= extra;
    }
    return b;
}

inline void CubeBoxQuads(const CubeBox& b, std::vector<float>& out) {
    for (int k = 0; k < 3; ++k)
        for (int sign : {-1, 1}) {
            double corners[4][3];
            CubeFaceCorners(b, k, sign, corners);
            for (auto& corner : corners)
                PushCubePoint(out, corner);
        }
}

} // namespace cubegeometry
} // namespace Orbitra
