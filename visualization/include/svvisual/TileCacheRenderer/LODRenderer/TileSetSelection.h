#pragma once

#include <memory>
#include <set>

#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The objects a pick found in one tile set (layer). The description is a copy of the tile
// set's; it is empty for the gizmos and for a tile set that is no longer registered.
struct SVVISUAL_EXPORT TileSetSelection {
    std::shared_ptr<const TileSetInfo> tileSet;
    std::set<ObjectInfo> objects;
};

} // namespace orv
