#pragma once

// PROJ's cs2cs as the independent reference for coordinate transformations.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "svtest/Process.h"

namespace svtest {

struct XY {
    double x, y;
};

// The answers of cs2cs for the points; NaN for points it could not transform. Empty when
// cs2cs could not be run. Points go in and come out longitude (easting) first; cs2cs itself
// works in the authority axis order of each system, which puts latitude first where
// `fromLatFirst` (for the source) or `toLatFirst` (for the target) says so.
inline std::vector<XY> RunCs2cs(const std::string& from, const std::string& to,
                                const std::vector<XY>& points, bool fromLatFirst = false,
                                bool toLatFirst = false) {
    std::ostringstream text;
    text.precision(17);
    for (const auto& p : points)
        text << (fromLatFirst ? p.y : p.x) << ' ' << (fromLatFirst ? p.x : p.y) << '\n';
    const ProcessResult run =
        RunProcess({"cs2cs", "-f", "%.10f", from, to}, ProcessOptions().Input(text.str()));
    if (run.exitCode < 0)
        return {};
    std::vector<XY> result;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        XY p{NAN, NAN};
        if (std::sscanf(line.c_str(), "%lf %lf", &p.x, &p.y) != 2)
            p = {NAN, NAN};
        if (toLatFirst)
            std::swap(p.x, p.y);
        result.push_back(p);
    }
    return result;
}

} // namespace svtest
