#pragma once

#include <memory>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/Pipeline.h"
#include "Vesk/Stages.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ObjectInfoManager;

// Draws the highlighting mask of a frame: the highlighting value of every visible highlighted
// object, (0, 0, 0, 0) elsewhere, tested against the scene's depth without clearing it.
class SVVISUAL_EXPORT HighlightingMaskRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;

    HighlightingMaskRenderer(const DevicePtr& device,
                             const std::shared_ptr<ObjectInfoManager>& manager);
    virtual ~HighlightingMaskRenderer();
    HighlightingMaskRenderer(const HighlightingMaskRenderer&) = delete;
    HighlightingMaskRenderer& operator=(const HighlightingMaskRenderer&) = delete;

    bool highlightingActive() const;
    void render(const TargetPtr& target, const TargetPtr& depthTarget,
                const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                Vesk::Objects::IWorld* world, bool backFaces);

    Vesk::Graphics::BaseStage* stage() const { return m_stage.Get(); }

private:
    DevicePtr m_device;
    Vesk::Objects::AutoPtr<Vesk::Graphics::BaseStage> m_stage;
    std::shared_ptr<ObjectInfoManager> m_objectInfoManager;
};

// Puts one of two effect instances on every visited node: one for instanced meshes, the other
// for everything else.
class SVVISUAL_EXPORT InstancingAgent : public Vesk::Graphics::AAgent {
public:
    InstancingAgent(Vesk::Devices::EffectInstance* effect,
                    Vesk::Devices::EffectInstance* instancedEffect);
    InstancingAgent(const InstancingAgent& other);
    ~InstancingAgent() override;

    Vesk::Objects::IBaseInterface* Clone() const override;
    int Visit(Vesk::Devices::ADrawContext& ctx, Vesk::Graphics::TraversalState* state,
              Vesk::Objects::IWorldIterator* iterator) override;

    Vesk::Devices::EffectInstance* effect() const { return m_effect.Get(); }
    Vesk::Devices::EffectInstance* instancedEffect() const { return m_instancedEffect.Get(); }

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_effect;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_instancedEffect;
};

} // namespace orv
