#pragma once

#include "terrain/IRasterData.h"
#include "terrain/TerrainExport.h"

#include <memory>
#include <string>

namespace orv {

// A raster read through GDAL. Each thread that reads borrows a handle of its own from a small
// pool, so that reads of one raster run side by side.
class TERRAIN_EXPORT GDALRasterData : public IRasterData {
public:
    ~GDALRasterData() override;
    GDALRasterData(const GDALRasterData&) = delete;
    GDALRasterData& operator=(const GDALRasterData&) = delete;

    // `source`: a file path, UTF-8. Empty when it does not open as a raster with at least one
    // band in one of the formats users import (GeoTIFF, Erdas Imagine, JPEG, PNG, JPEG 2000, DOQ
    // and the elevation grids: Arc/Info, ASCII grids, BT, SDTS, USGS DEM, DTED, Surfer and
    // Northwood grids, SRTM HGT), or when it names a virtual file system of GDAL ("/vsi...").
    // Formats that take cells from other files, virtual rasters among them, are never opened.
    static std::shared_ptr<GDALRasterData> OpenSource(const std::string& source);
    // `description`: the text of a virtual mosaic made by this library over files that opened
    // through OpenSource.
    static std::shared_ptr<GDALRasterData> OpenMosaic(const std::string& description);
    // What the raster was opened from.
    const std::string& source() const;

    // Writes a one-band float image as a GeoTIFF at `path` (which must end in ".tif"), placed
    // by `geoTransform` in the system `wkt` (none when empty), with NaN as its no-data value.
    // True when the file now exists complete; a file that could not be completed is removed.
    static bool Save(const std::wstring& path, const RasterImage& image,
                     const Mat<3, double>& geoTransform, const std::wstring& wkt);

    Vec<2, std::int64_t> getSize() const override;
    unsigned getBandCount() const override;
    std::wstring getBandDescription(unsigned band) const override;
    int getBandDataType(unsigned band) const override;
    bool isGeoReferenced() const override;
    Mat<3, double> getGeoTransform() const override;
    int getOverviewCount() const override;
    std::shared_ptr<RasterImage> readRegion(const BBox<2, std::int64_t>& region, int format,
                                            const std::vector<unsigned>& bands,
                                            const std::vector<float>& noData,
                                            const Vec<4, unsigned char>& colorMask,
                                            const void* reserved) const override;
    int getBlockWidth() const override;
    int getBlockHeight() const override;
    std::wstring getCoordinateSystem() const override;

private:
    struct Impl;
    explicit GDALRasterData(std::unique_ptr<Impl> impl);
    static std::shared_ptr<GDALRasterData> Open(const std::string& source,
                                                const char* const* drivers);
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv
