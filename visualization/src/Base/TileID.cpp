#include "svvisual/Base/TileID.h"

namespace orv {

uint32_t hash_value(const TileID& id) {
    // Unsigned arithmetic wraps where the signed form would overflow; the bit pattern is the
    // same.
    const auto r = static_cast<uint32_t>(static_cast<int32_t>(id.tileSetID % 65535));
    return r * 11u + static_cast<uint32_t>(id.coords.column) * 7u +
           static_cast<uint32_t>(id.coords.row) * 5u + static_cast<uint32_t>(id.coords.level) * 3u;
}

} // namespace orv
