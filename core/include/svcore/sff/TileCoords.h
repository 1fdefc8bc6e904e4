#pragma once

#include <cstdint>

#include "svcore/SvCoreExport.h"

namespace orv {

// Address of one tile in a tile set's quadtree. Rows run along y, columns
// along x, both may be negative: negative indices are mirrored, so the parent
// of any tile is the floor of half its index and child offset 0 is always the
// half nearer the origin.
class SVCORE_EXPORT TileCoords {
public:
    TileCoords(int32_t level = -1, int32_t row = 0, int32_t column = 0)
        : level(level), row(row), column(column) {}

    bool operator==(const TileCoords& o) const {
        return level == o.level && row == o.row && column == o.column;
    }
    bool operator!=(const TileCoords& o) const { return !(*this == o); }
    // Row first, then column, then level.
    bool operator<(const TileCoords& o) const {
        if (row != o.row)
            return row < o.row;
        if (column != o.column)
            return column < o.column;
        return level < o.level;
    }
    bool operator>(const TileCoords& o) const { return o < *this; }

    static int ChildIndex(int rowOffset, int columnOffset) { return 2 * rowOffset + columnOffset; }
    // The one shared invalid tile (-1, 0, 0).
    static const TileCoords& InvalidTileCoords();

    bool isValid() const { return level >= 0; }
    TileCoords getParent() const;
    TileCoords getParentAtLevel(int32_t targetLevel) const;
    TileCoords getChild(int rowOffset, int columnOffset) const;
    TileCoords getChild(int index) const { return getChild(index / 2, index % 2); }
    int getChildIndex() const;
    bool isSubTileOf(const TileCoords& other) const;

    int32_t level;
    int32_t row;
    int32_t column;
};

} // namespace orv
