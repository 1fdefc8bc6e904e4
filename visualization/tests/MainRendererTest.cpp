// The main renderer on the GL device: the four frame modes with multisampling 1 and 4, the
// gizmo layer, highlighting, cached targets, the pass setters, and no effect compiled in a
// frame.

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include "RenderPassGL.h"
#include "Vesk/ImgoImageHandler.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/BlendRenderer.h"
#include "svvisual/Renderer/DefaultSceneRenderer.h"
#include "svvisual/Renderer/HighlightingMaskRenderer.h"
#include "svvisual/Renderer/MainRenderer.h"
#include "svvisual/Renderer/SkyRenderer.h"
#include "svvisual/SelectionShaders.h"

namespace main_renderer_test {

using orv::MainRenderer;
using namespace passtest;

namespace {

constexpr unsigned kSize = 32;
// In 8 bits this is (10, 10, 51): 0.04 * 255 = 10.2 and 0.2 * 255 = 51. The tests compare the
// plain background with these values.
const Vesk::vec4<float> kBackground(0.04f, 0.04f, 0.2f, 1.0f);

// Not empty, so the renderer treats highlighting as switched on, but without colours for objects:
// what shows up as highlight comes from the gizmo colour set in the manager.
class AnyHighlighting : public orv::IHighlighting {
public:
    bool getColors(std::map<orv::ObjectInfo, orv::Color4B>&) override { return false; }
    bool isEmpty() const override { return false; }
};

class Hooks : public orv::ISceneHooks {
public:
    void onBeginScene() override { trace += "B"; }
    void onEndScene() override { trace += "E"; }
    std::string trace;
};

class MainRendererGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        output = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        outputDepth = dev->CreateDepthTarget(kSize, kSize);
        Vesk::Objects::ADevMatrix view;
        Vesk::Objects::ADevMatrix::ComputeViewMatrix(V3(0, 0, 0), V3(0, 0, 1), V3(0, 1, 0), view);
        camera = new vd::ARenderCamera(
            new Vesk::Objects::SharedMatrix(view),
            new Vesk::Objects::SharedMatrix(
                Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.0f, 1.0f, 0.5f, 50.0f)));
        world = new vg::ARenderList;
        // A red wall over half of the view.
        building = Node(Quad(-10, -10, 0, 10, 5, true), Solid(dev, V3(1, 0, 0)));
        world->Insert(building.Get());
        renderer = std::make_unique<MainRenderer>(AutoPtr<vd::AVirtualDevice>(dev), kBackground);
    }
    // Opens a frame with the scene drawn and leaves it open for gizmos. The renderer's current
    // targets exist from here until finishRendering(), which the test must call to complete the
    // output.
    void Begin() {
        renderer->beginRendering(output, outputDepth, AutoPtr<vd::IRenderCamera>(camera.Get()),
                                 AutoPtr<vd::GraphicScheme>(), MainRenderer::WorldPtr(world.Get()),
                                 false, false);
    }
    // A gizmo over the other half, nearer than the wall, drawn into the overlay target.
    void DrawGizmo(const V3& colour) {
        vd::ATarget* targets[] = {renderer->currentOverlay3DTarget().Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, renderer->currentSceneDepth().Get()));
        AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
        camera->Apply(*ctx);
        AutoPtr<vd::EffectInstance> effect = Solid(dev, colour);
        ctx->DrawGeometry(*Quad(0, -10, 10, 10, 4, true), effect.Get());
        ctx->FinishEffects();
    }
    // The camera looks along +z with y up, so x < 0 (the wall) shows right and x > 0 left.
    RGBA WallSide() { return Pixel(output.Get(), 27, 16); }
    // Columns 3 and 27 of 32 lie well away from the seam in the middle, so both read a plain area,
    // free of the mixed samples of an edge.
    RGBA GizmoSide() { return Pixel(output.Get(), 3, 16); }
    AutoPtr<vd::ATarget> output, outputDepth;
    AutoPtr<vd::ARenderCamera> camera;
    AutoPtr<vg::ARenderList> world;
    AutoPtr<vg::GeometryNode> building;
    std::unique_ptr<MainRenderer> renderer;
};

} // namespace

TEST_F(MainRendererGL, TheFourModesWithAndWithoutMultisampling) {
    struct Case {
        unsigned msType;
        int filter;
        const char* scene;   // "output", "offscreen" or "ms"
        const char* overlay; // the same names
        // left is the wall, named after x < 0 although it shows on the right of the image. right
        // and gizmo belong to the same pixel, without and with the gizmo. The grey of filter 1
        // agrees with the usual luma weights: 0.299 * 255 = 76 for red, 0.886 * 10.2 + 0.114 * 51
        // = 14.9 for the background.
        RGBA left, right, gizmo;
    } cases[] = {
        {1, 0, "output", "output", {255, 0, 0, 255}, {10, 10, 51, 255}, {0, 255, 0, 255}},
        {1, 1, "offscreen", "output", {76, 76, 76, 255}, {15, 15, 15, 255}, {0, 255, 0, 255}},
        {4, 0, "ms", "ms", {255, 0, 0, 255}, {10, 10, 51, 255}, {0, 255, 0, 255}},
        {4, 1, "ms", "ms", {76, 76, 76, 255}, {15, 15, 15, 255}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msType) + " " + std::to_string(c.filter));
        renderer->setMultiSampling(c.msType, 0);
        renderer->getBlendRenderer()->setColorFilter(c.filter);
        auto name = [&](vd::ATarget* t) -> std::string {
            if (t == output.Get())
                return "output";
            if (t == renderer->offscreenTarget().Get())
                return "offscreen";
            if (t == renderer->multisampledColorTarget().Get())
                return "ms";
            return "other";
        };
        // Without gizmos (a video-export frame).
        renderer->render(output, outputDepth, AutoPtr<vd::IRenderCamera>(camera.Get()),
                         AutoPtr<vd::GraphicScheme>(), MainRenderer::WorldPtr(world.Get()), false,
                         false);
        EXPECT_RGBA(WallSide(), c.left.r, c.left.g, c.left.b, c.left.a, 1);
        EXPECT_RGBA(GizmoSide(), c.right.r, c.right.g, c.right.b, c.right.a, 1);
        // With a gizmo between the halves: never filtered.
        Begin();
        // Unfiltered and single-sampled, the scene can go straight to the output. A filter needs
        // it in a target of its own first, after which gizmos are laid on the filtered output.
        // With 4 samples both go to the multisampled target, which serves the filtered case as an
        // emptied layer.
        EXPECT_EQ(name(renderer->currentSceneColor().Get()), c.scene);
        EXPECT_EQ(name(renderer->currentOverlay3DTarget().Get()), c.overlay);
        // Colour and depth of one framebuffer must have the same sample count, so the depth target
        // follows the multisampling setting.
        EXPECT_EQ(renderer->currentSceneDepth().Get(),
                  c.msType == 1 ? outputDepth.Get() : renderer->multisampledDepthTarget().Get());
        DrawGizmo(V3(0, 1, 0));
        renderer->finishRendering();
        EXPECT_RGBA(WallSide(), c.left.r, c.left.g, c.left.b, c.left.a, 1);
        EXPECT_RGBA(GizmoSide(), c.gizmo.r, c.gizmo.g, c.gizmo.b, c.gizmo.a, 1);
        EXPECT_FALSE(renderer->currentOverlay3DTarget());
        EXPECT_FALSE(renderer->currentSceneDepth());
        EXPECT_FALSE(renderer->currentSceneColor());
        if (c.msType == 1)
            EXPECT_FALSE(renderer->multisampledColorTarget());
        else
            EXPECT_EQ(renderer->multisampledColorTarget()->SampleCount(), 4u);
    }
}

TEST_F(MainRendererGL, TheGizmoLayerIsLaidOverByItsAlpha) {
    // Multisampled with a filter: a half-transparent gizmo goes into the empty layer and the
    // layer over the output, both as colour times alpha over.
    renderer->setMultiSampling(4, 0);
    renderer->getBlendRenderer()->setColorFilter(1);
    Begin();
    vd::ATarget* targets[] = {renderer->currentOverlay3DTarget().Get()};
    dev->SetRenderTargets(1, targets, renderer->currentSceneDepth().Get());
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    camera->Apply(*ctx);
    AutoPtr<vd::EffectInstance> half = Solid(dev, V3(0, 1, 0), 0.5f);
    dev->PushBlendState();
    // Colour and alpha are both weighted by the source alpha: over the empty layer, 0.5 gives
    // green 0.5 * 1 = 0.5 and alpha 0.5 * 0.5 = 0.25.
    dev->BindBlendState(new vd::BlendMultOver);
    ctx->DrawGeometry(*Quad(0, -10, 10, 10, 4, true), half.Get());
    ctx->FinishEffects();
    dev->PopBlendState();
    // Green ends at 11.25 + 0.125 * 255 = 43.1, red and blue at 11.25, alpha at 0.8125 * 255 =
    // 207.
    renderer->finishRendering();
    // Layer: (0, 0.5, 0) with alpha 0.25; over the grey background 15: 15 * 0.75 + 0.5 * 0.25,
    // and alpha 0.25 * 0.25 + 0.75.
    EXPECT_RGBA(GizmoSide(), 11, 43, 11, 207, 1);
}

TEST_F(MainRendererGL, HighlightingWithAndWithoutMultisampling) {
    auto shaders = std::make_shared<orv::SelectionShaders>(*dev);
    auto manager = std::make_shared<orv::ObjectInfoManager>(dev, shaders);
    manager->setHighlighting(std::make_shared<AnyHighlighting>());
    manager->setGizmoHighlighting(manager->registerGizmo(building.Get()),
                                  orv::Color4B(0, 0, 255, 255));
    renderer->activateHighlighting(manager);
    // Holding the first mask renderer keeps its memory in use; otherwise the second could be
    // created at the same address and the comparison would prove nothing.
    auto first = renderer->getHighlightingMaskRenderer();
    renderer->activateHighlighting(manager);
    EXPECT_NE(renderer->getHighlightingMaskRenderer(), first);
    first.reset();
    for (unsigned ms : {1u, 4u}) {
        SCOPED_TRACE(ms);
        renderer->setMultiSampling(ms, 0);
        Begin();
        // Highlighting is blended in after the scene, so even without a filter the scene may not
        // go straight to the output.
        EXPECT_EQ(renderer->currentSceneColor().Get(),
                  ms == 1 ? renderer->offscreenTarget().Get()
                          : renderer->multisampledColorTarget().Get());
        renderer->finishRendering();
        EXPECT_RGBA(WallSide(), 0, 0, 255, 255, 1);
        EXPECT_RGBA(GizmoSide(), 10, 10, 51, 255, 1);
        // The second round also shows that the mask left from the first is dropped once 4 samples
        // are set.
        EXPECT_EQ(bool(renderer->maskTarget()), ms == 1);
    }
}

TEST_F(MainRendererGL, CachedTargetsLiveUntilResizeOrSettingChange) {
    Hooks hooks;
    // hooks lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // renderer outlives it, which is why the manager is set back to null before the test ends.
    renderer->setOcclusionQueryManager(std::shared_ptr<orv::ISceneHooks>(&hooks, [](auto*) {}));
    // A brightness other than zero makes the blend pass necessary, and with it the offscreen
    // target checked below.
    renderer->getBlendRenderer()->setBrightness(0.1f);
    Begin();
    renderer->finishRendering();
    Begin();
    renderer->finishRendering();
    EXPECT_EQ(hooks.trace, "BEBE");
    vd::ATarget* offscreen = renderer->offscreenTarget().Get();
    renderer->setMultiSampling(4, 0);
    Begin();
    renderer->finishRendering();
    vd::ATarget* ms = renderer->multisampledColorTarget().Get();
    vd::ATarget* msDepth = renderer->multisampledDepthTarget().Get();
    Begin();
    renderer->finishRendering();
    // The offscreen target has one sample in both settings, so switching to 4 leaves it as it was.
    // The multisampled pair is made by the first such frame and reused by the second.
    EXPECT_EQ(renderer->offscreenTarget().Get(), offscreen);
    EXPECT_EQ(renderer->multisampledColorTarget().Get(), ms);
    EXPECT_EQ(renderer->multisampledDepthTarget().Get(), msDepth);
    EXPECT_TRUE(renderer->multisampledDepthTarget()->IsDepth());
    // Another output size makes them again.
    output = dev->CreateRenderTarget(16, 16, 1, vd::eFormatRGBA8);
    outputDepth = dev->CreateDepthTarget(16, 16);
    Begin();
    renderer->finishRendering();
    EXPECT_EQ(renderer->offscreenTarget()->Width(), 16u);
    EXPECT_EQ(renderer->multisampledColorTarget()->Width(), 16u);
    EXPECT_EQ(renderer->multisampledDepthTarget()->Width(), 16u);
    renderer->setMultiSampling(1, 0);
    // Gone with the setter itself, before another frame is drawn.
    EXPECT_FALSE(renderer->multisampledColorTarget());
    EXPECT_FALSE(renderer->multisampledDepthTarget());
    renderer->setOcclusionQueryManager(nullptr);
    Begin();
    renderer->finishRendering();
    // Five frames ran with the hooks, each adding BE; the sixth came after they were removed and
    // adds nothing.
    EXPECT_EQ(hooks.trace, "BEBEBEBEBE");
}

TEST_F(MainRendererGL, PassSetters) {
    EXPECT_EQ(renderer->getSSAOQuality(), 0);
    renderer->setSSAOQuality(3);
    EXPECT_EQ(renderer->getSSAOQuality(), 3);
    renderer->setSSAOQuality(-1);
    EXPECT_EQ(renderer->getSSAOQuality(), 0);
    renderer->setSSAOQuality(0);
    EXPECT_EQ(renderer->getSSAOQuality(), 0);
    EXPECT_FALSE(renderer->getHighlightingGlowEnabled());
    renderer->setHighlightingGlowEnabled(true);
    EXPECT_TRUE(renderer->getHighlightingGlowEnabled());
    renderer->setHighlightingGlowEnabled(false);
    EXPECT_FALSE(renderer->getHighlightingGlowEnabled());
    EXPECT_EQ(renderer->getSkyRenderer()->clearColor().z, 0.2f);
    // Copies share the passes.
    MainRenderer copy(*renderer);
    // The copy points to the same pass objects, so a setting made on a pass through one renderer
    // takes effect in the other.
    EXPECT_EQ(copy.getBlendRenderer(), renderer->getBlendRenderer());
    EXPECT_EQ(copy.getSkyRenderer(), renderer->getSkyRenderer());
}

TEST_F(MainRendererGL, NoEffectIsCompiledDuringAFrame) {
    vd::ImgoImageHandler handler;
    vd::IImageHandler* const previousHandler = vd::Sys::ImageHandler();
    // The image handler is a process-wide setting and handler a local, so the previous one is put
    // back at the end of the test.
    vd::Sys::ImageHandler(&handler);
    const std::wstring image = L"/tmp/svmain_" + std::to_wstring(getpid()) + L".png";
    // 4 by 4 opaque pixels of grey 0x80 = 128; a row takes 4 * 4 = 16 bytes, the last argument of
    // Save().
    std::vector<uint32_t> px(16, 0xFF808080u);
    ASSERT_TRUE(handler.Save(image, 4, 4, vd::eFormatRGBA8, px.data(), 16));

    // The scene's own effects are compiled by a first drawing of it.
    {
        orv::DefaultSceneRenderer warm{AutoPtr<vd::AVirtualDevice>(dev)};
        // Drawn with both values of the last flag, so that what either needs is compiled before
        // the count is taken.
        warm.render(output, outputDepth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(),
                    AutoPtr<vd::GraphicScheme>(), false, false, false);
        warm.render(output, outputDepth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get(),
                    AutoPtr<vd::GraphicScheme>(), false, false, true);
    }
    auto shaders = std::make_shared<orv::SelectionShaders>(*dev);
    auto manager = std::make_shared<orv::ObjectInfoManager>(dev, shaders);
    manager->setHighlighting(std::make_shared<AnyHighlighting>());
    manager->setGizmoHighlighting(manager->registerGizmo(building.Get()),
                                  orv::Color4B(0, 0, 255, 128));
    MainRenderer fresh(AutoPtr<vd::AVirtualDevice>(dev), kBackground);
    ASSERT_TRUE(fresh.getSkyRenderer()->initialize(1, image));
    fresh.activateHighlighting(manager);
    fresh.setSSAOQuality(4);
    fresh.getBlendRenderer()->setContrast(0.2f);
    // The counter belongs to the device's cache and not to one renderer. Passes may compile while
    // they are created and set up above; from here on the count has to stand still.
    const unsigned compiled = dev->Caches().Effects().CompileCount();
    for (unsigned ms : {1u, 4u})
        for (int filter : {0, 2}) {
            // Four combinations of samples and blending, switched on the one renderer: changing a
            // setting between frames must not compile anything either.
            fresh.setMultiSampling(ms, 0);
            fresh.getBlendRenderer()->setColorFilter(filter);
            fresh.getBlendRenderer()->setContrast(filter ? 0.2f : 0.0f);
            fresh.render(output, outputDepth, AutoPtr<vd::IRenderCamera>(camera.Get()),
                         AutoPtr<vd::GraphicScheme>(), MainRenderer::WorldPtr(world.Get()), false,
                         false);
        }
    // The sky shows around the wall (ambient occlusion leaves a flat wall alone).
    fresh.setMultiSampling(1, 0);
    // Neutral blend settings, so the grey 128 of the sky image reaches the output unchanged.
    fresh.getBlendRenderer()->setColorFilter(0);
    fresh.getBlendRenderer()->setContrast(0.0f);
    fresh.render(output, outputDepth, AutoPtr<vd::IRenderCamera>(camera.Get()),
                 AutoPtr<vd::GraphicScheme>(), MainRenderer::WorldPtr(world.Get()), false, false);
    EXPECT_EQ(dev->Caches().Effects().CompileCount(), compiled);
    EXPECT_RGBA(GizmoSide(), 128, 128, 128, 255, 2);
    vd::Sys::ImageHandler(previousHandler);
    std::remove(("/tmp/svmain_" + std::to_string(getpid()) + ".png").c_str());
}

} // namespace main_renderer_test
