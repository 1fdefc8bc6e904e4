// The overlay stage (pixel camera, nothing cleared, no level-of-detail agent) and the shadow
// pass over the graphics layer's fragment library.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "RenderPassGL.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Stages.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/MainRenderer.h"
#include "svvisual/Renderer/OverlayRenderer.h"
#include "svvisual/Renderer/ShadowRenderer.h"

namespace overlay_shadow_test {

using orv::OverlayRenderer;
using orv::ShadowRenderer;
using namespace passtest;

namespace {

vg::ListOfAgents* Agents(vg::BaseStage& stage) {
    vd::ParameterValues& p = stage.Properties();
    return dynamic_cast<vg::ListOfAgents*>(p.GetObject(p.IndexOf(L"List of Agents")));
}

bool HasAgent(vg::ListOfAgents* list, const wchar_t* name) {
    for (unsigned i = 0; list && i < list->Count(); ++i)
        if (list->Agent(i) && list->Agent(i)->GetInterface(name))
            return true;
    return false;
}

class OverlayGL : public visualtest::GLTest {};

} // namespace

TEST_F(OverlayGL, PixelCameraWithYDownAndNothingCleared) {
    AutoPtr<OverlayRenderer> overlay(new OverlayRenderer(dev));
    ASSERT_TRUE(overlay->Initialize(true));
    overlay->Attach();
    ASSERT_TRUE(HasAgent(Agents(*overlay), L"LODAgent"));
    const unsigned before = Agents(*overlay)->Count();
    overlay->initialize();
    EXPECT_FALSE(HasAgent(Agents(*overlay), L"LODAgent"));
    EXPECT_EQ(Agents(*overlay)->Count(), before - 1);
    // A second pass over a list without the agent changes nothing.
    overlay->initialize();
    EXPECT_EQ(Agents(*overlay)->Count(), before - 1);

    overlay->resize(800, 600);
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    overlay->camera()->Apply(*ctx);
    EXPECT_NEAR(overlay->camera()->Position().x, 400.0f, 1e-3);
    EXPECT_NEAR(overlay->camera()->Position().y, 300.0f, 1e-3);
    struct Case {
        V3 point;
        float x, y;
    } cases[] = {{V3(400, 0, -0.5f), 400, 0},
                 {V3(400, 600, -0.5f), 400, 600},
                 {V3(0, 300, -0.5f), 0, 300},
                 {V3(800, 300, -0.5f), 800, 300},
                 {V3(100, 450, -0.9f), 100, 450}};
    for (const Case& c : cases) {
        Vesk::vec3<float> out;
        ASSERT_TRUE(ctx->Project(c.point, 800, 600, &out));
        EXPECT_NEAR(out.x, c.x, 1e-2);
        EXPECT_NEAR(out.y, c.y, 1e-2);
        EXPECT_GE(out.z, 0.0f);
        EXPECT_LE(out.z, 1.0f);
    }

    // On the device: a band over the last 8 pixel rows of a 32 x 24 view, drawn over what
    // the target held.
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(32, 24, 1, vd::eFormatRGBA8);
    vd::ATarget* targets[] = {target.Get()};
    dev->SetRenderTargets(1, targets, nullptr);
    dev->Clear(vd::eClearColor, Vesk::vec4<float>(0, 0, 1, 1));
    overlay->resize(32, 24);
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> band = Node(Quad(0, 16, 32, 24, -0.5f), Solid(dev, V3(1, 0, 0)));
    world->Insert(band.Get());
    vd::ParameterValues& a = overlay->Arguments();
    a.AsObject(a.IndexOf(L"World"), world.Get());
    a.AsObject(a.IndexOf(L"Target"), target.Get());
    dev->PushRasterizerState();
    dev->BindRasterizerState(new vd::FillNoCull);
    EXPECT_TRUE(overlay->Run(0.0));
    dev->PopRasterizerState();
    EXPECT_RGBA(Pixel(target.Get(), 5, 23), 255, 0, 0, 255, 0);
    EXPECT_RGBA(Pixel(target.Get(), 5, 16), 255, 0, 0, 255, 0);
    EXPECT_RGBA(Pixel(target.Get(), 5, 15), 0, 0, 255, 255, 0);
    EXPECT_RGBA(Pixel(target.Get(), 30, 0), 0, 0, 255, 255, 0);
}

// A closed axis-aligned box of solid colour.
AutoPtr<vg::GeometryNode> Box(vd::AVirtualDevice* dev, const V3& lo, const V3& hi,
                              const V3& colour) {
    vd::VertexBufferBuilder b(vd::eBitPosition);
    auto corner = [&](int i) {
        return V3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    };
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3})
            b.AddPosition(corner(f[k]));
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    return Node(mesh, Solid(dev, colour));
}

TEST_F(OverlayGL, ShadowPassJoinsBothFragmentsAndDefinesItsOwn) {
    svtest::LogCapture log;
    ShadowRenderer shadow{AutoPtr<vd::AVirtualDevice>(dev)};
    for (const auto& e : log.entries())
        EXPECT_LT(e.level, log4cplus::WARN_LOG_LEVEL) << e.message;
    EXPECT_TRUE(shadow.hasGraph());
    ASSERT_TRUE(shadow.getShadowMap());
    EXPECT_EQ(shadow.getShadowMap()->Width(), 1024u);
    EXPECT_TRUE(shadow.getShadowMap()->IsDepth());

    // Our own fragment is registered as defined.
    AutoPtr<Vesk::Objects::IBaseInterface> made =
        Vesk::Objects::ObjModel::Factory().CreateObject(L"VE_SoftShadows_Map_Fixed");
    auto* fragment = dynamic_cast<orv::ShadowFragment*>(made.Get());
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->featureLevel, 20);
    EXPECT_EQ(fragment->fragmentType, 13);
    EXPECT_EQ(fragment->description, L"Soft shadow map generation.");
    ASSERT_EQ(fragment->inputs.size(), 8u);
    EXPECT_EQ(fragment->inputs[3].name, L"ShadowMapSize");
    ASSERT_EQ(fragment->outputs.size(), 1u);
    ASSERT_EQ(fragment->script.size(), 29u);
    EXPECT_EQ(fragment->script[13][4], L"BLUR_AMOUNT=@Softness");
}

TEST(ShadowFragmentLibrary, ReadsFragmentsAndLeavesOutBrokenOnes) {
    svtest::LogCapture log;
    std::istringstream text("# comment\n"
                            "fragment A\nfeature 20\ntype 14\ndescription \"Two words\"\n"
                            "input x int\ninput y target\noutput output target\n"
                            "script\nClear \"0.0, 0.0, 0.0, 0.0\" \"1.0\" \"0\"\n"
                            "SetDepthStencil \"\"\nend\n"
                            "fragment B\nbogus line\nend\n"
                            "fragment C\nscript\nEndIf\n");
    const auto fragments = ShadowRenderer::ReadFragmentLibrary(text);
    ASSERT_EQ(fragments.size(), 1u);
    const orv::ShadowFragment& a = *fragments[0];
    EXPECT_EQ(a.name, L"A");
    EXPECT_EQ(a.featureLevel, 20);
    EXPECT_EQ(a.fragmentType, 14);
    EXPECT_EQ(a.description, L"Two words");
    ASSERT_EQ(a.inputs.size(), 2u);
    EXPECT_EQ(a.inputs[1].type, L"target");
    ASSERT_EQ(a.script.size(), 2u);
    EXPECT_EQ(a.script[0],
              (std::vector<std::wstring>{L"Clear", L"0.0, 0.0, 0.0, 0.0", L"1.0", L"0"}));
    EXPECT_EQ(a.script[1], (std::vector<std::wstring>{L"SetDepthStencil", L""}));
    int warnings = 0;
    for (const auto& e : log.entries())
        warnings += e.level == log4cplus::WARN_LOG_LEVEL;
    EXPECT_EQ(warnings, 2); // B's unknown line, C without an end
}

TEST_F(OverlayGL, BoxCastsShadowOfTheLightOnThePlane) {
    ShadowRenderer shadow{AutoPtr<vd::AVirtualDevice>(dev)};
    ASSERT_TRUE(shadow.hasGraph());
    // A green ground at z = 0 and a red unit box standing on it, seen from straight above.
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> ground = Node(Quad(-4, -4, 4, 4, 0.0f), Solid(dev, V3(0, 1, 0)));
    AutoPtr<vg::GeometryNode> box = Box(dev, V3(-0.5f, -0.5f, 0), V3(0.5f, 0.5f, 1), V3(1, 0, 0));
    world->Insert(ground.Get());
    world->Insert(box.Get());
    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::LookAtMatrix({0, 0, 10}, {0, 0, 0}, {0, 1, 0})),
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::ComputeOrthoProjection(8, 8, 1, 20))));
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(64, 64, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(64, 64);
    vd::ATarget* targets[] = {target.Get()};
    dev->SetRenderTargets(1, targets, depth.Get());
    dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 1, 1));
    AutoPtr<vg::Draw3dStage> stage(new vg::Draw3dStage(dev));
    ASSERT_TRUE(stage->Initialize(true));
    vd::ParameterValues& a = stage->Arguments();
    a.AsObject(a.IndexOf(L"World"), world.Get());
    a.AsObject(a.IndexOf(L"Camera"), camera.Get());
    a.AsObject(a.IndexOf(L"Target"), target.Get());
    a.AsObject(a.IndexOf(L"DepthStencil"), depth.Get());
    dev->PushRasterizerState();
    dev->BindRasterizerState(new vd::FillNoCull);
    ASSERT_TRUE(stage->Run(0.0));
    dev->PopRasterizerState();

    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    camera->Apply(*ctx);
    auto at = [&](float x, float y, float z) {
        Vesk::vec3<float> p;
        EXPECT_TRUE(ctx->Project(V3(x, y, z), 64, 64, &p));
        return Pixel(target.Get(), unsigned(p.x), unsigned(p.y));
    };
    // Before: ground green everywhere around the box.
    EXPECT_RGBA(at(-1, -1, 0), 0, 255, 0, 255, 0);

    // The light travels along (-1, -1, -1): the box's top at z = 1 falls one unit further
    // along -x and -y, so the ground around (-1, -1) lies in its shadow and the ground on the
    // far side does not. In shadow the ground is darkened towards black by 0.6.
    shadow.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get());
    // Colour only: the frame's alpha is no part of the picture.
    auto rgb = [&](float x, float y, float z) {
        const RGBA p = at(x, y, z);
        return std::vector<int>{p.r, p.g, p.b};
    };
    auto near = [](const std::vector<int>& got, std::vector<int> want, int tolerance) {
        for (std::size_t i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > tolerance)
                return false;
        return true;
    };
    EXPECT_TRUE(near(rgb(-1, -1, 0), {0, 102, 0}, 3)) << rgb(-1, -1, 0)[1];
    EXPECT_TRUE(near(rgb(-1.2f, -0.8f, 0), {0, 102, 0}, 3)) << rgb(-1.2f, -0.8f, 0)[1];
    EXPECT_EQ(rgb(1.5f, 1.5f, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(rgb(1.5f, -1.5f, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(rgb(-3, 2, 0), (std::vector<int>{0, 255, 0}));
    // The box's lit top keeps its colour.
    EXPECT_EQ(rgb(0.2f, 0.2f, 1), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(dev->RenderTarget(0), target.Get());
}

// A geometry node of a kind the shadow pass knows nothing about: it might draw differently
// every time.
class CustomNode : public vg::GeometryNode {};

// The shadow map is drawn once for a still scene and drawn again when the light turns, the view
// moves or the world changes: a node moves, a buffer is rewritten, a node comes or goes, a node
// is hidden.
// A world holding a node of a kind the pass does not know gets a new map every time.
TEST_F(OverlayGL, ShadowMapIsKeptUntilTheLightOrTheWorldChanges) {
    ShadowRenderer shadow{AutoPtr<vd::AVirtualDevice>(dev)};
    ASSERT_TRUE(shadow.hasGraph());
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> ground = Node(Quad(-4, -4, 4, 4, 0.0f), Solid(dev, V3(0, 1, 0)));
    AutoPtr<vg::GeometryNode> box = Box(dev, V3(-0.5f, -0.5f, 0), V3(0.5f, 0.5f, 1), V3(1, 0, 0));
    AutoPtr<vg::GeometryNode> other = Box(dev, V3(2.5f, -3.5f, 0), V3(3.5f, -2.5f, 1), V3(0, 0, 1));
    world->Insert(ground.Get());
    world->Insert(box.Get());
    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::LookAtMatrix({0, 0, 10}, {0, 0, 0}, {0, 1, 0})),
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::ComputeOrthoProjection(8, 8, 1, 20))));
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(64, 64, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(64, 64);
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    camera->Apply(*ctx);
    // The scene from above, then its shadows.
    auto frame = [&] {
        vd::ATarget* targets[] = {target.Get()};
        dev->SetRenderTargets(1, targets, depth.Get());
        dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 1, 1));
        AutoPtr<vg::Draw3dStage> stage(new vg::Draw3dStage(dev));
        ASSERT_TRUE(stage->Initialize(true));
        vd::ParameterValues& a = stage->Arguments();
        a.AsObject(a.IndexOf(L"World"), world.Get());
        a.AsObject(a.IndexOf(L"Camera"), camera.Get());
        a.AsObject(a.IndexOf(L"Target"), target.Get());
        a.AsObject(a.IndexOf(L"DepthStencil"), depth.Get());
        dev->PushRasterizerState();
        dev->BindRasterizerState(new vd::FillNoCull);
        ASSERT_TRUE(stage->Run(0.0));
        dev->PopRasterizerState();
        shadow.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get());
    };
    auto green = [&](float x, float y) {
        Vesk::vec3<float> p;
        EXPECT_TRUE(ctx->Project(V3(x, y, 0), 64, 64, &p));
        return Pixel(target.Get(), unsigned(p.x), unsigned(p.y)).g;
    };

    frame();
    EXPECT_EQ(shadow.shadowMapRenderCount(), 1u);
    EXPECT_NEAR(green(-1, -1), 102, 3);

    AutoPtr<CustomNode> custom(new CustomNode);
    auto look = [&](float x) {
        camera->ViewMatrix(new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::LookAtMatrix({x, 0, 10}, {x, 0, 0}, {0, 1, 0})));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawnAgain;
    } steps[] = {
        {"nothing changed", [] {}, false},
        {"the box moved",
         [&] {
             box->WorldMatrix(
                 new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Translation(2, 2, 0)));
         },
         true},
        {"the same place again, as a new matrix",
         [&] {
             box->WorldMatrix(
                 new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Translation(2, 2, 0)));
         },
         false},
        {"the box's vertices were rewritten in place",
         [&] {
             vd::AVertexBuffer* vb = box->RenderGeometry()->VertexBuffer().Get();
             ASSERT_NE(vb->Map(vd::eMapReadWrite), nullptr);
             vb->Unmap();
         },
         true},
        {"a node came", [&] { world->Insert(other.Get()); }, true},
        {"a node is never left out by the frustum",
         [&] { other->SetFlags(vg::eNodeNoCulling, true); }, true},
        {"a node went", [&] { world->Remove(other.Get()); }, true},
        // The map covers what the view sees: a view that moves gets a new one, a view that
        // moves by a hair keeps it.
        {"the view moved by a hair", [&] { look(0.0001f); }, false},
        {"the view moved", [&] { look(1.0f); }, true},
        {"the view moved back", [&] { look(0.0f); }, true},
        {"the light turned", [&] { shadow.setLightDirection(V3(-1, -1, -2)); }, true},
        {"nothing changed after all that", [] {}, false},
        {"a node of an unknown kind came", [&] { world->Insert(custom.Get()); }, true},
        {"nothing changed with it", [] {}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const unsigned before = shadow.shadowMapRenderCount();
        step.change();
        frame();
        EXPECT_EQ(shadow.shadowMapRenderCount(), before + (step.drawnAgain ? 1u : 0u));
    }
    // The kept map is the moved box's under the steeper light: the top's shadow falls half a
    // unit towards -x and -y, over (1.25, 1.25); none is left around (-1, -1).
    EXPECT_NEAR(green(1.25f, 1.25f), 102, 3);
    EXPECT_EQ(green(-1, -1), 255);
}

// The view's frame lays shadows where its scheme asks for them: a scene that receives shadows
// and has a shadowed directional light gets that light's shadows; without such a light, or with
// reception off, the frame is the scene alone.
TEST_F(OverlayGL, MainRendererLaysTheShadowsOfTheSchemesShadowedSun) {
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> ground = Node(Quad(-4, -4, 4, 4, 0.0f), Solid(dev, V3(0, 1, 0)));
    AutoPtr<vg::GeometryNode> box = Box(dev, V3(-0.5f, -0.5f, 0), V3(0.5f, 0.5f, 1), V3(1, 0, 0));
    world->Insert(ground.Get());
    world->Insert(box.Get());
    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::LookAtMatrix({0, 0, 10}, {0, 0, 0}, {0, 1, 0})),
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::ComputeOrthoProjection(8, 8, 1, 20))));
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(64, 64, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(64, 64);
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    camera->Apply(*ctx);

    struct Case {
        const char* what;
        bool castsShadow;
        bool receives;
        unsigned multisampling;
        int shadowGreen; // green of the ground in the box's shadow
    } cases[] = {
        // The light travels along (-1, -1, -1): the ground around (-1, -1) lies in the box's
        // shadow, darkened towards black by 0.6.
        {"shadowed sun", true, true, 1, 102},
        {"shadowed sun, multisampled", true, true, 4, 102},
        {"sun without shadows", false, true, 1, 255},
        {"reception off", true, false, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vd::BasicLightValues sun(vd::eLightDirectional, {1, 1, 1});
        sun.Direction = Vesk::vec3<float>(-1, -1, -1);
        sun.CastsShadow = c.castsShadow;
        AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
        scheme->AddInstance(AutoPtr<vd::LightInstance>(new vd::LightInstance(sun)).Get());
        scheme->ReceiveShadow(c.receives);
        orv::MainRenderer renderer(AutoPtr<vd::AVirtualDevice>(dev), Vesk::vec4<float>(0, 0, 1, 1));
        renderer.setMultiSampling(c.multisampling, 0);
        dev->PushRasterizerState();
        dev->BindRasterizerState(new vd::FillNoCull);
        renderer.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), scheme,
                        orv::MainRenderer::WorldPtr(world.Get()), false, true);
        dev->PopRasterizerState();
        EXPECT_EQ(bool(renderer.getShadowRenderer()), c.castsShadow && c.receives);
        auto at = [&](float x, float y, float z) {
            Vesk::vec3<float> p;
            EXPECT_TRUE(ctx->Project(V3(x, y, z), 64, 64, &p));
            return Pixel(target.Get(), unsigned(p.x), unsigned(p.y));
        };
        for (const V3& shaded : {V3(-1, -1, 0), V3(-1.2f, -0.8f, 0)}) {
            const RGBA p = at(shaded.x, shaded.y, shaded.z);
            EXPECT_NEAR(p.r, 0, 3);
            EXPECT_NEAR(p.g, c.shadowGreen, 3) << shaded.x << " " << shaded.y;
            EXPECT_NEAR(p.b, 0, 3);
        }
        // The lit side of the ground and the box's top keep their colours.
        for (const V3& lit : {V3(1.5f, 1.5f, 0), V3(1.5f, -1.5f, 0), V3(-3, 2, 0)}) {
            const RGBA p = at(lit.x, lit.y, lit.z);
            EXPECT_EQ(std::vector<int>({p.r, p.g, p.b}), std::vector<int>({0, 255, 0}));
        }
        const RGBA top = at(0.2f, 0.2f, 1);
        EXPECT_EQ(std::vector<int>({top.r, top.g, top.b}), std::vector<int>({255, 0, 0}));
    }
}

} // namespace overlay_shadow_test
