// FGF reading and writing of the line buffer. FGF is little-endian: a 32-bit geometry type,
// then per kind a dimensionality, counts and ordinates (XY, XYZ, XYM or XYZM).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "linebuffer/LineBuffer.h"

#include "Fdo/FdoFgfCursor.h"

namespace {

const double kPi = 3.14159265358979323846;
// Angle between tessellated points of a circular arc.
const double kArcStep = kPi / 36.0;

// Carries no data: LoadFromAgf catches it, rolls the buffer back and returns false.
struct BadFgf {};

// Curves are stored as chords, so the recorded type has to be the linear one for ToAgf to write a
// matching record.
int LinearType(int type) {
    switch (type) {
    case FdoGeometryType_CurveString:
        return FdoGeometryType_LineString;
    case FdoGeometryType_CurvePolygon:
        return FdoGeometryType_Polygon;
    case FdoGeometryType_MultiCurveString:
        return FdoGeometryType_MultiLineString;
    case FdoGeometryType_MultiCurvePolygon:
        return FdoGeometryType_MultiPolygon;
    default:
        return type;
    }
}

} // namespace

// Reads one FGF geometry into a line buffer; throws BadFgf.
class AgfLoader {
public:
    AgfLoader(LineBuffer& lb, const unsigned char* p, size_t n, CSysTransformer* xf)
        : m_lb(lb), m_in(p, n), m_xf(xf) {}

    // Recursive descent over one geometry, with the depth checked before anything is read. Dim()
    // has to run before any Stride(), because the size of a point depends on it. Nested
    // collections are flattened: each simple part becomes a geometry of the buffer, and inMulti
    // stops parts from replacing the outermost type.
    void Geometry(int depth, bool inMulti) {
        if (!FdoFgfCursor::NestingAllowed(depth))
            throw BadFgf();
        const int type = Int();
        switch (type) {
        case FdoGeometryType_Point:
            Dim();
            Begin(type, inMulti);
            Point(true);
            break;
        case FdoGeometryType_LineString: {
            Dim();
            Begin(type, inMulti);
            // An XY point takes 8 * 2 = 16 bytes, so a count of 1000 with 100 bytes left is
            // refused before the loop. A count of 0 leaves the geometry without a contour.
            size_t count = Count(8 * Stride());
            for (size_t i = 0; i < count; ++i)
                Point(i == 0);
            break;
        }
        case FdoGeometryType_Polygon: {
            Dim();
            Begin(type, inMulti);
            // The least a ring can take is its own 4-byte point count; a ring of 0 points adds no
            // contour.
            size_t rings = Count(4);
            for (size_t r = 0; r < rings; ++r) {
                size_t count = Count(8 * Stride());
                for (size_t i = 0; i < count; ++i)
                    Point(i == 0);
            }
            break;
        }
        case FdoGeometryType_CurveString:
            Dim();
            Begin(type, inMulti);
            CurveRing();
            break;
        case FdoGeometryType_CurvePolygon: {
            Dim();
            Begin(type, inMulti);
            // A curve ring holds at least its start point and a segment count, 20 bytes in XY.
            size_t rings = Count(8 * Stride() + 4);
            for (size_t r = 0; r < rings; ++r)
                CurveRing();
            break;
        }
        case FdoGeometryType_MultiPoint:
        case FdoGeometryType_MultiLineString:
        case FdoGeometryType_MultiPolygon:
        case FdoGeometryType_MultiGeometry:
        case FdoGeometryType_MultiCurveString:
        case FdoGeometryType_MultiCurvePolygon: {
            if (!inMulti)
                m_lb.SetGeometryType(LinearType(type));
            // The smallest part is 8 bytes: a type followed by one more integer, as in an empty
            // collection.
            size_t count = Count(8);
            for (size_t i = 0; i < count; ++i)
                Geometry(depth + 1, true);
            break;
        }
        default:
            throw BadFgf();
        }
    }

    // Z in a single part makes the whole result Z; points of parts without it carry z = 0. M is
    // read past but not kept.
    int Dimensionality() const { return m_seenZ ? FdoDimensionality_Z : FdoDimensionality_XY; }
    // (geometry index, linear type) of every geometry begun.
    const std::vector<std::pair<int, int>>& PartTypes() const { return m_partTypes; }

private:
    int32_t Int() {
        FdoInt32 v = 0;
        if (!m_in.Int(v))
            throw BadFgf();
        return v;
    }
    // A count the rest of the bytes can hold, each item taking at least `minBytes`.
    size_t Count(size_t minBytes) {
        size_t c = 0;
        if (!m_in.Count(minBytes, c))
            throw BadFgf();
        return c;
    }
    // The value holds until the next part's Dim(), and Stride() and Read() depend on it.
    void Dim() {
        FdoInt32 d = 0;
        if (!m_in.Dimensionality(d))
            throw BadFgf();
        m_dim = d;
        if (d & FdoDimensionality_Z)
            m_seenZ = true;
    }
    size_t Stride() const { return static_cast<size_t>(FdoFgfCursor::Ordinates(m_dim)); }
    void Read(double& x, double& y, double& z) {
        const size_t stride = Stride();
        double v[4] = {0, 0, 0, 0};
        if (!m_in.Doubles(stride, v))
            throw BadFgf();
        x = v[0];
        y = v[1];
        // In XYM data the third ordinate is M, so the dimensionality flag decides whether v[2] is
        // a height.
        z = (m_dim & FdoDimensionality_Z) ? v[2] : 0.0;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            throw BadFgf();
        // Only x and y are transformed. They are checked again afterwards because a transformation
        // can turn finite input into infinity or NaN.
        if (m_xf) {
            m_xf->TransformPoint(x, y);
            if (!std::isfinite(x) || !std::isfinite(y))
                throw BadFgf();
        }
    }
    void Emit(bool move, double x, double y, double z) {
        if (move)
            m_lb.MoveTo(x, y, z);
        else
            m_lb.LineTo(x, y, z);
        // The last point emitted, already transformed, is where a following arc starts.
        m_x = x;
        m_y = y;
        m_z = z;
    }
    void Point(bool move) {
        double x, y, z;
        Read(x, y, z);
        Emit(move, x, y, z);
    }
    void Begin(int type, bool inMulti) {
        // Has to come before geom_count() is read, so that the index is that of the geometry now
        // being filled. After an empty part, NewGeometry reuses the same slot and the index is
        // recorded twice.
        m_lb.NewGeometry();
        m_partTypes.emplace_back(m_lb.geom_count() - 1, LinearType(type));
        if (!inMulti)
            m_lb.SetGeometryType(LinearType(type));
    }
    // Start point, then line-string and circular-arc segments.
    void CurveRing() {
        // Only this point is a move; all segments continue from the last point emitted, so the
        // ring stays one contour.
        Point(true);
        size_t segments = Count(4 + 16);
        for (size_t s = 0; s < segments; ++s) {
            int32_t kind = Int();
            if (kind == FdoGeometryComponentType_CircularArcSegment) {
                double mx, my, mz, ex, ey, ez;
                Read(mx, my, mz);
                Read(ex, ey, ez);
                Arc(mx, my, mz, ex, ey, ez);
            } else if (kind == FdoGeometryComponentType_LineStringSegment) {
                size_t count = Count(8 * Stride());
                for (size_t i = 0; i < count; ++i)
                    Point(false);
            } else {
                throw BadFgf();
            }
        }
    }
    // Circular arc from the current point through (mx, my) to (ex, ey), as chords of at most
    // kArcStep; z follows the angle, through the middle point's z.
    void Arc(double mx, double my, double mz, double ex, double ey, double ez) {
        // Copied because each Emit below overwrites m_x, m_y and m_z, while the z interpolation
        // still needs the start height.
        const double sx = m_x, sy = m_y, sz = m_z;
        // Four times the signed area of the triangle start, middle, end: 0 when they are
        // collinear, positive when they turn counter-clockwise.
        const double d = 2.0 * (sx * (my - ey) + mx * (ey - sy) + ex * (sy - my));
        const double scale =
            std::fabs(mx - sx) + std::fabs(my - sy) + std::fabs(ex - mx) + std::fabs(ey - my);
        // The tolerance grows with the square of the arc's size, as d does, so the test does not
        // depend on units. Written as a negation, it also takes this branch when d is NaN or all
        // three points coincide.
        if (!(std::fabs(d) > 1e-12 * scale * scale)) {
            // Collinear or coincident points: the arc is a straight path through the middle.
            Emit(false, mx, my, mz);
            Emit(false, ex, ey, ez);
            return;
        }
        const double s2 = sx * sx + sy * sy, m2 = mx * mx + my * my, e2 = ex * ex + ey * ey;
        // Centre of the circle through the three points. For (1,0), (0,1), (-1,0), d is 4 and both
        // sums are 0, giving centre (0,0) and radius 1.
        const double cx = (s2 * (my - ey) + m2 * (ey - sy) + e2 * (sy - my)) / d;
        const double cy = (s2 * (ex - mx) + m2 * (sx - ex) + e2 * (mx - sx)) / d;
        const double r = std::hypot(sx - cx, sy - cy);
        const double a0 = std::atan2(sy - cy, sx - cx);
        double am = std::atan2(my - cy, mx - cx) - a0;
        double sweep = std::atan2(ey - cy, ex - cx) - a0;
        // d > 0: the three points turn counter-clockwise, so the angle grows.
        const double dir = d > 0 ? 1.0 : -1.0;
        // From here both angles are measured from the start in the arc's own direction, so they
        // can be wrapped to positive values. Counter-clockwise from 170 to -170 degrees gives
        // -340, which becomes 20.
        am *= dir;
        sweep *= dir;
        while (am <= 0)
            am += 2 * kPi;
        while (sweep <= 0)
            sweep += 2 * kPi;
        // kArcStep is 5 degrees, so a sweep of 12 degrees gives ceil(2.4) = 3 chords of 4 degrees
        // each.
        const int n = static_cast<int>(std::ceil(sweep / kArcStep));
        for (int k = 1; k < n; ++k) {
            const double t = sweep * k / n;
            const double a = a0 + dir * t;
            // With heights 0, 10 and 30 and the middle at half the sweep, a quarter of the way
            // gives 5 and three quarters gives 20. Neither division meets 0: am was made positive,
            // and the second form is reached only when am < t < sweep.
            const double z =
                t <= am ? sz + (mz - sz) * (t / am) : mz + (ez - mz) * ((t - am) / (sweep - am));
            Emit(false, cx + r * std::cos(a), cy + r * std::sin(a), z);
        }
        // The end is emitted as read, not computed from the angle, because contour_closed compares
        // coordinates exactly.
        Emit(false, ex, ey, ez);
    }

    LineBuffer& m_lb;
    FdoFgfCursor m_in;
    CSysTransformer* m_xf;
    int m_dim = 0;
    bool m_seenZ = false;
    double m_x = 0, m_y = 0, m_z = 0;
    std::vector<std::pair<int, int>> m_partTypes;
};

bool LineBuffer::LoadFromAgf(const unsigned char* data, size_t size, CSysTransformer* xform) {
    if (!data || size == 0)
        return false;
    // Remember the state so that a bad stream leaves the buffer as it was.
    const size_t pts = m_pts.size(), types = m_types.size(), cntrs = m_cntrs.size();
    const size_t geoms = m_geom_cntrs.size(), geomTypes = m_geom_types.size();
    // Needed as well as the sizes: NewGeometry reuses a trailing empty geometry, so a failed load
    // can raise its count without lengthening the vector. With counts {2, 0}, a partial load may
    // leave {2, 1}.
    const int lastGeom = m_geom_cntrs.empty() ? 0 : m_geom_cntrs.back();
    const int oldType = m_geom_type;
    AgfLoader loader(*this, data, size, xform);
    try {
        loader.Geometry(0, false);
    } catch (const BadFgf&) {
        m_pts.resize(pts);
        m_types.resize(types);
        // Truncating is enough for contours, since each part starts with a move and so never
        // extends an earlier contour.
        m_cntrs.resize(cntrs);
        m_csp.resize(cntrs);
        m_geom_cntrs.resize(geoms);
        if (geoms > 0)
            m_geom_cntrs.back() = lastGeom;
        m_geom_types.resize(geomTypes);
        m_geom_type = oldType;
        return false;
    }
    // Part types matter only to a MultiGeometry; keep one per geometry of this buffer.
    m_geom_types.resize(m_geom_cntrs.size(), 0);
    // When an empty part and its successor share an index, the later entry wins, which is the part
    // that filled the slot.
    for (const auto& part : loader.PartTypes())
        m_geom_types[static_cast<size_t>(part.first)] = part.second;
    m_dimensionality = loader.Dimensionality();
    // Has to follow m_dimensionality, which hasZ() reads, and precede ComputeBounds, which uses
    // the flag to decide whether z counts.
    m_bProcessZ = hasZ() && !m_bIgnoreZ;
    m_bounds.SetEmpty();
    ComputeBounds(m_bounds);
    return true;
}

namespace {

// Writes buffer contents as FGF records straight to the stream. Numbers go out in the host's byte
// order, which matches FGF on a little-endian machine.
class AgfWriter {
public:
    AgfWriter(const LineBuffer& lb, RS_OutputStream* os)
        : m_lb(lb), m_os(os), m_dim(lb.hasZ() && !lb.ignoreZ() ? FdoDimensionality_Z : 0) {}

    void Int(int32_t v) { m_os->write(&v, 4); }
    void Coords(int i) {
        double v[3] = {m_lb.x_coord(i), m_lb.y_coord(i), m_lb.z_coord(i)};
        // Three doubles or two; without Z the trailing z in v is simply left off.
        m_os->write(v, m_dim ? 24 : 16);
    }
    void Point(int i) {
        Int(FdoGeometryType_Point);
        Int(m_dim);
        Coords(i);
    }
    // A point count followed by the points, the layout shared by polygon rings and the body of a
    // line string.
    void Ring(int c) {
        Int(m_lb.cntr_size(c));
        for (int i = m_lb.contour_start_point(c); i <= m_lb.contour_end_point(c); ++i)
            Coords(i);
    }
    void LineString(int c) {
        Int(FdoGeometryType_LineString);
        Int(m_dim);
        Ring(c);
    }
    void Polygon(int firstContour, int count) {
        Int(FdoGeometryType_Polygon);
        Int(m_dim);
        Int(count);
        for (int c = firstContour; c < firstContour + count; ++c)
            Ring(c);
    }
    // Contours are disregarded: every point becomes a complete Point record with its own type and
    // dimensionality.
    void MultiPoint() {
        Int(FdoGeometryType_MultiPoint);
        Int(m_lb.point_count());
        for (int i = 0; i < m_lb.point_count(); ++i)
            Point(i);
    }
    void MultiLineString() {
        Int(FdoGeometryType_MultiLineString);
        Int(m_lb.cntr_count());
        for (int c = 0; c < m_lb.cntr_count(); ++c)
            LineString(c);
    }
    void MultiPolygon() {
        // Empty geometries are not written, so they are left out of the count first. Sizes {1, 0,
        // 2} give a count of 2, then Polygon(0, 1) and Polygon(1, 2).
        int count = 0;
        for (int g = 0; g < m_lb.geom_count(); ++g)
            count += m_lb.geom_size(g) > 0 ? 1 : 0;
        Int(FdoGeometryType_MultiPolygon);
        Int(count);
        int c = 0;
        for (int g = 0; g < m_lb.geom_count(); ++g) {
            if (m_lb.geom_size(g) > 0)
                Polygon(c, m_lb.geom_size(g));
            c += m_lb.geom_size(g);
        }
    }
    // Also true for a buffer without contours, which is why ToAgf checks cntr_count() first.
    bool AllSinglePoints() const {
        for (int c = 0; c < m_lb.cntr_count(); ++c)
            if (m_lb.cntr_size(c) != 1)
                return false;
        return true;
    }
    void Lines() {
        if (m_lb.cntr_count() == 1)
            LineString(0);
        else
            MultiLineString();
    }
    void Points() {
        if (m_lb.point_count() == 1)
            Point(0);
        else
            MultiPoint();
    }
    void MultiGeometry(const std::vector<int>& partTypes) {
        int count = 0;
        for (int g = 0; g < m_lb.geom_count(); ++g)
            count += m_lb.geom_size(g) > 0 ? 1 : 0;
        Int(FdoGeometryType_MultiGeometry);
        Int(count);
        int c = 0;
        for (int g = 0; g < m_lb.geom_count(); ++g) {
            const int n = m_lb.geom_size(g);
            if (n > 0) {
                // The list can be shorter than the geometries, for instance when contours were
                // added after a load. Type 0 then leaves the choice to the contour's shape.
                int type = g < static_cast<int>(partTypes.size()) ? partTypes[g] : 0;
                // The recorded type is tried before the shape, because a polygon with one ring is
                // otherwise indistinguishable from a line string.
                if (type == FdoGeometryType_Point) {
                    Point(m_lb.contour_start_point(c));
                } else if (type == FdoGeometryType_Polygon) {
                    Polygon(c, n);
                } else if (n == 1 && m_lb.cntr_size(c) == 1) {
                    Point(m_lb.contour_start_point(c));
                } else if (n == 1) {
                    LineString(c);
                } else {
                    // Several contours of no known kind: one line string each, in a
                    // nested collection so that the part count stays right.
                    Int(FdoGeometryType_MultiLineString);
                    Int(n);
                    for (int k = c; k < c + n; ++k)
                        LineString(k);
                }
            }
            // Advances for every geometry, so c stays the first contour of the next one.
            c += n;
        }
    }

private:
    const LineBuffer& m_lb;
    RS_OutputStream* m_os;
    int32_t m_dim;
};

} // namespace

void LineBuffer::ToAgf(RS_OutputStream* os) const {
    if (!os)
        return;
    AgfWriter w(*this, os);
    switch (m_geom_type) {
    case FdoGeometryType_Point:
    case FdoGeometryType_MultiPoint:
        if (m_geom_type == FdoGeometryType_Point && point_count() == 1)
            w.Point(0);
        else
            w.MultiPoint();
        break;
    case FdoGeometryType_LineString:
    case FdoGeometryType_CurveString:
        // Several contours do not fit one line string, so Lines() switches to the multi form; it
        // does so for no contours too, with a count of 0.
        w.Lines();
        break;
    case FdoGeometryType_MultiLineString:
    case FdoGeometryType_MultiCurveString:
        // Keeps the collection type even for a single contour, so a loaded multi line string is
        // written as one again.
        w.MultiLineString();
        break;
    case FdoGeometryType_Polygon:
    case FdoGeometryType_CurvePolygon:
        // A Polygon record holds the rings of one geometry; with more geometries, merging their
        // rings would turn separate polygons into one.
        if (geom_count() <= 1)
            w.Polygon(0, cntr_count());
        else
            w.MultiPolygon();
        break;
    case FdoGeometryType_MultiPolygon:
    case FdoGeometryType_MultiCurvePolygon:
        w.MultiPolygon();
        break;
    case FdoGeometryType_MultiGeometry:
        w.MultiGeometry(m_geom_types);
        break;
    default:
        // No type set: points when every contour is one point, lines otherwise.
        if (cntr_count() > 0 && w.AllSinglePoints())
            w.Points();
        else
            w.Lines();
        break;
    }
}
