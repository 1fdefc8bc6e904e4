#pragma once

// Fixtures for the OGR tests: OGR sources converted from GeoJSON texts with
// ogr2ogr in a temporary folder.

#include <string>
#include <vector>

#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace ogrtest {

// Converts GeoJSON text into `format` at `path` (layer named `layer`).
inline bool Convert(const svtest::TempDir& dir, const std::string& geojson,
                    const std::string& format, const std::string& path, const std::string& layer,
                    const std::vector<std::string>& extra = {}) {
    const std::string source = dir.sub(layer + "-source.geojson");
    svtest::WriteText(source, geojson);
    std::vector<std::string> args = {"ogr2ogr", "-q", "-f", format, path, source, "-nln", layer};
    args.insert(args.end(), extra.begin(), extra.end());
    return svtest::RunProcess(args).exitCode == 0;
}

// A GeoJSON feature collection of the given features.
inline std::string Collection(const std::string& features) {
    return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

} // namespace ogrtest
