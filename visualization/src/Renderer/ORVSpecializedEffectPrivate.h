#pragma once
// What the specialized effects (the solid colour and the lit material) share besides their
// base: the checks of their setters, the context's transparency bits and the effect file of a
// device.

#include <cstdint>
#include <string>

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/GraphicScheme.h"

namespace orv {
namespace specialized_effect {

inline bool InUnit(float v) {
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

inline bool InUnit(const Vesk::vec3<float>& c) {
    return InUnit(c.x) && InUnit(c.y) && InUnit(c.z);
}

// The key bit of the active scheme's transparency mode: one of the three given for weighted
// average, depth-peeling start and depth peeling, none for plain blending.
inline std::uint32_t TransparencyBits(const Vesk::Devices::ADrawContext& ctx,
                                      std::uint32_t weightedAverage, std::uint32_t peelingInit,
                                      std::uint32_t peelingPeel) {
    const Vesk::Devices::GraphicScheme* scheme = ctx.ActiveGraphicScheme();
    switch (scheme ? scheme->TransparencyMode() : 0) {
    case 1:
        return weightedAverage;
    case 2:
        return peelingInit;
    case 3:
        return peelingPeel;
    default:
        return 0;
    }
}

// The effect file for the device's API (empty for an unknown kind of device).
inline std::wstring EffectFileFor(const Vesk::Devices::AVirtualDevice* device, const wchar_t* dx9,
                                  const wchar_t* dx10) {
    static const Vesk::Objects::Intern dx9Api(L"VirtualDeviceDx9"), dx10Api(L"VirtualDeviceDx10");
    if (!device)
        return std::wstring();
    const Vesk::Objects::Intern api(device->APIName());
    if (api == dx9Api)
        return dx9;
    if (api == dx10Api)
        return dx10;
    return std::wstring();
}

// A new instance of the effect `of` belongs to, as the instance class T; null (nothing kept)
// when the effect makes instances of another class.
template <class T> T* NewInstanceLike(const Vesk::Devices::EffectInstance& of) {
    Vesk::Devices::IRenderEffect* effect = of.Effect();
    Vesk::Devices::EffectInstance* made = effect ? effect->NewInstance() : nullptr;
    auto* copy = dynamic_cast<T*>(made);
    if (!copy)
        delete made;
    return copy;
}

} // namespace specialized_effect
} // namespace orv
