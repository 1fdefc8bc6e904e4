#pragma once

#include <memory>
#include <set>

#include "svcore/ObjectInfo.h"
#include "svcore/TileSetInfo.h"

namespace orv {

// The objects a pick found in one tile set (layer); the description is empty for the gizmos
// and for a layer the renderer does not know.
struct TileSetSelection {
    std::shared_ptr<const TileSetInfo> tileSetInfo;
    std::set<ObjectInfo> objects;
};

} // namespace orv
