// The scene pass: agent lists and the transparency list, the two alpha-tested steps of the
// transparent parts on the GL device, and the depth-stencil states it keeps.

#include <gtest/gtest.h>

#include "RenderPassGL.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/DefaultSceneRenderer.h"

namespace scene_renderer_test {

using orv::DefaultSceneRenderer;
using namespace passtest;

namespace {

constexpr unsigned kSize = 16;

int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message.find(text) != std::string::npos)
            ++n;
    return n;
}

class SceneRendererGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        color = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSize, kSize);
        camera = new vd::ARenderCamera; // identity: clip space
        world = new vg::ARenderList;
    }
    void Render(DefaultSceneRenderer& pass) {
        pass.render(color, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(),
                    AutoPtr<vd::GraphicScheme>(), false, false, false);
    }
    AutoPtr<vd::ATarget> color, depth;
    AutoPtr<vd::ARenderCamera> camera;
    AutoPtr<vg::ARenderList> world;
};

} // namespace

TEST_F(SceneRendererGL, AgentListsAndTheTransparencyAgent) {
    DefaultSceneRenderer pass{AutoPtr<vd::AVirtualDevice>(dev)};
    EXPECT_EQ(pass.pipeline().AgentCount(), 6u);
    EXPECT_EQ(pass.transparencyAgentIndex(), 4);
    pass.setCustomAgentList(L" RealizeBoxAgent , SwapAgent,DrawAgent");
    EXPECT_EQ(pass.pipeline().AgentCount(), 3u);
    EXPECT_EQ(pass.transparencyAgentIndex(), -1);
    // Without an agent offering the list the pipeline still draws, with a warning per frame.
    world->Insert(Node(Quad(-1, -1, 1, 1, 0.5f), Solid(dev, V3(0, 1, 0))).Get());
    svtest::LogCapture log;
    Render(pass);
    Render(pass);
    EXPECT_EQ(Warnings(log, "Transparency List property not found. Cannot render transparent "
                            "parts."),
              2);
    EXPECT_RGBA(Pixel(color.Get(), 8, 8), 0, 255, 0, 255, 0);
    pass.setCustomAgentList(L"");
    EXPECT_EQ(pass.pipeline().AgentCount(), 6u);
    EXPECT_EQ(pass.transparencyAgentIndex(), 4);
}

TEST_F(SceneRendererGL, AlphaAboveNineTenthsIsOpaqueAndUpToItIsBlended) {
    // Green background cleared by the pass itself; three red quads side by side in front of a
    // blue quad that lies behind them only in the rightmost column band.
    DefaultSceneRenderer pass{AutoPtr<vd::AVirtualDevice>(dev)};
    pass.setClearColor(Vesk::vec4<float>(0, 1, 0, 1));
    world->Insert(Node(Quad(-1, -1, -0.5f, 1, 0.3f), Solid(dev, V3(1, 0, 0), 0.95f)).Get());
    world->Insert(Node(Quad(-0.5f, -1, 0, 1, 0.3f), Solid(dev, V3(1, 0, 0), 0.9f)).Get());
    world->Insert(Node(Quad(0, -1, 0.5f, 1, 0.3f), Solid(dev, V3(1, 0, 0), 0.5f)).Get());
    Render(pass);
    // 0.95: drawn in the opaque step, blending off.
    EXPECT_RGBA(Pixel(color.Get(), 2, 8), 255, 0, 0, 242, 1);
    // 0.9 exactly: the blended step (colour times alpha over the target).
    EXPECT_RGBA(Pixel(color.Get(), 6, 8), 230, 25, 0, 232, 1);
    EXPECT_RGBA(Pixel(color.Get(), 10, 8), 128, 128, 0, 191, 1);
    EXPECT_RGBA(Pixel(color.Get(), 14, 8), 0, 255, 0, 255, 0);
    // Only the opaque step writes depth.
    EXPECT_NEAR(DepthAt(depth.Get(), 2, 8), 0.3f, 1e-3);
    EXPECT_FLOAT_EQ(DepthAt(depth.Get(), 6, 8), 1.0f);
    EXPECT_FLOAT_EQ(DepthAt(depth.Get(), 10, 8), 1.0f);
}

TEST_F(SceneRendererGL, WithoutClearingTheTargetsKeepWhatTheyHeld) {
    DefaultSceneRenderer pass{AutoPtr<vd::AVirtualDevice>(dev)};
    pass.enableClearColorBuffer(false);
    vd::ATarget* targets[] = {color.Get()};
    dev->SetRenderTargets(1, targets, depth.Get());
    dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 1, 1), 0.5f);
    // One quad in front of the kept depth, one behind it.
    world->Insert(Node(Quad(-1, -1, 0, 1, 0.25f), Solid(dev, V3(1, 0, 0))).Get());
    world->Insert(Node(Quad(0, -1, 1, 1, 0.75f), Solid(dev, V3(1, 0, 0))).Get());
    Render(pass);
    EXPECT_RGBA(Pixel(color.Get(), 4, 8), 255, 0, 0, 255, 0);
    EXPECT_RGBA(Pixel(color.Get(), 12, 8), 0, 0, 255, 255, 0);
}

TEST_F(SceneRendererGL, StatesAreRestoredAndNullInstallsDefaults) {
    DefaultSceneRenderer pass{AutoPtr<vd::AVirtualDevice>(dev)};
    EXPECT_EQ(pass.mainPassDepthStencil()->DepthFunc(), uint32_t(vd::eCmpLessEqual));
    EXPECT_TRUE(pass.mainPassDepthStencil()->DepthWrite());
    AutoPtr<vd::ADepthStencilState> always(new vd::ZAlways);
    pass.setMainPassDepthStencil(always.Get());
    EXPECT_EQ(pass.mainPassDepthStencil(), always.Get());
    pass.setMainPassDepthStencil(nullptr);
    EXPECT_EQ(pass.mainPassDepthStencil()->DepthFunc(), uint32_t(vd::eCmpLessEqual));
    pass.setBlendPassDepthStencil(nullptr);
    EXPECT_EQ(pass.blendPassDepthStencil()->DepthFunc(), uint32_t(vd::eCmpLess));
    EXPECT_FALSE(pass.blendPassDepthStencil()->DepthWrite());

    AutoPtr<vd::ARasterizerState> raster(new vd::WireNoCull);
    AutoPtr<vd::ABlendState> blend(new vd::BlendAdd);
    dev->BindRasterizerState(raster.Get());
    dev->BindBlendState(blend.Get());
    world->Insert(Node(Quad(-1, -1, 1, 1, 0.5f), Solid(dev, V3(1, 0, 0), 0.5f)).Get());
    Render(pass);
    EXPECT_EQ(dev->RasterizerState(), raster.Get());
    EXPECT_EQ(dev->BlendState(), blend.Get());
    dev->BindRasterizerState(nullptr);
    dev->BindBlendState(nullptr);
}

} // namespace scene_renderer_test
