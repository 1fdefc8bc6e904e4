/*
 * Opens a raster through GDAL after turning the wide path into UTF-8; an empty path gives null.
 */
#include "terrain/IRasterData.h"

#include "terrain/GDALRasterData.h"

#include "GdalSupport.h"

namespace orv {

IRasterData::~IRasterData() = default;

std::shared_ptr<IRasterData> IRasterData::Open(const std::wstring& path) {
    if (path.empty())
        return nullptr;
    return GDALRasterData::OpenSource(terrain::Utf8(path));
}

} // namespace orv
