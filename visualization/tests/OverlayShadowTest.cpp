// The overlay stage (pixel camera, nothing cleared, no level-of-detail agent) and the shadow
// pass, whose fragment library our graphics layer does not have.

#include <gtest/gtest.h>

#include "RenderPassGL.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/OverlayRenderer.h"
#include "svvisual/Renderer/ShadowRenderer.h"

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

TEST_F(OverlayGL, ShadowPassWithoutFragmentLibraryReportsAndNeverDraws) {
    svtest::LogCapture log;
    ShadowRenderer shadow{AutoPtr<vd::AVirtualDevice>(dev)};
    auto count = [&](const std::string& text) {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.level == log4cplus::WARN_LOG_LEVEL && e.message == text;
        return n;
    };
    EXPECT_EQ(count("Failed to acquire fragment: VE_SoftShadows_Render"), 1);
    EXPECT_EQ(count("Failed to acquire fragment: VE_SoftShadows_Map_Fixed"), 0);
    EXPECT_EQ(count("Fragment Scripts not found. We might need some adaptions to Vesk changes."),
              1);
    EXPECT_FALSE(shadow.hasGraph());
    EXPECT_FALSE(shadow.getShadowMap());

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

    // The light camera follows the light direction; nothing is drawn.
    AutoPtr<vd::ARenderCamera> initial = shadow.getShadowCamera();
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> box = Node(Quad(-1, -1, 1, 1, 0.5f), Solid(dev, V3(1, 0, 0)));
    world->Insert(box.Get());
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(8, 8, 1, vd::eFormatRGBA8);
    vd::ATarget* targets[] = {target.Get()};
    dev->SetRenderTargets(1, targets, nullptr);
    dev->Clear(vd::eClearColor, Vesk::vec4<float>(0, 0, 1, 1));
    shadow.render(target, AutoPtr<vd::ATarget>(), AutoPtr<vd::IRenderCamera>(), world.Get());
    AutoPtr<vd::ARenderCamera> first = shadow.getShadowCamera();
    EXPECT_NE(first.Get(), initial.Get());
    const V3 d1 = first->Direction();
    EXPECT_NEAR(d1.x, d1.y, 1e-4);
    EXPECT_NEAR(d1.y, d1.z, 1e-4);
    EXPECT_LT(d1.x, 0.0f);
    shadow.setLightDirection(V3(0, 0, -1));
    shadow.render(target, AutoPtr<vd::ATarget>(), AutoPtr<vd::IRenderCamera>(), world.Get());
    EXPECT_NEAR(shadow.getShadowCamera()->Direction().z, -1.0f, 1e-4);
    EXPECT_RGBA(Pixel(target.Get(), 4, 4), 0, 0, 255, 255, 0);
}
