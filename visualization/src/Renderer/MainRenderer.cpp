/*
 * Draws one frame as a chain of passes: sky, scene, shadows, ambient occlusion, then highlighting
 * and post-processing composed into the caller's colour target. beginRendering picks the targets,
 * runs the passes and leaves m_overlayTarget for whatever is to be drawn on top; finishRendering
 * completes what multisampling had to put off and lets go of the frame's targets. The two share
 * m_sceneColor, m_sceneDepth and the highlighting choice, so they belong together as a pair, as in
 * render. prepareFrame may come before them to fix the highlighting choice early.
 */
#include "svvisual/Renderer/MainRenderer.h"

#include "DrawingBracket.h"
#include "Vesk/Drawing.h"
#include "svvisual/Renderer/BlendRenderer.h"
#include "svvisual/Renderer/BlurRenderer.h"
#include "svvisual/Renderer/DefaultSceneRenderer.h"
#include "svvisual/Renderer/HighlightingMaskRenderer.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/Renderer/SSAORenderer.h"
#include "svvisual/Renderer/ShadowRenderer.h"
#include "svvisual/Renderer/SkyRenderer.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

ISceneHooks::~ISceneHooks() = default;

MainRenderer::MainRenderer(const DevicePtr& device, const Vesk::vec4<float>& background)
    : m_device(device), m_scenePass(std::make_shared<DefaultSceneRenderer>(device)),
      m_skyPass(std::make_shared<SkyRenderer>(device, background)),
      m_blendPass(std::make_shared<BlendRenderer>(device, 0)),
      m_quadContext(new vd::ADrawContext(device.Get())) {
    AutoPtr<vd::IRenderEffect> solid(new ORVSolidEffect(device.Get(), false));
    m_quadEffect = static_cast<ORVSolidEffectInstance*>(solid->NewInstance());
    // The composite's variant (textured, texture alpha) is compiled now, not inside a frame.
    const uint32_t white = 0xFFFFFFFFu;
    // One white pixel is enough: the probe only gives the key computation a texture to see, and
    // nothing is drawn with it.
    AutoPtr<vd::ASimpleTexture> probe(
        new vd::ASimpleTexture(1, 1, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, &white));
    m_quadEffect->Texture(new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(probe.Get())));
    m_quadEffect->TextureAlphaFlag(true);
    static_cast<ORVSolidEffect*>(solid.Get())
        ->Table()
        .Acquire(m_quadEffect->ComputeSpecializationKey(m_quadContext.Get()));
    m_quadEffect->Texture(nullptr);
}

// Member-wise copy: the passes created with make_shared are shared by both renderers, so a setting
// changed inside a pass shows in both, while replacing a pass, as activateHighlighting does,
// affects only the renderer it is called on.
MainRenderer::MainRenderer(const MainRenderer& other) = default;
MainRenderer& MainRenderer::operator=(const MainRenderer& other) = default;
MainRenderer::~MainRenderer() = default;

bool MainRenderer::highlighting() const {
    return m_highlightingPass && m_highlightingPass->highlightingActive();
}

bool MainRenderer::postProcessing() const {
    return m_blendPass->postProcessingActive();
}

void MainRenderer::activateHighlighting(const std::shared_ptr<ObjectInfoManager>& manager) {
    // The old pass unregisters its agent name when it goes; it must go before the new one
    // registers it at its first render.
    m_highlightingPass.reset();
    m_highlightingPass = std::make_shared<HighlightingMaskRenderer>(m_device, manager);
}

void MainRenderer::setSSAOQuality(int quality) {
    // The sample count goes into the pass's constructor, so a change means a new pass. A quality
    // below 1 leaves no pass at all, which switches the effect off and makes getSSAOQuality return
    // 0.
    m_ssaoPass.reset();
    if (quality >= 1)
        m_ssaoPass = std::make_shared<SSAORenderer>(m_device, quality);
}

int MainRenderer::getSSAOQuality() const {
    return m_ssaoPass ? m_ssaoPass->sampleCount() : 0;
}

void MainRenderer::setHighlightingGlowEnabled(bool on) {
    if (!on)
        m_glowPass.reset();
    else if (!m_glowPass)
        m_glowPass = std::make_shared<BlurRenderer>(m_device, 1);
}

bool MainRenderer::getHighlightingGlowEnabled() const {
    return bool(m_glowPass);
}

void MainRenderer::setMultiSampling(unsigned type, int quality) {
    m_msType = type;
    m_msQuality = quality;
    // Each mode frees the targets only the other one uses: type 1 needs no multisampled pair, and
    // the other types need no m_mask because applyPostProcessing reuses m_msColor as the mask
    // there.
    if (type == 1) {
        m_msColor = nullptr;
        m_msDepth = nullptr;
    } else {
        m_mask = nullptr;
    }
}

void MainRenderer::setOcclusionQueryManager(const std::shared_ptr<ISceneHooks>& manager) {
    m_occlusionQueries = manager;
}

void MainRenderer::prepareFrame() {
    // The stored choice serves one frame: beginRendering takes it and resets it. Without this call
    // beginRendering asks highlighting() itself.
    m_preparedHighlighting = highlighting();
}

void MainRenderer::beginRendering(const TargetPtr& color, const TargetPtr& depth,
                                  const CameraPtr& camera, const SchemePtr& scheme,
                                  const WorldPtr& world, bool wireframe, bool showBackFaces) {
    if (!m_device)
        return;
    m_frameHighlighting = m_preparedHighlighting ? *m_preparedHighlighting : highlighting();
    m_preparedHighlighting.reset();
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    m_outputColor = color;
    m_outputDepth = depth;
    m_camera = camera;
    m_world = world;
    m_showBackFaces = showBackFaces;
    m_scheme = scheme;

    // The target of the previous frame is handed in so that it can be used again while it still
    // fits the output; the multisampled targets below work the same way.
    m_offscreen =
        VeskUtil::GetCompatibleOffscreenTarget(color.Get(), m_device.Get(), m_offscreen.Get());
    const bool highlight = m_frameHighlighting, ms = multisampled(), post = postProcessing();
    if (ms) {
        m_msColor = VeskUtil::GetCompatibleOffscreenTarget(
            color.Get(), m_device.Get(), m_msColor.Get(), m_msType, unsigned(m_msQuality));
        m_msDepth = VeskUtil::GetCompatibleOffscreenTarget(
            depth.Get(), m_device.Get(), m_msDepth.Get(), m_msType, unsigned(m_msQuality));
        m_sceneColor = m_msColor;
        m_sceneDepth = m_msDepth;
    } else if (!highlight && !post) {
        // Nothing is composed afterwards, so the scene goes straight into the caller's targets;
        // applyPostProcessing then finds source and output to be the same and skips the copy.
        m_sceneColor = color;
        m_sceneDepth = depth;
    } else {
        // The blend pass reads the scene while it writes the output, so the colour needs a target
        // of its own. The caller's depth can still be used directly.
        m_sceneColor = m_offscreen;
        m_sceneDepth = depth;
    }

    // The background and the depth are cleared in one step, before the sky.
    m_skyPass->render(m_sceneColor, m_camera, m_sceneDepth);
    // The sky is already in the target; a colour clear by the scene pass would wipe it out.
    m_scenePass->enableClearColorBuffer(false);
    // The hooks enclose the scene pass alone, so sky, shadows and ambient occlusion stay outside
    // the queries.
    if (m_occlusionQueries)
        m_occlusionQueries->onBeginScene();
    m_scenePass->render(m_sceneColor, m_sceneDepth, m_camera, m_world.Get(), m_scheme, wireframe,
                        showBackFaces, ms);
    if (m_occlusionQueries)
        m_occlusionQueries->onEndScene();
    renderShadows();
    if (m_ssaoPass)
        m_ssaoPass->render(m_sceneColor, m_sceneColor, m_outputDepth, m_camera, m_world.Get(),
                           m_scheme);

    if (!ms) {
        // With one sample a pixel the frame is composed right here, and overlays land on the
        // finished picture, untouched by highlighting or post-processing.
        applyPostProcessing();
        m_overlayTarget = m_outputColor;
    } else if (post) {
        applyPostProcessing();
        // The scene has been composed into the output, so m_msColor is free again. Cleared to zero
        // it becomes an empty layer for the overlays, which finishRendering lays over the output.
        // Clearing before applyPostProcessing would destroy the scene.
        VeskUtil::SetTargets(m_device.Get(), m_msColor.Get(), nullptr);
        m_device->Clear(vd::eClearColor, Vesk::vec4<float>(0, 0, 0, 0), 1.0f, 0);
        m_overlayTarget = m_msColor;
    } else {
        // Without post-processing the overlays join the scene in the multisampled target, and
        // finishRendering resolves both together.
        m_overlayTarget = m_sceneColor;
    }
}

// The scheme decides: a scene that receives shadows and has a shadowed directional light gets
// that light's shadows laid over it.
void MainRenderer::renderShadows() {
    if (!m_scheme || !m_scheme->ReceiveShadow() || m_scheme->ShadowedLightCount() == 0)
        return;
    const vd::LightInstance* light = m_scheme->Light(m_scheme->ShadowedLightStart());
    if (!light || !light->Properties() || light->Properties()->Type() != vd::eLightDirectional ||
        light->Properties()->IsDegenerate())
        return;
    if (!m_shadowPass)
        m_shadowPass = std::make_shared<ShadowRenderer>(m_device);
    m_shadowPass->setLightDirection(light->Properties()->Direction());
    TargetPtr depth = m_sceneDepth;
    if (multisampled()) {
        // The pass reads the scene's depth as a texture of one sample a pixel: the
        // multisampled depth is resolved into one first.
        m_shadowDepth = VeskUtil::GetCompatibleOffscreenTarget(m_outputDepth.Get(), m_device.Get(),
                                                               m_shadowDepth.Get());
        // If the resolve fails, the frame goes on without shadows.
        if (!m_shadowDepth || !m_device->CopyTarget(m_shadowDepth.Get(), m_sceneDepth.Get()))
            return;
        depth = m_shadowDepth;
    }
    m_shadowPass->render(m_sceneColor, depth, m_camera, m_world.Get());
}

void MainRenderer::applyPostProcessing() {
    const bool highlight = m_frameHighlighting, ms = multisampled(), post = postProcessing();
    if (!post && !highlight) {
        if (m_sceneColor.Get() != m_outputColor.Get())
            m_device->CopyTarget(m_outputColor.Get(), m_sceneColor.Get());
        return;
    }
    // Stays null when only post-processing is active; the blend pass is then called without a
    // mask.
    TargetPtr mask;
    if (highlight) {
        if (ms) {
            // The scene is resolved first, because m_msColor is about to be overwritten as the
            // mask. The mask has to be multisampled here, since it is drawn against the
            // multisampled scene depth. From now on m_sceneColor means the resolved copy.
            m_device->CopyTarget(m_offscreen.Get(), m_sceneColor.Get());
            mask = m_msColor;
            m_sceneColor = m_offscreen;
        } else {
            m_mask = VeskUtil::GetCompatibleOffscreenTarget(m_outputColor.Get(), m_device.Get(),
                                                            m_mask.Get());
            mask = m_mask;
        }
        m_highlightingPass->render(mask, m_sceneDepth, m_camera, m_world.Get(), m_showBackFaces);
    }
    m_blendPass->render(m_sceneColor, mask, m_outputColor);
}

void MainRenderer::finishRendering() {
    if (!m_device)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // The output is null when no frame was begun, and there is nothing to complete then.
    if (multisampled() && m_outputColor) {
        if (!postProcessing()) {
            // The scene and its overlays are still in the multisampled target: this resolves them,
            // with highlighting if the frame has it.
            applyPostProcessing();
        } else {
            VeskDefaultStates::Scope scope(m_device);
            VeskDefaultStates::BlendMultOver(m_device);
            VeskDefaultStates::FillNoCull(m_device);
            VeskDefaultStates::ZOff(m_device);
            VeskUtil::SetTargets(m_device.Get(), m_outputColor.Get(), nullptr);
            m_quadEffect->Texture(
                new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(m_msColor.Get())));
            // The layer began as all zeros, so its alpha tells where overlays were drawn.
            m_quadEffect->TextureAlphaFlag(true);
            {
                detail::DrawingBracket bracket(m_device.Get());
                vd::Sys::Drawing().DrawFullScreenQuad(*m_quadContext, 1, m_quadEffect.Get(), 0.0f,
                                                      1);
                m_quadContext->FinishEffects();
            }
            // The layer stays cached; the effect should not hold it between frames.
            m_quadEffect->Texture(nullptr);
        }
    }
    // Drops the references to the frame's targets; the cached ones stay in their own members for
    // the next frame.
    m_sceneColor = nullptr;
    m_sceneDepth = nullptr;
    m_outputColor = nullptr;
    m_outputDepth = nullptr;
    m_scheme = nullptr;
    m_overlayTarget = nullptr;
}

void MainRenderer::render(const TargetPtr& color, const TargetPtr& depth, const CameraPtr& camera,
                          const SchemePtr& scheme, const WorldPtr& world, bool wireframe,
                          bool showBackFaces) {
    beginRendering(color, depth, camera, scheme, world, wireframe, showBackFaces);
    finishRendering();
}

} // namespace orv
