#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"
#include "svcore/sff/TileCoords.h"

namespace orv {

class SRSCoordSys;

// One generated tile set: what it holds, where its tile grid lies, how large
// its root tiles are and where its files are. Copies are deep, except for the
// coordinate system, which is shared.
class SVCORE_EXPORT TileSetInfo {
public:
    // The generator's level-of-detail setting the set was generated with.
    enum GeneratorLOD : int32_t {
        LOD_Low = 0,
        LOD_Medium = 1,
        LOD_High = 2,
    };

    // Kind of content a tile set carries, one bit per kind (a set may carry
    // several: 0x309E for ground). Derived from the feature classes of the set
    // by whoever makes the description; the tile files do not store it.
    enum TileSetType : int32_t {
        TileSet_None = 0,
        TileSet_Buildings = 1,
        TileSet_Terrain = 2,
        TileSet_Roads = 16,
        TileSet_Trees = 32,
        TileSet_CityFurniture = 64,
        TileSet_TerrainTexture = 128,
        TileSet_Pipelines = 512,
        TileSet_Areas = 1024,
        TileSet_Barriers = 2048,
        TileSet_Water = 4096,
        TileSet_RoadMarkings = 8192,
        TileSet_Markup = 16384,
    };

    TileSetInfo();
    TileSetInfo(const TileSetInfo& other);
    TileSetInfo& operator=(const TileSetInfo& other);
    ~TileSetInfo();

    // The square of a tile: side rootTileSize / 2^level, lower-left corner at
    // origin + (column, row) * side. The origin's z plays no part.
    static BBox<2, double> GetTileRegion(const TileCoords& tile, double rootTileSize,
                                         const Vec<3, double>& origin);
    BBox<2, double> getTileRegion(const TileCoords& tile) const;

    // Smallest and largest column (x) and row (y) of the tiles at a level that
    // a box touches; an upper edge exactly on a tile border does not reach into
    // the tile beyond it.
    static BBox<2, int32_t> GetIndexRange(unsigned level, const Vec<2, double>& origin,
                                          const BBox<2, double>& box, double rootTileSize);
    static BBox<2, int32_t> GetIndexRange(unsigned level, const Vec<3, double>& origin,
                                          const BBox<3, double>& box, double rootTileSize);
    BBox<2, int32_t> GetIndexRange(unsigned level) const;

    GeneratorLOD lod;
    // The kinds of content, as flags of TileSetType; TileSet_None until the
    // maker of the description fills it.
    TileSetType tileSetType;
    std::vector<int16_t> classIds;
    int64_t layerId;
    BBox<3, double> extent;
    Vec<3, double> origin;
    std::shared_ptr<SRSCoordSys> coordSys;
    double rootTileSize;
    std::wstring namePrefix;
    std::wstring cacheFolder;
    std::wstring generationTime;
};

} // namespace orv
