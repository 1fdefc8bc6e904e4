#pragma once

#include <memory>
#include <string>

#include <gdal.h>

namespace Townweave {

struct GdalDatasetCloser {
    void operator()(void* dataset) const {
        if (dataset)
            GDALClose(static_cast<GDALDatasetH>(dataset));
    }
};
using GdalDataset = std::unique_ptr<void, GdalDatasetCloser>;

// Opens a file read-only as a raster (or a vector source); empty when GDAL cannot. The
// drivers are registered on first use.
GdalDataset OpenRaster(const std::wstring& path);
GdalDataset OpenVector(const std::wstring& path);

// The geotransform of a raster, when the file gives one.
bool GeoTransformOf(GDALDatasetH dataset, double geoTransform[6]);

} // namespace Townweave
