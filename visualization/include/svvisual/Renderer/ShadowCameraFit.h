#pragma once

#include "Vesk/Camera.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The light camera of a directional light's shadow map, fitted to what a view sees: its window
// covers the part of the world inside the view's frustum, seen along the light, and its depth
// runs from the world's side nearest the light (where casters may stand outside the view) to the
// farthest visible point. Fitting the map to the whole world instead spread its texels over
// kilometres the view never shows, and the shadows came out as blurred streaks beside their
// casters.
class SVVISUAL_EXPORT ShadowCameraFit {
public:
    ShadowCameraFit() = delete;

    // The side of the square shadow map for a view of that many pixels: the power of two at or
    // above the view's longer side, from 1024 to 4096, so that a map texel covers about one
    // view pixel where the visible ground lies flat to the light.
    static unsigned MapSize(unsigned viewWidth, unsigned viewHeight);

    // The light camera for a map of mapSize texels a side, or null when the view sees nothing of
    // the box (or the box is empty, or the direction is zero). The window's size moves in steps
    // of a fourth of an octave and its centre in whole texels, so that a view that pans or turns
    // a little keeps its shadows' edges where they were instead of letting them crawl.
    static Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera>
    Fit(const Vesk::vec3<float>& direction, const Vesk::Objects::SBox3& worldBox,
        const Vesk::Devices::IRenderCamera& view, unsigned mapSize);
};

} // namespace orv
