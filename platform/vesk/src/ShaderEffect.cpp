/*
 * Compiles effect files into multi-pass effects and caches them, so that one file, technique and
 * set of macros is built once. Acquire looks up a key, parses the file, compiles each pass of the
 * technique, and turns the uniforms into shared parameters or built-ins that the layer fills. It
 * then links samplers and derives the vertex format. At draw time Update picks the instance,
 * ActivatePass binds a pass with its values, and PassesFinished lets go of both. Stock effects and
 * named instances sit in the same cache under the same lock.
 */
#include "Vesk/ShaderEffect.h"
#include "Vesk/LayerFiles.h"

#include <algorithm>
#include <cstring>

#include "CompiledPass.h"
#include "EffectFile.h"
#include "StockEffectFactory.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::Intern;
using Objects::ObjModel;

namespace detail {

// The position in this table is the enum value, so names must stay in the order of Builtin. The
// array is sized by bBuiltinCount: an enumerator added without its string leaves a null entry that
// the comparison below would read.
Builtin BuiltinOf(const std::string& name) {
    static const char* const names[bBuiltinCount] = {"sv_World",
                                                     "sv_View",
                                                     "sv_Projection",
                                                     "sv_EyePosition",
                                                     "sv_ViewDirection",
                                                     "sv_Instanced",
                                                     "sv_InstanceHasObjectID",
                                                     "sv_VertexHasColor",
                                                     "sv_VertexHasNormal",
                                                     "sv_VertexHasObjectID",
                                                     "sv_AlphaTest",
                                                     "sv_AlphaFunc",
                                                     "sv_AlphaRef",
                                                     "sv_ExtraColor",
                                                     "sv_UnlitScale",
                                                     "sv_DepthPriority",
                                                     "sv_LocalViewer",
                                                     "sv_ObjectID",
                                                     "sv_ContextColor",
                                                     "sv_ContextTexture",
                                                     "sv_HasContextTexture",
                                                     "sv_ClipPlaneCount",
                                                     "sv_ClipPlanes",
                                                     "sv_LightCount",
                                                     "sv_LightType",
                                                     "sv_LightPosition",
                                                     "sv_LightDirection",
                                                     "sv_LightDiffuse",
                                                     "sv_LightSpecular",
                                                     "sv_LightAmbient",
                                                     "sv_LightAttenuation",
                                                     "sv_LightRange",
                                                     "sv_LightSpot",
                                                     "sv_TargetSize"};
    for (int i = 0; i < bBuiltinCount; ++i)
        if (name == names[i])
            return Builtin(i);
    return bNone;
}

} // namespace detail

namespace {

// Maps a GL uniform type to the parameter type that callers see. Signed and unsigned integers both
// become intParam, and a shadow sampler is an ordinary 2D texture. An undefined result makes
// Acquire skip the uniform.
AParameter::EType ParamType(detail::UniformType t) {
    using namespace detail;
    switch (t) {
    case uFloat:
        return AParameter::floatParam;
    case uVec2:
        return AParameter::float2Param;
    case uVec3:
        return AParameter::float3Param;
    case uVec4:
        return AParameter::float4Param;
    case uMat4:
        return AParameter::matrixParam;
    case uInt:
    case uUInt:
        return AParameter::intParam;
    case uBool:
        return AParameter::boolParam;
    case uSampler2D:
    case uSampler2DShadow:
        return AParameter::texture2Param;
    case uSamplerCube:
        return AParameter::textureCubeParam;
    case uSampler3D:
        return AParameter::texture3Param;
    case uSampler1D:
        return AParameter::texture1Param;
    default:
        return AParameter::undefined;
    }
}

ParameterValue InitialValue(const detail::ProgramUniform& u, AParameter::EType type) {
    ParameterValue v;
    // Samplers carry no value of their own, and a uniform without an initializer keeps the default
    // ParameterValue, whose type is not set here.
    if (!u.hasInitial || detail::IsSamplerType(u.type))
        return v;
    v.type = type;
    // Integers and booleans use only the first word and go to v.i; everything else is copied word
    // for word into v.f, as many words as the type has.
    if (u.type == detail::uInt || u.type == detail::uUInt || u.type == detail::uBool)
        v.i = int32_t(u.initial[0]);
    else
        std::memcpy(v.f, u.initial, sizeof(float) * detail::UniformWords(u.type));
    return v;
}

// Widens char by char without decoding, which is exact for ASCII text such as shader identifiers.
std::wstring Widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

} // namespace

// ---- shader effect ----

ShaderEffect::ShaderEffect(AVirtualDevice* device, const std::wstring& path,
                           const Intern& technique, std::vector<ShaderMacro> macros)
    : ARenderEffect(device, Intern(path)), m_path(path), m_technique(technique),
      m_macros(std::move(macros)) {}

// Defined here, where CompiledPass is a complete type, because deleting the passes through their
// unique pointers needs its destructor.
ShaderEffect::~ShaderEffect() = default;

const detail::CompiledPass* ShaderEffect::Pass(unsigned i) const {
    return i < m_passes.size() ? m_passes[i].get() : nullptr;
}

AutoPtr<AVertexFormat> ShaderEffect::RequiredVertexFormat(const EffectInstance*) const {
    return m_vertexFormat;
}

// Remembers the instance for the ActivatePass calls that follow, until PassesFinished clears it.
void ShaderEffect::Update(ADrawContext&, const EffectInstance* instance) {
    m_current = instance;
}

unsigned ShaderEffect::GetPassCount(const ADrawContext&) const {
    return unsigned(m_passes.size());
}

bool ShaderEffect::ActivatePass(ADrawContext& ctx, unsigned pass) {
    if (pass >= m_passes.size())
        return false;
    const EffectInstance* values = m_current;
    // Without an Update, or with a null instance, the effect's default instance supplies the
    // values.
    if (!values)
        values = DefaultInstance();
    ctx.BindPass(this, pass, values);
    return true;
}

void ShaderEffect::PassesFinished(ADrawContext& ctx) {
    // Another effect may have been bound since, and its pass must stay bound.
    if (ctx.BoundEffect() == this)
        ctx.UnbindPass();
    m_current = nullptr;
}

// ---- cache ----

EffectCache::EffectCache(AVirtualDevice* device) : m_device(device) {}

EffectCache::~EffectCache() = default;

std::wstring EffectCache::LastError() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_error;
}

// Counts compiled passes, not effects: a technique with two passes adds 2. Passes compiled before
// a later one fails are counted too.
unsigned EffectCache::CompileCount() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_compiles;
}

std::size_t EffectCache::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_effects.size();
}

// Also forgets the named instances, not just the effects. The local maps die in reverse order of
// declaration: instances first, then stock effects, then file effects.
void EffectCache::Clear() {
    std::map<std::wstring, AutoPtr<IRenderEffect>> effects;
    std::map<const void*, AutoPtr<IRenderEffect>> stock;
    std::map<const void*, AutoPtr<EffectInstance>> instances;
    {
        std::lock_guard<std::mutex> g(m_lock);
        effects.swap(m_effects);
        stock.swap(m_stock);
        instances.swap(m_instances);
    }
    // Released here, outside the lock: an effect going away may take others.
}

// Keyed by the identity of the interned name, so the lookup compares pointers, not text. An
// unknown name gives null.
AutoPtr<EffectInstance> EffectCache::FindInstance(const Intern& name) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_instances.find(name.Identity());
    return it == m_instances.end() ? AutoPtr<EffectInstance>() : it->second;
}

// A null instance removes the name.
void EffectCache::AddInstance(const Intern& name, EffectInstance* instance) {
    std::lock_guard<std::mutex> g(m_lock);
    if (instance)
        m_instances[name.Identity()] = instance;
    else
        m_instances.erase(name.Identity());
}

AutoPtr<IRenderEffect> EffectCache::AcquireStock(const Intern& name) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_stock.find(name.Identity());
        if (it != m_stock.end())
            return it->second;
    }
    // Created without holding the lock, so two threads may both build the same effect.
    AutoPtr<IRenderEffect> e = detail::CreateStockEffect(m_device, name);
    if (!e)
        return {};
    std::lock_guard<std::mutex> g(m_lock);
    auto& slot = m_stock[name.Identity()];
    // If another thread stored its effect first, that one is kept and ours is dropped, so every
    // caller gets the same object. A failed creation is not stored and is tried again next time.
    if (!slot)
        slot = e;
    return slot;
}

AutoPtr<IRenderEffect> EffectCache::Acquire(const std::wstring& file, const Intern* technique,
                                            const ShaderMacro* macros, unsigned count) {
    // Null macros count as none, whatever count says.
    std::vector<ShaderMacro> list(macros, macros + (macros ? count : 0));
    std::vector<ShaderMacro> sorted = list;
    // Sorted for the key only, so the order in which macros are passed does not cause a second
    // compile. The stable sort keeps repeated names in their given order. For file a.fx, technique
    // T and macros B=2, A=1 the key is a.fx|T|A=1|B=2.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ShaderMacro& a, const ShaderMacro& b) { return a.Name < b.Name; });
    const Intern tech = technique ? *technique : Intern();
    std::wstring key = file + L"|" + tech.Str();
    for (const auto& m : sorted)
        key += L"|" + Widen(m.Name) + L"=" + Widen(m.Definition);
    {
        // A hit returns here without waiting for the GL lock.
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_effects.find(key);
        if (it != m_effects.end())
            return it->second;
    }
    // Compiling needs the GL lock; it is always taken before the cache's own.
    AVirtualDevice::ScopedLock gl(m_device);
    // Looked up again because another thread may have built the effect while this one waited. The
    // lock is now held to the end, so nothing called below may use the cache's public methods: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_effects.find(key);
    if (it != m_effects.end())
        return it->second;

    // Used with m_lock held, since it writes m_error. Nothing is stored under the key on failure,
    // so a later call with the same arguments tries again, for instance after the file was
    // corrected.
    auto fail = [&](const std::wstring& why) {
        m_error = why;
        ObjModel::Warning(L"effect file does not compile", why);
        return AutoPtr<IRenderEffect>();
    };
    std::vector<std::wstring> folders = Sys::FileHandler().ShaderPaths();
    folders.push_back(detail::LayerEffectFolder());
    std::wstring path = detail::FindEffectFile(file, folders);
    if (path.empty())
        return fail(L"effect file not found: " + file);
    std::vector<std::wstring> includes = Sys::FileHandler().ShaderIncludePaths();
    includes.push_back(detail::LayerEffectFolder());
    detail::EffectFileDesc desc;
    std::wstring error;
    if (!detail::ParseEffectFile(path, includes, &desc, &error))
        return fail(error);
    // An empty technique name takes the first one in the file. The pointer refers into desc, which
    // must outlive the loop over the passes.
    const detail::EffectTechniqueDesc* chosen = &desc.techniques.front();
    if (!tech.IsEmpty()) {
        chosen = nullptr;
        for (const auto& t : desc.techniques)
            if (Widen(t.name) == tech.Str())
                chosen = &t;
        if (!chosen)
            return fail(path + L": no technique " + tech.Str());
    }

    AutoPtr<ShaderEffect> effect(new ShaderEffect(m_device, path, tech, list));
    AParameterSet* params = effect->Parameters();
    for (const auto& pass : chosen->passes) {
        detail::ProgramSource src;
        // The macros go in as the caller ordered them, not sorted.
        src.vertex = detail::StageSource(desc, pass, true, list);
        src.fragment = detail::StageSource(desc, pass, false, list);
        src.declarations = desc.code;
        detail::ProgramInfo info;
        std::string log;
        auto compiled = std::make_unique<detail::CompiledPass>();
        if (!m_device->CompileProgram(src, &info, &log, &compiled->program))
            return fail(detail::TranslateLog(log, desc));
        ++m_compiles;
        compiled->owner = compiled->program->owner;
        compiled->attributes = info.attributes;
        for (const auto& u : info.uniforms) {
            detail::PassUniform pu;
            pu.location = u.location;
            pu.type = u.type;
            pu.count = u.count;
            pu.unit = u.unit;
            // Taken before any uniform is skipped, so maxUnit also covers samplers that get no
            // entry in the pass.
            compiled->maxUnit = std::max(compiled->maxUnit, u.unit);
            if (u.name.compare(0, 3, "sv_") == 0) {
                pu.builtin = detail::BuiltinOf(u.name);
                if (pu.builtin == detail::bNone)
                    continue; // a name of ours this layer does not fill: left as it is
            } else {
                AParameter::EType type = ParamType(u.type);
                if (type == AParameter::undefined)
                    continue;
                Intern name(Widen(u.name));
                // Uniforms of the same name in several passes share one parameter, so setting it
                // once reaches them all. That works only if the types agree, hence the failure
                // below.
                int index = params->IndexOf(name);
                if (index >= 0 && params->Parameter(unsigned(index))->Type() != type)
                    return fail(path + L": uniform " + name.Str() +
                                L" has different types in two passes");
                // The first pass that declares the uniform supplies the initial value; a different
                // initializer in a later pass is not used.
                if (index < 0)
                    index = params->Add(new AParameter(name, type), InitialValue(u, type));
                pu.param = index;
            }
            compiled->uniforms.push_back(pu);
        }
        effect->m_passes.push_back(std::move(compiled));
    }
    // Sampler states named in the header filter their textures.
    for (const auto& s : desc.samplers) {
        // Done after all passes, when every texture parameter has its index. If two samplers name
        // one texture, the later one wins. A sampler whose texture no pass uses still becomes a
        // parameter but is linked to nothing.
        int samplerIndex =
            params->Add(new AParameter(Intern(Widen(s.name)), AParameter::samplerParam));
        int textureIndex = params->IndexOf(Intern(Widen(s.texture)));
        for (auto& pass : effect->m_passes)
            for (auto& u : pass->uniforms)
                if (textureIndex >= 0 && u.param == textureIndex)
                    u.sampler = samplerIndex;
    }
    effect->InitializeTextureIndexMap();
    uint32_t bits = 0;
    bool tangent = false, bitangent = false, id = false;
    // The vertex format is derived from the first pass alone. Texture coordinate sets map to
    // consecutive bits: the third set shifts eBitTexCoord0 by 2.
    for (int loc : effect->m_passes.front()->attributes) {
        if (loc == detail::kLocPosition)
            bits |= eBitPosition;
        else if (loc == detail::kLocNormal)
            bits |= eBitNormal;
        else if (loc == detail::kLocColor)
            bits |= eBitColor;
        else if (loc >= detail::kLocTexCoord0 &&
                 loc < detail::kLocTexCoord0 + detail::kTexCoordSets)
            bits |= eBitTexCoord0 << (loc - detail::kLocTexCoord0);
        tangent = tangent || loc == detail::kLocTangent;
        bitangent = bitangent || loc == detail::kLocBitangent;
        id = id || loc == detail::kLocObjectID;
    }
    AutoPtr<AVertexFormat> format(new AVertexFormat(bits));
    // Fields the bit mask does not cover are appended by hand. Offsets count floats, so a float3
    // advances by 3: from a stride of 6, tangent sits at 6, bitangent at 9 and the object ID at
    // 12.
    unsigned offset = format->Stride();
    if (tangent) {
        format->AddField(eFloat3, eUsageTangent, 0, 0, 0, offset);
        offset += 3;
    }
    if (bitangent) {
        format->AddField(eFloat3, eUsageBitangent, 0, 0, 0, offset);
        offset += 3;
    }
    if (id)
        format->AddField(eColor32, eUsageObjectID, 7, 0, 0, offset);
    effect->m_vertexFormat = format;
    // Reached only by a successful build. A cache hit returns earlier and leaves the last error as
    // it was.
    m_error.clear();
    m_effects[key] = effect;
    return AutoPtr<IRenderEffect>(effect.Get());
}

// Searches the layer's own folder only, not the configured shader paths that Acquire also uses.
std::wstring LayerEffectFile(const std::wstring& name) {
    return detail::FindEffectFile(name, {detail::LayerEffectFolder()});
}

// Goes through the device's own cache, so effects are shared per device. A null device gives null.
AutoPtr<IRenderEffect> AcquireEffect(AVirtualDevice* device, const std::wstring& file,
                                     const Intern* technique, const ShaderMacro* macros,
                                     unsigned count) {
    if (!device)
        return {};
    return device->Caches().Effects().Acquire(file, technique, macros, count);
}

} // namespace Devices
} // namespace Vesk
