// The extruded selection shapes on a GL context (llvmpipe, 32x32 window): control points,
// polygons, the prism's mesh and its cap, whose area GEOS checks.

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VisualGL.h"
#include "svvisual/Gizmos/ExtrudedPolygonGizmo.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace extruded_gizmo_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::ExtrudedCircleGizmo;
using orv::ExtrudedPolygonGizmo;
using orv::ExtrudedRectangleGizmo;
using orv::VeskGraphicsContext;
using P = orv::Vec<2, float>;
using Polygon = std::vector<P>;

namespace {

struct TestWindow : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 32; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

class ExtrudedGL : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        context.reset(new VeskGraphicsContext);
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        ASSERT_NE(context->Device(), nullptr);
    }
    TestWindow window;
    std::unique_ptr<VeskGraphicsContext> context;
};

// Opens the nodes and the change flag of a shape to the tests.
template <class Base> struct Probe : Base {
    using Base::Base;
    vg::GeometryNode* Fill() const { return this->m_fillNode.Get(); }
    vg::GeometryNode* Outline() const { return this->m_outlineNode.Get(); }
    bool Modified() const { return this->m_modified; }
    void ClearModified() { this->m_modified = false; }
    unsigned Triangles() const { return Fill() ? Fill()->RenderGeometry()->PrimitiveCount() : 0; }
    unsigned Lines() const { return Outline() ? Outline()->RenderGeometry()->PrimitiveCount() : 0; }
    unsigned Children() const { return this->GetGroupNode()->ChildCount(); }
};

void ExpectPolygon(const Polygon& actual, const Polygon& expected, float tolerance = 1e-5f) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i][0], expected[i][0], tolerance) << "point " << i;
        EXPECT_NEAR(actual[i][1], expected[i][1], tolerance) << "point " << i;
    }
}

double TriangleArea(const P& a, const P& b, const P& c) {
    return 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                  (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
}

// The polygon's area as GEOS computes it from its WKT.
double GeosArea(const Polygon& ring) {
    std::ostringstream wkt;
    wkt.precision(9);
    wkt << "POLYGON((";
    for (size_t i = 0; i <= ring.size(); ++i) {
        const P& p = ring[i % ring.size()];
        wkt << (i ? "," : "") << p[0] << " " << p[1];
    }
    wkt << "))";
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
    GEOSGeometry* g = GEOSWKTReader_read_r(h, reader, wkt.str().c_str());
    double area = -1.0;
    if (g) {
        EXPECT_EQ(GEOSisValid_r(h, g), 1) << wkt.str();
        GEOSArea_r(h, g, &area);
        GEOSGeom_destroy_r(h, g);
    }
    GEOSWKTReader_destroy_r(h, reader);
    GEOS_finish_r(h);
    return area;
}

} // namespace

// Simple polygons of either orientation, convex or not, with collinear points: the ear-clipped
// cap covers exactly GEOS's area with n - 2 counter-clockwise triangles.
TEST(EarClipping, CapAreaEqualsTheGeosArea) {
    const std::vector<Polygon> polygons = {
        {P(0, 0), P(4, 0), P(4, 3), P(0, 3)},
        {P(0, 0), P(0, 3), P(4, 3), P(4, 0)}, // clockwise
        {P(0, 0), P(6, 0), P(6, 2), P(2, 2), P(2, 5), P(0, 5)},
        {P(0, 0), P(2, 0), P(4, 0), P(4, 4), P(2, 4), P(0, 4)}, // collinear points
        {P(0, 0), P(10, 0), P(10, 10), P(5, 2), P(0, 10)},
        {P(0, 0), P(0, 10), P(5, 2), P(10, 10), P(10, 0)}, // the same, clockwise
        {P(1000000.0f, 2000000.0f), P(1000050.0f, 2000000.0f), P(1000050.0f, 2000020.0f),
         P(1000025.0f, 2000005.0f), P(1000000.0f, 2000020.0f)},
    };
    // A star of ten points, concave at every inner point.
    Polygon star;
    for (int i = 0; i < 10; ++i) {
        const double a = i * 3.14159265358979 / 5.0, r = i % 2 ? 2.0 : 5.0;
        star.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)));
    }
    std::vector<Polygon> all = polygons;
    all.push_back(star);
    for (const Polygon& ring : all) {
        const std::vector<unsigned> triangles = ExtrudedPolygonGizmo::TriangulatePolygon(ring);
        ASSERT_EQ(triangles.size(), 3 * (ring.size() - 2)) << ring.size() << " points";
        double area = 0.0;
        for (size_t t = 0; t < triangles.size(); t += 3) {
            const double a =
                TriangleArea(ring[triangles[t]], ring[triangles[t + 1]], ring[triangles[t + 2]]);
            EXPECT_GE(a, 0.0) << "triangle " << t / 3;
            area += a;
        }
        const double expected = GeosArea(ring);
        EXPECT_NEAR(area, expected, 1e-6 * expected + 1e-9) << ring.size() << " points";
    }
    EXPECT_TRUE(ExtrudedPolygonGizmo::TriangulatePolygon({P(0, 0), P(1, 1)}).empty());
}

// Two points make only the walls; three clockwise points still get a cap. Reversed copies of
// every triangle are added while the view hides back faces.
TEST_F(ExtrudedGL, PolygonPrismWallsCapAndOutline) {
    Probe<ExtrudedPolygonGizmo> gizmo(context.get(), 0.0, 10.0);
    // Opaque: the reversed copies of a see-through fill are left out (below).
    gizmo.SetFillColor(orv::Vec<4, float>(0.0f, 0.0f, 1.0f, 1.0f));
    gizmo.ClearModified();
    EXPECT_EQ(gizmo.Fill(), nullptr);
    EXPECT_FALSE(gizmo.SelectionID().valid());
    gizmo.AppendControlPoint(P(0, 0));
    gizmo.AppendControlPoint(P(4, 0));
    EXPECT_EQ(gizmo.Triangles(), 2u * 4u); // two walls (one per direction), two triangles each
    EXPECT_EQ(gizmo.Lines(), 6u);
    gizmo.AppendControlPoint(P(0, -3)); // clockwise
    EXPECT_EQ(gizmo.Triangles(), 2u * (6u + 1u));
    EXPECT_EQ(gizmo.Lines(), 9u);
    EXPECT_EQ(gizmo.Children(), 2u);
    EXPECT_FALSE(gizmo.Modified());
    // The cap is at the second height, wound counter-clockwise (each triangle is followed by its
    // reverse, so the seventh is the thirteenth).
    const vd::SimpleMesh& mesh = *gizmo.Fill()->RenderGeometry();
    uint32_t t[3];
    ASSERT_TRUE(mesh.Triangle(12, t));
    for (uint32_t i : t)
        EXPECT_FLOAT_EQ(mesh.Position(i).z, 10.0f);
    const P a(mesh.Position(t[0]).x, mesh.Position(t[0]).y);
    const P b(mesh.Position(t[1]).x, mesh.Position(t[1]).y);
    const P c(mesh.Position(t[2]).x, mesh.Position(t[2]).y);
    EXPECT_NEAR(TriangleArea(a, b, c), 6.0, 1e-6);

    // Showing back faces: no reversed copies.
    orv::VisOptions o = context->getVisOptions();
    o.showBackFaces = true;
    context->setVisOptions(o);
    gizmo.UpdateControlPoint(2, P(0, 3));
    EXPECT_TRUE(gizmo.Modified());
    EXPECT_EQ(gizmo.Triangles(), 7u);
    EXPECT_EQ(gizmo.Children(), 2u);

    // Back faces hidden again, a see-through fill: no reversed copies either, since the gizmo
    // pass draws both sides and the copies would double the fill.
    o.showBackFaces = false;
    context->setVisOptions(o);
    gizmo.SetFillColor(orv::Vec<4, float>(0.0f, 0.0f, 1.0f, 0.4f));
    gizmo.UpdateControlPoint(2, P(0, -3));
    EXPECT_EQ(gizmo.Triangles(), 7u);
}

TEST_F(ExtrudedGL, PolygonControlPoints) {
    Probe<ExtrudedPolygonGizmo> gizmo(context.get(), 5.0, -5.0);
    gizmo.AppendControlPoint(P(0, 0));
    gizmo.AppendControlPoint(P(1, 0));
    gizmo.AppendControlPoint(P(1, 0)); // a double click
    EXPECT_EQ(gizmo.ControlPointCount(), 3u);
    gizmo.AppendControlPoint(P(2, 2)); // refused: the last two coincide
    ExpectPolygon(gizmo.Polygon(), {P(0, 0), P(1, 0), P(1, 0)});

    gizmo.UpdateControlPoint(3, P(9, 9)); // beyond the points: nothing
    EXPECT_FALSE(gizmo.Modified());
    EXPECT_EQ(gizmo.ControlPointCount(), 3u);

    gizmo.UpdateControlPoint(2, P(1, 1));
    gizmo.RemoveLastControlPoint(); // the point before takes the last one's place
    ExpectPolygon(gizmo.Polygon(), {P(0, 0), P(1, 1)});

    const Polygon square = {P(0, 0), P(2, 0), P(2, 2), P(0, 2)};
    gizmo.SetPolygon(orv::IDataArray<const P>(square));
    ExpectPolygon(gizmo.Polygon(), square);
    EXPECT_EQ(gizmo.Triangles(), 8u + 2u); // a see-through fill (the default): no reversed copies

    gizmo.RemoveShape();
    EXPECT_EQ(gizmo.ControlPointCount(), 0u);
    EXPECT_EQ(gizmo.Children(), 2u); // the last nodes stay until the host hides the gizmo
    gizmo.RemoveLastControlPoint();
    EXPECT_EQ(gizmo.ControlPointCount(), 0u);
}

// Circles: segment counts rounded up to multiples of four, counter-clockwise from angle 0, every
// point on the circle.
TEST_F(ExtrudedGL, CirclePolygons) {
    const P m(10, 20);
    const float r = 3.0f;
    Probe<ExtrudedCircleGizmo> circle(context.get(), 0.0, 1.0, m, r);
    EXPECT_EQ(circle.ControlPointCount(), 2u);
    Polygon ring = circle.Polygon();
    ASSERT_EQ(ring.size(), 64u);
    ExpectPolygon({ring[0], ring[16], ring[32], ring[48]},
                  {P(13, 20), P(10, 23), P(7, 20), P(10, 17)});
    double area = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const P& p = ring[i];
        EXPECT_NEAR(std::hypot(p[0] - m[0], p[1] - m[1]), r, 1e-5) << i;
        area += TriangleArea(m, p, ring[(i + 1) % ring.size()]);
    }
    EXPECT_GT(area, 0.0); // counter-clockwise
    EXPECT_NEAR(area, GeosArea(ring), 1e-4);
    // Walls and the fan cap (the default fill is see-through: no reversed copies); both rims and
    // the axis in the outline.
    EXPECT_EQ(circle.Triangles(), 3u * 64u);
    EXPECT_EQ(circle.Lines(), 2u * 64u + 1u);

    circle.SetSegementNumber(10);
    ring = circle.Polygon();
    ASSERT_EQ(ring.size(), 12u);
    for (size_t i = 0; i < ring.size(); ++i) {
        const double angle = std::atan2(ring[i][1] - m[1], ring[i][0] - m[0]);
        const double expected = i * 3.14159265358979 / 6.0;
        EXPECT_NEAR(std::remainder(angle - expected, 2 * 3.14159265358979), 0.0, 1e-5) << i;
    }
}

TEST_F(ExtrudedGL, CircleControlPoints) {
    Probe<ExtrudedCircleGizmo> circle(context.get(), 0.0, 1.0);
    EXPECT_EQ(circle.ControlPointCount(), 0u);
    EXPECT_EQ(circle.Midpoint()[0], std::numeric_limits<float>::infinity());
    circle.AppendControlPoint(P(1, 1));
    ExpectPolygon(circle.Polygon(), {P(1, 1)});
    circle.AppendControlPoint(P(4, 5));
    EXPECT_EQ(circle.ControlPointCount(), 2u);
    EXPECT_FLOAT_EQ(circle.Radius(), 5.0f);
    EXPECT_EQ(circle.Polygon().size(), 64u);

    // Moving the midpoint moves the whole circle and keeps the radius.
    const Polygon before = circle.Polygon();
    circle.UpdateControlPoint(0, P(2, 3));
    Polygon moved = circle.Polygon();
    for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_NEAR(moved[i][0], before[i][0] + 1, 1e-5);
        EXPECT_NEAR(moved[i][1], before[i][1] + 2, 1e-5);
    }
    EXPECT_FLOAT_EQ(circle.Radius(), 5.0f);
    circle.UpdateControlPoint(1, P(2, 5));
    EXPECT_FLOAT_EQ(circle.Radius(), 2.0f);
    circle.UpdateControlPoint(2, P(100, 100));
    EXPECT_FLOAT_EQ(circle.Radius(), 2.0f);

    circle.RemoveLastControlPoint();
    EXPECT_EQ(circle.ControlPointCount(), 1u);
    EXPECT_EQ(circle.Midpoint(), P(2, 5));
    EXPECT_FLOAT_EQ(circle.Radius(), 0.0f);
    ExpectPolygon(circle.Polygon(), {P(2, 5)});
    circle.RemoveShape();
    EXPECT_EQ(circle.ControlPointCount(), 0u);
    EXPECT_TRUE(circle.Polygon().empty());
}

TEST_F(ExtrudedGL, RectanglePolygons) {
    Probe<ExtrudedRectangleGizmo> rect(context.get(), 0.0, 1.0, P(0, 0), P(2, 0), P(1, 1));
    ExpectPolygon(rect.Polygon(), {P(0, 0), P(1, 0), P(1, 1), P(0, 1)});
    EXPECT_EQ(rect.ControlPointCount(), 3u);
    // A turned rectangle: its first side along AB, C the opposite corner.
    rect.UpdateControlPoint(1, P(3, 4));
    rect.UpdateControlPoint(2, P(-1, 7));
    ExpectPolygon(rect.Polygon(), {P(0, 0), P(3, 4), P(-1, 7), P(-4, 3)});
    EXPECT_EQ(rect.Triangles(), 8u + 2u); // the default fill is see-through: no reversed copies

    // B on A: no direction for a side; a degenerate band [A, B] and no undefined points.
    rect.UpdateControlPoint(1, P(0, 0));
    ExpectPolygon(rect.Polygon(), {P(0, 0), P(0, 0)});
    for (const P& p : rect.Polygon())
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    const vd::SimpleMesh& mesh = *rect.Fill()->RenderGeometry();
    for (unsigned v = 0; v < mesh.VertexCount(); ++v)
        EXPECT_TRUE(std::isfinite(mesh.Position(v).x) && std::isfinite(mesh.Position(v).y));
    rect.UpdateControlPoint(3, P(5, 5)); // no such point
    ExpectPolygon(rect.Polygon(), {P(0, 0), P(0, 0)});
}

TEST_F(ExtrudedGL, RectangleControlPoints) {
    Probe<ExtrudedRectangleGizmo> rect(context.get(), 0.0, 1.0);
    rect.AppendControlPoint(P(1, 1));
    EXPECT_TRUE(rect.Modified());
    ExpectPolygon(rect.Polygon(), {P(1, 1)});
    rect.AppendControlPoint(P(1, 1));
    rect.AppendControlPoint(P(5, 5)); // refused while A equals B
    EXPECT_EQ(rect.ControlPointCount(), 2u);
    ExpectPolygon(rect.Polygon(), {P(1, 1), P(1, 1)});

    rect.UpdateControlPoint(1, P(3, 1));
    rect.AppendControlPoint(P(2, 2));
    EXPECT_EQ(rect.ControlPointCount(), 3u);
    ExpectPolygon(rect.Polygon(), {P(1, 1), P(2, 1), P(2, 2), P(1, 2)});
    rect.AppendControlPoint(P(2, 4)); // replaces C
    EXPECT_EQ(rect.ControlPointCount(), 3u);
    ExpectPolygon(rect.Polygon(), {P(1, 1), P(2, 1), P(2, 4), P(1, 4)});

    rect.RemoveLastControlPoint(); // B takes C's place
    EXPECT_EQ(rect.ControlPointCount(), 2u);
    ExpectPolygon(rect.Polygon(), {P(1, 1), P(2, 4)});
    rect.RemoveLastControlPoint(); // A takes B's place
    EXPECT_EQ(rect.ControlPointCount(), 1u);
    ExpectPolygon(rect.Polygon(), {P(2, 4)});
    rect.RemoveLastControlPoint();
    EXPECT_EQ(rect.ControlPointCount(), 1u);
    rect.RemoveShape();
    EXPECT_EQ(rect.ControlPointCount(), 0u);
    EXPECT_TRUE(rect.Polygon().empty());
}

// The prism is drawn by the gizmo pass once shown: an opaque green square under the initial eye
// colours the middle of the frame.
TEST_F(ExtrudedGL, ShownPrismIsDrawn) {
    ExtrudedPolygonGizmo prism(context.get(), 480.0, 500.0);
    prism.SetFillColor(orv::Vec<4, float>(0.0f, 1.0f, 0.0f, 1.0f));
    for (const P& p : {P(470, 470), P(530, 470), P(530, 530), P(470, 530)})
        prism.AppendControlPoint(p);
    prism.Show();
    context->Render();
    const std::vector<uint32_t> px = visualtest::ReadPixels(context->WindowColorTarget());
    ASSERT_EQ(px.size(), 32u * 32u);
    EXPECT_EQ(px[16 * 32 + 16], 0xFF00FF00u);
}

// The region a user draws over the town is see-through: seen from above through a blue prism
// at the region tool's fill (alpha 0.4), what lies under it (here a red frame) keeps more than a
// third of its red, and the region's blue shows too. Pixels read back as 0xAABBGGRR.
TEST_F(ExtrudedGL, ATranslucentPrismLetsWhatIsUnderItShowThrough) {
    context->setClearColor(Vesk::vec4<float>(1.0f, 0.0f, 0.0f, 1.0f));
    context->Render();
    const std::vector<uint32_t> empty = visualtest::ReadPixels(context->WindowColorTarget());
    ASSERT_EQ(empty.size(), 32u * 32u);
    ASSERT_EQ(empty[16 * 32 + 16] & 0xFFFFFFu, 0x0000FFu) << std::hex << empty[16 * 32 + 16];
    ExtrudedPolygonGizmo region(context.get(), 470.0, 500.0);
    region.SetFillColor(orv::Vec<4, float>(0.0f, 0.0f, 1.0f, 0.4f));
    for (const P& p : {P(460, 460), P(540, 460), P(540, 540), P(460, 540)})
        region.AppendControlPoint(p);
    region.Show();
    context->Render();
    const std::vector<uint32_t> px = visualtest::ReadPixels(context->WindowColorTarget());
    ASSERT_EQ(px.size(), 32u * 32u);
    const uint32_t middle = px[16 * 32 + 16];
    const int red = int(middle & 0xFF), blue = int((middle >> 16) & 0xFF);
    EXPECT_GT(red, 255 / 3) << std::hex << middle;
    EXPECT_GT(blue, 255 / 3) << std::hex << middle;
}

} // namespace extruded_gizmo_test
