#pragma once

#include <memory>
#include <optional>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/World.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class BlendRenderer;
class BlurRenderer;
class DefaultSceneRenderer;
class HighlightingMaskRenderer;
class ObjectInfoManager;
class ORVSolidEffectInstance;
class SSAORenderer;
class ShadowRenderer;
class SkyRenderer;

// What the main renderer calls around the scene pass: the occlusion queries of the tile cache
// renderer start before it and are collected after it.
class SVVISUAL_EXPORT ISceneHooks {
public:
    virtual ~ISceneHooks();
    virtual void onBeginScene() = 0;
    virtual void onEndScene() = 0;
};

// The chain of render passes of one 3D view: sky, scene, shadows, ambient occlusion,
// highlighting mask and colour filters, into the caller's targets, directly or through off-screen
// and multisampled targets. Between beginRendering and finishRendering the caller draws gizmos into
// currentOverlay3DTarget against currentSceneDepth.
class SVVISUAL_EXPORT MainRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;
    using CameraPtr = Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>;
    using SchemePtr = Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme>;
    using WorldPtr = Vesk::Objects::AutoPtr<Vesk::Objects::IWorld>;

    MainRenderer(const DevicePtr& device, const Vesk::vec4<float>& background);
    MainRenderer(const MainRenderer& other);
    MainRenderer& operator=(const MainRenderer& other);
    virtual ~MainRenderer();

    // Asks the highlighting source now whether anything is highlighted, for the next frame. A
    // frame whose caller locks the graphics device calls it first: the source takes locks of its
    // own (the selection's), which are held while their changes lock the device. A frame that
    // was not prepared asks at its start.
    void prepareFrame();
    void beginRendering(const TargetPtr& color, const TargetPtr& depth, const CameraPtr& camera,
                        const SchemePtr& scheme, const WorldPtr& world, bool wireframe,
                        bool showBackFaces);
    void finishRendering();
    void render(const TargetPtr& color, const TargetPtr& depth, const CameraPtr& camera,
                const SchemePtr& scheme, const WorldPtr& world, bool wireframe, bool showBackFaces);

    const TargetPtr& currentOverlay3DTarget() const { return m_overlayTarget; }
    const TargetPtr& currentSceneDepth() const { return m_sceneDepth; }

    void activateHighlighting(const std::shared_ptr<ObjectInfoManager>& manager);
    // 1 or more makes a new ambient-occlusion pass with that sample count; less removes it.
    void setSSAOQuality(int quality);
    int getSSAOQuality() const;
    void setHighlightingGlowEnabled(bool on);
    bool getHighlightingGlowEnabled() const;
    // Type 1: no multisampling; any other type is the sample count of the scene targets.
    void setMultiSampling(unsigned type, int quality);
    void setOcclusionQueryManager(const std::shared_ptr<ISceneHooks>& manager);
    std::shared_ptr<SkyRenderer> getSkyRenderer() const { return m_skyPass; }
    std::shared_ptr<BlendRenderer> getBlendRenderer() const { return m_blendPass; }

    // The cached and per-frame targets (for tests and tools).
    const TargetPtr& offscreenTarget() const { return m_offscreen; }
    const TargetPtr& maskTarget() const { return m_mask; }
    const TargetPtr& multisampledColorTarget() const { return m_msColor; }
    const TargetPtr& multisampledDepthTarget() const { return m_msDepth; }
    const TargetPtr& currentSceneColor() const { return m_sceneColor; }
    std::shared_ptr<DefaultSceneRenderer> getSceneRenderer() const { return m_scenePass; }
    std::shared_ptr<HighlightingMaskRenderer> getHighlightingMaskRenderer() const {
        return m_highlightingPass;
    }
    // The shadow pass, made by the first frame whose scheme asks for shadows.
    std::shared_ptr<ShadowRenderer> getShadowRenderer() const { return m_shadowPass; }

private:
    bool highlighting() const;
    bool multisampled() const { return m_msType != 1; }
    bool postProcessing() const;
    void applyPostProcessing();
    void renderShadows();

    DevicePtr m_device;
    TargetPtr m_offscreen;
    TargetPtr m_mask;
    TargetPtr m_msColor, m_msDepth;
    // The multisampled scene's depth resolved for the shadow pass.
    TargetPtr m_shadowDepth;
    TargetPtr m_sceneColor, m_sceneDepth;
    TargetPtr m_outputColor, m_outputDepth;
    TargetPtr m_overlayTarget;
    CameraPtr m_camera;
    WorldPtr m_world;
    SchemePtr m_scheme;
    bool m_showBackFaces = false;
    // Whether the frame draws the highlighting: asked by prepareFrame (or at the frame's start)
    // and kept for the whole frame.
    std::optional<bool> m_preparedHighlighting;
    bool m_frameHighlighting = false;
    std::shared_ptr<DefaultSceneRenderer> m_scenePass;
    std::shared_ptr<HighlightingMaskRenderer> m_highlightingPass;
    std::shared_ptr<BlurRenderer> m_glowPass;
    std::shared_ptr<SkyRenderer> m_skyPass;
    std::shared_ptr<BlendRenderer> m_blendPass;
    std::shared_ptr<SSAORenderer> m_ssaoPass;
    std::shared_ptr<ShadowRenderer> m_shadowPass;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_quadContext;
    Vesk::Objects::AutoPtr<ORVSolidEffectInstance> m_quadEffect;
    std::shared_ptr<ISceneHooks> m_occlusionQueries;
    unsigned m_msType = 1;
    int m_msQuality = 0;
};

} // namespace orv
