#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "svcore/TileCoords.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Key of one tile of one shown tile set: every cache, queue, scene and identity table of the
// renderer is keyed by it, so its equality, order and hash must never change.
struct SVVISUAL_EXPORT TileID {
    // The invalid key: tile set -1, invalid coordinates.
    TileID() : tileSetID(-1) {}
    TileID(const TileCoords& tileCoords, int64_t tileSet)
        : tileSetID(tileSet), coords(tileCoords) {}

    // Only the coordinates decide; the tile-set id is not looked at.
    bool valid() const { return coords.isValid(); }

    bool operator==(const TileID& o) const {
        return tileSetID == o.tileSetID && coords == o.coords;
    }
    bool operator!=(const TileID& o) const { return !(*this == o); }
    // Tile set first (signed), then the coordinates' own order (row, column, level).
    bool operator<(const TileID& o) const {
        if (tileSetID != o.tileSetID)
            return tileSetID < o.tileSetID;
        return coords < o.coords;
    }
    bool operator>(const TileID& o) const {
        if (tileSetID != o.tileSetID)
            return tileSetID > o.tileSetID;
        return coords > o.coords;
    }

    TileID getParent() const { return TileID(coords.getParent(), tileSetID); }
    TileID getChild(int index) const { return TileID(coords.getChild(index), tileSetID); }
    TileID getParentAtLevel(int level) const {
        return TileID(coords.getParentAtLevel(level), tileSetID);
    }

    int64_t tileSetID;
    TileCoords coords;
};

// 11 r + 7 column + 5 row + 3 level in wrapping 32-bit arithmetic, r being the signed
// remainder of the tile-set id by 65535. Equal keys hash equal.
SVVISUAL_EXPORT uint32_t hash_value(const TileID& id);

struct TileIDHash {
    std::size_t operator()(const TileID& id) const { return hash_value(id); }
};

} // namespace orv

namespace std {
template <> struct hash<orv::TileID> {
    std::size_t operator()(const orv::TileID& id) const { return orv::hash_value(id); }
};
} // namespace std
