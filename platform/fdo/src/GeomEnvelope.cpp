// Envelopes (arcs count with their bulge) and arc tessellation.
#include "GeomModel.h"

#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fdo_internal {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The angular range is stored counter-clockwise even for an arc drawn clockwise, so a test for an
// angle inside it needs one form only. When `valid` is false, callers treat the arc as straight.
struct Circle {
    double cx, cy, r;
    double start, sweep; // counter-clockwise from `start` over `sweep` radians
    bool ccw;            // the arc runs from its start point counter-clockwise
    bool valid;
};

// The counter-clockwise turn from one angle to the other, brought into a single turn. fmod keeps
// the sign of the difference, hence the correction: from 3π/2 to 0 gives -3π/2, which becomes π/2.
double CcwDelta(double from, double to) {
    double d = std::fmod(to - from, kTwoPi);
    if (d < 0)
        d += kTwoPi;
    return d;
}

// Finds the circle through start, mid and end from x and y alone. For (1,0), (0,1), (-1,0) d is 4,
// the centre is (0,0), the radius 1, and the arc runs counter-clockwise from 0 over π.
Circle ArcCircle(const double* s, const double* m, const double* e) {
    Circle c{};
    double ax = s[0], ay = s[1], bx = m[0], by = m[1], ex = e[0], ey = e[1];
    if (ax == ex && ay == ey) {
        // Start equals end: a full circle whose diameter runs to the mid point.
        c.cx = (ax + bx) / 2;
        c.cy = (ay + by) / 2;
        c.r = std::hypot(bx - ax, by - ay) / 2;
        c.start = std::atan2(ay - c.cy, ax - c.cx);
        c.sweep = kTwoPi;
        c.ccw = true;
        // With all three positions equal the radius is zero and there is no circle.
        c.valid = c.r > 0;
        return c;
    }
    // Four times the signed area of the triangle s, m, e. It reaches zero as the three positions
    // line up, and it is the divisor for the centre below.
    double d = 2 * (ax * (by - ey) + bx * (ey - ay) + ex * (ay - by));
    double scale = std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by),
                             std::fabs(ex), std::fabs(ey), 1.0});
    // d is a product of two lengths, so the limit grows with the square of the largest coordinate:
    // at 1000 it is 1e-6. NaN and infinite input also ends here.
    if (!std::isfinite(d) || std::fabs(d) <= 1e-12 * scale * scale) {
        c.valid = false; // collinear: the arc is a straight line
        return c;
    }
    double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, e2 = ex * ex + ey * ey;
    c.cx = (a2 * (by - ey) + b2 * (ey - ay) + e2 * (ay - by)) / d;
    c.cy = (a2 * (ex - bx) + b2 * (ax - ex) + e2 * (bx - ax)) / d;
    c.r = std::hypot(ax - c.cx, ay - c.cy);
    double as = std::atan2(ay - c.cy, ax - c.cx);
    double am = std::atan2(by - c.cy, bx - c.cx);
    double ae = std::atan2(ey - c.cy, ex - c.cx);
    // The mid point decides the direction. For (1,0), (0,-1), (-1,0) the turn to m is 3π/2 but to
    // e only π, so the arc is clockwise and the range is stored from e, starting at π with a sweep
    // of π.
    if (CcwDelta(as, am) <= CcwDelta(as, ae)) {
        c.start = as;
        c.sweep = CcwDelta(as, ae);
        c.ccw = true;
    } else {
        c.start = ae;
        c.sweep = CcwDelta(ae, as);
        c.ccw = false;
    }
    c.valid = std::isfinite(c.cx) && std::isfinite(c.cy) && std::isfinite(c.r);
    return c;
}

struct BoxBuilder {
    Box b{};
    void Add(double x, double y) {
        // The first position sets both corners, so the values held before it do not stretch the
        // box.
        if (b.empty) {
            b.minx = b.maxx = x;
            b.miny = b.maxy = y;
            b.empty = false;
        } else {
            b.minx = std::min(b.minx, x);
            b.maxx = std::max(b.maxx, x);
            b.miny = std::min(b.miny, y);
            b.maxy = std::max(b.maxy, y);
        }
    }
    void AddZ(double z) {
        if (!b.hasZ) {
            b.minz = b.maxz = z;
            b.hasZ = true;
        } else {
            b.minz = std::min(b.minz, z);
            b.maxz = std::max(b.maxz, z);
        }
    }
    void Positions(const std::vector<double>& pts, int dim) {
        size_t st = static_cast<size_t>(Stride(dim));
        // A trailing group of fewer than `st` values is not read.
        for (size_t i = 0; i + st <= pts.size(); i += st) {
            Add(pts[i], pts[i + 1]);
            // The lowest bit of dim marks Z, which then follows x and y directly. M values do not
            // enter the box.
            if (dim & 1)
                AddZ(pts[i + 2]);
        }
    }
    void Curve(const std::vector<double>& start, const std::vector<Segment>& segs, int dim) {
        Positions(start, dim);
        size_t st = static_cast<size_t>(Stride(dim));
        // An arc stores just its mid and end positions, so `cur` carries the end of the previous
        // segment as its start.
        const double* cur = start.data();
        for (const Segment& s : segs) {
            Positions(s.pts, dim);
            if (s.type == kArcSegment && s.pts.size() >= 2 * st && cur) {
                Circle c = ArcCircle(cur, s.pts.data(), s.pts.data() + st);
                if (c.valid) {
                    // A circle reaches its extremes at multiples of a quarter turn, and those
                    // inside the sweep are added. A range from 0 over π adds the right, top and
                    // left points but not the bottom. Angles that repeat after a full turn do no
                    // harm.
                    for (int k = -4; k <= 4; ++k) {
                        double a = k * (kTwoPi / 4);
                        if (CcwDelta(c.start, a) <= c.sweep)
                            Add(c.cx + c.r * std::cos(a), c.cy + c.r * std::sin(a));
                    }
                }
            }
            // A segment without positions leaves the start of the next one unchanged.
            if (s.pts.size() >= st)
                cur = s.pts.data() + s.pts.size() - st;
        }
    }
    void Geometry(const Geom& g) {
        switch (g.type) {
        case kPoint:
        case kLineString:
            Positions(g.pts, g.dim);
            break;
        case kPolygon:
            for (const Ring& r : g.rings)
                Positions(r.pts, g.dim);
            break;
        case kCurveString:
            Curve(g.pts, g.segs, g.dim);
            break;
        case kCurvePolygon:
            for (const Ring& r : g.rings)
                Curve(r.pts, r.segs, g.dim);
            break;
        default:
            for (const Geom& p : g.parts)
                Geometry(p);
        }
    }
};

// The envelope of the positions of an FGF stream, read in place: every write of a row
// measures its geometry for the spatial index, and a model of its own per row would cost
// allocations for each ring. The checks are ReadFgf's, in its order, so that a stream is
// refused here exactly when ReadFgf refuses it. Curves are left to ReadFgf and Envelope (their
// bulge needs the arc's neighbours): `Linear` answers false on the first one.
struct LinearScan : CheckedFgfCursor {
    BoxBuilder bb;

    void Positions(size_t count, int dim) {
        const size_t st = static_cast<size_t>(Stride(dim));
        // Dividing the remaining bytes, instead of multiplying the count, keeps a huge count from
        // overflowing the test.
        if (count > in.Remaining() / 8 / st)
            Invalid();
        // The pointer is taken before Doubles moves the cursor past the block. The values are then
        // copied out with memcpy, since doubles in a byte stream need not be aligned.
        const unsigned char* p = in.Position();
        in.Doubles(count * st);
        for (size_t i = 0; i < count; ++i, p += st * 8) {
            double xy[2];
            std::memcpy(xy, p, sizeof xy);
            bb.Add(xy[0], xy[1]);
        }
    }
    // False on a curve; the type of what was read in `type`.
    bool Linear(int depth, int& type) {
        if (!FdoFgfCursor::NestingAllowed(depth))
            Invalid();
        type = Int();
        switch (type) {
        case kPoint:
            Positions(1, Dim());
            return true;
        case kLineString: {
            const int dim = Dim();
            // Count is given the fewest bytes one item can take: a whole position here, and 4 for
            // a polygon ring, which is at least its own position count.
            Positions(Count(8 * static_cast<size_t>(Stride(dim))), dim);
            return true;
        }
        case kPolygon: {
            const int dim = Dim();
            const size_t st = static_cast<size_t>(Stride(dim));
            const size_t rings = Count(4);
            for (size_t r = 0; r < rings; ++r)
                Positions(Count(8 * st), dim);
            return true;
        }
        case kCurveString:
        case kCurvePolygon:
        case kMultiCurveString:
        case kMultiCurvePolygon:
            return false;
        case kMultiPoint:
        case kMultiLineString:
        case kMultiPolygon:
        case kMultiGeometry: {
            const size_t count = Count(8);
            // Zero means that parts of any type may be mixed. Otherwise each part must have this
            // type.
            const int want = PartType(type);
            for (size_t i = 0; i < count; ++i) {
                int part = 0;
                // A curve at any depth ends the whole scan. The box gathered so far is then
                // dropped by FgfEnvelope, which starts again from the first byte.
                if (!Linear(depth + 1, part))
                    return false;
                if (want != 0 && part != want)
                    Invalid();
            }
            return true;
        }
        default:
            Invalid();
        }
    }
};

} // namespace

Box Envelope(const Geom& g) {
    BoxBuilder bb;
    bb.Geometry(g);
    return bb.b;
}

Box FgfEnvelope(const uint8_t* data, size_t size) {
    if (!data)
        LinearScan::Invalid();
    LinearScan scan{{FdoFgfCursor(data, size)}, {}};
    int type = 0;
    if (scan.Linear(0, type))
        return scan.bb.b;
    return Envelope(ReadFgf(data, size));
}

// Appends the arc to `out` as straight steps. Pass includeStart as false when `out` already ends
// in s, or that position appears twice. s, m and e must not point into `out`, because appending
// can move its storage.
void TessellateArc(const double* s, const double* m, const double* e, int stride,
                   std::vector<double>& out, bool includeStart) {
    auto push = [&](const double* p) { out.insert(out.end(), p, p + stride); };
    if (includeStart)
        push(s);
    Circle c = ArcCircle(s, m, e);
    // With no circle to follow, the arc becomes two straight pieces through m.
    if (!c.valid) {
        push(m);
        push(e);
        return;
    }
    // Steps of at most 2 degrees from s to e.
    int steps = std::max(2, std::min(4096, static_cast<int>(std::ceil(c.sweep / (kTwoPi / 180)))));
    // The inner positions only: a sweep of 1 radian needs 29 steps, so 28 positions are added here
    // and e follows after the loop.
    for (int k = 1; k < steps; ++k) {
        double t = static_cast<double>(k) / steps;
        // A clockwise arc walks the stored range backwards, since that range begins at e. At t = 0
        // the angle would be that of s in both cases.
        double a = c.ccw ? c.start + t * c.sweep : c.start + (1 - t) * c.sweep;
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(stride), 0.0);
        out[at] = c.cx + c.r * std::cos(a);
        out[at + 1] = c.cy + c.r * std::sin(a);
        // Z and M change evenly from s to e, and the values at m are not used: 0 and 10 give 5
        // halfway.
        for (int o = 2; o < stride; ++o)
            out[at + static_cast<size_t>(o)] = s[o] + t * (e[o] - s[o]);
    }
    // The given end is copied, not calculated, so the next segment joins it without a rounding
    // gap.
    push(e);
}

} // namespace fdo_internal
