#pragma once
// What GDAL's own tools say about a raster file: the peer raster results are checked against.
#include "svtest/Process.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace svtest {

// The six numbers of "geoTransform" in `gdalinfo -json`; empty when there are none.
inline std::vector<double> GdalinfoGeoTransform(const std::string& path) {
    const std::string out = RunProcess({"gdalinfo", "-json", path}).out;
    std::vector<double> values;
    const size_t key = out.find("\"geoTransform\"");
    if (key == std::string::npos)
        return values;
    const char* p = out.c_str() + out.find('[', key) + 1;
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        p = end;
        while (*p == ',' || *p == ' ' || *p == '\n')
            ++p;
    }
    return values;
}

inline std::string Gdalinfo(const std::string& path) {
    return RunProcess({"gdalinfo", path}).out;
}

// The value of one cell as `gdallocationinfo -valonly` prints it.
inline double LocationValue(const std::string& path, int col, int row, int band = 1) {
    const std::string out = RunProcess({"gdallocationinfo", "-valonly", "-b", std::to_string(band),
                                        path, std::to_string(col), std::to_string(row)})
                                .out;
    return std::strtod(out.c_str(), nullptr);
}

} // namespace svtest
