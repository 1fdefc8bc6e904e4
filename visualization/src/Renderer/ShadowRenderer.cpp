/*
 * Draws shadows by interpreting two fragment scripts: one renders and softens a shadow map seen
 * from the light, the other lays it over the final target. The constructor builds the map fragment
 * in code, gets the render fragment from the object factory or the library file, and sets up one
 * interpreter whose named values connect the two scripts. Each render() fits the light camera,
 * stores the inputs, runs the map script unless the kept map still matches, and then runs the
 * render script. If either fragment is missing, render() stops after the camera update.
 */
#include "svvisual/Renderer/ShadowRenderer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>

#include "Vesk/LayerFiles.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/Stages.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svvisual/Renderer/ShadowCameraFit.h"
#include "svvisual/VeskHelpers/VeskUtil.h"
#include "svvisual/VeskHelpers/WorldKey.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

const wchar_t* const ShadowRenderer::MapFragmentName = L"VE_SoftShadows_Map_Fixed";
const wchar_t* const ShadowRenderer::RenderFragmentName = L"VE_SoftShadows_Render";

// The result is a void pointer, so the cast to IClone has to happen here: the caller cannot shift
// the address to that base afterwards.
void* ShadowFragment::GetInterface(const Intern& n) {
    static const Intern self(L"ShadowFragment"), clone(L"IClone");
    if (n == clone)
        return static_cast<Vesk::Objects::IClone*>(this);
    return n == self ? this : Vesk::Objects::IBaseInterface::GetInterface(n);
}

namespace {

const wchar_t* const kLibraryFile = L"VeskFragments.vfl";
// The map's side until a render knows the view's size.
constexpr unsigned kDefaultMapSize = 1024;

// One line of a fragment library split into words; quoted words may hold spaces, "" is an
// empty word.
std::vector<std::wstring> SplitWords(const std::wstring& line) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && iswspace(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::wstring word;
        if (line[i] == L'"') {
            // A quote that is never closed takes the rest of the line. Quotes count only at the
            // start of a word: input "a b" x gives the three words input, a b and x, while a"b
            // stays one word with its quote.
            const std::size_t end = line.find(L'"', i + 1);
            word = line.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
            i = end == std::wstring::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && !iswspace(line[i]))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

} // namespace

// The fragments of the graphics layer's fragment library, read once when the manager is made.
struct ShadowRenderer::FragmentManager {
    int mode = 2;
    std::map<std::wstring, FragmentPtr> fragments;
};

// Parses line by line with one fragment open at a time. An error logs a warning and marks the open
// fragment broken, which drops it at its end line while reading goes on. The words fragment and
// end are tested before the script state, so no script command can begin with them.
std::vector<ShadowRenderer::FragmentPtr> ShadowRenderer::ReadFragmentLibrary(std::istream& in) {
    std::vector<FragmentPtr> out;
    FragmentPtr current;
    bool inScript = false, broken = false;
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::wstring& why) {
        ORV_LOG_WARN(L"Fragment library, line " << lineNo << L": " << why);
        broken = true;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::vector<std::wstring> w = SplitWords(StringUtils::Utf8String2WString(raw));
        // Blank and comment lines go before any state is looked at, so a script never receives an
        // empty command; Run() reads the first word of each without a check.
        if (w.empty() || w[0][0] == L'#')
            continue;
        if (w[0] == L"fragment") {
            if (current)
                fail(L"fragment " + current->name + L" has no end");
            current = new ShadowFragment;
            current->name = w.size() > 1 ? w[1] : std::wstring();
            // Reset before the name check below, which may mark the new fragment broken again. An
            // error left by an unfinished predecessor must not drop this one.
            inScript = broken = false;
            if (current->name.empty())
                fail(L"a fragment without a name");
        } else if (!current) {
            fail(L"\"" + w[0] + L"\" outside a fragment");
        } else if (w[0] == L"end") {
            if (!broken)
                out.push_back(current);
            current = FragmentPtr();
        } else if (inScript) {
            current->script.push_back(w);
        } else if (w[0] == L"script") {
            inScript = true;
        } else if ((w[0] == L"feature" || w[0] == L"type") && w.size() == 2) {
            (w[0] == L"feature" ? current->featureLevel : current->fragmentType) =
                int(std::wcstol(w[1].c_str(), nullptr, 10));
        } else if (w[0] == L"description" && w.size() == 2) {
            current->description = w[1];
        } else if ((w[0] == L"input" || w[0] == L"output") && w.size() == 3) {
            (w[0] == L"input" ? current->inputs : current->outputs).push_back({w[1], w[2]});
        } else {
            fail(L"unknown line \"" + w[0] + L"\"");
        }
    }
    if (current)
        ORV_LOG_WARN(L"Fragment library: fragment " << current->name << L" has no end");
    return out;
}

// Runs fragment scripts on the pass's draw context. Values are the graph's inputs and what
// the scripts set; "@name" in an argument stands for the value of that name.
struct ShadowRenderer::ScriptInterpreter {
    // kind says which member holds the value: number serves Int, Float and Bool (1 or 0), while
    // object, colour and text serve the kinds of those names. None carries nothing.
    struct Value {
        enum Kind { None, Object, Int, Float, Bool, Colour, Text } kind = None;
        AutoPtr<Vesk::Objects::IBaseInterface> object;
        double number = 0;
        Vesk::vec3<float> colour;
        std::wstring text;
    };
    // -1 and an empty cull mean that the script never set that state; a commit then leaves the
    // device's current one in place.
    struct StateSetter {
        int blend = -1, depth = -1;
        std::wstring cull;
    };

    vd::AVirtualDevice* device;
    vd::ADrawContext* ctx;
    // Values outlive a run: the map script's output reaches the render script, and inputs stay
    // from one render() to the next until they are set again.
    std::map<std::wstring, Value> values;
    std::map<std::wstring, AutoPtr<vd::EffectInstance>> effects;
    std::map<std::wstring, StateSetter> states;
    AutoPtr<vd::EffectInstance> current;
    AutoPtr<vd::IRenderCamera> camera;
    AutoPtr<vd::ATarget> target, depth;
    int committed = 0; // state commits not yet restored

    // With Softness set to 6, "@Softness" gives the Int 6 and "PointClamp" a Text. An unknown name
    // and an empty argument both give None, with a null object and number 0, so looking up a
    // missing object yields null rather than an error.
    Value Resolve(const std::wstring& arg) const {
        if (!arg.empty() && arg[0] == L'@') {
            auto it = values.find(arg.substr(1));
            return it == values.end() ? Value() : it->second;
        }
        Value v;
        v.text = arg;
        v.kind = arg.empty() ? Value::None : Value::Text;
        return v;
    }
    // The Value is a temporary copy; the returned pointer stays good because the entry in values
    // still holds the object.
    template <class T> T* As(const std::wstring& arg) const {
        return dynamic_cast<T*>(Resolve(arg).object.Get());
    }
    static std::wstring Word(const std::vector<std::wstring>& c, std::size_t i) {
        return i < c.size() ? c[i] : std::wstring();
    }
    // PointClamp gives point filtering with clamped edges, LinearWrap linear filtering that
    // repeats. A name with neither Point at its start nor Wrap in it gives linear and clamp.
    static AutoPtr<vd::ASamplerState> Sampler(const std::wstring& name) {
        const bool point = name.rfind(L"Point", 0) == 0;
        const uint32_t address =
            name.find(L"Wrap") != std::wstring::npos ? vd::eAddressWrap : vd::eAddressClamp;
        return AutoPtr<vd::ASamplerState>(new vd::ASamplerState(
            point ? vd::eFilterPoint : vd::eFilterLinear, address, address, address));
    }

    // Colour target 0, and a depth target (the one given, else target 0 when it holds depth).
    bool BindTargets() {
        // A target that holds depth never takes the colour slot: after the map script's empty
        // SetDepthStencil it becomes the depth buffer of a pass without colour.
        vd::ATarget* colour = target && !target->IsDepth() ? target.Get() : nullptr;
        vd::ATarget* depthTarget =
            depth ? depth.Get() : (target && target->IsDepth() ? target.Get() : nullptr);
        vd::ATarget* colours[] = {colour};
        return device->SetRenderTargets(colour ? 1 : 0, colours, depthTarget);
    }

    void SetParameter(vd::EffectInstance& e, const std::wstring& name, const Value& v) {
        const Vesk::Objects::Intern key(name);
        // A camera is passed on as its view-projection matrix. It is applied to a scratch context,
        // since applying it to ctx would replace the view and projection held there.
        if (auto* cam = dynamic_cast<vd::IRenderCamera*>(v.object.Get())) {
            AutoPtr<vd::ADrawContext> scratch(new vd::ADrawContext(device));
            cam->Apply(*scratch);
            e.SetMatrix(key, scratch->View * scratch->Projection);
            return;
        }
        switch (v.kind) {
        case Value::Int:
            e.SetInt(key, int(v.number));
            break;
        case Value::Float:
            e.SetFloat(key, float(v.number));
            break;
        case Value::Bool:
            e.SetBool(key, v.number != 0);
            break;
        case Value::Colour:
            e.SetFloat3(key, v.colour);
            break;
        case Value::Text:
            e.SetSampler(key, Sampler(v.text).Get());
            break;
        default:
            ORV_LOG_WARN(L"Fragment script: no value for effect parameter " << name);
        }
    }

    // The words are command, name, file, technique, then macros. A macro written NAME=@value takes
    // its number from the script's values: with Softness at 6, BLUR_AMOUNT=@Softness becomes
    // BLUR_AMOUNT=6, and an unknown value gives 0. The new instance is stored under its name and
    // also becomes current, the effect the next Render draws with.
    bool SetEffect(const std::vector<std::wstring>& c) {
        std::vector<std::string> defs;
        for (std::size_t i = 4; i < c.size(); ++i) {
            std::wstring def = c[i];
            const std::size_t at = def.find(L"=@");
            if (at != std::wstring::npos) {
                const Value v = Resolve(def.substr(at + 1));
                def = def.substr(0, at + 1) + std::to_wstring(int(v.number));
            }
            defs.push_back(StringUtils::WString2Utf8String(def));
        }
        std::vector<vd::ShaderMacro> macros;
        for (const std::string& d : defs) {
            const std::size_t eq = d.find('=');
            macros.push_back(
                {d.substr(0, eq), eq == std::string::npos ? std::string() : d.substr(eq + 1)});
        }
        const Vesk::Objects::Intern technique(Word(c, 3));
        AutoPtr<vd::IRenderEffect> effect =
            vd::AcquireEffect(device, Word(c, 2) + L".fx", c.size() > 3 ? &technique : nullptr,
                              macros.data(), unsigned(macros.size()));
        if (!effect) {
            ORV_LOG_WARN(L"Fragment script: effect " << Word(c, 2) << L" is not available");
            return false;
        }
        current = effect->NewInstance();
        effects[Word(c, 1)] = current;
        return true;
    }

    void StateCommand(const std::vector<std::wstring>& c) {
        const std::wstring what = Word(c, 1);
        StateSetter& s = states[Word(c, 2)];
        if (what == L"SetStateParameter") {
            const std::wstring key = Word(c, 3), value = Word(c, 4);
            if (key == L"SetBlendEnable")
                s.blend = value == L"true";
            else if (key == L"DepthEnable")
                s.depth = value == L"true";
            else if (key == L"CullMode")
                s.cull = value;
        } else if (what == L"CommitNewState") {
            // Each commit pushes all three state stacks, even for states the setter leaves alone,
            // so that the restore can pop all three without knowing what was set. The count lets
            // render() undo the commits of a script that stopped half-way.
            ++committed;
            device->PushRasterizerState();
            device->PushBlendState();
            device->PushDepthStencilState();
            if (s.blend >= 0)
                device->BindBlendState(dynamic_cast<vd::ABlendState*>(
                    vd::AcquireRenderState(s.blend ? L"BlendMultOver" : L"BlendOff").Get()));
            if (s.depth >= 0)
                device->BindDepthStencilState(dynamic_cast<vd::ADepthStencilState*>(
                    vd::AcquireRenderState(s.depth ? L"ZLessEqual" : L"ZOff").Get()));
            const wchar_t* raster = s.cull == L"ECullBack"    ? L"FillCullBack"
                                    : s.cull == L"ECullFront" ? L"FillCullFront"
                                    : s.cull == L"ECullNone"  ? L"FillNoCull"
                                                              : nullptr;
            if (raster)
                device->BindRasterizerState(
                    dynamic_cast<vd::ARasterizerState*>(vd::AcquireRenderState(raster).Get()));
        } else if (what == L"RestorePreviousState" && committed > 0) {
            --committed;
            device->PopDepthStencilState();
            device->PopBlendState();
            device->PopRasterizerState();
        }
    }

    // States a stopped script committed and never restored.
    void RestoreCommittedStates() {
        while (committed > 0)
            StateCommand({L"SetStateCommand", L"RestorePreviousState", L""});
    }

    bool Render(const std::wstring& what) {
        if (what == L"Quad") {
            if (!BindTargets())
                return false;
            // A full-screen pass replaces what a depth target held.
            const bool depthOnly = target && target->IsDepth();
            if (depthOnly) {
                // When the map is a depth target, the second blur pass writes over the depths
                // drawn before; a less-than test would reject the pixels whose new depth is
                // larger.
                device->PushDepthStencilState();
                device->BindDepthStencilState(dynamic_cast<vd::ADepthStencilState*>(
                    vd::AcquireRenderState(L"ZAlways").Get()));
            }
            const bool ok = vd::Sys::Drawing().DrawFullScreenQuad(*ctx, 0, current.Get());
            ctx->FinishEffects();
            if (depthOnly)
                device->PopDepthStencilState();
            return ok;
        }
        auto* world = As<Vesk::Objects::IWorld>(what);
        if (!world)
            return false;
        // The world is drawn by a stage made for this one call. Both clears are off because the
        // script clears with its own command, and the current effect overrides the materials,
        // which is how the map script draws the scene with its shadow map effect.
        AutoPtr<vg::Draw3dStage> stage(new vg::Draw3dStage(device));
        stage->Initialize(true);
        vd::ParameterValues& a = stage->Arguments();
        a.AsObject(a.IndexOf(L"World"), world);
        a.AsObject(a.IndexOf(L"Camera"), camera.Get());
        vd::ATarget* colour = target && !target->IsDepth() ? target.Get() : nullptr;
        vd::ATarget* depthTarget =
            depth ? depth.Get() : (target && target->IsDepth() ? target.Get() : nullptr);
        a.AsObject(a.IndexOf(L"Target"), colour);
        a.AsObject(a.IndexOf(L"DepthStencil"), depthTarget);
        a.AsBool(a.IndexOf(L"Clear Color Buffer"), false);
        a.AsBool(a.IndexOf(L"Clear Depth Buffer"), false);
        a.AsObject(a.IndexOf(L"Override Effect Instance"), current.Get());
        return stage->Run(0.0);
    }

    void Clear(const std::vector<std::wstring>& c) {
        if (!BindTargets())
            return;
        float rgba[4] = {0, 0, 0, 0};
        std::wistringstream in(Word(c, 1));
        for (float& f : rgba) {
            in >> f;
            in.ignore(1, L',');
        }
        const uint32_t flags = (target && !target->IsDepth() ? vd::eClearColor : 0u) |
                               vd::eClearDepth | vd::eClearStencil;
        device->Clear(flags, Vesk::vec4<float>(rgba[0], rgba[1], rgba[2], rgba[3]),
                      std::wcstof(Word(c, 2).c_str(), nullptr),
                      uint32_t(std::wcstoul(Word(c, 3).c_str(), nullptr, 10)));
    }

    // Runs the script of one fragment; false when a command could not be carried out, which
    // ends the script.
    bool Run(const ShadowFragment& fragment) {
        int skipping = 0; // depth of the If blocks whose condition was false
        for (const std::vector<std::wstring>& c : fragment.script) {
            const std::wstring& cmd = c[0];
            // Blocks nested in a skipped one are counted: a false If sets 1, an inner If makes it
            // 2, and it takes two EndIf to reach 0 and resume.
            if (skipping) {
                skipping += cmd == L"If" ? 1 : cmd == L"EndIf" ? -1 : 0;
                continue;
            }
            bool ok = true;
            if (cmd == L"If") {
                // Int, Float and Bool values pass when they are not 0, and an Object passes by its
                // kind; text, colours and unknown names count as false.
                const Value v = Resolve(Word(c, 1));
                if (v.number == 0 && v.kind != Value::Object)
                    skipping = 1;
            } else if (cmd == L"EndIf" || cmd == L"SetRenderer" || cmd == L"Declare") {
                // The stage's standard agents draw; state setters are made when first named.
            } else if (cmd == L"SetCamera") {
                camera = As<vd::IRenderCamera>(Word(c, 1));
            } else if (cmd == L"SetEffect") {
                ok = SetEffect(c);
            } else if (cmd == L"SetEffectParameter" || cmd == L"SetTexture") {
                auto it = effects.find(Word(c, 1));
                ok = it != effects.end();
                if (ok && cmd == L"SetTexture") {
                    // An argument that names no raster leaves t empty, which takes the texture off
                    // the effect. The map script does so after each blur pass, since the texture
                    // read in one pass is a target again in a later one.
                    auto* raster = As<vd::IBaseRaster>(Word(c, 4));
                    AutoPtr<vd::TextureInstance> t;
                    if (raster)
                        t = new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(raster),
                                                    Sampler(Word(c, 3)));
                    it->second->SetTexture(Vesk::Objects::Intern(Word(c, 2)), t.Get());
                } else if (ok) {
                    SetParameter(*it->second, Word(c, 2), Resolve(Word(c, 3)));
                }
            } else if (cmd == L"SetStateCommand") {
                StateCommand(c);
            } else if (cmd == L"SetTarget") {
                target = As<vd::ATarget>(Word(c, 2));
            } else if (cmd == L"SetDepthStencil") {
                depth = As<vd::ATarget>(Word(c, 1));
            } else if (cmd == L"Clear") {
                Clear(c);
            } else if (cmd == L"Render") {
                ok = Render(Word(c, 1));
            } else if (cmd == L"SetParameter") {
                const std::wstring name = Word(c, 1);
                // The name may come with or without its "@": "@output" and "output" store under
                // the same key. The argument is resolved now, so a later change of its source does
                // not reach this value.
                values[name.empty() || name[0] != L'@' ? name : name.substr(1)] =
                    Resolve(Word(c, 2));
            } else if (cmd == L"RestoreOverrideEffect") {
                current = AutoPtr<vd::EffectInstance>();
                ctx->FinishEffects();
            } else {
                ORV_LOG_WARN(L"Fragment script " << fragment.name << L": unknown command " << cmd);
                ok = false;
            }
            if (!ok) {
                ORV_LOG_WARN(L"Fragment script " << fragment.name << L" stopped at " << cmd);
                return false;
            }
        }
        return true;
    }
};

ShadowRenderer::FragmentPtr ShadowRenderer::DefineShadowMapFragment() {
    FragmentPtr f(new ShadowFragment);
    f->name = MapFragmentName;
    f->featureLevel = 20;
    f->fragmentType = 13;
    f->description = L"Soft shadow map generation.";
    f->inputs = {{L"world", L"world"},           {L"cameraLight", L"camera"},
                 {L"previousScript", L"target"}, {L"ShadowMapSize", L"int"},
                 {L"SoftenFlag", L"bool"},       {L"Softness", L"int"},
                 {L"shadowMap", L"target"},      {L"localTarget", L"target"}};
    f->outputs = {{L"output", L"target"}};
    // The map is drawn from the light with back faces culled, then, if SoftenFlag is set, blurred
    // horizontally into localTarget and vertically back into shadowMap. The output is shadowMap
    // either way, which render() relies on when it reuses a kept map without running this script.
    f->script = {
        {L"SetRenderer", L"ScriptPipeRenderer", L"::StdDrawAgents"},
        {L"SetCamera", L"@cameraLight"},
        {L"SetEffect", L"ShadowMapEffect", L"SoftShadows_ShadowMap"},
        {L"SetEffectParameter", L"ShadowMapEffect", L"gShadowMapSize", L"@ShadowMapSize"},
        {L"Declare", L"localState", L"stateSetter"},
        {L"SetStateCommand", L"SetStateParameter", L"localState", L"SetBlendEnable", L"false",
         L"0"},
        {L"SetStateCommand", L"SetStateParameter", L"localState", L"CullMode", L"ECullBack"},
        {L"SetStateCommand", L"CommitNewState", L"localState"},
        {L"SetTarget", L"0", L"@shadowMap"},
        {L"SetDepthStencil", L""},
        {L"Clear", L"0.0, 0.0, 0.0, 0.0", L"1.0", L"0"},
        {L"Render", L"@world"},
        {L"If", L"@SoftenFlag"},
        {L"SetEffect", L"BlurH", L"Blur", L"BlurHoriz", L"BLUR_AMOUNT=@Softness"},
        {L"SetTexture", L"BlurH", L"gSourceTex", L"PointClamp", L"@shadowMap"},
        {L"SetEffectParameter", L"BlurH", L"gSourceSamp", L"PointClamp"},
        {L"SetTarget", L"0", L"@localTarget"},
        {L"Render", L"Quad"},
        {L"SetTexture", L"BlurH", L"gSourceTex", L"PointClamp", L""},
        {L"SetEffect", L"BlurV", L"Blur", L"BlurVert", L"BLUR_AMOUNT=@Softness"},
        {L"SetTexture", L"BlurV", L"gSourceTex", L"PointClamp", L"@localTarget"},
        {L"SetEffectParameter", L"BlurV", L"gSourceSamp", L"PointClamp"},
        {L"SetTarget", L"0", L"@shadowMap"},
        {L"Render", L"Quad"},
        {L"SetTexture", L"BlurV", L"gSourceTex", L"PointClamp", L""},
        {L"EndIf"},
        {L"SetStateCommand", L"RestorePreviousState", L"localState"},
        {L"SetParameter", L"@output", L"@shadowMap"},
        {L"RestoreOverrideEffect"}};
    return f;
}

ShadowRenderer::ShadowRenderer(const DevicePtr& device)
    : m_device(device), m_shadowCamera(new vd::ARenderCamera) {
    initFragmentManager();
    AutoPtr<Vesk::Objects::IBaseInterface> prototype(DefineShadowMapFragment().Get());
    // Registration comes before the lookups below: acquireFragment() asks the factory first, so
    // this definition wins over one of the same name in the library file.
    Vesk::Objects::ObjModel::Factory().ReplaceObject(Intern(MapFragmentName), prototype);
    FragmentPtr map = acquireFragment(MapFragmentName);
    FragmentPtr render = acquireFragment(RenderFragmentName);
    if (!map || !render) {
        ORV_LOG_WARN(L"Fragment Scripts not found. We might need some adaptions to Vesk changes.");
        return;
    }
    m_mapFragment = map;
    m_renderFragment = render;
    m_drawContext = new vd::ADrawContext(device.Get());
    m_interpreter = std::make_unique<ScriptInterpreter>();
    m_interpreter->device = device.Get();
    m_interpreter->ctx = m_drawContext.Get();
    m_graphReady = true;
    // Comes last, because acquireMaps() goes through setInput(), which reads both fragments and
    // writes into the interpreter.
    acquireMaps(kDefaultMapSize);
}

void ShadowRenderer::acquireMaps(unsigned size) {
    m_shadowMap =
        vd::AcquireTarget(m_device.Get(), size, size, vd::eFormatShadowMap, 1, 0, 1, true, 0);
    m_localTarget =
        vd::AcquireTarget(m_device.Get(), size, size, vd::eFormatShadowMap, 1, 0, 1, true, 0);
    // A fresh target has no map in it, so the next render has to draw one. The two inputs are set
    // anew as well, or the scripts would go on drawing into the old targets.
    m_mapKept = false;
    setInput(L"shadowMap", m_shadowMap.Get());
    setInput(L"localTarget", m_localTarget.Get());
}

// Defined here because destroying the unique pointers needs the full FragmentManager and
// ScriptInterpreter types, which the header does not have.
ShadowRenderer::ShadowRenderer(ShadowRenderer&& other) noexcept = default;
ShadowRenderer& ShadowRenderer::operator=(ShadowRenderer&& other) noexcept = default;
ShadowRenderer::~ShadowRenderer() = default;

void ShadowRenderer::initFragmentManager() {
    if (m_fragmentManager)
        return;
    // Made before the file is read, so a library that cannot be opened leaves an empty manager and
    // is not tried again.
    m_fragmentManager = std::make_unique<FragmentManager>();
    const std::wstring path = vd::LayerEffectFile(kLibraryFile);
    std::ifstream in(StringUtils::WString2Utf8String(path), std::ios::binary);
    if (path.empty() || !in) {
        ORV_LOG_WARN(L"The graphics layer's fragment library " << kLibraryFile
                                                               << L" cannot be read");
        return;
    }
    for (const FragmentPtr& f : ReadFragmentLibrary(in))
        m_fragmentManager->fragments[f->name] = f;
}

bool ShadowRenderer::isGraphInput(const std::wstring& name) const {
    // The render fragment's "ShadowMap" is fed by the map fragment, not from outside.
    for (const FragmentPtr& f : {m_mapFragment, m_renderFragment})
        for (const ShadowFragment::Port& p : f->inputs)
            if (p.name == name && !(f == m_renderFragment && name == L"ShadowMap"))
                return true;
    return false;
}

// Stores one value under an input name. The kind is chosen at compile time from the exact type:
// anything other than vec3, bool, int or float is treated as an object pointer. A name that
// isGraphInput() rejects is logged and changes nothing.
template <class T> void ShadowRenderer::setInput(const std::wstring& name, const T& value) {
    if (!isGraphInput(name)) {
        if constexpr (std::is_same<T, Vesk::vec3<float>>::value)
            ORV_LOG_WARN(L"Could not set fragment input. Input name does not exist: " << name);
        else
            ORV_LOG_WARN(L"Cannot set fragment input. Input name does not exist: " << name);
        return;
    }
    ScriptInterpreter::Value v;
    if constexpr (std::is_same<T, Vesk::vec3<float>>::value) {
        v.kind = ScriptInterpreter::Value::Colour;
        v.colour = value;
    } else if constexpr (std::is_same<T, bool>::value) {
        v.kind = ScriptInterpreter::Value::Bool;
        v.number = value ? 1 : 0;
    } else if constexpr (std::is_same<T, int>::value) {
        v.kind = ScriptInterpreter::Value::Int;
        v.number = value;
    } else if constexpr (std::is_same<T, float>::value) {
        v.kind = ScriptInterpreter::Value::Float;
        v.number = value;
    } else {
        v.kind = ScriptInterpreter::Value::Object;
        v.object = value;
    }
    m_interpreter->values[name] = v;
}

ShadowRenderer::FragmentPtr ShadowRenderer::acquireFragment(const std::wstring& name) {
    const Intern key(name);
    AutoPtr<Vesk::Objects::IBaseInterface> made =
        Vesk::Objects::ObjModel::Factory().CreateObject(key);
    FragmentPtr fragment(dynamic_cast<ShadowFragment*>(made.Get()));
    if (!fragment) {
        initFragmentManager();
        auto it = m_fragmentManager->fragments.find(name);
        if (it != m_fragmentManager->fragments.end())
            fragment = it->second;
    }
    if (!fragment)
        ORV_LOG_WARN(L"Failed to acquire fragment: " << name);
    return fragment;
}

void ShadowRenderer::render(const TargetPtr& finalTarget, const TargetPtr& depthStencil,
                            const AutoPtr<vd::IRenderCamera>& camera,
                            Vesk::Objects::IWorld* world) {
    // The map's texels go where the view looks: its size follows the view's and its light
    // camera covers what of the world the view sees. A view that sees none of the world gets
    // the light camera over the whole world.
    const unsigned mapSize =
        finalTarget ? ShadowCameraFit::MapSize(finalTarget->Width(), finalTarget->Height())
                    : kDefaultMapSize;
    // The light camera is brought up to date even when nothing is drawn afterwards; with no world
    // it stays as it was.
    if (world) {
        const Vesk::Objects::SBox3 bounds = world->WorldBounds(0.0);
        AutoPtr<vd::ARenderCamera> fitted;
        if (camera)
            fitted = ShadowCameraFit::Fit(m_lightDirection, bounds, *camera, mapSize);
        m_shadowCamera =
            fitted ? fitted : VeskUtil::CreateDirectionalLightCamera(m_lightDirection, bounds);
    }
    // Without a graph there is nothing to interpret: no drawing.
    if (!m_graphReady)
        return;
    // Map sizes go by doubling from 1024 to 4096, so a view that grows from 1280 to 1920 pixels
    // keeps its 2048 map and acquires nothing.
    if (m_shadowMap && m_shadowMap->Width() != mapSize)
        acquireMaps(mapSize);
    setInput<Vesk::Objects::IBaseInterface*>(L"world", world);
    setInput<Vesk::Objects::IBaseInterface*>(L"cameraLight", m_shadowCamera.Get());
    setInput<Vesk::Objects::IBaseInterface*>(L"camera", camera.Get());
    setInput(L"ShadowMapSize", int(mapSize));
    // SoftenFlag and Softness shape the map but are not in the key that decides whether a kept map
    // is reused. That holds while they are constants; once adjustable, they would have to go into
    // the key. Intensity and Color are no inputs of the map fragment and need no place in it.
    setInput(L"SoftenFlag", true);
    setInput(L"Softness", 6);
    setInput<Vesk::Objects::IBaseInterface*>(L"final", finalTarget.Get());
    setInput<Vesk::Objects::IBaseInterface*>(L"depthstencil", depthStencil.Get());
    setInput(L"Intensity", 0.6f);
    setInput(L"Color", Vesk::vec3<float>(0, 0, 0));
    // Nothing to lay shadows over, or nothing to cast them.
    if (!world || !finalTarget || !depthStencil || !camera)
        return;

    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // The scripts bind their own targets, so the caller's colour target 0 and depth target are
    // held by reference here and bound again at the end.
    vd::ATarget* boundColour = m_device->RenderTarget(0);
    AutoPtr<vd::ATarget> keptColour(boundColour), keptDepth(m_device->DepthStencilTarget());
    ScriptInterpreter& run = *m_interpreter;
    // Drawing the map and blurring it costs far more than laying it over the frame, and a
    // still view with a still light draws the same map every frame: it is kept while the
    // light camera and the world it shows stay the same.
    WorldKey key;
    key.addCamera(*m_shadowCamera);
    key.addWord(mapSize);
    // When addWorld() returns false the key does not count: the map is drawn again and not kept.
    const bool keyed = key.addWorld(world);
    bool mapReady = m_mapKept && keyed && key.value() == m_mapKey;
    if (mapReady) {
        ScriptInterpreter::Value map;
        map.kind = ScriptInterpreter::Value::Object;
        // The map script does not run in this case, so its output is filled in by hand; it is the
        // same target the script would name.
        map.object = m_shadowMap.Get();
        run.values[L"ShadowMap"] = map;
    } else {
        // Cleared before the script runs: if it stops half-way, the partly drawn map is not taken
        // for a finished one in the next frame.
        m_mapKept = false;
        mapReady = run.Run(*m_mapFragment);
        if (mapReady) {
            ++m_mapRenders;
            run.values[L"ShadowMap"] = run.values[L"output"];
            m_mapKept = keyed;
            m_mapKey = key.value();
        }
    }
    if (mapReady)
        run.Run(*m_renderFragment);
    // Runs after success and failure alike, so a script that stopped between commit and restore
    // leaves no states pushed on the device.
    run.RestoreCommittedStates();
    // Effect instances and targets are let go after each frame; the values stay in the interpreter
    // for the next.
    run.current = AutoPtr<vd::EffectInstance>();
    run.effects.clear();
    run.target = run.depth = AutoPtr<vd::ATarget>();
    vd::ATarget* colours[] = {keptColour.Get()};
    m_device->SetRenderTargets(keptColour ? 1 : 0, colours, keptDepth.Get());
}

} // namespace orv
