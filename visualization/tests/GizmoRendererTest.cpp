// The gizmo pass on the GL device: ghosts behind the scene, opaque visible parts, inherited
// and own highlight colours.

#include <gtest/gtest.h>

#include <memory>

#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "Vesk/StockEffects.h"
#include "VisualGL.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/GizmoRenderer.h"
#include "svvisual/SelectionShaders.h"

namespace gizmo_renderer_test {

using orv::Color4B;
using orv::GizmoAgent;
using orv::GizmoRenderer;
using orv::ObjectInfoManager;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using V3 = Vesk::vec3<float>;

namespace {

constexpr unsigned kSize = 16;

// A clip-space quad over x0..x1, y0..y1 at depth z, clockwise on screen.
AutoPtr<vd::SimpleMesh> Quad(float x0, float y0, float x1, float y1, float z,
                             bool colored = false) {
    vd::VertexBufferBuilder b(vd::eBitPosition | (colored ? vd::eBitColor : 0u));
    for (const V3& p : {V3(x0, y1, z), V3(x1, y1, z), V3(x0, y0, z), V3(x1, y1, z), V3(x1, y0, z),
                        V3(x0, y0, z)}) {
        b.AddPosition(p);
        if (colored)
            b.Color(0xFFFFFF00); // yellow
    }
    return AutoPtr<vd::SimpleMesh>(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
}

AutoPtr<vd::EffectInstance> Solid(vd::AVirtualDevice* dev, const V3& colour) {
    AutoPtr<vd::IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(colour);
    return instance;
}

AutoPtr<vg::GeometryNode> Node(const AutoPtr<vd::SimpleMesh>& mesh,
                               const AutoPtr<vd::EffectInstance>& effect) {
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(effect.Get());
    return node;
}

class GizmoRendererGL : public svvisualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        // The device is shared by every case: start from its own default states, whatever the
        // case before left bound (the occlusion cases turn the depth test off).
        dev->BindRasterizerState(nullptr);
        dev->BindBlendState(nullptr);
        dev->BindDepthStencilState(nullptr);
        shaders = std::make_shared<orv::SelectionShaders>(*dev);
        manager = std::make_shared<ObjectInfoManager>(dev, shaders);
        target = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSize, kSize);
        camera = new vd::ARenderCamera; // identity: clip space
        // The scene: black, a red building over the left half, nearer than the gizmos.
        vd::ATarget* colors[] = {target.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, colors, depth.Get()));
        dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 0, 1), 1.0f);
        AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
        AutoPtr<vd::SimpleMesh> building = Quad(-1, -1, 0, 1, 0.3f);
        AutoPtr<vd::EffectInstance> red = Solid(dev, V3(1, 0, 0));
        ctx->DrawGeometry(*building, red.Get());
        ctx->FinishEffects();
        dev->SetRenderTargets(0, nullptr, nullptr);
        // The gizmos: a group holding a blue band across the middle rows, behind the building.
        group = new vg::GroupNode;
        leaf = Node(Quad(-1, -0.5f, 1, 0.5f, 0.6f), Solid(dev, V3(0, 0, 1)));
        group->AddChild(leaf.Get());
        world = new vg::ARenderList;
        world->Insert(group.Get());
    }
    void Render() {
        GizmoRenderer renderer(AutoPtr<vd::AVirtualDevice>(dev), manager);
        renderer.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(), false,
                        true, false);
    }
    uint32_t Pixel(unsigned x, unsigned y) {
        return svvisualtest::ReadWords(target.Get()).at(y * kSize + x);
    }
    static int Channel(uint32_t rgba, int i) { return int((rgba >> (8 * i)) & 0xFF); }
    std::shared_ptr<orv::SelectionShaders> shaders;
    std::shared_ptr<ObjectInfoManager> manager;
    AutoPtr<vd::ATarget> target, depth;
    AutoPtr<vd::ARenderCamera> camera;
    AutoPtr<vg::GroupNode> group;
    AutoPtr<vg::GeometryNode> leaf;
    AutoPtr<vg::ARenderList> world;
};

} // namespace

TEST_F(GizmoRendererGL, GhostBehindTheSceneOpaqueWhereVisible) {
    Render();
    const uint32_t hidden = Pixel(3, 8), visible = Pixel(12, 8), empty = Pixel(12, 1);
    // Behind the building: blue at 0.33 over red.
    EXPECT_NEAR(Channel(hidden, 0), 171, 2);
    EXPECT_EQ(Channel(hidden, 1), 0);
    EXPECT_NEAR(Channel(hidden, 2), 84, 2);
    EXPECT_EQ(visible, 0xFFFF0000u); // opaque blue
    EXPECT_EQ(empty, 0xFF000000u);
    EXPECT_EQ(Pixel(3, 1), 0xFF0000FFu); // the building alone
}

TEST_F(GizmoRendererGL, GroupHighlightPassesDownAndOwnHighlightWins) {
    manager->setGizmoHighlighting(manager->registerGizmo(group.Get()), Color4B(0, 255, 0, 255));
    AutoPtr<vg::GeometryNode> other = Node(Quad(-1, -1, 1, -0.75f, 0.6f), Solid(dev, V3(0, 0, 1)));
    group->AddChild(other.Get());
    manager->setGizmoHighlighting(manager->registerGizmo(other.Get()), Color4B(255, 255, 0, 255));
    // A gizmo registered with the colour that means "not highlighted" keeps the group's.
    manager->setGizmoHighlighting(manager->registerGizmo(leaf.Get()), Color4B(0, 0, 0, 0));
    Render();
    EXPECT_EQ(Pixel(12, 8), 0xFF00FF00u);  // the band: the group's green
    EXPECT_EQ(Pixel(12, 15), 0xFF00FFFFu); // the other leaf: its own yellow
    const uint32_t hidden = Pixel(3, 8);
    EXPECT_NEAR(Channel(hidden, 0), 171, 2);
    EXPECT_NEAR(Channel(hidden, 1), 84, 2);
    EXPECT_EQ(Channel(hidden, 2), 0);
}

TEST_F(GizmoRendererGL, OtherEffectsKeepTheirLookInBothPasses) {
    // Vertex colours, no effect of the two kinds: drawn as it is, also behind the building.
    group->AddChild(Node(Quad(-1, 0.75f, 1, 1, 0.6f, true), AutoPtr<vd::EffectInstance>()).Get());
    Render();
    EXPECT_EQ(Pixel(3, 0), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(12, 0), 0xFF00FFFFu);
}

// Both passes go through one scene renderer whose pipeline ends in the gizmo agent, which
// hands it the transparent items; it draws over the scene without clearing it.
TEST_F(GizmoRendererGL, PassesRunThroughASceneRendererThatKeepsTheScene) {
    GizmoRenderer renderer(AutoPtr<vd::AVirtualDevice>(dev), manager);
    ASSERT_TRUE(renderer.scenePass());
    renderer.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(), false,
                    true, false);
    EXPECT_EQ(renderer.scenePass()->pipeline().AgentCount(), 5u);
    EXPECT_EQ(renderer.scenePass()->transparencyAgentIndex(), 4);
    EXPECT_EQ(Pixel(2, 1), 0xFF0000FFu);  // the building, above the band
    EXPECT_EQ(Pixel(12, 1), 0xFF000000u); // the background, above the band
}

TEST_F(GizmoRendererGL, ModifiedEffectsAreCopies) {
    AutoPtr<vd::EffectInstance> blue = Solid(dev, V3(0, 0, 1));
    AutoPtr<vd::RenderItem> item(new vd::RenderItem(Quad(0, 0, 1, 1, 0.5f).Get(), blue.Get()));
    EXPECT_EQ(GizmoAgent::CreateModifiedEffect(item.Get(), false, false, V3(1, 1, 1)).Get(),
              item.Get());
    AutoPtr<vd::IRenderItem> ghost =
        GizmoAgent::CreateModifiedEffect(item.Get(), true, true, V3(0, 1, 0));
    ASSERT_NE(ghost.Get(), item.Get());
    auto* copy = dynamic_cast<vd::SolidEffectInstance*>(ghost->Effect());
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->Opacity(), 0.33f);
    EXPECT_FLOAT_EQ(copy->Color().y, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<vd::SolidEffectInstance*>(blue.Get())->Color().z, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<vd::SolidEffectInstance*>(blue.Get())->Opacity(), 1.0f);
    // An empty world: nothing drawn, nothing bound.
    AutoPtr<vg::ARenderList> none(new vg::ARenderList);
    GizmoRenderer renderer(AutoPtr<vd::AVirtualDevice>(dev), manager);
    renderer.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), none.Get(), false,
                    true, false);
    EXPECT_EQ(Pixel(12, 8), 0xFF000000u);
}

} // namespace gizmo_renderer_test
