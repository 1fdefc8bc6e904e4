#pragma once

#include "terrain/RasterImage.h"
#include "terrain/TerrainExport.h"

#include "svcore/BBox.h"
#include "svcore/Mat.h"
#include "svcore/Vec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// A raster data set: a grid of cells with one or more bands, optionally placed in the world by
// a geo-transform. Every operation is safe to call from several threads at once.
class TERRAIN_EXPORT IRasterData {
public:
    // Band data types. A single band of another type than `UInt8` holds values (heights),
    // not colours.
    enum DataType : int {
        Unknown = 0,
        Int8 = 7,
        UInt8 = 8,
        Int16 = 15,
        UInt16 = 16,
        Int32 = 31,
        UInt32 = 32,
        Float32 = 132,
        Float64 = 164,
    };

    virtual ~IRasterData();

    // Columns and rows.
    virtual Vec<2, std::int64_t> getSize() const = 0;
    virtual unsigned getBandCount() const = 0;
    // Bands are numbered from 0; a band past the count has an empty description and type
    // `Unknown`.
    virtual std::wstring getBandDescription(unsigned band) const = 0;
    virtual int getBandDataType(unsigned band) const = 0;
    virtual bool isGeoReferenced() const = 0;
    // Cell (column, row) to world: (column, row, 1) x M = (x, y, 1). The identity when the
    // raster is not geo-referenced.
    virtual Mat<3, double> getGeoTransform() const = 0;
    // Number of reduced-resolution copies the source carries.
    virtual int getOverviewCount() const = 0;
    // The cells of `region` (minimum inclusive, maximum exclusive) as an image of `format`.
    // `bands` names the source band of each output channel: for `Float32` the first one is
    // read; for `Rgba` three bands give red, green and blue (opaque), four add alpha, and an
    // empty list chooses by band count (grey, grey and alpha, colour, colour and alpha). A cell
    // whose value is the band's own no-data value or one of `noData` reads as NaN (`Float32`)
    // or as transparent black (`Rgba`, when every colour band has no data there); so does a
    // cell of the region outside the raster. With a `colorMask` whose alpha is not 0, colour
    // cells of exactly its red, green and blue become transparent. `reserved` must be null.
    // Empty on a bad region, format or band, or when the source cannot be read.
    virtual std::shared_ptr<RasterImage> readRegion(const BBox<2, std::int64_t>& region, int format,
                                                    const std::vector<unsigned>& bands,
                                                    const std::vector<float>& noData,
                                                    const Vec<4, unsigned char>& colorMask,
                                                    const void* reserved) const = 0;
    // The size of the blocks the source is stored in.
    virtual int getBlockWidth() const = 0;
    virtual int getBlockHeight() const = 0;
    // The raster's coordinate system as WKT; empty when it has none.
    virtual std::wstring getCoordinateSystem() const = 0;

    // A raster file (any format GDAL reads), opened read-only; empty when it is not one.
    static std::shared_ptr<IRasterData> Open(const std::wstring& path);
};

} // namespace orv
