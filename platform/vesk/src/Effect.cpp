/*
 * Provides the base behaviour of effects and the instances that carry their parameter values. An
 * effect declares parameters through the Add methods and then maps its texture slots to parameter
 * indices; an instance looks parameters up by name, stores its own values and hands itself to the
 * effect in Apply. Instances normally hold a counted reference to their effect, except the default
 * instance, which the effect itself owns.
 */
#include "Vesk/Effect.h"

#include <cstring>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::Intern;
using Objects::ObjModel;

// ---- render effect ----

ARenderEffect::ARenderEffect(AVirtualDevice* device, const Intern& name)
    : m_link(device ? device->Link() : nullptr), m_name(name), m_params(new AParameterSet) {}

ARenderEffect::~ARenderEffect() = default;

AutoPtr<AVertexFormat> ARenderEffect::RequiredVertexFormat(const EffectInstance*) const {
    return m_format;
}

EffectInstance* ARenderEffect::NewInstance() {
    return new EffectInstance(this, NextInstanceNumber());
}

// EffectInstance::Apply calls this before each Update, so it runs again while the effect is
// already active. The flag stays set until Terminate clears it, which the draw context calls when
// it switches effects.
bool ARenderEffect::Activate(ADrawContext&, bool) {
    if (m_activated)
        return true;
    m_activated = true;
    return true;
}

void ARenderEffect::Terminate() {
    m_activated = false;
}

void ARenderEffect::Update(ADrawContext&, const EffectInstance*) {}

// With this count and the ActivatePass below, an effect that overrides neither has its mesh drawn
// exactly once by ADrawContext::DrawGeometry.
unsigned ARenderEffect::GetPassCount(const ADrawContext&) const {
    return 1;
}

bool ARenderEffect::ActivatePass(ADrawContext&, unsigned) {
    return true;
}

void ARenderEffect::PassesFinished(ADrawContext&) {}

LightSetList* ARenderEffect::CreateLightSets(GraphicScheme*) {
    return nullptr;
}

// Translates a texture slot into a parameter index, or -1 past the last slot. The answer is only
// as fresh as the last InitializeTextureIndexMap call.
int ARenderEffect::TextureIndex(unsigned i) const {
    return i < m_textures.size() ? m_textures[i] : -1;
}

EffectInstance* ARenderEffect::DefaultInstance() {
    if (!m_default) {
        m_default = NewInstance();
        // The effect owns this instance, and a new instance counts a reference on the effect.
        // Without weakening, the two would keep each other alive for good. If NewInstance gives
        // null, the next call tries again.
        if (m_default)
            m_default->WeakenEffectReference();
    }
    return m_default.Get();
}

// The device is reached through its link at each call instead of being stored, and the result is
// null for an effect made without a device, so callers must check it.
AVirtualDevice* ARenderEffect::VirtualDevice() const {
    return m_link ? m_link->device.load() : nullptr;
}

int ARenderEffect::AddParameter(const AutoPtr<AParameter>& p, const ParameterValue& initial) {
    return m_params->Add(p, initial);
}

int ARenderEffect::AddFloat(const Intern& name, float value, float minimum, float maximum,
                            float step) {
    return AddParameter(new AParameter(name, value, minimum, maximum, step, true, false));
}

int ARenderEffect::AddColor(const Intern& name, const vec3<float>& value) {
    ParameterValue v;
    v.type = AParameter::colorParam;
    v.f[0] = value.x;
    v.f[1] = value.y;
    v.f[2] = value.z;
    return AddParameter(new AParameter(name, AParameter::colorParam), v);
}

int ARenderEffect::AddVector(const Intern& name, AParameter::EType type, const float* values) {
    ParameterValue v;
    v.type = type;
    // Types other than float2Param and float4Param copy three floats, so values must point to at
    // least 2, 4 or 3 floats to match the type.
    unsigned n = type == AParameter::float2Param ? 2 : type == AParameter::float4Param ? 4 : 3;
    std::memcpy(v.f, values, n * sizeof(float));
    return AddParameter(new AParameter(name, type), v);
}

int ARenderEffect::AddBool(const Intern& name, bool value) {
    ParameterValue v;
    v.type = AParameter::boolParam;
    v.i = value ? 1 : 0;
    return AddParameter(new AParameter(name, AParameter::boolParam), v);
}

int ARenderEffect::AddInt(const Intern& name, int value) {
    ParameterValue v;
    v.type = AParameter::intParam;
    v.i = value;
    return AddParameter(new AParameter(name, AParameter::intParam), v);
}

int ARenderEffect::AddMatrix(const Intern& name, const mat4<float>& value) {
    ParameterValue v;
    v.type = AParameter::matrixParam;
    // The length comes from the destination array, so the matrix data must be at least as large as
    // v.f.
    std::memcpy(v.f, value.Data(), sizeof v.f);
    return AddParameter(new AParameter(name, AParameter::matrixParam), v);
}

int ARenderEffect::AddTexture(const Intern& name, AParameter::EType type) {
    return AddParameter(new AParameter(name, type));
}

// Call this after the last parameter has been added; it rebuilds the map from scratch, so calling
// it again is harmless. With parameters float, texture, colour, texture, the map becomes {1, 3}:
// slot 1 is parameter 3 and slot 2 does not exist.
void ARenderEffect::InitializeTextureIndexMap() {
    m_textures.clear();
    for (unsigned i = 0; i < m_params->Count(); ++i)
        if (m_params->Parameter(i)->IsTexture())
            m_textures.push_back(int(i));
}

// ---- effect data ----

NestedEffectData::NestedEffectData(EffectInstance* instance) : m_instance(instance) {}

// Copies the nested instance as well, so changing values in the clone does not reach the original.
// Data without an instance clones to data without one.
AEffectData* NestedEffectData::Clone() const {
    EffectInstance* copy =
        m_instance ? dynamic_cast<EffectInstance*>(m_instance->Clone()) : nullptr;
    return new NestedEffectData(copy);
}

// ---- instance ----

EffectInstance::EffectInstance(IRenderEffect* effect, int number)
    : m_effect(effect), m_number(number),
      m_values(AutoPtr<AParameterSet>(effect ? effect->Parameters() : nullptr)) {
    // The count is kept by hand because WeakenEffectReference must be able to give it up while
    // m_effect stays usable.
    if (m_effect)
        m_effect->AddRef();
}

// The copy keeps the number and values of the original but gets its own clone of the data.
// m_countsEffect is deliberately absent from the list: a copy of a weakened default instance takes
// its own reference below and must not inherit the weakened state.
EffectInstance::EffectInstance(const EffectInstance& o)
    : Objects::IBaseInterface(o), Objects::IClone(o), m_effect(o.m_effect), m_number(o.m_number),
      m_values(o.m_values), m_data(o.m_data ? o.m_data->Clone() : nullptr),
      m_transparent(o.m_transparent) {
    if (m_effect)
        m_effect->AddRef();
}

// A weakened instance has already returned its reference, so releasing here again would drop one
// that belongs to somebody else.
EffectInstance::~EffectInstance() {
    if (m_effect && m_countsEffect)
        m_effect->ReleaseRef();
}

// After this call the instance no longer keeps its effect alive, so the effect must outlive it.
// Repeated calls do nothing.
void EffectInstance::WeakenEffectReference() {
    if (m_effect && m_countsEffect) {
        // Cleared before the release: should that release destroy the effect and this instance
        // with it, the destructor must not release a second time.
        m_countsEffect = false;
        m_effect->ReleaseRef();
    }
}

int EffectInstance::ParameterIndex(const Intern& name) const {
    return m_values.IndexOf(name);
}

namespace {
// Shared by the setters below. An unknown name gives a warning and a negative index, which each
// setter turns into false before the index can reach m_values.
int Lookup(const EffectInstance& inst, const Intern& name) {
    int i = inst.ParameterIndex(name);
    if (i < 0)
        ObjModel::Warning(L"effect parameter does not exist", name.Str());
    return i;
}
} // namespace

bool EffectInstance::SetFloat(const Intern& name, float v) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsFloat(i, v);
}
bool EffectInstance::SetFloat2(const Intern& name, const vec2<float>& v) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsFloat2(i, v);
}
bool EffectInstance::SetFloat3(const Intern& name, const vec3<float>& v) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsFloat3(i, v);
}
bool EffectInstance::SetFloat4(const Intern& name, const vec4<float>& v) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsFloat4(i, v);
}
bool EffectInstance::SetMatrix(const Intern& name, const mat4<float>& m) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsMatrix(i, m);
}
bool EffectInstance::SetBool(const Intern& name, bool v) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsBool(i, v);
}
bool EffectInstance::SetInt(const Intern& name, int v) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsInt(i, v);
}
bool EffectInstance::SetTexture(const Intern& name, TextureInstance* t) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsTexture(i, t);
}
bool EffectInstance::SetRaster(const Intern& name, IBaseRaster* raster) {
    int i = Lookup(*this, name);
    if (i < 0)
        return false;
    // Wraps the raster in a new texture instance, made only once the name is known to exist. A
    // null raster stores a null texture.
    AutoPtr<TextureInstance> t;
    if (raster)
        t = new TextureInstance(AutoPtr<IBaseRaster>(raster));
    return m_values.AsTexture(i, t.Get());
}
bool EffectInstance::SetSampler(const Intern& name, ASamplerState* s) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsSampler(i, s);
}
bool EffectInstance::SetObject(const Intern& name, Objects::IBaseInterface* o) {
    int i = Lookup(*this, name);
    return i >= 0 && m_values.AsObject(i, o);
}

bool EffectInstance::IsTransparent(const ADrawContext&) const {
    return m_transparent;
}

unsigned EffectInstance::TextureCount() const {
    return m_effect ? m_effect->TextureCount() : 0;
}

// Goes from slot to parameter index through the effect, then from index to this instance's own
// value, so instances of one effect can show different textures in the same slot.
TextureInstance* EffectInstance::Texture(unsigned i) const {
    if (!m_effect)
        return nullptr;
    int index = m_effect->TextureIndex(i);
    return index < 0 ? nullptr : m_values.GetTexture(index);
}

AutoPtr<AVertexFormat> EffectInstance::RequiredVertexFormat() const {
    return m_effect ? m_effect->RequiredVertexFormat(this) : AutoPtr<AVertexFormat>();
}

void EffectInstance::Apply(ADrawContext& ctx) const {
    if (!m_effect)
        return;
    // Activation comes first, so that Update can rely on an active effect when it passes on this
    // instance's values.
    m_effect->Activate(ctx, false);
    m_effect->Update(ctx, this);
}

Objects::IBaseInterface* EffectInstance::Clone() const {
    return new EffectInstance(*this);
}

// The pointer returned for this name is that of the EffectInstance itself, so it must be cast back
// to that type and not to one of its bases.
void* EffectInstance::GetInterface(const Intern& name) {
    static const Intern self(L"EffectInstance");
    return name == self ? this : Objects::IBaseInterface::GetInterface(name);
}

const Intern& EffectInstance::ClassName() const {
    static const Intern n(L"EffectInstance");
    return n;
}

} // namespace Devices
} // namespace Vesk
