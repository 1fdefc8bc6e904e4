// The highlighting mask pass on the GL device (visible highlighted pixels only, back faces on
// request, no manager) and the instancing agent.

#include <gtest/gtest.h>

#include <map>

#include "RenderPassGL.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/DefaultSceneRenderer.h"
#include "svvisual/Renderer/HighlightingMaskRenderer.h"
#include "svvisual/SelectionShaders.h"

namespace highlighting_mask_test {

using orv::Color4B;
using orv::HighlightingMaskRenderer;
using orv::InstancingAgent;
using orv::ObjectInfoManager;
using namespace passtest;

namespace {

// Side of the targets in pixels; a quad edge at x = 0 falls between columns 7 and 8.
constexpr unsigned kSize = 16;

// A source whose isEmpty can be switched by a test. It never assigns a colour, so the colours in
// the masks come from the gizmo highlighting set on the manager.
class AnyHighlighting : public orv::IHighlighting {
public:
    bool getColors(std::map<orv::ObjectInfo, Color4B>&) override { return false; }
    bool isEmpty() const override { return empty; }
    bool empty = false;
};

// A quad over x0..x1, y0..y1 at depth z, counter-clockwise on screen (a back face).
AutoPtr<vd::SimpleMesh> BackQuad(float x0, float y0, float x1, float y1, float z) {
    vd::VertexBufferBuilder b(vd::eBitPosition);
    // Both triangles run top left or top right, then bottom left, then the remaining corner, the
    // reverse of the turn a front face has here.
    for (const V3& p :
         {V3(x0, y1, z), V3(x0, y0, z), V3(x1, y1, z), V3(x1, y1, z), V3(x0, y0, z), V3(x1, y0, z)})
        b.AddPosition(p);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

// Sets up a scene in which half of a highlighted object is hidden. The scene has to be drawn
// before the mask pass, because that pass compares against the depth the scene left behind.
class HighlightingMaskGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        shaders = std::make_shared<orv::SelectionShaders>(*dev);
        manager = std::make_shared<ObjectInfoManager>(dev, shaders);
        // The manager and the fixture share this object, so a test can change its flag after the
        // manager has received it.
        source = std::make_shared<AnyHighlighting>();
        manager->setHighlighting(source);
        color = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        maskTarget = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSize, kSize);
        camera = new vd::ARenderCamera;
        world = new vg::ARenderList;
        // A highlighted quad over the whole view at 0.6, half hidden by a plain quad at 0.3.
        highlighted = Node(Quad(-1, -1, 1, 1, 0.6f), Solid(dev, V3(0, 0, 1)));
        // The plain quad covers columns 0 to 7 and is nearer, 0.3 against 0.6, so the highlighted
        // one stays visible in columns 8 to 15.
        blocker = Node(Quad(-1, -1, 0, 1, 0.3f), Solid(dev, V3(0, 1, 0)));
        world->Insert(highlighted.Get());
        world->Insert(blocker.Get());
        // Only the rear quad is registered and coloured; the blocker takes part through its depth
        // alone.
        manager->setGizmoHighlighting(manager->registerGizmo(highlighted.Get()),
                                      Color4B(255, 0, 0, 255));
    }
    // Fills colour and depth from the current world. After a change of the world it must run again
    // before a mask pass, or the mask is tested against the old depth.
    void Scene() {
        orv::DefaultSceneRenderer scene{AutoPtr<vd::AVirtualDevice>(dev)};
        scene.render(color, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(),
                     AutoPtr<vd::GraphicScheme>(), false, true, false);
    }
    std::shared_ptr<orv::SelectionShaders> shaders;
    std::shared_ptr<ObjectInfoManager> manager;
    std::shared_ptr<AnyHighlighting> source;
    AutoPtr<vd::ATarget> color, maskTarget, depth;
    AutoPtr<vd::ARenderCamera> camera;
    AutoPtr<vg::ARenderList> world;
    AutoPtr<vg::GeometryNode> highlighted, blocker;
};

} // namespace

TEST_F(HighlightingMaskGL, OnlyVisibleHighlightedPixelsReachTheMask) {
    HighlightingMaskRenderer pass(AutoPtr<vd::AVirtualDevice>(dev), manager);
    EXPECT_TRUE(pass.highlightingActive());
    Scene();
    pass.render(maskTarget, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(), false);
    // Column 12 is beside the blocker, so the highlight passes. At column 3 the depth 0.3 lies in
    // front of 0.6 and the mask stays empty.
    EXPECT_RGBA(Pixel(maskTarget.Get(), 12, 8), 255, 0, 0, 255, 0);
    EXPECT_RGBA(Pixel(maskTarget.Get(), 3, 8), 0, 0, 0, 0, 0);
    // The scene's depth is kept.
    EXPECT_NEAR(DepthAt(depth.Get(), 3, 8), 0.3f, 1e-3);
    EXPECT_NEAR(DepthAt(depth.Get(), 12, 8), 0.6f, 1e-3);

    // The pass asks the source anew on each call. The gizmo's colour is still set at this point,
    // yet an empty source is enough to report no highlighting.
    source->empty = true;
    EXPECT_FALSE(pass.highlightingActive());
    HighlightingMaskRenderer without(AutoPtr<vd::AVirtualDevice>(dev), nullptr);
    EXPECT_FALSE(without.highlightingActive());
}

TEST_F(HighlightingMaskGL, BackFacesOnlyWhenAsked) {
    // Removes the two quads of SetUp from the world, so the back face alone decides the pixel.
    world->Clear();
    AutoPtr<vg::GeometryNode> back = Node(BackQuad(-1, -1, 1, 1, 0.5f), Solid(dev, V3(0, 0, 1)));
    world->Insert(back.Get());
    manager->setGizmoHighlighting(manager->registerGizmo(back.Get()), Color4B(0, 255, 0, 255));
    HighlightingMaskRenderer pass(AutoPtr<vd::AVirtualDevice>(dev), manager);
    Scene(); // depth 0.5 everywhere (drawn with back faces)
    // The two passes differ only in the last argument. With false the back face is left out and
    // the pixel is 0; with true the same scene gives green.
    pass.render(maskTarget, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(), false);
    EXPECT_RGBA(Pixel(maskTarget.Get(), 8, 8), 0, 0, 0, 0, 0);
    pass.render(maskTarget, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(), true);
    EXPECT_RGBA(Pixel(maskTarget.Get(), 8, 8), 0, 255, 0, 255, 0);
}

TEST_F(HighlightingMaskGL, InstancingAgentChoosesByMeshKind) {
    AutoPtr<vd::EffectInstance> plain = Solid(dev, V3(1, 0, 0));
    AutoPtr<vd::EffectInstance> instanced = Solid(dev, V3(0, 1, 0));
    AutoPtr<InstancingAgent> agent(new InstancingAgent(plain.Get(), instanced.Get()));
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    AutoPtr<vg::TraversalState> state(vg::TraversalState::NewTraversalState(nullptr, 0));

    // One instance with just a position is enough: nothing is drawn here, and the agent's choice
    // depends on the kind of mesh.
    vd::VertexBufferBuilder inst(vd::eBitPosition);
    inst.AddPosition(V3(0, 0, 0));
    AutoPtr<vg::GeometryNode> instancedNode(new vg::GeometryNode);
    instancedNode->RenderGeometry(new vd::InstancedMesh(
        Vesk::Objects::eTriangleList, Quad(0, 0, 1, 1, 0)->VertexBuffer(), nullptr, inst.Build()));
    AutoPtr<vg::GroupNode> group(new vg::GroupNode);
    // A group has no mesh to examine and gets the plain instance.
    struct Case {
        vg::ARenderNode* node;
        vd::EffectInstance* expected;
    } cases[] = {{highlighted.Get(), plain.Get()},
                 {instancedNode.Get(), instanced.Get()},
                 {group.Get(), plain.Get()}};
    for (const Case& c : cases) {
        state->Node(c.node);
        EXPECT_EQ(agent->Visit(*ctx, state.Get(), nullptr), 1);
        // The context is shared by all cases, so each visit must replace the override of the one
        // before: plain, instanced, then plain again.
        EXPECT_EQ(ctx->OverrideEffectInstance(), c.expected);
    }
    AutoPtr<InstancingAgent> clone(dynamic_cast<InstancingAgent*>(agent->Clone()));
    ASSERT_TRUE(clone);
    // The clone refers to the same two effect instances instead of copying them, hence the
    // comparison of pointers.
    EXPECT_EQ(clone->effect(), plain.Get());
    EXPECT_EQ(clone->instancedEffect(), instanced.Get());
}

} // namespace highlighting_mask_test
