#pragma once

#include <string>

#include "terrain/TerrainExport.h"

namespace orv {

// The one list of raster formats read from a file a user or a model names: the raster
// import's sources, and the terrain grids and pictures a model's features store (the
// generator reads those). Only formats whose cells lie in the file opened and its own side
// files are in it: GDAL recognises a format by content, not by name, so with every driver a
// virtual raster named ".tif" would hand over the bytes of any file it names, and other
// formats (ENVI, PDS4 and the like) read raw cells from a file their header names. Paths into
// GDAL's virtual file systems ("/vsicurl/", "/vsizip/", ...) are not plain files and are not
// read either.
class TERRAIN_EXPORT RasterFileFormats {
public:
    // GDAL's short names of the formats, null-terminated, for GDALOpenEx's list of drivers.
    static const char* const* Drivers();
    // False for a path into one of GDAL's virtual file systems; `path` is UTF-8.
    static bool IsPlainPath(const std::string& path);
    // Why the file at `path` (UTF-8) is not read, as a sentence for a message: a path into a
    // virtual file system, or a raster format outside the list (naming it, and saying so when
    // it takes its cells from other files). Empty when no such reason holds (the file is
    // missing, damaged or no raster).
    static std::string Refusal(const std::string& path);
};

} // namespace orv
