#pragma once
// Stages: a pipeline run over a world with a camera, into targets, set up by
// named arguments and properties.
//
// Arguments (set through Arguments() by name):
//   "World" (IWorld), "Camera" (IRenderCamera), "Lighting" (GraphicScheme),
//   "Target" and "DepthStencil" (ATarget), "Clear Color Buffer" and "Clear
//   Depth Buffer" (bool, both true at first), "BackgroundColor" (float4, 0 at
//   first), "Override Effect Instance" (EffectInstance).
// Properties:
//   "List of Agents" (ListOfAgents): the standard agents at Initialize;
//   "List of Agent Strings" (strings): when not empty, made into a new "List
//   of Agents" at every run, so that agents registered under those names in
//   the meantime take effect.
//
// Run: binds Target and DepthStencil when either is given (else draws into
// what the device has bound), clears what the flags ask (colour to the
// background colour, depth to 1 and stencil to 0), applies the camera,
// scheme and override to the stage's draw context, runs the pipeline from a
// new root state, then draws every agent's deferred states (farthest first
// as the agents sorted them) with blending "BlendMultOver" and depth test
// without writes ("ZLessNoW"), and puts the device's blend and depth states
// back.

#include "Vesk/DrawContext.h"
#include "Vesk/Pipeline.h"

namespace Vesk {
namespace Graphics {

class VESK_EXPORT IStage : public Objects::IBaseInterface {
public:
    virtual bool Initialize(bool flag) = 0;
    // Parameter sets of other stages this stage reads (none are needed).
    virtual bool Attach(Devices::AParameterSet* const* sets = nullptr, unsigned count = 0) = 0;
    virtual Devices::ParameterValues& Arguments() = 0;
    virtual Devices::ParameterValues& Properties() = 0;
    virtual bool Run(double time, void* user = nullptr) = 0;
};

class VESK_EXPORT BaseStage : public IStage {
public:
    explicit BaseStage(Devices::AVirtualDevice* device);
    bool Initialize(bool flag) override;
    bool Attach(Devices::AParameterSet* const* sets = nullptr, unsigned count = 0) override;
    Devices::ParameterValues& Arguments() override { return m_arguments; }
    Devices::ParameterValues& Properties() override { return m_properties; }
    // False without a device or a world.
    bool Run(double time, void* user = nullptr) override;

    Devices::AVirtualDevice* Device() const { return m_device; }
    APipeline& Pipeline() { return m_pipeline; }
    Devices::ADrawContext& DrawContext() { return *m_ctx; }

private:
    Devices::AVirtualDevice* m_device;
    Devices::ParameterValues m_arguments, m_properties;
    APipeline m_pipeline;
    Objects::AutoPtr<Devices::ADrawContext> m_ctx;
    bool m_initialized = false;
};

// The stage that draws a world with a camera into the current targets.
class VESK_EXPORT Draw3dStage : public BaseStage {
public:
    explicit Draw3dStage(Devices::AVirtualDevice* device);
};

} // namespace Graphics
} // namespace Vesk
