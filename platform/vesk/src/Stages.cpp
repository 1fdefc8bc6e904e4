/*
 * Runs one drawing stage: it reads the world, camera, lighting and targets from named arguments,
 * prepares the agents, clears, and sends the world through the pipeline. What the agents deferred
 * is then drawn over the result under its own blend and depth states. The arguments are looked up
 * again at every Run, so they can change between runs, while the draw context and pipeline are
 * kept.
 */
#include "Vesk/Stages.h"

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"

namespace Vesk {
namespace Graphics {

using Devices::AParameter;
using Devices::ParameterValue;
using Objects::AutoPtr;
using Objects::Intern;

namespace {

// These names are the stage's interface: callers find arguments and properties by them, so
// changing a string breaks the lookup on the caller's side.
const Intern kWorld(L"World"), kCamera(L"Camera"), kLighting(L"Lighting"), kTarget(L"Target"),
    kDepth(L"DepthStencil"), kClearColor(L"Clear Color Buffer"), kClearDepth(L"Clear Depth Buffer"),
    kBackground(L"BackgroundColor"), kOverride(L"Override Effect Instance"),
    kAgents(L"List of Agents"), kAgentStrings(L"List of Agent Strings");

AutoPtr<Devices::AParameterSet> StageArguments() {
    AutoPtr<Devices::AParameterSet> s(new Devices::AParameterSet);
    s->Add(new AParameter(kWorld, AParameter::worldParam));
    s->Add(new AParameter(kCamera, AParameter::cameraParam));
    s->Add(new AParameter(kLighting, AParameter::lightingParam));
    s->Add(new AParameter(kTarget, AParameter::targetParam));
    s->Add(new AParameter(kDepth, AParameter::targetParam));
    // Both clear flags start as true, so a stage clears its target unless told otherwise.
    ParameterValue on;
    on.type = AParameter::boolParam;
    on.i = 1;
    s->Add(new AParameter(kClearColor, AParameter::boolParam), on);
    s->Add(new AParameter(kClearDepth, AParameter::boolParam), on);
    s->Add(new AParameter(kBackground, AParameter::float4Param));
    s->Add(new AParameter(kOverride, AParameter::effectInstanceParam));
    return s;
}

AutoPtr<Devices::AParameterSet> StageProperties() {
    AutoPtr<Devices::AParameterSet> s(new Devices::AParameterSet);
    s->Add(new AParameter(kAgents, AParameter::countedObjectParam));
    s->Add(new AParameter(kAgentStrings, AParameter::stringArrayParam));
    return s;
}

// Gives null both when nothing is set and when the object is of another type, so a wrongly typed
// argument counts as absent.
template <class T> T* Object(const Devices::ParameterValues& v, const Intern& name) {
    return dynamic_cast<T*>(v.GetObject(v.IndexOf(name)));
}

// A target given as a texture instance or as the target itself.
Devices::ATarget* TargetOf(const Devices::ParameterValues& v, const Intern& name) {
    Objects::IBaseInterface* o = v.GetObject(v.IndexOf(name));
    if (auto* t = dynamic_cast<Devices::ATarget*>(o))
        return t;
    if (auto* ti = dynamic_cast<Devices::TextureInstance*>(o))
        return dynamic_cast<Devices::ATarget*>(ti->Raster().Get());
    return nullptr;
}

} // namespace

BaseStage::BaseStage(Devices::AVirtualDevice* device)
    : m_device(device), m_arguments(StageArguments()), m_properties(StageProperties()),
      m_pipeline(device), m_ctx(new Devices::ADrawContext(device)) {}

// Only the first call does anything. It replaces the agent list with the standard one, so call it
// before changing that list; otherwise the first Run would overwrite the change.
bool BaseStage::Initialize(bool) {
    if (!m_initialized) {
        AutoPtr<ListOfAgents> list(new ListOfAgents);
        for (const Intern& n : GFXToolkit::StandardAgents())
            list->AddAgent(n);
        list->Instantiate();
        m_properties.AsObject(m_properties.IndexOf(kAgents), list.Get());
        m_initialized = true;
    }
    return true;
}

bool BaseStage::Attach(Devices::AParameterSet* const*, unsigned) {
    return true;
}

bool BaseStage::Run(double, void*) {
    Objects::IWorld* world = Object<Objects::IWorld>(m_arguments, kWorld);
    // Checked before anything is touched, so a failed run leaves the agents and the targets as
    // they were.
    if (!m_device || !world)
        return false;
    Initialize(true);
    // Agent strings are made into agents at every run.
    std::vector<std::wstring> strings =
        m_properties.GetStrings(m_properties.IndexOf(kAgentStrings));
    // Agent strings take the place of the whole list at each run, so agents added to the list
    // directly are lost while any string is set.
    if (!strings.empty()) {
        AutoPtr<ListOfAgents> list(new ListOfAgents);
        for (const auto& s : strings)
            list->AddAgent(Intern(s));
        m_properties.AsObject(m_properties.IndexOf(kAgents), list.Get());
    }
    AutoPtr<ListOfAgents> agents(Object<ListOfAgents>(m_properties, kAgents));
    if (agents)
        agents->Instantiate(); // names added since the last run get their agents
    m_pipeline.Agents(agents.Get());

    // Held until the end of the run, as everything from here on uses the device.
    Devices::AVirtualDevice::ScopedLock lock(m_device);
    Devices::ATarget* target = TargetOf(m_arguments, kTarget);
    Devices::ATarget* depth = TargetOf(m_arguments, kDepth);
    // With neither target given, drawing goes to whatever is bound already. A depth target alone
    // is bound with zero colour targets.
    if (target || depth) {
        Devices::ATarget* colors[] = {target};
        if (!m_device->SetRenderTargets(target ? 1 : 0, colors, depth))
            return false;
    }
    uint32_t clear = 0;
    if (m_arguments.GetBool(m_arguments.IndexOf(kClearColor)))
        clear |= Devices::eClearColor;
    if (m_arguments.GetBool(m_arguments.IndexOf(kClearDepth)))
        clear |= Devices::eClearDepth | Devices::eClearStencil;
    // Runs after the targets are bound, so it clears the right ones. The depth flag also clears
    // the stencil: depth to 1.0, stencil to 0.
    if (clear)
        m_device->Clear(clear, m_arguments.GetFloat4(m_arguments.IndexOf(kBackground)), 1.0f, 0);

    Devices::ADrawContext& ctx = *m_ctx;
    // The context lives on between runs, so camera, lighting, override and world matrix are set
    // each time, even to null, to keep the last run's values out.
    ctx.ApplyCamera(Object<Devices::IRenderCamera>(m_arguments, kCamera));
    ctx.GlobalGraphicScheme(Object<Devices::GraphicScheme>(m_arguments, kLighting));
    ctx.OverrideEffectInstance(Object<Devices::EffectInstance>(m_arguments, kOverride));
    ctx.World = Objects::ADevMatrix();
    AutoPtr<TraversalState> root(TraversalState::NewTraversalState(nullptr, 0));
    m_pipeline.Run(ctx, root.Get(), world);

    // The deferred states (the transparent ones), blended over what is drawn.
    m_device->PushBlendState();
    m_device->PushDepthStencilState();
    // The temporary pointer ends with this statement, but the shared state table keeps the state
    // alive. The string must match a name registered there, or null is bound.
    m_device->BindBlendState(
        dynamic_cast<Devices::ABlendState*>(Devices::AcquireRenderState(L"BlendMultOver").Get()));
    m_device->BindDepthStencilState(
        dynamic_cast<Devices::ADepthStencilState*>(Devices::AcquireRenderState(L"ZLessNoW").Get()));
    // Holds the override while the context has none, so it can be put back after the loop.
    AutoPtr<Devices::EffectInstance> override(ctx.OverrideEffectInstance());
    ctx.OverrideEffectInstance(nullptr); // deferred items carry their override
    // Agents draw in list order; those without a deferred list are skipped.
    for (unsigned i = 0; agents && i < agents->Count(); ++i)
        if (AAgent* a = agents->Agent(i))
            if (TraversalStateList* deferred = a->GetDeferred())
                deferred->Draw(ctx);
    ctx.OverrideEffectInstance(override.Get());
    m_device->PopDepthStencilState();
    m_device->PopBlendState();
    // Comes after the last deferred draw, since those draws use effects too.
    ctx.FinishEffects();
    return true;
}

Draw3dStage::Draw3dStage(Devices::AVirtualDevice* device) : BaseStage(device) {}

} // namespace Graphics
} // namespace Vesk
