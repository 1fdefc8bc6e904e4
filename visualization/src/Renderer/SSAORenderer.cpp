/*
 * Darkens a rendered frame where nearby geometry blocks ambient light, working in screen space.
 * render() drives the steps in a fixed order: the world is redrawn into a normals target and a
 * view depth target, occlusion is computed from those, blurred along x and then y, and combined
 * with the target. During the redraw SSAOAgent, one entry of the pipeline's agent list, picks a
 * normal-depth effect for a geometry node or skips the node. The passes share one draw context and
 * a set of offscreen targets that follows the target's size.
 */
#include "svvisual/Renderer/SSAORenderer.h"

#include <string>

#include "DrawingBracket.h"
#include "Vesk/Drawing.h"
#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/Traversal.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/RenderNames.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

const int kCacheKind = 15;

const Intern& CacheCollection() {
    static const Intern name(RenderNames::SSAOCacheCollection);
    return name;
}

const Intern& CacheContainer() {
    static const Intern name(RenderNames::SSAOCacheContainer);
    return name;
}

bool IsInstanced(vg::GeometryNode* node) {
    return node && dynamic_cast<vd::InstancedMesh*>(node->RenderGeometry()) != nullptr;
}

AutoPtr<vd::ASamplerState> PointSampler(uint32_t address) {
    return AutoPtr<vd::ASamplerState>(
        new vd::ASamplerState(vd::eFilterPoint, address, address, address));
}

AutoPtr<vd::EffectInstance> Load(vd::AVirtualDevice* device, const wchar_t* dx9,
                                 const wchar_t* dx10, const VeskUtil::MacroList& macros) {
    AutoPtr<vd::IRenderEffect> effect =
        VeskUtil::LoadFXEffect(device, dx9, dx10, std::wstring(), macros, true);
    return effect ? AutoPtr<vd::EffectInstance>(effect->NewInstance())
                  : AutoPtr<vd::EffectInstance>();
}

} // namespace

// ---- agent ----

const float SSAOAgent::OpacityThreshold = 0.7f;

SSAOAgent::SSAOAgent(vd::EffectInstance* plain, vd::EffectInstance* instanced,
                     vd::EffectInstance* alphaMap, vd::EffectInstance* instancedAlphaMap)
    : vg::AAgent(L"SSAOAgent"), m_plain(plain), m_instanced(instanced), m_alphaMap(alphaMap),
      m_instancedAlphaMap(instancedAlphaMap) {}

SSAOAgent::SSAOAgent(const SSAOAgent& other) = default;
SSAOAgent::~SSAOAgent() = default;

Vesk::Objects::IBaseInterface* SSAOAgent::Clone() const {
    return new SSAOAgent(m_plain.Get(), m_instanced.Get(), m_alphaMap.Get(),
                         m_instancedAlphaMap.Get());
}

// The instance's opacity is reported only while its texture alpha flag is set. Without the flag,
// with another effect type or with a null pointer the answer is 1, fully opaque.
float SSAOAgent::getOpacity(vd::EffectInstance* effect) {
    if (auto* basic = dynamic_cast<ORVBasicMaterialEffectInstance*>(effect))
        if (basic->BaseTextureAlphaFlag())
            return basic->Opacity();
    if (auto* solid = dynamic_cast<ORVSolidEffectInstance*>(effect))
        if (solid->TextureAlphaFlag())
            return solid->Opacity();
    return 1.0f;
}

AutoPtr<vd::TextureInstance> SSAOAgent::findAlphaMap(vd::EffectInstance* effect) {
    if (auto* basic = dynamic_cast<ORVBasicMaterialEffectInstance*>(effect))
        if (basic->BaseTextureAlphaFlag())
            return AutoPtr<vd::TextureInstance>(basic->BaseTexture());
    if (auto* solid = dynamic_cast<ORVSolidEffectInstance*>(effect))
        if (solid->TextureAlphaFlag())
            return AutoPtr<vd::TextureInstance>(solid->Texture());
    return AutoPtr<vd::TextureInstance>();
}

// Each call makes a new instance from the template's effect, because the alpha map is a parameter
// of the instance: set on the shared template, it would give all nodes the same texture. The
// result is empty when the template failed to load.
SSAOAgent::InstancePtr SSAOAgent::createAlphaMapEffect(vd::TextureInstance* texture,
                                                       bool instanced) {
    vd::EffectInstance* templ = instanced ? m_instancedAlphaMap.Get() : m_alphaMap.Get();
    if (!templ || !templ->Effect())
        return InstancePtr();
    InstancePtr effect(templ->Effect()->NewInstance());
    VeskUtil::SetEffectParameter(effect.Get(), RenderNames::AlphaMap,
                                 texture ? texture->Raster().Get() : nullptr);
    return effect;
}

// Gives a node with an alpha map an effect instance of its own and stores it in the node's
// attribute cache, where Visit() finds it later. A node without an alpha map gets an empty result
// and stores nothing, so Visit() comes back here for it each time.
SSAOAgent::InstancePtr SSAOAgent::attachAlphaMapEffect(vg::GeometryNode* node) {
    AutoPtr<vd::TextureInstance> alphaMap = findAlphaMap(node->EffectInst());
    if (!alphaMap)
        return InstancePtr();
    InstancePtr effect = createAlphaMapEffect(alphaMap.Get(), IsInstanced(node));
    if (!effect)
        return effect;
    vg::AttributeCache* cache = node->GetAttributeCache();
    if (!cache) {
        node->SetAttributeCache(new vg::AttributeCache);
        cache = node->GetAttributeCache();
    }
    // The collection, container and kind have to be the ones Visit() passes to First(), or a new
    // instance would be made on each visit.
    cache->Add(CacheCollection(), CacheContainer(), kCacheKind, effect.Get(), 0);
    return effect;
}

// Decides what goes into the normal and depth targets. Anything that is not a geometry node
// continues with the plain effect; geometry that is too transparent, has no mesh or has no normals
// is skipped and so adds no occlusion. For the rest the override is the cached instance, else a
// newly attached one, else the shared instanced or plain effect.
int SSAOAgent::Visit(vd::ADrawContext& ctx, vg::TraversalState* state,
                     Vesk::Objects::IWorldIterator*) {
    auto* node = state ? dynamic_cast<vg::GeometryNode*>(state->Node()) : nullptr;
    if (!node) {
        ctx.OverrideEffectInstance(m_plain.Get());
        return vg::eAgentContinue;
    }
    vd::SimpleMesh* mesh = node->RenderGeometry();
    // The comparison is strict: opacity 0.69 is skipped, 0.7 is drawn.
    if (getOpacity(node->EffectInst()) < OpacityThreshold || !mesh)
        return vg::eAgentSkip;
    const vd::AVertexFormat* format = mesh->VertexFormat();
    if (!format || !format->HasField(vd::eUsageNormal))
        return vg::eAgentSkip;
    if (vg::AttributeCache* cache = node->GetAttributeCache())
        if (auto* cached = dynamic_cast<vd::EffectInstance*>(
                cache->First(CacheCollection(), CacheContainer(), kCacheKind))) {
            ctx.OverrideEffectInstance(cached);
            return vg::eAgentContinue;
        }
    InstancePtr effect = attachAlphaMapEffect(node);
    if (effect)
        ctx.OverrideEffectInstance(effect.Get());
    else
        ctx.OverrideEffectInstance(IsInstanced(node) ? m_instanced.Get() : m_plain.Get());
    return vg::eAgentContinue;
}

// ---- pass ----

SSAORenderer::SSAORenderer(const DevicePtr& device, int sampleCount)
    : m_sampleCount(sampleCount < 1 ? 1 : sampleCount), m_device(device),
      m_pipeline(new vg::APipeline(device.Get())) {
    vd::AVirtualDevice* dev = device.Get();
    const wchar_t* ndDx9 = L"SV_SSAO_NormalDepth9_Instanced.fx";
    const wchar_t* ndDx10 = L"SV_SSAO_NormalDepth10_Instanced.fx";
    const std::string alpha = "ORV_USE_ALPHA_MAP", instancing = RenderNames::MacroUseInstancing;
    // Bit 0 of the index stands for instancing and bit 1 for the alpha map, so entry 3 has both
    // macros. The SSAOAgent constructor takes the four instances in this same order.
    const VeskUtil::MacroList ndMacros[4] = {
        {}, {{instancing, ""}}, {{alpha, ""}}, {{alpha, ""}, {instancing, ""}}};
    for (int i = 0; i < 4; ++i)
        m_normalDepth[i] = Load(dev, ndDx9, ndDx10, ndMacros[i]);
    // The sample count is compiled into the shader, so a different count means loading this effect
    // again. A requested count of 0 was raised to 1 and gives NUM_SAMPLES 1.
    m_occlusionPass =
        Load(dev, L"SSAO_Main.fx", L"SSAO_Main10.fx",
             {{"NUM_SAMPLES", std::to_string(m_sampleCount)}, {"DOUBLE_LAYER", "false"}});
    m_blurPass = Load(dev, L"SSAO_Blur.fx", L"SSAO_Blur10.fx", {});
    m_composite[0] = Load(dev, L"SSAO_Composite.fx", L"SSAO_Composite10.fx", {});
    m_composite[1] =
        Load(dev, L"SSAO_Composite.fx", L"SSAO_Composite10.fx", {{"USE_SCENE_BUFFER", "true"}});
    m_drawContext = new vd::ADrawContext(dev);

    AutoPtr<vg::ListOfAgents> agents(new vg::ListOfAgents);
    agents->AddAgent(L"RealizeBoxAgent");
    agents->AddAgent(L"FrustumAgent");
    AutoPtr<vg::AAgent> agent(new SSAOAgent(m_normalDepth[0].Get(), m_normalDepth[1].Get(),
                                            m_normalDepth[2].Get(), m_normalDepth[3].Get()));
    // Listed after FrustumAgent, so culled nodes do not reach it, and ahead of DrawAgent, so its
    // override or skip takes effect before the node is drawn.
    agents->AddAgent(L"SSAOAgent", agent.Get());
    agents->AddAgent(L"SwapAgent");
    agents->AddAgent(L"TextureAgent");
    agents->AddAgent(L"DrawAgent");
    m_pipeline->Agents(agents.Get());
}

SSAORenderer::~SSAORenderer() = default;

// Keeps the offscreen set in step with the target. The normal, depth value, occlusion and blur
// targets are single-sampled, and the depth buffer bound beside them must match: a target with 4
// samples needs a separate single-sampled depth buffer, while with 1 sample the caller's depth
// serves and m_resolvedDepth stays null.
void SSAORenderer::updateOffscreenTargets(vd::ATarget* color, vd::ATarget* depth) {
    const unsigned w = color->Width(), h = color->Height();
    if (color->SampleCount() == 1)
        m_resolvedDepth = nullptr;
    else
        m_resolvedDepth = VeskUtil::GetCompatibleOffscreenTarget(depth, m_device.Get(),
                                                                 m_resolvedDepth.Get(), 1, 0);
    if (m_normal && m_normal->Width() == w && m_normal->Height() == h)
        return;
    m_normal = m_depthValue = m_occlusion = m_blur = nullptr;
    // Normals in view space (and a coarse depth for the blur's edges) in 8-bit RGBA, view
    // depth in a float channel: the formats our device renders to.
    m_normal = vd::AcquireTarget(m_device.Get(), w, h, vd::eFormatRGBA8, 1, 0, 1, false, 3);
    m_depthValue = vd::AcquireTarget(m_device.Get(), w, h, vd::eFormatR32F, 1, 0, 1, false, 3);
    m_occlusion = vd::AcquireTarget(m_device.Get(), w, h, color->Format(), 1, 0, 1, false, 3);
    m_blur = vd::AcquireTarget(m_device.Get(), w, h, color->Format(), 1, 0, 1, false, 3);
}

// Redraws the world through the pipeline, normals to target 0 and depth to target 1. The state
// scope ends on return, so a caller has to set its own states afterwards. What depthBuffer held is
// cleared; for a single-sampled target render() passes the caller's own depth buffer, whose
// contents are then replaced by this pass's geometry.
void SSAORenderer::renderNDBuffer(vd::ATarget* normal, vd::ATarget* depthValue,
                                  vd::ATarget* depthBuffer, vd::IRenderCamera* camera,
                                  Vesk::Objects::IWorld* world, bool cullBackFaces) {
    VeskDefaultStates::Scope states(m_device);
    vd::ADrawContext& ctx = *m_drawContext;
    ctx.OverrideEffectInstance(m_normalDepth[0].Get());
    VeskDefaultStates::BlendOff(m_device);
    if (cullBackFaces)
        VeskDefaultStates::FillCullBack(m_device);
    else
        VeskDefaultStates::FillCullFront(m_device);
    VeskDefaultStates::ZLess(m_device);
    VeskDefaultStates::BlendOff(m_device);
    if (camera)
        camera->Apply(ctx);
    vd::ATarget* targets[2] = {normal, depthValue};
    m_device->SetRenderTargets(2, targets, depthBuffer);
    // Pixels that no geometry covers keep zero in both colour targets. Depth starts at 1, the far
    // end, so that the first surface passes the less-than test.
    m_device->Clear(vd::eClearColor | vd::eClearDepth | vd::eClearStencil,
                    Vesk::vec4<float>(0, 0, 0, 0), 1.0f, 0);
    AutoPtr<vg::TraversalState> root(vg::TraversalState::NewTraversalState(nullptr, 0));
    m_pipeline->Run(ctx, root.Get(), world);
    ctx.FinishEffects();
    // The agent leaves the last node's effect as the override, and drawQuad() uses the same
    // context, so it is taken off before the full-screen passes.
    ctx.OverrideEffectInstance(nullptr);
}

// Runs one full-screen effect into the target with no depth buffer bound. The effect's parameters
// have to be set before the call, and the target must not be among its source textures.
void SSAORenderer::drawQuad(vd::EffectInstance* instance, vd::ATarget* target) {
    VeskUtil::SetTargets(m_device.Get(), target, nullptr);
    detail::DrawingBracket bracket(m_device.Get());
    vd::Sys::Drawing().DrawFullScreenQuad(*m_drawContext, 1, instance, 0.0f, 1);
    m_drawContext->FinishEffects();
}

void SSAORenderer::render(const TargetPtr& scene, const TargetPtr& target, const TargetPtr& depth,
                          const AutoPtr<vd::IRenderCamera>& camera, Vesk::Objects::IWorld* world,
                          const AutoPtr<vd::GraphicScheme>&) {
    // A pass whose effects failed to load (reported then) draws nothing.
    if (!m_device || !target || !depth || !camera || !m_occlusionPass || !m_blurPass ||
        !m_composite[0] || !m_composite[1] || !m_normalDepth[0])
        return;
    // Taken before the state scope below, so that the scope, destroyed first, restores the states
    // while the device is still locked.
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // The frame goes on with the states it had: the full-screen steps below change blend,
    // depth and rasterizer states.
    VeskDefaultStates::Scope frameStates(m_device);
    // A texture cannot be read while it is being drawn to. When scene and target are the same
    // object, the composite leaves the scene out and multiplies into the target by blending; when
    // they differ, it reads the scene and overwrites the target.
    const bool useScene = scene.Get() != target.Get();
    updateOffscreenTargets(target.Get(), depth.Get());
    renderNDBuffer(m_normal.Get(), m_depthValue.Get(),
                   m_resolvedDepth ? m_resolvedDepth.Get() : depth.Get(), camera.Get(), world,
                   true);

    AutoPtr<Vesk::Objects::SharedMatrix> projection = camera->ProjectionMatrix();
    const Vesk::mat4<float> proj =
        projection ? projection->Matrix() : Vesk::Objects::ADevMatrix::Identity();
    const bool perspective = camera->IsPerspective();
    VeskDefaultStates::BlendOff(m_device);
    VeskDefaultStates::ZOff(m_device);
    VeskDefaultStates::FillNoCull(m_device);

    vd::EffectInstance* occ = m_occlusionPass.Get();
    VeskUtil::SetEffectParameter(occ, L"gProjection", proj);
    VeskUtil::SetEffectParameter(occ, L"gPerspectiveFlag", perspective);
    VeskUtil::SetEffectParameter(occ, L"gRandomSamp", PointSampler(vd::eAddressWrap).Get());
    VeskUtil::SetEffectParameter(occ, L"gNormalTex", static_cast<vd::IBaseRaster*>(m_normal.Get()));
    VeskUtil::SetEffectParameter(occ, L"gNormalSamp", PointSampler(vd::eAddressClamp).Get());
    VeskUtil::SetEffectParameter(occ, L"gDepthTex",
                                 static_cast<vd::IBaseRaster*>(m_depthValue.Get()));
    VeskUtil::SetEffectParameter(occ, L"gDepthSamp", PointSampler(vd::eAddressClamp).Get());
    drawQuad(occ, m_occlusion.Get());
    // Taken off after use, because these textures are render targets again in the next frame's
    // first pass.
    VeskUtil::SetEffectParameter(occ, L"gNormalTex", static_cast<vd::IBaseRaster*>(nullptr));
    VeskUtil::SetEffectParameter(occ, L"gDepthTex", static_cast<vd::IBaseRaster*>(nullptr));

    vd::EffectInstance* blur = m_blurPass.Get();
    VeskUtil::SetEffectParameter(blur, L"gProjection", proj);
    VeskUtil::SetEffectParameter(blur, L"gPerspectiveFlag", perspective);
    // The blur is two passes that swap targets: m_occlusion into m_blur along x, then m_blur back
    // into m_occlusion along y. The result ends up in m_occlusion, which the composite reads.
    VeskUtil::SetEffectParameter(blur, L"gBlurDirection", Vesk::vec2<float>(1, 0));
    VeskUtil::SetEffectParameter(blur, L"gSourceTex",
                                 static_cast<vd::IBaseRaster*>(m_occlusion.Get()));
    VeskUtil::SetEffectParameter(blur, L"gSourceSamp", PointSampler(vd::eAddressClamp).Get());
    // The blur takes its depth from the normals target, not from m_depthValue, relying on the
    // coarse depth stored beside the normals.
    VeskUtil::SetEffectParameter(blur, L"gDepthTex", static_cast<vd::IBaseRaster*>(m_normal.Get()));
    VeskUtil::SetEffectParameter(blur, L"gDepthSamp", PointSampler(vd::eAddressClamp).Get());
    drawQuad(blur, m_blur.Get());
    VeskUtil::SetEffectParameter(blur, L"gBlurDirection", Vesk::vec2<float>(0, 1));
    VeskUtil::SetEffectParameter(blur, L"gSourceTex", static_cast<vd::IBaseRaster*>(m_blur.Get()));
    drawQuad(blur, m_occlusion.Get());
    VeskUtil::SetEffectParameter(blur, L"gSourceTex", static_cast<vd::IBaseRaster*>(nullptr));
    VeskUtil::SetEffectParameter(blur, L"gDepthTex", static_cast<vd::IBaseRaster*>(nullptr));

    vd::EffectInstance* composite = m_composite[useScene ? 1 : 0].Get();
    VeskUtil::SetEffectParameter(composite, L"gCompositeFactor", 2.0f);
    VeskUtil::SetEffectParameter(composite, L"gSourceTex",
                                 static_cast<vd::IBaseRaster*>(m_occlusion.Get()));
    VeskUtil::SetEffectParameter(composite, L"gSourceSamp", PointSampler(vd::eAddressClamp).Get());
    if (useScene)
        VeskUtil::SetEffectParameter(composite, L"gSceneTex",
                                     static_cast<vd::IBaseRaster*>(scene.Get()));
    if (useScene)
        VeskDefaultStates::BlendOff(m_device);
    else
        VeskDefaultStates::BlendMultOver(m_device);
    VeskDefaultStates::ZOff(m_device);
    AutoPtr<vd::ARasterizerState> raster(new vd::ARasterizerState(vd::eFillSolid, vd::eCullNone));
    raster->ColorInterpolation(true);
    m_device->BindRasterizerState(raster.Get());
    drawQuad(composite, target.Get());
    VeskUtil::SetEffectParameter(composite, L"gSourceTex", static_cast<vd::IBaseRaster*>(nullptr));
    if (useScene)
        VeskUtil::SetEffectParameter(composite, L"gSceneTex",
                                     static_cast<vd::IBaseRaster*>(nullptr));
}

} // namespace orv
