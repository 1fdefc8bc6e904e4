#pragma once

// The independent SFF walker (data/sffwalk.py) and ImageMagick, as the tests call them.

#include <sstream>
#include <string>
#include <vector>

#include "svtest/Process.h"

namespace gentest {

// The walker's lines; ok is false (and the lines hold the message) when the file is faulty.
struct Walk {
    bool ok = false;
    std::vector<std::string> lines;
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : lines)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

inline Walk WalkSff(const std::string& path) {
    Walk w;
    const svtest::ProcessResult r =
        svtest::RunProcess({"python3", SV_GENERATOR_TEST_DATA "/sffwalk.py", path});
    w.ok = r.exitCode == 0;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        w.lines.push_back(line);
    return w;
}

// ImageMagick's compression name of a DDS file ("DXT1", "DXT5", "None"); empty when it cannot
// read the file.
inline std::string DdsCompression(const std::string& path) {
    const svtest::ProcessResult r = svtest::RunProcess({"identify", "-format", "%C", path});
    return r.exitCode == 0 ? r.out : std::string();
}

} // namespace gentest
