#include "GdalSupport.h"

#include <cpl_error.h>
#include <mutex>

#include "svcore/Utf8.h"

namespace Townweave {

namespace {

void EnsureDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

GdalDataset Open(const std::wstring& path, unsigned flags) {
    if (path.empty())
        return GdalDataset();
    EnsureDrivers();
    const std::string file = orv::W2A_SLOW(path);
    // A file that is not of the kind asked for is no error worth a message of GDAL's own;
    // the caller reports what it could not open.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), flags | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    CPLPopErrorHandler();
    return GdalDataset(dataset);
}

} // namespace

GdalDataset OpenRaster(const std::wstring& path) {
    return Open(path, GDAL_OF_RASTER);
}

GdalDataset OpenVector(const std::wstring& path) {
    return Open(path, GDAL_OF_VECTOR);
}

bool GeoTransformOf(GDALDatasetH dataset, double geoTransform[6]) {
    if (GDALGetGeoTransform(dataset, geoTransform) != CE_None)
        return false;
    const double det = geoTransform[1] * geoTransform[5] - geoTransform[2] * geoTransform[4];
    return det != 0;
}

} // namespace Townweave
