/*
 * Chooses, for each node of a scene traversal, the effect that replaces the node's own, or has the
 * node skipped. It works in one of two ways: with an ObjectInfoManager the effects are looked up
 * per tile shape or gizmo, without one each node gets one of two fixed effects, for plain or for
 * instanced geometry. A group registered as a gizmo leaves its effect in the traversal state,
 * where the nodes below it find it. The order of tests in Visit decides which source wins.
 */
#include "svvisual/HighlightingAgent.h"

#include "Vesk/DrawContext.h"
#include "Vesk/Traversal.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

using Vesk::Devices::EffectInstance;
using Vesk::Graphics::eAgentContinue;
using Vesk::Graphics::eAgentSkip;

// Looks effects up in the manager, for the given usage; the two fixed effects stay unset.
HighlightingAgent::HighlightingAgent(const std::shared_ptr<ObjectInfoManager>& manager,
                                     TargetUsage usage)
    : m_manager(manager), m_usage(usage) {}

// Works without a manager. Both effects are needed, as Visit skips nodes when either is null.
HighlightingAgent::HighlightingAgent(EffectInstance* plainEffect, EffectInstance* instancedEffect)
    : m_plainEffect(plainEffect), m_instancedEffect(instancedEffect) {}

HighlightingAgent::HighlightingAgent(const HighlightingAgent& other)
    : AAgent(other), m_manager(other.m_manager), m_usage(other.m_usage),
      m_plainEffect(other.m_plainEffect), m_instancedEffect(other.m_instancedEffect) {}

HighlightingAgent& HighlightingAgent::operator=(const HighlightingAgent& other) {
    m_manager = other.m_manager;
    m_usage = other.m_usage;
    m_plainEffect = other.m_plainEffect;
    m_instancedEffect = other.m_instancedEffect;
    return *this;
}

HighlightingAgent::~HighlightingAgent() = default;

// Picks the constructor that matches the mode. The clone shares the manager or the effects with
// this agent and does not copy them.
Vesk::Objects::IBaseInterface* HighlightingAgent::Clone() const {
    if (m_manager)
        return new HighlightingAgent(m_manager, m_usage);
    return new HighlightingAgent(m_plainEffect.Get(), m_instancedEffect.Get());
}

// Tests run from the specific to the general: gizmo group, tile shape, effect inherited from a
// group, the node's own gizmo effect, then the fixed pair. The first that applies decides.
int HighlightingAgent::Visit(Vesk::Devices::ADrawContext& ctx,
                             Vesk::Graphics::TraversalState* state,
                             Vesk::Objects::IWorldIterator*) {
    if (!state)
        return eAgentSkip;
    Vesk::Graphics::ARenderNode* renderNode = state->Node();
    auto* node = dynamic_cast<Vesk::Graphics::GeometryNode*>(renderNode);
    // A group draws nothing itself, so it only passes its effect on and lets the traversal go on
    // to its children. Without a manager there is nothing to pass on.
    if (!node && m_manager) {
        if (auto* group = dynamic_cast<Vesk::Graphics::GroupNode*>(renderNode)) {
            // Everything under a registered gizmo group is drawn as the gizmo.
            if (EffectInstance* gizmo = m_manager->getGizmoEffectInstance(group, m_usage))
                state->SetClientState(IDTagTraversalState::Key(), new IDTagTraversalState(gizmo));
            return eAgentContinue;
        }
    }
    if (auto* tileNode = dynamic_cast<TileGeometryNode*>(renderNode)) {
        if (!m_manager)
            return eAgentSkip;
        EffectInstance* instance = m_manager->getEffectInstance(
            tileNode->tile(), tileNode->shapeNumber(), tileNode->isInstancedShape(), m_usage);
        // A shape for which the manager has no effect is not drawn at all, rather than drawn with
        // its normal look.
        if (!instance)
            return eAgentSkip;
        ctx.OverrideEffectInstance(instance);
        return eAgentContinue;
    }
    // Comes before the lookup of the node's own effect, so inside a registered group the group's
    // effect wins.
    if (auto* tag =
            dynamic_cast<IDTagTraversalState*>(state->ClientState(IDTagTraversalState::Key()))) {
        if (tag->instance()) {
            ctx.OverrideEffectInstance(tag->instance());
            return eAgentContinue;
        }
    }
    if (m_manager) {
        if (EffectInstance* own = m_manager->getGizmoEffectInstance(renderNode, m_usage)) {
            ctx.OverrideEffectInstance(own);
            return eAgentContinue;
        }
        return eAgentSkip;
    }
    if (!m_plainEffect || !m_instancedEffect)
        return eAgentSkip;
    // Instanced meshes need an effect of their own. A node that is no geometry node counts as
    // plain.
    const bool instanced =
        node && dynamic_cast<Vesk::Devices::InstancedMesh*>(node->RenderGeometry()) != nullptr;
    ctx.OverrideEffectInstance(instanced ? m_instancedEffect.Get() : m_plainEffect.Get());
    return eAgentContinue;
}

Vesk::Objects::IBaseInterface* IDTagTraversalState::Clone() const {
    return new IDTagTraversalState(*this);
}

const Vesk::Objects::Intern& IDTagTraversalState::Key() {
    // A function-local static: made once, safely, by the first caller on any thread.
    static const Vesk::Objects::Intern key(L"orv::IDTagTraversalState");
    return key;
}

} // namespace orv
