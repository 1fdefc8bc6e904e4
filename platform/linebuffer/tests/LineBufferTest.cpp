/*
 * Checks line buffers by building them point by point or loading them from AGF bytes, then looking
 * at counts, areas, bounds and the bytes written back. Writing a loaded geometry again and
 * comparing bytes covers types, dimensionality and coordinates in one step. The clip tests also
 * check who owns the result, and the last test follows the growth of the output stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "linebuffer/LineBuffer.h"
#include "linebuffer/LineBufferPool.h"
#include "svtest/FgfBytes.h"

namespace line_buffer_test {

namespace {

using svtest::Fgf;

// The bytes are copied out because the stream and its storage end with this function.
std::vector<unsigned char> Agf(const LineBuffer& lb) {
    RS_BufferOutputStream os(32);
    lb.ToAgf(&os);
    return std::vector<unsigned char>(os.data(), os.data() + os.length());
}

// With x0 < x1 and y0 < y1 the corners run counter-clockwise, which the signed area test relies
// on. Close adds the first corner again as a fifth point.
LineBuffer Square(double x0, double y0, double x1, double y1) {
    LineBuffer lb;
    lb.SetGeometryType(FdoGeometryType_Polygon);
    lb.MoveTo(x0, y0);
    lb.LineTo(x1, y0);
    lb.LineTo(x1, y1);
    lb.LineTo(x0, y1);
    lb.Close();
    return lb;
}

} // namespace

TEST(LineBuffer, BuildsContoursGeometriesAndEmptyBounds) {
    LineBuffer lb;
    EXPECT_EQ(lb.bounds().minx, DBL_MAX); // nothing to compute from
    lb.MoveTo(0, 0);
    lb.LineTo(1, 0);
    lb.NewGeometry();
    lb.NewGeometry(); // no empty geometry in between
    lb.MoveTo(5, 5);
    lb.LineTo(6, 6);
    lb.Close();
    // Two points come from the first line, and three from the second contour, whose Close repeats
    // (5,5).
    EXPECT_EQ(lb.point_count(), 5);
    EXPECT_EQ(lb.cntr_count(), 2);
    EXPECT_EQ(lb.geom_count(), 2);
    EXPECT_EQ(lb.geom_size(1), 1);
    EXPECT_EQ(lb.contour_start_point(1), 2);
    EXPECT_EQ(lb.cntr_size(1), 3);
    EXPECT_TRUE(lb.contour_closed(1));
    EXPECT_EQ(lb.point_type(2), LineBuffer::stMoveTo);
    EXPECT_EQ(lb.point_type(3), LineBuffer::stLineTo);
    EXPECT_EQ(lb.bounds().maxx, 6);
    LineBuffer copy;
    copy = lb;
    EXPECT_EQ(copy.point_count(), 5);
    EXPECT_EQ(copy.geom_count(), 2);
    // Besides dropping the points, Reset takes a new dimensionality, so a buffer can go from XY to
    // Z.
    lb.Reset(FdoDimensionality_Z, false);
    EXPECT_EQ(lb.point_count(), 0);
    EXPECT_TRUE(lb.processZ());
}

TEST(LineBuffer, SignedAreaIsPositiveCounterClockwiseAndEvenOddPointTest) {
    LineBuffer lb = Square(0, 0, 2, 2);
    EXPECT_DOUBLE_EQ(lb.PolygonSignedArea(0), 4.0);
    // The inner ring runs clockwise, so its area of 1 by 1 comes out as -1.
    lb.MoveTo(0.5, 0.5);
    lb.LineTo(0.5, 1.5);
    lb.LineTo(1.5, 1.5);
    lb.LineTo(1.5, 0.5);
    lb.Close();
    EXPECT_DOUBLE_EQ(lb.PolygonSignedArea(1), -1.0);
    EXPECT_TRUE(lb.PointInPolygon(0.25, 0.25));
    EXPECT_FALSE(lb.PointInPolygon(1.0, 1.0)); // in the hole
    // Tested against contour 1 alone the point is inside; over both rings it is enclosed twice,
    // which the even-odd rule counts as outside.
    EXPECT_TRUE(lb.PointInPolygon(1, 1.0, 1.0));
    EXPECT_FALSE(lb.PointInPolygon(3.0, 1.0));
    // Four sides of length 2, the closing side included.
    EXPECT_DOUBLE_EQ(lb.PolylineLength(0), 8.0);
}

TEST(LineBuffer, AgfRoundTripOfLinearTypes) {
    // Multi polygon of two polygons, the first with a hole, in 3D.
    Fgf f;
    // The outer header gives the number of polygons. Each polygon then repeats its own type,
    // dimensionality and ring count, and each ring starts with its point count.
    f.I(FdoGeometryType_MultiPolygon).I(2);
    f.I(FdoGeometryType_Polygon).I(FdoDimensionality_Z).I(2);
    f.I(4).D(0).D(0).D(1).D(4).D(0).D(2).D(0).D(4).D(3).D(0).D(0).D(1);
    f.I(4).D(1).D(1).D(0).D(1).D(2).D(0).D(2).D(1).D(0).D(1).D(1).D(0);
    f.I(FdoGeometryType_Polygon).I(FdoDimensionality_Z).I(1);
    f.I(4).D(9).D(9).D(0).D(10).D(9).D(0).D(9).D(10).D(0).D(9).D(9).D(0);
    // Starts as XY with a capacity of 8, while the data has 12 points with z, so loading has to
    // replace the dimensionality and find room for more points.
    LineBuffer lb(8, FdoDimensionality_XY, false);
    ASSERT_TRUE(lb.LoadFromAgf(f.b.data(), f.b.size(), nullptr));
    EXPECT_EQ(lb.geom_type(), FdoGeometryType_MultiPolygon);
    EXPECT_EQ(lb.geom_count(), 2);
    EXPECT_EQ(lb.cntr_count(), 3);
    EXPECT_TRUE(lb.hasZ());
    EXPECT_EQ(lb.bounds().maxz, 3.0);
    EXPECT_EQ(Agf(lb), f.b);

    Fgf pt;
    pt.I(FdoGeometryType_Point).I(FdoDimensionality_XY).P(3, 4);
    LineBuffer p;
    ASSERT_TRUE(p.LoadFromAgf(pt.b.data(), pt.b.size(), nullptr));
    EXPECT_EQ(Agf(p), pt.b);

    Fgf mg; // a point and a line string
    // The parts differ in type, so the same bytes can come back only if the buffer remembers a
    // type for each part.
    mg.I(FdoGeometryType_MultiGeometry).I(2);
    mg.I(FdoGeometryType_Point).I(0).P(1, 1);
    mg.I(FdoGeometryType_LineString).I(0).I(2).P(0, 0).P(1, 0);
    LineBuffer m;
    ASSERT_TRUE(m.LoadFromAgf(mg.b.data(), mg.b.size(), nullptr));
    EXPECT_EQ(Agf(m), mg.b);
}

TEST(LineBuffer, ArcsAreTessellatedOnTheirCircle) {
    // Half circle of radius 1 from (1,0) through (0,1) to (-1,0), then a line to (-1,-1).
    Fgf f;
    // An arc segment stores only its middle and end points; it starts where the previous position
    // ended, here at (1,0).
    f.I(FdoGeometryType_CurveString).I(0).P(1, 0).I(2);
    f.I(FdoGeometryComponentType_CircularArcSegment).P(0, 1).P(-1, 0);
    f.I(FdoGeometryComponentType_LineStringSegment).I(1).P(-1, -1);
    LineBuffer lb;
    ASSERT_TRUE(lb.LoadFromAgf(f.b.data(), f.b.size(), nullptr));
    EXPECT_EQ(lb.geom_type(), FdoGeometryType_LineString);
    ASSERT_GT(lb.point_count(), 10);
    // The last point is left out because (-1,-1) ends the straight segment and is not on the
    // circle.
    for (int i = 0; i + 1 < lb.point_count(); ++i) {
        EXPECT_NEAR(std::hypot(lb.x_coord(i), lb.y_coord(i)), 1.0, 1e-12);
        EXPECT_GE(lb.y_coord(i), -1e-12); // the upper half, counter-clockwise
    }
    EXPECT_EQ(lb.x_coord(lb.point_count() - 1), -1.0);
    EXPECT_EQ(lb.y_coord(lb.point_count() - 1), -1.0);

    // Clockwise arc: through (0,-1) stays in the lower half.
    Fgf g;
    g.I(FdoGeometryType_CurveString).I(0).P(1, 0).I(1);
    g.I(FdoGeometryComponentType_CircularArcSegment).P(0, -1).P(-1, 0);
    LineBuffer lb2;
    ASSERT_TRUE(lb2.LoadFromAgf(g.b.data(), g.b.size(), nullptr));
    for (int i = 0; i < lb2.point_count(); ++i)
        EXPECT_LE(lb2.y_coord(i), 1e-12);
}

TEST(LineBuffer, HostileAgfFailsAndLeavesTheBufferAsItWas) {
    Fgf good;
    good.I(FdoGeometryType_LineString).I(0).I(2).P(0, 0).P(1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<unsigned char>> bad;
    // Every cut from zero bytes to one byte short of the full geometry must fail, so the reader
    // has to check the remaining length before each value.
    for (size_t cut = 0; cut < good.b.size(); ++cut)
        bad.emplace_back(good.b.begin(), good.b.begin() + static_cast<long>(cut));
    bad.push_back(Fgf().I(FdoGeometryType_LineString).I(0).I(2).P(0, 0).P(nan, 1).b);
    bad.push_back(Fgf().I(FdoGeometryType_LineString).I(0).I(2).P(0, 0).P(1, inf).b);
    // Claims 2147483647 points but carries data for one.
    bad.push_back(Fgf().I(FdoGeometryType_LineString).I(0).I(0x7fffffff).P(0, 0).b);
    bad.push_back(Fgf().I(FdoGeometryType_LineString).I(7).I(1).P(0, 0).b);
    bad.push_back(Fgf().I(99).I(0).b);
    bad.push_back(Fgf().I(FdoGeometryType_MultiPolygon).I(-1).b);
    Fgf deep;
    // A hundred multi geometries nested in one another, with the data ending inside the innermost,
    // so there is no complete geometry at any depth.
    for (int i = 0; i < 100; ++i)
        deep.I(FdoGeometryType_MultiGeometry).I(1);
    bad.push_back(deep.b);
    bad.push_back(Fgf().I(FdoGeometryType_CurveString).I(0).P(0, 0).I(1).I(555).P(1, 1).b);

    LineBuffer lb = Square(0, 0, 1, 1);
    const std::vector<unsigned char> before = Agf(lb);
    // One buffer goes through all the bad inputs, so a load that changed anything before failing
    // shows up in the comparison of bytes.
    for (const auto& b : bad) {
        EXPECT_FALSE(lb.LoadFromAgf(b.data(), b.size(), nullptr));
        EXPECT_EQ(Agf(lb), before);
        EXPECT_EQ(lb.geom_count(), 1);
    }
    EXPECT_FALSE(lb.LoadFromAgf(static_cast<const void*>(nullptr), 10, nullptr));
    // Empty rings load as nothing and do not crash.
    Fgf empty;
    // Two rings of zero points are well formed, so the load succeeds and leaves no points, unlike
    // the cut inputs above.
    empty.I(FdoGeometryType_Polygon).I(0).I(2).I(0).I(0);
    LineBuffer e;
    EXPECT_TRUE(e.LoadFromAgf(empty.b.data(), empty.b.size(), nullptr));
    EXPECT_EQ(e.point_count(), 0);
}

TEST(LineBuffer, ClipReturnsItselfNothingOrAClippedCopy) {
    LineBuffer sq = Square(0, 0, 10, 10);
    // The box holds the whole square, so the source itself comes back and there is nothing to
    // free.
    EXPECT_EQ(sq.Clip(RS_Bounds(-1, -1, 11, 11), LineBuffer::ctAGF, nullptr), &sq);
    EXPECT_EQ(sq.Clip(RS_Bounds(20, 20, 30, 30), LineBuffer::ctAGF, nullptr), nullptr);
    LineBufferPool pool;
    // Square and box share 5 to 10 on both axes, hence the area of 25 below.
    LineBuffer* c = sq.Clip(RS_Bounds(5, 5, 20, 20), LineBuffer::ctAGF, &pool);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, &sq);
    EXPECT_EQ(c->geom_type(), FdoGeometryType_Polygon);
    EXPECT_DOUBLE_EQ(c->PolygonArea(0), 25.0);
    EXPECT_TRUE(c->contour_closed(0));
    LineBufferPool::FreeLineBuffer(&pool, c);

    LineBuffer line;
    line.SetGeometryType(FdoGeometryType_LineString);
    // The line enters at (0,1), halfway along its first segment, and leaves at (5,10). The segment
    // at y = 20 is outside, and the last one comes back in at (8,10), which makes two contours and
    // turns the type into a multi line string.
    line.MoveTo(-5, 1);
    line.LineTo(5, 1);
    line.LineTo(5, 20);
    line.LineTo(8, 20);
    line.LineTo(8, 5);
    LineBuffer* l = line.Clip(RS_Bounds(0, 0, 10, 10), LineBuffer::ctAGF, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->geom_type(), FdoGeometryType_MultiLineString);
    EXPECT_EQ(l->cntr_count(), 2);
    EXPECT_EQ(l->x_coord(0), 0.0);
    // The line was clipped without a pool, so it is freed without one and deleted at once.
    LineBufferPool::FreeLineBuffer(nullptr, l);
}

TEST(LineBuffer, BufferOutputStreamDoublesItsCapacity) {
    // The first 20 bytes fit in 32, a total of 40 needs 64, and a total of 80 needs 128.
    RS_BufferOutputStream os(32);
    unsigned char block[40] = {1};
    os.write(block, 20);
    EXPECT_EQ(os.capacity(), 32u);
    os.write(block, 20);
    EXPECT_EQ(os.capacity(), 64u);
    os.write(block, 40);
    EXPECT_EQ(os.capacity(), 128u);
    EXPECT_EQ(os.length(), 80u);
    EXPECT_EQ(os.data()[0], 1);
}

} // namespace line_buffer_test
