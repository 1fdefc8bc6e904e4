#pragma once

#include <cstddef>
#include <vector>

#include "Fdo/FdoGeometry.h"
#include "linebuffer/CSysTransformer.h"
#include "linebuffer/LineBufferExport.h"
#include "linebuffer/RS_Bounds.h"
#include "linebuffer/RS_OutputStream.h"

class LineBufferPool;

// Points grouped into contours (figures), contours grouped into geometries, with an FDO
// geometry type. Points are x, y, z triples; every point has a segment type: a move-to starts
// a contour, a line-to ends a straight segment from the previous point.
class LINEBUFFER_EXPORT LineBuffer {
public:
    enum SegType { stMoveTo = 0, stLineTo = 1 };
    // How Clip treats the contours: as rings, as lines, as points, or by the geometry type.
    enum GeomOperationType { ctNone = 0, ctArea = 1, ctLine = 2, ctPoint = 3, ctAGF = 4 };

    LineBuffer(int capacity = 8, FdoDimensionality dim = FdoDimensionality_XY, bool ignoreZ = true);
    LineBuffer(const LineBuffer& other);
    virtual ~LineBuffer();
    // Copies points, contours, geometries, type, bounds and flags.
    LineBuffer& operator=(const LineBuffer& other);

    // Building. A LineTo without a current contour starts one.
    void MoveTo(double x, double y, double z = 0.0);
    void LineTo(double x, double y, double z = 0.0);
    // Appends the contour's first point unless the contour is already closed.
    void Close();
    // Later contours belong to a new geometry (no-op while the current one has no contour).
    void NewGeometry();
    // Empties the buffer and sets the dimensionality and the ignore-Z flag.
    void Reset(FdoDimensionality dim = FdoDimensionality_XY, bool ignoreZ = true);
    void SetGeometryType(int type) { m_geom_type = type; }

    // Appends the geometry of FGF bytes. Curves are tessellated into line segments and their
    // types become the linear ones. False, with the buffer as it was, on bytes that are not
    // a complete FGF geometry or on coordinates that are not finite.
    bool LoadFromAgf(const unsigned char* data, size_t size, CSysTransformer* xform);
    bool LoadFromAgf(const void* data, size_t size, CSysTransformer* xform) {
        return LoadFromAgf(static_cast<const unsigned char*>(data), size, xform);
    }
    // Writes the buffer as FGF (Z written when the buffer has Z that is not ignored).
    void ToAgf(RS_OutputStream* os) const;

    // Extends `b` by every point (z only when Z is processed).
    void ComputeBounds(RS_Bounds& b) const;
    // The cached bounds, computed first when empty.
    const RS_Bounds& bounds() const;

    // Shoelace area of one contour; counter-clockwise is positive.
    double PolygonSignedArea(int contour) const;
    double PolygonArea(int contour) const;
    double PolylineLength(int contour) const;
    // Even-odd test over every contour, and over one contour.
    bool PointInPolygon(double x, double y) const;
    bool PointInPolygon(int contour, double x, double y) const;

    // This buffer clipped to the x-y box of `b`. Returns this buffer itself when it lies
    // wholly inside, null when nothing is inside, otherwise a new buffer from the pool
    // (give it back with LineBufferPool::FreeLineBuffer).
    LineBuffer* Clip(const RS_Bounds& b, GeomOperationType type, LineBufferPool* pool);

    // State.
    int point_count() const { return static_cast<int>(m_types.size()); }
    int cntr_count() const { return static_cast<int>(m_cntrs.size()); }
    int geom_count() const { return static_cast<int>(m_geom_cntrs.size()); }
    int geom_size(int geometry) const { return m_geom_cntrs[static_cast<size_t>(geometry)]; }
    int cntr_size(int contour) const { return m_cntrs[static_cast<size_t>(contour)]; }
    int contour_start_point(int contour) const { return m_csp[static_cast<size_t>(contour)]; }
    int contour_end_point(int contour) const {
        return m_csp[static_cast<size_t>(contour)] + m_cntrs[static_cast<size_t>(contour)] - 1;
    }
    bool contour_closed(int contour) const;
    int geom_type() const { return m_geom_type; }
    double x_coord(int i) const { return m_pts[3 * static_cast<size_t>(i)]; }
    double y_coord(int i) const { return m_pts[3 * static_cast<size_t>(i) + 1]; }
    double z_coord(int i) const { return m_pts[3 * static_cast<size_t>(i) + 2]; }
    unsigned char point_type(int i) const { return m_types[static_cast<size_t>(i)]; }
    // Raw x, y, z triples, point_count() of them.
    const double* points() const { return m_pts.data(); }
    double* points() { return m_pts.data(); }
    int dimensionality() const { return m_dimensionality; }
    bool hasZ() const { return (m_dimensionality & FdoDimensionality_Z) != 0; }
    bool ignoreZ() const { return m_bIgnoreZ; }
    bool processZ() const { return m_bProcessZ; }

protected:
    std::vector<double> m_pts;          // x, y, z per point
    std::vector<unsigned char> m_types; // SegType per point
    std::vector<int> m_cntrs;           // points per contour
    std::vector<int> m_csp;             // first point per contour
    std::vector<int> m_geom_cntrs;      // contours per geometry
    std::vector<int> m_geom_types;      // FDO type per geometry, for MultiGeometry
    int m_geom_type = 0;
    mutable RS_Bounds m_bounds;
    int m_dimensionality = FdoDimensionality_XY;
    bool m_bIgnoreZ = true;
    bool m_bProcessZ = false;

private:
    void AddPoint(double x, double y, double z, unsigned char type);
};
