#pragma once

#include <memory>
#include <vector>

#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Where the tiles written by tile generation are reported (the view synchroniser): each
// change is handed over once.
class SVVISUAL_EXPORT ITileChangeSource {
public:
    struct TileChange {
        std::shared_ptr<const TileSetInfo> tileSet;
        TileCoords coords;
        bool childrenEmpty = false;
        bool placeholder = false;
    };

    virtual ~ITileChangeSource();
    // Takes every pending change, in the order reported.
    virtual std::vector<TileChange> flushTileChanges() = 0;
};

} // namespace orv
