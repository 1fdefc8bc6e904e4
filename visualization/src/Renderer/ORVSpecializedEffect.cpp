/*
 * Forwards drawing to one of several variants of an effect, chosen by a key that the derived class
 * computes. Update does the choosing: it gets the key, switches variants if needed, makes sure the
 * instance has nested data for that variant and passes on changed values. The pass methods then
 * work on the variant Update left in m_current, so Update has to come before them.
 */
#include "svvisual/Renderer/ORVSpecializedEffect.h"

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"

namespace orv {

namespace vd = Vesk::Devices;

ORVSpecializedEffect::ORVSpecializedEffect(vd::AVirtualDevice* device,
                                           const Vesk::Objects::Intern& name)
    : vd::ARenderEffect(device, name) {}

ORVSpecializedEffect::~ORVSpecializedEffect() = default;

const std::wstring& ORVSpecializedEffect::EffectFile() const {
    return m_table->EffectFile();
}

// A repeated call does nothing. The variant is activated after the base, and Terminate goes in the
// reverse order.
bool ORVSpecializedEffect::Activate(vd::ADrawContext& ctx, bool flag) {
    if (IsActivated())
        return true;
    vd::ARenderEffect::Activate(ctx, flag);
    if (m_current)
        m_current->effect->Activate(ctx, true);
    return true;
}

void ORVSpecializedEffect::Terminate() {
    if (m_current)
        m_current->effect->Terminate();
    vd::ARenderEffect::Terminate();
}

// Without a variant, as after a failed Update, the count is 0 and there is nothing to draw.
unsigned ORVSpecializedEffect::GetPassCount(const vd::ADrawContext& ctx) const {
    vd::ARenderEffect::GetPassCount(ctx);
    return m_current ? m_current->effect->GetPassCount(ctx) : 0;
}

bool ORVSpecializedEffect::ActivatePass(vd::ADrawContext& ctx, unsigned pass) {
    vd::ARenderEffect::ActivatePass(ctx, pass);
    return m_current && m_current->effect->ActivatePass(ctx, pass);
}

void ORVSpecializedEffect::PassesFinished(vd::ADrawContext& ctx) {
    if (m_current)
        m_current->effect->PassesFinished(ctx);
}

// Works outside a draw and leaves m_current as it is. A null instance means the current variant's
// format or, before there is one, that of the default instance. The result is empty for a foreign
// instance or a variant that cannot be acquired.
Vesk::Objects::AutoPtr<vd::AVertexFormat>
ORVSpecializedEffect::RequiredVertexFormat(const vd::EffectInstance* instance) const {
    if (!instance) {
        if (m_current)
            return m_current->effect->RequiredVertexFormat(nullptr);
        instance = const_cast<ORVSpecializedEffect*>(this)->DefaultInstance();
    }
    const ORVSpecializedEffectInstance* own = OwnInstance(instance);
    if (!own)
        return {};
    const std::uint32_t key = FormatKey(*own);
    const SpecializedEffect* variant =
        m_current && m_current->key == key ? m_current : m_table->Acquire(key);
    if (!variant) {
        // No silent failure: the caller learns why it gets no format.
        Vesk::Objects::ObjModel::Warning(L"Failed to update effect.", m_table->EffectFile());
        return {};
    }
    return variant->effect->RequiredVertexFormat(nullptr);
}

void ORVSpecializedEffect::Update(vd::ADrawContext& ctx, const vd::EffectInstance* instance) {
    vd::ARenderEffect::Update(ctx, instance);
    const ORVSpecializedEffectInstance* own = OwnInstance(instance);
    if (!own)
        return;
    const std::uint32_t key = DrawKey(ctx, *own);
    // Nested data made for the old key belongs to another variant, so it is dropped and made anew
    // below.
    if (key != own->m_key) {
        own->m_key = key;
        if (own->EffectData())
            own->EffectData(nullptr);
    }
    // The current variant is shared by the instances of this effect. Two drawn in a row with equal
    // keys cause no Terminate and Activate between them.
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
    // The variant's own instance, made anew for a new key or for data of another variant.
    bool force = false;
    auto* nested = dynamic_cast<vd::NestedEffectData*>(own->EffectData());
    if (!nested || !nested->Instance() || nested->Instance()->Effect() != m_current->effect.Get()) {
        nested = new vd::NestedEffectData(m_current->effect->NewInstance());
        own->EffectData(nested);
        force = true;
    }
    // A new nested instance has received none of the values yet, so force copies them even when
    // the source is clean. Marking clean comes last, since TranslateValues reads the dirty marks.
    if (own->Values().IsDirty() || force) {
        TranslateValues(*own, *nested->Instance(), force);
        own->Values().MarkClean();
    }
    m_current->effect->Update(ctx, nested->Instance());
}

// Needs a current variant. A name outside the table, negative ones included because the cast makes
// them huge, gives -1, which callers take as "no such parameter".
int ORVSpecializedEffect::VariantIndex(int name) const {
    const std::vector<std::int32_t>& idx = m_current->parameterIndices;
    return size_t(name) < idx.size() ? idx[size_t(name)] : -1;
}

// A null texture is passed on too, with a null sampler and a default matrix, so that nothing of
// the previous texture stays in the variant.
void ORVSpecializedEffect::TranslateTexture(vd::ParameterValues& to, vd::TextureInstance* tex,
                                            int textureName, int samplerName,
                                            int transformName) const {
    if (VariantIndex(textureName) >= 0)
        to.AsTexture(VariantIndex(textureName), tex);
    if (VariantIndex(samplerName) >= 0)
        to.AsSampler(VariantIndex(samplerName), tex ? tex->SamplerState().Get() : nullptr);
    if (VariantIndex(transformName) >= 0)
        to.AsMatrix(VariantIndex(transformName), tex ? tex->Transform() : Vesk::mat4<float>());
}

// The user sets just the end distance; the start is always the fixed share InstanceFadeStartShare
// of it.
void ORVSpecializedEffect::TranslateInstanceFade(const vd::ParameterValues& from,
                                                 vd::ParameterValues& to, int endID, int endName,
                                                 int startName) const {
    const float end = from.GetFloat(endID);
    if (VariantIndex(endName) >= 0)
        to.AsFloat(VariantIndex(endName), end);
    if (VariantIndex(startName) >= 0)
        to.AsFloat(VariantIndex(startName),
                   end * ORVSpecializedEffectInstance::InstanceFadeStartShare);
}

// ---- instance ----

ORVSpecializedEffectInstance::ORVSpecializedEffectInstance(vd::IRenderEffect* effect, int number)
    : vd::EffectInstance(effect, number) {}

ORVSpecializedEffectInstance::ORVSpecializedEffectInstance(const ORVSpecializedEffectInstance& o)
    : vd::EffectInstance(o), m_key(o.m_key) {}

// The last step of the derived Clone methods. The nested data is cloned rather than shared, so the
// two instances do not write into the same one.
Vesk::Objects::IBaseInterface*
ORVSpecializedEffectInstance::FinishClone(ORVSpecializedEffectInstance* copy) const {
    copy->IsTransparent(TransparencyFlag());
    if (EffectData())
        copy->EffectData(EffectData()->Clone());
    return static_cast<vd::EffectInstance*>(copy);
}

} // namespace orv
