#pragma once

#include <string>

#include "svnavui/Core/math/Vector.h"

namespace Orbitra {

// One camera bookmark read from a point feature: where the camera stands (model coordinates,
// origin subtracted) and how the shot made from it looks and moves.
struct BookmarkInfo {
    Vector3 position;
    std::wstring name;
    double tilt = 0.0;     // degrees; positive lowers the view
    double rotation = 0.0; // degrees about the vertical axis
    bool useDuration = true;
    double speedOrDuration = 0.0; // seconds with useDuration, else metres per second
    double pause = 0.0;           // seconds
};

} // namespace Orbitra
