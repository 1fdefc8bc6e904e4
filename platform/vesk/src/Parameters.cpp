/*
 * Describes effect parameters and holds their values. An AParameterSet lists the parameters with
 * their initial values and finds them by name; a ParameterValues object refers to such a set and
 * keeps its own values and dirty flags by the same index. The typed setters pack their argument
 * into a ParameterValue and pass it to Store, which checks index and type; the getters go through
 * Value, which falls back to the initial value. A set may gain parameters after its values objects
 * exist, so the value arrays can be shorter than the set.
 */
#include "Vesk/Parameters.h"

#include <cstring>

#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::Intern;
using Objects::ObjModel;
using T = AParameter::EType;

namespace {

// Which parameter types a setter of kind k may write.
bool Accepts(T param, T k) {
    if (param == k)
        return true;
    // The extra matches work one way, from setter kind to parameter type. For example, AsFloat3
    // may write a colorParam, but AsFloat4 may not, since its kind admits colorAlphaParam instead.
    switch (k) {
    case T::float3Param:
        return param == T::colorParam;
    case T::float4Param:
        return param == T::colorAlphaParam;
    case T::matrixParam:
        return param == T::colMatrixParam;
    case T::intParam:
        return param == T::enumParam || param == T::longLongParam;
    // AsTexture passes texture2Param whatever the texture's shape, so this kind has to cover all
    // the texture types.
    case T::texture2Param:
        return AParameter::IsTextureType(param) || param == T::targetParam;
    case T::objectParam:
        return param == T::countedObjectParam || param == T::structParam ||
               param == T::cameraParam || param == T::lightingParam || param == T::worldParam ||
               param == T::stateSetterParam || param == T::effectInstanceParam ||
               param == T::effectInstanceArrayParam || param == T::targetParam;
    case T::stringArrayParam:
        return param == T::stringParam;
    default:
        return false;
    }
}

// Gives Value and Initial something to refer to when there is no entry, since they return
// references.
const ParameterValue& NoValue() {
    static const ParameterValue v;
    return v;
}

} // namespace

AParameter::AParameter(const Intern& name, EType type, uint32_t flags)
    : m_name(name), m_type(type), m_flags(flags) {}

// Packs flag1 into bit 0 and flag2 into bit 1, so false and true give 2. The range is only
// recorded here; Store does not clamp values to it.
AParameter::AParameter(const Intern& name, float value, float minimum, float maximum, float step,
                       bool flag1, bool flag2)
    : m_name(name), m_type(floatParam), m_flags((flag1 ? 1u : 0u) | (flag2 ? 2u : 0u)),
      m_hasRange(true), m_initial(value), m_min(minimum), m_max(maximum), m_step(step) {}

bool AParameter::IsTextureType(EType t) {
    return t == texture1Param || t == texture2Param || t == texture3Param || t == textureCubeParam;
}

bool AParameter::IsTexture() const {
    return IsTextureType(m_type) || m_type == targetParam;
}

// ---- set ----

int AParameterSet::Add(const AutoPtr<AParameter>& p, const ParameterValue& initial) {
    if (!p)
        return -1;
    auto it = m_index.find(p->Name());
    // A name already in the set keeps its first parameter and initial value; the new ones are
    // dropped and the old index is returned.
    if (it != m_index.end())
        return it->second;
    // The index is the size before the push. m_params and m_initial must grow together, because
    // one index serves both.
    int index = int(m_params.size());
    m_params.push_back(p);
    ParameterValue v = initial;
    // A ranged float added without an initial value starts from the value given to its
    // constructor.
    if (v.Empty() && p->Type() == AParameter::floatParam && p->HasRange()) {
        v.type = AParameter::floatParam;
        v.f[0] = p->InitialFloat();
    }
    m_initial.push_back(v);
    m_index.emplace(p->Name(), index);
    return index;
}

// The -1 for an unknown name can go straight to a setter, which warns and returns false, or to a
// getter, which reads the shared empty value.
int AParameterSet::IndexOf(const Intern& name) const {
    auto it = m_index.find(name);
    return it == m_index.end() ? -1 : it->second;
}

const ParameterValue& AParameterSet::Initial(unsigned i) const {
    return i < m_initial.size() ? m_initial[i] : NoValue();
}

void AParameterSet::SetInitial(unsigned i, const ParameterValue& v) {
    if (i < m_initial.size())
        m_initial[i] = v;
}

// Writes at most count borrowed pointers and returns how many were written: with room for 8 and 3
// parameters in the set, the result is 3.
unsigned AParameterSet::ToArray(AParameter** out, unsigned count) const {
    unsigned n = 0;
    for (; n < count && n < m_params.size(); ++n)
        out[n] = m_params[n].Get();
    return n;
}

// ---- values ----

ParameterValues::ParameterValues(const AutoPtr<AParameterSet>& set)
    : m_set(set), m_values(set ? set->Count() : 0), m_dirty(set ? set->Count() : 0, 0) {}

// Every typed setter ends here. A refused value leaves the stored values and dirty flags as they
// were, apart from possible growth of the arrays.
bool ParameterValues::Store(int i, T kind, const ParameterValue& v) {
    // The set may have grown since these values were made (parameters of an
    // effect are added before its instances exist; stages add arguments late).
    if (m_set && i >= 0 && unsigned(i) < m_set->Count() && unsigned(i) >= m_values.size()) {
        m_values.resize(m_set->Count());
        m_dirty.resize(m_set->Count(), 0);
    }
    // This also catches a missing set, for which the constructor made no values, so m_set can be
    // dereferenced below.
    if (i < 0 || unsigned(i) >= m_values.size()) {
        ObjModel::Warning(L"effect parameter index out of range", std::to_wstring(i));
        return false;
    }
    AParameter* p = m_set->Parameter(unsigned(i));
    if (!Accepts(p->Type(), kind)) {
        ObjModel::Warning(L"value of the wrong type for parameter", p->Name().Str());
        return false;
    }
    m_values[i] = v;
    // The setters leave the type unset, and the parameter's declared type is recorded rather than
    // the setter's kind: AsInt on an enumParam stores enumParam.
    m_values[i].type = p->Type();
    m_dirty[i] = 1;
    m_anyDirty = true;
    return true;
}

bool ParameterValues::AsFloat(int i, float v) {
    ParameterValue pv;
    pv.f[0] = v;
    return Store(i, T::floatParam, pv);
}
bool ParameterValues::AsFloat2(int i, const vec2<float>& v) {
    ParameterValue pv;
    pv.f[0] = v.x;
    pv.f[1] = v.y;
    return Store(i, T::float2Param, pv);
}
bool ParameterValues::AsFloat3(int i, const vec3<float>& v) {
    ParameterValue pv;
    pv.f[0] = v.x;
    pv.f[1] = v.y;
    pv.f[2] = v.z;
    return Store(i, T::float3Param, pv);
}
bool ParameterValues::AsFloat4(int i, const vec4<float>& v) {
    ParameterValue pv;
    pv.f[0] = v.x;
    pv.f[1] = v.y;
    pv.f[2] = v.z;
    pv.f[3] = v.w;
    return Store(i, T::float4Param, pv);
}
bool ParameterValues::AsMatrix(int i, const mat4<float>& m) {
    ParameterValue pv;
    // Copies the matrix's raw elements in their own memory order; GetMatrix copies them back the
    // same way, so the two must change together.
    std::memcpy(pv.f, m.Data(), sizeof pv.f);
    return Store(i, T::matrixParam, pv);
}
bool ParameterValues::AsBool(int i, bool v) {
    ParameterValue pv;
    pv.i = v ? 1 : 0;
    return Store(i, T::boolParam, pv);
}
bool ParameterValues::AsInt(int i, int v) {
    ParameterValue pv;
    pv.i = v;
    return Store(i, T::intParam, pv);
}
bool ParameterValues::AsTexture(int i, TextureInstance* t) {
    ParameterValue pv;
    pv.object = t;
    return Store(i, T::texture2Param, pv);
}
bool ParameterValues::AsSampler(int i, ASamplerState* s) {
    ParameterValue pv;
    pv.object = s;
    return Store(i, T::samplerParam, pv);
}
bool ParameterValues::AsObject(int i, Objects::IBaseInterface* o) {
    ParameterValue pv;
    pv.object = o;
    return Store(i, T::objectParam, pv);
}
bool ParameterValues::AsStrings(int i, const std::vector<std::wstring>& s) {
    ParameterValue pv;
    // The strings are copied into a new object, so later changes to the caller's vector do not
    // reach the parameter.
    pv.object = new StringArray(s);
    return Store(i, T::stringArrayParam, pv);
}

// Picks the instance's own value first, then the set's initial one. Do not keep the reference
// across a setter or MarkAllDirty: growing m_values can move its elements.
const ParameterValue& ParameterValues::Value(int i) const {
    if (i < 0 || !m_set || unsigned(i) >= m_set->Count())
        return NoValue();
    if (unsigned(i) < m_values.size() && !m_values[i].Empty())
        return m_values[i];
    return m_set->Initial(unsigned(i));
}

// The getters do not compare types; they read their field of whatever value is found, so the
// caller must know the parameter's type.
float ParameterValues::GetFloat(int i) const {
    return Value(i).f[0];
}
vec2<float> ParameterValues::GetFloat2(int i) const {
    const float* f = Value(i).f;
    return {f[0], f[1]};
}
vec3<float> ParameterValues::GetFloat3(int i) const {
    const float* f = Value(i).f;
    return {f[0], f[1], f[2]};
}
vec4<float> ParameterValues::GetFloat4(int i) const {
    const float* f = Value(i).f;
    return {f[0], f[1], f[2], f[3]};
}
mat4<float> ParameterValues::GetMatrix(int i) const {
    const ParameterValue& v = Value(i);
    mat4<float> m;
    // Without a value the matrix stays as its default constructor left it.
    if (!v.Empty())
        std::memcpy(&m.m[0][0], v.f, sizeof v.f);
    return m;
}
bool ParameterValues::GetBool(int i) const {
    return Value(i).i != 0;
}
int ParameterValues::GetInt(int i) const {
    return int(Value(i).i);
}
TextureInstance* ParameterValues::GetTexture(int i) const {
    // Gives null when the stored object is of another class.
    return dynamic_cast<TextureInstance*>(Value(i).object.Get());
}
ASamplerState* ParameterValues::GetSampler(int i) const {
    return dynamic_cast<ASamplerState*>(Value(i).object.Get());
}
Objects::IBaseInterface* ParameterValues::GetObject(int i) const {
    return Value(i).object.Get();
}
std::vector<std::wstring> ParameterValues::GetStrings(int i) const {
    auto* s = dynamic_cast<StringArray*>(Value(i).object.Get());
    return s ? s->Items : std::vector<std::wstring>();
}

// Looks at this instance's own value alone, so it can be false while the getters return an initial
// value.
bool ParameterValues::HasValue(int i) const {
    return i >= 0 && unsigned(i) < m_values.size() && !m_values[i].Empty();
}

void ParameterValues::ClearValue(int i) {
    if (i < 0 || unsigned(i) >= m_values.size())
        return;
    m_values[i] = ParameterValue();
    // Clearing uncovers the initial value, so the parameter counts as changed.
    m_dirty[i] = 1;
    m_anyDirty = true;
}

bool ParameterValues::IsDirty(int i) const {
    return i >= 0 && unsigned(i) < m_dirty.size() && m_dirty[i];
}

void ParameterValues::MarkDirty(int i) {
    if (i >= 0 && unsigned(i) < m_dirty.size()) {
        m_dirty[i] = 1;
        m_anyDirty = true;
    }
}

void ParameterValues::MarkAllDirty() {
    // Grow first, so that parameters added late to the set are marked as well.
    if (m_set && m_values.size() < m_set->Count()) {
        m_values.resize(m_set->Count());
        m_dirty.resize(m_set->Count(), 0);
    }
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    m_anyDirty = !m_dirty.empty();
}

void ParameterValues::MarkClean() {
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_anyDirty = false;
}

} // namespace Devices
} // namespace Vesk
