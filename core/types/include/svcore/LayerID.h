#pragma once

#include <cstdint>

namespace orv {

// The id no layer record has: "no layer" for the layer records and for the identities of drawn
// and generated objects alike.
inline std::int64_t InvalidLayerID() {
    return -1;
}

} // namespace orv
