/*
 * Exercises GeometryBuffer through its public calls: building shapes point by point, from boxes,
 * from FGF bytes and from WKT, then reading back points, areas and bounds. The tests share no
 * buffers. Two rules run through them: bounds are a cache that changes only through certain calls,
 * and the 2D/3D flag is separate from the stored z values. Saving and reloading are checked
 * against each other, so a fault that shows up in only one direction breaks the comparison.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "svcore/geometry/GeometryBuffer.h"
#include "svtest/FgfBytes.h"
#include "svtest/LogCapture.h"

namespace geometry_buffer_test {

using orv::BBox;
using orv::GeometryBuffer;
using orv::Vec;
using Vec2d = Vec<2, double>;
using Vec3d = Vec<3, double>;
using BBox2d = BBox<2, double>;
using BBox3d = BBox<3, double>;

namespace {

// Copies the bytes into a vector because the stream's own storage ends with this function. Two
// saved geometries can then be compared with ==.
std::vector<unsigned char> Agf(const GeometryBuffer& g) {
    RS_BufferOutputStream os(32);
    g.ToAgf(os);
    return std::vector<unsigned char>(os.data(), os.data() + os.length());
}

using svtest::Fgf;

} // namespace

TEST(GeometryBuffer, ConstructorsSetDimensionalityAndFigures) {
    GeometryBuffer def;
    EXPECT_TRUE(def.Is3D());
    EXPECT_EQ(def.point_count(), 0);

    GeometryBuffer rect(BBox<2, double>(Vec2d(0.0, 0.0), Vec2d(2.0, 1.0)));
    EXPECT_FALSE(rect.Is3D());
    EXPECT_EQ(rect.geom_type(), FdoGeometryType_Polygon);
    ASSERT_EQ(rect.point_count(), 5);
    // The ring starts at the minimum corner, runs counter-clockwise and repeats its first point to
    // close, hence five points for four corners.
    const double want[5][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rect.x_coord(i), want[i][0]);
        EXPECT_EQ(rect.y_coord(i), want[i][1]);
    }

    // A box whose minimum exceeds its maximum keeps the order given.
    BBox<2, double> reversed;
    // The corners are set one by one so that the box really holds a minimum above its maximum. The
    // second ring point takes x from the maximum and y from the minimum, giving (1, 5); had the
    // corners been sorted it would be (5, 1).
    reversed.minimum() = Vec2d(5.0, 5.0);
    reversed.maximum() = Vec2d(1.0, 1.0);
    GeometryBuffer r(reversed);
    ASSERT_EQ(r.point_count(), 5);
    EXPECT_EQ(r.x_coord(1), 1.0);
    EXPECT_EQ(r.y_coord(1), 5.0);

    // Three corners give four points: the last repeats the first, z included, so point 3 has z 1.
    GeometryBuffer tri(Vec3d(0.0, 0.0, 1.0), Vec3d(1.0, 0.0, 2.0), Vec3d(0.0, 1.0, 3.0));
    EXPECT_TRUE(tri.Is3D());
    ASSERT_EQ(tri.point_count(), 4);
    EXPECT_EQ(tri.GetPoint(3)[2], 1.0);

    GeometryBuffer copy(tri);
    EXPECT_EQ(copy.point_count(), 4);
    EXPECT_TRUE(copy.Is3D()); // the assignment copies the flags too
    LineBuffer base;
    base.MoveTo(1, 2, 3);
    GeometryBuffer fromBase(base);
    EXPECT_EQ(fromBase.GetPoint(0)[1], 2.0);
    copy = rect;
    EXPECT_EQ(copy.point_count(), 5);
    copy.Reset(FdoDimensionality_Z, false);
    EXPECT_EQ(copy.point_count(), 0);
}

TEST(GeometryBuffer, BoundsTranslateBetweenTheTwoEmptyEncodings) {
    GeometryBuffer g;
    EXPECT_FALSE(g.GetBBox2d().isValid());
    // An empty box is reported with its minimum at +infinity, so extending it by a first point
    // would simply take that point's value.
    EXPECT_EQ(g.GetBBox2d().minimum()[0], std::numeric_limits<double>::infinity());
    g.MoveTo(Vec3d(1.0, 2.0, 3.0));
    g.LineTo(Vec3d(-1.0, 5.0, 4.0));
    EXPECT_FALSE(g.GetBBox2d().isValid()); // never computed
    g.RecomputeBBox();
    EXPECT_EQ(g.GetBBox2d(), BBox2d(Vec2d(-1.0, 2.0), Vec2d(1.0, 5.0)));
    EXPECT_EQ(g.GetBBox3d(), BBox3d(Vec3d(-1.0, 2.0, 3.0), Vec3d(1.0, 5.0, 4.0)));

    GeometryBuffer flat(8, FdoDimensionality_XY, true);
    flat.MoveTo(Vec2d(1.0, 1.0));
    flat.LineTo(Vec2d(2.0, 3.0));
    flat.RecomputeBBox();
    // A 2D buffer still answers for a 3D box, with z running from 0 to 0.
    EXPECT_EQ(flat.GetBBox3d(), BBox3d(Vec3d(1.0, 1.0, 0.0), Vec3d(2.0, 3.0, 0.0)));

    // SetPoint leaves the cache alone until RecomputeBBox.
    g.SetPoint(0, Vec3d(10.0, 10.0, 10.0));
    EXPECT_EQ(g.GetBBox2d().maximum()[0], 1.0);
    g.RecomputeBBox();
    EXPECT_EQ(g.GetBBox2d().maximum()[0], 10.0);
}

TEST(GeometryBuffer, To2DTo3DAndTranslate) {
    GeometryBuffer g;
    g.MoveTo(Vec3d(0.0, 0.0, 5.0));
    g.LineTo(Vec3d(1.0, 1.0, 7.0));
    g.RecomputeBBox();
    // To2D changes the flag but leaves the stored z values, so z_coord still gives 7 while the 3D
    // box already reports z as 0.
    g.To2D();
    EXPECT_FALSE(g.Is3D());
    EXPECT_EQ(g.z_coord(1), 7.0);
    EXPECT_EQ(g.GetBBox3d().minimum()[2], 0.0);
    EXPECT_EQ(g.GetBBox3d().maximum()[2], 0.0);
    g.Translate(Vec3d(1.0, 2.0, 3.0)); // Z ignored: only x and y move
    EXPECT_EQ(g.GetPoint(0), Vec3d(1.0, 2.0, 5.0));
    // To3D overwrites every old z with the given one, here 5 and 7 both become 9. The cached box
    // follows without another RecomputeBBox, and so it does for the Translate below: 9 + 1 = 10.
    g.To3D(9.0);
    EXPECT_TRUE(g.Is3D());
    EXPECT_EQ(g.z_coord(0), 9.0);
    EXPECT_EQ(g.z_coord(1), 9.0);
    EXPECT_EQ(g.GetBBox3d().maximum()[2], 9.0);
    g.Translate(Vec3d(0.0, 0.0, 1.0));
    EXPECT_EQ(g.z_coord(1), 10.0);
    EXPECT_EQ(g.GetBBox3d().minimum()[2], 10.0);
}

TEST(GeometryBuffer, CurveTessellationCounts) {
    struct Case {
        double tol;
        // Points the curve adds after the MoveTo point, which is why the checks subtract one from
        // point_count.
        int added;
    };
    // Tolerance 0: all 99 intermediate points and the end; larger than the curve: the end.
    for (const Case& c : {Case{0.0, 100}, Case{1e9, 1}}) {
        GeometryBuffer q;
        q.MoveTo(Vec2d(0.0, 0.0));
        q.QuadTo(5.0, 10.0, 10.0, 0.0, c.tol);
        EXPECT_EQ(q.point_count() - 1, c.added) << c.tol;
        GeometryBuffer cu;
        cu.MoveTo(Vec2d(0.0, 0.0));
        cu.CubicTo(0.0, 10.0, 10.0, 10.0, 10.0, 0.0, c.tol);
        EXPECT_EQ(cu.point_count() - 1, c.added) << c.tol;
    }
    // The points lie on the curves: quadratic at t = 0.5 is (5, 5); cubic at 0.5 is (5, 7.5).
    GeometryBuffer q;
    q.MoveTo(Vec2d(0.0, 0.0));
    // The z of 99 in both arguments must not reach the buffer: this overload draws in the plane,
    // and the points get z 0. With 100 steps and the start at index 0, index 50 is t = 0.5.
    q.QuadTo(Vec3d(5.0, 10.0, 99.0), Vec3d(10.0, 0.0, 99.0), 0.0);
    EXPECT_NEAR(q.x_coord(50), 5.0, 1e-9);
    EXPECT_NEAR(q.y_coord(50), 5.0, 1e-9);
    EXPECT_EQ(q.z_coord(50), 0.0);
    EXPECT_EQ(q.GetPoint(100), Vec3d(10.0, 0.0, 0.0));
    GeometryBuffer cu;
    cu.MoveTo(Vec2d(0.0, 0.0));
    cu.CubicTo(Vec3d(0.0, 10.0, 0.0), Vec3d(10.0, 10.0, 0.0), Vec3d(10.0, 0.0, 0.0), 0.0);
    EXPECT_NEAR(cu.x_coord(50), 5.0, 1e-9);
    EXPECT_NEAR(cu.y_coord(50), 7.5, 1e-9);
    // 3D: z follows the same differences.
    GeometryBuffer q3;
    q3.MoveTo(Vec3d(0.0, 0.0, 0.0));
    q3.QuadTo3D(5.0, 0.0, 5.0, 10.0, 0.0, 10.0, 0.0);
    // Index 25 is t = 0.25: 2 * 0.25 * 0.75 * 5 + 0.0625 * 10 = 1.875 + 0.625 = 2.5.
    EXPECT_NEAR(q3.z_coord(25), 2.5, 1e-9);
    // A tolerance between gives fewer points, measured in the maximum norm.
    GeometryBuffer mid;
    mid.MoveTo(Vec2d(0.0, 0.0));
    mid.QuadTo(5.0, 0.0, 10.0, 0.0, 1.0); // straight, 0.1 per step
    // Ten units at a tolerance of 1 make about ten points. The range leaves room for rounding when
    // summed steps of 0.1 land just under or over the tolerance.
    EXPECT_GE(mid.point_count() - 1, 9);
    EXPECT_LE(mid.point_count() - 1, 11);
    // Without a current point there is no curve.
    GeometryBuffer empty;
    empty.QuadTo(1, 1, 2, 2, 0);
    empty.CubicTo(1, 1, 2, 2, 3, 3, 0);
    EXPECT_EQ(empty.point_count(), 0);
}

TEST(GeometryBuffer, OrientationSignRule) {
    // Outer ring counter-clockwise (positive), hole clockwise (negative).
    GeometryBuffer g(8, FdoDimensionality_XY, true);
    g.SetGeometryType(FdoGeometryType_Polygon);
    g.AddPoint(true, 0.0, 0.0, 0.0);
    g.AddPoint(false, 4.0, 0.0, 0.0);
    g.AddPoint(false, 4.0, 4.0, 0.0);
    g.AddPoint(false, 0.0, 4.0, 0.0);
    g.Close();
    // Up, right, then down: this square runs clockwise, so its signed area is negative, opposite
    // to the ring around it.
    g.MoveTo(1, 1);
    g.LineTo(1, 2);
    g.LineTo(2, 2);
    g.LineTo(2, 1);
    g.Close();
    ASSERT_GT(g.PolygonSignedArea(0), 0.0);
    ASSERT_LT(g.PolygonSignedArea(1), 0.0);
    // Copied before the rings are turned, so h keeps a positive outer ring for the line string
    // check below.
    GeometryBuffer h(g);
    g.OrientPolygons(false);
    EXPECT_LT(g.PolygonSignedArea(0), 0.0);
    EXPECT_GT(g.PolygonSignedArea(1), 0.0);
    EXPECT_EQ(g.GetPoint(0), Vec3d(0.0, 0.0, 0.0)); // reversed in place
    // Reversing a closed ring keeps its start point, since first and last are equal; the old
    // fourth corner (0, 4) becomes the second point.
    EXPECT_EQ(g.GetPoint(1), Vec3d(0.0, 4.0, 0.0));
    g.OrientPolygons(true);
    EXPECT_GT(g.PolygonSignedArea(0), 0.0);
    EXPECT_LT(g.PolygonSignedArea(1), 0.0);

    // Line strings are left alone.
    h.SetGeometryType(FdoGeometryType_LineString);
    h.OrientPolygons(false);
    EXPECT_GT(h.PolygonSignedArea(0), 0.0);

    // A multipolygon: every geometry's first contour is an outer ring.
    GeometryBuffer m(8, FdoDimensionality_XY, true);
    m.SetGeometryType(FdoGeometryType_MultiPolygon);
    for (double x : {0.0, 10.0}) {
        // NewGeometry makes the next contour the first of its own polygon. Without it the second
        // triangle would count as a hole and be turned the other way, to a positive area.
        m.NewGeometry();
        m.MoveTo(x, 0);
        m.LineTo(x + 1, 0);
        m.LineTo(x + 1, 1);
        m.Close();
    }
    m.OrientPolygons(false);
    EXPECT_LT(m.PolygonSignedArea(0), 0.0);
    EXPECT_LT(m.PolygonSignedArea(1), 0.0);
}

TEST(GeometryBuffer, FgfLoadAndSaveIncludingCurves) {
    // Curve polygon: a circle of radius 1 made of two arcs, 3D.
    Fgf f;
    // Type, dimensionality and ring count come first, then the ring's start point and its segment
    // count. An arc stores only its middle and end points, as it begins where the previous one
    // ended; the second ends at (1, 0, 5), which closes the ring.
    f.I(FdoGeometryType_CurvePolygon).I(FdoDimensionality_Z).I(1);
    f.D(1).D(0).D(5).I(2);
    f.I(FdoGeometryComponentType_CircularArcSegment).D(0).D(1).D(5).D(-1).D(0).D(5);
    f.I(FdoGeometryComponentType_CircularArcSegment).D(0).D(-1).D(5).D(1).D(0).D(5);
    GeometryBuffer g;
    ASSERT_TRUE(g.LoadFromAgf(f.b.data(), static_cast<unsigned>(f.b.size())));
    EXPECT_EQ(g.geom_type(), FdoGeometryType_Polygon);
    EXPECT_TRUE(g.Is3D());
    // The chords lie inside the circle, so the area falls slightly short of pi; the margin allows
    // for that.
    EXPECT_NEAR(g.PolygonSignedArea(0), M_PI, 0.02);
    EXPECT_TRUE(g.contour_closed(0));
    EXPECT_EQ(g.GetBBox3d().minimum()[2], 5.0);

    // Saved as a plain polygon, and read back to the same points.
    const std::vector<unsigned char> saved = Agf(g);
    GeometryBuffer back;
    ASSERT_TRUE(back.LoadFromAgf(saved.data(), static_cast<unsigned>(saved.size())));
    EXPECT_EQ(Agf(back), saved);
    ASSERT_EQ(back.point_count(), g.point_count());
    for (int i = 0; i < g.point_count(); ++i)
        EXPECT_EQ(back.GetPoint(i), g.GetPoint(i));

    // 2D data loads as 2D; after To2D the buffer writes XY.
    GeometryBuffer copy(g);
    copy.To2D();
    const std::vector<unsigned char> flat = Agf(copy);
    int32_t dim;
    // The dimensionality is the second 4-byte integer, right after the geometry type.
    std::memcpy(&dim, flat.data() + 4, 4);
    EXPECT_EQ(dim, FdoDimensionality_XY);
}

TEST(GeometryBuffer, WktRoundTrip) {
    struct Case {
        const wchar_t* text;
        // Points of all rings together, closing points included: the polygon with a hole has 5 + 4
        // = 9.
        int points;
    };
    const Case cases[] = {
        {L"GeomFromText('POINT XYZ (1 2 3)')", 1},
        {L"GeomFromText('LINESTRING (0 0, 1 1, 2 0)')", 3},
        {L"GeomFromText('POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0), (0.5 0.5, 0.5 1, 1 1, 0.5 0.5))')", 9},
        {L"GeomFromText('MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))')", 8},
        {L"GeomFromText('MULTILINESTRING XYZ ((0 0 1, 1 1 2), (3 3 3, 4 4 4))')", 4},
        // Ordinates in FDO's number form: positional, no trailing zeros.
        {L"GeomFromText('POINT XYZ (-0.00000001 12000000000000 1.5e+20)')", 1},
    };
    for (const Case& c : cases) {
        auto g = GeometryBuffer::FromWKT(c.text);
        ASSERT_TRUE(g) << c.text;
        EXPECT_EQ(g->point_count(), c.points) << c.text;
        const std::wstring text = g->ToWKT();
        // The text must match exactly, so a new case has to be written just as ToWKT writes it,
        // spacing and number form included.
        EXPECT_EQ(text, std::wstring(c.text));
        auto again = GeometryBuffer::FromWKT(text);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->point_count(), g->point_count());
        for (int i = 0; i < g->point_count(); ++i)
            EXPECT_EQ(again->GetPoint(i), g->GetPoint(i));
    }
    // A curve comes back tessellated.
    auto arc = GeometryBuffer::FromWKT(
        L"GeomFromText('CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 0)))')");
    ASSERT_TRUE(arc);
    EXPECT_GT(arc->point_count(), 10);
    EXPECT_EQ(arc->geom_type(), FdoGeometryType_LineString);
}

TEST(GeometryBuffer, FromWktFailures) {
    svtest::LogCapture capture;
    EXPECT_FALSE(GeometryBuffer::FromWKT(L"GeomFromText('POLYGON ((0 0, 1"));
    // Geometry text that breaks off logs one warning. The inputs below fail without logging, so
    // the count stays at one.
    EXPECT_EQ(capture.at(log4cplus::WARN_LOG_LEVEL).size(), 1u);
    EXPECT_FALSE(GeometryBuffer::FromWKT(L"42"));       // an expression, not a geometry
    EXPECT_FALSE(GeometryBuffer::FromWKT(L"Name + 1")); // likewise
    EXPECT_EQ(capture.at(log4cplus::WARN_LOG_LEVEL).size(), 1u);
}

TEST(GeometryBuffer, CopyLineBufferIn2D) {
    GeometryBuffer src;
    src.SetGeometryType(FdoGeometryType_MultiPolygon);
    src.MoveTo(Vec3d(0.0, 0.0, 1.0));
    src.LineTo(Vec3d(1.0, 0.0, 1.0));
    src.LineTo(Vec3d(1.0, 1.0, 1.0));
    src.Close();
    src.NewGeometry();
    src.MoveTo(Vec3d(5.0, 5.0, 2.0));
    src.LineTo(Vec3d(6.0, 5.0, 2.0));
    src.LineTo(Vec3d(6.0, 6.0, 2.0));
    src.Close();
    GeometryBuffer dst;
    GeometryBuffer::CopyLineBuffer(&dst, &src);
    EXPECT_EQ(dst.geom_type(), FdoGeometryType_MultiPolygon);
    EXPECT_EQ(dst.point_count(), 8);
    EXPECT_EQ(dst.cntr_count(), 2);
    EXPECT_EQ(dst.geom_count(), 2); // a multi polygon stays two polygons
    // Point 5 belongs to the second polygon, whose source z is 2; the copy is flattened to 0.
    EXPECT_EQ(dst.z_coord(5), 0.0);
    GeometryBuffer one;
    // The third argument picks one geometry, counted from zero. Index 2 is past the last one and
    // yields an empty result.
    GeometryBuffer::CopyLineBuffer(&one, &src, 1);
    EXPECT_EQ(one.point_count(), 4);
    EXPECT_EQ(one.x_coord(0), 5.0);
    GeometryBuffer none;
    GeometryBuffer::CopyLineBuffer(&none, &src, 2);
    EXPECT_EQ(none.point_count(), 0);
}

TEST(GeometryBuffer, InvertWindingAndHostileInput) {
    GeometryBuffer g;
    for (int i = 0; i < 5; ++i)
        g.AddPoint(i == 0, Vec2d(static_cast<double>(i), 0.0));
    g.InvertWinding(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g.x_coord(i), 4.0 - i);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    Fgf bad;
    // One ring of four points whose second point has NaN as its y; the structure is otherwise
    // complete, so only that value can cause the refusal.
    bad.I(FdoGeometryType_Polygon).I(0).I(1).I(4).D(0).D(0).D(1).D(nan).D(1).D(1).D(0).D(0);
    EXPECT_FALSE(g.LoadFromAgf(bad.b.data(), static_cast<unsigned>(bad.b.size())));
    // The five points from before are still there: a refused load does not clear the buffer.
    EXPECT_EQ(g.point_count(), 5);
    // Steps of 3 do not line up with the 4- and 8-byte fields, so the data is also cut in the
    // middle of numbers.
    for (size_t cut = 0; cut < bad.b.size(); cut += 3)
        EXPECT_FALSE(g.LoadFromAgf(bad.b.data(), static_cast<unsigned>(cut)));
    EXPECT_FALSE(g.LoadFromAgf(nullptr, 0));
}

} // namespace geometry_buffer_test
