#pragma once

#include <memory>

#include "Vesk/EffectInstance.h"
#include "Vesk/Pipeline.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ObjectInfoManager;

// The render agent of the id-buffer and highlighting passes: it replaces the effect of each
// tile geometry node by the manager's instance for the node's tile, shape and instancing, and
// of each registered gizmo (and everything under a registered gizmo group) by the gizmo's.
// Nodes without such an instance are left out of the pass. An agent without manager draws
// plain worlds with two fixed instances, one for instanced meshes and one for the rest.
class SVVISUAL_EXPORT HighlightingAgent : public Vesk::Graphics::AAgent {
public:
    enum TargetUsage { Highlighting = 0, IDBuffer = 1 };

    HighlightingAgent(const std::shared_ptr<ObjectInfoManager>& manager, TargetUsage usage);
    HighlightingAgent(Vesk::Devices::EffectInstance* plainEffect,
                      Vesk::Devices::EffectInstance* instancedEffect);
    HighlightingAgent(const HighlightingAgent& other);
    HighlightingAgent& operator=(const HighlightingAgent& other);
    ~HighlightingAgent() override;

    Vesk::Objects::IBaseInterface* Clone() const override;
    int Visit(Vesk::Devices::ADrawContext& ctx, Vesk::Graphics::TraversalState* state,
              Vesk::Objects::IWorldIterator* iterator) override;

    const std::shared_ptr<ObjectInfoManager>& manager() const { return m_manager; }
    TargetUsage usage() const { return m_usage; }

private:
    std::shared_ptr<ObjectInfoManager> m_manager;
    TargetUsage m_usage = IDBuffer;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_plainEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_instancedEffect;
};

// The effect instance of a gizmo group, handed down to the nodes under the group.
class SVVISUAL_EXPORT IDTagTraversalState : public Vesk::Graphics::ClientTraversalState {
public:
    IDTagTraversalState() = default;
    explicit IDTagTraversalState(Vesk::Devices::EffectInstance* instance) : m_instance(instance) {}
    IDTagTraversalState(const IDTagTraversalState& other) = default;
    IDTagTraversalState& operator=(const IDTagTraversalState& other) = default;

    Vesk::Objects::IBaseInterface* Clone() const override;
    // Both the assignment and the combination of two states take the other's instance.
    void combine(const IDTagTraversalState& other) { m_instance = other.m_instance; }
    void reset() { m_instance.Reset(); }
    Vesk::Devices::EffectInstance* instance() const { return m_instance.Get(); }

    // "orv::IDTagTraversalState", interned once.
    static const Vesk::Objects::Intern& Key();

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_instance;
};

} // namespace orv
