#pragma once

#include <memory>
#include <string>

#include "linebuffer/LineBuffer.h"
#include "svcore/BBox.h"
#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"

namespace orv {

// The system's container of 2D and 3D vector geometry: points, polylines and polygons with
// holes, single or multi, as contours of points grouped into geometries. The line buffer
// holds all state; this class adds building, conversion and the derived-geometry operations.
class SVCORE_EXPORT GeometryBuffer : public LineBuffer {
public:
    explicit GeometryBuffer(int capacity = 8, FdoDimensionality dim = FdoDimensionality_Z,
                            bool ignoreZ = false);
    GeometryBuffer(const LineBuffer& other);
    GeometryBuffer(const GeometryBuffer& other);
    // Closed rectangle (min x, min y), (max x, min y), (max x, max y), (min x, max y) at z 0.
    explicit GeometryBuffer(const BBox<2, double>& box);
    // Closed 3D triangle a, b, c.
    GeometryBuffer(const Vec<3, double>& a, const Vec<3, double>& b, const Vec<3, double>& c);
    ~GeometryBuffer() override;
    GeometryBuffer& operator=(const GeometryBuffer& other);
    GeometryBuffer& operator=(const LineBuffer& other);

    void Reset(FdoDimensionality dim, bool ignoreZ);
    // Z ignored from now on; the points keep their z, the cached z bounds become 0 to 0.
    void To2D();
    // Z processed from now on, every point at height z.
    void To3D(double z);
    bool Is3D() const { return hasZ() && !ignoreZ(); }
    void RecomputeBBox();
    // The cached bounds as boxes; empty boxes (infinite corners) for empty bounds.
    BBox<2, double> GetBBox2d() const;
    BBox<3, double> GetBBox3d() const;

    using LineBuffer::LineTo;
    using LineBuffer::MoveTo;
    void MoveTo(const Vec<2, double>& p) { LineBuffer::MoveTo(p[0], p[1], 0.0); }
    void LineTo(const Vec<2, double>& p) { LineBuffer::LineTo(p[0], p[1], 0.0); }
    void MoveTo(const Vec<3, double>& p) { LineBuffer::MoveTo(p[0], p[1], p[2]); }
    void LineTo(const Vec<3, double>& p) { LineBuffer::LineTo(p[0], p[1], p[2]); }
    void AddPoint(bool move, const Vec<2, double>& p);
    void AddPoint(bool move, const Vec<3, double>& p);
    void AddPoint(bool move, double x, double y, double z);
    // Index not checked; the cached bounds are not updated.
    void SetPoint(int i, const Vec<3, double>& p);
    Vec<3, double> GetPoint(int i) const;

    // Curves from the current point, tessellated by forward differences in 100 steps; a
    // point is kept once the chord since the last kept one reaches `tol` (maximum norm of x
    // and y). Without a current point there is no curve and nothing is added.
    void QuadTo(double x1, double y1, double x2, double y2, double tol);
    void QuadTo(const Vec<3, double>& ctrl, const Vec<3, double>& end, double tol);
    void QuadTo3D(double x1, double y1, double z1, double x2, double y2, double z2, double tol);
    void CubicTo(double x1, double y1, double x2, double y2, double x3, double y3, double tol);
    void CubicTo(const Vec<3, double>& c1, const Vec<3, double>& c2, const Vec<3, double>& end,
                 double tol);

    // Reverses the points of one contour in place (index not checked).
    void InvertWinding(int contour);
    // Outer rings and holes of polygons wind oppositely: with false, outer rings end with a
    // signed area of at most 0 and holes with a positive one; true the other way round.
    void OrientPolygons(bool flag);
    // Moves every point; z only when Z is processed. Recomputes the bounds.
    void Translate(const Vec<3, double>& d);

    // FGF (AGF) in and out. LoadFromAgf appends; false for bytes that are not a complete FGF
    // geometry with finite coordinates (the buffer is then unchanged).
    using LineBuffer::LoadFromAgf;
    using LineBuffer::ToAgf;
    bool LoadFromAgf(const void* data, unsigned size);
    void ToAgf(RS_OutputStream& out) const;
    // The FDO expression text of the geometry: GeomFromText('...').
    std::wstring ToWKT() const;
    // Parses that text; empty on failure (an unparsable text logs a warning).
    static std::shared_ptr<GeometryBuffer> FromWKT(const std::wstring& text);

    // Appends every contour of src (of one geometry of src) to dst in 2D, in dst's current
    // geometry, and copies the geometry type.
    static void CopyLineBuffer(LineBuffer* dst, LineBuffer* src);
    static void CopyLineBuffer(LineBuffer* dst, LineBuffer* src, int geometry);

    // Derived geometry. Unless stated, dst is appended to.
    // g clipped to the box; g itself when wholly inside, empty when nothing is inside.
    static std::shared_ptr<GeometryBuffer> ClipPoly(const std::shared_ptr<GeometryBuffer>& g,
                                                    const BBox<2, double>& box);
    // The line segments clipped to the box; true when anything was written.
    bool ClipPolyline(LineBuffer* dst, const BBox<2, double>& box) const;
    // Every contour with rounded corners (quadratic curves over each corner).
    static void SmoothPolygon(GeometryBuffer* dst, const LineBuffer* src, double cornerFraction,
                              double tol);
    // dst reset to 2D, then every vertex of src moved sideways by half the width.
    static void OffsetPolygon(LineBuffer* dst, const LineBuffer* src, double width);
    // dst replaced (2D) by the buffer polygon of src; false, dst untouched, on failure.
    static bool BufferGeometry(LineBuffer* dst, const LineBuffer* src, double distance);
    // dst replaced (2D) by src minus other; false, dst untouched, on failure.
    static bool SubtractGeometry(LineBuffer* dst, const LineBuffer* src, LineBuffer* other);
    // Douglas-Peucker in 3D; false for a negative tolerance.
    bool Generalize(LineBuffer* dst, double tolerance) const;
    // No segment longer than maxLength; false for maxLength <= 0 or a result too large.
    bool Tessellate(LineBuffer* dst, double maxLength) const;
    // z climbs no steeper than the slope; false for maxSlopePercent <= 0.
    bool SmoothHeightChanges(LineBuffer* dst, double maxSlopePercent) const;
};

} // namespace orv
