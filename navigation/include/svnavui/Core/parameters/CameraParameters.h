#pragma once

#include <cstdint>

#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// The camera record shared by navigation, the storyboard, its files and the 3D view.
// Angles are frustum half-angles in degrees.
struct SVNAVUI_EXPORT CameraParameters {
    Vector3 eye;
    Vector3 center;
    Vector3 up;
    Vector3 pivot;
    double leftAngle = 0.0;
    double rightAngle = 0.0;
    double topAngle = 0.0;
    double bottomAngle = 0.0;
    double orthoWidth = 0.0;
    double orthoHeight = 0.0;
    int32_t projection = 0; // 0 perspective, 1 orthographic
    bool autoOrthographic = false;
    double orthoBlend = -1.0; // -1: no animated projection change in use
    double reserved1 = 1.0;
    double reserved2 = 0.0;
    double reserved3 = 0.0;
};

// Equality within the navigation tolerance (squared differences for the points);
// autoOrthographic is not compared, orthoBlend must match exactly; a missing record
// is never the same.
SVNAVUI_EXPORT bool IsSameCamera(const CameraParameters* a, const CameraParameters* b);

// The pick ray through pixel (x, y) (from the bottom-left of a width x height view).
// The direction is not normalised.
SVNAVUI_EXPORT void ComputeScreenRay(int x, int y, int width, int height,
                                     const CameraParameters& camera, Vector3& origin,
                                     Vector3& direction);

// Turns the camera's up towards direction (its part perpendicular to the view); fails,
// leaving the camera alone, when direction is parallel or perpendicular to the current up
// or to the view direction.
SVNAVUI_EXPORT bool AlignUpToDirection(CameraParameters& camera, const Vector3& direction);

} // namespace Orbitra
