/*
 * Draws gizmos over a rendered scene in two passes: a translucent one without the scene's depth,
 * then a normal one tested against it, so that hidden parts still shine through faintly.
 * GizmoRenderer registers a GizmoAgent prototype for each pass and lets a DefaultSceneRenderer run
 * it. The agent recolours highlighted items, draws opaque ones at once and puts transparent ones
 * into a list that the scene renderer draws afterwards. Highlight colours of groups reach their
 * children through a tag in the traversal state.
 */
#include "svvisual/Renderer/GizmoRenderer.h"

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Traversal.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

// Must be the same as the last entry in the agent list below, since the pipeline finds the
// registered prototype by this name.
const wchar_t* const kAgentName = L"ORV_GizmoAgent";
const wchar_t* const kAgentList =
    L"RealizeBoxAgent,FrustumAgent,SwapAgent,TextureAgent,ORV_GizmoAgent";
const float kGhostOpacity = 0.33f;

// The highlight colour of a gizmo group, handed down to the gizmos inside it.
class GizmoHighlightingTag : public vg::ClientTraversalState {
public:
    explicit GizmoHighlightingTag(const Vesk::vec3<float>& color = Vesk::vec3<float>(0, 0, 0))
        : m_color(color) {}
    Vesk::Objects::IBaseInterface* Clone() const override {
        return new GizmoHighlightingTag(m_color);
    }
    // The result is an untyped pointer to this class, so whoever asks with Key() has to cast it
    // back to exactly this type.
    void* GetInterface(const Intern& name) override {
        return name == Key() ? this : vg::ClientTraversalState::GetInterface(name);
    }
    const Intern& ClassName() const override { return Key(); }
    void copy(const GizmoHighlightingTag& other) { m_color = other.m_color; }
    void reset() { m_color = Vesk::vec3<float>(0, 0, 0); }
    const Vesk::vec3<float>& color() const { return m_color; }

    static const Intern& Key() {
        static const Intern key(L"orv::GizmoHighlightingTag");
        return key;
    }

private:
    Vesk::vec3<float> m_color;
};

} // namespace

GizmoAgent::GizmoAgent(const std::shared_ptr<ObjectInfoManager>& manager, bool translucent)
    : m_objectInfoManager(manager), m_translucent(translucent),
      m_transparencyList(new vg::TraversalStateList) {
    // DefaultSceneRenderer finds the list by the output's name and type. If either differed from
    // what it looks for, transparent gizmo items would be collected but not drawn.
    const int output = AddOutput(L"TransparencyList", vd::AParameter::countedObjectParam);
    OutputValues().AsObject(output, m_transparencyList.Get());
}

GizmoAgent::~GizmoAgent() = default;

// The clone shares the object info manager but gets a transparency list of its own from the
// constructor.
Vesk::Objects::IBaseInterface* GizmoAgent::Clone() const {
    return new GizmoAgent(m_objectInfoManager, m_translucent);
}

bool GizmoAgent::BeginPass(vd::ADrawContext&, Vesk::Objects::IWorld*, bool) {
    vd::ParameterValues& out = OutputValues();
    auto* published =
        dynamic_cast<vg::TraversalStateList*>(out.GetObject(out.IndexOf(L"TransparencyList")));
    // The output value may have been replaced by another list from outside. The agent then adopts
    // that one, so that it fills the same list that readers of the output see.
    if (published && published != m_transparencyList.Get())
        m_transparencyList = published;
    // Without this, items from the previous run would be drawn again.
    m_transparencyList->Clear();
    return false;
}

// Works on a clone of the effect, because the original belongs to the scene and would otherwise
// stay coloured after the pass. The item comes back unchanged if there is nothing to modify, if it
// has no effect or if the effect is of another type than the two handled here; a null item gives a
// null result.
AutoPtr<vd::IRenderItem> GizmoAgent::CreateModifiedEffect(vd::IRenderItem* item, bool highlight,
                                                          bool translucent,
                                                          const Vesk::vec3<float>& color) {
    AutoPtr<vd::IRenderItem> same(item);
    if ((!highlight && !translucent) || !item || !item->Effect())
        return same;
    vd::EffectInstance* effect = item->Effect();
    AutoPtr<vd::EffectInstance> copy;
    if (auto* basic = dynamic_cast<vd::BasicMaterialEffectInstance*>(effect)) {
        AutoPtr<vd::BasicMaterialEffectInstance> c(
            dynamic_cast<vd::BasicMaterialEffectInstance*>(basic->Clone()));
        if (!c)
            return same;
        if (highlight) {
            c->DiffuseColor(color);
            c->AmbientColor(color);
        }
        // Replaces the opacity instead of scaling it: a material at 0.8 is drawn at 0.33, not at
        // 0.264.
        if (translucent)
            c->Opacity(kGhostOpacity);
        copy = c.Get();
    } else if (auto* solid = dynamic_cast<vd::SolidEffectInstance*>(effect)) {
        AutoPtr<vd::SolidEffectInstance> c(dynamic_cast<vd::SolidEffectInstance*>(solid->Clone()));
        if (!c)
            return same;
        if (highlight)
            c->Color(color);
        if (translucent)
            c->Opacity(kGhostOpacity);
        copy = c.Get();
    } else {
        return same;
    }
    AutoPtr<vd::RenderItem> modified(new vd::RenderItem(item->Geometry(), copy.Get()));
    // The new item takes over only geometry and effect, so the clipping planes have to be carried
    // over separately.
    modified->ClippingPlanes(item->ClippingPlanes());
    return AutoPtr<vd::IRenderItem>(modified.Get());
}

// Finds the highlight colour for the node, then draws or queues all of its items. A colour set for
// the node itself takes precedence over one inherited from a group.
int GizmoAgent::Visit(vd::ADrawContext& ctx, vg::TraversalState* state,
                      Vesk::Objects::IWorldIterator*) {
    if (!state)
        return vg::eAgentContinue;
    bool highlight = false;
    Vesk::vec3<float> color(0, 0, 0);
    vg::ARenderNode* node = state->Node();
    ObjectInfo gizmo;
    if (m_objectInfoManager && node && m_objectInfoManager->getGizmoID(gizmo, node)) {
        const Color4B c = m_objectInfoManager->getGizmoHighlighting(gizmo);
        // All four components at zero mean no highlighting. A single non-zero component is enough,
        // so (0, 0, 0, 255) highlights in black.
        if (c != Color4B(0, 0, 0, 0)) {
            color = ORV2Vesk::Color4ToFloat3(c);
            if (dynamic_cast<vg::GroupNode*>(node)) {
                // A group only leaves its colour in the state and returns; the nodes below it pick
                // the colour up through the tag further down.
                state->SetClientState(GizmoHighlightingTag::Key(), new GizmoHighlightingTag(color));
                return vg::eAgentContinue;
            }
            highlight = true;
        }
    }
    if (!highlight) {
        if (auto* tag = dynamic_cast<GizmoHighlightingTag*>(
                state->ClientState(GizmoHighlightingTag::Key()))) {
            highlight = true;
            color = tag->color();
        }
    }
    for (unsigned i = 0; i < state->ItemCount(); ++i) {
        vd::IRenderItem* item = state->Item(i);
        if (!item)
            continue;
        AutoPtr<vd::IRenderItem> modified =
            CreateModifiedEffect(item, highlight, m_translucent, color);
        // The transparency list stores states, not items. Giving each item its own state lets one
        // node have some items drawn now and others queued.
        AutoPtr<vg::TraversalState> own(state->NewTraversalState());
        own->AddItem(modified.Get());
        if (modified->Effect() && modified->Effect()->IsTransparent(ctx))
            m_transparencyList->Add(own.Get());
        else
            own->DrawItem(ctx, 0);
    }
    // The items have been drawn or queued in modified form. Left in the state, they could be drawn
    // once more by an agent that comes later in a list.
    state->ClearItems();
    return vg::eAgentContinue;
}

GizmoRenderer::GizmoRenderer(const AutoPtr<vd::AVirtualDevice>& device,
                             const std::shared_ptr<ObjectInfoManager>& manager)
    : m_device(device), m_objectInfoManager(manager) {
    m_scenePass = std::make_shared<DefaultSceneRenderer>(m_device);
    // Both passes draw over what the target holds, against the scene's depth as it is.
    m_scenePass->enableClearColorBuffer(false);
    m_lighting = new vd::GraphicScheme;
    m_light = new vd::LightInstance(vd::BasicLightValues(
        vd::eLightDirectional, Vesk::vec3<float>(1, 1, 1), Vesk::vec3<float>(0.5f, 0.5f, 0.5f)));
    // The scheme is built once; render() only moves this light to the camera's position and
    // direction.
    m_lighting->AddInstance(m_light.Get());
}

GizmoRenderer::~GizmoRenderer() = default;

void GizmoRenderer::render(const AutoPtr<vd::ATarget>& target,
                           const AutoPtr<vd::ATarget>& depthTarget,
                           const AutoPtr<vd::IRenderCamera>& camera, Vesk::Objects::IWorld* world,
                           bool wireframe, bool backFaces, bool multisampled) {
    if (!world || world->Count() == 0 || !m_device)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // A head light.
    if (camera) {
        m_light->Properties()->Position(camera->Position());
        m_light->Properties()->Direction(camera->Direction());
    }
    // The pipeline makes its agents from the factory's prototypes when its list is set, so
    // the list is set again after each new prototype.
    Vesk::Objects::ClassFactory& factory = Vesk::Objects::ObjModel::Factory();
    // The first pass makes every supported effect translucent. It gets no depth target, so the
    // scene cannot hide the gizmos.
    factory.ReplaceObject(kAgentName, new GizmoAgent(m_objectInfoManager, true));
    m_scenePass->setCustomAgentList(kAgentList);
    m_scenePass->render(target, AutoPtr<vd::ATarget>(), camera, world, m_lighting, wireframe,
                        backFaces, multisampled);
    // The second pass tests against the scene's depth and draws with normal opacity over the
    // ghosts wherever the gizmos are visible. Swapping the two passes would lay the ghosts over
    // the finished gizmos.
    factory.ReplaceObject(kAgentName, new GizmoAgent(m_objectInfoManager, false));
    m_scenePass->setCustomAgentList(kAgentList);
    m_scenePass->render(target, depthTarget, camera, world, m_lighting, wireframe, backFaces,
                        multisampled);
    factory.RemoveObject(kAgentName);
    // Unbinds the colour and depth targets, so the device does not hold on to them after the pass.
    m_device->SetRenderTargets(0, nullptr, nullptr);
}

} // namespace orv
