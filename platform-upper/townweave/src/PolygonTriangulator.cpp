/*
 * Cuts polygons with holes into triangles, returned as a flat list of corners. A single ring that
 * keeps turning one way is fanned without GEOS; anything else is built as a GEOS polygon, repaired
 * if invalid, triangulated and read back with a uniform direction. Corners are appended to the
 * caller's list, which is back at its old length after a failure.
 */
#include "PolygonTriangulator.h"

#include <memory>

#include <geos_c.h>

#include "svcore/geometry/GeosContext.h"

namespace Townweave {

namespace {

GEOSContextHandle_t Ctx() {
    return orv::GeosContext();
}

struct GeomCloser {
    void operator()(GEOSGeometry* g) const {
        if (g)
            GEOSGeom_destroy_r(Ctx(), g);
    }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomCloser>;

GEOSGeometry* MakeRing(const Ring2& ring) {
    GEOSContextHandle_t ctx = Ctx();
    const unsigned n = static_cast<unsigned>(ring.size());
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, n + 1, 2);
    if (!seq)
        return nullptr;
    // GEOS wants closed rings: the modulo repeats point 0 at index n, so 4 points become 5
    // coordinates.
    for (unsigned i = 0; i <= n; ++i) {
        const orv::Vec<2, double>& p = ring[i % n];
        GEOSCoordSeq_setXY_r(ctx, seq, i, p[0], p[1]);
    }
    // The ring takes over the sequence, so it is not destroyed here.
    return GEOSGeom_createLinearRing_r(ctx, seq);
}

Geom MakePolygon(const Polygon2& polygon) {
    GEOSContextHandle_t ctx = Ctx();
    GEOSGeometry* shell = MakeRing(polygon[0]);
    if (!shell)
        return Geom();
    std::vector<GEOSGeometry*> holes;
    for (std::size_t i = 1; i < polygon.size(); ++i) {
        if (polygon[i].size() < 3)
            continue;
        if (GEOSGeometry* hole = MakeRing(polygon[i]))
            holes.push_back(hole);
    }
    // The polygon takes over the shell and the holes, which is why they are plain pointers and
    // only the result is a Geom.
    return Geom(
        GEOSGeom_createPolygon_r(ctx, shell, holes.data(), static_cast<unsigned>(holes.size())));
}

bool Collect(const GEOSGeometry* triangles, std::vector<orv::Vec<2, double>>& corners) {
    GEOSContextHandle_t ctx = Ctx();
    const int count = GEOSGetNumGeometries_r(ctx, triangles);
    if (count <= 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* t = GEOSGetGeometryN_r(ctx, triangles, i);
        const GEOSGeometry* ring = t ? GEOSGetExteriorRing_r(ctx, t) : nullptr;
        const GEOSCoordSequence* seq = ring ? GEOSGeom_getCoordSeq_r(ctx, ring) : nullptr;
        unsigned size = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(ctx, seq, &size) || size < 3)
            continue;
        orv::Vec<2, double> p[3];
        for (unsigned k = 0; k < 3; ++k)
            GEOSCoordSeq_getXY_r(ctx, seq, k, &p[k][0], &p[k][1]);
        // The sign decides whether the last two corners swap: (0,0), (0,1), (1,0) gives -1 and is
        // stored as (0,0), (1,0), (0,1).
        const double area = SignedArea2({p[0], p[1], p[2]});
        if (area == 0)
            continue;
        corners.push_back(p[0]);
        corners.push_back(area > 0 ? p[1] : p[2]);
        corners.push_back(area > 0 ? p[2] : p[1]);
    }
    return true;
}

} // namespace

double SignedArea2(const Ring2& ring) {
    double a = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % n];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a;
}

bool IsConvex(const Ring2& ring) {
    const std::size_t n = ring.size();
    if (n < 3)
        return false;
    int sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % n];
        const auto& c = ring[(i + 2) % n];
        const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
        // Collinear corners have no direction and are passed over. A ring made only of them ends
        // with sign 0 and is refused.
        if (cross == 0)
            continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign && s != sign)
            return false;
        sign = s;
    }
    return sign != 0;
}

bool TriangulatePolygon(const Polygon2& polygon, std::vector<orv::Vec<2, double>>& corners) {
    if (polygon.empty() || polygon[0].size() < 3)
        return false;
    bool holes = false;
    for (std::size_t i = 1; i < polygon.size(); ++i)
        holes = holes || polygon[i].size() >= 3;
    const Ring2& outer = polygon[0];
    if (!holes && IsConvex(outer)) {
        const bool ccw = SignedArea2(outer) > 0;
        // A fan around corner 0: four corners give 0 1 2 and 0 2 3, with the last two of each
        // swapped for a clockwise ring.
        for (std::size_t i = 2; i < outer.size(); ++i) {
            corners.push_back(outer[0]);
            corners.push_back(ccw ? outer[i - 1] : outer[i]);
            corners.push_back(ccw ? outer[i] : outer[i - 1]);
        }
        return true;
    }
    GEOSContextHandle_t ctx = Ctx();
    Geom shape = MakePolygon(polygon);
    if (!shape)
        return false;
    // The check returns 2 on an error, so anything but 1 goes to repair. The repaired geometry is
    // a new one, made before reset destroys the old.
    if (GEOSisValid_r(ctx, shape.get()) != 1)
        shape.reset(GEOSMakeValid_r(ctx, shape.get()));
    if (!shape)
        return false;
    Geom triangles(GEOSConstrainedDelaunayTriangulation_r(ctx, shape.get()));
    if (!triangles)
        return false;
    const std::size_t before = corners.size();
    if (!Collect(triangles.get(), corners)) {
        corners.resize(before);
        return false;
    }
    // Collect also succeeds when it dropped every triangle as flat, so growth of the list decides.
    return corners.size() > before;
}

} // namespace Townweave
