#pragma once
// In-memory form of one geometry, shared by the FGF, WKB and WKT codecs, the
// envelope and the GEOS bridge. Ordinates are stored per position in the
// order x, y, [z], [m].
#include "Fdo/FdoFgfCursor.h"
#include "Fdo/FdoGeometry.h"
#include "Fdo/FdoTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fdo_internal {

// Short names of the layer's geometry and segment codes for the codecs.
enum : int {
    kPoint = FdoGeometryType_Point,
    kLineString = FdoGeometryType_LineString,
    kPolygon = FdoGeometryType_Polygon,
    kMultiPoint = FdoGeometryType_MultiPoint,
    kMultiLineString = FdoGeometryType_MultiLineString,
    kMultiPolygon = FdoGeometryType_MultiPolygon,
    kMultiGeometry = FdoGeometryType_MultiGeometry,
    kCurveString = FdoGeometryType_CurveString,
    kCurvePolygon = FdoGeometryType_CurvePolygon,
    kMultiCurveString = FdoGeometryType_MultiCurveString,
    kMultiCurvePolygon = FdoGeometryType_MultiCurvePolygon,
    kArcSegment = FdoGeometryComponentType_CircularArcSegment,
    kLineSegment = FdoGeometryComponentType_LineStringSegment
};

/// Multi geometries nest at most this deep in any encoding.
constexpr int kMaxGeometryNesting = FdoFgfCursor::kMaxNesting;

inline int Stride(int dim) {
    return 2 + (dim & 1) + ((dim >> 1) & 1);
}

inline bool IsMulti(int type) {
    return type == kMultiPoint || type == kMultiLineString || type == kMultiPolygon ||
           type == kMultiGeometry || type == kMultiCurveString || type == kMultiCurvePolygon;
}

/// The type each part of a multi geometry must have (0: any).
inline int PartType(int multiType) {
    return FdoFgfCursor::MemberType(multiType);
}

struct Segment {
    int type = kLineSegment; // kArcSegment: mid and end; kLineSegment: its positions
    std::vector<double> pts;
};

/// Linear ring (pts) or curve ring (pts holds the start position, then segs).
struct Ring {
    std::vector<double> pts;
    std::vector<Segment> segs;
};

struct Geom {
    int type = 0;
    int dim = 0;               // 0 XY, 1 XYZ, 2 XYM, 3 XYZM; per part for multis
    std::vector<double> pts;   // point, line string, or the start of a curve string
    std::vector<Segment> segs; // curve string
    std::vector<Ring> rings;   // polygon, curve polygon
    std::vector<Geom> parts;   // multi geometries

    bool operator==(const Geom& o) const;
};

/// Throws FdoException "Invalid FGF stream!" on anything short or inconsistent.
Geom ReadFgf(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteFgf(const Geom& g);
/// Reads OGC WKB (either byte order; Z by bit 31, ISO +1000/2000/3000 or the
/// EWKB flags; ISO curve types); throws FdoException on bad input.
Geom ReadWkb(const uint8_t* data, size_t size);
/// Little-endian WKB: linear types with bit 31 for Z, ISO codes for M and curves.
std::vector<uint8_t> WriteWkb(const Geom& g);
/// FDO well-known text ("POINT XYZ (1 2 3)", curve types); OGC Z/M/ZM accepted.
Geom ParseWkt(const std::wstring& text);
std::wstring WriteWkt(const Geom& g);

struct Box {
    double minx, miny, minz, maxx, maxy, maxz;
    bool empty = true;
    bool hasZ = false;
};
/// Envelope over every position, arcs widened by their bulge.
Box Envelope(const Geom& g);
/// The x/y envelope of an FGF stream read where its bytes are, as Envelope(ReadFgf(...)) gives
/// it, with the same checks (FdoException "Invalid FGF stream!"); `box.empty` for a geometry
/// without positions.
Box FgfEnvelope(const uint8_t* data, size_t size);
/// The positions of a circular arc (start, mid, end, each `stride` doubles)
/// as a polyline from start to end, at most 2 degrees per step.
void TessellateArc(const double* s, const double* m, const double* e, int stride,
                   std::vector<double>& out, bool includeStart);

/// The FGF cursor's reads of a stream, each throwing "Invalid FGF stream!" where the cursor
/// refuses one: what the reader of whole geometries and the envelope scan both start from.
struct CheckedFgfCursor {
    FdoFgfCursor in;

    [[noreturn]] static void Invalid();
    FdoInt32 Int();
    /// A count that the rest of the blob can hold, each item taking at least `minItemBytes`.
    size_t Count(size_t minItemBytes);
    int Dim();
};

} // namespace fdo_internal
