// The graphics share and the graphics context on the GL device (llvmpipe, 32x32 windows):
// sharing and its failure, options, frames and their hooks, frame rate, targets, camera,
// projection fit, lights, sky and gizmo hosting. The share is process-wide: the test of its
// first initialisation forgets the one an earlier test of the process made.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContextTileFakes.h"
#include "Vesk/RenderList.h"
#include "Vesk/StockEffects.h"
#include "VisualGL.h"
#include "svcore/text/wexception.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/MainRenderer.h"
#include "svvisual/Renderer/SkyRenderer.h"
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"

namespace graphics_context_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::VeskGraphicsContext;
using orv::VeskGraphicsShare;
using orv::VisOptions;
using Vesk::Objects::AutoPtr;
using V3 = Vesk::vec3<float>;

namespace {

struct TestWindow : orv::IContextWindow {
    int width = 32, height = 32;
    int repaints = 0;
    void ClientSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void RequestRepaint() override { ++repaints; }
    void* Surface() const override { return nullptr; }
};

struct TestContext : VeskGraphicsContext {
    using VeskGraphicsContext::UpdateCameraProjection;
};

const wchar_t* Resources() {
    return SV_BIN_DIR L"";
}

// Records the hooks of every frame as text.
struct Recorder : orv::IGraphicsContextRenderCallback {
    explicit Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void BeforeRenderWorld(double time, bool offline) override {
        log->push_back("before " + name + (offline ? " offline" : ""));
        lockedBefore = orv::DrawLock::HeldByCurrentThread();
        beforeTime = time;
    }
    void AfterRenderWorld(double time, bool offline) override {
        log->push_back("after " + name + (offline ? " offline" : ""));
        lockedAfter = orv::DrawLock::HeldByCurrentThread();
        afterTime = time;
    }
    std::string name;
    std::vector<std::string>* log;
    bool lockedBefore = true, lockedAfter = false;
    double beforeTime = -1, afterTime = -2;
};

double g_now = 0.0;
double FakeClock() {
    return g_now;
}

AutoPtr<vg::GeometryNode> WorldQuad(vd::AVirtualDevice* dev, float x0, float y0, float x1, float y1,
                                    float z, const V3& colour) {
    vd::VertexBufferBuilder b(vd::eBitPosition);
    for (const V3& p :
         {V3(x0, y1, z), V3(x1, y1, z), V3(x0, y0, z), V3(x1, y1, z), V3(x1, y0, z), V3(x0, y0, z)})
        b.AddPosition(p);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    AutoPtr<vd::IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(colour);
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

// A 3D gizmo: a red square 50 below the initial eye, within the far plane of an empty scene.
struct SquareGizmo : orv::AGizmo3D {
    explicit SquareGizmo(VeskGraphicsContext* gc) : AGizmo3D(gc, orv::Vec<3, float>(0.0f), false) {
        GetGroupNode()->AddChild(
            WorldQuad(gc->Device(), 490, 490, 510, 510, 500, V3(1, 0, 0)).Get());
    }
};

struct FlatGizmo : orv::AGizmo2D {
    explicit FlatGizmo(VeskGraphicsContext* gc) : AGizmo2D(gc) {}
};

uint32_t CentrePixel(vd::ATarget* t) {
    std::vector<uint32_t> px = visualtest::ReadPixels(t);
    return px.empty() ? 0 : px[(t->Height() / 2) * t->Width() + t->Width() / 2];
}

constexpr uint32_t kRed = 0xFF0000FFu;

// Where the share test keeps the share it made the process forget (volatile: the store must
// stay although nothing reads it).
VeskGraphicsShare* volatile g_forgottenShare = nullptr;

class ContextGL : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        context.reset(new TestContext);
        context->Initialize(&window, Resources(), 1.0, false);
        ASSERT_NE(context->Device(), nullptr);
    }
    TestWindow window;
    std::unique_ptr<TestContext> context;
};

} // namespace

// ---- graphics share ----

// A device that cannot be made leaves nothing published: the next context makes one, and a
// second context shares it and the effect manager.
TEST(GraphicsShareTest, PublishedOnlyWithADeviceAndSharedByLaterContexts) {
    // Start without a share whatever ran before in this process. The share forgotten here is
    // not destroyed (contexts of the program may still use what it made), so it stays
    // referenced for the leak check.
    g_forgottenShare = VeskGraphicsShare::Instance();
    VeskGraphicsShare::DeleteInstance();
    ASSERT_FALSE(VeskGraphicsShare::Initialized());
    VeskGraphicsShare::SetDeviceCreator([](void*) { return VeskGraphicsShare::DevicePtr(); });
    TestWindow window;
    VeskGraphicsContext failed;
    try {
        failed.Initialize(&window, Resources(), 1.0, false);
        ADD_FAILURE() << "no exception";
    } catch (const orv::wexception& e) {
        EXPECT_EQ(std::wstring(e.message()), L"Failed to initialize the OpenGL 4.5 device (EGL)");
    }
    EXPECT_FALSE(VeskGraphicsShare::Initialized());
    EXPECT_EQ(failed.Device(), nullptr);

    VeskGraphicsShare::SetDeviceCreator(nullptr);
    visualtest::RestoreShaderPaths();
    // The share's start-up gives the graphics layer its DDS codec (cube-map skies are DDS
    // files), whoever ran before.
    Vesk::Devices::Sys::DdsCodec(nullptr);
    VeskGraphicsContext first, second;
    first.Initialize(&window, Resources(), 1.0, false);
    ASSERT_TRUE(VeskGraphicsShare::Initialized());
    ASSERT_NE(first.Device(), nullptr);
    EXPECT_NE(Vesk::Devices::Sys::DdsCodec(), nullptr);
    second.Initialize(&window, Resources(), 1.0, false);
    EXPECT_EQ(second.Device(), first.Device());
    EXPECT_EQ(second.effectManager(), first.effectManager());
    EXPECT_EQ(VeskGraphicsShare::Instance()->device().Get(), first.Device());
    EXPECT_FALSE(second.IsUsingDx9());
    // A failing creator no longer matters: the share exists.
    VeskGraphicsShare::SetDeviceCreator([](void*) { return VeskGraphicsShare::DevicePtr(); });
    VeskGraphicsContext third;
    third.Initialize(&window, Resources(), 1.0, false);
    EXPECT_EQ(third.Device(), first.Device());
    VeskGraphicsShare::SetDeviceCreator(nullptr);

    // The share hands the model loader its device and a grey default material.
    ASSERT_TRUE(orv::FBXLoaderVis::Initialized());
    auto* material = dynamic_cast<Vesk::Devices::BasicMaterialEffectInstance*>(
        orv::FBXLoaderVis::GetDefaultEffect());
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->DiffuseColor().x, 0.7f);
    EXPECT_FLOAT_EQ(material->DiffuseColor().z, 0.7f);
    EXPECT_FLOAT_EQ(material->AmbientColor().y, 0.3f);
}

// llvmpipe offers multisample counts 1 and 4 (the machines' checked set); anything else is
// corrected to 1, and only the count is checked.
TEST_F(ContextGL, ValidateVisOptionsTable) {
    VeskGraphicsShare* share = VeskGraphicsShare::Instance();
    std::vector<VisOptions::AntiAliasingMode> modes;
    share->GetAvailableAAModes(modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].samples, 1);
    EXPECT_EQ(modes[1].samples, 4);
    struct Case {
        int aa, quality;
        bool valid;
        int aaAfter;
    } cases[] = {{4, 0, true, 4},  {1, 0, true, 1},  {4, 99, true, 4}, {2, 0, false, 1},
                 {8, 3, false, 1}, {0, 0, false, 1}, {-4, 0, false, 1}};
    for (const Case& c : cases) {
        VisOptions o;
        o.antiAliasing = c.aa;
        o.antiAliasingQuality = c.quality;
        o.fieldOfView = 60;
        EXPECT_EQ(share->ValidateVisOptions(o), c.valid) << c.aa;
        EXPECT_EQ(o.antiAliasing, c.aaAfter) << c.aa;
        EXPECT_EQ(o.antiAliasingQuality, c.quality) << c.aa;
        EXPECT_EQ(o.fieldOfView, 60.0f);
    }
    // Through the context: corrected in the caller's copy and in the stored one.
    VisOptions o;
    o.antiAliasing = 8;
    EXPECT_FALSE(context->setVisOptions(o));
    EXPECT_EQ(o.antiAliasing, 1);
    EXPECT_EQ(context->getVisOptions().antiAliasing, 1);
    o.antiAliasing = 4;
    o.colorFilter = 2;
    EXPECT_TRUE(context->setVisOptions(o));
    EXPECT_EQ(context->getVisOptions().antiAliasing, 4);
    EXPECT_EQ(context->getVisOptions().colorFilter, 2);
    // The initial options: defaults with the multisampling corrected to what the device has.
    TestContext fresh;
    fresh.Initialize(&window, Resources(), 0.25, false);
    EXPECT_EQ(fresh.getVisOptions().lodQuality, 0.25);
    EXPECT_EQ(fresh.getVisOptions().antiAliasing, 1);
}

// llvmpipe is a software rasteriser: the device samples without anisotropy unless the options
// force it, and each change of the cap is logged.
TEST_F(ContextGL, AnisotropyFollowsTheDeviceUnlessTheOptionsForceIt) {
    vd::AVirtualDevice* device = VeskGraphicsShare::Instance()->device().Get();
    EXPECT_EQ(device->MaxAnisotropy(), 1);
    svtest::LogCapture log;
    VisOptions o = context->getVisOptions();
    EXPECT_EQ(o.maxAnisotropy, 0);
    o.maxAnisotropy = 16;
    context->setVisOptions(o);
    EXPECT_EQ(device->MaxAnisotropy(), 16);
    EXPECT_EQ(context->getVisOptions().maxAnisotropy, 16);
    context->setVisOptions(o); // unchanged: no second line
    o.maxAnisotropy = 0;
    context->setVisOptions(o);
    EXPECT_EQ(device->MaxAnisotropy(), 1);
    EXPECT_EQ(log.messages(log4cplus::INFO_LOG_LEVEL),
              (std::vector<std::string>{"Anisotropic filtering of textures: up to 16x (forced)",
                                        "Anisotropic filtering of textures: up to 1x"}));
}

TEST_F(ContextGL, GraphicsSystemReportsGoToTheLog) {
    svtest::LogCapture log;
    Vesk::Objects::ObjModel::Warning(L"fail to copy raster");
    Vesk::Objects::ObjModel::Error(L"the device is lost", L"first detail");
    std::vector<std::string> lines = log.messages(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("error\tthe device is lost\nfirst detail\n"), std::string::npos)
        << lines[0];
}

// ---- frames ----

TEST_F(ContextGL, FrameHooksRunInOrderOutsideAndInsideTheDrawLock) {
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    EXPECT_TRUE(context->AddRenderCallback(&a));
    EXPECT_FALSE(context->AddRenderCallback(&a));
    EXPECT_FALSE(context->AddRenderCallback(nullptr));
    EXPECT_TRUE(context->AddRenderCallback(&b));
    EXPECT_TRUE(context->AddRenderCallback(&c));
    context->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"before a", "before b", "before c", "after a",
                                             "after b", "after c"}));
    EXPECT_FALSE(a.lockedBefore);
    EXPECT_TRUE(a.lockedAfter);
    EXPECT_EQ(a.beforeTime, a.afterTime);
    EXPECT_FALSE(orv::DrawLock::HeldByCurrentThread());

    log.clear();
    Recorder stranger("x", &log);
    context->RemoveRenderCallback(&stranger);
    context->RemoveRenderCallback(nullptr);
    context->RemoveRenderCallback(&b);
    context->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"before a", "before c", "after a", "after c"}));
}

// On screen the gizmo shows and the frame is presented; offline it is neither, and the hooks
// learn it is offline.
TEST_F(ContextGL, OfflineFramesSkipGizmosAndDoNotPresent) {
    SquareGizmo gizmo(context.get());
    gizmo.Show();
    std::vector<std::string> log;
    Recorder r("r", &log);
    context->AddRenderCallback(&r);
    vd::ATarget* window = context->WindowColorTarget();
    ASSERT_NE(window, nullptr);

    context->Render();
    EXPECT_EQ(window->PresentCount(), 1u);
    EXPECT_EQ(CentrePixel(window), kRed);

    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera);
    camera->ViewMatrix(
        static_cast<orv::VeskCamera*>(context->Camera())->InternalCamera()->ViewMatrix());
    context->Render(true, true, camera.Get());
    EXPECT_EQ(window->PresentCount(), 1u);
    // The clear colour (0.04, 0.04, 0.2) where the gizmo was.
    const uint32_t px = CentrePixel(window);
    EXPECT_NEAR(visualtest::Channel(px, 0), 10, 1);
    EXPECT_NEAR(visualtest::Channel(px, 2), 51, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"before r", "after r", "before r offline",
                                             "after r offline"}));
    // The frame's camera got the fitted projection, the context's camera kept its own.
    EXPECT_GT(camera->NearDistance(), 0.0f);
}

TEST_F(ContextGL, DisabledRenderingDrawsNothing) {
    std::vector<std::string> log;
    Recorder r("r", &log);
    context->AddRenderCallback(&r);
    g_now = 10.0;
    context->SetClock(&FakeClock);
    context->enableRendering(false);
    g_now = 10.5;
    context->Render();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(context->WindowColorTarget()->PresentCount(), 0u);
    EXPECT_EQ(context->GetFPS(), 60.0);
    context->enableRendering(true);
    context->Render();
    EXPECT_EQ(log.size(), 2u);
}

// Frames every 0.05 s from 60: 0.25 / 0.05 + 0.75 * 60 = 50, then 5 + 37.5 = 42.5.
TEST(GraphicsContextTest, FrameRateIsAnExponentialAverage) {
    visualtest::RestoreShaderPaths();
    TestWindow window;
    g_now = 100.0;
    VeskGraphicsContext context;
    context.SetClock(&FakeClock);
    context.Initialize(&window, Resources(), 1.0, false);
    EXPECT_EQ(context.GetFPS(), 60.0);
    g_now = 100.05;
    context.Render();
    EXPECT_NEAR(context.GetFPS(), 50.0, 1e-9);
    g_now = 100.10;
    context.Render();
    EXPECT_NEAR(context.GetFPS(), 42.5, 1e-9);
    // A clock that did not move keeps the average (instead of dividing by zero).
    context.Render();
    EXPECT_NEAR(context.GetFPS(), 42.5, 1e-9);
}

TEST_F(ContextGL, ZeroHeightResizeKeepsTheTargets) {
    vd::ATarget* color = context->WindowColorTarget();
    vd::ATarget* depth = context->WindowDepthTarget();
    const int repaints = window.repaints;
    window.height = 0;
    context->Resize(32, 0);
    EXPECT_EQ(context->DeviceWidth(), 32);
    EXPECT_EQ(context->DeviceHeight(), 32);
    EXPECT_EQ(context->WindowColorTarget(), color);
    EXPECT_EQ(context->WindowDepthTarget(), depth);
    EXPECT_EQ(window.repaints, repaints);
    const float nearBefore = context->Camera()->NearDistance();
    context->Render();
    EXPECT_EQ(context->Camera()->NearDistance(), nearBefore);

    window.width = 16;
    window.height = 8;
    context->Resize(16, 8);
    EXPECT_EQ(context->DeviceHeight(), 8);
    ASSERT_NE(context->WindowColorTarget(), nullptr);
    EXPECT_EQ(context->WindowColorTarget()->Width(), 16u);
    EXPECT_EQ(context->WindowDepthTarget()->Height(), 8u);
    EXPECT_EQ(window.repaints, repaints + 1);
    EXPECT_NEAR(context->Camera()->AspectRatio(), 2.0f, 1e-4);
}

// A disabled frame waits for the frame that runs on another thread; no frame starts while
// rendering is off.
TEST_F(ContextGL, DisablingRenderingWaitsForTheRunningFrame) {
    struct Inside : orv::IGraphicsContextRenderCallback {
        void BeforeRenderWorld(double, bool) override {
            inside = true;
            ++frames;
        }
        void AfterRenderWorld(double, bool) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            inside = false;
        }
        std::atomic<bool> inside{false};
        std::atomic<int> frames{0};
    } hook;
    context->AddRenderCallback(&hook);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        while (!stop)
            context->Render();
    });
    for (int i = 0; i < 20; ++i) {
        context->enableRendering(false);
        EXPECT_FALSE(hook.inside.load());
        const int frames = hook.frames.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(hook.frames.load(), frames) << "a frame ran while rendering was off";
        context->enableRendering(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    renderer.join();
    EXPECT_GT(hook.frames.load(), 0);
}

// ---- camera and projection ----

TEST_F(ContextGL, InitialViewLooksDownOntoTheWorldBoxCentre) {
    orv::ViewPoint<float>* vp = context->Camera()->GetViewPoint();
    EXPECT_EQ(vp->eye[0], 500.0f);
    EXPECT_EQ(vp->eye[1], 500.0f);
    EXPECT_EQ(vp->eye[2], 550.0f);
    EXPECT_EQ(vp->target[2], -450.0f);
    auto* camera = static_cast<orv::VeskCamera*>(context->Camera())->InternalCamera();
    const V3 eye = camera->Position();
    EXPECT_NEAR(eye.x, 500.0f, 1e-3);
    EXPECT_NEAR(eye.y, 500.0f, 1e-3);
    EXPECT_NEAR(eye.z, 550.0f, 1e-3);
    EXPECT_NEAR(camera->Direction().z, -1.0f, 1e-6);
}

// The fit of near and far to the scene box (empty, eye inside, a point far away), 32x32 and 45
// degrees: t = 1, a = 1, g = sqrt(2), near = dist / sqrt(3).
TEST_F(ContextGL, ProjectionFitsTheSceneBox) {
    auto* camera = static_cast<orv::VeskCamera*>(context->Camera())->InternalCamera();
    struct Case {
        const char* name;
        bool box;
        V3 mn, mx, eye;
        float nearPlane, farPlane;
    } cases[] = {
        {"empty box", false, V3(), V3(), V3(500, 500, 550), 1.0f, 105.0f},
        {"eye inside", true, V3(0, 0, 0), V3(10, 10, 10), V3(5, 5, 5), 1.0f, 18.18653f},
        {"point 1000 away", true, V3(0, 0, 0), V3(0, 0, 0), V3(0, 0, 1000), 548.4828f, 1050.0f},
        {"point 5 away", true, V3(0, 0, 0), V3(0, 0, 0), V3(0, 0, 5), 2.742414f, 5.25f},
    };
    for (const Case& c : cases) {
        context->ObjectManager()->World()->Clear();
        if (c.box) {
            AutoPtr<vg::GroupNode> node(new vg::GroupNode);
            node->WorldBox(Vesk::Objects::SBox3(c.mn, c.mx));
            context->ObjectManager()->World()->Insert(node.Get());
        }
        orv::ViewPoint<float> vp;
        vp.eye = orv::Vec<3, float>(c.eye.x, c.eye.y, c.eye.z);
        vp.target = orv::Vec<3, float>(c.eye.x, c.eye.y + 1, c.eye.z - 100);
        context->Camera()->SetViewPoint(vp);
        Vesk::Objects::ADevMatrix vpm;
        context->UpdateCameraProjection(camera, &vpm);
        EXPECT_NEAR(camera->NearDistance(), c.nearPlane, c.nearPlane * 1e-4) << c.name;
        EXPECT_NEAR(camera->FarDistance(), c.farPlane, c.farPlane * 1e-4) << c.name;
        EXPECT_FALSE(std::isnan(vpm.m[3][2])) << c.name;
    }
    context->UpdateCameraProjection(nullptr, nullptr); // nothing happens
}

// A minimised window and an eye on its target give no NaN matrices: the last ones stay.
TEST(GraphicsContextTest, DegenerateSizesAndViewPointsKeepTheLastMatrices) {
    visualtest::RestoreShaderPaths();
    TestWindow window;
    window.height = 0;
    TestContext context;
    context.Initialize(&window, Resources(), 1.0, false);
    auto* camera = static_cast<orv::VeskCamera*>(context.Camera())->InternalCamera();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            AutoPtr<Vesk::Objects::SharedMatrix> p = camera->ProjectionMatrix();
            if (p) {
                EXPECT_TRUE(std::isfinite(p->Matrix().m[r][c]));
            }
            EXPECT_TRUE(std::isfinite(context.ViewProjection().m[r][c]));
        }
    context.Render();

    const Vesk::Objects::ADevMatrix before = camera->ViewMatrix()->Matrix();
    orv::ViewPoint<float> onTarget;
    onTarget.eye = orv::Vec<3, float>(1.0f, 2.0f, 3.0f);
    onTarget.target = onTarget.eye;
    context.Camera()->SetViewPoint(onTarget);
    EXPECT_EQ(context.Camera()->GetViewPoint()->eye[2], 3.0f); // the view point is taken
    EXPECT_TRUE(camera->ViewMatrix()->Matrix() == before);
    // Up along the view: also kept.
    orv::ViewPoint<float> alongUp;
    alongUp.eye = orv::Vec<3, float>(0.0f, 0.0f, 0.0f);
    alongUp.target = orv::Vec<3, float>(0.0f, 5.0f, 0.0f);
    alongUp.up = orv::Vec<3, float>(0.0f, 1.0f, 0.0f);
    context.Camera()->SetViewPoint(alongUp);
    EXPECT_TRUE(camera->ViewMatrix()->Matrix() == before);
}

TEST(ViewPointTest, UpHintIsOrthogonalisedAndCopiesNotifyNobody) {
    orv::ViewPoint<float> vp(orv::Vec<3, float>(0.0f, 0.0f, 10.0f),
                             orv::Vec<3, float>(0.0f, 0.0f, 0.0f),
                             orv::Vec<3, float>(0.0f, 1.0f, 1.0f));
    // d = (0, 0, -10), d x u = (10, 0, 0), (d x u) x d = (0, 100, 0).
    EXPECT_EQ(vp.up[0], 0.0f);
    EXPECT_EQ(vp.up[1], 100.0f);
    EXPECT_EQ(vp.up[2], 0.0f);
    struct Count : orv::IViewPointChangedCallBack {
        void ViewPointChanged() override { ++n; }
        int n = 0;
    } count;
    orv::ViewPoint<float> own;
    own.callback = &count;
    own = vp;
    EXPECT_EQ(count.n, 1);
    EXPECT_EQ(own.callback, &count);
    orv::ViewPoint<float> copy(own);
    EXPECT_EQ(copy.callback, nullptr);
    EXPECT_EQ(copy.up[1], 100.0f);
}

// ---- appearance ----

TEST_F(ContextGL, TheFirstLightFollowsTheCamera) {
    vd::GraphicScheme* lights = context->GetSceneLighting();
    ASSERT_EQ(lights->LightCount(), 2u);
    const V3 d0 = lights->Light(0)->Properties()->Direction();
    EXPECT_NEAR(d0.x, 2.0f / 3, 1e-6);
    EXPECT_NEAR(d0.z, -1.0f / 3, 1e-6);
    EXPECT_NEAR(lights->Light(0)->Properties()->Values().Specular.x, 0.7f, 1e-6);
    // Strengths that add up below 1 wherever a surface faces both lights, with some ambient
    // light for the surfaces that face neither.
    EXPECT_NEAR(lights->Light(0)->Properties()->Values().Diffuse.x, 0.5f, 1e-6);
    EXPECT_NEAR(lights->Light(0)->Properties()->Values().Ambient.x, 0.3f, 1e-6);
    EXPECT_NEAR(lights->Light(1)->Properties()->Values().Diffuse.x, 0.2f, 1e-6);
    const V3 d1 = lights->Light(1)->Properties()->Direction();
    EXPECT_NEAR(d1.x, 0.9535f, 1e-4);
    EXPECT_NEAR(d1.y, 0.0953f, 1e-4);
    EXPECT_NEAR(d1.z, -0.2860f, 1e-4);

    orv::ViewPoint<float> vp;
    vp.eye = orv::Vec<3, float>(10.0f, 20.0f, 30.0f);
    vp.target = orv::Vec<3, float>(10.0f, 20.0f, 0.0f);
    context->Camera()->SetViewPoint(vp);
    context->Render(); // option off: the light stays
    EXPECT_NEAR(lights->Light(0)->Properties()->Direction().x, 2.0f / 3, 1e-6);

    VisOptions o = context->getVisOptions();
    o.lightFollowsCamera = true;
    context->setVisOptions(o);
    context->Render();
    const V3 p = lights->Light(0)->Properties()->Position();
    const V3 d = lights->Light(0)->Properties()->Direction();
    EXPECT_NEAR(p.x, 10.0f, 1e-3);
    EXPECT_NEAR(p.y, 20.0f, 1e-3);
    EXPECT_NEAR(p.z, 30.0f, 1e-3);
    EXPECT_NEAR(d.z, -1.0f, 1e-5);
    EXPECT_NEAR(lights->Light(1)->Properties()->Direction().x, 0.9535f, 1e-4);
}

TEST_F(ContextGL, SkyTypesAndClearColour) {
    std::shared_ptr<orv::SkyRenderer> sky = context->GetMainRenderer()->getSkyRenderer();
    ASSERT_TRUE(sky);
    const Vesk::vec4<float> start = context->clearColor();
    EXPECT_NEAR(start.x, 0.04f, 1e-6);
    EXPECT_NEAR(start.z, 0.2f, 1e-6);
    EXPECT_EQ(start.w, 1.0f);
    context->setClearColor(Vesk::vec4<float>(1, 0, 0, 1));
    EXPECT_EQ(context->clearColor().x, 1.0f);

    struct Case {
        int type;
        const wchar_t* path;
        int skyAfter;
    } cases[] = {
        {0, L"", 0},
        {1, L"no-such-sky.png", 0}, // a texture that cannot be loaded: no sky
        {2, L"no-such-cube.dds", 0},
        {3, L"", 0},
    };
    for (const Case& c : cases) {
        svtest::LogCapture log;
        context->ChangeSkyType(orv::SkyType(c.type), c.path);
        EXPECT_EQ(sky->skyType(), c.skyAfter) << c.type;
        for (const std::string& m : log.messages(log4cplus::WARN_LOG_LEVEL))
            EXPECT_EQ(m.find("MainRenderer or Skyrenderer are null"), std::string::npos);
    }
    context->Render();
    const uint32_t px = CentrePixel(context->WindowColorTarget());
    EXPECT_EQ(visualtest::Channel(px, 0), 255);
    EXPECT_EQ(visualtest::Channel(px, 2), 0);
}

TEST(GraphicsContextTest, WithoutPassChainTheAppearanceWarns) {
    VeskGraphicsContext context; // never initialised
    svtest::LogCapture log;
    context.setClearColor(Vesk::vec4<float>(1, 1, 1, 1));
    const Vesk::vec4<float> c = context.clearColor();
    context.ChangeSkyType(orv::SkyDomeType, L"sky.png");
    EXPECT_EQ(c.x, -1.0f);
    EXPECT_EQ(c.w, -1.0f);
    EXPECT_EQ(log.messages(log4cplus::WARN_LOG_LEVEL),
              (std::vector<std::string>{
                  "clear color could not be set. MainRenderer or Skyrenderer are null.",
                  "clear color could not be determined. MainRenderer or Skyrenderer are null.",
                  "sky could not be set. MainRenderer or Skyrenderer are null."}));
    context.Render(); // draws nothing, and does not crash
}

TEST(FixedRenderListTest, BoundsOfCulledAndUnculledNodes) {
    AutoPtr<orv::FixedRenderList> list(new orv::FixedRenderList);
    EXPECT_TRUE(list->WorldBounds().IsEmpty());
    AutoPtr<vg::GroupNode> a(new vg::GroupNode), empty(new vg::GroupNode), b(new vg::GroupNode);
    a->WorldBox(Vesk::Objects::SBox3(V3(0, 0, 0), V3(1, 2, 3)));
    b->WorldBox(Vesk::Objects::SBox3(V3(-5, 1, 1), V3(-4, 1, 1)));
    list->Insert(a.Get());
    list->InsertNoCull(empty.Get());
    EXPECT_TRUE(list->WorldBounds() == Vesk::Objects::SBox3(V3(0, 0, 0), V3(1, 2, 3)));
    list->InsertNoCull(b.Get());
    EXPECT_TRUE(list->WorldBounds() == Vesk::Objects::SBox3(V3(-5, 0, 0), V3(1, 2, 3)));
}

// ---- frames on demand ----

// A frame is needed when it would show something the window's last frame did not; placing the
// camera or a gizmo where it already is, or an offline frame, changes nothing.
TEST_F(ContextGL, AFrameIsNeededOnlyWhenWhatItShowsChanged) {
    EXPECT_TRUE(context->NeedsFrame()) << "nothing was drawn yet";
    context->Render();
    EXPECT_FALSE(context->NeedsFrame());
    context->Render();
    EXPECT_FALSE(context->NeedsFrame());

    FlatGizmo flat(context.get());
    AutoPtr<vg::GeometryNode> quad = WorldQuad(context->Device(), 0, 0, 10, 10, 0, V3(1, 0, 0));
    const orv::ViewPoint<float> start = *context->Camera()->GetViewPoint();
    orv::ViewPoint<float> moved = start;
    moved.eye[0] += 1.0f;
    orv::ViewPoint<float> rolled = start;
    rolled.up = orv::Vec<3, float>(1.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool needsFrame;
    };
    const std::vector<Case> cases = {
        {"the camera moved", [&] { context->Camera()->SetViewPoint(moved); }, true},
        {"the camera turned", [&] { context->Camera()->SetViewPoint(rolled); }, true},
        {"the camera set where it is", [&] { context->Camera()->SetViewPoint(rolled); }, false},
        {"the window grew",
         [&] {
             window.width = 40;
             context->Resize(40, 32);
         },
         true},
        {"a gizmo shown", [&] { flat.Show(); }, true},
        {"the gizmo moved", [&] { flat.SetPosition(5.0f, 6.0f); }, true},
        {"the gizmo placed where it is", [&] { flat.SetPosition(5.0f, 6.0f); }, false},
        {"the gizmo hidden", [&] { flat.Hide(); }, true},
        {"an object added", [&] { context->ObjectManager()->AddNode(quad.Get()); }, true},
        {"the object removed", [&] { context->ObjectManager()->RemoveNode(quad.Get()); }, true},
        {"the options",
         [&] {
             VisOptions o = context->getVisOptions();
             o.wireframe = !o.wireframe;
             context->setVisOptions(o);
         },
         true},
        {"the clear colour", [&] { context->setClearColor(Vesk::vec4<float>(1, 1, 0, 1)); }, true},
        {"the sky", [&] { context->ChangeSkyType(orv::NoSky, L""); }, true},
        {"a layer hidden", [&] { context->setLayerVisible(7, false); }, true},
        {"a repaint asked for", [&] { context->RenderLater(); }, true},
        {"an offline frame", [&] { context->screenShot(nullptr); }, false},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(context->NeedsFrame(), c.needsFrame) << c.name;
        context->Render();
        EXPECT_FALSE(context->NeedsFrame()) << "after the frame of " << c.name;
    }

    // A change made while a frame is drawn shows in the next one.
    struct Mover : orv::IGraphicsContextRenderCallback {
        std::function<void()> during;
        void BeforeRenderWorld(double, bool) override {}
        void AfterRenderWorld(double, bool) override {
            if (during)
                during();
        }
    } mover;
    mover.during = [&] { context->setClearColor(Vesk::vec4<float>(0, 1, 0, 1)); };
    context->AddRenderCallback(&mover);
    context->Render();
    context->RemoveRenderCallback(&mover);
    EXPECT_TRUE(context->NeedsFrame());
}

// While a view rests the frame clock stands: the first frame after the rest goes on from where
// the rest began, and later frames keep the distance.
TEST_F(ContextGL, TheFrameClockLeavesOutTheRest) {
    std::vector<std::string> log;
    Recorder r("r", &log);
    context->AddRenderCallback(&r);
    g_now = 10.0;
    context->SetClock(&FakeClock);
    context->Render();
    EXPECT_EQ(r.beforeTime, 10.0);
    g_now = 11.0;
    context->SetClockResting(true);
    g_now = 15.0;
    context->SetClockResting(true); // already resting: the rest began at 11
    g_now = 20.0;
    context->Render();
    EXPECT_EQ(r.beforeTime, 11.0);
    g_now = 20.5;
    context->Render();
    EXPECT_EQ(r.beforeTime, 11.5);
    // Ended by the view before its frame: the same.
    context->SetClockResting(true);
    g_now = 30.5;
    context->SetClockResting(false);
    g_now = 30.6;
    context->Render();
    EXPECT_NEAR(r.beforeTime, 11.6, 1e-9);
    context->RemoveRenderCallback(&r);
}

// ---- gizmos ----

// The host owns its gizmos: destroying the context first only detaches them, and the host
// deletes them afterwards without a double free or a call into the dead context.
TEST_F(ContextGL, GizmosOutliveTheContextThatShowedThem) {
    auto flat = std::make_unique<FlatGizmo>(context.get());
    auto square = std::make_unique<SquareGizmo>(context.get());
    auto hidden = std::make_unique<FlatGizmo>(context.get());
    hidden.reset(); // never shown: removing it changes nothing
    flat->Show();
    flat->Show();
    square->Show();
    EXPECT_EQ(context->OverlayRenderList()->Count(), 1u);
    EXPECT_EQ(context->GizmoRenderList()->Count(), 1u);
    square->Hide();
    EXPECT_EQ(context->GizmoRenderList()->Count(), 0u);
    square->Show();

    svtest::LogCapture log;
    context.reset();
    EXPECT_EQ(flat->GC(), nullptr);
    EXPECT_EQ(square->GC(), nullptr);
    flat->Show(); // no context: nothing
    flat.reset();
    square.reset();
    EXPECT_TRUE(log.messages(log4cplus::WARN_LOG_LEVEL).empty());
}

// ---- with a tile cache renderer ----

namespace {

struct FakeTiles : contexttest::RecordingTiles {
    void beginFrame(vd::IRenderCamera* camera) override {
        ++frames;
        lockedInBeginFrame = orv::DrawLock::HeldByCurrentThread();
        EXPECT_NE(camera, nullptr);
    }
    vg::ARenderNode* getRenderNode(int kind) override {
        if (kind == 0 || kind > 2)
            sceneKind = kind;
        return scene.Get();
    }
    std::shared_ptr<orv::ISceneHooks> occlusionQueryManager() override { return hooks; }

    struct Hooks : orv::ISceneHooks {
        void onBeginScene() override { ++begins; }
        void onEndScene() override { ++ends; }
        int begins = 0, ends = 0;
    };
    bool needsRepaint() const override { return busy; }
    bool tilesPending() const override { return waiting; }

    int sceneKind = -1;
    bool lockedInBeginFrame = true;
    bool busy = true, waiting = false;
    std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
};

std::shared_ptr<FakeTiles> g_tiles;

std::shared_ptr<orv::IContextTileRenderer>
MakeFakeTiles(const AutoPtr<vd::AVirtualDevice>& device,
              const std::shared_ptr<orv::EffectManager>& effects, bool dx9,
              const std::wstring& resources) {
    EXPECT_TRUE(device);
    EXPECT_TRUE(effects);
    EXPECT_FALSE(dx9);
    EXPECT_EQ(resources, Resources());
    g_tiles->manager = std::make_shared<orv::ObjectInfoManager>(device.Get(), nullptr);
    return g_tiles;
}

} // namespace

// The tile step runs before the draw lock, the tile markup is drawn also offline, the occlusion
// hooks bracket the scene and the options' level-of-detail quality reaches the renderer.
TEST(GraphicsContextTest, TileCacheRendererSteps) {
    visualtest::RestoreShaderPaths();
    g_tiles = std::make_shared<FakeTiles>();
    TestWindow window;
    {
        svtest::LogCapture log;
        VeskGraphicsContext plain;
        plain.Initialize(&window, Resources(), 1.0, true); // no factory yet
        EXPECT_FALSE(plain.UsesTileCacheRenderer());
        int tileWarnings = 0;
        for (const std::string& w : log.warnings())
            tileWarnings += w.find("no tile cache renderer") != std::string::npos;
        EXPECT_EQ(tileWarnings, 1);
    }
    VeskGraphicsContext::SetTileRendererFactory(&MakeFakeTiles);
    VeskGraphicsContext context;
    context.Initialize(&window, Resources(), 0.5, true);
    ASSERT_TRUE(context.UsesTileCacheRenderer());
    EXPECT_EQ(g_tiles->lod, 0.5);
    EXPECT_EQ(g_tiles->sceneKind, 0);
    g_tiles->markup->AddChild(
        WorldQuad(context.Device(), 400, 400, 600, 600, 0, V3(1, 0, 0)).Get());

    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera);
    camera->ViewMatrix(
        static_cast<orv::VeskCamera*>(context.Camera())->InternalCamera()->ViewMatrix());
    context.Render(true, true, camera.Get());
    EXPECT_EQ(g_tiles->frames, 1);
    EXPECT_FALSE(g_tiles->lockedInBeginFrame);
    EXPECT_EQ(CentrePixel(context.WindowColorTarget()), kRed);
    EXPECT_EQ(g_tiles->hooks->begins, 1);
    EXPECT_EQ(g_tiles->hooks->ends, 1);
    // The scene node of every tile set is in the world once the changes were applied.
    ASSERT_EQ(context.WorldRenderList()->Count(), 1u);
    EXPECT_EQ(context.WorldRenderList()->Node(0), g_tiles->scene.Get());

    VisOptions o = context.getVisOptions();
    o.lodQuality = 2.0;
    context.setVisOptions(o);
    EXPECT_EQ(g_tiles->lod, 2.0);
    context.Clear();
    context.Render();
    EXPECT_EQ(context.WorldRenderList()->Count(), 0u);
    EXPECT_TRUE(g_tiles->removed.empty()); // no tile caches were loaded

    // Frames go on while the renderer has work under way, and its waiting tiles are the view's.
    g_tiles->busy = true;
    g_tiles->waiting = true;
    context.Render();
    EXPECT_TRUE(context.NeedsFrame());
    EXPECT_TRUE(context.TilesPending());
    g_tiles->busy = false;
    g_tiles->waiting = false;
    EXPECT_FALSE(context.NeedsFrame());
    EXPECT_FALSE(context.TilesPending());
    VeskGraphicsContext::SetTileRendererFactory(nullptr);
}

} // namespace graphics_context_test
