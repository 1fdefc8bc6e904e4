// Clipping of a line buffer to an x-y box: rings by Sutherland-Hodgman (one pass per box
// edge), lines by Liang-Barsky, points by containment. z is interpolated with x and y.
#include <utility>
#include <vector>

#include "linebuffer/LineBuffer.h"
#include "linebuffer/LineBufferPool.h"

namespace {

// The z value rides along with x and y but is never tested against the box.
struct P3 {
    double x, y, z;
};

enum Kind { kArea, kLine, kPoint };

// Types not listed count as lines, so line strings, curve strings and a multi geometry whose part
// has no type of its own are clipped segment by segment.
Kind KindOfType(int type) {
    switch (type) {
    case FdoGeometryType_Polygon:
    case FdoGeometryType_MultiPolygon:
    case FdoGeometryType_CurvePolygon:
    case FdoGeometryType_MultiCurvePolygon:
        return kArea;
    case FdoGeometryType_Point:
    case FdoGeometryType_MultiPoint:
        return kPoint;
    default:
        return kLine;
    }
}

// One Sutherland-Hodgman pass against the half plane coordinate `axis` (0 x, 1 y) >= v
// (keepAbove) or <= v.
void ClipEdge(const std::vector<P3>& in, std::vector<P3>& out, int axis, double v, bool keepAbove) {
    // The output is cleared before the input is read, so the two vectors must be different
    // objects.
    out.clear();
    const size_t n = in.size();
    if (n == 0)
        return;
    auto coord = [axis](const P3& p) { return axis == 0 ? p.x : p.y; };
    // A vertex exactly on the edge counts as inside, so a ring that already touches the box keeps
    // that vertex unchanged.
    auto inside = [&](const P3& p) { return keepAbove ? coord(p) >= v : coord(p) <= v; };
    auto cross = [&](const P3& a, const P3& b) {
        // Called only when one end is inside and the other is not, so the two coordinates differ
        // and the divisor is not zero. With a.x = 0, b.x = 10 and v = 5, t is 0.5.
        const double t = (v - coord(a)) / (coord(b) - coord(a));
        P3 r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        // Exactly on the edge, whatever rounding did.
        (axis == 0 ? r.x : r.y) = v;
        return r;
    };
    // Starting from the last vertex makes the closing side the first one examined, so the ring
    // needs no repeated end point.
    P3 prev = in[n - 1];
    bool prevIn = inside(prev);
    for (size_t i = 0; i < n; ++i) {
        const P3& cur = in[i];
        const bool curIn = inside(cur);
        // Entering adds the crossing and then the vertex, staying inside adds the vertex, leaving
        // adds the crossing, and staying outside adds nothing. The square (0,0) (10,0) (10,10)
        // (0,10) against x >= 5 gives (5,0) (10,0) (10,10) (5,10).
        if (curIn) {
            if (!prevIn)
                out.push_back(cross(prev, cur));
            out.push_back(cur);
        } else if (prevIn) {
            out.push_back(cross(prev, cur));
        }
        prev = cur;
        prevIn = curIn;
    }
}

// Liang-Barsky: the parameter range of segment a-b inside the box, false when none.
bool ClipSegment(const P3& a, const P3& b, const RS_Bounds& box, double& t0, double& t1) {
    // The range starts as the whole segment and each axis can only narrow it. After a false
    // return, t0 and t1 may be half updated and must not be used.
    t0 = 0.0;
    t1 = 1.0;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double p0[2] = {a.x, a.y};
    const double lo[2] = {box.minx, box.miny};
    const double hi[2] = {box.maxx, box.maxy};
    for (int k = 0; k < 2; ++k) {
        // No movement along this axis would mean dividing by zero. The segment is either outside
        // for its whole length or not limited by this axis; a zero-length segment inside the box
        // keeps the range 0 to 1.
        if (d[k] == 0.0) {
            if (p0[k] < lo[k] || p0[k] > hi[k])
                return false;
            continue;
        }
        double ta = (lo[k] - p0[k]) / d[k];
        double tb = (hi[k] - p0[k]) / d[k];
        // A segment running towards smaller values meets the high side first. From x = 5 with d =
        // -10 in a box 0 to 10, ta is 0.5 and tb is -0.5; swapped, they limit t1 to 0.5.
        if (ta > tb)
            std::swap(ta, tb);
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        // Equal values pass, so a segment that only touches a corner counts as a hit at one point.
        if (t0 > t1)
            return false;
    }
    return true;
}

P3 Lerp(const P3& a, const P3& b, double t) {
    return P3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

} // namespace

// Returns this buffer itself when it lies wholly inside the box, null when nothing is left, and
// otherwise a new buffer that the caller gives back with the same pool. Callers must compare the
// result with the source before freeing it.
LineBuffer* LineBuffer::Clip(const RS_Bounds& b, GeomOperationType type, LineBufferPool* pool) {
    // Swapped corners are put in order, so a box given as 10 to 0 clips like 0 to 10.
    RS_Bounds box(b.minx < b.maxx ? b.minx : b.maxx, b.miny < b.maxy ? b.miny : b.maxy,
                  b.minx < b.maxx ? b.maxx : b.minx, b.miny < b.maxy ? b.maxy : b.miny);
    if (point_count() == 0)
        return nullptr;
    RS_Bounds own;
    ComputeBounds(own);
    // NaN bounds fail every comparison below and go on to the point-by-point clip.
    if (own.minx >= box.minx && own.maxx <= box.maxx && own.miny >= box.miny &&
        own.maxy <= box.maxy)
        return this;
    if (own.maxx < box.minx || own.minx > box.maxx || own.maxy < box.miny || own.miny > box.maxy)
        return nullptr;

    LineBuffer* out = LineBufferPool::NewLineBuffer(
        pool, point_count(), static_cast<FdoDimensionality>(m_dimensionality), m_bIgnoreZ);
    out->SetGeometryType(m_geom_type);

    // Declared outside the loops so that their storage is reused from ring to ring.
    std::vector<P3> ring, tmp;
    bool severalLines = false;
    int contour = 0;
    for (int g = 0; g < geom_count(); ++g) {
        const int count = geom_size(g);
        // Only a multi geometry has types per part; a part beyond the end of that list takes the
        // type of the whole buffer.
        const int partType = m_geom_type == FdoGeometryType_MultiGeometry &&
                                     g < static_cast<int>(m_geom_types.size())
                                 ? m_geom_types[static_cast<size_t>(g)]
                                 : m_geom_type;
        Kind kind = kLine;
        if (type == ctArea)
            kind = kArea;
        else if (type == ctPoint)
            kind = kPoint;
        else if (type == ctAGF)
            kind = KindOfType(partType);
        // Called even for a part of which nothing will survive; repeated calls leave no empty
        // geometry in between.
        out->NewGeometry();
        for (int k = 0; k < count; ++k) {
            const int c = contour + k;
            const int s = contour_start_point(c);
            const int e = contour_end_point(c);
            if (kind == kArea) {
                ring.clear();
                for (int i = s; i <= e; ++i)
                    ring.push_back(P3{x_coord(i), y_coord(i), z_coord(i)});
                // ClipEdge closes the ring by itself, so the repeated end point would only come
                // out as a duplicate. Only x and y are compared, so an end point with another z is
                // dropped too.
                if (ring.size() > 1 && ring.front().x == ring.back().x &&
                    ring.front().y == ring.back().y)
                    ring.pop_back();
                // Each pass reads what the one before wrote. The number of passes is even, which
                // leaves the final result in ring.
                ClipEdge(ring, tmp, 0, box.minx, true);
                ClipEdge(tmp, ring, 0, box.maxx, false);
                ClipEdge(ring, tmp, 1, box.miny, true);
                ClipEdge(tmp, ring, 1, box.maxy, false);
                if (ring.size() < 3) {
                    // The outer ring went, and the holes with it.
                    if (k == 0)
                        break;
                    continue;
                }
                out->MoveTo(ring[0].x, ring[0].y, ring[0].z);
                for (size_t i = 1; i < ring.size(); ++i)
                    out->LineTo(ring[i].x, ring[i].y, ring[i].z);
                out->LineTo(ring[0].x, ring[0].y, ring[0].z);
            } else if (kind == kPoint) {
                // Each point that is kept starts a contour of its own; one with a NaN coordinate
                // fails the comparisons and is dropped.
                for (int i = s; i <= e; ++i)
                    if (x_coord(i) >= box.minx && x_coord(i) <= box.maxx &&
                        y_coord(i) >= box.miny && y_coord(i) <= box.maxy)
                        out->MoveTo(x_coord(i), y_coord(i), z_coord(i));
            } else {
                // True while the last contour written ends at the vertex where the next segment
                // starts, so that segment can continue it without a new MoveTo.
                bool open = false;
                for (int i = s + 1; i <= e; ++i) {
                    const P3 a{x_coord(i - 1), y_coord(i - 1), z_coord(i - 1)};
                    const P3 p{x_coord(i), y_coord(i), z_coord(i)};
                    double t0, t1;
                    if (!ClipSegment(a, p, box, t0, t1)) {
                        open = false;
                        continue;
                    }
                    if (!open) {
                        if (out->cntr_count() > 0)
                            severalLines = true;
                        // An end that was not cut is copied rather than interpolated, so original
                        // vertices keep their exact coordinates.
                        const P3 q = t0 > 0.0 ? Lerp(a, p, t0) : a;
                        out->MoveTo(q.x, q.y, q.z);
                    }
                    const P3 q = t1 < 1.0 ? Lerp(a, p, t1) : p;
                    out->LineTo(q.x, q.y, q.z);
                    open = t1 >= 1.0;
                }
            }
        }
        // Must also run after the break above, or the next geometry would read its contours from
        // the wrong index.
        contour += count;
        // The type is stored at the index of the geometry just written, which keeps the list in
        // step after an earlier part was clipped away.
        if (m_geom_type == FdoGeometryType_MultiGeometry && out->m_geom_cntrs.back() > 0) {
            out->m_geom_types.resize(out->m_geom_cntrs.size(), 0);
            out->m_geom_types.back() = partType;
        }
    }

    // Overlapping bounds do not mean that anything is inside: a diagonal line can pass a corner of
    // the box without entering it.
    if (out->point_count() == 0) {
        LineBufferPool::FreeLineBuffer(pool, out);
        return nullptr;
    }
    if (severalLines && m_geom_type == FdoGeometryType_LineString)
        out->SetGeometryType(FdoGeometryType_MultiLineString);
    out->m_bounds.SetEmpty();
    out->ComputeBounds(out->m_bounds);
    return out;
}
