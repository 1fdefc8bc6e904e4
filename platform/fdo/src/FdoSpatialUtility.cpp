// Spatial predicates through the GEOS C API. Each thread has its own GEOS
// context; curves are tessellated before GEOS sees them.
#include "Fdo/FdoSpatialUtility.h"
#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoException.h"
#include "FgfGeometry.h"

#include <geos_c.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

using namespace fdo_internal;

namespace {

void OnGeosMessage(const char* fmt, ...) {
    (void)fmt; // GEOS reports through return values too; its text is not needed
}

// Owns one GEOS handle from GEOS_init_r to GEOS_finish_r. Both handlers are silenced, so failures
// show only as null results or the predicate code that Check tests.
struct Context {
    GEOSContextHandle_t h;
    Context() {
        h = GEOS_init_r();
        GEOSContext_setErrorHandler_r(h, OnGeosMessage);
        GEOSContext_setNoticeHandler_r(h, OnGeosMessage);
    }
    ~Context() { GEOS_finish_r(h); }
};

// The context is created on a thread's first call and finished when that thread ends, so the
// handle must not be kept longer or passed to another thread.
GEOSContextHandle_t Ctx() {
    thread_local Context ctx;
    return ctx.h;
}

[[noreturn]] void GeosFailed() {
    throw FdoException::Create(L"The geometry cannot be used in a spatial operation.");
}

// Destroying a GEOS geometry needs a context handle, which the default deleter could not supply.
struct GeomDeleter {
    void operator()(GEOSGeometry* g) const {
        if (g)
            GEOSGeom_destroy_r(Ctx(), g);
    }
};
using GeosPtr = std::unique_ptr<GEOSGeometry, GeomDeleter>;

/// The positions of a curve (start and segments) as one polyline.
std::vector<double> CurvePositions(const std::vector<double>& start,
                                   const std::vector<Segment>& segs, int stride) {
    std::vector<double> out = start;
    size_t st = static_cast<size_t>(stride);
    for (const Segment& s : segs) {
        // An arc segment holds its middle and end positions; its start is the last position
        // already in out. At stride 2 that means at least four numbers in s.pts. Segments without
        // enough data are copied as plain positions.
        if (s.type == kArcSegment && out.size() >= st && s.pts.size() >= 2 * st) {
            // The start is copied because TessellateArc is given out to write to, and growth of
            // that vector would leave a pointer into it dangling.
            std::vector<double> from(out.end() - stride, out.end());
            TessellateArc(from.data(), s.pts.data(), s.pts.data() + st, stride, out, false);
        } else {
            out.insert(out.end(), s.pts.begin(), s.pts.end());
        }
    }
    return out;
}

// Splits the flat array into positions: 12 numbers at stride 3 give n = 4. Only x, y and, when the
// lowest bit of dim is set, z are passed on; further ordinates in a position are stepped over.
GEOSCoordSequence* Sequence(const std::vector<double>& pts, int dim) {
    size_t st = static_cast<size_t>(Stride(dim));
    unsigned n = static_cast<unsigned>(pts.size() / st);
    bool z = (dim & 1) != 0;
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(Ctx(), n, z ? 3 : 2);
    if (!seq)
        GeosFailed();
    for (unsigned i = 0; i < n; ++i) {
        const double* p = pts.data() + i * st;
        if (z)
            GEOSCoordSeq_setXYZ_r(Ctx(), seq, i, p[0], p[1], p[2]);
        else
            GEOSCoordSeq_setXY_r(Ctx(), seq, i, p[0], p[1]);
    }
    return seq;
}

// The line string takes ownership of the sequence, so nothing is freed here. No positions give an
// empty line string.
GEOSGeometry* Line(const std::vector<double>& pts, int dim) {
    if (pts.empty())
        return GEOSGeom_createEmptyLineString_r(Ctx());
    return GEOSGeom_createLineString_r(Ctx(), Sequence(pts, dim));
}

// The first ring is the outer boundary and the others are holes. No rings, or an outer ring
// without positions, give an empty polygon.
GEOSGeometry* Polygon(const std::vector<std::vector<double>>& rings, int dim) {
    if (rings.empty() || rings[0].empty())
        return GEOSGeom_createEmptyPolygon_r(Ctx());
    std::vector<GEOSGeometry*> made;
    for (const auto& r : rings) {
        GEOSGeometry* ring = GEOSGeom_createLinearRing_r(Ctx(), Sequence(r, dim));
        if (!ring) {
            for (GEOSGeometry* m : made)
                GEOSGeom_destroy_r(Ctx(), m);
            GeosFailed();
        }
        made.push_back(ring);
    }
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(Ctx(), made[0], made.data() + 1,
                                                  static_cast<unsigned>(made.size() - 1));
    if (!poly) {
        for (GEOSGeometry* m : made)
            GEOSGeom_destroy_r(Ctx(), m);
        GeosFailed();
    }
    return poly;
}

// Builds a GEOS geometry that the caller owns, calling itself for the parts of collections. It
// throws instead of returning null.
GEOSGeometry* ToGeos(const Geom& g) {
    int st = Stride(g.dim);
    GEOSGeometry* out = nullptr;
    switch (g.type) {
    case kPoint:
        out = GEOSGeom_createPoint_r(Ctx(), Sequence(g.pts, g.dim));
        break;
    case kLineString:
        out = Line(g.pts, g.dim);
        break;
    case kCurveString:
        out = Line(CurvePositions(g.pts, g.segs, st), g.dim);
        break;
    case kPolygon:
    case kCurvePolygon: {
        std::vector<std::vector<double>> rings;
        for (const Ring& r : g.rings)
            rings.push_back(g.type == kPolygon ? r.pts : CurvePositions(r.pts, r.segs, st));
        out = Polygon(rings, g.dim);
        break;
    }
    default: {
        // Curve collections map to the plain line and polygon kinds because their parts have
        // become polylines by then. A type not named here is built as a general collection.
        int kind = GEOS_GEOMETRYCOLLECTION;
        if (g.type == kMultiPoint)
            kind = GEOS_MULTIPOINT;
        else if (g.type == kMultiLineString || g.type == kMultiCurveString)
            kind = GEOS_MULTILINESTRING;
        else if (g.type == kMultiPolygon || g.type == kMultiCurvePolygon)
            kind = GEOS_MULTIPOLYGON;
        std::vector<GEOSGeometry*> parts;
        // The finished parts are raw pointers, so they must be destroyed before an exception from
        // a nested call travels on.
        try {
            for (const Geom& p : g.parts)
                parts.push_back(ToGeos(p));
        } catch (...) {
            for (GEOSGeometry* p : parts)
                GEOSGeom_destroy_r(Ctx(), p);
            throw;
        }
        out = GEOSGeom_createCollection_r(Ctx(), kind, parts.data(),
                                          static_cast<unsigned>(parts.size()));
        if (!out) {
            for (GEOSGeometry* p : parts)
                GEOSGeom_destroy_r(Ctx(), p);
        }
    }
    }
    if (!out)
        GeosFailed();
    return out;
}

// GEOS predicates answer 1 for true, 0 for false and 2 for an error. The error becomes an
// exception so that it cannot pass for "false".
bool Check(char r) {
    if (r == 2)
        GeosFailed();
    return r == 1;
}

} // namespace

bool FdoSpatialUtility::Evaluate(FdoIGeometry* g1, FdoSpatialOperations op, FdoIGeometry* g2) {
    Geom a = ModelOf(g1);
    Geom b = ModelOf(g2);
    // The envelope test needs only the bounding boxes, so it is answered before any conversion to
    // GEOS. An empty box intersects nothing.
    if (op == FdoSpatialOperations_EnvelopeIntersects) {
        Box ba = Envelope(a), bb = Envelope(b);
        if (ba.empty || bb.empty)
            return false;
        // The comparisons include equality, so boxes that only touch count as intersecting: x
        // ranges 0 to 5 and 5 to 9 pass because 5 <= 5.
        return ba.minx <= bb.maxx && bb.minx <= ba.maxx && ba.miny <= bb.maxy && bb.miny <= ba.maxy;
    }
    // Held in owning pointers so that a throw from the second conversion or from Check still frees
    // what was built.
    GeosPtr ga(ToGeos(a));
    GeosPtr gb(ToGeos(b));
    GEOSContextHandle_t h = Ctx();
    switch (op) {
    case FdoSpatialOperations_Contains:
        return Check(GEOSContains_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Crosses:
        return Check(GEOSCrosses_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Disjoint:
        return Check(GEOSDisjoint_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Equals:
        return Check(GEOSEquals_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Intersects:
        return Check(GEOSIntersects_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Overlaps:
        return Check(GEOSOverlaps_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Touches:
        return Check(GEOSTouches_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_Within:
        return Check(GEOSWithin_r(h, ga.get(), gb.get()));
    case FdoSpatialOperations_CoveredBy:
        return Check(GEOSCoveredBy_r(h, ga.get(), gb.get()));
    // Stricter than Within: a square sharing an edge with g2 is within it, but fails the fifth
    // place of the pattern, where boundary meets boundary.
    case FdoSpatialOperations_Inside:
        // The interior of g1 lies in the interior of g2 (meeting neither its boundary nor its
        // exterior), and the boundary of g1 touches neither the boundary of g2 nor its
        // exterior.
        return Check(GEOSRelatePattern_r(h, ga.get(), gb.get(), "TFF*FF***"));
    default:
        throw FdoException::Create(L"Unknown spatial operation.");
    }
}

bool FdoSpatialUtility::GetExtents(FdoByteArray* fgf, double& minX, double& minY, double& maxX,
                                   double& maxY) {
    if (!fgf)
        throw FdoException::Create(L"Invalid FGF stream!");
    return GetExtents(fgf->GetData(), fgf->GetCount(), minX, minY, maxX, maxY);
}

bool FdoSpatialUtility::GetExtents(const FdoByte* fgf, FdoInt32 count, double& minX, double& minY,
                                   double& maxX, double& maxY) {
    // A negative count is refused here because the cast to size_t would turn it into a huge
    // length.
    if (!fgf || count < 0)
        throw FdoException::Create(L"Invalid FGF stream!");
    const Box b = FgfEnvelope(fgf, static_cast<size_t>(count));
    // An empty geometry returns false and leaves the four output arguments as they were.
    if (b.empty)
        return false;
    minX = b.minx;
    minY = b.miny;
    maxX = b.maxx;
    maxY = b.maxy;
    return true;
}
