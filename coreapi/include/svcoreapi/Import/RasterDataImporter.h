#pragma once

#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/runtime/DataArray.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class IRasterData;
class Progress;
class RasterImage;

namespace api {

struct RasterDataImportConfig;

// Imports raster files as tiles of a terrain surface (heights, GeoTIFF tiles) or a terrain
// texture (images, DDS tiles with mip levels): the files are read as one raster, optionally
// clipped to the model's extent, cut into tiles of at most 2048 x 2048 cells that are written
// in parallel into the configuration's raster folder, and one feature per written tile is
// committed.
class SVCOREAPI_EXPORT RasterDataImporter : public DataImporter {
public:
    explicit RasterDataImporter(const RasterDataImportConfig* config);
    ~RasterDataImporter() override;

protected:
    // Empty: a raster reports no extent in advance.
    BBox<3, double> srcExtent() const override;
    bool impl() override;
    // The raster folder, given back when a run is undone.
    std::wstring sideFolder() const override;
    // Threads of the tile loop: one per processor.
    virtual unsigned threadCount() const;
    // Cells along a tile's side at most: 2048. Taken down to a whole number of the tile
    // alignment (blocks of 4 cells for textures), and never above 2048.
    virtual std::int64_t tileSide() const;
    // One texture tile as a DDS file with mip levels: block-compressed (DXT5 with transparency,
    // else DXT1) for photographs of the classifications up to satellite images, uncompressed
    // for maps and flat colours. False when no complete file could be written.
    static bool WriteTextureTile(const RasterImage& image, int classification,
                                 const std::wstring& path);

private:
    struct Tile;
    struct TileCells;

    // Opens the files, plans the tiles, writes them in parallel and commits their features.
    bool CreateRasterTiles(const IDataArray<const std::wstring>& files,
                           const BBox<2, double>& clip);
    // The tiles of the raster, or of its part inside the clip; false when there are none or
    // too many.
    bool PlanTiles(const IRasterData& raster, const BBox<2, double>& clip,
                   std::vector<TileCells>* cells) const;
    // Each written tile fills its record; false when the user cancelled.
    bool WriteTiles(const IRasterData& raster, const std::vector<unsigned>& bands,
                    const std::vector<TileCells>& cells, Progress& progress,
                    std::vector<Tile>* tiles);
    // One feature per written tile, in tile order; the number committed.
    std::uint64_t CommitTiles(const std::vector<Tile>& tiles);

    const RasterDataImportConfig* m_rasterConfig;
};

} // namespace api
} // namespace orv
