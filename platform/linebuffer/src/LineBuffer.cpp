/*
 * Builds line work into flat parallel arrays and measures it. MoveTo and LineTo pass every point
 * through AddPoint and keep the contour and geometry counts in step, so contour c is the
 * m_cntrs[c] points from index m_csp[c] on. Area, length, closure and hit tests find their points
 * through those indices and do not range-check the contour number. Reset empties all the arrays
 * together.
 */
#include "linebuffer/LineBuffer.h"

#include <cmath>

LineBuffer::LineBuffer(int capacity, FdoDimensionality dim, bool ignoreZ) {
    if (capacity > 0) {
        m_pts.reserve(3 * static_cast<size_t>(capacity));
        m_types.reserve(static_cast<size_t>(capacity));
    }
    Reset(dim, ignoreZ);
}

LineBuffer::LineBuffer(const LineBuffer& other) = default;

LineBuffer::~LineBuffer() = default;

LineBuffer& LineBuffer::operator=(const LineBuffer& other) {
    if (this != &other) {
        m_pts = other.m_pts;
        m_types = other.m_types;
        m_cntrs = other.m_cntrs;
        m_csp = other.m_csp;
        m_geom_cntrs = other.m_geom_cntrs;
        m_geom_types = other.m_geom_types;
        m_geom_type = other.m_geom_type;
        m_bounds = other.m_bounds;
        m_dimensionality = other.m_dimensionality;
        m_bIgnoreZ = other.m_bIgnoreZ;
        m_bProcessZ = other.m_bProcessZ;
    }
    return *this;
}

// clear() keeps the vectors' capacity, so a buffer that is filled again allocates only once it
// outgrows its earlier size.
void LineBuffer::Reset(FdoDimensionality dim, bool ignoreZ) {
    m_pts.clear();
    m_types.clear();
    m_cntrs.clear();
    m_csp.clear();
    m_geom_cntrs.clear();
    m_geom_types.clear();
    m_geom_type = 0;
    m_bounds.SetEmpty();
    m_dimensionality = dim;
    m_bIgnoreZ = ignoreZ;
    m_bProcessZ = (dim & FdoDimensionality_Z) != 0 && !ignoreZ;
}

void LineBuffer::AddPoint(double x, double y, double z, unsigned char type) {
    m_pts.push_back(x);
    m_pts.push_back(y);
    m_pts.push_back(z);
    m_types.push_back(type);
}

void LineBuffer::MoveTo(double x, double y, double z) {
    if (m_geom_cntrs.empty())
        m_geom_cntrs.push_back(0);
    ++m_geom_cntrs.back();
    // Taken before AddPoint, so it is the index of the point about to be added: with 4 points
    // stored, the new contour starts at 4.
    m_csp.push_back(point_count());
    m_cntrs.push_back(1);
    AddPoint(x, y, z, stMoveTo);
}

void LineBuffer::LineTo(double x, double y, double z) {
    if (m_cntrs.empty()) {
        MoveTo(x, y, z);
        return;
    }
    // This extends the last contour even right after NewGeometry; it takes a MoveTo to put points
    // into the new geometry.
    ++m_cntrs.back();
    AddPoint(x, y, z, stLineTo);
}

bool LineBuffer::contour_closed(int contour) const {
    if (m_cntrs[static_cast<size_t>(contour)] <= 0)
        return false;
    int a = contour_start_point(contour);
    int b = contour_end_point(contour);
    return x_coord(a) == x_coord(b) && y_coord(a) == y_coord(b) &&
           (!m_bProcessZ || z_coord(a) == z_coord(b));
}

// An open square of 4 points gains a fifth; a second call then finds the contour closed and adds
// nothing.
void LineBuffer::Close() {
    if (m_cntrs.empty())
        return;
    int c = cntr_count() - 1;
    if (m_cntrs.back() < 2 || contour_closed(c))
        return;
    int a = contour_start_point(c);
    LineTo(x_coord(a), y_coord(a), z_coord(a));
}

void LineBuffer::NewGeometry() {
    if (m_geom_cntrs.empty() || m_geom_cntrs.back() != 0)
        m_geom_cntrs.push_back(0);
}

void LineBuffer::ComputeBounds(RS_Bounds& b) const {
    const size_t n = m_types.size();
    const double* p = m_pts.data();
    for (size_t i = 0; i < n; ++i, p += 3) {
        if (m_bProcessZ)
            b.add_point(p[0], p[1], p[2]);
        else
            b.add_point(p[0], p[1]);
    }
}

const RS_Bounds& LineBuffer::bounds() const {
    if (!m_bounds.IsValid())
        ComputeBounds(m_bounds);
    return m_bounds;
}

double LineBuffer::PolygonSignedArea(int contour) const {
    const int n = cntr_size(contour);
    if (n < 3)
        return 0.0;
    const int s = contour_start_point(contour);
    // Relative to the first point, which keeps the sum accurate far from the origin.
    const double x0 = x_coord(s), y0 = y_coord(s);
    double sum = 0.0;
    for (int i = 1; i + 1 < n; ++i) {
        double ax = x_coord(s + i) - x0, ay = y_coord(s + i) - y0;
        double bx = x_coord(s + i + 1) - x0, by = y_coord(s + i + 1) - y0;
        // Twice the signed area of the triangle from the first point through points i and i + 1.
        // The square (0,0), (2,0), (2,2), (0,2) sums 4 + 4, an area of 4; a repeated closing point
        // adds 0.
        sum += ax * by - bx * ay;
    }
    return 0.5 * sum;
}

double LineBuffer::PolygonArea(int contour) const {
    return std::fabs(PolygonSignedArea(contour));
}

double LineBuffer::PolylineLength(int contour) const {
    const int s = contour_start_point(contour);
    const int e = contour_end_point(contour);
    double len = 0.0;
    for (int i = s + 1; i <= e; ++i)
        len += std::hypot(x_coord(i) - x_coord(i - 1), y_coord(i) - y_coord(i - 1));
    return len;
}

bool LineBuffer::PointInPolygon(int contour, double x, double y) const {
    const int n = cntr_size(contour);
    if (n < 3)
        return false;
    const int s = contour_start_point(contour);
    bool inside = false;
    // j trails i and begins at the last point, so an open ring is closed implicitly.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        double xi = x_coord(s + i), yi = y_coord(s + i);
        double xj = x_coord(s + j), yj = y_coord(s + j);
        // One end must be above y and the other not, which rules out horizontal edges and with
        // them a zero divisor. The second half asks whether the edge crosses to the right of x.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

bool LineBuffer::PointInPolygon(double x, double y) const {
    bool inside = false;
    // A hole cancels its outer ring: a point inside both toggles twice and ends up outside.
    for (int c = 0; c < cntr_count(); ++c)
        if (PointInPolygon(c, x, y))
            inside = !inside;
    return inside;
}
