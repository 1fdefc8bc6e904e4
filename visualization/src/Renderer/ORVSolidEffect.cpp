/*
 * Draws shapes in a plain colour or with a texture by choosing, for each draw, a variant of one
 * effect file whose macros fit the current settings. The instance holds the user's values and
 * turns them, together with the draw context, into a bit key. The base class fetches the variant
 * for that key from the table and calls back into TranslateValues, which copies changed values
 * into the variant's own instance. The effect's output-depth setting is fixed at construction and
 * added to each key outside the instance.
 */
#include "svvisual/Renderer/ORVSolidEffect.h"

#include "ORVSpecializedEffectPrivate.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
namespace vd = Vesk::Devices;

namespace {

// Counts of live effects and instances. They are atomic, so objects may be made and destroyed on
// different threads without losing a count.
std::atomic<int> g_effects{0};
std::atomic<int> g_instances{0};

// The constructor passes the length of this list as a literal 8, so a macro added or removed here
// needs that number changed too.
const std::string kMacros[] = {"TEXTURE",          "DRAW_ORDER_Z",       "OUTPUT_DEPTH",
                               "WEIGHTED_AVERAGE", "DEPTH_PEELING_INIT", "DEPTH_PEELING_PEEL",
                               "ALPHA_TEST",       "INSTANCED"};

// Positions in VariantNames, which has to list its names in the same order. VariantIndex takes one
// of these values and gives the place of that parameter in the current variant, or -1 if it has
// none.
enum Variant {
    vColor,
    vOpacity,
    vTexture,
    vSampler,
    vTransform,
    vFlag,
    vAlphaFlag,
    vDecal,
    vInstanceFadeStart,
    vInstanceFadeEnd,
    vCount
};

// Interned once, on first use (thread-safe static initialisation).
const Intern* VariantNames() {
    static const Intern names[] = {L"Color",
                                   L"Opacity",
                                   L"Texture",
                                   L"TextureSampler",
                                   L"TextureTransform",
                                   L"TextureFlag",
                                   L"TextureAlphaFlag",
                                   L"TextureDecalFlag",
                                   L"InstanceFadeStart",
                                   L"InstanceFadeEnd"};
    return names;
}

std::uint32_t TransparencyBits(const vd::ADrawContext& ctx) {
    return specialized_effect::TransparencyBits(ctx, ORVSolidEffect::KeyWeightedAverage,
                                                ORVSolidEffect::KeyDepthPeelingInit,
                                                ORVSolidEffect::KeyDepthPeelingPeel);
}

} // namespace

// The depth bit is worked out once here and ORed into the results of FormatKey and DrawKey. An
// instance therefore never needs to know which kind of effect it belongs to.
ORVSolidEffect::ORVSolidEffect(vd::AVirtualDevice* device, bool outputDepth)
    : ORVSpecializedEffect(device, Intern(L"ORVSolidEffect")),
      m_outputDepthBits(outputDepth ? std::uint32_t(KeyOutputDepth) : 0u) {
    ++g_effects;
    m_table.reset(new SpecializedEffectTable(
        device, specialized_effect::EffectFileFor(device, L"SV_Solid9.fx", L"SV_Solid10.fx"),
        kMacros, 8, VariantNames(), vCount));
    AddColor(L"Color", {1, 1, 1});
    AddFloat(L"Opacity", 1, 0, 1, 0.1f);
    AddTexture(L"Texture", vd::AParameter::texture2Param);
    AddBool(L"Texture Alpha Flag", false);
    AddInt(L"Texture Blend Mode", Modulate);
    AddBool(L"UseDrawOrderZ", false);
    AddBool(L"Instanced Flag", false);
    AddParameter(new vd::AParameter(L"Instance Fade End", 0, 0, 1e9f, 10, true, false), [] {
        vd::ParameterValue v;
        v.type = vd::AParameter::floatParam;
        v.f[0] = 0;
        return v;
    }());
    InitializeTextureIndexMap();
}

ORVSolidEffect::~ORVSolidEffect() {
    m_table.reset();
    --g_effects;
}

int ORVSolidEffect::NetObjectCount() {
    return g_effects.load();
}

vd::EffectInstance* ORVSolidEffect::NewInstance() {
    return new ORVSolidEffectInstance(this, NextInstanceNumber());
}

// Gives null for a null instance or one of another class, and the base then stops before it asks
// for a key. That check is what makes the static_casts in FormatKey and DrawKey valid.
const ORVSpecializedEffectInstance*
ORVSolidEffect::OwnInstance(const vd::EffectInstance* instance) const {
    return dynamic_cast<const ORVSolidEffectInstance*>(instance);
}

// There is no draw context here. With changed values the key is computed afresh and lacks the
// alpha-test and transparency bits; with unchanged values it is the key kept from the last Update,
// which may contain them. ORing the depth bit in again does no harm if the kept key already has
// it.
std::uint32_t ORVSolidEffect::FormatKey(const ORVSpecializedEffectInstance& instance) const {
    const auto& solid = static_cast<const ORVSolidEffectInstance&>(instance);
    const std::uint32_t key =
        solid.Values().IsDirty() ? solid.ComputeSpecializationKey(nullptr) : solid.CachedKey();
    return key | m_outputDepthBits;
}

std::uint32_t ORVSolidEffect::DrawKey(const vd::ADrawContext& ctx,
                                      const ORVSpecializedEffectInstance& instance) const {
    const auto& solid = static_cast<const ORVSolidEffectInstance&>(instance);
    return solid.ComputeSpecializationKey(&ctx) | m_outputDepthBits;
}

// Needs a current variant, which the base's Update has acquired before it calls this. A value is
// copied when it changed or when force is set for a newly made nested instance, and skipped when
// the variant has no such parameter.
void ORVSolidEffect::TranslateValues(const vd::EffectInstance& source, vd::EffectInstance& nested,
                                     bool force) const {
    const vd::ParameterValues& from = source.Values();
    vd::ParameterValues& to = nested.Values();
    auto due = [&](int i) { return force || from.IsDirty(i); };
    auto at = [&](int v) { return VariantIndex(v); };
    if (due(ColorID) && at(vColor) >= 0)
        to.AsFloat3(at(vColor), from.GetFloat3(ColorID));
    if (due(OpacityID) && at(vOpacity) >= 0)
        to.AsFloat(at(vOpacity), from.GetFloat(OpacityID));
    if ((m_current->key & KeyInstanced) && due(InstanceFadeEndID))
        TranslateInstanceFade(from, to, InstanceFadeEndID, vInstanceFadeEnd, vInstanceFadeStart);
    // The remaining values all concern the texture, so a variant without KeyTexture has no use for
    // them.
    if (!(m_current->key & KeyTexture))
        return;
    vd::TextureInstance* tex = from.GetTexture(TextureID);
    // The texture object can change while the parameter still points to it, so its own dirty state
    // counts as well as the parameter's.
    if (due(TextureID) || (tex && tex->IsDirty())) {
        TranslateTexture(to, tex, vTexture, vSampler, vTransform);
        if (at(vFlag) >= 0)
            to.AsBool(at(vFlag), tex != nullptr);
    }
    if (tex)
        tex->MarkClean();
    if (due(TextureAlphaFlagID) && at(vAlphaFlag) >= 0)
        to.AsBool(at(vAlphaFlag), from.GetBool(TextureAlphaFlagID));
    // The blend mode reaches the shader as a yes or no: Decal gives true, and Modulate or another
    // value gives false.
    if (due(TextureBlendModeID) && at(vDecal) >= 0)
        to.AsBool(at(vDecal), from.GetInt(TextureBlendModeID) == Decal);
}

// ---- instance ----

ORVSolidEffectInstance::ORVSolidEffectInstance(vd::IRenderEffect* effect, int number)
    : ORVSpecializedEffectInstance(effect, number) {
    ++g_instances;
}

// A copy must be counted too, because its destructor lowers the count like that of any other
// instance.
ORVSolidEffectInstance::ORVSolidEffectInstance(const ORVSolidEffectInstance& o)
    : ORVSpecializedEffectInstance(o) {
    ++g_instances;
}

ORVSolidEffectInstance::~ORVSolidEffectInstance() {
    --g_instances;
}

int ORVSolidEffectInstance::NetObjectCount() {
    return g_instances.load();
}

Vesk::vec3<float> ORVSolidEffectInstance::Color() const {
    return Values().GetFloat3(ORVSolidEffect::ColorID);
}
// A colour with a component outside 0..1, or NaN, is ignored and the old one stays: {1.2, 0, 0}
// changes nothing. Opacity is checked the same way.
void ORVSolidEffectInstance::Color(const Vesk::vec3<float>& c) {
    if (specialized_effect::InUnit(c))
        Values().AsFloat3(ORVSolidEffect::ColorID, c);
}
float ORVSolidEffectInstance::Opacity() const {
    return Values().GetFloat(ORVSolidEffect::OpacityID);
}
void ORVSolidEffectInstance::Opacity(float o) {
    if (specialized_effect::InUnit(o))
        Values().AsFloat(ORVSolidEffect::OpacityID, o);
}
vd::TextureInstance* ORVSolidEffectInstance::Texture() const {
    return Values().GetTexture(ORVSolidEffect::TextureID);
}
void ORVSolidEffectInstance::Texture(vd::TextureInstance* t) {
    Values().AsTexture(ORVSolidEffect::TextureID, t);
}
bool ORVSolidEffectInstance::TextureAlphaFlag() const {
    return Values().GetBool(ORVSolidEffect::TextureAlphaFlagID);
}
void ORVSolidEffectInstance::TextureAlphaFlag(bool on) {
    Values().AsBool(ORVSolidEffect::TextureAlphaFlagID, on);
}
ORVSolidEffect::TextureBlendMode ORVSolidEffectInstance::TextureBlendMode() const {
    return ORVSolidEffect::TextureBlendMode(Values().GetInt(ORVSolidEffect::TextureBlendModeID));
}
void ORVSolidEffectInstance::TextureBlendMode(ORVSolidEffect::TextureBlendMode mode) {
    Values().AsInt(ORVSolidEffect::TextureBlendModeID, int(mode));
}
bool ORVSolidEffectInstance::UseDrawOrderZ() const {
    return Values().GetBool(ORVSolidEffect::UseDrawOrderZID);
}
void ORVSolidEffectInstance::UseDrawOrderZ(bool on) {
    Values().AsBool(ORVSolidEffect::UseDrawOrderZID, on);
}
bool ORVSolidEffectInstance::InstancedFlag() const {
    return Values().GetBool(ORVSolidEffect::InstancedFlagID);
}
void ORVSolidEffectInstance::InstancedFlag(bool on) {
    Values().AsBool(ORVSolidEffect::InstancedFlagID, on);
}
float ORVSolidEffectInstance::InstanceFadeEnd() const {
    return Values().GetFloat(ORVSolidEffect::InstanceFadeEndID);
}
// Negative distances and NaN fail the comparison and leave the old value in place.
void ORVSolidEffectInstance::InstanceFadeEnd(float distance) {
    if (distance >= 0)
        Values().AsFloat(ORVSolidEffect::InstanceFadeEndID, distance);
}

// A texture alone does not make the material transparent; its alpha flag must be on as well. At
// opacity 0.5 the result is true with or without a texture.
bool ORVSolidEffectInstance::IsTransparent(const vd::ADrawContext&) const {
    return Opacity() < 1.0f || (Texture() && TextureAlphaFlag());
}

// Builds the key from the texture, the draw-order and instancing flags and, given a context, its
// alpha test and transparency mode. A textured, instanced shape under weighted average gets
// KeyTexture | KeyInstanced | KeyWeightedAverage, plus KeyAlphaTest while alpha testing is on.
std::uint32_t ORVSolidEffectInstance::ComputeSpecializationKey(const vd::ADrawContext* ctx) const {
    if (!Values().IsDirty()) {
        if (!ctx)
            return m_key;
        // The transparency mode belongs to the scheme, so it can change while the values stay
        // clean. The kept key is therefore reused only if its transparency bits match those of the
        // context.
        const std::uint32_t mask = ORVSolidEffect::KeyWeightedAverage |
                                   ORVSolidEffect::KeyDepthPeelingInit |
                                   ORVSolidEffect::KeyDepthPeelingPeel;
        if ((m_key & mask) == TransparencyBits(*ctx))
            return m_key;
    }
    std::uint32_t key = Texture() ? std::uint32_t(ORVSolidEffect::KeyTexture) : 0u;
    if (ctx) {
        if (ctx->AlphaTestEnabled())
            key |= ORVSolidEffect::KeyAlphaTest;
        key |= TransparencyBits(*ctx);
    }
    if (UseDrawOrderZ())
        key |= ORVSolidEffect::KeyDrawOrderZ;
    if (InstancedFlag())
        key |= ORVSolidEffect::KeyInstanced;
    return key;
}

// Copies just the values that were set, so the others remain unset in the clone. Returns null if
// the effect makes instances of another class. A new value parameter has to be added here, or
// clones will lose it.
Vesk::Objects::IBaseInterface* ORVSolidEffectInstance::Clone() const {
    auto* copy = specialized_effect::NewInstanceLike<ORVSolidEffectInstance>(*this);
    if (!copy)
        return nullptr;
    const vd::ParameterValues& v = Values();
    if (v.HasValue(ORVSolidEffect::ColorID))
        copy->Color(Color());
    if (v.HasValue(ORVSolidEffect::OpacityID))
        copy->Opacity(Opacity());
    if (v.HasValue(ORVSolidEffect::TextureID))
        copy->Texture(Texture());
    if (v.HasValue(ORVSolidEffect::TextureAlphaFlagID))
        copy->TextureAlphaFlag(TextureAlphaFlag());
    if (v.HasValue(ORVSolidEffect::TextureBlendModeID))
        copy->TextureBlendMode(TextureBlendMode());
    // The draw-order flag belongs to the drawing that set it, not to the material: clones
    // start without it.
    if (v.HasValue(ORVSolidEffect::InstancedFlagID))
        copy->InstancedFlag(InstancedFlag());
    if (v.HasValue(ORVSolidEffect::InstanceFadeEndID))
        copy->InstanceFadeEnd(InstanceFadeEnd());
    return FinishClone(copy);
}

} // namespace orv
