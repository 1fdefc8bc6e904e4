#pragma once
// Lights and graphic schemes: the lights and other instances a scene is drawn
// with, the order-independent transparency mode and shadow reception, and a
// cache of the light sets effects group the lights into.
//
// Light conventions: a directional light shines along its direction; point
// and spot lights sit at their position, spot lights point along their
// direction. Colours are, in order, diffuse, specular and ambient. Light
// intensity falls off as 1 / (a0 + a1 d + a2 d^2) within the range; a spot
// light is full inside its inner cone, dark outside its outer cone and in
// between follows ((cos a - cos outer) / (cos inner - cos outer)) ^ falloff.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Vesk/Math.h"
#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

enum ELightType : uint32_t { eLightPoint = 1, eLightSpot = 2, eLightDirectional = 3 };

// The values a light is made from.
struct VESK_EXPORT BasicLightValues {
    BasicLightValues(uint32_t type = eLightDirectional, const vec3<float>& color1 = {1, 1, 1},
                     const vec3<float>& color2 = {0, 0, 0}, const vec3<float>& color3 = {0, 0, 0});
    uint32_t Type;
    vec3<float> Diffuse, Specular, Ambient;
    vec3<float> Position{0, 0, 0};
    vec3<float> Direction{0, 0, 1};
    vec3<float> Attenuation{1, 0, 0};
    float Range = 1e30f;
    float InnerCone = 0.5f, OuterCone = 0.7f; // half angles in radians
    float Falloff = 1.0f;
    bool CastsShadow = false;
};

class VESK_EXPORT BasicLightProperties : public Objects::IBaseInterface {
public:
    explicit BasicLightProperties(const BasicLightValues& v = BasicLightValues()) : m_v(v) {}
    const BasicLightValues& Values() const { return m_v; }
    void Values(const BasicLightValues& v) { m_v = v; }
    uint32_t Type() const { return m_v.Type; }
    const vec3<float>& Position() const { return m_v.Position; }
    void Position(const vec3<float>& p) { m_v.Position = p; }
    const vec3<float>& Direction() const { return m_v.Direction; }
    void Direction(const vec3<float>& d) { m_v.Direction = d; }
    bool CastsShadow() const { return m_v.CastsShadow; }
    // A light that cannot light anything: an unknown type, a zero direction
    // where one is needed, or no colour at all.
    bool IsDegenerate() const;

private:
    BasicLightValues m_v;
};

class VESK_EXPORT LightInstance : public Objects::IBaseInterface {
public:
    explicit LightInstance(const BasicLightValues& v = BasicLightValues());
    BasicLightProperties* Properties() const { return m_props.Get(); }
    void* GetInterface(const Objects::Intern& name) override;
    const Objects::Intern& ClassName() const override;

private:
    Objects::AutoPtr<BasicLightProperties> m_props;
};

// Indices of scheme instances one effect pass lights with, and four counters
// of the effect's own (the basic material keeps in the second whether the
// set was opened by a shadowed light, in the fourth its light count).
struct VESK_EXPORT LightSet {
    std::vector<int> Indices;
    int Counters[4] = {0, 0, 0, 0};
};

class VESK_EXPORT LightSetList : public Objects::IBaseInterface {
public:
    std::vector<LightSet> Sets;
};

class VESK_EXPORT GraphicScheme : public Objects::IBaseInterface {
public:
    GraphicScheme();
    // Lights (LightInstance) and other instances. The scheme's order puts
    // shadowed lights first, then the other lights, then everything else,
    // each group in the order of addition.
    void AddInstance(Objects::IBaseInterface* instance);
    bool RemoveInstance(Objects::IBaseInterface* instance);
    void Clear();
    unsigned InstanceCount() const { return unsigned(m_sorted.size()); }
    Objects::IBaseInterface* Instance(unsigned i) const;
    LightInstance* Light(unsigned i) const; // null when instance i is no light
    unsigned LightCount() const { return m_shadowed + m_native; }
    unsigned ShadowedLightStart() const { return 0; }
    unsigned ShadowedLightCount() const { return m_shadowed; }
    unsigned NativeLightStart() const { return m_shadowed; }
    unsigned NativeLightCount() const { return m_native; }

    // 0 none, 1 weighted average, 2 depth peeling's first pass, 3 its peels.
    int TransparencyMode() const { return m_transparency; }
    void TransparencyMode(int mode) { m_transparency = mode; }
    bool ReceiveShadow() const { return m_receiveShadow; }
    void ReceiveShadow(bool on) { m_receiveShadow = on; }

    // Changes whenever the instances change: light sets cached under an older
    // key are not found again.
    uint64_t CompositeKey() const { return m_key; }
    Objects::AutoPtr<LightSetList> QueryLightSets(uint64_t key, const Objects::Intern& name) const;
    void AddLightSets(uint64_t key, const Objects::Intern& name,
                      const Objects::AutoPtr<LightSetList>& sets);

private:
    void Resort();
    std::vector<Objects::AutoPtr<Objects::IBaseInterface>> m_added, m_sorted;
    unsigned m_shadowed = 0, m_native = 0;
    int m_transparency = 0;
    bool m_receiveShadow = true;
    uint64_t m_key;
    mutable std::mutex m_cacheLock;
    std::map<std::pair<uint64_t, const void*>, Objects::AutoPtr<LightSetList>> m_cache;
};

} // namespace Devices
} // namespace Vesk
