#pragma once

#include "terrain/IRasterData.h"
#include "terrain/TerrainExport.h"

#include "svcore/BBox.h"
#include "svcore/Mat.h"

#include <cstdint>

namespace orv {

class TERRAIN_EXPORT RasterUtils {
public:
    // The cells of `raster` that cover `clip` (a box in the raster's system), grown by
    // `margin` cells on every side, with the minimum corner moved down to a multiple of
    // `alignment`, and kept inside the raster unless `unbounded`. `transform` replaces the
    // raster's geo-transform when given. When nothing of the raster is covered, the result's
    // minimum exceeds its maximum.
    static ::orv::BBox<2, std::int64_t> CalculateCellRegion(const ::orv::BBox<2, double>& clip,
                                                            const IRasterData& raster, int margin,
                                                            int alignment, bool unbounded,
                                                            const Mat<3, double>* transform);
    // The world box of a cell region under a geo-transform.
    static ::orv::BBox<2, double> BBox(const Mat<3, double>& geoTransform,
                                       const ::orv::BBox<2, std::int64_t>& cells);
};

} // namespace orv
