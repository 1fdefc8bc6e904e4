/*
 * Renders the highlighted objects of a world into a mask target, using a stage whose agent list
 * includes a highlighting agent. The constructor fixes that list, and each render() registers a
 * fresh agent prototype, fills in the stage's arguments and runs it. Also defines InstancingAgent,
 * a separate traversal agent that switches the override effect depending on whether a node's mesh
 * is instanced.
 */
#include "svvisual/Renderer/HighlightingMaskRenderer.h"

#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/VeskHelpers/RenderNames.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

HighlightingMaskRenderer::HighlightingMaskRenderer(
    const DevicePtr& device, const std::shared_ptr<ObjectInfoManager>& manager)
    : m_device(device), m_stage(new vg::BaseStage(device.Get())), m_objectInfoManager(manager) {
    m_stage->Initialize(true);
    if (m_objectInfoManager) {
        vd::ParameterValues& p = m_stage->Properties();
        // The highlighting agent stands before the swap and draw agents, so it has visited a node
        // before that node is drawn. Without a manager the stage keeps its own list, apart from
        // the LOD agent.
        p.AsStrings(p.IndexOf(L"List of Agent Strings"),
                    {L"RealizeBoxAgent", L"FrustumAgent", RenderNames::HighlightingAgent,
                     L"SwapAgent", L"DrawAgent"});
    } else {
        VeskUtil::RemoveLODAgent(m_stage.Get());
    }
}

// The factory is shared and the name is the same for all renderers of this type. Destroying one
// removes the entry for the others too, until their next render() registers it again.
HighlightingMaskRenderer::~HighlightingMaskRenderer() {
    Vesk::Objects::ObjModel::Factory().RemoveObject(Intern(RenderNames::HighlightingAgent));
}

// False without a manager, so callers need no check of their own.
bool HighlightingMaskRenderer::highlightingActive() const {
    return m_objectInfoManager && m_objectInfoManager->highlightingActive();
}

void HighlightingMaskRenderer::render(const TargetPtr& target, const TargetPtr& depthTarget,
                                      const AutoPtr<vd::IRenderCamera>& camera,
                                      Vesk::Objects::IWorld* world, bool backFaces) {
    if (!m_device)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    AutoPtr<Vesk::Objects::IBaseInterface> agent(
        new HighlightingAgent(m_objectInfoManager, HighlightingAgent::Highlighting));
    Vesk::Objects::ObjModel::Factory().ReplaceObject(Intern(RenderNames::HighlightingAgent), agent);

    vd::ParameterValues& a = m_stage->Arguments();
    a.AsObject(a.IndexOf(L"Camera"), camera.Get());
    a.AsObject(a.IndexOf(L"Target"), target.Get());
    a.AsObject(a.IndexOf(L"DepthStencil"), depthTarget.Get());
    a.AsBool(a.IndexOf(L"Clear Color Buffer"), true);
    // Zero in all channels, so pixels that no object covers stay empty in the mask.
    a.AsFloat4(a.IndexOf(L"BackgroundColor"), Vesk::vec4<float>(0, 0, 0, 0));

    VeskDefaultStates::Scope scope(m_device);
    // A null target counts as not multisampled.
    const bool multisampled = target && target->SampleCount() != 1;
    if (multisampled) {
        if (backFaces)
            VeskDefaultStates::MSAAFillNoCull(m_device);
        else
            VeskDefaultStates::MSAAFillCullBack(m_device);
    } else {
        if (backFaces)
            VeskDefaultStates::FillNoCull(m_device);
        else
            VeskDefaultStates::FillCullBack(m_device);
    }
    VeskDefaultStates::BlendOff(m_device);
    // Equal depths have to pass: if the depth target already holds the same objects, a strict
    // comparison would reject them.
    VeskDefaultStates::ZLessEqual(m_device);

    // The depth buffer is kept, so that objects in front of a highlighted one cut it out of the
    // mask.
    a.AsBool(a.IndexOf(L"Clear Depth Buffer"), false);
    a.AsObject(a.IndexOf(L"World"), world);
    m_stage->Run(0.0);
}

// ---- instancing agent ----

InstancingAgent::InstancingAgent(vd::EffectInstance* effect, vd::EffectInstance* instancedEffect)
    : vg::AAgent(L"InstancingAgent"), m_effect(effect), m_instancedEffect(instancedEffect) {}

InstancingAgent::InstancingAgent(const InstancingAgent& other) = default;
InstancingAgent::~InstancingAgent() = default;

// Clones use the same two effect instances, so a parameter set on either one affects them all.
Vesk::Objects::IBaseInterface* InstancingAgent::Clone() const {
    return new InstancingAgent(m_effect.Get(), m_instancedEffect.Get());
}

// The override stays on the context until it is replaced, so it is set for every node, including
// those without geometry. Otherwise a plain mesh visited after an instanced one would be drawn
// with the instanced effect. The agent has to come before the one that draws.
int InstancingAgent::Visit(vd::ADrawContext& ctx, vg::TraversalState* state,
                           Vesk::Objects::IWorldIterator*) {
    auto* node = state ? dynamic_cast<vg::GeometryNode*>(state->Node()) : nullptr;
    const bool instanced =
        node && dynamic_cast<vd::InstancedMesh*>(node->RenderGeometry()) != nullptr;
    ctx.OverrideEffectInstance(instanced ? m_instancedEffect.Get() : m_effect.Get());
    return vg::eAgentContinue;
}

} // namespace orv
