/*
 * Implements a lit material whose shader is chosen from many compiled variants by a bit key. An
 * instance holds the material values and works out the key from them, the draw context and the
 * lights; the effect owns the table of variants and copies the values into the variant in use.
 * CreateLightSets splits a scheme's lights into groups that fit the light limit, one group for
 * each pass. Keys are cached, so whatever influences a key must also be part of the staleness test
 * in ComputeSpecializationKey, or a draw can go on with an outdated variant.
 */
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"

#include <atomic>

#include "ORVSpecializedEffectPrivate.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"

namespace orv {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
namespace vd = Vesk::Devices;
using E = ORVBasicMaterialEffect;

namespace {

// Numbers of live effects and instances, reported by the NetObjectCount functions. They are atomic
// so that creating and destroying objects on different threads does not lose a count.
std::atomic<int> g_effects{0};
std::atomic<int> g_instances{0};

// The table receives only these names and the number 31, no key constants, so position is what
// ties a name to its key bit. A new name needs a matching key bit and a higher count in the
// constructor. The last two names form one two-bit number, the light count.
const std::string kMacros[] = {"EXTRA_LIGHTS",
                               "SPECULAR",
                               "LOCAL_VIEWER",
                               "DIFFUSE_VERTEX_COLORS",
                               "DIFFUSE_EXTRA_COLOR",
                               "BASE_TEXTURE",
                               "BASE_TEXTURE_INVERT",
                               "DECAL_TEXTURE_MODE",
                               "REFLECTION",
                               "SHADOW",
                               "TWO_SIDED_LIGHTING",
                               "COMPUTE_FOG",
                               "NO_COLOR_INTERPOLATION",
                               "CLIPPING",
                               "ALPHA_TEST",
                               "LIGHT_DIRECTIONAL_SINGLE",
                               "LIGHT_DIRECTIONAL_MULTIPLE",
                               "LIGHT_POINT_SINGLE",
                               "LIGHT_POINT_MULTIPLE",
                               "LIGHT_SPOT_SINGLE",
                               "LIGHT_SPOT_MULTIPLE",
                               "INSTANCED",
                               "DEPTH_PRIORITY",
                               "UV_CLIP",
                               "USE_IBL",
                               "WEIGHTED_AVERAGE",
                               "DEPTH_PEELING_INIT",
                               "DEPTH_PEELING_PEEL",
                               "LIGHTS_DIRECTIONAL_ONLY",
                               "LIGHT_COUNT_BIT0",
                               "LIGHT_COUNT_BIT1"};

// Indexes into VariantNames, which must list its names in the same order. These number the
// shader's parameters, as opposed to the ID constants, which number the material's own.
enum Variant {
    vEmissive,
    vAmbient,
    vDiffuse,
    vSpecular,
    vSpecularPower,
    vOpacity,
    vBaseTexture,
    vBaseTextureSampler,
    vBaseTextureTransform,
    vBaseTextureTint,
    vBaseTextureAlphaFlag,
    vEnvironmentTexture,
    vEnvironmentTextureSampler,
    vReflectionBlend,
    vUVClipTransform,
    vIBLSharpTexture,
    vIBLSharpTextureSampler,
    vInstanceFadeStart,
    vInstanceFadeEnd,
    vCount
};

const Intern* VariantNames() {
    // Built at the first call instead of at program start, so it does not depend on the order in
    // which static objects of different source files are initialised.
    static const Intern names[vCount] = {L"Emissive",
                                         L"Ambient",
                                         L"Diffuse",
                                         L"Specular",
                                         L"SpecularPower",
                                         L"Opacity",
                                         L"BaseTexture",
                                         L"BaseTextureSampler",
                                         L"BaseTextureTransform",
                                         L"BaseTextureTint",
                                         L"BaseTextureAlphaFlag",
                                         L"EnvironmentTexture",
                                         L"EnvironmentTextureSampler",
                                         L"ReflectionBlend",
                                         L"UVClipTransform",
                                         L"IBLSharpTexture",
                                         L"IBLSharpTextureSampler",
                                         L"InstanceFadeStart",
                                         L"InstanceFadeEnd"};
    return names;
}

std::uint32_t TransparencyBits(const vd::ADrawContext& ctx) {
    return specialized_effect::TransparencyBits(ctx, E::KeyWeightedAverage, E::KeyDepthPeelingInit,
                                                E::KeyDepthPeelingPeel);
}

// The key bits a draw context decides on its own (besides the lights).
std::uint32_t ContextBits(const vd::ADrawContext& ctx) {
    std::uint32_t bits = TransparencyBits(ctx);
    // Compared exactly: only a scale of precisely 1 does without the bit.
    if (ctx.UnlitScale() != 1.0f)
        bits |= E::KeyUnlitScale;
    if (ctx.DepthPriority() != 0)
        bits |= E::KeyDepthPriority;
    // A context without a device or rasterizer state leaves the bit clear, which means colours are
    // interpolated.
    const vd::ARasterizerState* raster = ctx.Device() ? ctx.Device()->RasterizerState() : nullptr;
    if (raster && !raster->ColorInterpolation())
        bits |= E::KeyNoColorInterpolation;
    if (ctx.ClippingPlanes() && ctx.ClippingPlanes()->AnyEnabled())
        bits |= E::KeyClipping;
    if (ctx.AlphaTestEnabled())
        bits |= E::KeyAlphaTest;
    if (ctx.LocalViewer())
        bits |= E::KeyLocalViewer;
    return bits;
}

} // namespace

ORVBasicMaterialEffect::ORVBasicMaterialEffect(vd::AVirtualDevice* device, bool extraLights)
    : ORVSpecializedEffect(device, Intern(L"ORVBasicMaterialEffect")), m_extraLights(extraLights) {
    ++g_effects;
    // The file is chosen by device between the two given names; the macro and name lists apply to
    // both.
    m_table.reset(
        new SpecializedEffectTable(device,
                                   specialized_effect::EffectFileFor(
                                       device, L"SV_BasicMaterial9.fx", L"SV_BasicMaterial10.fx"),
                                   kMacros, 31, VariantNames(), vCount));
    // The Add calls carry no ID, while the instances read the values by ID constants, so the order
    // of these calls must agree with those constants. Inserting a parameter in the middle shifts
    // all that follow.
    AddColor(L"Emissive Color", {0, 0, 0});
    AddColor(L"Ambient Color", {1, 1, 1});
    AddColor(L"Diffuse Color", {1, 1, 1});
    AddInt(L"Diffuse Color Source", DiffuseFromParameter);
    AddColor(L"Specular Color", {1, 1, 1});
    AddParameter(new vd::AParameter(L"Glossiness", 32, 1, 128, 10, true, false), [] {
        vd::ParameterValue v;
        v.type = vd::AParameter::floatParam;
        v.f[0] = 32;
        return v;
    }());
    AddFloat(L"Opacity", 1, 0, 1, 0.1f);
    AddTexture(L"Base Texture", vd::AParameter::texture2Param);
    AddBool(L"Base Texture Alpha Flag", false);
    AddInt(L"Base Texture Blend Mode", Modulate);
    AddTexture(L"Environment Texture", vd::AParameter::texture2Param);
    // Registered with the value 0, and the reflection bit needs a blend above 0: setting an
    // environment texture alone does not turn reflection on.
    AddParameter(new vd::AParameter(L"Reflection Blend", 1, 0, 1, 0.1f, true, false), [] {
        vd::ParameterValue v;
        v.type = vd::AParameter::floatParam;
        v.f[0] = 0;
        return v;
    }());
    AddBool(L"Two-Sided Lighting Flag", false);
    AddBool(L"Instanced Flag", false);
    AddBool(L"UV Clip Flag", false);
    AddMatrix(L"UV Clip Transform", Vesk::mat4<float>());
    AddBool(L"Use IBL Flag", false);
    AddBool(L"VertexColorAlphaFlag", false);
    AddParameter(new vd::AParameter(L"Instance Fade End", 0, 0, 1e9f, 10, true, false), [] {
        vd::ParameterValue v;
        v.type = vd::AParameter::floatParam;
        v.f[0] = 0;
        return v;
    }());
    // Comes last because the texture parameters have to be in place before they can be mapped.
    InitializeTextureIndexMap();
}

ORVBasicMaterialEffect::~ORVBasicMaterialEffect() {
    // The variants go before the count drops, so an effect no longer counted has already released
    // its table.
    m_table.reset();
    --g_effects;
}

int ORVBasicMaterialEffect::NetObjectCount() {
    return g_effects.load();
}

vd::EffectInstance* ORVBasicMaterialEffect::NewInstance() {
    return new ORVBasicMaterialEffectInstance(this, NextInstanceNumber());
}

const ORVSpecializedEffectInstance*
ORVBasicMaterialEffect::OwnInstance(const vd::EffectInstance* instance) const {
    // Gives null for an instance of another effect. FormatKey and DrawKey cast without a check, so
    // they must only be given instances that pass this test.
    return dynamic_cast<const ORVBasicMaterialEffectInstance*>(instance);
}

std::uint32_t
ORVBasicMaterialEffect::FormatKey(const ORVSpecializedEffectInstance& instance) const {
    const auto& material = static_cast<const ORVBasicMaterialEffectInstance&>(instance);
    // ComputeSpecializationKey does not set KeyExtraLights itself, but with clean values it
    // returns the stored m_key, which may carry the bit from a draw. Masking it keeps this key the
    // same either way.
    return material.ComputeSpecializationKey(nullptr, LightLimit()) &
           ~std::uint32_t(KeyExtraLights);
}

std::uint32_t ORVBasicMaterialEffect::DrawKey(const vd::ADrawContext& ctx,
                                              const ORVSpecializedEffectInstance& instance) const {
    const auto& material = static_cast<const ORVBasicMaterialEffectInstance&>(instance);
    // The bit belongs to the effect, not to the material, so it is added here after the instance
    // has worked out the rest.
    return material.ComputeSpecializationKey(&ctx, LightLimit()) |
           (m_extraLights ? std::uint32_t(KeyExtraLights) : 0u);
}

void ORVBasicMaterialEffect::TranslateValues(const vd::EffectInstance& source,
                                             vd::EffectInstance& nested, bool force) const {
    // The key of the variant in use decides which values are worth copying, so m_current must be
    // set before this is called.
    const std::uint32_t key = m_current->key;
    const vd::ParameterValues& from = source.Values();
    vd::ParameterValues& to = nested.Values();
    // A value is copied when it has changed since the last time, or when force asks for
    // everything, as a variant that has not yet received the values needs.
    auto due = [&](int i) { return force || from.IsDirty(i); };
    // A negative index means that this variant has no such parameter; writing to it has to be
    // skipped, hence the tests below.
    auto at = [&](int v) { return VariantIndex(v); };
    auto float3 = [&](int v, int p) {
        if (due(p) && at(v) >= 0)
            to.AsFloat3(at(v), from.GetFloat3(p));
    };
    float3(vEmissive, EmissiveColorID);
    float3(vAmbient, AmbientColorID);
    // With vertex colours or the extra colour as source, the material's diffuse colour is not
    // used.
    if (!(key & (KeyDiffuseVertexColors | KeyDiffuseExtraColor)))
        float3(vDiffuse, DiffuseColorID);
    if (key & KeySpecular) {
        float3(vSpecular, SpecularColorID);
        if (due(GlossinessID) && at(vSpecularPower) >= 0)
            to.AsFloat(at(vSpecularPower), from.GetFloat(GlossinessID));
    }
    // Differs from the diffuse colour above: opacity is still passed on with the extra colour and
    // left out only with vertex colours.
    if (!(key & KeyDiffuseVertexColors) && due(OpacityID) && at(vOpacity) >= 0)
        to.AsFloat(at(vOpacity), from.GetFloat(OpacityID));
    if (key & KeyBaseTexture) {
        vd::TextureInstance* tex = from.GetTexture(BaseTextureID);
        // A texture instance can change inside, in its brightness for example, without the
        // material's parameter becoming dirty, so its own flag is asked too.
        if (due(BaseTextureID) || (tex && tex->IsDirty())) {
            TranslateTexture(to, tex, vBaseTexture, vBaseTextureSampler, vBaseTextureTransform);
            // Without a texture the tint is white, which leaves a multiplied colour as it is.
            if (at(vBaseTextureTint) >= 0)
                to.AsFloat3(at(vBaseTextureTint),
                            tex ? tex->Brightness() : Vesk::vec3<float>(1, 1, 1));
        }
        if (due(BaseTextureAlphaFlagID) && at(vBaseTextureAlphaFlag) >= 0)
            to.AsBool(at(vBaseTextureAlphaFlag), from.GetBool(BaseTextureAlphaFlagID));
        if (tex)
            tex->MarkClean();
    }
    if (key & KeyReflection) {
        if (!(key & KeyUseIBL) && due(EnvironmentTextureID) && at(vEnvironmentTexture) >= 0)
            to.AsTexture(at(vEnvironmentTexture), from.GetTexture(EnvironmentTextureID));
        if (due(ReflectionBlendID) && at(vReflectionBlend) >= 0)
            to.AsFloat(at(vReflectionBlend), from.GetFloat(ReflectionBlendID));
    }
    if ((key & KeyUVClip) && due(UVClipTransformID) && at(vUVClipTransform) >= 0)
        to.AsMatrix(at(vUVClipTransform), from.GetMatrix(UVClipTransformID));
    // One material value feeds two shader parameters: start and end of the fade are both set from
    // the fade end.
    if ((key & KeyInstanced) && due(InstanceFadeEndID))
        TranslateInstanceFade(from, to, InstanceFadeEndID, vInstanceFadeEnd, vInstanceFadeStart);
}

// Sorts the scheme's lights into sets by first fit: one set for each shadowed light, then each
// native light into the first set that accepts it, or a new one. With a limit of 3, one shadowed
// directional light and four native lights, the first set takes two natives and is full; the other
// two share a second set. Returns null without a scheme or lights.
vd::LightSetList* ORVBasicMaterialEffect::CreateLightSets(vd::GraphicScheme* scheme) {
    if (!scheme || scheme->LightCount() == 0)
        return nullptr;
    // The two effect kinds may differ in their light limit, so their lists are cached under
    // separate names.
    static const Intern name32(L"BasicMaterial32"), name8(L"BasicMaterial8");
    const Intern& name = m_extraLights ? name32 : name8;
    const unsigned limit = LightLimit();
    // The cache holds the list, so the caller gets a plain pointer it does not own, here as well
    // as at the end.
    if (AutoPtr<vd::LightSetList> cached = scheme->QueryLightSets(scheme->CompositeKey(), name))
        return cached.Get();
    AutoPtr<vd::LightSetList> list(new vd::LightSetList);
    auto typeOf = [&](unsigned index) -> std::uint32_t {
        const vd::LightInstance* l = scheme->Light(index);
        return l && l->Properties() ? l->Properties()->Type() : 0u;
    };
    // A shadowed light opens a set of its own. Counters[1] above 0 marks such a set, Counters[0]
    // is the light's position in Indices, and Counters[3] counts the native lights added later.
    for (unsigned i = 0; i < scheme->ShadowedLightCount(); ++i) {
        vd::LightSet set;
        set.Indices.push_back(int(scheme->ShadowedLightStart() + i));
        set.Counters[0] = 0;
        set.Counters[1] = 1;
        set.Counters[2] = 1;
        set.Counters[3] = 0;
        list->Sets.push_back(set);
    }
    for (unsigned n = 0; n < scheme->NativeLightCount(); ++n) {
        const unsigned a = scheme->NativeLightStart() + n;
        const std::uint32_t type = typeOf(a);
        bool placed = false;
        for (vd::LightSet& set : list->Sets) {
            const bool room = set.Indices.size() < limit;
            bool accepts = room;
            // The shadowed light decides who may join: a directional one takes any type, a point
            // light takes point and spot lights, a spot light only spot lights, and other types
            // nobody. For a shadowed spot light followed by a native directional and a native spot
            // light, the directional one opens a new set and the spot light joins the first.
            if (set.Counters[1] > 0) {
                const std::uint32_t owner = typeOf(unsigned(set.Indices[size_t(set.Counters[0])]));
                if (owner == vd::eLightPoint)
                    accepts = room && (type == vd::eLightPoint || type == vd::eLightSpot);
                else if (owner == vd::eLightSpot)
                    accepts = room && type == vd::eLightSpot;
                else if (owner != vd::eLightDirectional)
                    accepts = false;
            }
            if (accepts) {
                set.Indices.push_back(int(a));
                ++set.Counters[3];
                placed = true;
                break;
            }
        }
        if (!placed) {
            // A set opened here has no shadowed light, so from now on it accepts any type while
            // there is room.
            vd::LightSet set;
            set.Indices.push_back(int(a));
            set.Counters[3] = 1;
            list->Sets.push_back(set);
        }
    }
    // Entries of the scheme that are not lights go into every set, so that each pass still gets
    // them. They are added after the sorting because they would otherwise use up room meant for
    // lights.
    for (unsigned j = 0; j < scheme->InstanceCount(); ++j)
        if (!scheme->Light(j))
            for (vd::LightSet& set : list->Sets)
                set.Indices.push_back(int(j));
    // Must happen before returning: the local pointer gives up its reference at the end, and the
    // scheme's cache is what keeps the list alive.
    scheme->AddLightSets(scheme->CompositeKey(), name, list);
    return list.Get();
}

// ---- instance ----

ORVBasicMaterialEffectInstance::ORVBasicMaterialEffectInstance(vd::IRenderEffect* effect,
                                                               int number)
    : ORVSpecializedEffectInstance(effect, number) {
    ++g_instances;
}

// The copied key is only valid together with the scene stamp and shadow flag it was computed for,
// so they are copied along. The copy has to be counted too, because its destructor counts down.
ORVBasicMaterialEffectInstance::ORVBasicMaterialEffectInstance(
    const ORVBasicMaterialEffectInstance& o)
    : ORVSpecializedEffectInstance(o), m_sceneStamp(o.m_sceneStamp),
      m_receiveShadow(o.m_receiveShadow) {
    ++g_instances;
}

ORVBasicMaterialEffectInstance::~ORVBasicMaterialEffectInstance() {
    --g_instances;
}

int ORVBasicMaterialEffectInstance::NetObjectCount() {
    return g_instances.load();
}

using I = ORVBasicMaterialEffectInstance;

I::vec3 I::EmissiveColor() const {
    return Values().GetFloat3(E::EmissiveColorID);
}
void I::EmissiveColor(const vec3& c) {
    // No upper limit, so emission may exceed 1. A negative component, or NaN, which fails every
    // comparison, makes the call do nothing and the old colour stays.
    if (c.x >= 0 && c.y >= 0 && c.z >= 0)
        Values().AsFloat3(E::EmissiveColorID, c);
}
I::vec3 I::AmbientColor() const {
    return Values().GetFloat3(E::AmbientColorID);
}
void I::AmbientColor(const vec3& c) {
    // A value outside the unit range is ignored without notice, here and in the other setters that
    // use InUnit; callers that need to know must check first.
    if (specialized_effect::InUnit(c))
        Values().AsFloat3(E::AmbientColorID, c);
}
I::vec3 I::DiffuseColor() const {
    return Values().GetFloat3(E::DiffuseColorID);
}
void I::DiffuseColor(const vec3& c) {
    if (specialized_effect::InUnit(c))
        Values().AsFloat3(E::DiffuseColorID, c);
}
int I::DiffuseColorSource() const {
    return Values().GetInt(E::DiffuseColorSourceID);
}
void I::DiffuseColorSource(int s) {
    Values().AsInt(E::DiffuseColorSourceID, s);
}
I::vec3 I::SpecularColor() const {
    return Values().GetFloat3(E::SpecularColorID);
}
void I::SpecularColor(const vec3& c) {
    if (specialized_effect::InUnit(c))
        Values().AsFloat3(E::SpecularColorID, c);
}
float I::Glossiness() const {
    return Values().GetFloat(E::GlossinessID);
}
void I::Glossiness(float g) {
    // Zero is accepted, although the parameter was declared with a range starting at 1.
    if (g >= 0)
        Values().AsFloat(E::GlossinessID, g);
}
float I::Opacity() const {
    return Values().GetFloat(E::OpacityID);
}
void I::Opacity(float o) {
    if (specialized_effect::InUnit(o))
        Values().AsFloat(E::OpacityID, o);
}
vd::TextureInstance* I::BaseTexture() const {
    return Values().GetTexture(E::BaseTextureID);
}
void I::BaseTexture(vd::TextureInstance* t) {
    Values().AsTexture(E::BaseTextureID, t);
}
bool I::BaseTextureAlphaFlag() const {
    return Values().GetBool(E::BaseTextureAlphaFlagID);
}
void I::BaseTextureAlphaFlag(bool on) {
    Values().AsBool(E::BaseTextureAlphaFlagID, on);
}
int I::BaseTextureBlendMode() const {
    return Values().GetInt(E::BaseTextureBlendModeID);
}
void I::BaseTextureBlendMode(int mode) {
    // Stored unchecked; the key only asks whether the mode is Decal, so any other value behaves
    // like Modulate there.
    Values().AsInt(E::BaseTextureBlendModeID, mode);
}
vd::TextureInstance* I::EnvironmentTexture() const {
    return Values().GetTexture(E::EnvironmentTextureID);
}
void I::EnvironmentTexture(vd::TextureInstance* t) {
    Values().AsTexture(E::EnvironmentTextureID, t);
}
float I::ReflectionBlend() const {
    return Values().GetFloat(E::ReflectionBlendID);
}
void I::ReflectionBlend(float b) {
    if (specialized_effect::InUnit(b))
        Values().AsFloat(E::ReflectionBlendID, b);
}
bool I::TwoSidedLightingFlag() const {
    return Values().GetBool(E::TwoSidedLightingFlagID);
}
void I::TwoSidedLightingFlag(bool on) {
    Values().AsBool(E::TwoSidedLightingFlagID, on);
}
bool I::InstancedFlag() const {
    return Values().GetBool(E::InstancedFlagID);
}
void I::InstancedFlag(bool on) {
    Values().AsBool(E::InstancedFlagID, on);
}
bool I::UVClipFlag() const {
    return Values().GetBool(E::UVClipEnableID);
}
void I::UVClipFlag(bool on) {
    Values().AsBool(E::UVClipEnableID, on);
}
Vesk::mat4<float> I::UVClipTransform() const {
    return Values().GetMatrix(E::UVClipTransformID);
}
void I::UVClipTransform(const Vesk::mat4<float>& m) {
    Values().AsMatrix(E::UVClipTransformID, m);
}
bool I::UseIBLFlag() const {
    return Values().GetBool(E::UseIBLFlagID);
}
void I::UseIBLFlag(bool on) {
    Values().AsBool(E::UseIBLFlagID, on);
}
float I::InstanceFadeEnd() const {
    return Values().GetFloat(E::InstanceFadeEndID);
}
void I::InstanceFadeEnd(float distance) {
    if (distance >= 0)
        Values().AsFloat(E::InstanceFadeEndID, distance);
}
float I::InstanceFadeEndFor(double tileEdge, double lodQuality) {
    // Written as a negated test so that NaN is caught along with zero and negative input.
    // Otherwise an edge of 50 and a quality of 1.5 give 2 * 50 * 1.5 = 150.
    if (!(tileEdge > 0) || !(lodQuality > 0))
        return 0;
    return float(2.0 * tileEdge * lodQuality);
}
bool I::VertexColorAlphaFlag() const {
    return Values().GetBool(E::VertexColorAlphaFlagID);
}
void I::VertexColorAlphaFlag(bool on) {
    Values().AsBool(E::VertexColorAlphaFlagID, on);
}

bool I::IsTransparent(const vd::ADrawContext& ctx) const {
    // One reason is enough: an opacity of 1 with an extra alpha of 0.5 is transparent. A texture
    // with the alpha flag counts whatever its pixels hold, and the vertex-colour flag counts only
    // while vertex colours are the diffuse source.
    return Opacity() < 1.0f || ctx.ExtraColorAndAlpha().w < 1.0f ||
           (DiffuseColorSource() == E::DiffuseFromVertexColors && VertexColorAlphaFlag()) ||
           (BaseTexture() && BaseTextureAlphaFlag());
}

// Returns the stored m_key while nothing relevant has changed, otherwise builds a new key. It
// records the scene stamp and the shadow flag but does not write m_key: the caller must store the
// result, or a later call may take the old key for current. Without a context it describes the
// material under an assumed single directional light.
std::uint32_t I::ComputeSpecializationKey(const vd::ADrawContext* ctx, unsigned lightLimit) const {
    const vd::GraphicScheme* scheme = ctx ? ctx->ActiveGraphicScheme() : nullptr;
    bool stale = Values().IsDirty();
    if (ctx) {
        // Without a scheme the material counts as receiving shadows, but the shadow bit is still
        // not set, as it needs a scheme with shadowed lights.
        const bool receive = scheme ? scheme->ReceiveShadow() : true;
        // These must be the same bits ContextBits can return. A bit added there but not here would
        // make the comparison fail whenever it is set, and the key would be rebuilt at each call.
        const std::uint32_t watched = E::KeyNoColorInterpolation | E::KeyClipping |
                                      E::KeyAlphaTest | E::KeyLocalViewer | E::KeyDepthPriority |
                                      E::KeyUnlitScale | E::KeyWeightedAverage |
                                      E::KeyDepthPeelingInit | E::KeyDepthPeelingPeel;
        const int stamp = ctx->Device() ? ctx->Device()->SceneStamp() : 0;
        stale = stale || stamp != m_sceneStamp || (m_key & watched) != ContextBits(*ctx) ||
                receive != m_receiveShadow;
        // Updated before the early return and the shadow test below, which reads the member and
        // not the local value.
        m_receiveShadow = receive;
        if (stale)
            m_sceneStamp = stamp;
    }
    if (!stale)
        return m_key;

    std::uint32_t key = 0;
    const vec3 spec = SpecularColor();
    // A black specular colour drops the whole specular part, and reflection with it, since that
    // bit is tested for further down.
    if (spec.x != 0 || spec.y != 0 || spec.z != 0)
        key |= E::KeySpecular;
    // With a context this bit comes from ContextBits instead.
    if (!ctx)
        key |= E::KeyLocalViewer;
    const int source = DiffuseColorSource();
    if (source == E::DiffuseFromVertexColors)
        key |= E::KeyDiffuseVertexColors;
    if (source == E::DiffuseFromExtraColor)
        key |= E::KeyDiffuseExtraColor;
    if (vd::TextureInstance* tex = BaseTexture()) {
        key |= E::KeyBaseTexture;
        if (tex->Invert())
            key |= E::KeyBaseTextureInvert;
    }
    if (BaseTextureBlendMode() == E::Decal)
        key |= E::KeyDecal;
    // All conditions must hold: a specular colour, a blend above 0, no image-based lighting and an
    // environment texture.
    if ((key & E::KeySpecular) && ReflectionBlend() > 0 && !UseIBLFlag() && EnvironmentTexture())
        key |= E::KeyReflection;
    if (ctx && m_receiveShadow && scheme && scheme->LightCount() > 0 &&
        scheme->ShadowedLightCount() > 0)
        key |= E::KeyShadow;
    if (TwoSidedLightingFlag())
        key |= E::KeyTwoSided;
    if (InstancedFlag())
        key |= E::KeyInstanced;
    if (UVClipFlag())
        key |= E::KeyUVClip;
    // No context means no lights to count, so one directional light is assumed and none of the
    // context's bits are set.
    if (!ctx)
        return key | E::KeyDirectionalSingle;

    key |= ContextBits(*ctx);
    unsigned directional = 0, point = 0, spot = 0;
    for (unsigned i = 0; scheme && i < scheme->InstanceCount(); ++i) {
        // Counts no further than one pass can hold. One directional and two point lights, with a
        // limit of at least 3, give KeyDirectionalSingle and KeyPointMultiple.
        if (directional + point + spot >= lightLimit)
            break;
        const vd::LightInstance* light = scheme->Light(i);
        const vd::BasicLightProperties* p = light ? light->Properties() : nullptr;
        // Empty entries and degenerate lights do not count towards the limit.
        if (!p || p->IsDegenerate())
            continue;
        switch (p->Type()) {
        case vd::eLightDirectional:
            ++directional;
            break;
        case vd::eLightPoint:
            ++point;
            break;
        case vd::eLightSpot:
            ++spot;
            break;
        default:
            break;
        }
    }
    if (directional == 1)
        key |= E::KeyDirectionalSingle;
    if (directional > 1)
        key |= E::KeyDirectionalMultiple;
    if (point == 1)
        key |= E::KeyPointSingle;
    if (point > 1)
        key |= E::KeyPointMultiple;
    if (spot == 1)
        key |= E::KeySpotSingle;
    if (spot > 1)
        key |= E::KeySpotMultiple;
    // With no usable light the single directional variant is taken, so the key does not end up
    // without a light type.
    if (directional + point + spot == 0)
        key |= E::KeyDirectionalSingle;
    // Unlike the counts above, every light of the scheme: those past the limit are drawn in
    // further passes by the same variant.
    unsigned lights = 0;
    // Starts as true, hence the test for lights > 0 below: a scheme with no lights must not pass
    // as directional only. A light of a type the switch above leaves uncounted still makes this
    // false.
    bool onlyDirectional = true;
    for (unsigned i = 0; scheme && i < scheme->InstanceCount(); ++i) {
        const vd::LightInstance* light = scheme->Light(i);
        const vd::BasicLightProperties* p = light ? light->Properties() : nullptr;
        if (!p || p->IsDegenerate())
            continue;
        ++lights;
        onlyDirectional = onlyDirectional && p->Type() == vd::eLightDirectional;
    }
    if (lights > 0 && onlyDirectional) {
        key |= E::KeyDirectionalOnly;
        // The device hands the draw these lights, or those of the active light set when there is
        // one: the loop's length is known only without a set and within the variant's limit.
        if (!ctx->ActiveLightSet() && lights <= 3 && lights <= lightLimit)
            key |= lights * E::KeyLightCountBit0;
    }
    return key;
}

// Copies the material value by value through the setters, and only values that are set, so that
// unset ones stay unset in the clone. A newly added parameter needs a line here, or clones lose
// it. Returns null if no new instance can be made.
Vesk::Objects::IBaseInterface* I::Clone() const {
    auto* copy = specialized_effect::NewInstanceLike<ORVBasicMaterialEffectInstance>(*this);
    if (!copy)
        return nullptr;
    const vd::ParameterValues& v = Values();
    auto has = [&](int i) { return v.HasValue(i); };
    if (has(E::EmissiveColorID))
        copy->EmissiveColor(EmissiveColor());
    if (has(E::AmbientColorID))
        copy->AmbientColor(AmbientColor());
    if (has(E::DiffuseColorID))
        copy->DiffuseColor(DiffuseColor());
    if (has(E::OpacityID))
        copy->Opacity(Opacity());
    if (has(E::SpecularColorID))
        copy->SpecularColor(SpecularColor());
    if (has(E::GlossinessID))
        copy->Glossiness(Glossiness());
    if (has(E::BaseTextureID))
        copy->BaseTexture(BaseTexture());
    if (has(E::BaseTextureAlphaFlagID))
        copy->BaseTextureAlphaFlag(BaseTextureAlphaFlag());
    if (has(E::BaseTextureBlendModeID))
        copy->BaseTextureBlendMode(BaseTextureBlendMode());
    if (has(E::EnvironmentTextureID))
        copy->EnvironmentTexture(EnvironmentTexture());
    if (has(E::ReflectionBlendID))
        copy->ReflectionBlend(ReflectionBlend());
    if (has(E::DiffuseColorSourceID))
        copy->DiffuseColorSource(DiffuseColorSource());
    if (has(E::TwoSidedLightingFlagID))
        copy->TwoSidedLightingFlag(TwoSidedLightingFlag());
    if (has(E::InstancedFlagID))
        copy->InstancedFlag(InstancedFlag());
    if (has(E::UVClipEnableID))
        copy->UVClipFlag(UVClipFlag());
    if (has(E::UVClipTransformID))
        copy->UVClipTransform(UVClipTransform());
    if (has(E::UseIBLFlagID))
        copy->UseIBLFlag(UseIBLFlag());
    if (has(E::InstanceFadeEndID))
        copy->InstanceFadeEnd(InstanceFadeEnd());
    // The vertex-colour alpha flag describes the geometry it was drawn with, not the
    // material: clones start without it.
    return FinishClone(copy);
}

} // namespace orv
