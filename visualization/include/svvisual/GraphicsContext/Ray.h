#pragma once

#include "svcore/Vec.h"

namespace orv {

// A ray: where it starts and where it goes (not necessarily of unit length).
template <int N, class T> struct Ray {
    Vec<N, T> origin;
    Vec<N, T> direction;
};

} // namespace orv
