/*
 * Squared distance from a point to an axis-aligned box, summed over the three axes.
 */
#include "svvisual/VisualizationUtils/MathUtils.h"

#include <algorithm>

namespace orv {

double MathUtils::Point2BoxDistance2(const Vesk::vec3<float>& point,
                                     const Vesk::Objects::SBox3& box) {
    long double sum = 0.0L;
    for (int axis = 0; axis < 3; ++axis) {
        const float p = point[axis];
        // A coordinate within the box clamps to itself and adds 0; 5 against a range of 0 to 3
        // adds 4.
        const float clamped = std::min(std::max(box.Min()[axis], p), box.Max()[axis]);
        const long double d = static_cast<long double>(clamped) - p;
        sum += d * d;
    }
    return static_cast<double>(sum);
}

} // namespace orv
