/*
 * Exercises the clipping, simplifying, buffering, subtracting, densifying and smoothing operations
 * of GeometryBuffer. Some tests write the input as well-known text, let GEOS compute a reference
 * and compare areas or, for simplified lines, exact coordinates; the others use expected values
 * worked out by hand. Helpers build closed polygons and turn a contour back into text for GEOS.
 * Many results go into a LineBuffer supplied by the caller, and several tests fill it or give it
 * another dimensionality beforehand to see whether the operation appends, replaces or leaves it
 * alone.
 */
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "svcore/geometry/GeometryBuffer.h"

namespace geometry_buffer_ops_test {

using orv::BBox;
using orv::GeometryBuffer;
using orv::Vec;
using Vec2d = Vec<2, double>;
using Vec3d = Vec<3, double>;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

BBox<2, double> Box(double x0, double y0, double x1, double y1) {
    return BBox<2, double>(Vec2d(x0, y0), Vec2d(x1, y1));
}

// GEOS as the reference, through its own well-known text.
class Geos {
public:
    // Each object has its own reentrant context, so these tests share no GEOS handle. Geometries
    // made with it must be freed through it before the destructor finishes it.
    Geos() : m_ctx(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(m_ctx); }
    GEOSContextHandle_t ctx() const { return m_ctx; }

    // The caller owns the result and passes it to Free. Text that cannot be parsed gives null,
    // which the tests assert against before using it.
    GEOSGeometry* Read(const std::string& wkt) const {
        GEOSWKTReader* r = GEOSWKTReader_create_r(m_ctx);
        GEOSGeometry* g = GEOSWKTReader_read_r(m_ctx, r, wkt.c_str());
        GEOSWKTReader_destroy_r(m_ctx, r);
        return g;
    }
    double Area(GEOSGeometry* g) const {
        double a = 0;
        GEOSArea_r(m_ctx, g, &a);
        return a;
    }
    void Free(GEOSGeometry* g) const { GEOSGeom_destroy_r(m_ctx, g); }
    std::vector<Vec2d> Coords(const GEOSGeometry* line) const {
        const GEOSCoordSequence* cs = GEOSGeom_getCoordSeq_r(m_ctx, line);
        unsigned int n = 0;
        GEOSCoordSeq_getSize_r(m_ctx, cs, &n);
        std::vector<Vec2d> out;
        for (unsigned int i = 0; i < n; ++i) {
            double x, y;
            GEOSCoordSeq_getX_r(m_ctx, cs, i, &x);
            GEOSCoordSeq_getY_r(m_ctx, cs, i, &y);
            out.emplace_back(x, y);
        }
        return out;
    }

private:
    GEOSContextHandle_t m_ctx;
};

// Writes one contour as a parenthesized coordinate list. The end index is inclusive, and 17 digits
// let each double come back from the text unchanged. The contour must be closed already, since
// GEOS refuses an open polygon ring.
std::string Ring(const LineBuffer& lb, int c) {
    std::ostringstream os;
    os.precision(17);
    os << "(";
    for (int i = lb.contour_start_point(c); i <= lb.contour_end_point(c); ++i)
        os << (i > lb.contour_start_point(c) ? ", " : "") << lb.x_coord(i) << " " << lb.y_coord(i);
    os << ")";
    return os.str();
}

// Area of polygons: each geometry's first ring minus its holes.
double Area(const LineBuffer& lb) {
    // c counts contours through the whole buffer while k restarts for each geometry, so k 0 is the
    // outer ring. A 10 by 10 square with a 2 by 2 hole gives 100 - 4 = 96.
    double a = 0;
    int c = 0;
    for (int g = 0; g < lb.geom_count(); ++g)
        for (int k = 0; k < lb.geom_size(g); ++k, ++c)
            a += (k == 0 ? 1 : -1) * lb.PolygonArea(c);
    return a;
}

GeometryBuffer Polygon(const std::vector<Vec2d>& pts) {
    GeometryBuffer g(8, FdoDimensionality_XY, true);
    g.SetGeometryType(FdoGeometryType_Polygon);
    for (size_t i = 0; i < pts.size(); ++i)
        g.AddPoint(i == 0, pts[i]);
    // Close adds the first point again: four corners make a contour of five points, which the
    // tests count on.
    g.Close();
    return g;
}

// A concave star with 12 points.
GeometryBuffer Star() {
    std::vector<Vec2d> pts;
    for (int i = 0; i < 12; ++i) {
        const double r = (i % 2) ? 3.0 : 10.0;
        const double a = i * M_PI / 6;
        pts.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return Polygon(pts);
}

} // namespace

TEST(GeometryBufferOps, ClipPolylineReentryInsideAndExistingDestination) {
    GeometryBuffer line;
    line.MoveTo(Vec3d(-5.0, 5.0, 0.0));
    line.LineTo(Vec3d(5.0, 5.0, 10.0));  // enters at x 0 (z 5)
    line.LineTo(Vec3d(5.0, 20.0, 10.0)); // leaves at y 10
    line.LineTo(Vec3d(8.0, 20.0, 10.0));
    line.LineTo(Vec3d(8.0, 2.0, 10.0)); // re-enters
    LineBuffer out(8, FdoDimensionality_Z, false);
    EXPECT_TRUE(line.ClipPolyline(&out, Box(0, 0, 10, 10)));
    EXPECT_EQ(out.geom_type(), FdoGeometryType_MultiLineString);
    // Points 0 to 2 are the first piece, ending where the line leaves at y 10, and 3 to 4 the
    // second, from (8, 10) to (8, 2). The edge along y 20 lies wholly outside and adds nothing.
    ASSERT_EQ(out.cntr_count(), 2);
    EXPECT_NEAR(out.x_coord(0), 0.0, 1e-9);
    EXPECT_NEAR(out.z_coord(0), 5.0, 1e-9);
    EXPECT_NEAR(out.y_coord(2), 10.0, 1e-9);
    EXPECT_NEAR(out.y_coord(3), 10.0, 1e-9);
    EXPECT_EQ(out.y_coord(4), 2.0);

    GeometryBuffer inside;
    inside.MoveTo(Vec2d(1.0, 1.0));
    inside.LineTo(Vec2d(2.0, 2.0));
    inside.LineTo(Vec2d(3.0, 1.0));
    LineBuffer in;
    EXPECT_TRUE(inside.ClipPolyline(&in, Box(0, 0, 10, 10)));
    EXPECT_EQ(in.geom_type(), FdoGeometryType_LineString);
    EXPECT_EQ(in.point_count(), 3);
    // Into a destination that already holds points the first piece is a second one.
    EXPECT_TRUE(inside.ClipPolyline(&in, Box(0, 0, 10, 10)));
    EXPECT_EQ(in.geom_type(), FdoGeometryType_MultiLineString);
    EXPECT_EQ(in.cntr_count(), 2);

    LineBuffer none;
    EXPECT_FALSE(inside.ClipPolyline(&none, Box(50, 50, 60, 60)));
    EXPECT_EQ(none.geom_type(), FdoGeometryType_LineString);
    EXPECT_EQ(none.point_count(), 0);
}

TEST(GeometryBufferOps, ClipPolylineDropsNearParallelEdgesOutside) {
    struct Case {
        Vec2d a, b;
        bool kept;
    };
    // Along the second edge x changes by only 5e-6, so it is treated as parallel to the box side
    // and its start point decides: the whole edge is dropped although its end lies inside. The
    // third edge is the mirrored situation, kept whole although its end lies 3e-6 outside.
    const Case cases[] = {
        {Vec2d(-1e-6, 2.0), Vec2d(-4e-6, 8.0), false},         // near-vertical, left of the box
        {Vec2d(-3e-6, 2.0), Vec2d(2e-6, 8.0), false},          // starts outside within epsilon
        {Vec2d(2e-6, 2.0), Vec2d(-3e-6, 8.0), true},           // starts inside: kept whole
        {Vec2d(2.0, 10.000001), Vec2d(8.0, 10.000002), false}, // above the top
        {Vec2d(-1.0, 2.0), Vec2d(1.0, 8.0), true},             // a real crossing is clipped
        {Vec2d(kNaN, 2.0), Vec2d(1.0, 8.0), false},            // not a number: never written
        {Vec2d(kInf, 2.0), Vec2d(1.0, 8.0), false},
    };
    for (const Case& c : cases) {
        GeometryBuffer line;
        line.MoveTo(c.a);
        line.LineTo(c.b);
        LineBuffer out;
        EXPECT_EQ(line.ClipPolyline(&out, Box(0, 0, 10, 10)), c.kept) << c.a[0] << " " << c.a[1];
        for (int i = 0; i < out.point_count(); ++i)
            EXPECT_TRUE(std::isfinite(out.x_coord(i)));
    }
}

TEST(GeometryBufferOps, ClipPolyKeepsTheObjectOrAgreesWithGeos) {
    auto star = std::make_shared<GeometryBuffer>(Star());
    // A box around the whole star returns the very object passed in, so a caller must not take the
    // result for a copy. A null pointer means that nothing is left.
    EXPECT_EQ(GeometryBuffer::ClipPoly(star, Box(-20, -20, 20, 20)).get(), star.get());
    EXPECT_FALSE(GeometryBuffer::ClipPoly(star, Box(30, 30, 40, 40)));
    EXPECT_FALSE(GeometryBuffer::ClipPoly(star, BBox<2, double>()));

    Geos geos;
    GEOSGeometry* ref = geos.Read("POLYGON (" + Ring(*star, 0) + ")");
    ASSERT_NE(ref, nullptr);
    for (const auto& box : {Box(-2, -2, 20, 20), Box(-5, -1, 5, 1), Box(1, 1, 9.5, 2)}) {
        auto clipped = GeometryBuffer::ClipPoly(star, box);
        ASSERT_TRUE(clipped);
        EXPECT_NE(clipped.get(), star.get());
        EXPECT_TRUE(clipped->Is3D()); // a new (8, XYZ) buffer
        GEOSGeometry* r = GEOSClipByRect_r(geos.ctx(), ref, box.minimum()[0], box.minimum()[1],
                                           box.maximum()[0], box.maximum()[1]);
        const double want = geos.Area(r);
        EXPECT_NEAR(Area(*clipped), want, want * 0.005);
        geos.Free(r);
    }
    geos.Free(ref);
}

TEST(GeometryBufferOps, GeneralizeEqualsGeosSimplifyOnPlanarLines) {
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0.0, 1.0);
    GeometryBuffer line(8, FdoDimensionality_XY, true);
    line.SetGeometryType(FdoGeometryType_LineString);
    double x = 0, y = 0;
    // The text gets the same doubles as the buffer, with enough digits to read back exactly.
    // Simplifying only picks existing points, so coordinates can be compared with EXPECT_EQ
    // instead of a tolerance.
    std::ostringstream wkt;
    wkt.precision(17);
    wkt << "LINESTRING (";
    for (int i = 0; i < 3000; ++i) {
        x += step(rng);
        y += step(rng);
        line.AddPoint(i == 0, x, y, 0.0);
        wkt << (i ? ", " : "") << x << " " << y;
    }
    wkt << ")";
    Geos geos;
    GEOSGeometry* ref = geos.Read(wkt.str());
    ASSERT_NE(ref, nullptr);
    for (double tol : {0.5, 2.0, 10.0}) {
        LineBuffer out;
        ASSERT_TRUE(line.Generalize(&out, tol));
        GEOSGeometry* s = GEOSSimplify_r(geos.ctx(), ref, tol);
        const std::vector<Vec2d> want = geos.Coords(s);
        ASSERT_EQ(out.point_count(), static_cast<int>(want.size())) << tol;
        for (int i = 0; i < out.point_count(); ++i) {
            EXPECT_EQ(out.x_coord(i), want[i][0]);
            EXPECT_EQ(out.y_coord(i), want[i][1]);
        }
        geos.Free(s);
    }
    geos.Free(ref);
}

TEST(GeometryBufferOps, GeneralizeEdgeCases) {
    GeometryBuffer g;
    // The chord of the first contour runs from (0, 0, 0) to (3, 0, 1). The point (3, 0, 0) lies
    // farthest from it, 3 / sqrt(10) or about 0.95, and is kept; the points at x 1 and 2 then lie
    // on the chord to it and go. Three points remain.
    g.MoveTo(Vec3d(0.0, 0.0, 0.0));
    g.LineTo(Vec3d(1.0, 0.0, 0.0)); // exactly on the chord to (3, 0, 0)
    g.LineTo(Vec3d(2.0, 0.0, 0.0));
    g.LineTo(Vec3d(3.0, 0.0, 0.0));
    g.LineTo(Vec3d(3.0, 0.0, 1.0)); // above in z only: kept in 3D
    g.MoveTo(Vec3d(5.0, 5.0, 5.0));
    g.LineTo(Vec3d(6.0, 6.0, 6.0));
    LineBuffer out;
    ASSERT_TRUE(g.Generalize(&out, 0.0));
    EXPECT_EQ(out.cntr_count(), 2);
    EXPECT_EQ(out.cntr_size(0), 3);
    EXPECT_EQ(out.x_coord(1), 3.0);
    EXPECT_EQ(out.z_coord(2), 1.0);
    EXPECT_EQ(out.cntr_size(1), 2);
    LineBuffer nothing;
    EXPECT_FALSE(g.Generalize(&nothing, -1.0));
    EXPECT_EQ(nothing.point_count(), 0);

    // A closed ring stays closed.
    GeometryBuffer ring = Star();
    LineBuffer r;
    ASSERT_TRUE(ring.Generalize(&r, 100.0));
    EXPECT_TRUE(r.contour_closed(0));

    // A long zigzag where no point goes.
    GeometryBuffer zig(8, FdoDimensionality_XY, true);
    for (int i = 0; i < 3000; ++i)
        zig.AddPoint(i == 0, i * 1.0, (i % 2) * 1.0, 0.0);
    LineBuffer z;
    ASSERT_TRUE(zig.Generalize(&z, 0.1));
    EXPECT_EQ(z.point_count(), 3000);
}

TEST(GeometryBufferOps, BufferAndDifferenceAgreeWithGeos) {
    Geos geos;
    GeometryBuffer star = Star();
    GEOSGeometry* ref = geos.Read("POLYGON (" + Ring(star, 0) + ")");
    for (double d : {0.5, 2.0, -1.0}) {
        LineBuffer out(8, FdoDimensionality_Z, false);
        out.MoveTo(99, 99); // replaced, not appended to
        ASSERT_TRUE(GeometryBuffer::BufferGeometry(&out, &star, d)) << d;
        // The destination was created with Z, so these show that its dimensionality is replaced
        // along with its points.
        EXPECT_FALSE(out.hasZ());
        EXPECT_TRUE(out.ignoreZ());
        // The 8 is the number of segments GEOS uses for a quarter circle. Round corners are only
        // approximated, so the areas are compared within half a percent, not exactly.
        GEOSGeometry* b = GEOSBuffer_r(geos.ctx(), ref, d, 8);
        const double want = geos.Area(b);
        EXPECT_NEAR(Area(out), want, want * 0.005) << d;
        geos.Free(b);
    }
    geos.Free(ref);

    // A line buffered becomes a polygon around it.
    GeometryBuffer line(8, FdoDimensionality_XY, true);
    line.SetGeometryType(FdoGeometryType_LineString);
    line.MoveTo(0, 0);
    line.LineTo(10, 0);
    LineBuffer lb;
    ASSERT_TRUE(GeometryBuffer::BufferGeometry(&lb, &line, 1.0));
    EXPECT_EQ(lb.geom_type(), FdoGeometryType_Polygon);
    // The band is 10 long and 2 wide, area 20, and the round caps add two half circles of radius
    // 1, together pi.
    EXPECT_NEAR(Area(lb), 20.0 + M_PI, (20.0 + M_PI) * 0.005);

    struct Case {
        GeometryBuffer other;
        double area;
        int contours;
    };
    GeometryBuffer square = Polygon({Vec2d(0, 0), Vec2d(10, 0), Vec2d(10, 10), Vec2d(0, 10)});
    // The overlaps with the square of area 100 are 25, 4 and all of it. A square that is fully
    // covered is still a success: the call returns true with no contours.
    const Case cases[] = {
        {Polygon({Vec2d(5, 5), Vec2d(15, 5), Vec2d(15, 15), Vec2d(5, 15)}), 75.0, 1},
        {Polygon({Vec2d(4, 4), Vec2d(6, 4), Vec2d(6, 6), Vec2d(4, 6)}), 96.0, 2}, // a hole
        {Polygon({Vec2d(-1, -1), Vec2d(11, -1), Vec2d(11, 11), Vec2d(-1, 11)}), 0.0, 0},
    };
    for (const Case& c : cases) {
        LineBuffer out;
        GeometryBuffer other(c.other);
        ASSERT_TRUE(GeometryBuffer::SubtractGeometry(&out, &square, &other));
        EXPECT_NEAR(Area(out), c.area, 1e-9);
        EXPECT_EQ(out.cntr_count(), c.contours);
    }
}

TEST(GeometryBufferOps, SubtractFromSeveralThreads) {
    GeometryBuffer a = Star();
    GeometryBuffer b = Polygon({Vec2d(0, 0), Vec2d(20, 0), Vec2d(20, 20), Vec2d(0, 20)});
    // Sized before the threads start, so each can write its own element without a lock; a and b
    // are shared, while the output buffer is local to each round.
    std::vector<double> areas(4, 0.0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                LineBuffer out;
                if (GeometryBuffer::SubtractGeometry(&out, &a, &b))
                    areas[t] = Area(out);
            }
        });
    for (auto& t : threads)
        t.join();
    for (double area : areas)
        EXPECT_NEAR(area, areas[0], 1e-9);
    // Agreement between the threads is not enough: if each call failed, the areas would all still
    // be 0 and the loop above would pass.
    EXPECT_GT(areas[0], 0.0);
}

TEST(GeometryBufferOps, HostileGeometryFailsWithoutTouchingTheDestination) {
    // Two polygons have a coordinate that is not finite; the third has collapsed to a single
    // point, with finite numbers but no area and no edge direction.
    GeometryBuffer nanPoly = Polygon({Vec2d(0, 0), Vec2d(kNaN, 0), Vec2d(1, 1)});
    GeometryBuffer infPoly = Polygon({Vec2d(0, 0), Vec2d(kInf, 0), Vec2d(1, 1)});
    GeometryBuffer zeroRing = Polygon({Vec2d(3, 3), Vec2d(3, 3), Vec2d(3, 3)});
    GeometryBuffer square = Polygon({Vec2d(0, 0), Vec2d(1, 0), Vec2d(1, 1), Vec2d(0, 1)});
    for (GeometryBuffer* bad : {&nanPoly, &infPoly, &zeroRing}) {
        LineBuffer dst;
        dst.MoveTo(7, 7);
        EXPECT_FALSE(GeometryBuffer::BufferGeometry(&dst, bad, 1.0));
        EXPECT_FALSE(GeometryBuffer::SubtractGeometry(&dst, &square, bad));
        EXPECT_FALSE(GeometryBuffer::SubtractGeometry(&dst, bad, &square));
        EXPECT_EQ(dst.point_count(), 1);
        EXPECT_EQ(dst.x_coord(0), 7.0);
        // The own algorithms do not crash; those that check report the failure.
        LineBuffer out;
        // The collapsed ring is made of ordinary numbers, so these operations accept it; NaN and
        // infinity are refused with nothing written.
        if (bad != &zeroRing) {
            EXPECT_FALSE(bad->Generalize(&out, 1.0));
            EXPECT_FALSE(bad->Tessellate(&out, 1.0));
            EXPECT_FALSE(bad->SmoothHeightChanges(&out, 10.0));
            EXPECT_EQ(out.point_count(), 0);
        } else {
            EXPECT_TRUE(bad->Generalize(&out, 1.0));
            EXPECT_TRUE(bad->Tessellate(&out, 1.0));
            EXPECT_TRUE(bad->SmoothHeightChanges(&out, 10.0));
        }
        // Results of the remaining calls are not checked; getting through them is the test.
        // ClipPoly is given a shared pointer, hence the copy.
        GeometryBuffer smooth;
        GeometryBuffer::SmoothPolygon(&smooth, bad, 0.25, 0.0);
        LineBuffer offset;
        GeometryBuffer::OffsetPolygon(&offset, bad, 1.0);
        auto shared = std::make_shared<GeometryBuffer>(*bad);
        GeometryBuffer::ClipPoly(shared, Box(0, 0, 0.5, 0.5));
    }
    // A zero-length ring offsets to itself.
    LineBuffer offset;
    GeometryBuffer::OffsetPolygon(&offset, &zeroRing, 1.0);
    for (int i = 0; i < offset.point_count(); ++i)
        EXPECT_EQ(offset.x_coord(i), 3.0);
    // Densifying to absurd counts is refused rather than exhausting memory.
    GeometryBuffer far(8, FdoDimensionality_XY, true);
    far.MoveTo(0, 0);
    far.LineTo(1e300, 0);
    LineBuffer out;
    // 1e300 / 1e-300 overflows a double to infinity, so no usable point count can be derived from
    // it.
    EXPECT_FALSE(far.Tessellate(&out, 1e-300));
    EXPECT_FALSE(far.Tessellate(&out, 0.0));
    EXPECT_FALSE(far.Tessellate(&out, kNaN));
    EXPECT_EQ(out.point_count(), 0);
}

TEST(GeometryBufferOps, TessellateAddsKMinusOnePoints) {
    GeometryBuffer g;
    g.MoveTo(Vec3d(0.0, 0.0, 0.0));
    g.LineTo(Vec3d(3.0, 0.0, 4.0)); // length 5
    g.LineTo(Vec3d(3.0, 0.0, 4.0)); // zero length: just the end point
    LineBuffer out(8, FdoDimensionality_Z, false);
    ASSERT_TRUE(g.Tessellate(&out, 1.0));
    // The edge of length 5 is cut into 5 pieces: start, four inner points, end, then the repeated
    // end make 7. The first inner point is a fifth of the way along, at (0.6, 0, 0.8).
    ASSERT_EQ(out.point_count(), 7);
    EXPECT_DOUBLE_EQ(out.x_coord(1), 0.6);
    EXPECT_DOUBLE_EQ(out.z_coord(1), 0.8);
    LineBuffer two;
    ASSERT_TRUE(g.Tessellate(&two, 2.4)); // ceil(5 / 2.4) = 3
    EXPECT_EQ(two.point_count(), 5);
    GeometryBuffer sq = Polygon({Vec2d(0, 0), Vec2d(2, 0), Vec2d(2, 2), Vec2d(0, 2)});
    LineBuffer closed;
    ASSERT_TRUE(sq.Tessellate(&closed, 1.0));
    EXPECT_EQ(closed.point_count(), 9);
    EXPECT_TRUE(closed.contour_closed(0));
}

TEST(GeometryBufferOps, SmoothHeightChanges) {
    auto profile = [](std::vector<double> zs) {
        GeometryBuffer g;
        for (size_t i = 0; i < zs.size(); ++i)
            g.AddPoint(i == 0, static_cast<double>(i), 0.0, zs[i]);
        return g;
    };
    struct Case {
        std::vector<double> in, out;
    };
    // The limit of 50 is a percentage: with points 1 apart, neighbours may differ by 0.5. The
    // first profile rises 4 over 4, too steep even as a straight line, so it becomes one. In the
    // second, the forward pass cuts 5 to 0.5, and the backward pass from the fixed end at 1 lifts
    // the point before it from 0 to 0.5.
    const Case cases[] = {
        {{0, 10, -5, 3, 4}, {0, 1, 2, 3, 4}},   // end-to-end too steep: graded evenly
        {{0, 5, 0, 0, 1}, {0, 0.5, 0, 0.5, 1}}, // forward then backward pass
        {{2, 2.1, 2}, {2, 2.1, 2}},             // within the limit: unchanged
    };
    for (const Case& c : cases) {
        LineBuffer out(8, FdoDimensionality_Z, false);
        ASSERT_TRUE(profile(c.in).SmoothHeightChanges(&out, 50.0));
        ASSERT_EQ(out.point_count(), static_cast<int>(c.out.size()));
        for (int i = 0; i < out.point_count(); ++i)
            EXPECT_DOUBLE_EQ(out.z_coord(i), c.out[static_cast<size_t>(i)]) << i;
    }
    // All points on one x-y position: no horizontal length, heights kept.
    GeometryBuffer column;
    column.MoveTo(Vec3d(1.0, 1.0, 0.0));
    column.LineTo(Vec3d(1.0, 1.0, 50.0));
    column.LineTo(Vec3d(1.0, 1.0, 100.0));
    LineBuffer out(8, FdoDimensionality_Z, false);
    ASSERT_TRUE(column.SmoothHeightChanges(&out, 10.0));
    EXPECT_EQ(out.z_coord(1), 50.0);
    EXPECT_FALSE(column.SmoothHeightChanges(&out, 0.0));
}

TEST(GeometryBufferOps, SmoothPolygonClosedAndOpen) {
    GeometryBuffer sq = Polygon({Vec2d(0, 0), Vec2d(4, 0), Vec2d(4, 4), Vec2d(0, 4)});
    GeometryBuffer dst(8, FdoDimensionality_XY, true);
    dst.SetGeometryType(FdoGeometryType_MultiLineString);
    GeometryBuffer::SmoothPolygon(&dst, &sq, 0.25, 0.0);
    EXPECT_EQ(dst.geom_type(), FdoGeometryType_MultiLineString); // type not changed
    ASSERT_EQ(dst.cntr_count(), 1);
    // The fraction 0.25 of a side of 4 starts the contour 1 past the corner, at (1, 0), and it
    // ends there too. After the start each of the four corners adds 101 points, 405 in all.
    EXPECT_EQ(dst.point_count(), 1 + 4 * 101);
    EXPECT_EQ(dst.GetPoint(0), Vec3d(1.0, 0.0, 0.0));
    EXPECT_EQ(dst.GetPoint(dst.point_count() - 1), Vec3d(1.0, 0.0, 0.0));
    // The corner curves stay inside the square's corners.
    for (int i = 0; i < dst.point_count(); ++i) {
        EXPECT_LE(std::hypot(dst.x_coord(i) - 2, dst.y_coord(i) - 2), std::hypot(2.0, 2.0));
    }

    GeometryBuffer open;
    open.MoveTo(Vec2d(0.0, 0.0));
    open.LineTo(Vec2d(4.0, 0.0));
    open.LineTo(Vec2d(4.0, 0.0)); // degenerate: skipped
    open.LineTo(Vec2d(4.0, 4.0));
    GeometryBuffer o;
    // The huge last argument reduces the corner curve to its end point, where 0.0 above kept many
    // points. An open contour keeps its own first and last point instead of starting at a cut.
    GeometryBuffer::SmoothPolygon(&o, &open, 0.25, 1e9);
    ASSERT_EQ(o.cntr_count(), 1);
    EXPECT_EQ(o.GetPoint(0), Vec3d(0.0, 0.0, 0.0));
    EXPECT_EQ(o.GetPoint(o.point_count() - 1), Vec3d(4.0, 4.0, 0.0));
    EXPECT_EQ(o.point_count(), 5); // start, a-point, (1-a)-point, curve end, end
}

TEST(GeometryBufferOps, OffsetPolygonMovesAlongTheNormals) {
    GeometryBuffer sq = Polygon({Vec2d(0, 0), Vec2d(10, 0), Vec2d(10, 10), Vec2d(0, 10)});
    LineBuffer out(8, FdoDimensionality_Z, false);
    out.MoveTo(1, 1);
    GeometryBuffer::OffsetPolygon(&out, &sq, 2.0);
    EXPECT_FALSE(out.hasZ()); // reset first
    ASSERT_EQ(out.point_count(), 5);
    // Each corner moves outward along its diagonal by h in x and in y. That is a distance of
    // sqrt(0.5 + 0.5) = 1, half of the 2.0 passed in.
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(out.x_coord(0), -h, 1e-12);
    EXPECT_NEAR(out.y_coord(0), -h, 1e-12);
    EXPECT_NEAR(out.x_coord(2), 10 + h, 1e-12);
    EXPECT_NEAR(out.y_coord(4), -h, 1e-12); // the closing point moves like the first
    EXPECT_EQ(out.point_type(0), LineBuffer::stMoveTo);

    GeometryBuffer two;
    two.MoveTo(Vec2d(0.0, 0.0));
    two.LineTo(Vec2d(1.0, 0.0));
    // Two points enclose nothing, so no contour is written, and the five points from the call
    // before are gone as well.
    GeometryBuffer::OffsetPolygon(&out, &two, 2.0);
    EXPECT_EQ(out.point_count(), 0);
}

} // namespace geometry_buffer_ops_test
