#include "terrain/RasterFileFormats.h"

#include <cstring>

#include "GdalSupport.h"

namespace orv {

namespace {

// The drivers of the raster formats users import (the raster provider's extensions), of the
// bitmaps 3D models name as textures, and of the portable pixmaps the sample model stores as
// its terrain picture.
const char* const kFileDrivers[] = {
    "GTiff",          "HFA", "JPEG", "PNG",     "JP2OpenJPEG", "DOQ1", "DOQ2", "AIG",   "AAIGrid",
    "GRASSASCIIGrid", "BT",  "SDTS", "USGSDEM", "DTED",        "GSAG", "GSBG", "GS7BG", "NWT_GRD",
    "SRTMHGT",        "BMP", "GIF",  "PNM",     nullptr};

// Formats GDAL reads whose cells come from files their header names.
const char* const kCellsElsewhere[] = {"VRT",   "ENVI",  "PDS4", "PDS",
                                       "ISIS2", "ISIS3", "MRF",  nullptr};

bool Listed(const char* const* list, const char* name) {
    for (; *list; ++list)
        if (std::strcmp(*list, name) == 0)
            return true;
    return false;
}

} // namespace

const char* const* RasterFileFormats::Drivers() {
    return kFileDrivers;
}

bool RasterFileFormats::IsPlainPath(const std::string& path) {
    return path.compare(0, 4, "/vsi") != 0;
}

std::string RasterFileFormats::Refusal(const std::string& path) {
    if (!IsPlainPath(path))
        return "Paths into GDAL's virtual file systems (\"/vsi...\") are not read.";
    terrain::RegisterGdal();
    terrain::QuietErrors quiet;
    // Identifying looks at the file's first bytes and its folder's names only: nothing the
    // file names is opened.
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
    if (!driver)
        return std::string();
    const char* name = GDALGetDriverShortName(driver);
    if (!name || Listed(kFileDrivers, name))
        return std::string();
    const char* longName = GDALGetDriverLongName(driver);
    const std::string format =
        std::string(name) + (longName && *longName ? std::string(", ") + longName : std::string());
    if (Listed(kCellsElsewhere, name))
        return "Its format (" + format +
               ") takes its cells from other files, which are not read through it.";
    return "Its format (" + format + ") is not one of the raster formats read.";
}

} // namespace orv
