/*
 * Converts line buffers into GEOS geometries and back, and runs buffer and difference on the
 * results. Each direction passes through two encodings, FGF on the line buffer side and WKB on the
 * GEOS side, with an FDO factory translating between them. Failures reported by FDO or GEOS end as
 * a null Geometry or false, so callers test the result before using it.
 */
#include "GeosBridge.h"

#include <geos_c.h>

#include <vector>

#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"
#include "linebuffer/LineBuffer.h"
#include "svcore/geometry/GeosContext.h"
#include "svcore/runtime/Log.h"

namespace orv {
namespace geos_bridge {

namespace {

GEOSContextHandle_t Ctx() {
    return GeosContext();
}

// Rings GEOS would take but that bound no area: fewer than four points, open, or every point
// on one spot.
bool HasDegenerateRing(const LineBuffer& lb) {
    switch (lb.geom_type()) {
    case FdoGeometryType_Polygon:
    case FdoGeometryType_MultiPolygon:
    case FdoGeometryType_CurvePolygon:
    case FdoGeometryType_MultiCurvePolygon:
        break;
    default:
        return false;
    }
    for (int c = 0; c < lb.cntr_count(); ++c) {
        // Both contour ends are inclusive. A closed triangle fills points 0 to 3, so e - s is 3
        // and passes; the count is tested first, so no coordinates are read from a shorter
        // contour.
        const int s = lb.contour_start_point(c);
        const int e = lb.contour_end_point(c);
        if (e - s < 3 || lb.x_coord(s) != lb.x_coord(e) || lb.y_coord(s) != lb.y_coord(e))
            return true;
        bool spread = false;
        for (int i = s + 1; i <= e && !spread; ++i)
            spread = lb.x_coord(i) != lb.x_coord(s) || lb.y_coord(i) != lb.y_coord(s);
        if (!spread)
            return true;
    }
    return false;
}

} // namespace

// Destroys with the context of the calling thread, whichever thread built the geometry.
void GeometryDeleter::operator()(GEOSGeom_t* g) const {
    if (g)
        GEOSGeom_destroy_r(Ctx(), g);
}

Geometry FromLineBuffer(const LineBuffer& lb) {
    if (HasDegenerateRing(lb))
        return Geometry();
    RS_BufferOutputStream os(32);
    lb.ToAgf(&os);
    // Declared outside the try block because the bytes must outlive the factory and geometry that
    // produced them.
    FdoPtr<FdoByteArray> wkb;
    try {
        FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
        FdoPtr<FdoIGeometry> geometry =
            factory->CreateGeometryFromFgf(os.data(), static_cast<FdoInt32>(os.length()));
        wkb = factory->GetWkb(geometry);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_DEBUG(e->GetExceptionMessage());
        return Geometry();
    }
    if (!wkb)
        return Geometry();
    GEOSContextHandle_t ctx = Ctx();
    GEOSWKBReader* reader = GEOSWKBReader_create_r(ctx);
    if (!reader)
        return Geometry();
    // GEOS returns null for bytes it cannot parse, which makes g null; the reader can go first
    // because the geometry does not depend on it.
    Geometry g(
        GEOSWKBReader_read_r(ctx, reader, wkb->GetData(), static_cast<size_t>(wkb->GetCount())));
    GEOSWKBReader_destroy_r(ctx, reader);
    return g;
}

bool ToLineBuffer(const Geometry& g, LineBuffer& dst) {
    if (!g)
        return false;
    GEOSContextHandle_t ctx = Ctx();
    GEOSWKBWriter* writer = GEOSWKBWriter_create_r(ctx);
    if (!writer)
        return false;
    // Two dimensions here match the XY buffer that receives the points below.
    GEOSWKBWriter_setOutputDimension_r(ctx, writer, 2);
    GEOSWKBWriter_setByteOrder_r(ctx, writer, GEOS_WKB_NDR);
    size_t size = 0;
    unsigned char* wkb = GEOSWKBWriter_write_r(ctx, writer, g.get(), &size);
    GEOSWKBWriter_destroy_r(ctx, writer);
    if (!wkb)
        return false;
    std::vector<unsigned char> fgf;
    try {
        FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
        FdoPtr<FdoIGeometry> geometry =
            factory->CreateGeometryFromWkb(wkb, static_cast<FdoInt32>(size));
        FdoPtr<FdoByteArray> bytes = factory->GetFgf(geometry);
        if (bytes)
            fgf.assign(bytes->GetData(), bytes->GetData() + bytes->GetCount());
    } catch (FdoException* e) {
        // No return here: control has to reach GEOSFree_r, and the still empty fgf then gives
        // false.
        const FdoCaught caught(e);
        ORV_LOG_DEBUG(e->GetExceptionMessage());
    }
    GEOSFree_r(ctx, wkb);
    if (fgf.empty())
        return false;
    LineBuffer loaded(8, FdoDimensionality_XY, true);
    if (!loaded.LoadFromAgf(fgf.data(), fgf.size(), nullptr))
        return false;
    // Assigned only after a complete load, which is what keeps dst intact on failure.
    dst = loaded;
    return true;
}

Geometry Buffer(const Geometry& g, double distance) {
    if (!g)
        return Geometry();
    // Eight segments approximate each quarter circle, so a buffered point becomes a 32-sided
    // polygon. A negative distance shrinks polygons.
    return Geometry(GEOSBuffer_r(Ctx(), g.get(), distance, 8));
}

Geometry Difference(const Geometry& a, const Geometry& b) {
    if (!a || !b)
        return Geometry();
    return Geometry(GEOSDifference_r(Ctx(), a.get(), b.get()));
}

} // namespace geos_bridge
} // namespace orv
