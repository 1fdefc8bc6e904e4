#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Vesk/Math.h"
#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ViewInfo;

// Saves what a 3D view shows (eye, viewing direction, rendered tiles with the kind of their
// tile set) as "sceneDump.txt" in the tile-cache root, for reproducing rendering problems.
class SVVISUAL_EXPORT VisDebugTools {
public:
    struct SVVISUAL_EXPORT SceneDump {
        struct Tile {
            TileCoords coords;
            int32_t type = TileSetInfo::TileSet_None;
        };

        // Kept in memory only; the file does not hold it.
        std::wstring cacheRoot;
        Vesk::vec3<float> viewPosition;
        Vesk::vec3<float> viewDirection;
        std::vector<Tile> tiles;

        // Replaces the file; logs "failed to dump tile list" when it cannot be opened.
        void save(const std::wstring& path) const;
        // Appends the file's tiles to those held. Reading stops at the first entry that does
        // not read, whatever count the file gives, so a cut-off file adds what it holds.
        void load(const std::wstring& path);
    };

    // The tile-set key of a rendered tile is its tile-set id (source id in the low half, set
    // id in the high half). renderedTiles is the scene's list of rendered tiles in scene order.
    static void DumpSceneState(const std::wstring& cacheRoot,
                               const std::vector<TileID>& renderedTiles, const ViewInfo& view,
                               const std::map<int64_t, TileSetInfo::TileSetType>& tileSetTypes);
};

} // namespace orv
