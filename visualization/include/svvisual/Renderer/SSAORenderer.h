#pragma once

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Pipeline.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The agent of the normal-depth pass: for every node the effect that writes its normal and
// depth (instanced or plain, or an alpha-map variant carrying the node's texture, made once
// per node and cached on it); nodes too transparent or without normals are left out.
class SVVISUAL_EXPORT SSAOAgent : public Vesk::Graphics::AAgent {
public:
    using InstancePtr = Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>;

    SSAOAgent(Vesk::Devices::EffectInstance* plain, Vesk::Devices::EffectInstance* instanced,
              Vesk::Devices::EffectInstance* alphaMap,
              Vesk::Devices::EffectInstance* instancedAlphaMap);
    SSAOAgent(const SSAOAgent& other);
    ~SSAOAgent() override;

    Vesk::Objects::IBaseInterface* Clone() const override;
    int Visit(Vesk::Devices::ADrawContext& ctx, Vesk::Graphics::TraversalState* state,
              Vesk::Objects::IWorldIterator* iterator) override;

    static const float OpacityThreshold;

private:
    static float getOpacity(Vesk::Devices::EffectInstance* effect);
    static Vesk::Objects::AutoPtr<Vesk::Devices::TextureInstance>
    findAlphaMap(Vesk::Devices::EffectInstance* effect);
    InstancePtr createAlphaMapEffect(Vesk::Devices::TextureInstance* texture, bool instanced);
    InstancePtr attachAlphaMapEffect(Vesk::Graphics::GeometryNode* node);

    InstancePtr m_plain, m_instanced, m_alphaMap, m_instancedAlphaMap;
};

// Screen-space ambient occlusion: the world once more into a normal and a depth target, an
// occlusion term per pixel from sampleCount samples, blurred along rows then columns, and
// multiplied into the frame's colour (or combined with a separate scene image).
class SVVISUAL_EXPORT SSAORenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;

    SSAORenderer(const DevicePtr& device, int sampleCount);
    virtual ~SSAORenderer();
    SSAORenderer(const SSAORenderer&) = delete;
    SSAORenderer& operator=(const SSAORenderer&) = delete;

    void render(const TargetPtr& scene, const TargetPtr& target, const TargetPtr& depth,
                const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                Vesk::Objects::IWorld* world,
                const Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme>& scheme);
    int sampleCount() const { return m_sampleCount; }

    // The targets of the last frame (for tests and tools).
    Vesk::Devices::ATarget* normalTarget() const { return m_normal.Get(); }
    Vesk::Devices::ATarget* depthValueTarget() const { return m_depthValue.Get(); }
    Vesk::Devices::ATarget* occlusionTarget() const { return m_occlusion.Get(); }
    Vesk::Devices::ATarget* resolvedDepthTarget() const { return m_resolvedDepth.Get(); }
    Vesk::Devices::EffectInstance* occlusionInstance() const { return m_occlusionPass.Get(); }

private:
    void updateOffscreenTargets(Vesk::Devices::ATarget* color, Vesk::Devices::ATarget* depth);
    void renderNDBuffer(Vesk::Devices::ATarget* normal, Vesk::Devices::ATarget* depthValue,
                        Vesk::Devices::ATarget* depthBuffer, Vesk::Devices::IRenderCamera* camera,
                        Vesk::Objects::IWorld* world, bool cullBackFaces);
    void drawQuad(Vesk::Devices::EffectInstance* instance, Vesk::Devices::ATarget* target);

    int m_sampleCount;
    DevicePtr m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_drawContext;
    Vesk::Objects::AutoPtr<Vesk::Graphics::APipeline> m_pipeline;
    TargetPtr m_normal, m_depthValue, m_occlusion, m_blur, m_resolvedDepth;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_normalDepth[4];
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_occlusionPass;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_blurPass;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_composite[2];
};

} // namespace orv
