#pragma once

#include "Vesk/Math.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Small numeric helpers shared by the level-of-detail control and tile sorting.
class SVVISUAL_EXPORT MathUtils {
public:
    static constexpr double Pi = 3.141592653589793;

    static double Deg2rad(double degrees) { return degrees * 0.017453292519943295; }
    static double Rad2deg(double radians) { return radians * 57.29577951308232; }

    // Squared distance from the point to the nearest point of the box; 0 inside or on it.
    static double Point2BoxDistance2(const Vesk::vec3<float>& point,
                                     const Vesk::Objects::SBox3& box);
};

} // namespace orv
