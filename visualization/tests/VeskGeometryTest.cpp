// Gizmo shapes on the GL device (llvmpipe): vertex and triangle counts, placement of the nodes
// and their effects, and the shared resources of a view.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "VisualGL.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"

namespace vesk_geometry_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::VeskGeometry;
using orv::VeskGraphicsContext;
using Vesk::Objects::AutoPtr;
using V3 = orv::Vec<3, float>;
using V4 = orv::Vec<4, float>;
using VV = Vesk::vec3<float>;

namespace {

constexpr float kPi = 3.14159265358979f;

// A stand-alone window without a native surface. The pixel test at the end relies on the 32 by 32
// size when it picks the centre of the frame.
struct TestWindow : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 32; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

class GizmoShapesGL : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        context.reset(new VeskGraphicsContext);
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        ASSERT_NE(context->Device(), nullptr);
    }
    vd::AVirtualDevice& device() { return *context->Device(); }
    // Declared before the context, which is given its address, so that it is destroyed after it.
    TestWindow window;
    std::unique_ptr<VeskGraphicsContext> context;
};

// The cast is unchecked: the node must be a GeometryNode. The callers keep the node alive while
// they use the mesh.
vd::SimpleMesh* MeshOf(vg::ARenderNode* node) {
    return static_cast<vg::GeometryNode*>(node)->RenderGeometry();
}

VV Normal(const vd::SimpleMesh& mesh, unsigned vertex) {
    const vd::AVertexBuffer& vb = *mesh.VertexBuffer();
    const int field = vb.Format().FindField(vd::eUsageNormal);
    EXPECT_GE(field, 0);
    const std::vector<uint32_t> words = vb.CopyData();
    // CopyData returns 32-bit words, and stride and offset are counted in words too, so they can
    // be added to a float pointer directly. With a stride of 6 and an offset of 3, the normal of
    // vertex 2 starts at word 15.
    const float* p = reinterpret_cast<const float*>(words.data()) + vertex * vb.Stride() +
                     vb.Format().Field(unsigned(field)).offset;
    return VV(p[0], p[1], p[2]);
}

void ExpectNear(const VV& a, const VV& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Only for nodes that have a world matrix. Cylinders and torus arcs have none, so their vertices
// are read straight from the mesh.
VV Placed(vg::ARenderNode* node, const VV& p) {
    return node->WorldMatrix()->Matrix().TransformPoint(p);
}

} // namespace

// Vertex and triangle counts of every shape at a few segment counts; degenerate counts give
// fewer triangles, never a crash.
TEST_F(GizmoShapesGL, GeometryCounts) {
    // For n segments a cone has 3n vertices and 2(n-1) + (n-2) triangles, a cylinder 4n and 2(n-1)
    // + 2(n-2), a torus arc n * n and 2(n-1)(n-1). A cone of 10 thus has 30 vertices and 18 + 8 =
    // 26 triangles. With one segment the count stays at 0 where the formula for the cone would go
    // negative. The cube takes no segment count; its 0 is unused.
    struct Case {
        const char* shape;
        int segments;
        unsigned vertices, triangles;
    } cases[] = {
        {"cube", 0, 24, 12},    {"cone", 10, 30, 26},  {"cone", 3, 9, 5},
        {"cone", 2, 6, 2},      {"cone", 1, 3, 0},     {"cylinder", 10, 40, 34},
        {"cylinder", 3, 12, 6}, {"cylinder", 2, 8, 2}, {"torus", 10, 100, 162},
        {"torus", 2, 4, 2},     {"torus", 1, 1, 0},
    };
    for (const Case& c : cases) {
        AutoPtr<vd::SimpleMesh> mesh;
        AutoPtr<vg::ARenderNode> node;
        const std::string shape = c.shape;
        if (shape == "cube")
            mesh = VeskGeometry::CreateCubeMesh(device());
        else if (shape == "cone")
            mesh = VeskGeometry::CreateConeMesh(device(), c.segments);
        else if (shape == "cylinder")
            node = VeskGeometry::CreateCylinderNode(device(), V3(0.0f), V3(0.0f, 0.0f, 1.0f), 0.5f,
                                                    V4(1.0f), c.segments);
        else
            node = VeskGeometry::CreateTorusArc(device(), V4(1.0f), 2.0f, 0.25f, 0.0f, kPi / 2,
                                                c.segments);
        // Cubes and cones are created as bare meshes and leave the node null. Cylinders and torus
        // arcs exist only as nodes, so their mesh is fetched from there.
        if (node)
            mesh = MeshOf(node.Get());
        ASSERT_TRUE(mesh) << c.shape;
        EXPECT_EQ(mesh->PrimitiveType(), Vesk::Objects::eTriangleList);
        EXPECT_EQ(mesh->VertexCount(), c.vertices) << c.shape << " " << c.segments;
        EXPECT_EQ(mesh->PrimitiveCount(), c.triangles) << c.shape << " " << c.segments;
    }
}

TEST_F(GizmoShapesGL, CubeAndConeMeshLayout) {
    AutoPtr<vd::SimpleMesh> cube(VeskGeometry::CreateCubeMesh(device()));
    EXPECT_TRUE(cube->ModelBox() == Vesk::Objects::SBox3(VV(0, 0, 0), VV(1, 1, 1)));
    // The first face is split along the diagonal from vertex 0 to vertex 2.
    uint32_t t[3];
    ASSERT_TRUE(cube->Triangle(0, t));
    EXPECT_EQ(std::vector<uint32_t>(t, t + 3), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_TRUE(cube->Triangle(1, t));
    EXPECT_EQ(std::vector<uint32_t>(t, t + 3), (std::vector<uint32_t>{0, 2, 3}));
    // All four corners of a face carry that face's normal. Corners are therefore not shared
    // between faces, which is why the cube has 24 vertices and not 8.
    for (unsigned v = 0; v < 4; ++v)
        ExpectNear(Normal(*cube, v), VV(0, 0, -1));
    ExpectNear(cube->Position(2), VV(1, 1, 0));
    ExpectNear(Normal(*cube, 23), VV(0, 1, 0));

    // The side is checked as pairs of a rim vertex and an apex: 2 is the rim after one step, 3 the
    // apex, and 18 the rim after nine steps, 360 degrees, which meets vertex 0 again. The base
    // disc has its own vertices from 20 on, since its normal points down.
    AutoPtr<vd::SimpleMesh> cone(VeskGeometry::CreateConeMesh(device(), 10));
    // Nine steps of 40 degrees close the ring.
    ExpectNear(cone->Position(2), VV(std::cos(40 * kPi / 180), std::sin(40 * kPi / 180), 0));
    ExpectNear(cone->Position(3), VV(0, 0, 1));
    ExpectNear(cone->Position(18), cone->Position(0));
    ExpectNear(Normal(*cone, 20), VV(0, 0, -1));
    EXPECT_TRUE(cone->ModelBox().Contains(VV(0, 0, 1)));
}

// Boxes scale then move; cones and cylinders turn +Z onto their direction, straight down too.
TEST_F(GizmoShapesGL, NodesReachTheirEndPoints) {
    AutoPtr<vg::ARenderNode> cube(
        VeskGeometry::CreateCubeNode(context.get(), V3(1, 1, 1), V3(2, 1, 0.5f), V4(1, 0, 0, 1)));
    // The unit cube is scaled by (2, 1, 0.5) and then moved by (1, 1, 1), which puts the far
    // corner at (3, 2, 1.5). Moving first would scale the offset as well.
    EXPECT_TRUE(cube->WorldBox() == Vesk::Objects::SBox3(VV(1, 1, 1), VV(3, 2, 1.5f)));
    EXPECT_EQ(MeshOf(cube.Get()), context->GetCubeMesh());

    AutoPtr<vg::ARenderNode> upright(
        VeskGeometry::CreateConeNode(context.get(), V3(0.0f), V3(0, 0, 2), 0.25f, V4(1.0f), 10));
    // The direction is already +Z, so no turn is mixed in and the diagonal shows the plain scale:
    // the radius in x and y, the length in z.
    const Vesk::Objects::ADevMatrix& m = upright->WorldMatrix()->Matrix();
    EXPECT_FLOAT_EQ(m.m[0][0], 0.25f);
    EXPECT_FLOAT_EQ(m.m[1][1], 0.25f);
    EXPECT_FLOAT_EQ(m.m[2][2], 2.0f);
    EXPECT_FLOAT_EQ(m.m[0][1], 0.0f);

    struct Case {
        V3 base, tip;
    } cones[] = {{V3(0.0f), V3(1, 0, 0)},
                 {V3(1, 2, 3), V3(1, 2, 1)}, // straight down
                 {V3(0.0f), V3(0, -3, 0)},
                 {V3(5, 5, 5), V3(4, 6, 3)}};
    // The second case is the delicate one: its direction (0, 0, -2) is opposite to +Z, where the
    // cross product of the two is zero and yields no axis to turn about. The last case has a
    // direction with no zero component.
    for (const Case& c : cones) {
        AutoPtr<vg::ARenderNode> cone(
            VeskGeometry::CreateConeNode(context.get(), c.base, c.tip, 0.5f, V4(1.0f), 10));
        // In the unit cone the apex is (0, 0, 1) and the middle of the base is the origin, so
        // these two points must land on the tip and the base.
        ExpectNear(Placed(cone.Get(), VV(0, 0, 1)), VV(c.tip[0], c.tip[1], c.tip[2]));
        ExpectNear(Placed(cone.Get(), VV(0, 0, 0)), VV(c.base[0], c.base[1], c.base[2]));
        // The base circle keeps its radius around the base.
        const VV rim = Placed(cone.Get(), VV(1, 0, 0)) - VV(c.base[0], c.base[1], c.base[2]);
        // The length of the cone must not leak into its radius: a cone 3 long still has a rim 0.5
        // from its base.
        EXPECT_NEAR(rim.Length(), 0.5f, 1e-5f);

        const int n = 10;
        AutoPtr<vg::ARenderNode> cylinder(
            VeskGeometry::CreateCylinderNode(device(), c.base, c.tip, 0.2f, V4(1.0f), n));
        // The vertices are already at their final place, so positions can be compared with base
        // and tip without a transform.
        EXPECT_EQ(cylinder->WorldMatrix(), nullptr);
        const vd::SimpleMesh& mesh = *MeshOf(cylinder.Get());
        // The second half of the 40 vertices holds pairs, bottom before top: 20 and 21 for the
        // first step, 38 and 39 for the last. Each must lie one radius from the centre of its own
        // end.
        for (int i = 0; i < n; ++i) {
            const VV top = mesh.Position(2 * n + 2 * i + 1) - VV(c.tip[0], c.tip[1], c.tip[2]);
            const VV bottom = mesh.Position(2 * n + 2 * i) - VV(c.base[0], c.base[1], c.base[2]);
            EXPECT_NEAR(top.Length(), 0.2f, 1e-5f) << i;
            EXPECT_NEAR(bottom.Length(), 0.2f, 1e-5f) << i;
        }
    }
}

// A downward cone's apex is below its base, as drawn: its world box lies under the base.
TEST_F(GizmoShapesGL, DownwardConePointsDown) {
    AutoPtr<vg::ARenderNode> cone(VeskGeometry::CreateConeNode(context.get(), V3(0, 0, 0),
                                                               V3(0, 0, -2), 0.25f, V4(1.0f), 10));
    const Vesk::Objects::SBox3 box = cone->WorldBox();
    // The turn goes through rounded arithmetic, so the limits are compared with a tolerance and
    // not for equality.
    EXPECT_NEAR(box.Min().z, -2.0f, 1e-5f);
    EXPECT_NEAR(box.Max().z, 0.0f, 1e-5f);
}

TEST_F(GizmoShapesGL, TorusArcStartsInThePlaneYZeroAndPointsOutwards) {
    const int n = 10;
    AutoPtr<vg::ARenderNode> torus(
        VeskGeometry::CreateTorusArc(device(), V4(0, 0, 1, 1), 2.0f, 0.25f, 0.0f, kPi / 2, n));
    // Vertices are numbered ring by ring, n to a ring. The first ring is 0 to 9, and (n - 1) * n =
    // 90 is the first vertex of the last one, at the end angle of 90 degrees.
    const vd::SimpleMesh& mesh = *MeshOf(torus.Get());
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(mesh.Position(k).y, 0.0f, 1e-6f) << k;
        // Away from the tube's centre line.
        const VV p = mesh.Position(k);
        const VV centre(2.0f, 0.0f, 0.0f);
        // The tube's radius is 0.25, so four times the offset from its centre is a unit vector.
        // That also magnifies rounding errors, hence the wider tolerance.
        ExpectNear(Normal(mesh, k), (p - centre) * 4.0f, 1e-4f);
    }
    // The last ring ends the quarter arc on the Y axis.
    EXPECT_NEAR(mesh.Position((n - 1) * n).x, 0.0f, 1e-5f);
    EXPECT_EQ(torus->WorldMatrix(), nullptr);
}

// Lit shapes take alpha as opacity; unlit lines and planes ignore it.
TEST_F(GizmoShapesGL, ColoursOpacitiesAndSharedEffects) {
    const V4 colour(0.2f, 0.4f, 0.8f, 0.3f);
    AutoPtr<vg::ARenderNode> cube(
        VeskGeometry::CreateCubeNode(context.get(), V3(0.0f), V3(1.0f), colour));
    AutoPtr<vg::ARenderNode> cone(
        VeskGeometry::CreateConeNode(context.get(), V3(0.0f), V3(0, 0, 1), 1.0f, colour, 10));
    AutoPtr<vg::ARenderNode> cylinder(
        VeskGeometry::CreateCylinderNode(device(), V3(0.0f), V3(0, 0, 1), 1.0f, colour, 10));
    AutoPtr<vg::ARenderNode> torus(
        VeskGeometry::CreateTorusArc(device(), colour, 2.0f, 0.5f, 0.0f, 1.0f, 10));
    // ambient is the factor applied to the colour: the cone's 0.65 turns (0.2, 0.4, 0.8) into
    // (0.13, 0.26, 0.52). shared tells whether the node uses the context's gizmo effect; cylinder
    // and torus are created from the device alone and have an effect of their own.
    struct Lit {
        vg::ARenderNode* node;
        float ambient;
        bool shared;
    } lit[] = {{cube.Get(), 0.5f, true},
               {cone.Get(), 0.65f, true},
               {cylinder.Get(), 0.5f, false},
               {torus.Get(), 1.0f, false}};
    for (const Lit& l : lit) {
        auto* m = static_cast<orv::ORVBasicMaterialEffectInstance*>(
            static_cast<vg::GeometryNode*>(l.node)->EffectInst());
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->Opacity(), 0.3f);
        ExpectNear(m->DiffuseColor(), VV(0.2f, 0.4f, 0.8f));
        ExpectNear(m->AmbientColor(), VV(0.2f, 0.4f, 0.8f) * l.ambient);
        ExpectNear(m->SpecularColor(), VV(0, 0, 0));
        // Compares in both directions, so an unshared node that began to use the context's effect
        // would fail as well.
        EXPECT_EQ(m->Effect() == context->GetGizmoEffect(), l.shared);
    }

    AutoPtr<vg::ARenderNode> line(
        VeskGeometry::CreateLineNode(device(), V3(0.0f), V3(1, 2, 3), colour));
    AutoPtr<vg::ARenderNode> plane(VeskGeometry::CreateBoundedPlaneNode(
        device(), V3(1, 1, 0), V3(2, 0, 0), V3(0, 3, 0), colour));
    AutoPtr<orv::ORVSolidEffect> solid(new orv::ORVSolidEffect(&device(), false));
    AutoPtr<vd::EffectInstance> fresh(solid->NewInstance());
    // The expected opacity is read from an untouched instance instead of being written out, so the
    // test holds whatever the default is and only asks that the alpha of 0.3 did not replace it.
    const float initialOpacity = static_cast<orv::ORVSolidEffectInstance*>(fresh.Get())->Opacity();
    for (vg::ARenderNode* n : {line.Get(), plane.Get()}) {
        auto* s = static_cast<orv::ORVSolidEffectInstance*>(
            static_cast<vg::GeometryNode*>(n)->EffectInst());
        ASSERT_NE(s, nullptr);
        ExpectNear(s->Color(), VV(0.2f, 0.4f, 0.8f));
        EXPECT_FLOAT_EQ(s->Opacity(), initialOpacity);
    }
    const vd::SimpleMesh& lineMesh = *MeshOf(line.Get());
    EXPECT_EQ(lineMesh.PrimitiveType(), Vesk::Objects::eLineList);
    // A line is two vertices drawn in order, without indices; vertex 1 is the end point.
    EXPECT_FALSE(lineMesh.IndexBuffer());
    ExpectNear(lineMesh.Position(1), VV(1, 2, 3));
    // The corner (1, 1, 0) plus both edges, (2, 0, 0) and (0, 3, 0), gives the opposite corner (3,
    // 4, 0).
    EXPECT_TRUE(MeshOf(plane.Get())->ModelBox() == Vesk::Objects::SBox3(VV(1, 1, 0), VV(3, 4, 0)));
}

TEST_F(GizmoShapesGL, SharedGizmoResourcesAreMadeOnce) {
    vd::SimpleMesh* cone = context->GetConeMesh();
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(context->GetConeMesh(), cone);
    // Three vertices for each of 10 segments, the same count as in the table of GeometryCounts.
    EXPECT_EQ(cone->VertexCount(), 30u);
    EXPECT_EQ(context->GetCubeMesh(), context->GetCubeMesh());
    vd::ARenderEffect* effect = context->GetGizmoEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(context->GetGizmoEffect(), effect);
    EXPECT_NE(dynamic_cast<orv::ORVBasicMaterialEffect*>(effect), nullptr);
    // Nodes made from them keep them alive past the context.
    AutoPtr<vg::ARenderNode> cube(
        VeskGeometry::CreateCubeNode(context.get(), V3(0.0f), V3(1.0f), V4(1.0f)));
    // The node has to hold its own reference to the mesh for the next line to work. From here on
    // the fixture's context is null, so device() must not be called.
    context.reset();
    EXPECT_EQ(MeshOf(cube.Get())->VertexCount(), 24u);
}

// A box in a shown 3D gizmo is drawn by the gizmo pass, lit in its colour: a red box under the
// initial eye colours the middle of the frame red.
TEST_F(GizmoShapesGL, BoxInAShownGizmoIsDrawn) {
    // Re-exports GetGroupNode so that the test can hang a node into the gizmo directly.
    struct Host : orv::AGizmo3D {
        explicit Host(VeskGraphicsContext* gc) : AGizmo3D(gc, V3(0.0f), false) {}
        using AGizmo3D::GetGroupNode;
    } host(context.get());
    // The box spans 480 to 520 in x and y and 490 to 500 in z, so it is centred on (500, 500),
    // where the middle of the frame is expected to look.
    AutoPtr<vg::ARenderNode> box(VeskGeometry::CreateCubeNode(context.get(), V3(480, 480, 490),
                                                              V3(40, 40, 10), V4(1, 0, 0, 1)));
    host.GetGroupNode()->AddChild(box.Get());
    host.Show();
    context->Render();
    const std::vector<uint32_t> px = visualtest::ReadPixels(context->WindowColorTarget());
    ASSERT_EQ(px.size(), 32u * 32u);
    // Row 16, column 16 of the 32 by 32 frame, index 528.
    const uint32_t centre = px[16 * 32 + 16];
    // Red is in the lowest byte. Lighting changes the brightness, so the limits are relative: with
    // a red of 200, green and blue must each stay below 100.
    const unsigned r = centre & 0xFF, g = (centre >> 8) & 0xFF, b = (centre >> 16) & 0xFF;
    EXPECT_GT(r, 0x40u) << std::hex << centre;
    EXPECT_LT(g, r / 2) << std::hex << centre;
    EXPECT_LT(b, r / 2) << std::hex << centre;
}

} // namespace vesk_geometry_test
