/*
 * Converts between world coordinates and tile indices for square tiles whose edge halves with each
 * level. Tile 0,0 starts at the origin, with columns along x and rows along y. GetTileRegion gives
 * the area of one tile, and GetIndexRange gives the inclusive range of indices that a box covers.
 * The member forms feed the object's own origin, extent and root size to the static ones.
 */
#include "svcore/sff/TileSetInfo.h"

#include <algorithm>
#include <cmath>

namespace orv {

TileSetInfo::TileSetInfo() : lod(LOD_Low), tileSetType(TileSet_None), layerId(0), rootTileSize(0) {}
TileSetInfo::TileSetInfo(const TileSetInfo& other) = default;
TileSetInfo& TileSetInfo::operator=(const TileSetInfo& other) = default;
TileSetInfo::~TileSetInfo() = default;

namespace {

double powerOfTwo(unsigned level) {
    // The cap keeps the result finite, since 2^1024 no longer fits a double.
    return std::ldexp(1.0, static_cast<int>(std::min(level, 1023u)));
}

// Upper grid value: a whole number above the lower value belongs to the tile
// below it; a flat box keeps its value.
double upperIndex(double lower, double upper) {
    // A box from 0.5 to 2 ends at index 1, because it merely touches the edge of tile 2. A flat
    // box from 2 to 2 stays in tile 2.
    if (upper > lower && upper == std::floor(upper))
        return upper - 1;
    return upper;
}

// The negated test also sends NaN to INT32_MIN, as comparisons with NaN are false.
int32_t toIndex(double v) {
    const double f = std::floor(v);
    // Out-of-range values are not produced by the system; clamp rather than
    // convert out of range.
    if (!(f >= -2147483648.0))
        return INT32_MIN;
    if (f > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(f);
}

} // namespace

BBox<2, double> TileSetInfo::GetTileRegion(const TileCoords& tile, double rootTileSize,
                                           const Vec<3, double>& origin) {
    // Root size 1000 at level 2 gives an edge of 250, so column 3 spans 750 to 1000 from the
    // origin. Negative levels count as level 0.
    const double s = rootTileSize / powerOfTwo(static_cast<unsigned>(std::max(tile.level, 0)));
    const double x0 = tile.column * s + origin.x();
    const double y0 = tile.row * s + origin.y();
    // Taking minimum and maximum keeps the box ordered even for a negative root size.
    return BBox<2, double>(Vec<2, double>(std::min(x0, x0 + s), std::min(y0, y0 + s)),
                           Vec<2, double>(std::max(x0, x0 + s), std::max(y0, y0 + s)));
}

BBox<2, double> TileSetInfo::getTileRegion(const TileCoords& tile) const {
    return GetTileRegion(tile, rootTileSize, origin);
}

BBox<2, int32_t> TileSetInfo::GetIndexRange(unsigned level, const Vec<2, double>& origin,
                                            const BBox<2, double>& box, double rootTileSize) {
    // Tiles per unit of length. The root size must be set first: a default-constructed object
    // holds 0 here.
    const double k = powerOfTwo(level) / rootTileSize;
    const double lx = (box.minimum().x() - origin.x()) * k;
    const double ly = (box.minimum().y() - origin.y()) * k;
    const double hx = upperIndex(lx, (box.maximum().x() - origin.x()) * k);
    const double hy = upperIndex(ly, (box.maximum().y() - origin.y()) * k);
    const int32_t ix0 = toIndex(lx), iy0 = toIndex(ly), ix1 = toIndex(hx), iy1 = toIndex(hy);
    // Ordered again, since a negative root size or a reversed box swaps the ends.
    return BBox<2, int32_t>(Vec<2, int32_t>(std::min(ix0, ix1), std::min(iy0, iy1)),
                            Vec<2, int32_t>(std::max(ix0, ix1), std::max(iy0, iy1)));
}

BBox<2, int32_t> TileSetInfo::GetIndexRange(unsigned level, const Vec<3, double>& origin,
                                            const BBox<3, double>& box, double rootTileSize) {
    // Height plays no part in the tiling, so z is dropped.
    const BBox<2, double> flat(Vec<2, double>(box.minimum().x(), box.minimum().y()),
                               Vec<2, double>(box.maximum().x(), box.maximum().y()));
    return GetIndexRange(level, Vec<2, double>(origin.x(), origin.y()), flat, rootTileSize);
}

BBox<2, int32_t> TileSetInfo::GetIndexRange(unsigned level) const {
    return GetIndexRange(level, origin, extent, rootTileSize);
}

} // namespace orv
