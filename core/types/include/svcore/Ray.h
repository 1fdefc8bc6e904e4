#pragma once

#include "svcore/Vec.h"

namespace orv {

// A half-line: the points origin + t * direction for t >= 0. The direction need not be of unit
// length.
template <int N, class T> struct Ray {
    Vec<N, T> origin;
    Vec<N, T> direction;

    Ray() = default;
    Ray(const Vec<N, T>& origin, const Vec<N, T>& direction)
        : origin(origin), direction(direction) {}
};

} // namespace orv
