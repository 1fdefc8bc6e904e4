// The rubber band and the mover's handles on a GL context (llvmpipe, 32x32 window).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VisualGL.h"
#include "svvisual/Gizmos/HandleGizmos.h"
#include "svvisual/Gizmos/RectGizmo.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVSolidEffect.h"

namespace handle_gizmos_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::AxisGizmo;
using orv::ObjectInfo;
using orv::RectGizmo;
using orv::TriadGizmo;
using orv::VeskGraphicsContext;
using Vesk::Objects::AutoPtr;
using V2 = orv::Vec<2, float>;
using V3 = orv::Vec<3, float>;
using V4 = orv::Vec<4, float>;
using VV = Vesk::vec3<float>;

namespace {

// A window of fixed 32x32 size without a native surface. Repaint requests go nowhere, so a test
// sees a new frame only after it calls Render on the context itself.
struct TestWindow : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 32; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

// Gives each test a new context on its own window. GoogleTest builds a new fixture object per
// test, so gizmos and colours left in one context do not reach the next test.
class HandleGL : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        context.reset(new VeskGraphicsContext);
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // context without checking for a device again.
        ASSERT_NE(context->Device(), nullptr);
    }
    // Declared before the context, which receives its address in Initialize. Members are destroyed
    // in reverse order, so the window outlives the context.
    TestWindow window;
    std::unique_ptr<VeskGraphicsContext> context;
};

// Yields null when the child is not a geometry node, so a caller has to check the result before it
// goes on to the mesh or the effect.
vg::GeometryNode* Child(vg::GroupNode* group, unsigned i) {
    return dynamic_cast<vg::GeometryNode*>(group->Child(i));
}

// Yields null for an effect that is not the solid one; the colour and opacity checks rest on the
// band using that effect for both of its nodes.
orv::ORVSolidEffectInstance* Solid(vg::GeometryNode* node) {
    return dynamic_cast<orv::ORVSolidEffectInstance*>(node->EffectInst());
}

// Gives access to the group node of a 3D gizmo.
struct TriadProbe : TriadGizmo {
    using TriadGizmo::TriadGizmo;
    vg::GroupNode* Group() const { return GetGroupNode(); }
};

} // namespace

TEST_F(HandleGL, NewRubberBandIsBlackWithAHalfTransparentFill) {
    RectGizmo band(context.get());
    EXPECT_EQ(band.Color(), V4(0.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(band.Position(), V3(0.0f));
    vg::GroupNode* group = band.GetGroupNode();
    ASSERT_EQ(group->ChildCount(), 2u);
    vg::GeometryNode* outline = Child(group, 0);
    vg::GeometryNode* fill = Child(group, 1);
    ASSERT_TRUE(outline && fill);
    EXPECT_EQ(outline->RenderGeometry()->PrimitiveType(), Vesk::Objects::eLineStrip);
    // Five indices in a line strip give four segments, enough to run round the four corners and
    // return to the first.
    EXPECT_EQ(outline->RenderGeometry()->IndexBuffer()->IndexCount(), 5u);
    EXPECT_EQ(fill->RenderGeometry()->PrimitiveCount(), 4u);
    EXPECT_TRUE(Solid(outline)->Color() == VV(0, 0, 0));
    EXPECT_TRUE(Solid(fill)->Color() == VV(0, 0, 0));
    EXPECT_FLOAT_EQ(Solid(fill)->Opacity(), 0.5f);

    // The fourth component is transparency, not opacity: 0.25 must come out as 1 - 0.25 = 0.75.
    // The default of 0.5 reads the same both ways, so this second colour is what tells them apart.
    band.SetColor(V4(1.0f, 0.5f, 0.0f, 0.25f));
    EXPECT_TRUE(Solid(outline)->Color() == VV(1.0f, 0.5f, 0.0f));
    EXPECT_TRUE(Solid(fill)->Color() == VV(1.0f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(Solid(fill)->Opacity(), 0.75f);
}

// Dragged up and to the left the size is negative; the band still hits inside and on its edges.
TEST_F(HandleGL, RubberBandDraggedBackwardsHitsInsideAndOnItsEdges) {
    RectGizmo band(context.get());
    band.SetPositionStart(V2(50.0f, 40.0f));
    band.SetPositionEnd(V2(10.0f, 20.0f));
    EXPECT_EQ(band.PositionStart(), V2(50.0f, 40.0f));
    EXPECT_EQ(band.PositionEnd(), V2(10.0f, 20.0f));
    // The size is end minus start and keeps its sign: 10 - 50 = -40 and 20 - 40 = -20.
    EXPECT_FLOAT_EQ(band.Size()[0], -40.0f);
    EXPECT_FLOAT_EQ(band.Size()[1], -20.0f);
    // The band covers x 10 to 50 and y 20 to 40, borders included. Both dragged corners and a
    // point on the left edge hit. Each miss breaks a single bound: 51 > 50, 19 < 20, 9.9 < 10 and
    // 40.1 > 40.
    struct Case {
        V2 p;
        bool hit;
    } cases[] = {{V2(30, 30), true},    {V2(10, 20), true},    {V2(50, 40), true},
                 {V2(10, 35), true},    {V2(51, 30), false},   {V2(30, 19), false},
                 {V2(9.9f, 30), false}, {V2(30, 40.1f), false}};
    for (const Case& c : cases)
        EXPECT_EQ(band.Hit(c.p), c.hit) << c.p[0] << "," << c.p[1];
    // The node's matrix stretches the unit square over the band.
    const VV corner =
        band.GetRenderNode()->WorldMatrix()->Matrix().TransformPoint(VV(1.0f, 1.0f, 0.0f));
    // The far corner of the unit square lands on the end point, not on the larger coordinates: 50
    // + 1 * -40 = 10 and 40 + 1 * -20 = 20.
    EXPECT_FLOAT_EQ(corner.x, 10.0f);
    EXPECT_FLOAT_EQ(corner.y, 20.0f);
}

// Shown over the whole view with an opaque fill, the band colours the frame.
TEST_F(HandleGL, ShownRubberBandIsDrawnOverTheScene) {
    RectGizmo band(context.get());
    // Zero transparency makes the fill opaque, so nothing of the background mixes in and the pixel
    // can be compared exactly.
    band.SetColor(V4(1.0f, 0.0f, 0.0f, 0.0f));
    // From -4 to 40 the band reaches past all four sides of the 32 pixel view, which keeps its
    // outline away from the pixel that is read.
    band.SetPositionStart(V2(-4.0f, -4.0f));
    band.SetPositionEnd(V2(40.0f, 40.0f));
    band.Show();
    context->Render();
    const std::vector<uint32_t> px = visualtest::ReadPixels(context->WindowColorTarget());
    ASSERT_EQ(px.size(), 32u * 32u);
    // Row 16, column 16 of a row-major image. Red is the lowest byte and alpha the highest, so
    // 0xFF0000FF is opaque red.
    EXPECT_EQ(px[16 * 32 + 16], 0xFF0000FFu);
    band.Hide();
    context->Render();
    // Hiding shows only in the next frame, hence the second Render. The test sets no background
    // colour, so it only checks that the pixel is no longer red.
    EXPECT_NE(visualtest::ReadPixels(context->WindowColorTarget())[16 * 32 + 16], 0xFF0000FFu);
}

TEST_F(HandleGL, AxisDefaultsAndDirections) {
    struct Case {
        AxisGizmo::AxisType type;
        V3 direction;
        V4 color;
    } defaults[] = {{AxisGizmo::XAxis, V3(1, 0, 0), V4(1.0f, 0.25f, 0.0f, 1.0f)},
                    {AxisGizmo::YAxis, V3(0, 1, 0), V4(0, 1, 0, 1)},
                    {AxisGizmo::ZAxis, V3(0, 0, 1), V4(0, 0, 1, 1)},
                    {AxisGizmo::OtherAxis, V3(1, 1, 1), V4(0.6f, 0.6f, 0.6f, 1.0f)}};
    for (const Case& c : defaults) {
        AxisGizmo axis(context.get(), c.type, V3(1, 2, 3), V3(0.0f));
        EXPECT_EQ(axis.axisType(), c.type);
        EXPECT_EQ(axis.axisDirection(), c.direction);
        EXPECT_EQ(axis.color(), c.color);
        // With a zero last argument the handle sits one direction vector away from the given
        // position: for the X axis (1, 2, 3) + (1, 0, 0) = (2, 2, 3), for the other axis (2, 3,
        // 4).
        EXPECT_EQ(axis.handlePosition(), V3(1, 2, 3) + c.direction);
        EXPECT_EQ(axis.SelectionID().classID(), orv::ObjectInfoManager::GizmoClassID);
        EXPECT_TRUE(axis.hit(axis.SelectionID()));
    }

    AxisGizmo axis(context.get(), AxisGizmo::XAxis, V3(0.0f), V3(0.0f));
    // The type follows from an exact match with a positive unit axis. (0, 0, 2) is parallel to Z
    // and (-1, 0, 0) to X, yet both count as OtherAxis, and the direction is kept as given,
    // without normalising.
    struct Direction {
        V3 d;
        AxisGizmo::AxisType type;
    } directions[] = {{V3(0, 0, 1), AxisGizmo::ZAxis},      {V3(0, 0, 2), AxisGizmo::OtherAxis},
                      {V3(0, 1, 0), AxisGizmo::YAxis},      {V3(1, 0, 0), AxisGizmo::XAxis},
                      {V3(-1, 0, 0), AxisGizmo::OtherAxis}, {V3(1, 1, 1), AxisGizmo::OtherAxis}};
    for (const Direction& c : directions) {
        axis.setAxisDirection(c.d);
        EXPECT_EQ(axis.axisType(), c.type);
        EXPECT_EQ(axis.axisDirection(), c.d);
    }
    axis.setColor(V4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(axis.color(), V4(0.1f, 0.2f, 0.3f, 1.0f));
}

// The arrow of a Z axis from (1, 1, 0): a shaft to z = 1.8 and a head whose tip is at 2.7.
TEST_F(HandleGL, ArrowShaftAndHeadReachTheirLengths) {
    AxisGizmo axis(context.get(), AxisGizmo::ZAxis, V3(0.0f), V3(1.0f, 1.0f, 0.0f));
    vg::GroupNode* group = static_cast<vg::GroupNode*>(axis.GetRenderNode());
    ASSERT_EQ(group->ChildCount(), 2u);
    const Vesk::Objects::SBox3 shaft = group->Child(0)->WorldBox();
    const Vesk::Objects::SBox3 head = group->Child(1)->WorldBox();
    EXPECT_NEAR(shaft.Min().z, 0.0f, 1e-5f);
    EXPECT_NEAR(shaft.Max().z, 1.8f, 1e-5f);
    // The ring starts at angle 0: the shaft reaches its full radius towards +x.
    EXPECT_NEAR(shaft.Max().x, 1.0875f, 1e-5f);
    // The head starts where the shaft ends, without gap or overlap, and is 2.7 - 1.8 = 0.9 long.
    // Its radius is 1.25 - 1 = 0.25.
    EXPECT_NEAR(head.Min().z, 1.8f, 1e-5f);
    EXPECT_NEAR(head.Max().z, 2.7f, 1e-5f);
    EXPECT_NEAR(head.Max().x, 1.25f, 1e-4f);
}

// Which part a picked identity belongs to, by mask.
TEST_F(HandleGL, TriadHitPartTable) {
    TriadProbe triad(context.get(),
                     TriadGizmo::TriadParts(TriadGizmo::XAxisPart | TriadGizmo::ZAxisPart),
                     V3(5, 5, 0));
    ASSERT_NE(triad.part(TriadGizmo::XAxisPart), nullptr);
    ASSERT_NE(triad.part(TriadGizmo::ZAxisPart), nullptr);
    EXPECT_EQ(triad.part(TriadGizmo::YAxisPart), nullptr);
    EXPECT_EQ(triad.part(TriadGizmo::PlaneHandlePart), nullptr);
    // The value 3 joins two part bits. A lookup needs exactly one part, so the result is null
    // although the X part, bit 2, exists.
    EXPECT_EQ(triad.part(TriadGizmo::TriadParts(3)), nullptr);
    EXPECT_EQ(triad.parts(), TriadGizmo::XAxisPart | TriadGizmo::ZAxisPart);
    // Parts left out of the mask get no child node, not even an empty one.
    EXPECT_EQ(triad.Group()->ChildCount(), 2u);

    const ObjectInfo x = triad.part(TriadGizmo::XAxisPart)->SelectionID();
    const ObjectInfo z = triad.part(TriadGizmo::ZAxisPart)->SelectionID();
    ASSERT_NE(x, z);
    ASSERT_NE(z, triad.SelectionID());
    ObjectInfo foreign = z;
    foreign.setClassID(7); // same feature id, another class
    // A part is reported when the identity is its own and its bit is in the mask. So z gives 8
    // under 0xFFFF or 8 but 0 under 2, and x gives 0 under 8. The triad's own identity and a
    // default one belong to no part.
    struct Case {
        ObjectInfo info;
        int mask;
        int expected;
    } cases[] = {
        {z, 0xFFFF, 8},
        {z, 2, 0},
        {z, 8, 8},
        {x, 0xFFFF, 2},
        {x, 8, 0},
        {triad.SelectionID(), 0xFFFF, 0},
        {ObjectInfo(), 0xFFFF, 0},
        {foreign, 0xFFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triad.hitPart(c.info, TriadGizmo::TriadParts(c.mask)), c.expected)
            << c.info.classID() << "/" << c.info.featureID() << " mask " << c.mask;
    EXPECT_TRUE(triad.hit(z));
    EXPECT_FALSE(triad.hit(triad.SelectionID()));
    EXPECT_FALSE(triad.hit(foreign));
}

// Every part: the square beside the object, lifted, its frame beyond its far edges.
TEST_F(HandleGL, TriadWithAllPartsPlacesThePlaneHandle) {
    TriadProbe triad(context.get(), TriadGizmo::TriadParts(15), V3(0.0f));
    ASSERT_EQ(triad.Group()->ChildCount(), 4u);
    // The plane handle comes first among the children, before the three axes; the loop below
    // compares node by node.
    const TriadGizmo::TriadParts order[] = {TriadGizmo::PlaneHandlePart, TriadGizmo::XAxisPart,
                                            TriadGizmo::YAxisPart, TriadGizmo::ZAxisPart};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(triad.Group()->Child(i), triad.part(order[i])->GetRenderNode()) << i;
    auto* plane =
        static_cast<vg::GroupNode*>(triad.part(TriadGizmo::PlaneHandlePart)->GetRenderNode());
    ASSERT_EQ(plane->ChildCount(), 3u);
    // The square is 1.5 wide, lies on the negative side of x and y at a distance of 0.125 from the
    // origin, and is flat at z = 0.125.
    EXPECT_TRUE(plane->Child(0)->WorldBox() ==
                Vesk::Objects::SBox3(VV(-1.625f, -1.625f, 0.125f), VV(-0.125f, -0.125f, 0.125f)));
    const Vesk::Objects::SBox3 line1 = plane->Child(1)->WorldBox();
    // The frame line lies 0.05 outside the square's edge: -0.125 + 0.05 = -0.075. Along x it
    // starts flush with the square at -1.625 and runs on to the same -0.075.
    EXPECT_NEAR(line1.Min().y, -0.075f, 1e-5f);
    EXPECT_NEAR(line1.Max().x, -0.075f, 1e-5f);
    EXPECT_NEAR(line1.Min().x, -1.625f, 1e-5f);
    // Parts are identities of their own.
    std::vector<ObjectInfo> ids;
    for (TriadGizmo::TriadParts p : order)
        ids.push_back(triad.part(p)->SelectionID());
    // Each identity must lead back to its own part under the full mask; two parts sharing an
    // identity would fail here.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(triad.hitPart(ids[i], TriadGizmo::AllParts), order[i]);
}

// 2D gizmos live in view pixels from the top-left corner, y downwards: a band over the top-left
// quarter colours that quarter alone, and docking to the bottom right moves it there.
TEST_F(HandleGL, RubberBandIsPlacedInViewPixelsFromTheTopLeft) {
    RectGizmo band(context.get());
    band.SetColor(V4(1.0f, 0.0f, 0.0f, 0.0f));
    band.SetPositionStart(V2(0.0f, 0.0f));
    band.SetPositionEnd(V2(16.0f, 16.0f));
    band.Show();
    context->Render();
    std::vector<uint32_t> px = visualtest::ReadPixels(context->WindowColorTarget());
    ASSERT_EQ(px.size(), 32u * 32u);
    const uint32_t red = 0xFF0000FFu;
    // The samples lie in the middle region of each quarter, well away from the band's border at
    // 16, so the outline and edge rounding cannot decide the result. The index is row * 32 +
    // column.
    EXPECT_EQ(px[4 * 32 + 4], red);
    EXPECT_NE(px[4 * 32 + 28], red);
    EXPECT_NE(px[28 * 32 + 4], red);
    EXPECT_NE(px[28 * 32 + 28], red);

    band.SetDock(10);
    // Docked to the far corner the 16 pixel band starts at 32 - 16 = 16 on both axes. The position
    // is already up to date before the next Render.
    EXPECT_EQ(band.Position(), V3(16.0f, 16.0f, 0.0f));
    context->Render();
    px = visualtest::ReadPixels(context->WindowColorTarget());
    EXPECT_NE(px[4 * 32 + 4], red);
    EXPECT_EQ(px[28 * 32 + 28], red);
}

} // namespace handle_gizmos_test
