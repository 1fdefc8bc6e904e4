#pragma once

#include <cstdint>

namespace orv {

// The sky behind a city: stored with the model as a number (None, Sphere, Box, Phys) and handed
// to the graphics context, which draws no sky, a dome or a box (NoSky, SkyDomeType,
// SkyBoxType: the same numbers). One enumeration with both sets of names, so that code seeing
// the model and the context at once (the view, its renderer, the tools) compiles in one unit.
enum SkyType : std::int32_t {
    None = 0,
    Sphere = 1,
    Box = 2,
    Phys = 3,
    NoSky = None,
    SkyDomeType = Sphere,
    SkyBoxType = Box
};

// The sky a model gets unless its user picks another: the box the program ships in its
// "materials/Sky" folder, stored by this name (the ":/Resources/" prefix names that folder).
inline constexpr const wchar_t* kDefaultSkyTexture = L":/Resources/DefaultSky.dds";

} // namespace orv
