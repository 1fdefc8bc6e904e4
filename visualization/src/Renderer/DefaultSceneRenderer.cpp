/*
 * Renders a world by running an agent pipeline over it and then drawing the transparent parts that
 * one of the agents has collected. setCustomAgentList() sets up the pipeline and remembers which
 * agent publishes the transparency list; render() fetches that list through transparencyList()
 * after the run. The list is drawn twice, split by alpha, with a separate depth state for each
 * half.
 */
#include "svvisual/Renderer/DefaultSceneRenderer.h"

#include "DrawingBracket.h"
#include "Vesk/DrawContext.h"
#include "Vesk/Traversal.h"
#include "svcore/runtime/Log.h"
#include "svvisual/VeskHelpers/RenderNames.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

// Fragments with an alpha above this value are drawn unblended with the main depth state, the rest
// blended with the blend depth state. An alpha of 0.95 passes only the first test, 0.5 only the
// second, and the limit itself belongs to the second.
const float kAlphaSplit = 0.9f;

const Intern& TransparencyListName() {
    static const Intern name(RenderNames::TransparencyList);
    return name;
}

} // namespace

// Empty and null arguments make the setters choose their defaults, so the defaults are defined in
// the setters alone.
DefaultSceneRenderer::DefaultSceneRenderer(const DevicePtr& device)
    : m_device(device), m_drawContext(new vd::ADrawContext(device.Get())),
      m_pipeline(device.Get()) {
    setCustomAgentList(std::wstring());
    setMainPassDepthStencil(nullptr);
    setBlendPassDepthStencil(nullptr);
}

DefaultSceneRenderer::DefaultSceneRenderer(const DefaultSceneRenderer& other) = default;
DefaultSceneRenderer& DefaultSceneRenderer::operator=(const DefaultSceneRenderer& other) = default;
DefaultSceneRenderer::~DefaultSceneRenderer() = default;

// An empty list stands for the default one. That default must not be empty itself, or the call
// would recurse without end.
void DefaultSceneRenderer::setCustomAgentList(const std::wstring& agents) {
    if (agents.empty()) {
        setCustomAgentList(RenderNames::SceneAgentList);
        return;
    }
    VeskUtil::SetAgentList(&m_pipeline, agents);
    // The index is valid only for the agent list just set, so it is searched again after each
    // change. The first agent with a matching output wins, and -1 means that there is none.
    m_transparencyAgent = -1;
    for (unsigned i = 0; i < m_pipeline.AgentCount(); ++i) {
        vg::AAgent* agent = m_pipeline.Agent(i);
        if (agent && agent->Outputs() && agent->Outputs()->IndexOf(TransparencyListName()) >= 0) {
            m_transparencyAgent = int(i);
            break;
        }
    }
}

// The switch covers depth and stencil as well as colour. When it is off, render() draws over the
// existing contents and tests against the depth already there.
void DefaultSceneRenderer::enableClearColorBuffer(bool on) {
    m_clearColorBuffer = on;
}

void DefaultSceneRenderer::setClearColor(const Vesk::vec4<float>& color) {
    m_clearColor = color;
}

void DefaultSceneRenderer::setMainPassDepthStencil(vd::ADepthStencilState* state) {
    m_mainDepth = state ? AutoPtr<vd::ADepthStencilState>(state)
                        : AutoPtr<vd::ADepthStencilState>(new vd::ZLessEqual);
}

void DefaultSceneRenderer::setBlendPassDepthStencil(vd::ADepthStencilState* state) {
    m_blendDepth = state ? AutoPtr<vd::ADepthStencilState>(state)
                         : AutoPtr<vd::ADepthStencilState>(new vd::ZLessNoW);
}

// Solid or wire and culling or not are chosen by table lookup. Without multisampling, with
// wireframe and without back faces the index is [0][1][0], which is WireCullBack.
void DefaultSceneRenderer::setRasterizerState(bool wireframe, bool showBackFaces,
                                              bool multisampled) const {
    using Setter = void (*)(const VeskDefaultStates::Device&);
    // Indexed by multisampled, wireframe, show back faces.
    static const Setter table[2][2][2] = {
        {{&VeskDefaultStates::FillCullBack, &VeskDefaultStates::FillNoCull},
         {&VeskDefaultStates::WireCullBack, &VeskDefaultStates::WireNoCull}},
        {{&VeskDefaultStates::MSAAFillCullBack, &VeskDefaultStates::MSAAFillNoCull},
         {&VeskDefaultStates::MSAAWireCullBack, &VeskDefaultStates::MSAAWireNoCull}}};
    table[multisampled ? 1 : 0][wireframe ? 1 : 0][showBackFaces ? 1 : 0](m_device);
}

// Null means that no list could be found, while an empty list is a valid result with nothing to
// draw; render() warns only about the first. An output that holds a null object also ends up as
// null here, without a message of its own.
AutoPtr<vg::TraversalStateList> DefaultSceneRenderer::transparencyList() {
    AutoPtr<vg::TraversalStateList> list;
    vg::AAgent* agent =
        m_transparencyAgent >= 0 ? m_pipeline.Agent(unsigned(m_transparencyAgent)) : nullptr;
    if (!agent || !agent->Outputs())
        return list;
    const Intern& name = TransparencyListName();
    const int index = agent->Outputs()->IndexOf(name);
    if (index < 0) {
        ORV_LOG_WARN(L"Parameter not found: " << name.c_str());
        return list;
    }
    // The declared type is checked before the value is read as an object.
    if (agent->Outputs()->Parameter(unsigned(index))->Type() !=
        vd::AParameter::countedObjectParam) {
        ORV_LOG_WARN(L"Parameter found, but has unexpected type");
        return list;
    }
    Vesk::Objects::IBaseInterface* value = agent->OutputValues().GetObject(index);
    if (value && !dynamic_cast<vg::TraversalStateList*>(value)) {
        ORV_LOG_WARN(L"Dynamic-cast failed. Param seems to have unexpected type");
        return list;
    }
    list = dynamic_cast<vg::TraversalStateList*>(value);
    return list;
}

void DefaultSceneRenderer::render(const TargetPtr& colorTarget, const TargetPtr& depthTarget,
                                  const AutoPtr<vd::IRenderCamera>& camera,
                                  Vesk::Objects::IWorld* world,
                                  const AutoPtr<vd::GraphicScheme>& scheme, bool wireframe,
                                  bool showBackFaces, bool multisampled) {
    if (!m_device)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    detail::DrawingBracket bracket(m_device.Get());
    // Declared last of the three guards, so it is destroyed first: the states scope ends inside
    // the bracket, and the lock is released at the very end.
    VeskDefaultStates::Scope states(m_device);

    if (m_clearColorBuffer) {
        VeskUtil::SetTargets(m_device.Get(), colorTarget.Get(), depthTarget.Get());
        m_device->Clear(vd::eClearColor | vd::eClearDepth | vd::eClearStencil, m_clearColor, 1.0f,
                        0);
    }
    setRasterizerState(wireframe, showBackFaces, multisampled);

    vd::ADrawContext& ctx = *m_drawContext;
    ctx.AlphaTestEnable(false);
    m_device->BindDepthStencilState(m_mainDepth.Get());
    VeskDefaultStates::BlendOff(m_device);

    if (camera)
        camera->Apply(ctx);
    // Needed even after the clear above, since with clearing off no targets have been bound yet.
    VeskUtil::SetTargets(m_device.Get(), colorTarget.Get(), depthTarget.Get());
    // A null scheme makes no call, so the draw context, which outlives this function, keeps the
    // scheme it already has.
    if (scheme)
        ctx.GlobalGraphicScheme(scheme.Get());

    AutoPtr<vg::TraversalState> root(vg::TraversalState::NewTraversalState(nullptr, 0));
    // Must come before transparencyList(), because the agents fill the list during the run.
    m_pipeline.Run(ctx, root.Get(), world);

    AutoPtr<vg::TraversalStateList> list = transparencyList();
    if (list && list->Count() > 0) {
        ctx.AlphaTestEnable(true);
        ctx.AlphaTestFunction(vd::eCmpGreater);
        ctx.AlphaTestReference(kAlphaSplit);
        list->Draw(ctx);
        ctx.FinishEffects();

        // Only the comparison is reversed. The reference value stays as set, so every alpha falls
        // into exactly one of the two passes.
        ctx.AlphaTestFunction(vd::eCmpLessEqual);
        VeskDefaultStates::BlendMultOver(m_device);
        m_device->BindDepthStencilState(m_blendDepth.Get());
        list->Draw(ctx);
        ctx.FinishEffects();
        // The context is reused by the next call, so the test is not left on.
        ctx.AlphaTestEnable(false);
    } else if (!list) {
        ORV_LOG_WARN(L"Transparency List property not found. Cannot render transparent parts.");
    }
    ctx.FinishEffects();
}

} // namespace orv
