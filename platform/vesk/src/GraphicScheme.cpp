/*
 * Keeps a list of instances in the order they were added and derives from it a second list with
 * shadow-casting lights first, other lights next and everything else last. Adding, removing and
 * clearing all end in the same rebuild, which also draws a fresh key from a process-wide counter
 * and empties the light-set cache. The cache has its own mutex; the instance lists have none, so
 * changes to them must not overlap with reads.
 */
#include "Vesk/GraphicScheme.h"

#include <algorithm>
#include <atomic>

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::IBaseInterface;
using Objects::Intern;

namespace {
std::atomic<uint64_t> g_schemeKeys{1};

bool IsZero(const vec3<float>& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}
} // namespace

BasicLightValues::BasicLightValues(uint32_t type, const vec3<float>& c1, const vec3<float>& c2,
                                   const vec3<float>& c3)
    : Type(type), Diffuse(c1), Specular(c2), Ambient(c3) {}

// An unknown type, a spot or directional light with a zero direction, or three black colours make
// a light degenerate. A point light may have a zero direction.
bool BasicLightProperties::IsDegenerate() const {
    if (m_v.Type != eLightPoint && m_v.Type != eLightSpot && m_v.Type != eLightDirectional)
        return true;
    if (m_v.Type != eLightPoint && IsZero(m_v.Direction))
        return true;
    return IsZero(m_v.Diffuse) && IsZero(m_v.Specular) && IsZero(m_v.Ambient);
}

LightInstance::LightInstance(const BasicLightValues& v) : m_props(new BasicLightProperties(v)) {}

void* LightInstance::GetInterface(const Intern& name) {
    static const Intern self(L"LightInstance");
    return name == self ? this : IBaseInterface::GetInterface(name);
}

const Intern& LightInstance::ClassName() const {
    static const Intern n(L"LightInstance");
    return n;
}

// The counter sits above 20 zero bits, so a count of 3 gives key 3145728 and consecutive keys lie
// 1048576 apart.
GraphicScheme::GraphicScheme() : m_key(g_schemeKeys.fetch_add(1) << 20) {}

void GraphicScheme::AddInstance(IBaseInterface* instance) {
    if (!instance)
        return;
    m_added.emplace_back(instance);
    Resort();
}

bool GraphicScheme::RemoveInstance(IBaseInterface* instance) {
    auto it = std::find(m_added.begin(), m_added.end(), AutoPtr<IBaseInterface>(instance));
    if (it == m_added.end())
        return false;
    m_added.erase(it);
    Resort();
    return true;
}

void GraphicScheme::Clear() {
    m_added.clear();
    Resort();
}

IBaseInterface* GraphicScheme::Instance(unsigned i) const {
    return i < m_sorted.size() ? m_sorted[i].Get() : nullptr;
}

// Null means either an index past the end or an instance that is not a light.
LightInstance* GraphicScheme::Light(unsigned i) const {
    return dynamic_cast<LightInstance*>(Instance(i));
}

void GraphicScheme::Resort() {
    m_sorted.clear();
    m_shadowed = m_native = 0;
    for (int group = 0; group < 3; ++group) {
        // One pass per group keeps the order of adding within it: a mesh, a plain light and a
        // shadow light come out as shadow light, plain light, mesh, with both counters at 1.
        for (const auto& inst : m_added) {
            auto* light = dynamic_cast<LightInstance*>(inst.Get());
            int g = !light ? 2 : (light->Properties()->CastsShadow() ? 0 : 1);
            if (g != group)
                continue;
            m_sorted.push_back(inst);
            if (g == 0)
                ++m_shadowed;
            else if (g == 1)
                ++m_native;
        }
    }
    // A new key leaves every cached light-set list behind.
    m_key = g_schemeKeys.fetch_add(1) << 20;
    std::lock_guard<std::mutex> g(m_cacheLock);
    m_cache.clear();
}

AutoPtr<LightSetList> GraphicScheme::QueryLightSets(uint64_t key, const Intern& name) const {
    std::lock_guard<std::mutex> g(m_cacheLock);
    auto it = m_cache.find({key, name.Identity()});
    // A miss gives an empty pointer, which looks the same as an empty pointer stored under that
    // key.
    return it == m_cache.end() ? AutoPtr<LightSetList>() : it->second;
}

void GraphicScheme::AddLightSets(uint64_t key, const Intern& name,
                                 const AutoPtr<LightSetList>& sets) {
    std::lock_guard<std::mutex> g(m_cacheLock);
    m_cache[{key, name.Identity()}] = sets;
}

} // namespace Devices
} // namespace Vesk
