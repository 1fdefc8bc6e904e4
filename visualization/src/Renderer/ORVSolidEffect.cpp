#include "svvisual/Renderer/ORVSolidEffect.h"

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/GraphicScheme.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
namespace vd = Vesk::Devices;

namespace {

std::atomic<int> g_effects{0};
std::atomic<int> g_instances{0};

const std::string kMacros[] = {"TEXTURE",          "DRAW_ORDER_Z",       "OUTPUT_DEPTH",
                               "WEIGHTED_AVERAGE", "DEPTH_PEELING_INIT", "DEPTH_PEELING_PEEL",
                               "ALPHA_TEST",       "INSTANCED"};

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

bool InUnit(float v) {
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

bool InUnit(const Vesk::vec3<float>& c) {
    return InUnit(c.x) && InUnit(c.y) && InUnit(c.z);
}

std::uint32_t TransparencyBits(const vd::ADrawContext& ctx) {
    const vd::GraphicScheme* scheme = ctx.ActiveGraphicScheme();
    switch (scheme ? scheme->TransparencyMode() : 0) {
    case 1:
        return ORVSolidEffect::KeyWeightedAverage;
    case 2:
        return ORVSolidEffect::KeyDepthPeelingInit;
    case 3:
        return ORVSolidEffect::KeyDepthPeelingPeel;
    default:
        return 0;
    }
}

std::wstring SolidFile(const vd::AVirtualDevice* device) {
    static const Intern dx9(L"VirtualDeviceDx9"), dx10(L"VirtualDeviceDx10");
    if (!device)
        return std::wstring();
    const Intern api(device->APIName());
    if (api == dx9)
        return L"SV_Solid9.fx";
    if (api == dx10)
        return L"SV_Solid10.fx";
    return std::wstring();
}

} // namespace

ORVSolidEffect::ORVSolidEffect(vd::AVirtualDevice* device, bool outputDepth)
    : ORVSpecializedEffect(device, Intern(L"ORVSolidEffect")),
      m_outputDepthBits(outputDepth ? std::uint32_t(KeyOutputDepth) : 0u) {
    ++g_effects;
    m_table.reset(
        new SpecializedEffectTable(device, SolidFile(device), kMacros, 8, VariantNames(), vCount));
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

AutoPtr<vd::AVertexFormat>
ORVSolidEffect::RequiredVertexFormat(const vd::EffectInstance* instance) const {
    if (!instance) {
        if (m_current)
            return m_current->effect->RequiredVertexFormat(nullptr);
        instance = const_cast<ORVSolidEffect*>(this)->DefaultInstance();
    }
    const auto* solid = dynamic_cast<const ORVSolidEffectInstance*>(instance);
    if (!solid)
        return {};
    std::uint32_t key =
        solid->Values().IsDirty() ? solid->ComputeSpecializationKey(nullptr) : solid->CachedKey();
    key |= m_outputDepthBits;
    const SpecializedEffect* variant =
        m_current && m_current->key == key ? m_current : m_table->Acquire(key);
    if (!variant) {
        // No silent failure: the caller learns why it gets no format.
        Vesk::Objects::ObjModel::Warning(L"Failed to update effect.", m_table->EffectFile());
        return {};
    }
    return variant->effect->RequiredVertexFormat(nullptr);
}

void ORVSolidEffect::Update(vd::ADrawContext& ctx, const vd::EffectInstance* instance) {
    vd::ARenderEffect::Update(ctx, instance);
    const auto* solid = dynamic_cast<const ORVSolidEffectInstance*>(instance);
    if (!solid)
        return;
    const std::uint32_t key = solid->ComputeSpecializationKey(&ctx) | m_outputDepthBits;
    if (key != solid->m_key) {
        solid->m_key = key;
        if (solid->EffectData())
            solid->EffectData(nullptr);
    }
    if (!m_current || m_current->key != key) {
        if (m_current)
            m_current->effect->Terminate();
        m_current = m_table->Acquire(key);
        if (!m_current) {
            Vesk::Objects::ObjModel::Warning(L"Failed to update effect.");
            return;
        }
        m_current->effect->Activate(ctx, true);
    }
    bool force = false;
    auto* nested = dynamic_cast<vd::NestedEffectData*>(solid->EffectData());
    if (!nested || !nested->Instance() || nested->Instance()->Effect() != m_current->effect.Get()) {
        nested = new vd::NestedEffectData(m_current->effect->NewInstance());
        solid->EffectData(nested);
        force = true;
    }
    if (solid->Values().IsDirty() || force) {
        TranslateValues(*solid, *nested->Instance(), force);
        solid->Values().MarkClean();
    }
    m_current->effect->Update(ctx, nested->Instance());
}

void ORVSolidEffect::TranslateValues(const vd::EffectInstance& source, vd::EffectInstance& nested,
                                     bool force) const {
    const std::vector<std::int32_t>& idx = m_current->parameterIndices;
    const vd::ParameterValues& from = source.Values();
    vd::ParameterValues& to = nested.Values();
    auto due = [&](int i) { return force || from.IsDirty(i); };
    auto at = [&](int v) { return idx.empty() ? -1 : idx[size_t(v)]; };
    if (due(ColorID) && at(vColor) >= 0)
        to.AsFloat3(at(vColor), from.GetFloat3(ColorID));
    if (due(OpacityID) && at(vOpacity) >= 0)
        to.AsFloat(at(vOpacity), from.GetFloat(OpacityID));
    if ((m_current->key & KeyInstanced) && due(InstanceFadeEndID)) {
        const float end = from.GetFloat(InstanceFadeEndID);
        if (at(vInstanceFadeEnd) >= 0)
            to.AsFloat(at(vInstanceFadeEnd), end);
        if (at(vInstanceFadeStart) >= 0)
            to.AsFloat(at(vInstanceFadeStart),
                       end * ORVBasicMaterialEffectInstance::InstanceFadeStartShare);
    }
    if (!(m_current->key & KeyTexture))
        return;
    vd::TextureInstance* tex = from.GetTexture(TextureID);
    if (due(TextureID) || (tex && tex->IsDirty())) {
        if (at(vTexture) >= 0)
            to.AsTexture(at(vTexture), tex);
        if (at(vSampler) >= 0)
            to.AsSampler(at(vSampler), tex ? tex->SamplerState().Get() : nullptr);
        if (at(vTransform) >= 0)
            to.AsMatrix(at(vTransform), tex ? tex->Transform() : Vesk::mat4<float>());
        if (at(vFlag) >= 0)
            to.AsBool(at(vFlag), tex != nullptr);
    }
    if (tex)
        tex->MarkClean();
    if (due(TextureAlphaFlagID) && at(vAlphaFlag) >= 0)
        to.AsBool(at(vAlphaFlag), from.GetBool(TextureAlphaFlagID));
    if (due(TextureBlendModeID) && at(vDecal) >= 0)
        to.AsBool(at(vDecal), from.GetInt(TextureBlendModeID) == Decal);
}

// ---- instance ----

ORVSolidEffectInstance::ORVSolidEffectInstance(vd::IRenderEffect* effect, int number)
    : vd::EffectInstance(effect, number) {
    ++g_instances;
}

ORVSolidEffectInstance::ORVSolidEffectInstance(const ORVSolidEffectInstance& o)
    : vd::EffectInstance(o), m_key(o.m_key) {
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
void ORVSolidEffectInstance::Color(const Vesk::vec3<float>& c) {
    if (InUnit(c))
        Values().AsFloat3(ORVSolidEffect::ColorID, c);
}
float ORVSolidEffectInstance::Opacity() const {
    return Values().GetFloat(ORVSolidEffect::OpacityID);
}
void ORVSolidEffectInstance::Opacity(float o) {
    if (InUnit(o))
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
void ORVSolidEffectInstance::InstanceFadeEnd(float distance) {
    if (distance >= 0)
        Values().AsFloat(ORVSolidEffect::InstanceFadeEndID, distance);
}

bool ORVSolidEffectInstance::IsTransparent(const vd::ADrawContext&) const {
    return Opacity() < 1.0f || (Texture() && TextureAlphaFlag());
}

std::uint32_t ORVSolidEffectInstance::ComputeSpecializationKey(const vd::ADrawContext* ctx) const {
    if (!Values().IsDirty()) {
        if (!ctx)
            return m_key;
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

Vesk::Objects::IBaseInterface* ORVSolidEffectInstance::Clone() const {
    vd::IRenderEffect* effect = Effect();
    vd::EffectInstance* made = effect ? effect->NewInstance() : nullptr;
    auto* copy = dynamic_cast<ORVSolidEffectInstance*>(made);
    if (!copy) {
        delete made;
        return nullptr;
    }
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
    copy->IsTransparent(TransparencyFlag());
    if (EffectData())
        copy->EffectData(EffectData()->Clone());
    return static_cast<vd::EffectInstance*>(copy);
}

} // namespace orv
