#pragma once

#include "terrain/IRasterData.h"
#include "terrain/TerrainExport.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// Several raster files read as one mosaic.
class TERRAIN_EXPORT MultiSourceRasterData {
public:
    // The files as one raster: a single file as itself, several as their mosaic. Empty when a
    // file does not open or the files do not form one group.
    static std::shared_ptr<IRasterData> OpenFromFiles(const std::vector<std::wstring>& files);
    // Groups of rasters that can form one mosaic, as indices into `rasters`, in the order of
    // their first members. Rasters of one group are geo-referenced without rotation and share
    // band count, type of the first band, coordinate system and cell size. Empty and
    // unplaced rasters belong to no group.
    static std::vector<std::vector<std::size_t>>
    CreateGroupsFromRasters(const std::vector<std::shared_ptr<IRasterData>>& rasters);
    // One group as one raster; empty when the rasters cannot form a mosaic.
    static std::shared_ptr<IRasterData>
    OpenFromRasters(const std::vector<std::shared_ptr<IRasterData>>& rasters);
};

} // namespace orv
