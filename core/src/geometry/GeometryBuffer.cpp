/*
 * Builds, edits and converts geometry held by the LineBuffer base: a flat array of three doubles
 * per point, grouped into contours and these into geometries. Points arrive through MoveTo, LineTo
 * and the curve methods, which continue from the last point and use Walk to turn a curve into line
 * pieces. Writing through points() does not touch m_bounds, so an edit that changes the extent has
 * to bring the bounds up to date as well. Text conversion passes through AGF bytes and FDO in both
 * directions.
 */
#include "svcore/geometry/GeometryBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoPtr.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {

GeometryBuffer::GeometryBuffer(int capacity, FdoDimensionality dim, bool ignoreZ)
    : LineBuffer(capacity, dim, ignoreZ) {}

// The base arguments are only a start; the base assignment then does the copying, just as it does
// for operator=.
GeometryBuffer::GeometryBuffer(const LineBuffer& other)
    : LineBuffer(8, FdoDimensionality_XY, true) {
    LineBuffer::operator=(other);
}

GeometryBuffer::GeometryBuffer(const GeometryBuffer& other)
    : LineBuffer(8, FdoDimensionality_XY, true) {
    LineBuffer::operator=(other);
}

// Goes round counterclockwise from the lower corner: a box from (0, 0) to (2, 1) gives (0, 0), (2,
// 0), (2, 1), (0, 1) before Close.
GeometryBuffer::GeometryBuffer(const BBox<2, double>& box)
    : LineBuffer(5, FdoDimensionality_XY, true) {
    SetGeometryType(FdoGeometryType_Polygon);
    const Vec<2, double>& lo = box.minimum();
    const Vec<2, double>& hi = box.maximum();
    LineBuffer::MoveTo(lo[0], lo[1], 0.0);
    LineBuffer::LineTo(hi[0], lo[1], 0.0);
    LineBuffer::LineTo(hi[0], hi[1], 0.0);
    LineBuffer::LineTo(lo[0], hi[1], 0.0);
    Close();
}

GeometryBuffer::GeometryBuffer(const Vec<3, double>& a, const Vec<3, double>& b,
                               const Vec<3, double>& c)
    : LineBuffer(4, FdoDimensionality_Z, false) {
    SetGeometryType(FdoGeometryType_Polygon);
    MoveTo(a);
    LineTo(b);
    LineTo(c);
    Close();
}

GeometryBuffer::~GeometryBuffer() = default;

GeometryBuffer& GeometryBuffer::operator=(const GeometryBuffer& other) {
    LineBuffer::operator=(other);
    return *this;
}

GeometryBuffer& GeometryBuffer::operator=(const LineBuffer& other) {
    LineBuffer::operator=(other);
    return *this;
}

void GeometryBuffer::Reset(FdoDimensionality dim, bool ignoreZ) {
    LineBuffer::Reset(dim, ignoreZ);
}

// Changes only the flags and the z bounds; the z values themselves stay in the point array.
void GeometryBuffer::To2D() {
    m_bIgnoreZ = true;
    m_bProcessZ = false;
    m_dimensionality = FdoDimensionality_XY;
    m_bounds.minz = 0.0;
    m_bounds.maxz = 0.0;
}

// Gives all points the same height, overwriting stored z values. The z bounds can be set directly
// because x and y do not move.
void GeometryBuffer::To3D(double z) {
    m_bIgnoreZ = false;
    m_bProcessZ = true;
    m_dimensionality = FdoDimensionality_Z;
    double* p = points();
    for (int i = 0, n = point_count(); i < n; ++i)
        p[3 * static_cast<size_t>(i) + 2] = z;
    m_bounds.minz = z;
    m_bounds.maxz = z;
}

void GeometryBuffer::RecomputeBBox() {
    m_bounds.SetEmpty();
    ComputeBounds(m_bounds);
}

// DBL_MAX in a minimum is taken as the mark of empty bounds, for which the default box is
// returned.
BBox<2, double> GeometryBuffer::GetBBox2d() const {
    if (m_bounds.minx != DBL_MAX && m_bounds.miny != DBL_MAX)
        return BBox<2, double>(Vec<2, double>(m_bounds.minx, m_bounds.miny),
                               Vec<2, double>(m_bounds.maxx, m_bounds.maxy));
    return BBox<2, double>();
}

BBox<3, double> GeometryBuffer::GetBBox3d() const {
    if (m_bounds.minx == DBL_MAX || m_bounds.miny == DBL_MAX)
        return BBox<3, double>();
    if (m_bounds.minz != DBL_MAX)
        return BBox<3, double>(Vec<3, double>(m_bounds.minx, m_bounds.miny, m_bounds.minz),
                               Vec<3, double>(m_bounds.maxx, m_bounds.maxy, m_bounds.maxz));
    // Here x and y are known but z is not, so the box lies flat at height 0.
    return BBox<3, double>(Vec<3, double>(m_bounds.minx, m_bounds.miny, 0.0),
                           Vec<3, double>(m_bounds.maxx, m_bounds.maxy, 0.0));
}

void GeometryBuffer::AddPoint(bool move, const Vec<2, double>& p) {
    AddPoint(move, p[0], p[1], 0.0);
}

void GeometryBuffer::AddPoint(bool move, const Vec<3, double>& p) {
    AddPoint(move, p[0], p[1], p[2]);
}

void GeometryBuffer::AddPoint(bool move, double x, double y, double z) {
    if (move)
        LineBuffer::MoveTo(x, y, z);
    else
        LineBuffer::LineTo(x, y, z);
}

// Does not check i, which must be below point_count(), and does not update the bounds; call
// RecomputeBBox after the last change.
void GeometryBuffer::SetPoint(int i, const Vec<3, double>& p) {
    double* q = points() + 3 * static_cast<size_t>(i);
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
}

Vec<3, double> GeometryBuffer::GetPoint(int i) const {
    return Vec<3, double>(x_coord(i), y_coord(i), z_coord(i));
}

namespace {

// The step h = 0.01 of curve tessellation and its powers, as the constants are written.
const double kH = 0.01;
const double kH2 = 1e-4;

// Walks a curve by forward differences: 99 steps of D (D grows by E, E by F), keeping a
// point whenever the running maximum-norm chord reaches tol, then the end point.
void Walk(GeometryBuffer& g, double p[3], double d[3], double e[3], const double f[3],
          const double end[3], double tol, bool withZ) {
    // sum adds the size of the coming step, the larger of its x and y parts; z does not count.
    // With tol 1 and even steps of 0.4 it runs 0.4, 0.8, 1.2, so about every third point is kept.
    // A tol of 0 keeps all 99.
    double sum = 0.0;
    for (int i = 0; i < 99; ++i) {
        for (int k = 0; k < 3; ++k)
            p[k] += d[k];
        double next[3];
        for (int k = 0; k < 3; ++k)
            next[k] = d[k] + e[k];
        sum += std::max(std::fabs(next[0]), std::fabs(next[1]));
        if (sum >= tol) {
            g.LineTo(p[0], p[1], withZ ? p[2] : 0.0);
            sum = 0.0;
        }
        for (int k = 0; k < 3; ++k) {
            d[k] = next[k];
            e[k] += f[k];
        }
    }
    // Taken from the argument and not from p, so that rounding from the repeated additions does
    // not shift the end.
    g.LineTo(end[0], end[1], withZ ? end[2] : 0.0);
}

} // namespace

// Does nothing in an empty buffer, as the curve starts at the last point. The curve is p + 2t(c -
// p) + t*t*a with a = p - 2c + end; d is its first step at t = 0.01 and e the constant growth of
// that step. For p = 0, c = 1, end = 0 this gives a = -2, d = 0.0198 and e = -0.0004.
void GeometryBuffer::QuadTo(double x1, double y1, double x2, double y2, double tol) {
    if (point_count() == 0)
        return;
    const int last = point_count() - 1;
    double p[3] = {x_coord(last), y_coord(last), 0.0};
    const double c[3] = {x1, y1, 0.0};
    const double end[3] = {x2, y2, 0.0};
    double d[3], e[3];
    const double f[3] = {0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        const double a = p[k] - 2.0 * c[k] + end[k];
        d[k] = 2.0 * kH * (c[k] - p[k]) + kH2 * a;
        e[k] = 2.0 * kH2 * a;
    }
    d[2] = e[2] = 0.0;
    Walk(*this, p, d, e, f, end, tol, false);
}

void GeometryBuffer::QuadTo(const Vec<3, double>& ctrl, const Vec<3, double>& end, double tol) {
    QuadTo(ctrl[0], ctrl[1], end[0], end[1], tol);
}

// Same differences as QuadTo, with z carried along. Walk measures x and y only, so with a positive
// tol a purely vertical curve yields just its end point.
void GeometryBuffer::QuadTo3D(double x1, double y1, double z1, double x2, double y2, double z2,
                              double tol) {
    if (point_count() == 0)
        return;
    const int last = point_count() - 1;
    double p[3] = {x_coord(last), y_coord(last), z_coord(last)};
    const double c[3] = {x1, y1, z1};
    const double end[3] = {x2, y2, z2};
    double d[3], e[3];
    const double f[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const double a = p[k] - 2.0 * c[k] + end[k];
        d[k] = 2.0 * kH * (c[k] - p[k]) + kH2 * a;
        e[k] = 2.0 * kH2 * a;
    }
    Walk(*this, p, d, e, f, end, tol, true);
}

void GeometryBuffer::CubicTo(double x1, double y1, double x2, double y2, double x3, double y3,
                             double tol) {
    if (point_count() == 0)
        return;
    const int last = point_count() - 1;
    double p[3] = {x_coord(last), y_coord(last), 0.0};
    const double c1[3] = {x1, y1, 0.0};
    const double c2[3] = {x2, y2, 0.0};
    const double end[3] = {x3, y3, 0.0};
    double d[3] = {0, 0, 0}, e[3] = {0, 0, 0}, f[3] = {0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        // In powers of t the curve is p + 3t(c1 - p) + 3t*t*c + t*t*t*kk. Setting t = 0.01 gives
        // the factors 0.03, 0.0003 and 1e-6 of the first step; e and f are the second and third
        // differences, so Walk needs only additions.
        const double c = p[k] - 2.0 * c1[k] + c2[k];
        const double kk = 3.0 * (c1[k] - c2[k]) - p[k] + end[k];
        d[k] = 0.03 * (c1[k] - p[k]) + 0.0003 * c + 1.0000000000000002e-6 * kk;
        e[k] = 0.0006 * c + 6.000000000000001e-6 * kk;
        f[k] = 6.000000000000001e-6 * kk;
    }
    Walk(*this, p, d, e, f, end, tol, false);
}

void GeometryBuffer::CubicTo(const Vec<3, double>& c1, const Vec<3, double>& c2,
                             const Vec<3, double>& end, double tol) {
    CubicTo(c1[0], c1[1], c2[0], c2[1], end[0], end[1], tol);
}

// Swaps whole points, z included, from both ends inward. Point types are not moved, so the contour
// still begins with its move, and a ring whose ends coincide stays closed.
void GeometryBuffer::InvertWinding(int contour) {
    double* p = points();
    int a = contour_start_point(contour);
    int b = contour_end_point(contour);
    for (; a < b; ++a, --b)
        for (int k = 0; k < 3; ++k)
            std::swap(p[3 * static_cast<size_t>(a) + k], p[3 * static_cast<size_t>(b) + k]);
}

void GeometryBuffer::OrientPolygons(bool flag) {
    if (geom_type() != FdoGeometryType_Polygon && geom_type() != FdoGeometryType_MultiPolygon)
        return;
    int contour = 0;
    for (int g = 0; g < geom_count(); ++g) {
        // k restarts with each geometry to tell the outer ring (0) from the holes, while contour
        // runs on through the whole buffer.
        for (int k = 0; k < geom_size(g); ++k, ++contour) {
            const double area = PolygonSignedArea(contour);
            bool invert;
            // With flag set, outer rings end with positive area and holes with negative: areas 12
            // and 3 leave the first ring alone and reverse the second. A zero area leaves an outer
            // ring as it is but reverses a hole.
            if (k == 0)
                invert = flag ? area < 0.0 : area > 0.0;
            else
                invert = flag ? !(area < 0.0) : !(area > 0.0);
            if (invert)
                InvertWinding(contour);
        }
    }
}

void GeometryBuffer::Translate(const Vec<3, double>& d) {
    const bool withZ = hasZ() && !ignoreZ();
    double* p = points();
    for (int i = 0, n = point_count(); i < n; ++i, p += 3) {
        p[0] += d[0];
        p[1] += d[1];
        if (withZ)
            p[2] += d[2];
    }
    // The loop wrote to the array directly, so the bounds still describe the old position.
    RecomputeBBox();
}

bool GeometryBuffer::LoadFromAgf(const void* data, unsigned size) {
    return LineBuffer::LoadFromAgf(data, size, nullptr);
}

void GeometryBuffer::ToAgf(RS_OutputStream& out) const {
    LineBuffer::ToAgf(&out);
}

// Writes the buffer as AGF bytes, wraps them in an FDO geometry value and asks that for its text.
// An FDO exception is logged and gives an empty string.
std::wstring GeometryBuffer::ToWKT() const {
    RS_BufferOutputStream os(32);
    LineBuffer::ToAgf(&os);
    try {
        FdoPtr<FdoByteArray> bytes =
            FdoByteArray::Create(os.data(), static_cast<FdoInt32>(os.length()));
        FdoPtr<FdoGeometryValue> value = FdoGeometryValue::Create(bytes);
        return value->ToString();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(W2A_SLOW(e->GetExceptionMessage()));
    }
    return std::wstring();
}

// Parses the text as an FDO expression and loads the bytes of the resulting geometry value. Text
// that does not parse, or bytes that do not load, give a null pointer.
std::shared_ptr<GeometryBuffer> GeometryBuffer::FromWKT(const std::wstring& text) {
    FdoPtr<FdoExpression> expr;
    try {
        expr = FdoExpression::Parse(text.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(W2A_SLOW(e->GetExceptionMessage()));
        return std::shared_ptr<GeometryBuffer>();
    }
    // Other kinds of expression parse as well; the static_cast below is valid only after this
    // test.
    if (!expr || expr->GetExpressionType() != FdoExpressionItemType_GeometryValue)
        return std::shared_ptr<GeometryBuffer>();
    FdoPtr<FdoByteArray> fgf = static_cast<FdoGeometryValue*>(expr.Get())->GetGeometry();
    if (!fgf)
        return std::shared_ptr<GeometryBuffer>();
    auto g = std::make_shared<GeometryBuffer>(8, FdoDimensionality_Z, false);
    if (!g->LoadFromAgf(fgf->GetData(), static_cast<unsigned>(fgf->GetCount())))
        return std::shared_ptr<GeometryBuffer>();
    return g;
}

namespace {

// Writes z as 0 whatever src holds. A contour whose end lies before its start has no points and is
// skipped.
void CopyContours(LineBuffer* dst, const LineBuffer* src, int firstContour, int count) {
    for (int c = firstContour; c < firstContour + count; ++c) {
        const int s = src->contour_start_point(c);
        const int e = src->contour_end_point(c);
        if (e < s)
            continue;
        dst->MoveTo(src->x_coord(s), src->y_coord(s), 0.0);
        for (int i = s + 1; i <= e; ++i)
            dst->LineTo(src->x_coord(i), src->y_coord(i), 0.0);
    }
}

} // namespace

// Appends to dst without resetting it, and sets the type last, once the contours are in place.
void GeometryBuffer::CopyLineBuffer(LineBuffer* dst, LineBuffer* src) {
    if (!dst || !src)
        return;
    int contour = 0;
    for (int g = 0; g < src->geom_count(); ++g) {
        // Later geometries of a multi geometry stay separate, so that a multi polygon does
        // not turn into one polygon with holes.
        if (g > 0)
            dst->NewGeometry();
        CopyContours(dst, src, contour, src->geom_size(g));
        contour += src->geom_size(g);
    }
    dst->SetGeometryType(src->geom_type());
}

void GeometryBuffer::CopyLineBuffer(LineBuffer* dst, LineBuffer* src, int geometry) {
    if (!dst || !src || geometry < 0 || geometry >= src->geom_count())
        return;
    int contour = 0;
    // Finds the first contour by adding up the geometries in front: with sizes 2, 1 and 3,
    // geometry 2 starts at contour 3.
    for (int g = 0; g < geometry; ++g)
        contour += src->geom_size(g);
    CopyContours(dst, src, contour, src->geom_size(geometry));
    dst->SetGeometryType(src->geom_type());
}

} // namespace orv
