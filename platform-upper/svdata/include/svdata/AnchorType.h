#pragma once

#include <cstdint>

namespace orv {

// Which point of a source's extent is put at the configured position: stored with a data
// source (its anchor-type column) and applied both by the import and by the imported 3D models.
enum AnchorType : std::int32_t {
    LocalOrigin = 0,    // the source's own origin
    Center2D = 1,       // centre in X and Y at the lowest Z (a model's footprint centre)
    Center3D = 2,       // centre of the box
    LowerLeftFront = 3, // minimum corner of the box
};

} // namespace orv
