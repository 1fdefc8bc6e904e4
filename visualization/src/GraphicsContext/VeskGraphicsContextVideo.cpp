// Frames rendered off the screen: video export frame by frame, and screenshots.

#include <vector>

#include "VeskGraphicsContextPrivate.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace orv {

namespace {

// The colour format of every video frame: 32-bit RGBA.
constexpr std::uint32_t kVideoColorFormat = 46;

} // namespace

// Switches the context to the size and clock of an export and creates the targets its frames are
// drawn into. True means renderNextVideoFrame may be called; on false the export is not active and
// the receiver is not kept.
bool VeskGraphicsContext::startVideoExport(const std::shared_ptr<ICaptureFrame>& receiver,
                                           int width, int height, double frameRate) {
    Private& p = *d;
    // The video clock advances by 1 / rate per frame.
    if (!(frameRate > 0.0) || width <= 0 || height <= 0 || !p.device) {
        ORV_LOG_WARN(L"VeskGraphicsContext: a video export needs a positive size and frame rate.");
        return false;
    }
    // Read before the new rate overwrites it, because the failure path below has to put it back.
    const double previousFps = p.fps;
    p.fps = frameRate;
    p.width = width;
    p.height = height;
    p.lastFrameTime = 0.0;
    if (p.tileCacheRenderer)
        p.tileCacheRenderer->beginOfflineMode();

    // Zero or a negative setting means one sample per pixel, since a target cannot have fewer.
    const unsigned samples =
        unsigned(p.visOptions.antiAliasing > 0 ? p.visOptions.antiAliasing : 1);
    const unsigned quality = unsigned(p.visOptions.antiAliasingQuality);
    // Targets of an earlier export are released before new ones are requested, so both sets need
    // not exist together.
    p.videoColorTarget = nullptr;
    p.videoDepthTarget = nullptr;
    p.videoColorTarget = p.device->CreateRenderTarget(unsigned(width), unsigned(height), 1,
                                                      kVideoColorFormat, 1, 0, 0, samples, quality);
    // Sample count and quality repeat those of the colour target, as the two are bound together
    // and must match.
    if (p.videoColorTarget)
        p.videoDepthTarget = p.device->CreateDepthTarget(unsigned(width), unsigned(height), 1,
                                                         samples, quality, 1, 0, 0);
    if (!p.videoColorTarget || !p.videoDepthTarget) {
        p.videoColorTarget = nullptr;
        p.videoDepthTarget = nullptr;
        if (p.tileCacheRenderer)
            p.tileCacheRenderer->endOfflineMode();
        // The view's size was already overwritten with that of the video, so it is read back from
        // the window's target.
        if (p.windowColorTarget) {
            p.width = int(p.windowColorTarget->Width());
            p.height = int(p.windowColorTarget->Height());
        }
        p.fps = previousFps;
        p.videoExportActive = false;
        p.captureFrame.reset();
        return false;
    }
    p.videoExportActive = true;
    p.captureFrame = receiver;
    return true;
}

// Draws one frame at the current video time and moves the clock on. Time depends on the number of
// calls alone, not on how long a frame takes: at 25 frames per second the frames show 0, 0.04,
// 0.08 seconds and so on.
void VeskGraphicsContext::renderNextVideoFrame() {
    Private& p = *d;
    if (!p.videoExportActive || !p.device || !p.mainRenderer || !p.camera)
        return;
    const double time = p.lastFrameTime;
    p.device->StartFrame(0);
    vd::IRenderCamera* camera = p.camera->InternalCamera();
    UpdateCameraProjection(camera, &p.viewProjection);
    // A copy, so a callback that adds or removes callbacks does not disturb the loops, and the
    // same set gets both the call before and the call after the world.
    const std::vector<IGraphicsContextRenderCallback*> callbacks = p.renderCallbacks;
    for (IGraphicsContextRenderCallback* cb : callbacks)
        cb->BeforeRenderWorld(time, true);
    // Follows the callbacks, so that scene changes they make can still enter this frame.
    p.objectManager->SyncChanges();
    if (p.effectManager)
        p.effectManager->updateAnimatedEffects(float(time));
    // The scene is complete in every video frame: the debug switch does not stop loading here.
    if (p.tileCacheRenderer)
        p.tileCacheRenderer->beginFrame(camera);

    p.mainRenderer->prepareFrame();
    // The draw lock is taken before the device lock; keep this order, since taking two locks in
    // different orders can deadlock.
    DrawLock drawLock;
    vd::AVirtualDevice::ScopedLock gl(p.device.Get());
    p.device->PrepareDrawing();
    p.device->BeginDrawing();
    if (p.videoColorTarget && p.videoDepthTarget) {
        vd::ATarget* colors[1] = {p.videoColorTarget.Get()};
        p.device->SetRenderTargets(1, colors, p.videoDepthTarget.Get());
    }
    p.mainRenderer->render(p.videoColorTarget, p.videoDepthTarget,
                           AutoPtr<vd::IRenderCamera>(camera), p.sceneLighting,
                           AutoPtr<Vesk::Objects::IWorld>(p.worldRenderList.Get()),
                           p.visOptions.wireframe, p.visOptions.showBackFaces);
    for (IGraphicsContextRenderCallback* cb : callbacks)
        cb->AfterRenderWorld(time, true);
    p.device->EndDrawing();
    // The frame goes out only after drawing has ended. The receiver gets a plain pointer to a
    // target that the next frame draws into again.
    if (p.captureFrame)
        p.captureFrame->sendFrame(p.videoColorTarget.Get());
    p.device->Caches().Tick(1.0f);
    // The clock moves last, so the callbacks and effects above all saw the same time.
    p.lastFrameTime = time + 1.0 / p.fps;
}

// Releases the export's targets and receiver and gives the view its window size back. It may be
// called when no export is running.
void VeskGraphicsContext::stopVideoExport() {
    Private& p = *d;
    // The export's frames stepped the tile front at their own size.
    SceneChanged();
    // Remembered before the flag is cleared: offline mode is ended only for an export that really
    // started, as a failed start has already ended it.
    const bool wasActive = p.videoExportActive;
    p.videoColorTarget = nullptr;
    p.videoDepthTarget = nullptr;
    p.videoExportActive = false;
    if (wasActive && p.tileCacheRenderer)
        p.tileCacheRenderer->endOfflineMode();
    p.captureFrame.reset();
    if (p.windowColorTarget) {
        p.width = int(p.windowColorTarget->Width());
        p.height = int(p.windowColorTarget->Height());
    }
}

// Renders the given camera's view first and then reads the window's colour target back into an
// image. The result is null when there is no such target.
std::shared_ptr<IImage> VeskGraphicsContext::screenShot(vd::IRenderCamera* camera) {
    RenderInternal(true, true, camera);
    if (!d->windowColorTarget)
        return nullptr;
    DrawLock drawLock;
    return VeskImageUtil::TextureReadBack(d->windowColorTarget.Get());
}

} // namespace orv
