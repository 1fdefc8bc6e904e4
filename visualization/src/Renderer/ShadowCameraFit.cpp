#include "svvisual/Renderer/ShadowCameraFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;

namespace {

struct FitPoint {
    double x, y, z;
};

// The half-space a x + b y + c z + d >= 0.
struct FitPlane {
    double a, b, c, d;
    double distance(const FitPoint& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

using FitPolygon = std::vector<FitPoint>;

// What of a convex polygon lies inside the half-space (Sutherland-Hodgman, one plane).
FitPolygon ClipByPlane(const FitPolygon& polygon, const FitPlane& plane) {
    FitPolygon out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const FitPoint& a = polygon[i];
        const FitPoint& b = polygon[(i + 1) % polygon.size()];
        const double da = plane.distance(a), db = plane.distance(b);
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
        }
    }
    return out;
}

// The six faces of a hexahedron given by its corners, corner i having bit 0 for the high x,
// bit 1 for the high y and bit 2 for the high z (or far) side.
std::array<FitPolygon, 6> Faces(const std::array<FitPoint, 8>& c) {
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::array<FitPolygon, 6> faces;
    for (int f = 0; f < 6; ++f)
        for (int k : kFaces[f])
            faces[std::size_t(f)].push_back(c[std::size_t(k)]);
    return faces;
}

// The corners of the polyhedron where the two convex solids overlap: each solid's faces clipped
// by the other's planes.
void AddOverlap(const std::array<FitPolygon, 6>& faces, const std::array<FitPlane, 6>& planes,
                std::vector<FitPoint>& out) {
    for (FitPolygon face : faces) {
        for (const FitPlane& plane : planes) {
            face = ClipByPlane(face, plane);
            if (face.empty())
                break;
        }
        out.insert(out.end(), face.begin(), face.end());
    }
}

// The smallest 2^(k/4) at or above the length.
double QuarterOctaveAbove(double length) {
    return std::exp2(std::ceil(std::log2(length) * 4.0) / 4.0);
}

} // namespace

unsigned ShadowCameraFit::MapSize(unsigned viewWidth, unsigned viewHeight) {
    const unsigned longer = std::max(viewWidth, viewHeight);
    unsigned size = 1024;
    while (size < longer && size < 4096)
        size *= 2;
    return size;
}

AutoPtr<vd::ARenderCamera> ShadowCameraFit::Fit(const Vesk::vec3<float>& direction,
                                                const Vesk::Objects::SBox3& worldBox,
                                                const vd::IRenderCamera& view, unsigned mapSize) {
    const double length =
        std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y +
                  double(direction.z) * direction.z);
    if (worldBox.IsEmpty() || !(length > 0) || mapSize == 0)
        return {};

    // The world box, a hair larger so that a flat world (the ground alone) keeps its faces when
    // clipped against itself.
    const Vesk::vec3<float>& lo = worldBox.Min();
    const Vesk::vec3<float>& hi = worldBox.Max();
    const double pad =
        1e-4 * std::max({double(hi.x - lo.x), double(hi.y - lo.y), double(hi.z - lo.z), 1.0});
    const double b0[3] = {lo.x - pad, lo.y - pad, lo.z - pad};
    const double b1[3] = {hi.x + pad, hi.y + pad, hi.z + pad};
    std::array<FitPoint, 8> boxCorners;
    for (int i = 0; i < 8; ++i)
        boxCorners[std::size_t(i)] = {i & 1 ? b1[0] : b0[0], i & 2 ? b1[1] : b0[1],
                                      i & 4 ? b1[2] : b0[2]};
    const std::array<FitPlane, 6> boxPlanes = {
        FitPlane{1, 0, 0, -b0[0]}, FitPlane{-1, 0, 0, b1[0]}, FitPlane{0, 1, 0, -b0[1]},
        FitPlane{0, -1, 0, b1[1]}, FitPlane{0, 0, 1, -b0[2]}, FitPlane{0, 0, -1, b1[2]}};

    // The view's frustum: its planes from the view-projection (row vectors, depth 0 to 1) and its
    // corners from the inverse.
    const AutoPtr<SharedMatrix> viewMatrix = view.ViewMatrix();
    const AutoPtr<SharedMatrix> projection = view.ProjectionMatrix();
    const ADevMatrix vp = (viewMatrix ? viewMatrix->Matrix() : ADevMatrix()) *
                          (projection ? projection->Matrix() : ADevMatrix());
    ADevMatrix inverse;
    if (!vp.Inverse(inverse))
        return {};
    auto column = [&vp](int c) { return FitPlane{vp.m[0][c], vp.m[1][c], vp.m[2][c], vp.m[3][c]}; };
    auto add = [](const FitPlane& p, const FitPlane& q, double s) {
        return FitPlane{p.a + s * q.a, p.b + s * q.b, p.c + s * q.c, p.d + s * q.d};
    };
    const FitPlane cx = column(0), cy = column(1), cz = column(2), cw = column(3);
    const std::array<FitPlane, 6> frustumPlanes = {
        add(cw, cx, 1), add(cw, cx, -1), add(cw, cy, 1), add(cw, cy, -1), cz, add(cw, cz, -1)};
    std::array<FitPoint, 8> frustumCorners;
    for (int i = 0; i < 8; ++i) {
        const double ndc[3] = {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : 0.0};
        double v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = ndc[0] * inverse.m[0][c] + ndc[1] * inverse.m[1][c] + ndc[2] * inverse.m[2][c] +
                   inverse.m[3][c];
        if (!(std::fabs(v[3]) > 0))
            return {};
        frustumCorners[std::size_t(i)] = {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
    }

    std::vector<FitPoint> visible;
    AddOverlap(Faces(boxCorners), frustumPlanes, visible);
    AddOverlap(Faces(frustumCorners), boxPlanes, visible);
    if (visible.empty())
        return {};

    // The light's frame, as a light camera over a box takes it: x and y across the light, z
    // along it.
    const FitPoint f{direction.x / length, direction.y / length, direction.z / length};
    const FitPoint up = std::fabs(f.y) < 0.9 ? FitPoint{0, 1, 0} : FitPoint{1, 0, 0};
    FitPoint s{up.y * f.z - up.z * f.y, up.z * f.x - up.x * f.z, up.x * f.y - up.y * f.x};
    const double sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = {s.x / sl, s.y / sl, s.z / sl};
    const FitPoint v{f.y * s.z - f.z * s.y, f.z * s.x - f.x * s.z, f.x * s.y - f.y * s.x};
    auto dot = [](const FitPoint& a, const FitPoint& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    };

    const double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf, farthest = -inf, nearest = inf;
    for (const FitPoint& p : visible) {
        x0 = std::min(x0, dot(p, s));
        x1 = std::max(x1, dot(p, s));
        y0 = std::min(y0, dot(p, v));
        y1 = std::max(y1, dot(p, v));
        farthest = std::max(farthest, dot(p, f));
    }
    // A caster anywhere in the world between the light and a visible point is on that point's
    // line to the light, inside the window.
    for (const FitPoint& p : boxCorners)
        nearest = std::min(nearest, dot(p, f));

    const double n = double(mapSize);
    const double floorLength = 1e-3 * std::max({x1 - x0, y1 - y0, farthest - nearest, 1.0});
    const double width = QuarterOctaveAbove(std::max(x1 - x0, floorLength) * (1 + 4 / n));
    const double height = QuarterOctaveAbove(std::max(y1 - y0, floorLength) * (1 + 4 / n));
    const double centreX = std::round((x0 + x1) * 0.5 / (width / n)) * (width / n);
    const double centreY = std::round((y0 + y1) * 0.5 / (height / n)) * (height / n);
    // The depth range too moves in steps, so that a small pan leaves the depths alone.
    const double depthRange = QuarterOctaveAbove((farthest - nearest) * 1.02 + 2 * floorLength);
    const double depthStep = depthRange / 64;
    const double zNear = std::floor((nearest - floorLength) / depthStep) * depthStep;
    const double zFar = zNear + depthRange + depthStep;

    const Vesk::vec3<float> eye(float(s.x * centreX + v.x * centreY + f.x * zNear),
                                float(s.y * centreX + v.y * centreY + f.y * zNear),
                                float(s.z * centreX + v.z * centreY + f.z * zNear));
    ADevMatrix lightView;
    if (!ADevMatrix::ComputeViewMatrix(eye, Vesk::vec3<float>(float(f.x), float(f.y), float(f.z)),
                                       Vesk::vec3<float>(float(up.x), float(up.y), float(up.z)),
                                       lightView))
        return {};
    const ADevMatrix lightProjection =
        ADevMatrix::ComputeOrthoProjection(float(width), float(height), 0.0f, float(zFar - zNear));
    return AutoPtr<vd::ARenderCamera>(
        new vd::ARenderCamera(new SharedMatrix(lightView), new SharedMatrix(lightProjection)));
}

} // namespace orv
