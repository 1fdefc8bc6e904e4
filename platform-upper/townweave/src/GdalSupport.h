#pragma once

#include <memory>
#include <string>

#include <gdal.h>

namespace orv {
class IImage;
}

namespace Townweave {

// Closes a dataset, or gives it back to its thread's cache of open files when it came from
// there (a non-empty key).
struct GdalDatasetCloser {
    std::string key;
    void operator()(void* dataset) const;
};
using GdalDataset = std::unique_ptr<void, GdalDatasetCloser>;

// Opens a file read-only as a raster (or a vector source); empty when GDAL cannot. The
// drivers are registered on first use. A file the same thread opened before and has not
// changed since (same size, time and inode) comes from that thread's cache, already open:
// tile after tile reads the same terrain files. A raster is read only in one of the formats
// of the raster import (orv::RasterFileFormats), from a plain file: a model's files cannot
// make the generator read another file through a virtual raster.
GdalDataset OpenRaster(const std::wstring& path);
GdalDataset OpenVector(const std::wstring& path);
// Why OpenRaster does not read the file, as a sentence; empty when it is just no raster.
std::string RasterRefusal(const std::wstring& path);

// The top level of an image of the core's (RGBA, BGRA, or block-compressed, decoded here) as
// a raster of four bands in memory, red, green, blue and alpha, without placement; empty
// when the image cannot be decoded. Textures the system stores as DDS files, which GDAL
// does not read, reach the GDAL readers this way.
GdalDataset RasterOfImage(const orv::IImage& image);

// The geotransform of a raster, when the file gives one.
bool GeoTransformOf(GDALDatasetH dataset, double geoTransform[6]);

} // namespace Townweave
