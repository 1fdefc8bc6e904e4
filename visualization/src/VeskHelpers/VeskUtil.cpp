/*
 * Collects helpers for effects, offscreen targets, agent lists, shader fragments, cameras and
 * effect parameters. Most work on objects passed in and answer bad input with a logged warning and
 * a null result or no change, though several return silently when their main object is null. Agent
 * lists are built from comma-separated names by BuildList and read back from a stage's properties
 * by StageAgents. The SetEffectParameter overloads share one name lookup, ParameterIndex, and
 * differ just in the typed setter they call.
 */
#include "svvisual/VeskHelpers/VeskUtil.h"

#include <cmath>
#include <cwctype>

#include "Vesk/Fragment.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/SceneNodes.h"
#include "svcore/runtime/Log.h"

namespace orv {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

// Built on the first call and then reused, so it does not depend on the order in which static
// objects of different files are initialised.
const Intern& Dx9Name() {
    static const Intern name(L"VirtualDeviceDx9");
    return name;
}

const Intern& AgentListName() {
    static const Intern name(L"List of Agents");
    return name;
}

// For a string of nothing but spaces, b reaches e and the second loop ends at once, which gives an
// empty result.
std::wstring Trimmed(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(s[b]))
        ++b;
    while (e > b && std::iswspace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Gives at least one piece and keeps empty ones: "a,,b" becomes "a", "" and "b".
std::vector<std::wstring> SplitAtCommas(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(L',', start);
        if (p == std::wstring::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, p - start));
        start = p + 1;
    }
}

// A null result means the names were empty and the warning is out; both SetAgentList overloads
// then keep the present list. Trimming lets "A, B" name the agents A and B.
AutoPtr<vg::ListOfAgents> BuildList(const std::wstring& names) {
    AutoPtr<vg::ListOfAgents> list;
    if (names.empty()) {
        ORV_LOG_WARN(L"Could not decompose string " << names);
        return list;
    }
    list = new vg::ListOfAgents;
    for (const std::wstring& piece : SplitAtCommas(names))
        list->AddAgent(Intern(Trimmed(piece)));
    return list;
}

// Gives a plain pointer without taking a reference, so the list has to be kept alive by the
// stage's properties. Null stands for no stage as well as for a property that holds no
// ListOfAgents.
vg::ListOfAgents* StageAgents(vg::IStage* stage) {
    if (!stage)
        return nullptr;
    vd::ParameterValues& props = stage->Properties();
    return dynamic_cast<vg::ListOfAgents*>(props.GetObject(props.IndexOf(AgentListName())));
}

// The index of name in the instance's effect, or -1 after the warning.
int ParameterIndex(vd::EffectInstance* instance, const std::wstring& name) {
    int index = -1;
    if (instance && instance->Effect() && instance->Effect()->Parameters())
        index = instance->Effect()->Parameters()->IndexOf(Intern(name));
    if (index < 0)
        ORV_LOG_WARN(L"Effect parameter does not exist: " << name);
    return index;
}

} // namespace

AutoPtr<vd::IRenderEffect> VeskUtil::LoadFXEffect(Device* device, const std::wstring& dx9File,
                                                  const std::wstring& dx10File,
                                                  const std::wstring& technique,
                                                  const MacroList& macros, bool report) {
    // A null device does not count as DX9, so in that case the warning below names the DX10 file.
    const std::wstring& file = IsUsingDX9(device) ? dx9File : dx10File;
    std::vector<vd::ShaderMacro> list;
    list.reserve(macros.size());
    for (const auto& m : macros)
        list.push_back({m.first, m.second});
    // Needs a named variable because its address is handed to AcquireEffect. An empty technique or
    // macro list is passed as null instead.
    const Intern tech(technique);
    AutoPtr<vd::IRenderEffect> effect;
    if (device && !file.empty())
        effect = vd::AcquireEffect(device, file, technique.empty() ? nullptr : &tech,
                                   list.empty() ? nullptr : list.data(), unsigned(list.size()));
    if (!effect && report)
        ORV_LOG_WARN(L"Failed to load fx file: " << file);
    return effect;
}

bool VeskUtil::IsUsingDX9(const Device* device) {
    return device && Intern(device->APIName()) == Dx9Name();
}

AutoPtr<vd::ATarget> VeskUtil::GetCompatibleOffscreenTarget(vd::ATarget* model, Device* device,
                                                            vd::ATarget* existing, unsigned msType,
                                                            unsigned msQuality) {
    // With nothing to compare against or create from, the caller gets its own target back, which
    // may be null.
    if (!model || !device)
        return AutoPtr<vd::ATarget>(existing);
    // Reuse needs a match in size, format, sampling and depth kind. An 800 by 600 target with 4
    // samples is replaced when 1 sample is asked for, even though the size still fits.
    if (existing && existing->Width() == model->Width() && existing->Height() == model->Height() &&
        existing->Format() == model->Format() && existing->SampleCount() == msType &&
        existing->SampleQuality() == msQuality && existing->IsDepth() == model->IsDepth())
        return AutoPtr<vd::ATarget>(existing);
    // Depth targets come from their own maker: a depth format is no colour format.
    if (model->IsDepth())
        return device->CreateDepthTarget(model->Width(), model->Height(), 1, msType, msQuality);
    return device->CreateRenderTarget(model->Width(), model->Height(), 1, model->Format(), 1, 0, 0,
                                      msType, msQuality);
}

AutoPtr<vd::ATarget> VeskUtil::GetCompatibleOffscreenTarget(vd::ATarget* model, Device* device,
                                                            vd::ATarget* existing) {
    // Checked here as well, because the model's sampling is read before the longer overload gets
    // to test it.
    if (!model)
        return AutoPtr<vd::ATarget>(existing);
    return GetCompatibleOffscreenTarget(model, device, existing, model->SampleCount(),
                                        model->SampleQuality());
}

// The colour target is passed as an array of one, so a null colour still fills one slot, with
// null.
void VeskUtil::SetTargets(Device* device, vd::ATarget* color, vd::ATarget* depth) {
    if (device)
        device->SetRenderTargets(1, &color, depth);
}

void VeskUtil::CleanUpSamplerStates(Device* device) {
    if (!device)
        return;
    // Unbinds 16 slots for each of three kinds, 48 calls in all.
    for (unsigned slot = 0; slot < 16; ++slot)
        for (unsigned kind : {3u, 1u, 2u})
            device->BindSamplerState(kind, slot, nullptr);
}

void VeskUtil::UpdateGroupNodeBoundingBox(vg::GroupNode* node) {
    if (!node)
        return;
    if (Vesk::Objects::IWorld* world = node->World()) {
        // The update comes before the matrix and the bounds are read, so that both reflect the
        // current scene.
        world->UpdateNode(node, 2);
        const Vesk::Objects::SharedMatrix* m = node->WorldMatrix();
        // Without a transform, or with the identity, the world's bounds can serve as the node's
        // box unchanged. A node with another matrix, or with no world, takes the path below.
        if (!m || m->Matrix() == Vesk::Objects::ADevMatrix::Identity()) {
            node->WorldBox(world->WorldBounds(0.0));
            return;
        }
    }
    // Clearing the flag first marks the stored box as out of date; WorldBox() is then called for
    // its effect, and its result is not used.
    node->SetFlags(vg::eNodeBoxValid, false);
    node->WorldBox();
}

// Removes the first match only. A missing stage, a missing list and a list without such an agent
// all end in the same warning.
void VeskUtil::RemoveLODAgent(vg::IStage* stage) {
    static const Intern lod(L"LODAgent");
    vg::ListOfAgents* list = StageAgents(stage);
    if (list)
        for (unsigned i = 0; i < list->Count(); ++i) {
            vg::AAgent* a = list->Agent(i);
            if (a && a->GetInterface(lod)) {
                // Returns at once, since the removal shifts the list under the loop index and may
                // release the agent.
                list->Remove(a);
                return;
            }
        }
    ORV_LOG_WARN(L"Tried to remove LODAgent, but it couldn't be found in the AgentList.");
}

// Warns here with the agent's name, which the null check in the list overload could not tell as
// clearly.
vg::AAgent* VeskUtil::FindAgent(vg::BaseStage* stage, const std::wstring& name) {
    vg::ListOfAgents* list = StageAgents(stage);
    if (!list) {
        ORV_LOG_WARN(L"Could not find agent: " << name);
        return nullptr;
    }
    return FindAgent(list, name);
}

// Matches by the interface name the agent answers to and gives the first hit in list order. The
// pointer carries no reference of its own, so the list must keep the agent alive while it is used.
vg::AAgent* VeskUtil::FindAgent(vg::ListOfAgents* list, const std::wstring& name) {
    if (!list) {
        ORV_LOG_WARN(L"agentList is null");
        return nullptr;
    }
    const Intern n(name);
    for (unsigned i = 0; i < list->Count(); ++i) {
        vg::AAgent* a = list->Agent(i);
        if (a && a->GetInterface(n))
            return a;
    }
    ORV_LOG_WARN(L"Could not find agent: " << name);
    return nullptr;
}

void VeskUtil::ConnectFragments(vd::AFragment* sender, const std::wstring& output,
                                vd::AFragment* receiver, const std::wstring& input) {
    if (!sender || !receiver) {
        ORV_LOG_WARN(L"Cannot connect fragments: " << (sender ? L"no receiver" : L"no sender"));
        return;
    }
    // An empty output name stands for the sender's sole output. Index 0 is provisional until the
    // check further down finds exactly one output; a sender with none or with three is refused. An
    // empty input name has no such shortcut and is looked up as it is.
    const int outputIndex = output.empty() ? 0 : sender->IndexOfOutput(Intern(output));
    const int inputIndex = receiver->IndexOfInput(Intern(input));
    // Negative indices have to be turned away before Connect, where the cast to unsigned would
    // make 4294967295 out of -1.
    if (inputIndex < 0) {
        ORV_LOG_WARN(L"Fragment doesn't contain an input of name" << input);
        return;
    }
    if (outputIndex < 0) {
        ORV_LOG_WARN(L"Fragment doesn't contain an output of name" << output);
        return;
    }
    if (output.empty() && sender->Outputs().size() != 1) {
        ORV_LOG_WARN(L"Leaving output name empty is only allowed if the sender fragments has "
                     L"only one output");
        return;
    }
    if (!vd::FragmentGraph::Connect(sender, unsigned(outputIndex), receiver, unsigned(inputIndex)))
        ORV_LOG_WARN(L"Fragments not connected: the sender depends on the receiver");
}

void VeskUtil::SetAgentList(vg::BaseStage* stage, const std::wstring& names) {
    if (!stage)
        return;
    AutoPtr<vg::ListOfAgents> list = BuildList(names);
    if (!list)
        return;
    // Instantiates the agents before the stage receives the list. The pipeline overload hands its
    // list over without this call.
    list->Instantiate();
    vd::ParameterValues& props = stage->Properties();
    // The local counted pointer lets go at return, so the list lives on only through the reference
    // that the properties hold.
    props.AsObject(props.IndexOf(AgentListName()), list.Get());
}

void VeskUtil::SetAgentList(vg::APipeline* pipeline, const std::wstring& names) {
    if (!pipeline)
        return;
    AutoPtr<vg::ListOfAgents> list = BuildList(names);
    if (list)
        pipeline->Agents(list.Get());
}

AutoPtr<vd::ARasterizerState> VeskUtil::AcquireRasterizerState(Device* device,
                                                               const wchar_t* identifier) {
    // A std::wstring must not be built from a null pointer, so null becomes the empty string.
    const std::wstring id = identifier ? identifier : L"";
    AutoPtr<Vesk::Objects::IBaseInterface> state = vd::AcquireRenderState(device, Intern(id));
    if (!state) {
        ORV_LOG_WARN(L"failed to acquire rasterizer state. Identifier not known to Vesk: " << id);
        return {};
    }
    // Tells an unknown name apart from a known state of another kind, such as a blend state, and
    // each case has its own warning.
    auto* r = dynamic_cast<vd::ARasterizerState*>(state.Get());
    if (!r) {
        ORV_LOG_WARN(
            L"failed to acquire rasterizer state. Identifier known but it's not a RasterizerState: "
            << id);
        return {};
    }
    return AutoPtr<vd::ARasterizerState>(r);
}

// Looks along +z at the point (0.5, 0.5, 0) through an orthographic view of width and height 1, so
// it covers x and y from 0 to 1. This fits a quad from CreateScreenQuadGeometry with corners (0,0)
// and (1,1): its plane z = 0 lies at distance 1, midway in the depth range 0 to 2.
AutoPtr<vd::ARenderCamera> VeskUtil::CreateScreenQuadCamera() {
    using Vesk::Objects::ADevMatrix;
    using Vesk::Objects::SharedMatrix;
    AutoPtr<SharedMatrix> view(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0.5f, 0.5f, -1}, {0.5f, 0.5f, 0}, {0, 1, 0})));
    AutoPtr<SharedMatrix> proj(
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(1, 1, 0, 2, true)));
    return AutoPtr<vd::ARenderCamera>(new vd::ARenderCamera(view.Get(), proj.Get()));
}

AutoPtr<vd::ARenderCamera>
VeskUtil::CreateDirectionalLightCamera(const Vesk::vec3<float>& direction,
                                       const Vesk::Objects::SBox3& box) {
    vd::BasicLightValues v(vd::eLightDirectional);
    // Set before the light properties are built from these values; the camera is then fitted to
    // the light and the box by ComputeLightCamera.
    v.Direction = direction;
    vd::BasicLightProperties light(v);
    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera);
    camera->ComputeLightCamera(light, box);
    return camera;
}

// Writes a left-handed view matrix for row vectors, with the axes in columns and the translation
// in row 3. Direction (0,0,1) and up (0,1,0) give s = (1,0,0) and v = (0,1,0), and an eye at
// (1,2,3) gives the translation (-1,-2,-3), which moves the eye to the origin. The fourth column
// is not written, so out must already hold 0, 0, 0, 1 there; an identity matrix will do.
bool VeskUtil::ComputeViewMatrix(const Vesk::vec3<float>& eye, const Vesk::vec3<float>& direction,
                                 const Vesk::vec3<float>& up, Vesk::Objects::ADevMatrix& out) {
    const Vesk::vec3<float> f = direction.Normalized();
    Vesk::vec3<float> s = up.Cross(f);
    // The cross product vanishes when up is zero or parallel to the direction, and no side axis
    // can be derived. The caller gets false and out stays untouched.
    if (std::fabs(s.x) < 0.000001f && std::fabs(s.y) < 0.000001f && std::fabs(s.z) < 0.000001f)
        return false;
    s = s.Normalized();
    // Needs no normalising, as f and s are unit vectors at right angles.
    const Vesk::vec3<float> v = f.Cross(s);
    for (int r = 0; r < 3; ++r) {
        out.m[r][0] = s[r];
        out.m[r][1] = v[r];
        out.m[r][2] = f[r];
    }
    out.m[3][0] = -s.Dot(eye);
    out.m[3][1] = -v.Dot(eye);
    out.m[3][2] = -f.Dot(eye);
    return true;
}

// A null raster sets the parameter to a null texture, which clears it. Otherwise the raster gets a
// new TextureInstance on each call. A bare nullptr fits this overload and the sampler one equally
// well, so callers have to cast it.
void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  vd::IBaseRaster* raster) {
    const int i = ParameterIndex(instance, name);
    if (i < 0)
        return;
    AutoPtr<vd::TextureInstance> t;
    if (raster)
        t = new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(raster));
    instance->Values().AsTexture(i, t.Get());
}

// An unknown name has already been logged by ParameterIndex and nothing is written. No overload
// checks that the effect declares the parameter with the same type, so the argument's C++ type
// alone decides which setter runs.
void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  const Vesk::mat4<float>& value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsMatrix(i, value);
}

// Pass 1.0f rather than 1.0: a double converts equally well to float, int and bool, which makes
// the call ambiguous.
void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  float value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsFloat(i, value);
}

void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  const Vesk::vec2<float>& value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsFloat2(i, value);
}

void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  const Vesk::vec3<float>& value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsFloat3(i, value);
}

void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  bool value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsBool(i, value);
}

void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  int value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsInt(i, value);
}

// Null is handed on to AsSampler as it is.
void VeskUtil::SetEffectParameter(vd::EffectInstance* instance, const std::wstring& name,
                                  vd::ASamplerState* value) {
    const int i = ParameterIndex(instance, name);
    if (i >= 0)
        instance->Values().AsSampler(i, value);
}

} // namespace orv
