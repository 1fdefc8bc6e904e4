#pragma once
// Named, typed parameters (of effects, agents and stages) and the values an
// instance holds for them.
//
// A parameter set lists parameters by index; names are interned, so looking
// one up is a hash of its identity. Values are stored per index with a dirty
// mark each; a value never set reads as the parameter's initial value.
// Writing a value of another type, or to an index the set does not have,
// gives a warning and stores nothing.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vesk/Math.h"
#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

class TextureInstance;
class ASamplerState;

class VESK_EXPORT AParameter : public Objects::IBaseInterface {
public:
    enum EType : int {
        undefined = 0,
        structParam = 1,
        boolParam = 2,
        intParam = 3,
        longLongParam = 4,
        floatParam = 5,
        float2Param = 6,
        float3Param = 7,
        float4Param = 8,
        matrixParam = 9,
        colMatrixParam = 10,
        colorParam = 11,
        colorAlphaParam = 12,
        texture1Param = 13,
        texture2Param = 14,
        texture3Param = 15,
        textureCubeParam = 16,
        samplerParam = 17,
        objectParam = 18,
        countedObjectParam = 19,
        stringParam = 20,
        enumParam = 21,
        buttonParam = 22,
        labelParam = 23,
        box2Param = 24,
        cameraParam = 25,
        lightingParam = 26,
        worldParam = 27,
        stateSetterParam = 28,
        effectInstanceParam = 29,
        effectInstanceArrayParam = 30,
        targetParam = 31,
        stringArrayParam = 32,
    };

    AParameter(const Objects::Intern& name, EType type, uint32_t flags = 0);
    // A float parameter with its initial value, range and step; the two flags
    // are kept as given.
    AParameter(const Objects::Intern& name, float value, float minimum, float maximum, float step,
               bool flag1 = true, bool flag2 = false);

    const Objects::Intern& Name() const { return m_name; }
    EType Type() const { return m_type; }
    uint32_t Flags() const { return m_flags; }
    bool HasRange() const { return m_hasRange; }
    float Minimum() const { return m_min; }
    float Maximum() const { return m_max; }
    float Step() const { return m_step; }
    float InitialFloat() const { return m_initial; }
    // Textures of any dimension (and render targets) are bound as textures.
    bool IsTexture() const;
    static bool IsTextureType(EType t);

private:
    Objects::Intern m_name;
    EType m_type;
    uint32_t m_flags = 0;
    bool m_hasRange = false;
    float m_initial = 0, m_min = 0, m_max = 0, m_step = 0;
};

// One stored value. Numbers sit in f (floats, vectors, matrices row by row)
// or i (bool, int); textures, samplers, lists and other objects are held
// counted in object.
struct VESK_EXPORT ParameterValue {
    AParameter::EType type = AParameter::undefined; // undefined: no value
    float f[16] = {};
    int64_t i = 0;
    Objects::AutoPtr<Objects::IBaseInterface> object;
    bool Empty() const { return type == AParameter::undefined; }
};

// Strings as one counted object (the value of a string-array parameter).
class VESK_EXPORT StringArray : public Objects::IBaseInterface {
public:
    StringArray() = default;
    explicit StringArray(std::vector<std::wstring> items) : Items(std::move(items)) {}
    std::vector<std::wstring> Items;
};

class VESK_EXPORT AParameterSet : public Objects::IBaseInterface {
public:
    // Appends a parameter with its initial value (none: an empty value);
    // returns its index, or the existing index when the name is taken.
    int Add(const Objects::AutoPtr<AParameter>& parameter,
            const ParameterValue& initial = ParameterValue());
    unsigned Count() const { return unsigned(m_params.size()); }
    AParameter* Parameter(unsigned i) const {
        return i < m_params.size() ? m_params[i].Get() : nullptr;
    }
    // Index of the name, or -1.
    int IndexOf(const Objects::Intern& name) const;
    const ParameterValue& Initial(unsigned i) const;
    void SetInitial(unsigned i, const ParameterValue& v);
    // The first count parameters, in set order.
    unsigned ToArray(AParameter** out, unsigned count) const;

private:
    std::vector<Objects::AutoPtr<AParameter>> m_params;
    std::vector<ParameterValue> m_initial;
    std::unordered_map<Objects::Intern, int, Objects::InternHash> m_index;
};

class VESK_EXPORT ParameterValues {
public:
    ParameterValues() = default;
    explicit ParameterValues(const Objects::AutoPtr<AParameterSet>& set);
    ParameterValues(const ParameterValues&) = default;
    ParameterValues& operator=(const ParameterValues&) = default;

    AParameterSet* ParameterSet() const { return m_set.Get(); }
    unsigned Count() const { return unsigned(m_values.size()); }
    int IndexOf(const Objects::Intern& name) const { return m_set ? m_set->IndexOf(name) : -1; }

    // Setters by index; true when stored.
    bool AsFloat(int i, float v);
    bool AsFloat2(int i, const vec2<float>& v);
    bool AsFloat3(int i, const vec3<float>& v);
    bool AsFloat4(int i, const vec4<float>& v);
    bool AsMatrix(int i, const mat4<float>& m);
    bool AsBool(int i, bool v);
    bool AsInt(int i, int v);
    // A texture (raster or target) through its texture instance; null clears it.
    bool AsTexture(int i, TextureInstance* t);
    bool AsSampler(int i, ASamplerState* s);
    bool AsObject(int i, Objects::IBaseInterface* o);
    bool AsStrings(int i, const std::vector<std::wstring>& s);

    // Getters: the stored value, else the initial one.
    float GetFloat(int i) const;
    vec2<float> GetFloat2(int i) const;
    vec3<float> GetFloat3(int i) const;
    vec4<float> GetFloat4(int i) const;
    mat4<float> GetMatrix(int i) const;
    bool GetBool(int i) const;
    int GetInt(int i) const;
    TextureInstance* GetTexture(int i) const;
    ASamplerState* GetSampler(int i) const;
    Objects::IBaseInterface* GetObject(int i) const;
    std::vector<std::wstring> GetStrings(int i) const;
    // The value in effect at i (stored or initial).
    const ParameterValue& Value(int i) const;

    bool HasValue(int i) const;
    void ClearValue(int i);
    bool IsDirty() const { return m_anyDirty; }
    bool IsDirty(int i) const;
    void MarkDirty(int i);
    void MarkAllDirty();
    void MarkClean();

private:
    bool Store(int i, AParameter::EType kind, const ParameterValue& v);
    Objects::AutoPtr<AParameterSet> m_set;
    std::vector<ParameterValue> m_values;
    std::vector<uint8_t> m_dirty;
    bool m_anyDirty = false;
};

} // namespace Devices
} // namespace Vesk
