// The operations of GeometryBuffer that derive new geometry from a buffer.
#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "GeosBridge.h"
#include "linebuffer/LineBufferPool.h"
#include "svcore/geometry/GeometryBuffer.h"

namespace orv {

namespace {

// A densified result larger than this many points is refused rather than exhausting memory.
const double kMaxTessellatedPoints = 64.0 * 1024 * 1024;

// Tests z too, even in a buffer that ignores it. An empty buffer passes.
bool AllFinite(const LineBuffer& lb) {
    const double* p = lb.points();
    for (size_t i = 0, n = 3 * static_cast<size_t>(lb.point_count()); i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// The size is tested first, so that an empty contour is never asked whether it is closed.
bool Closed(const LineBuffer& lb, int contour) {
    return lb.cntr_size(contour) > 0 && lb.contour_closed(contour);
}

// Exact comparison without a tolerance: points that differ in z alone count as different.
bool Same3(const LineBuffer& lb, int a, int b) {
    return lb.x_coord(a) == lb.x_coord(b) && lb.y_coord(a) == lb.y_coord(b) &&
           lb.z_coord(a) == lb.z_coord(b);
}

// Liang-Barsky against [min, max] in x and y with a tolerance for axis-parallel segments.
// 0 rejected, 1 inside, 2 clipped.
int ClipParametric(const double p0[2], const double p1[2], const double mn[2], const double mx[2],
                   double& t0, double& t1) {
    const double eps = 1e-5;
    t0 = 0.0;
    t1 = 1.0;
    for (int k = 0; k < 2; ++k) {
        const double d = p1[k] - p0[k];
        // An axis along which the segment hardly moves cannot give a usable quotient, so only the
        // start is compared with the box there.
        if (std::fabs(d) < eps) {
            if (p0[k] < mn[k] || p0[k] > mx[k])
                return 0;
            continue;
        }
        const double r = 1.0 / d;
        const double a = (mn[k] - p0[k]) * r;
        const double b = (mx[k] - p0[k]) * r;
        // The direction decides which border is the entry: going up it is the minimum (a), going
        // down the maximum (b). From x = -5 to 15 against 0 to 10, a = 0.25 and b = 0.75, so the
        // visible part runs from t0 = 0.25 to t1 = 0.75.
        if (d > 0) {
            if (a > t1)
                return 0;
            if (a > t0)
                t0 = a;
            if (b < t0)
                return 0;
            if (b < t1)
                t1 = b;
        } else {
            if (a < t0)
                return 0;
            if (a < t1)
                t1 = a;
            if (b > t1)
                return 0;
            if (b > t0)
                t0 = b;
        }
    }
    // Exact comparison works because t0 and t1 leave their starting values only when a border cuts
    // the segment.
    return (t0 == 0.0 && t1 == 1.0) ? 1 : 2;
}

// Squared 3D distance of point p to the segment a-b (to a when a and b coincide).
double SegmentDistance2(const double* p, const double* a, const double* b) {
    double ab[3], ap[3];
    double len2 = 0.0, dot = 0.0;
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ap[k] = p[k] - a[k];
        len2 += ab[k] * ab[k];
        dot += ab[k] * ap[k];
    }
    const double* q = nullptr;
    double proj[3];
    // Deciding by dot before dividing covers the ends and a zero length. For p = (3, 4, 0) and a
    // segment from (0, 0, 0) to (10, 0, 0), dot = 30 and len2 = 100, so t = 0.3, the nearest point
    // is (3, 0, 0) and the result is 16.
    if (len2 == 0.0 || dot <= 0.0) {
        q = a;
    } else if (dot >= len2) {
        q = b;
    } else {
        const double t = dot / len2;
        for (int k = 0; k < 3; ++k)
            proj[k] = a[k] + ab[k] * t;
        q = proj;
    }
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k)
        d2 += (p[k] - q[k]) * (p[k] - q[k]);
    return d2;
}

struct Pt {
    double x, y, z;
};

// At t = 1 rounding can miss b slightly, so callers that need the end point itself use b.
Pt Lerp(const Pt& a, const Pt& b, double t) {
    return Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The static is created on first use and shared by all threads that call SubtractGeometry.
std::mutex& DifferenceLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

// Returns null when nothing remains, g itself when Clip hands its input back, and otherwise a new
// buffer. A caller that edits the result may therefore be editing the input.
std::shared_ptr<GeometryBuffer> GeometryBuffer::ClipPoly(const std::shared_ptr<GeometryBuffer>& g,
                                                         const BBox<2, double>& box) {
    if (!g)
        return std::shared_ptr<GeometryBuffer>();
    const Vec<2, double>& lo = box.minimum();
    const Vec<2, double>& hi = box.maximum();
    // The empty box (infinite corners) holds nothing.
    if (std::isinf(lo[0]) && lo[0] > 0)
        return std::shared_ptr<GeometryBuffer>();
    RS_Bounds bounds(lo[0], lo[1], 0.0, hi[0], hi[1], 0.0);
    LineBuffer* clipped = g->Clip(bounds, LineBuffer::ctAGF, nullptr);
    if (!clipped)
        return std::shared_ptr<GeometryBuffer>();
    // Has to be tested before the buffer is freed below, since this one still belongs to g.
    if (clipped == g.get())
        return g;
    auto out = std::make_shared<GeometryBuffer>(8, FdoDimensionality_Z, false);
    // CopyLineBuffer writes z as 0, so a clipped result is flat. The copy must be complete before
    // the source goes back to the pool.
    CopyLineBuffer(out.get(), clipped);
    LineBufferPool::FreeLineBuffer(nullptr, clipped);
    return out;
}

bool GeometryBuffer::ClipPolyline(LineBuffer* dst, const BBox<2, double>& box) const {
    if (!dst)
        return false;
    double mn[2], mx[2];
    for (int k = 0; k < 2; ++k) {
        double lo = box.minimum()[k], hi = box.maximum()[k];
        // Widens the box by a tiny share of its size, so that points on the border are not lost to
        // rounding: 0 to 1000 grows by 1e-9 at each end.
        const double e = (hi - lo) * 1e-12;
        lo -= e;
        hi += e;
        mn[k] = std::min(lo, hi);
        mx[k] = std::max(lo, hi);
    }
    // newPiece means that the next visible segment must begin with a move. It is set at the start,
    // at a move in the source, after a rejected segment and after one that left the box.
    bool newPiece = true, written = false, multi = false;
    for (int j = 1; j < point_count(); ++j) {
        const unsigned char type = point_type(j);
        if (type == stMoveTo) {
            newPiece = true;
            continue;
        }
        if (type != stLineTo)
            continue;
        const Pt a{x_coord(j - 1), y_coord(j - 1), z_coord(j - 1)};
        const Pt b{x_coord(j), y_coord(j), z_coord(j)};
        const double p0[2] = {a.x, a.y}, p1[2] = {b.x, b.y};
        double t0, t1;
        // NaN has to be caught here: its comparisons are all false, so ClipParametric would report
        // such a segment as inside. A bad point instead breaks the line like a gap.
        const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) &&
                            std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z);
        if (!finite || ClipParametric(p0, p1, mn, mx, t0, t1) == 0) {
            newPiece = true;
            continue;
        }
        // True from the second piece on, and also for the first piece when dst already held
        // points.
        if (newPiece && dst->point_count() > 0)
            multi = true;
        // Unclipped ends are copied and not interpolated, so that neighbouring segments meet in
        // exactly the same point.
        const Pt end = t1 != 1.0 ? Lerp(a, b, t1) : b;
        const Pt start = t0 != 0.0 ? Lerp(a, b, t0) : a;
        if (newPiece)
            dst->MoveTo(start.x, start.y, start.z);
        dst->LineTo(end.x, end.y, end.z);
        newPiece = t1 != 1.0;
        written = true;
    }
    dst->SetGeometryType(multi ? FdoGeometryType_MultiLineString : FdoGeometryType_LineString);
    return written;
}

// Rounds corners by cutting both edges short and joining the cuts with a quadratic curve that has
// the old vertex as its control point. With cornerFraction 0.25, an edge of length 8 stays
// straight from 2 to 6. At 0.5 no straight part is left, and above that the two points change
// order.
void GeometryBuffer::SmoothPolygon(GeometryBuffer* dst, const LineBuffer* src,
                                   double cornerFraction, double tol) {
    if (!dst || !src)
        return;
    const double a = cornerFraction;
    // Per segment: start vertex, the point at a, the point at 1 - a.
    std::vector<Pt> work;
    for (int c = 0; c < src->cntr_count(); ++c) {
        const int s = src->contour_start_point(c);
        const int e = src->contour_end_point(c);
        work.clear();
        for (int i = s; i < e; ++i) {
            // A repeated vertex would give an edge without direction and a curve of no extent. A
            // contour made only of such points is left out.
            if (Same3(*src, i, i + 1))
                continue;
            const Pt p{src->x_coord(i), src->y_coord(i), src->z_coord(i)};
            const Pt q{src->x_coord(i + 1), src->y_coord(i + 1), src->z_coord(i + 1)};
            work.push_back(p);
            work.push_back(Lerp(p, q, a));
            work.push_back(Lerp(p, q, 1.0 - a));
        }
        if (work.empty())
            continue;
        const size_t segs = work.size() / 3;
        const bool closed = Same3(*src, s, e);
        if (closed) {
            // A closed ring starts behind its first vertex, because that corner is rounded last by
            // the curve that ends at this same point.
            dst->LineBuffer::MoveTo(work[1].x, work[1].y, work[1].z);
        } else {
            dst->LineBuffer::MoveTo(work[0].x, work[0].y, work[0].z);
            dst->LineBuffer::LineTo(work[1].x, work[1].y, work[1].z);
        }
        for (size_t k = 0; k + 1 < segs; ++k) {
            const Pt& out = work[3 * k + 2];
            const Pt& ctrl = work[3 * (k + 1)];
            const Pt& end = work[3 * (k + 1) + 1];
            // QuadTo3D continues from the last point of dst, so this line must be written before
            // the curve around the next vertex.
            dst->LineBuffer::LineTo(out.x, out.y, out.z);
            dst->QuadTo3D(ctrl.x, ctrl.y, ctrl.z, end.x, end.y, end.z, tol);
        }
        if (closed) {
            const Pt& out = work[3 * (segs - 1) + 2];
            dst->LineBuffer::LineTo(out.x, out.y, out.z);
            dst->QuadTo3D(work[0].x, work[0].y, work[0].z, work[1].x, work[1].y, work[1].z, tol);
        } else {
            // The ends of an open contour have no corner to round and are kept exactly.
            dst->LineBuffer::LineTo(src->x_coord(e), src->y_coord(e), src->z_coord(e));
        }
    }
}

// Moves each vertex by half of width along the averaged right-hand normal of its two edges, which
// points outward on a counterclockwise ring; a negative width moves it the other way. The distance
// is measured at the vertex, so edges at a sharp corner move by less.
void GeometryBuffer::OffsetPolygon(LineBuffer* dst, const LineBuffer* src, double width) {
    if (!dst)
        return;
    dst->Reset(FdoDimensionality_XY, true);
    if (!src || src->point_count() < 3)
        return;
    for (int c = 0; c < src->cntr_count(); ++c) {
        const int s = src->contour_start_point(c);
        const int e = src->contour_end_point(c);
        if (e < s)
            continue;
        if (e == s) {
            // A lone point has no direction to move in.
            dst->MoveTo(src->x_coord(s), src->y_coord(s), src->z_coord(s));
            continue;
        }
        for (int v = s; v <= e; ++v) {
            int prev = v - 1, next = v + 1;
            // In a ring that repeats its first point, that copy must not serve as a neighbour.
            // With points 0 to 4 and 4 equal to 0, the one before 0 is 3 and the one after 4 is 1,
            // so both copies move alike and the ring stays closed.
            if (v == s)
                prev = Same3(*src, e, s) ? e - 1 : e;
            if (v == e)
                next = Same3(*src, e, s) ? s + 1 : s;
            // Unit vectors of the two edges; a zero-length edge contributes nothing.
            auto unit = [&](int from, int to, double& ux, double& uy) {
                ux = src->x_coord(to) - src->x_coord(from);
                uy = src->y_coord(to) - src->y_coord(from);
                const double len = std::hypot(ux, uy);
                if (len > 0) {
                    ux /= len;
                    uy /= len;
                } else {
                    ux = uy = 0.0;
                }
            };
            double inx, iny, outx, outy;
            unit(prev, v, inx, iny);
            unit(v, next, outx, outy);
            // The right-hand normal of (ux, uy) is (uy, -ux), and this adds both. At the corner
            // (0, 0) of a counterclockwise square the edges (0, -1) and (1, 0) give (-1, -1), so
            // width 2 moves the corner to about (-0.707, -0.707).
            double dx = outy + iny, dy = -(outx + inx);
            const double len = std::hypot(dx, dy);
            // Edges that run exactly back on themselves cancel out, and such a vertex stays in
            // place.
            if (len > 0) {
                dx /= len;
                dy /= len;
            } else {
                dx = dy = 0.0;
            }
            const double x = src->x_coord(v) + dx * 0.5 * width;
            const double y = src->y_coord(v) + dy * 0.5 * width;
            if (v == s)
                dst->MoveTo(x, y, src->z_coord(v));
            else
                dst->LineTo(x, y, src->z_coord(v));
        }
    }
}

// Converts to a GEOS geometry, buffers that and converts back. A failure in one of the first steps
// returns false before dst is written.
bool GeometryBuffer::BufferGeometry(LineBuffer* dst, const LineBuffer* src, double distance) {
    if (!dst || !src || !std::isfinite(distance) || !AllFinite(*src))
        return false;
    geos_bridge::Geometry g = geos_bridge::FromLineBuffer(*src);
    if (!g)
        return false;
    geos_bridge::Geometry b = geos_bridge::Buffer(g, distance);
    if (!b)
        return false;
    return geos_bridge::ToLineBuffer(b, *dst);
}

bool GeometryBuffer::SubtractGeometry(LineBuffer* dst, const LineBuffer* src, LineBuffer* other) {
    if (!dst || !src || !other || !AllFinite(*src) || !AllFinite(*other))
        return false;
    geos_bridge::Geometry a = geos_bridge::FromLineBuffer(*src);
    geos_bridge::Geometry b = geos_bridge::FromLineBuffer(*other);
    if (!a || !b)
        return false;
    geos_bridge::Geometry diff;
    {
        // Only the difference itself runs one at a time; the conversions before and after stay
        // outside the lock.
        std::lock_guard<std::mutex> guard(DifferenceLock());
        diff = geos_bridge::Difference(a, b);
    }
    if (!diff)
        return false;
    return geos_bridge::ToLineBuffer(diff, *dst);
}

// Keeps the first and last point of each contour and drops points within tolerance of the
// simplified line, with z counting in the distance. The negated test refuses NaN as well as
// negative values.
bool GeometryBuffer::Generalize(LineBuffer* dst, double tolerance) const {
    if (!dst || !(tolerance >= 0.0) || !AllFinite(*this))
        return false;
    const double tol2 = tolerance * tolerance;
    const double* pts = points();
    // A stretch still to be simplified from a to b; emit is the point to write before it, or -1
    // for none.
    struct Range {
        int a, b, emit;
    };
    std::vector<Range> stack;
    int contour = 0;
    for (int g = 0; g < geom_count(); ++g) {
        dst->NewGeometry();
        for (int k = 0; k < geom_size(g); ++k, ++contour) {
            const int first = contour_start_point(contour);
            const int last = contour_end_point(contour);
            if (last < first)
                continue;
            dst->MoveTo(x_coord(first), y_coord(first), z_coord(first));
            if (last == first)
                continue;
            // Douglas-Peucker with an explicit stack: [a, k] is finished, then k is written,
            // then [k, b], as the recursion would.
            stack.clear();
            stack.push_back(Range{first, last, -1});
            while (!stack.empty()) {
                const Range r = stack.back();
                stack.pop_back();
                // Comes before the length test, because a range with no points inside can still
                // carry a point to write.
                if (r.emit >= 0)
                    dst->LineTo(x_coord(r.emit), y_coord(r.emit), z_coord(r.emit));
                if (r.b - r.a < 2)
                    continue;
                const double* pa = pts + 3 * static_cast<size_t>(r.a);
                const double* pb = pts + 3 * static_cast<size_t>(r.b);
                // Starts below any distance, so that a point lying exactly on the line is still
                // recorded. In a closed ring pa and pb coincide, and the farthest point from the
                // start is chosen.
                double best = -1.0;
                int at = -1;
                for (int i = r.a + 1; i < r.b; ++i) {
                    const double d2 = SegmentDistance2(pts + 3 * static_cast<size_t>(i), pa, pb);
                    if (d2 > best) {
                        best = d2;
                        at = i;
                    }
                }
                if (best <= tol2)
                    continue;
                // The right half goes in first so that the left half is taken out first. Splitting
                // 0 to 4 at 2 pushes {2, 4, 2} and then {0, 2, -1}, so kept points between 0 and 2
                // are written before 2 itself.
                stack.push_back(Range{at, r.b, at});
                stack.push_back(Range{r.a, at, -1});
            }
            // Splits write only inner points, so the last point has to be added here.
            dst->LineTo(x_coord(last), y_coord(last), z_coord(last));
            if (Closed(*this, contour))
                dst->Close();
        }
    }
    return true;
}

// Divides each segment into equal parts no longer than maxLength, measured in 3D and with heights
// interpolated. Original vertices are kept.
bool GeometryBuffer::Tessellate(LineBuffer* dst, double maxLength) const {
    if (!dst || !(maxLength > 0.0) || !AllFinite(*this))
        return false;
    // Count first, so that a result too large is refused before anything is written.
    double total = dst->point_count();
    for (int c = 0; c < cntr_count(); ++c) {
        const int s = contour_start_point(c);
        for (int i = s + 1; i <= contour_end_point(c); ++i) {
            const double len = std::sqrt(std::pow(x_coord(i) - x_coord(i - 1), 2) +
                                         std::pow(y_coord(i) - y_coord(i - 1), 2) +
                                         std::pow(z_coord(i) - z_coord(i - 1), 2));
            // A segment of zero length still writes its end point, hence at least 1.
            total += std::max(1.0, std::ceil(len / maxLength));
            // Written in the negative so that NaN is refused too. The limit also keeps the part
            // counts below within the range of int.
            if (!(total <= kMaxTessellatedPoints))
                return false;
        }
    }
    int contour = 0;
    for (int g = 0; g < geom_count(); ++g) {
        dst->NewGeometry();
        for (int k = 0; k < geom_size(g); ++k, ++contour) {
            const int s = contour_start_point(contour);
            const int e = contour_end_point(contour);
            if (e < s)
                continue;
            dst->MoveTo(x_coord(s), y_coord(s), z_coord(s));
            for (int i = s + 1; i <= e; ++i) {
                const Pt a{x_coord(i - 1), y_coord(i - 1), z_coord(i - 1)};
                const Pt b{x_coord(i), y_coord(i), z_coord(i)};
                const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                             (b.z - a.z) * (b.z - a.z));
                // Length 10 with maxLength 4 gives 3 parts, with new points at one third and two
                // thirds. Length 0 gives 0, which skips the inner loop.
                const int n = static_cast<int>(std::ceil(len / maxLength));
                for (int m = 1; m < n; ++m) {
                    const Pt p = Lerp(a, b, static_cast<double>(m) / n);
                    dst->LineTo(p.x, p.y, p.z);
                }
                dst->LineTo(b.x, b.y, b.z);
            }
            if (Closed(*this, contour))
                dst->Close();
        }
    }
    return true;
}

// Limits the slope along each contour by changing inner heights only; x, y and both end heights
// stay. maxSlopePercent 5 becomes the ratio 0.05.
bool GeometryBuffer::SmoothHeightChanges(LineBuffer* dst, double maxSlopePercent) const {
    if (!dst || !(maxSlopePercent > 0.0) || !AllFinite(*this))
        return false;
    const double s = maxSlopePercent * 0.01;
    std::vector<Pt> work;
    int contour = 0;
    for (int g = 0; g < geom_count(); ++g) {
        dst->NewGeometry();
        for (int k = 0; k < geom_size(g); ++k, ++contour) {
            const int first = contour_start_point(contour);
            const int last = contour_end_point(contour);
            if (last < first)
                continue;
            work.clear();
            // Horizontal length only, since slope is height over horizontal distance.
            double length = 0.0;
            for (int i = first; i <= last; ++i) {
                work.push_back(Pt{x_coord(i), y_coord(i), z_coord(i)});
                if (i > first)
                    length += std::hypot(work.back().x - work[work.size() - 2].x,
                                         work.back().y - work[work.size() - 2].y);
            }
            const size_t n = work.size();
            auto horizontal = [&work](size_t i, size_t j) {
                return std::hypot(work[j].x - work[i].x, work[j].y - work[i].y);
            };
            // A contour without horizontal extent keeps its heights: there is no slope.
            if (n > 2 && length > 0.0) {
                const double z0 = work.front().z, z1 = work.back().z;
                // If the ends alone are this steep, no inner heights can do better than an even
                // slope. For 0 to 10 over a length of 100 at 5 percent, 0.05 <= 0.1 holds, and a
                // vertex at 40 gets height 4.
                if (s <= std::fabs(z1 - z0) / length) {
                    double along = 0.0;
                    for (size_t j = 1; j + 1 < n; ++j) {
                        along += horizontal(j - 1, j);
                        const double u = along / length;
                        work[j].z = (1.0 - u) * z0 + u * z1;
                    }
                } else {
                    for (size_t j = 1; j + 1 < n; ++j) {
                        const double h = horizontal(j - 1, j);
                        const double d = work[j].z - work[j - 1].z;
                        // With h = 0 and different heights the quotient is infinite, and the point
                        // takes its neighbour's height. With equal heights it is NaN, the test is
                        // false and nothing changes.
                        if (s < std::fabs(d) / h)
                            work[j].z = work[j - 1].z + (d < 0 ? -1.0 : 1.0) * h * s;
                    }
                    // The forward pass never looks at the fixed last point, so this pass works
                    // back from it. For x = 0, 100, 110 and z = 0, 4, 0 at 5 percent, the forward
                    // pass accepts 4 and this one lowers it to 0.5.
                    for (size_t j = n - 1; j >= 2; --j) {
                        const double h = horizontal(j - 1, j);
                        const double d = work[j - 1].z - work[j].z;
                        if (s < std::fabs(d) / h)
                            work[j - 1].z = work[j].z + (d < 0 ? -1.0 : 1.0) * h * s;
                    }
                }
            }
            dst->MoveTo(work[0].x, work[0].y, work[0].z);
            for (size_t j = 1; j < n; ++j)
                dst->LineTo(work[j].x, work[j].y, work[j].z);
            if (Closed(*this, contour))
                dst->Close();
        }
    }
    return true;
}

} // namespace orv
