#pragma once

// The state of one graphics context, shared by the sources that implement its operations.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RayIntersection.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/Renderer/GizmoRenderer.h"
#include "svvisual/Renderer/MainRenderer.h"
#include "svvisual/Renderer/OverlayRenderer.h"
#include "svvisual/VisualizationUtils/DebugConsole.h"

namespace orv {

// The process clock in seconds (TimingTool).
double ContextProcessClock();

struct VeskGraphicsContext::Private {
    using AutoPtrDevice = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using AutoPtrTarget = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;

    IContextWindow* windowHandle = nullptr;
    int width = 0, height = 0;
    AutoPtrDevice device;
    Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh> cubeMesh, coneMesh;
    Vesk::Objects::AutoPtr<Vesk::Devices::ARenderEffect> gizmoEffect;
    AutoPtrTarget windowColorTarget;
    AutoPtrTarget windowDepthTarget;
    bool videoExportActive = false;
    AutoPtrTarget videoColorTarget;
    AutoPtrTarget videoDepthTarget;
    bool lodStrategyEnabled = false;
    bool useTileCacheRenderer = true;
    std::atomic<bool> renderingEnabled{true};
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList> worldRenderList;
    Vesk::Objects::ADevMatrix viewProjection;
    Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme> sceneLighting;
    std::unique_ptr<VeskCamera> camera;
    std::shared_ptr<MainRenderer> mainRenderer;
    std::shared_ptr<GizmoRenderer> gizmoRenderer;
    Vesk::Objects::AutoPtr<OverlayRenderer> overlayRenderer;
    std::shared_ptr<EffectManager> effectManager;
    std::shared_ptr<DebugConsole> debugConsole = std::make_shared<DebugConsole>();
    std::shared_ptr<orv::RayIntersection> rayIntersector;
    bool sceneUpdatesEnabled = true;
    std::set<AGizmo*> gizmos;
    std::set<AGizmo*> attachedGizmos;
    std::shared_ptr<ObjectInfoManager> gizmoObjects;
    Vesk::Objects::AutoPtr<FixedRenderList> overlayRenderList;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList> gizmoRenderList;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> gizmoGroupNode;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList> idBufferRenderList;
    Vesk::Objects::AutoPtr<Vesk::Devices::ARasterizerState> rasterizerState;
    std::unique_ptr<Vesk::Graphics::StandardObjectManager> objectManager;
    std::atomic<bool> frameInProgress{false};
    std::wstring resourcePath;
    double fps = 60.0;
    double lastFrameTime = 0.0;
    Vesk::Objects::SBox3 worldBox{Vesk::vec3<float>(0, 0, -1000),
                                  Vesk::vec3<float>(1000, 1000, 100)};
    bool extentInitialized = false;
    double sceneOrigin[3] = {0, 0, 0};
    std::map<std::pair<std::wstring, std::wstring>, int64_t> tileCaches;
    std::shared_ptr<IContextTileRenderer> tileCacheRenderer;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> editNode;
    std::map<std::wstring, Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>> instancedModels;
    std::vector<IGraphicsContextRenderCallback*> renderCallbacks;
    std::shared_ptr<ICaptureFrame> captureFrame;
    VisOptions visOptions;
    Clock clock = &ContextProcessClock;
    // Counted up by every change of what the frames show; NeedsFrame compares it, the camera
    // and the size with what the window's last frame saw (shown false until a frame reached the
    // window).
    std::atomic<uint64_t> changes{1};
    struct Shown {
        bool valid = false;
        uint64_t changes = 0;
        int width = 0, height = 0;
        Vesk::Objects::ADevMatrix view, projection;
    } shown;
    // The frame clock leaves out the time the view rested (SetClockResting): restStart is the
    // clock when the current rest began, negative while none runs.
    double restedTime = 0.0;
    double restStart = -1.0;
    // The frame clock; a frame drawn now ends a rest.
    double frameClock() {
        const double now = clock();
        if (restStart >= 0.0) {
            if (now > restStart)
                restedTime += now - restStart;
            restStart = -1.0;
        }
        return now - restedTime;
    }

    ~Private() {
        // The host owns its gizmos: the context only lets go of them and tells them it is gone,
        // so that their own destruction later neither frees them twice nor calls back into a
        // dead context. The set is moved aside first: a gizmo told may hide itself.
        // Gizmos that were made here but never shown are told as well: their destruction would
        // otherwise still reach the dead context.
        gizmos.clear();
        std::set<AGizmo*> made;
        made.swap(attachedGizmos);
        for (AGizmo* g : made)
            g->ContextDestroyed();
        objectManager.reset();
        camera.reset();
    }
};

} // namespace orv
