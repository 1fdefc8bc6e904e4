#include "svcore/sff/TileCoords.h"

namespace orv {

namespace {

// Floor of x / 2^d as an arithmetic shift; d beyond the width of the index
// leaves only the sign.
int32_t floorShift(int32_t x, int32_t d) {
    if (d >= 31)
        return x < 0 ? -1 : 0;
    return x >> d;
}

// Child index along one axis: 2x + offset, mirrored for negative x. Levels
// deep enough to overflow are never built; the arithmetic wraps instead of
// being undefined.
int32_t childIndex(int32_t x, int offset) {
    const uint32_t twice = 2u * static_cast<uint32_t>(x);
    return static_cast<int32_t>(x >= 0 ? twice + uint32_t(offset) : twice + 1u - uint32_t(offset));
}

// The offset that leads from the parent to index x.
int offsetOf(int32_t x) {
    return x >= 0 ? (x & 1) : ((-1 - x) & 1);
}

} // namespace

const TileCoords& TileCoords::InvalidTileCoords() {
    static const TileCoords invalid(-1, 0, 0);
    return invalid;
}

TileCoords TileCoords::getParent() const {
    if (level <= 0)
        return InvalidTileCoords();
    return TileCoords(level - 1, row >> 1, column >> 1);
}

TileCoords TileCoords::getParentAtLevel(int32_t targetLevel) const {
    if (level < 0 || level < targetLevel)
        return InvalidTileCoords();
    const int32_t d = level - targetLevel;
    return TileCoords(targetLevel, floorShift(row, d), floorShift(column, d));
}

TileCoords TileCoords::getChild(int rowOffset, int columnOffset) const {
    if (level < 0)
        return InvalidTileCoords();
    return TileCoords(level + 1, childIndex(row, rowOffset), childIndex(column, columnOffset));
}

int TileCoords::getChildIndex() const {
    if (level <= 0)
        return 0;
    return ChildIndex(offsetOf(row), offsetOf(column));
}

bool TileCoords::isSubTileOf(const TileCoords& other) const {
    if (level < other.level)
        return false;
    if (level == other.level)
        return row == other.row && column == other.column;
    return getParentAtLevel(other.level) == other;
}

} // namespace orv
