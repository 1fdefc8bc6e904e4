#pragma once

#include <cstdint>

namespace orv {
namespace BasicStructs {

// What the renderer knows about the existence of a tile's content.
enum TileState : int32_t {
    TileHasData = 0,
    TileEmpty = 1,   // known to hold no content
    TileUnknown = 2, // nothing learned yet
};

} // namespace BasicStructs
} // namespace orv
