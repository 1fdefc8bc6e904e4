#pragma once

// Raster fixtures: cells from a function, written as a raw ENVI pair by our own writer and
// turned into a GeoTIFF (or another format of GDAL's) by gdal_translate, placed, typed and
// compressed as a user's file would be.

#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace svtest {

struct RasterSpec {
    int width = 1;
    int height = 1;
    int bands = 1;
    // "Byte", "Int16" or "Float32".
    std::string type = "Float32";
    std::function<double(int band, int col, int row)> value = [](int, int, int) { return 0.0; };
    // Any text gdal_translate takes for -a_srs; none when empty.
    std::string srs;
    double ulx = 0, uly = 0, cellX = 1, cellY = 1;
    std::optional<double> noData;
    bool lzw = false;
    // False: a raster without placement.
    bool placed = true;
    // The GDAL driver of the file written: a GeoTIFF unless a test needs the image formats.
    std::string format = "GTiff";
};

inline bool MakeGeoTiff(const std::string& path, const RasterSpec& spec) {
    const std::string raw = path + ".raw.bin", header = path + ".raw.hdr";
    const int code = spec.type == "Byte" ? 1 : spec.type == "Int16" ? 2 : 4;
    const int size = code == 1 ? 1 : code == 2 ? 2 : 4;
    std::string data;
    data.reserve(static_cast<size_t>(spec.width) * spec.height * spec.bands * size);
    for (int b = 0; b < spec.bands; ++b)
        for (int r = 0; r < spec.height; ++r)
            for (int c = 0; c < spec.width; ++c) {
                const double v = spec.value(b, c, r);
                char bytes[4];
                if (code == 1) {
                    bytes[0] = static_cast<char>(static_cast<std::uint8_t>(v));
                } else if (code == 2) {
                    const std::int16_t s = static_cast<std::int16_t>(v);
                    std::memcpy(bytes, &s, 2);
                } else {
                    const float f = static_cast<float>(v);
                    std::memcpy(bytes, &f, 4);
                }
                data.append(bytes, static_cast<size_t>(size));
            }
    if (!WriteText(raw, data))
        return false;
    const std::string head =
        "ENVI\nsamples = " + std::to_string(spec.width) +
        "\nlines = " + std::to_string(spec.height) + "\nbands = " + std::to_string(spec.bands) +
        "\nheader offset = 0\nfile type = ENVI Standard\ndata type = " + std::to_string(code) +
        "\ninterleave = bsq\nbyte order = 0\n";
    if (!WriteText(header, head))
        return false;
    char number[64];
    auto text = [&](double v) {
        std::snprintf(number, sizeof number, "%.17g", v);
        return std::string(number);
    };
    std::vector<std::string> args = {"gdal_translate", "-q", "-of", spec.format};
    if (spec.placed)
        args.insert(args.end(), {"-a_ullr", text(spec.ulx), text(spec.uly),
                                 text(spec.ulx + spec.cellX * spec.width),
                                 text(spec.uly - spec.cellY * spec.height)});
    if (!spec.srs.empty())
        args.insert(args.end(), {"-a_srs", spec.srs});
    if (spec.noData)
        args.insert(args.end(), {"-a_nodata", text(*spec.noData)});
    if (spec.lzw)
        args.insert(args.end(), {"-co", "COMPRESS=LZW"});
    args.insert(args.end(), {raw, path});
    const bool ok = RunProcess(args).exitCode == 0;
    std::remove(raw.c_str());
    std::remove(header.c_str());
    std::remove((raw + ".aux.xml").c_str());
    return ok;
}

} // namespace svtest
