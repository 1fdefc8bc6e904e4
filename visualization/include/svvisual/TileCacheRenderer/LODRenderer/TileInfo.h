#pragma once

#include "Vesk/Math.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class TileSetInfo;

// Box of one tile in its tile set's local frame (world position minus the set's origin),
// against which level-of-detail distances are measured. An empty box means "undefined".
struct SVVISUAL_EXPORT TileInfo {
    TileInfo() = default;
    // The tile's square at its level, clipped to the set's extent, spanning minZ to maxZ;
    // undefined for a tile outside the set's index range at its level.
    TileInfo(const TileSetInfo& tileSet, const TileCoords& coords, float minZ, float maxZ);

    static TileInfo Undefined() { return TileInfo(); }
    bool isDefined() const { return !box.IsEmpty(); }

    // The square of side rootTileSize / 2^level at (column, row) in single precision, x and y
    // clamped into the extent (taken relative to the origin); z is not clamped.
    static Vesk::Objects::SBox3 ComputeTileBBox(const TileCoords& coords, float rootTileSize,
                                                const BBox<3, double>& extent,
                                                const Vec<3, double>& origin, float minZ,
                                                float maxZ);

    Vesk::Objects::SBox3 box;
};

} // namespace orv
