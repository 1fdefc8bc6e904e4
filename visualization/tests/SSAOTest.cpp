// Screen-space ambient occlusion: the normal-depth agent's choices and cache, and on the GL
// device a darker crease, the effect variants and the targets kept while the size stays.

#include <gtest/gtest.h>

#include "RenderPassGL.h"
#include "Vesk/ShaderEffect.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/DefaultSceneRenderer.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/SSAORenderer.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace ssao_test {

using orv::SSAOAgent;
using orv::SSAORenderer;
using namespace passtest;

namespace {

// Used for the targets and again in At. Both sides are equal, which matches the aspect ratio of 1
// in the camera's projection.
constexpr unsigned kSize = 64;

// A rectangle through corner p with edges u and v, normal n, both windings.
AutoPtr<vd::SimpleMesh> Rect(const V3& p, const V3& u, const V3& v, const V3& n) {
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitNormal);
    // The corners run round the rectangle: p, p + u, p + u + v, p + v. The two triangles below
    // share the diagonal from corner 0 to corner 2.
    const V3 c[4] = {p, V3(p.x + u.x, p.y + u.y, p.z + u.z),
                     V3(p.x + u.x + v.x, p.y + u.y + v.y, p.z + u.z + v.z),
                     V3(p.x + v.x, p.y + v.y, p.z + v.z)};
    for (const V3& q : c) {
        b.AddPosition(q);
        b.Normal(n);
    }
    vd::IndexBufferBuilder ib;
    ib.AddTriangle(0, 1, 2);
    ib.AddTriangle(2, 3, 0);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), ib.Build(nullptr, true)));
    // With back faces added, callers need not work out which way u and v wind. The vertices keep
    // the one normal n.
    orv::VeskGeometryUtil::AddBackFaces(*mesh);
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

// Loads the normal-depth effect in the variant that the macros select and makes one instance of
// it. The result is null when the effect does not load, so callers check it before use.
AutoPtr<vd::EffectInstance> NormalDepth(vd::AVirtualDevice* dev,
                                        const orv::VeskUtil::MacroList& macros) {
    AutoPtr<vd::IRenderEffect> e =
        orv::VeskUtil::LoadFXEffect(dev, L"SV_SSAO_NormalDepth9_Instanced.fx",
                                    L"SV_SSAO_NormalDepth10_Instanced.fx", L"", macros, true);
    return e ? AutoPtr<vd::EffectInstance>(e->NewInstance()) : AutoPtr<vd::EffectInstance>();
}

// Sets up a floor and a wall that meet in a crease, a camera looking at them, and colour and depth
// targets. Scene must run before an occlusion pass whose pixels are compared, as that pass darkens
// what Scene has drawn.
class SSAOGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Without a device nothing below can be made, and the members stay null.
        if (!dev)
            return;
        color = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSize, kSize);
        // A floor (z = 0) meeting a wall (y = 5), seen from above and in front.
        world = new vg::ARenderList;
        // The floor covers x -6 to 6 and y -4 to 5. The wall stands on its far edge at y = 5 and
        // rises to z = 8, so the two touch along the line y = 5, z = 0.
        floor = Node(Rect(V3(-6, -4, 0), V3(12, 0, 0), V3(0, 9, 0), V3(0, 0, 1)),
                     Solid(dev, V3(1, 1, 1)));
        wall = Node(Rect(V3(-6, 5, 0), V3(12, 0, 0), V3(0, 0, 8), V3(0, -1, 0)),
                    Solid(dev, V3(1, 1, 1)));
        world->Insert(floor.Get());
        world->Insert(wall.Get());
        Vesk::Objects::ADevMatrix view;
        // The eye is at (0, -3, 4) and the view direction has length 1. It meets the floor after 4
        // / 0.6 = 6.67 units at about y = 2.33, between the two points that the crease test
        // samples.
        Vesk::Objects::ADevMatrix::ComputeViewMatrix(V3(0, -3, 4), V3(0, 0.8f, -0.6f), V3(0, 0, 1),
                                                     view);
        camera = new vd::ARenderCamera(
            new Vesk::Objects::SharedMatrix(view),
            new Vesk::Objects::SharedMatrix(
                Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.2f, 1.0f, 0.5f, 50.0f)));
    }
    // Draws the plain scene without occlusion into color and depth. The clear colour has alpha 1,
    // which the alpha formula in the crease test counts on.
    void Scene() {
        orv::DefaultSceneRenderer scene{AutoPtr<vd::AVirtualDevice>(dev)};
        scene.setClearColor(Vesk::vec4<float>(0, 0, 0, 1));
        scene.render(color, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(),
                     AutoPtr<vd::GraphicScheme>(), false, true, false);
    }
    // Pixel of a world point.
    std::pair<unsigned, unsigned> At(const V3& p) {
        // A context made for this one projection, so no state of a render pass is touched. The
        // cast drops the fraction and gives the pixel that contains the point, which therefore has
        // to lie in view.
        AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
        camera->Apply(*ctx);
        Vesk::vec3<float> out;
        EXPECT_TRUE(ctx->Project(p, kSize, kSize, &out));
        return {unsigned(out.x), unsigned(out.y)};
    }
    AutoPtr<vd::ATarget> color, depth;
    AutoPtr<vg::ARenderList> world;
    AutoPtr<vg::GeometryNode> floor, wall;
    AutoPtr<vd::ARenderCamera> camera;
};

} // namespace

TEST_F(SSAOGL, ACreaseIsDarkerWithAmbientOcclusion) {
    // The first point is 0.4 in front of the wall and the second 6.5, so only the first has a near
    // neighbour to occlude it.
    const auto crease = At(V3(0, 4.6f, 0));
    const auto open = At(V3(0, -1.5f, 0));
    Scene();
    // Both pixels are plain white before the pass, so any darkening found later comes from the
    // occlusion.
    EXPECT_EQ(Pixel(color.Get(), crease.first, crease.second).r, 255);
    EXPECT_EQ(Pixel(color.Get(), open.first, open.second).r, 255);

    // Starts after the scene was drawn, so the check below covers the messages of the occlusion
    // renderer alone.
    svtest::LogCapture log;
    SSAORenderer ssao(AutoPtr<vd::AVirtualDevice>(dev), 8);
    ssao.render(color, color, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(),
                AutoPtr<vd::GraphicScheme>());
    for (const auto& e : log.entries())
        EXPECT_LT(e.level, log4cplus::WARN_LOG_LEVEL) << e.message;
    const RGBA dark = Pixel(color.Get(), crease.first, crease.second);
    const RGBA flat = Pixel(color.Get(), open.first, open.second);
    // A value of 215 means that about 16 % of the light is taken away, and 245 about 4 %. The gap
    // leaves room for slight occlusion on the open floor.
    EXPECT_LT(dark.r, 215);
    EXPECT_GT(flat.r, 245);
    EXPECT_EQ(dark.r, dark.g);
    // Laid on as black with the occlusion a as alpha, colour times alpha over: the colour is
    // scaled by 1 - a and the alpha becomes a * a + (1 - a).
    const double a = 1.0 - dark.r / 255.0;
    // With dark.r at 204, a is 0.2 and the expected alpha is 255 * (0.04 + 0.8) = 214.2. The
    // tolerance of 2 takes up the rounding to bytes.
    EXPECT_NEAR(dark.a, 255.0 * (a * a + 1.0 - a), 2.0);
    // The scene's depth is drawn again by the normal-depth pass.
    EXPECT_LT(DepthAt(depth.Get(), open.first, open.second), 1.0f);
}

TEST_F(SSAOGL, VariantsAndTargetsKeptWhileTheSizeStays) {
    SSAORenderer ssao(AutoPtr<vd::AVirtualDevice>(dev), 8);
    EXPECT_EQ(ssao.sampleCount(), 8);
    auto* occlusion = dynamic_cast<vd::ShaderEffect*>(ssao.occlusionInstance()->Effect());
    ASSERT_NE(occlusion, nullptr);
    // The sample count given to the constructor has to reach the shader as a macro. The order is
    // checked as well, since the entries are read by position.
    ASSERT_EQ(occlusion->Macros().size(), 2u);
    EXPECT_EQ(occlusion->Macros()[0].Name, "NUM_SAMPLES");
    EXPECT_EQ(occlusion->Macros()[0].Definition, "8");
    EXPECT_EQ(occlusion->Macros()[1].Name, "DOUBLE_LAYER");
    EXPECT_EQ(occlusion->Macros()[1].Definition, "false");

    Scene();
    const AutoPtr<vd::IRenderCamera> cam(camera.Get());
    ssao.render(color, color, depth, cam, world.Get(), AutoPtr<vd::GraphicScheme>());
    // The addresses are kept to show that a second render at the same size uses the same target
    // objects and makes no new ones.
    vd::ATarget* normal = ssao.normalTarget();
    vd::ATarget* occ = ssao.occlusionTarget();
    ASSERT_TRUE(normal && occ && ssao.depthValueTarget());
    EXPECT_EQ(ssao.depthValueTarget()->Format(), uint32_t(vd::eFormatR32F));
    // The frame has one sample per pixel, so the scene's own depth target serves and no separate
    // one is made.
    EXPECT_EQ(ssao.resolvedDepthTarget(), nullptr);
    ssao.render(color, color, depth, cam, world.Get(), AutoPtr<vd::GraphicScheme>());
    EXPECT_EQ(ssao.normalTarget(), normal);
    EXPECT_EQ(ssao.occlusionTarget(), occ);

    // Nothing is drawn into this target beforehand, as only the sizes of the renderer's own
    // targets are checked. They must follow the frame from 64 down to 32.
    AutoPtr<vd::ATarget> small = dev->CreateRenderTarget(32, 32, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> smallDepth = dev->CreateDepthTarget(32, 32);
    ssao.render(small, small, smallDepth, cam, world.Get(), AutoPtr<vd::GraphicScheme>());
    EXPECT_EQ(ssao.normalTarget()->Width(), 32u);
    EXPECT_EQ(ssao.occlusionTarget()->Height(), 32u);

    // A multisampled frame draws normals and depth against a depth buffer of its own.
    AutoPtr<vd::ATarget> ms = dev->CreateRenderTarget(32, 32, 1, vd::eFormatRGBA8, 1, 0, 0, 4, 0);
    AutoPtr<vd::ATarget> msDepth = dev->CreateDepthTarget(32, 32, 1, 4, 0);
    ssao.render(ms, ms, msDepth, cam, world.Get(), AutoPtr<vd::GraphicScheme>());
    // Four samples in the frame's depth call for the extra buffer, which has one sample per pixel
    // like the normal target drawn with it.
    ASSERT_NE(ssao.resolvedDepthTarget(), nullptr);
    EXPECT_EQ(ssao.resolvedDepthTarget()->SampleCount(), 1u);
    EXPECT_TRUE(ssao.resolvedDepthTarget()->IsDepth());
}

// Visit answers 1 for a node to draw, with the chosen effect set as the context's override, and 2
// for a node to leave out. The choice depends on the geometry, the normals and whether texture
// alpha is in use.
TEST_F(SSAOGL, TheAgentSkipsCachesAndChooses) {
    AutoPtr<vd::EffectInstance> plain = NormalDepth(dev, {});
    AutoPtr<vd::EffectInstance> instanced = NormalDepth(dev, {{"ORV_USE_INSTANCING", ""}});
    AutoPtr<vd::EffectInstance> alpha = NormalDepth(dev, {{"ORV_USE_ALPHA_MAP", ""}});
    AutoPtr<vd::EffectInstance> alphaInst =
        NormalDepth(dev, {{"ORV_USE_ALPHA_MAP", ""}, {"ORV_USE_INSTANCING", ""}});
    ASSERT_TRUE(plain && instanced && alpha && alphaInst);
    AutoPtr<SSAOAgent> agent(
        new SSAOAgent(plain.Get(), instanced.Get(), alpha.Get(), alphaInst.Get()));
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    AutoPtr<vg::TraversalState> state(vg::TraversalState::NewTraversalState(nullptr, 0));
    auto visit = [&](vg::ARenderNode* node) {
        // Clears the override left by the previous visit, so the one read afterwards was set by
        // this visit.
        ctx->OverrideEffectInstance(nullptr);
        state->Node(node);
        return agent->Visit(*ctx, state.Get(), nullptr);
    };
    // A white texel with alpha 0x80, which is 128 of 255, in the top byte.
    const uint32_t texel = 0x80FFFFFFu;
    AutoPtr<vd::TextureInstance> texture(new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(
        new vd::ASimpleTexture(1, 1, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, &texel))));

    // A basic material at opacity 0.5 without texture alpha counts as opaque.
    AutoPtr<vd::IRenderEffect> basicEffect(new orv::ORVBasicMaterialEffect(dev, false));
    AutoPtr<vd::EffectInstance> basic(basicEffect->NewInstance());
    static_cast<orv::ORVBasicMaterialEffectInstance*>(basic.Get())->Opacity(0.5f);
    AutoPtr<vg::GeometryNode> n1 = Node(Quad(0, 0, 1, 1, 0, true), basic);
    EXPECT_EQ(visit(n1.Get()), 1);
    EXPECT_EQ(ctx->OverrideEffectInstance(), plain.Get());

    // Texture alpha: 0.69 is left out, 0.7 drawn with an alpha-map effect made once.
    AutoPtr<vd::EffectInstance> solid = Solid(dev, V3(1, 1, 1), 0.69f);
    auto* s = static_cast<orv::ORVSolidEffectInstance*>(solid.Get());
    s->Texture(texture.Get());
    s->TextureAlphaFlag(true);
    AutoPtr<vg::GeometryNode> n2 = Node(Quad(0, 0, 1, 1, 0, true), solid);
    EXPECT_EQ(visit(n2.Get()), 2);
    // The node and the material stay the same and only the opacity changes, so the agent must
    // judge opacity anew on each visit. The limit includes 0.7 itself.
    s->Opacity(0.7f);
    EXPECT_EQ(visit(n2.Get()), 1);
    vd::EffectInstance* made = ctx->OverrideEffectInstance();
    ASSERT_NE(made, nullptr);
    // The new instance shares the effect of the alpha variant but is a separate object, because it
    // carries this node's texture in gAlphaMap. Setting that texture on the shared instance would
    // change it for other nodes too.
    EXPECT_EQ(made->Effect(), alpha->Effect());
    EXPECT_NE(made, alpha.Get());
    EXPECT_EQ(made->Values().GetTexture(made->ParameterIndex(L"gAlphaMap"))->Raster().Get(),
              texture->Raster().Get());
    ASSERT_NE(n2->GetAttributeCache(), nullptr);
    // A second visit must hand out the same instance, now found in the node's attribute cache.
    EXPECT_EQ(visit(n2.Get()), 1);
    EXPECT_EQ(ctx->OverrideEffectInstance(), made);
    // One entry after two drawn visits shows that the second one reused the first one's instance
    // and added nothing.
    EXPECT_EQ(n2->GetAttributeCache()->Count(L"ORV_SSAO_CacheCollectionID",
                                             L"ORV_SSAO_CacheContainerID", 15),
              1u);

    // Textured without texture alpha: the plain effect, nothing cached.
    AutoPtr<vd::EffectInstance> textured = Solid(dev, V3(1, 1, 1));
    static_cast<orv::ORVSolidEffectInstance*>(textured.Get())->Texture(texture.Get());
    AutoPtr<vg::GeometryNode> n3 = Node(Quad(0, 0, 1, 1, 0, true), textured);
    EXPECT_EQ(visit(n3.Get()), 1);
    EXPECT_EQ(ctx->OverrideEffectInstance(), plain.Get());
    // The plain effect needs nothing specific to the node, so the visit must not even create an
    // attribute cache.
    EXPECT_EQ(n3->GetAttributeCache(), nullptr);

    // No normals, no geometry: left out; a group node gets the plain effect.
    AutoPtr<vg::GeometryNode> n4 = Node(Quad(0, 0, 1, 1, 0, false), Solid(dev, V3(1, 1, 1)));
    EXPECT_EQ(visit(n4.Get()), 2);
    AutoPtr<vg::GeometryNode> n5(new vg::GeometryNode);
    EXPECT_EQ(visit(n5.Get()), 2);
    AutoPtr<vg::GroupNode> group(new vg::GroupNode);
    EXPECT_EQ(visit(group.Get()), 1);
    EXPECT_EQ(ctx->OverrideEffectInstance(), plain.Get());

    // An instanced mesh with normals.
    vd::VertexBufferBuilder rows(vd::eBitPosition);
    // A single row, so the quad is placed once. The choice of effect rests on the type of the mesh
    // and not on the number of instances.
    rows.AddPosition(V3(0, 0, 0));
    AutoPtr<vg::GeometryNode> n6(new vg::GeometryNode);
    n6->RenderGeometry(new vd::InstancedMesh(Vesk::Objects::eTriangleList,
                                             Quad(0, 0, 1, 1, 0, true)->VertexBuffer(), nullptr,
                                             rows.Build()));
    n6->EffectInst(Solid(dev, V3(1, 1, 1)).Get());
    EXPECT_EQ(visit(n6.Get()), 1);
    // The material has no texture, so the instanced variant without an alpha map is the match.
    EXPECT_EQ(ctx->OverrideEffectInstance(), instanced.Get());
}

} // namespace ssao_test
