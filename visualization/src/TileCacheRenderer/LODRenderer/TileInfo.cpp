/*
 * Works out the space a quadtree tile covers, relative to the tile set's origin. The constructor
 * turns away addresses the set cannot hold, then stores the box from ComputeTileBBox, which cuts
 * the tile's square down to the set's extent. The static method makes no such checks, so other
 * code can call it directly for a box.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileInfo.h"

#include <cmath>

#include "svcore/sff/TileSetInfo.h"

namespace orv {

namespace {

float clampTo(float v, float lo, float hi) {
    // Raised first, then lowered: an extent narrower than nothing still gives one value.
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

} // namespace

Vesk::Objects::SBox3 TileInfo::ComputeTileBBox(const TileCoords& coords, float rootTileSize,
                                               const BBox<3, double>& extent,
                                               const Vec<3, double>& origin, float minZ,
                                               float maxZ) {
    // Each level halves the edge: a root size of 1000 gives 250 at level 2, so column 3 runs from
    // 750 to 1000 before clamping.
    const float s = std::ldexp(rootTileSize, -coords.level);
    const float x0 = static_cast<float>(coords.column) * s;
    const float y0 = static_cast<float>(coords.row) * s;
    const float x1 = x0 + s;
    const float y1 = y0 + s;

    // Subtracted in double and only then narrowed, since large world coordinates would lose their
    // fine digits as floats.
    const float exMin = static_cast<float>(extent.minimum().x() - origin.x());
    const float eyMin = static_cast<float>(extent.minimum().y() - origin.y());
    const float exMax = static_cast<float>(extent.maximum().x() - origin.x());
    const float eyMax = static_cast<float>(extent.maximum().y() - origin.y());

    return Vesk::Objects::SBox3(
        Vesk::vec3<float>(clampTo(x0, exMin, exMax), clampTo(y0, eyMin, eyMax), minZ),
        Vesk::vec3<float>(clampTo(x1, exMin, exMax), clampTo(y1, eyMin, eyMax), maxZ));
}

TileInfo::TileInfo(const TileSetInfo& tileSet, const TileCoords& coords, float minZ, float maxZ) {
    // An invalid address has no level to size it by, and a set without an extent covers no
    // tile: both stay undefined.
    if (!coords.isValid() || !tileSet.extent.isValid())
        return;
    // Both ends of the range belong to it.
    const BBox<2, int32_t> range = tileSet.GetIndexRange(static_cast<unsigned>(coords.level));
    if (coords.column < range.minimum().x() || coords.column > range.maximum().x() ||
        coords.row < range.minimum().y() || coords.row > range.maximum().y())
        return;
    box = ComputeTileBBox(coords, static_cast<float>(tileSet.rootTileSize), tileSet.extent,
                          tileSet.origin, minZ, maxZ);
}

} // namespace orv
