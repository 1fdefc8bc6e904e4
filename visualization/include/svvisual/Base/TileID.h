#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "svcore/sff/TileCoords.h"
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

// For the renderer's large per-tile tables. hash_value keeps its fixed formula, but neighbouring
// tiles share its values (column + 5 and row - 7 lands on the same value), so
// a table holding a whole front would grow chains as long as the front is wide. This one mixes
// every bit of the key.
struct TileIDSpreadHash {
    std::size_t operator()(const TileID& id) const {
        uint64_t h = uint64_t(id.tileSetID) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(uint32_t(id.coords.row)) << 32 | uint32_t(id.coords.column)) +
             0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= uint64_t(uint32_t(id.coords.level)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 29;
        return std::size_t(h);
    }
};

} // namespace orv

namespace std {
template <> struct hash<orv::TileID> {
    std::size_t operator()(const orv::TileID& id) const { return orv::hash_value(id); }
};
} // namespace std
