/*
 * Drives one view: it holds the window targets, the camera, the render lists and the renderers,
 * and draws frames with them. Initialize must run first; until it has, Render returns without
 * drawing. Frames are made on demand: scene changes raise a counter through SceneChanged, and
 * NeedsFrame compares that counter, the size and the camera matrices with what the last window
 * frame recorded. RenderInternal runs a frame in a fixed order: callbacks, world sync, projection,
 * scene, gizmos, overlay, present. The device and the effect manager come from VeskGraphicsShare.
 */
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

#include "VeskGraphicsContextPrivate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/TimingTool.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"
#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/BlendRenderer.h"
#include "svvisual/Renderer/GizmoRenderer.h"
#include "svvisual/Renderer/MainRenderer.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/OverlayRenderer.h"
#include "svvisual/Renderer/SkyRenderer.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"
#include "svvisual/VisualizationUtils/SceneLights.h"

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;

namespace orv {

IContextWindow::~IContextWindow() = default;
IGraphicsContextRenderCallback::~IGraphicsContextRenderCallback() = default;
GraphicsContext::~GraphicsContext() = default;
IContextTileRenderer::~IContextTileRenderer() = default;

double ContextProcessClock() {
    // A period of 0 marks a timing tool not yet set up, so the first reading starts it.
    if (TimingTool::Period() == 0.0)
        TimingTool::Initialize();
    return TimingTool::UpdateElapsedTime();
}

namespace {

// Shared by every context in the process. Initialize reads it, so a factory set later has no
// effect on a context already initialised.
std::atomic<ContextTileRendererFactory> g_tileRendererFactory{nullptr};

ADevMatrix MatrixOf(const AutoPtr<Vesk::Objects::SharedMatrix>& matrix) {
    return matrix ? matrix->Matrix() : ADevMatrix::Identity();
}

// Compares bits, not values: 0.0 and -0.0 differ, which costs no more than a needless frame, and a
// NaN with the same bits equals itself, so a broken matrix does not ask for frames for ever.
bool SameMatrix(const ADevMatrix& a, const ADevMatrix& b) {
    return std::memcmp(a.Data(), b.Data(), sizeof(float) * 16) == 0;
}

// The squared distance, 0 inside the box. For p = (12, 5, -3) and a box from 0 to 10 on each axis
// the parts are 2, 0 and 3, giving 13.
double PointBoxDistance2(const Vesk::vec3<float>& p, const SBox3& box) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        double d = 0.0;
        if (p[i] < box.Min()[i])
            d = double(box.Min()[i]) - p[i];
        else if (p[i] > box.Max()[i])
            d = double(p[i]) - box.Max()[i];
        sum += d * d;
    }
    return sum;
}

} // namespace

VeskGraphicsContext::VeskGraphicsContext() : d(new Private) {}

VeskGraphicsContext::~VeskGraphicsContext() {
    // The console may outlive the context in a copy; it must not keep the camera.
    d->debugConsole->registerCamera(DebugConsole::CameraPtr());
    delete d;
}

void VeskGraphicsContext::SetTileRendererFactory(ContextTileRendererFactory factory) {
    g_tileRendererFactory.store(factory);
}

void VeskGraphicsContext::SetClock(Clock clock) {
    // Null brings back the process clock, so a null pointer is never stored here.
    d->clock = clock ? clock : &ContextProcessClock;
}

void VeskGraphicsContext::Initialize(IContextWindow* window, const wchar_t* resourcePath,
                                     double lodQuality, bool useTileCacheRenderer) {
    Private& p = *d;
    p.windowHandle = window;
    p.resourcePath = resourcePath ? resourcePath : L"";

    VeskGraphicsShare::Initialize(window ? window->Surface() : nullptr, p.resourcePath);
    VeskGraphicsShare* share = VeskGraphicsShare::Instance();
    p.device = share->device();
    p.effectManager = share->effectManager();

    p.camera.reset(new VeskCamera(AutoPtr<vd::ARenderCamera>(new vd::ARenderCamera).Get()));
    p.debugConsole->registerCamera(DebugConsole::CameraPtr(p.camera->InternalCamera()));

    // The size has to be known before the projection is computed, which does nothing for a width
    // or height of 0.
    if (window) {
        int w = 0, h = 0;
        window->ClientSize(w, h);
        p.width = w;
        p.height = h;
    }
    UpdateCameraProjection(p.camera->InternalCamera(), &p.viewProjection);
    UpdateDefaultTargets();

    p.worldRenderList = new vg::ARenderList;
    p.objectManager.reset(new vg::StandardObjectManager(p.worldRenderList.Get()));
    p.overlayRenderList = new FixedRenderList;
    p.gizmoRenderList = new vg::ARenderList;
    p.gizmoGroupNode = new vg::GroupNode;
    p.gizmoGroupNode->World(p.gizmoRenderList.Get());
    p.idBufferRenderList = new vg::ARenderList;

    // Needs the overlay list made above, as that list becomes the overlay renderer's world.
    ConstructOverlayRenderer();
    ConstructLights();

    // Starts 1000 units from the box centre along +z, looking back at it with y up.
    const Vesk::vec3<float> c = p.worldBox.Center();
    p.camera->SetViewPoint(ViewPoint<float>(Vec<3, float>(c.x, c.y, c.z + 1000.0f),
                                            Vec<3, float>(c.x, c.y, c.z),
                                            Vec<3, float>(0.0f, 1.0f, 0.0f)));

    p.rasterizerState = new vd::ARasterizerState;
    p.device->BindRasterizerState(p.rasterizerState.Get());

    p.lastFrameTime = p.frameClock();

    p.mainRenderer =
        std::make_shared<MainRenderer>(p.device, Vesk::vec4<float>(0.04f, 0.04f, 0.2f, 1.0f));

    p.useTileCacheRenderer = useTileCacheRenderer;
    if (useTileCacheRenderer) {
        if (ContextTileRendererFactory make = g_tileRendererFactory.load())
            p.tileCacheRenderer =
                make(p.device, p.effectManager, share->IsUsingDx9(), p.resourcePath);
        if (p.tileCacheRenderer) {
            p.mainRenderer->setOcclusionQueryManager(p.tileCacheRenderer->occlusionQueryManager());
            RegisterDebugCommands();
            if (vg::ARenderNode* all = p.tileCacheRenderer->getRenderNode(0))
                p.objectManager->AddNode(all);
            p.mainRenderer->activateHighlighting(p.tileCacheRenderer->objectInfoManager());
        } else {
            ORV_LOG_WARN(L"VeskGraphicsContext: no tile cache renderer is available; the view "
                         L"draws without tile caches.");
            p.useTileCacheRenderer = false;
        }
    }
    // Without tile caches the gizmos still get identities, from a manager of the view's own.
    p.gizmoObjects = p.tileCacheRenderer
                         ? p.tileCacheRenderer->objectInfoManager()
                         : std::make_shared<ObjectInfoManager>(p.device.Get(), nullptr);
    p.gizmoRenderer = std::make_shared<GizmoRenderer>(p.device, p.gizmoObjects);

    // Done last because the options are passed on to the tile, main and blend renderers, which
    // must exist by now to receive them.
    VisOptions defaults;
    defaults.lodQuality = lodQuality;
    setVisOptions(defaults);
}

int VeskGraphicsContext::DeviceWidth() const {
    return d->width;
}

int VeskGraphicsContext::DeviceHeight() const {
    return d->height;
}

void VeskGraphicsContext::Render() {
    RenderInternal(false, false, nullptr);
}

void VeskGraphicsContext::Render(bool offline, bool noPresent, vd::IRenderCamera* camera) {
    RenderInternal(offline, noPresent, camera);
}

void VeskGraphicsContext::RenderLater() {
    // Comes before the repaint request, so that a NeedsFrame check made in answer to it returns
    // true.
    SceneChanged();
    if (d->windowHandle)
        d->windowHandle->RequestRepaint();
}

void VeskGraphicsContext::Resize(int width, int height) {
    SceneChanged();
    // Goes first because it reads the client size that the projection below depends on. The width
    // and height passed in go to the overlay renderer alone.
    UpdateDefaultTargets();
    if (d->camera)
        UpdateCameraProjection(d->camera->InternalCamera(), &d->viewProjection);
    if (d->overlayRenderer)
        d->overlayRenderer->resize(width, height);
}

void VeskGraphicsContext::enableRendering(bool enable) {
    // With the switch stored first, a frame starting later gives up, and the loop below has only a
    // frame already running to wait for. A render callback must not switch rendering off: it would
    // wait for the end of its own frame.
    d->renderingEnabled.store(enable);
    if (enable) {
        SceneChanged();
        return;
    }
    // A frame that set its flag before seeing rendering disabled is allowed to finish.
    while (d->frameInProgress.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool VeskGraphicsContext::AddRenderCallback(IGraphicsContextRenderCallback* callback) {
    // Null and a callback already listed are refused, so a callback is never entered twice. The
    // list keeps plain pointers: a callback must be removed before it is destroyed.
    if (!callback || std::find(d->renderCallbacks.begin(), d->renderCallbacks.end(), callback) !=
                         d->renderCallbacks.end())
        return false;
    d->renderCallbacks.push_back(callback);
    return true;
}

void VeskGraphicsContext::RemoveRenderCallback(IGraphicsContextRenderCallback* callback) {
    auto it = std::find(d->renderCallbacks.begin(), d->renderCallbacks.end(), callback);
    if (callback && it != d->renderCallbacks.end())
        d->renderCallbacks.erase(it);
}

void VeskGraphicsContext::Clear() {
    Private& p = *d;
    SceneChanged();
    if (p.objectManager && p.worldRenderList)
        for (unsigned i = 0; i < p.worldRenderList->Count(); ++i)
            p.objectManager->RemoveNode(p.worldRenderList->Node(i));
    if (p.tileCacheRenderer)
        for (const auto& entry : p.tileCaches)
            p.tileCacheRenderer->removeTileSet(entry.second);
}

double VeskGraphicsContext::GetFPS() const {
    return d->fps;
}

void VeskGraphicsContext::SetLodStrategyEnabled(bool enabled) {
    d->lodStrategyEnabled = enabled;
    SceneChanged();
}

bool VeskGraphicsContext::GetLodStrategyEnabled() const {
    return d->lodStrategyEnabled;
}

ICamera* VeskGraphicsContext::Camera() {
    return d->camera.get();
}

// ---- frames on demand ----

void VeskGraphicsContext::SceneChanged() {
    // Relaxed order is enough for a counter that only tells that something changed; it does not
    // publish the changed data to another thread.
    d->changes.fetch_add(1, std::memory_order_relaxed);
}

bool VeskGraphicsContext::NeedsFrame() const {
    const Private& p = *d;
    const Private::Shown& shown = p.shown;
    if (!shown.valid || p.changes.load(std::memory_order_relaxed) != shown.changes ||
        p.width != shown.width || p.height != shown.height)
        return true;
    // Nodes waiting for the next SyncChanges are not on the screen yet and ask for a frame too.
    if (p.objectManager && p.objectManager->PendingChanges() > 0)
        return true;
    if (p.camera) {
        const vd::IRenderCamera* camera = p.camera->InternalCamera();
        // Setting a view point does not raise the counter, so camera moves are found here by
        // comparing the matrices themselves.
        if (camera && (!SameMatrix(MatrixOf(camera->ViewMatrix()), shown.view) ||
                       !SameMatrix(MatrixOf(camera->ProjectionMatrix()), shown.projection)))
            return true;
    }
    return p.useTileCacheRenderer && p.tileCacheRenderer && p.sceneUpdatesEnabled &&
           p.tileCacheRenderer->needsRepaint();
}

void VeskGraphicsContext::SetClockResting(bool resting) {
    Private& p = *d;
    // A negative restStart means that no rest is running, so a repeated call while resting keeps
    // the first start time.
    if (!resting)
        p.frameClock();
    else if (p.restStart < 0.0)
        p.restStart = p.clock();
}

bool VeskGraphicsContext::TilesPending() const {
    return d->useTileCacheRenderer && d->tileCacheRenderer && d->tileCacheRenderer->tilesPending();
}

// ---- frame ----

void VeskGraphicsContext::RenderInternal(bool offline, bool noPresent, vd::IRenderCamera* camera) {
    Private& p = *d;
    // Claim the frame before looking at the switch: enableRendering(false) stores the switch
    // before it looks at the flag, so one of the two always sees the other.
    if (p.frameInProgress.exchange(true))
        return;
    // Clears the flag on each way out of the function, the early returns below included. Without
    // it enableRendering(false) would wait for ever and no further frame would be drawn.
    struct FrameFlag {
        std::atomic<bool>& flag;
        ~FrameFlag() { flag.store(false); }
    } frameFlag{p.frameInProgress};
    // Before Initialize, or for a window that never had a client area, there is nothing to draw
    // into.
    if (!p.renderingEnabled.load() || !p.device || !p.mainRenderer || !p.windowColorTarget ||
        !p.windowDepthTarget)
        return;

    if (p.videoExportActive) {
        // The window keeps its last image while the export draws elsewhere.
        if (p.windowColorTarget)
            p.windowColorTarget->Present();
        return;
    }

    // A camera passed in replaces the view's own for this frame, and its projection is overwritten
    // below.
    AutoPtr<vd::IRenderCamera> cam(camera ? camera : p.camera->InternalCamera());
    // What this frame shows is what NeedsFrame compares with later; a change made while the
    // frame is drawn asks for the next one.
    const bool toWindow = !offline && !noPresent && !camera;
    const uint64_t changesSeen = p.changes.load(std::memory_order_relaxed);
    if (p.visOptions.lightFollowsCamera)
        UpdateLights(cam.Get());

    const double time = p.frameClock();
    p.device->StartFrame(0);
    // A callback may add or remove callbacks: walk a copy.
    const std::vector<IGraphicsContextRenderCallback*> callbacks = p.renderCallbacks;
    // Runs before the sync and the projection, so nodes and cameras changed by a callback still
    // count in this frame. The copy also serves AfterRenderWorld: a callback removed during the
    // frame still gets its remaining calls and must live until the frame ends.
    for (IGraphicsContextRenderCallback* cb : callbacks)
        cb->BeforeRenderWorld(time, offline);

    p.objectManager->SyncChanges();
    // Follows the sync because, without tile caches, the near and far planes come from the bounds
    // of the world's nodes. It precedes beginFrame, which is handed the camera with this
    // projection.
    UpdateCameraProjection(cam.Get(), &p.viewProjection);
    if (p.effectManager)
        p.effectManager->updateAnimatedEffects(float(time));
    if (p.useTileCacheRenderer && p.tileCacheRenderer && p.sceneUpdatesEnabled)
        p.tileCacheRenderer->beginFrame(cam.Get());

    // Asked before the device is locked (see MainRenderer::prepareFrame).
    p.mainRenderer->prepareFrame();
    {
        // The draw lock is taken before the device lock and, as both end with this block, given
        // back after it.
        DrawLock drawLock;
        vd::AVirtualDevice::ScopedLock gl(p.device.Get());
        p.device->PrepareDrawing();
        p.device->BeginDrawing();
        // Set again for each frame, since UpdateDefaultTargets may have replaced the targets the
        // overlay renderer was given before.
        SetStageOutputs(p.windowColorTarget.Get(), p.windowDepthTarget.Get());
        p.mainRenderer->beginRendering(p.windowColorTarget, p.windowDepthTarget, cam,
                                       p.sceneLighting,
                                       AutoPtr<Vesk::Objects::IWorld>(p.worldRenderList.Get()),
                                       p.visOptions.wireframe, p.visOptions.showBackFaces);
        // Asked for between beginRendering and finishRendering, so the gizmos go into this frame's
        // targets before the scene is finished.
        AutoPtr<vd::ATarget> overlay = p.mainRenderer->currentOverlay3DTarget();
        AutoPtr<vd::ATarget> sceneDepth = p.mainRenderer->currentSceneDepth();
        const bool multisampled = p.visOptions.antiAliasing > 1;
        if (p.useTileCacheRenderer && p.tileCacheRenderer) {
            vg::GroupNode* markup = p.tileCacheRenderer->getMarkupNode();
            if (markup && markup->World() && markup->World()->Count() > 0)
                p.gizmoRenderer->render(overlay, sceneDepth, cam, markup->World(), false, true,
                                        multisampled);
        }
        // Gizmos and the overlay are left out of an offline frame; the tile renderer's markup
        // above is not.
        if (!offline)
            p.gizmoRenderer->render(overlay, sceneDepth, cam, p.gizmoRenderList.Get(), false, true,
                                    multisampled);
        p.mainRenderer->finishRendering();
        // Binds the window's targets again, so that what the callbacks draw next lands on the
        // window image.
        if (p.windowColorTarget && p.windowDepthTarget) {
            vd::ATarget* colors[1] = {p.windowColorTarget.Get()};
            p.device->SetRenderTargets(1, colors, p.windowDepthTarget.Get());
        }
        for (IGraphicsContextRenderCallback* cb : callbacks)
            cb->AfterRenderWorld(time, offline);
        // Follows the callbacks, so the overlay lies on top of what they drew.
        if (!offline && p.overlayRenderer)
            p.overlayRenderer->Run(0.0, nullptr);
        p.device->EndDrawing();
        // Each view presents its own window target: the device serves every view.
        if (!noPresent && p.windowColorTarget)
            p.windowColorTarget->Present();
        // An offline frame, one not presented or one seen through a camera passed in leaves the
        // record alone, so NeedsFrame goes on comparing with the last plain window frame.
        if (toWindow) {
            p.shown.valid = true;
            p.shown.changes = changesSeen;
            p.shown.width = p.width;
            p.shown.height = p.height;
            p.shown.view = MatrixOf(cam->ViewMatrix());
            p.shown.projection = MatrixOf(cam->ProjectionMatrix());
        }
        p.device->Caches().Tick(1.0f);

        const double now = p.frameClock();
        // Measured from the end of the previous frame to the end of this one. The rate is
        // smoothed: an fps of 40 and a dt of 0.01 give 25 + 30 = 55.
        const double dt = now - p.lastFrameTime;
        // Two readings of a coarse clock can be equal; the average keeps its value then.
        if (dt > 0.0)
            p.fps = 0.25 / dt + 0.75 * p.fps;
        p.lastFrameTime = now;
    }
}

// ---- targets and overlay ----

void VeskGraphicsContext::UpdateDefaultTargets() {
    Private& p = *d;
    if (!p.device || !p.windowHandle)
        return;
    int w = 0, h = 0;
    p.windowHandle->ClientSize(w, h);
    // A window without an area keeps its former targets and size.
    if (w <= 0 || h <= 0)
        return;
    p.width = w;
    p.height = h;
    const bool dx9 = VeskGraphicsShare::Instance() && VeskGraphicsShare::Instance()->IsUsingDx9();
    p.windowColorTarget =
        p.device->CreateWindowTarget(p.windowHandle->Surface(), unsigned(w), unsigned(h),
                                     dx9 ? vd::eFormatBGRA8 : vd::eFormatRGBA8, 1, 0);
    p.windowDepthTarget = p.device->CreateDepthTarget(unsigned(w), unsigned(h), 1, 1, 0, 1, 0, 0);
    SetTargets(p.windowColorTarget.Get(), p.windowDepthTarget.Get());
    // The new targets hold no image yet, so a frame is requested.
    RenderLater();
}

void VeskGraphicsContext::SetTargets(vd::ATarget* color, vd::ATarget* depth) {
    if (!d->device || !color || !depth)
        return;
    vd::ATarget* colors[1] = {color};
    d->device->SetRenderTargets(1, colors, depth);
}

void VeskGraphicsContext::SetStageOutputs(vd::ATarget* color, vd::ATarget* depth) {
    if (!d->device || !color || !depth || !d->overlayRenderer)
        return;
    // The arguments are looked up by name, so these strings must match the names the overlay
    // renderer declares.
    vd::ParameterValues& a = d->overlayRenderer->Arguments();
    a.AsObject(a.IndexOf(L"DepthStencil"), depth);
    a.AsObject(a.IndexOf(L"Target"), color);
}

void VeskGraphicsContext::ConstructOverlayRenderer() {
    Private& p = *d;
    p.overlayRenderer = nullptr;
    p.overlayRenderer = new OverlayRenderer(p.device.Get());
    p.overlayRenderer->Initialize(true);
    p.overlayRenderer->Attach(nullptr, 0);
    p.overlayRenderer->initialize();
    vd::ParameterValues& a = p.overlayRenderer->Arguments();
    a.AsObject(a.IndexOf(L"World"), p.overlayRenderList.Get());
    // A view that has no area yet gets its overlay size later, through Resize.
    if (p.width > 0 && p.height > 0)
        p.overlayRenderer->resize(p.width, p.height);
}

// ---- camera ----

void VeskGraphicsContext::UpdateCameraProjection(vd::IRenderCamera* camera,
                                                 ADevMatrix* viewProjection) {
    Private& p = *d;
    if (!camera)
        return;
    // A minimised window has no aspect ratio; the last projection stays.
    if (p.width <= 0 || p.height <= 0)
        return;
    SBox3 box;
    // With tile caches the extent is the world box, otherwise the bounds of the synced nodes. If
    // the box stays empty, the planes keep their presets of 0.1 and 100, which the margins and
    // limits below turn into 1 and 105.
    if (p.useTileCacheRenderer) {
        box = p.worldBox;
        // Tiles loaded since the extent was taken may reach beyond it.
        const SBox3 tiles = ORV2Vesk::ToSBox3(getTileCacheExtent());
        if (!tiles.IsEmpty())
            box.Add(tiles);
    } else if (p.objectManager && p.objectManager->World())
        box = p.objectManager->World()->WorldBounds(0.0);

    const Vesk::vec3<float> eye = camera->Position();
    double nearPlane = 0.1, farPlane = 100.0;
    const double fovRadians = double(p.visOptions.fieldOfView) * 0.017453292519943295;
    const float aspect = float(p.width) / float(p.height);
    if (!box.IsEmpty()) {
        // No point of the box is further from the eye than the nearest one plus the box's
        // diagonal. At 100 units from a box of 300 x 400 x 0 the far plane is 600, or 630 with its
        // margin.
        const double dist = std::sqrt(PointBoxDistance2(eye, box));
        const Vesk::vec3<float> mn = box.Min(), mx = box.Max();
        const double dx = double(mx.x) - mn.x, dy = double(mx.y) - mn.y, dz = double(mx.z) - mn.z;
        farPlane = std::sqrt(dx * dx + dy * dy + dz * dz) + dist;
        // A point at distance dist towards a corner of the view lies less deep than dist, so the
        // near plane is drawn in. With a field of 45 degrees and an aspect of 1, g * g is 2 and a
        // distance of 100 becomes 57.7. With the eye inside the box the distance is 0, and the
        // limit of 1 below takes over.
        const double t = std::tan(fovRadians);
        const double g = std::sqrt((t / aspect) * (t / aspect) + t * t);
        nearPlane = dist / std::sqrt(g * g + 1.0);
    }
    // The margins keep the outermost surfaces off the planes. The limits then hold the near plane
    // at 1 or more and the far plane 1 or more behind it, so that the range keeps some depth.
    nearPlane *= 0.95;
    farPlane *= 1.05;
    float zn = float(nearPlane), zf = float(farPlane);
    if (zn < 1.0f)
        zn = 1.0f;
    if (zf < zn + 1.0f)
        zf = zn + 1.0f;
    const ADevMatrix projection =
        ADevMatrix::ComputeFOVProjection(float(fovRadians), aspect, zn, zf, false);
    // An existing matrix is written in place, so everyone who shares it sees the new projection.
    // NeedsFrame is not misled by this, as the frame record holds a copy of the values.
    AutoPtr<Vesk::Objects::SharedMatrix> shared = camera->ProjectionMatrix();
    if (shared)
        shared->SetMatrix(projection);
    else
        camera->ProjectionMatrix(
            AutoPtr<Vesk::Objects::SharedMatrix>(new Vesk::Objects::SharedMatrix(projection)));
    // The view comes first in the product and the projection second, the same order that
    // RayIntersection inverts.
    if (viewProjection) {
        AutoPtr<Vesk::Objects::SharedMatrix> view = camera->ViewMatrix();
        const ADevMatrix v = view ? view->Matrix() : ADevMatrix::Identity();
        *viewProjection = ADevMatrix(v * projection);
    }
}

const ADevMatrix& VeskGraphicsContext::ViewProjection() const {
    return d->viewProjection;
}

// ---- appearance ----

void VeskGraphicsContext::ConstructLights() {
    d->sceneLighting = SceneLights::Create();
}

void VeskGraphicsContext::UpdateLights(vd::IRenderCamera* camera) {
    if (!camera || !d->sceneLighting)
        return;
    vd::LightInstance* light = d->sceneLighting->Light(0);
    if (!light)
        return;
    // Puts light 0 at the eye and points it along the view; the other lights stay where they are.
    light->Properties()->Position(camera->Position());
    light->Properties()->Direction(camera->Direction());
}

vd::GraphicScheme* VeskGraphicsContext::GetSceneLighting() const {
    return d->sceneLighting.Get();
}

void VeskGraphicsContext::ChangeSkyType(SkyType type, const std::wstring& path) {
    Private& p = *d;
    SceneChanged();
    std::shared_ptr<SkyRenderer> sky = p.mainRenderer ? p.mainRenderer->getSkyRenderer() : nullptr;
    if (!sky) {
        ORV_LOG_WARN(L"sky could not be set. MainRenderer or Skyrenderer are null.");
        return;
    }
    const bool ok = sky->initialize(int(type), path);
    // Stays empty for NoSky and when the sky cannot be set up. The effect manager is told in each
    // case, with null for an empty one.
    AutoPtr<vd::TextureInstance> environment;
    if (ok && type != NoSky) {
        AutoPtr<vd::ASimpleTexture> texture = sky->getEnvironmentTexture();
        if (texture)
            environment = new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(texture.Get()));
    }
    if (p.effectManager)
        p.effectManager->setWaterEnvTexture(environment.Get());
}

void VeskGraphicsContext::setClearColor(const Vesk::vec4<float>& color) {
    SceneChanged();
    std::shared_ptr<SkyRenderer> sky =
        d->mainRenderer ? d->mainRenderer->getSkyRenderer() : nullptr;
    if (!sky) {
        ORV_LOG_WARN(L"clear color could not be set. MainRenderer or Skyrenderer are null.");
        return;
    }
    sky->setClearColor(color);
}

Vesk::vec4<float> VeskGraphicsContext::clearColor() const {
    std::shared_ptr<SkyRenderer> sky =
        d->mainRenderer ? d->mainRenderer->getSkyRenderer() : nullptr;
    if (!sky) {
        ORV_LOG_WARN(L"clear color could not be determined. MainRenderer or Skyrenderer are null.");
        // Negative components cannot be a real colour and tell the caller that there was no sky
        // renderer to ask.
        return Vesk::vec4<float>(-1, -1, -1, -1);
    }
    return sky->clearColor();
}

bool VeskGraphicsContext::setVisOptions(VisOptions& o) {
    Private& p = *d;
    SceneChanged();
    VeskGraphicsShare* share = VeskGraphicsShare::Instance();
    // The options may be changed here, and the caller gets back in o the values that are stored in
    // the end. Without a share the sample count is forced to 1 and the result is false.
    const bool valid = share ? share->ValidateVisOptions(o) : false;
    if (!share)
        o.antiAliasing = 1;
    else
        share->ApplyAnisotropy(o);
    if (p.tileCacheRenderer)
        p.tileCacheRenderer->setLODQuality(o.lodQuality);
    if (p.mainRenderer) {
        if (std::shared_ptr<BlendRenderer> blend = p.mainRenderer->getBlendRenderer()) {
            blend->setColorFilter(o.colorFilter);
            blend->setContrast(o.contrast);
            blend->setBrightness(o.brightness);
        }
        // Compares with the options still in force, so the assignment to p.visOptions has to stay
        // below. An unchanged quality is not passed on.
        if (o.ssaoQuality != p.visOptions.ssaoQuality)
            p.mainRenderer->setSSAOQuality(o.ssaoQuality);
        p.mainRenderer->setMultiSampling(unsigned(o.antiAliasing), o.antiAliasingQuality);
    }
    p.visOptions = o;
    return valid;
}

const VisOptions& VeskGraphicsContext::getVisOptions() const {
    return d->visOptions;
}

// ---- gizmos ----

void VeskGraphicsContext::AddGizmo(AGizmo* gizmo) {
    if (!gizmo)
        return;
    // The casts are unchecked and rely on Is3D: a gizmo that answers true must be an AGizmo3D, any
    // other an AGizmo2D.
    if (gizmo->Is3D())
        AddGizmo(static_cast<AGizmo3D*>(gizmo));
    else
        AddGizmo(static_cast<AGizmo2D*>(gizmo));
}

void VeskGraphicsContext::RemoveGizmo(AGizmo* gizmo) {
    if (!gizmo)
        return;
    if (gizmo->Is3D())
        RemoveGizmo(static_cast<AGizmo3D*>(gizmo));
    else
        RemoveGizmo(static_cast<AGizmo2D*>(gizmo));
}

void VeskGraphicsContext::AddGizmo(AGizmo3D* gizmo) {
    // The insertion comes last in the test, so a gizmo is recorded only if there is a list to take
    // its node. Adding the same gizmo again ends here, which keeps its node from being listed
    // twice.
    if (!gizmo || !d->gizmoRenderList || !d->gizmos.insert(gizmo).second)
        return;
    SceneChanged();
    d->gizmoRenderList->Insert(gizmo->GetRenderNode());
}

void VeskGraphicsContext::AddGizmo(AGizmo2D* gizmo) {
    // 2D gizmos share the set with the 3D ones, but their nodes go to the overlay list, which is
    // drawn over the finished scene.
    if (!gizmo || !d->overlayRenderList || !d->gizmos.insert(gizmo).second)
        return;
    SceneChanged();
    // The gizmo shown last comes first.
    d->overlayRenderList->Insert(gizmo->GetRenderNode(), 0);
}

void VeskGraphicsContext::RemoveGizmo(AGizmo3D* gizmo) {
    // A gizmo that was not added is ignored silently. The warning below is for one that was
    // recorded but whose node is not in the list, for instance because GetRenderNode now returns
    // another node.
    if (!gizmo || d->gizmos.erase(gizmo) == 0)
        return;
    SceneChanged();
    if (!d->gizmoRenderList || !d->gizmoRenderList->Remove(gizmo->GetRenderNode()))
        ORV_LOG_WARN(L"Attempted to remove a gizmo node that wasn't there.");
}

void VeskGraphicsContext::RemoveGizmo(AGizmo2D* gizmo) {
    if (!gizmo || d->gizmos.erase(gizmo) == 0)
        return;
    SceneChanged();
    if (!d->overlayRenderList || !d->overlayRenderList->Remove(gizmo->GetRenderNode()))
        ORV_LOG_WARN(L"Attempted to remove a gizmo node that wasn't there.");
}

void VeskGraphicsContext::AttachGizmo(AGizmo* gizmo) {
    // Kept apart from the shown gizmos: attaching one neither draws it nor asks for a frame.
    d->attachedGizmos.insert(gizmo);
}

void VeskGraphicsContext::DetachGizmo(AGizmo* gizmo) {
    d->attachedGizmos.erase(gizmo);
}

vd::SimpleMesh* VeskGraphicsContext::GetCubeMesh() {
    // Built on first use and kept, so the cube nodes of this view share one mesh. The caller
    // borrows the pointer, which is null as long as there is no device.
    if (!d->cubeMesh && d->device)
        d->cubeMesh = VeskGeometry::CreateCubeMesh(*d->device);
    return d->cubeMesh.Get();
}

vd::SimpleMesh* VeskGraphicsContext::GetConeMesh() {
    // Ten ring points, the last on top of the first, make a cone of nine sides.
    if (!d->coneMesh && d->device)
        d->coneMesh = VeskGeometry::CreateConeMesh(*d->device, 10);
    return d->coneMesh.Get();
}

vd::ARenderEffect* VeskGraphicsContext::GetGizmoEffect() {
    // One effect serves the view's cube and cone nodes; their colours are held by the separate
    // effect instances.
    if (!d->gizmoEffect && d->device)
        d->gizmoEffect = new ORVBasicMaterialEffect(d->device.Get(), false);
    return d->gizmoEffect.Get();
}

// ---- accessors ----

const std::shared_ptr<EffectManager>& VeskGraphicsContext::effectManager() const {
    return d->effectManager;
}
vd::AVirtualDevice* VeskGraphicsContext::Device() const {
    return d->device.Get();
}
vg::ARenderList* VeskGraphicsContext::WorldRenderList() const {
    return d->worldRenderList.Get();
}
vg::StandardObjectManager* VeskGraphicsContext::ObjectManager() const {
    return d->objectManager.get();
}
const wchar_t* VeskGraphicsContext::ResourcePath() const {
    return d->resourcePath.c_str();
}
IContextWindow* VeskGraphicsContext::Handle() const {
    return d->windowHandle;
}
bool VeskGraphicsContext::IsUsingDx9() const {
    return VeskGraphicsShare::Instance() && VeskGraphicsShare::Instance()->IsUsingDx9();
}
vg::ARenderList* VeskGraphicsContext::GizmoRenderList() const {
    return d->gizmoRenderList.Get();
}
FixedRenderList* VeskGraphicsContext::OverlayRenderList() const {
    return d->overlayRenderList.Get();
}
std::shared_ptr<MainRenderer> VeskGraphicsContext::GetMainRenderer() const {
    return d->mainRenderer;
}
// Borrowed: UpdateDefaultTargets can replace both targets on a resize, so callers should ask again
// instead of keeping the pointer.
vd::ATarget* VeskGraphicsContext::WindowColorTarget() const {
    return d->windowColorTarget.Get();
}
vd::ATarget* VeskGraphicsContext::WindowDepthTarget() const {
    return d->windowDepthTarget.Get();
}
// Also false when tile caches were asked for but Initialize got no tile renderer.
bool VeskGraphicsContext::UsesTileCacheRenderer() const {
    return d->useTileCacheRenderer;
}

} // namespace orv
