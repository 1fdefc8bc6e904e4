/*
 * Tells whether a tile touches any of a set of boxes, which the constructor reads from the
 * enumeration once and keeps, by comparing tile indices at the tile's own level.
 */
#include "svmeshbase/TileSetRegion.h"

#include "svcore/sff/TileSetInfo.h"

namespace orv {

TileSetRegion::TileSetRegion(const Vec<2, double>& origin, double tileSize,
                             IEnumeration<BBox<2, double>>& boxes)
    : m_origin(origin), m_tileSize(tileSize) {
    BBox<2, double> box;
    while (boxes.Next(box))
        m_boxes.push_back(box);
}

bool TileSetRegion::intersects(const TileCoords& tile) const {
    for (const auto& box : m_boxes) {
        const BBox<2, std::int32_t> range = TileSetInfo::GetIndexRange(
            static_cast<unsigned>(tile.level), m_origin, box, m_tileSize);
        // Both ends belong to the range: columns 2 to 4 include 4.
        if (range.minimum()[0] <= tile.column && tile.column <= range.maximum()[0] &&
            range.minimum()[1] <= tile.row && tile.row <= range.maximum()[1])
            return true;
    }
    return false;
}

} // namespace orv
