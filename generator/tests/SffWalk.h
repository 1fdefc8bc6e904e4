#pragma once

// The independent SFF walker (data/sffwalk.py) and ImageMagick, as the tests call them.

#include <map>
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

// Several files in one run of the walker, in the order given.
inline std::vector<Walk> WalkSffs(const std::vector<std::string>& paths) {
    if (paths.size() == 1)
        return {WalkSff(paths[0])};
    std::vector<std::string> args = {"python3", SV_GENERATOR_TEST_DATA "/sffwalk.py"};
    args.insert(args.end(), paths.begin(), paths.end());
    const svtest::ProcessResult r = svtest::RunProcess(args);
    std::vector<Walk> walks;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 5, "FILE ") == 0) {
            // A section counts only where it names the file expected in its place.
            const std::size_t at = walks.size();
            walks.emplace_back();
            walks.back().ok = at < paths.size() && line.substr(5) == paths[at];
        } else if (!walks.empty() && line.compare(0, 6, "FAULT ") == 0) {
            walks.back().ok = false;
            walks.back().lines.push_back(line.substr(6));
        } else if (!walks.empty()) {
            walks.back().lines.push_back(line);
        }
    }
    // A walker that stopped early leaves the files it did not reach as not walked.
    walks.resize(paths.size());
    return walks;
}

// ImageMagick's compression name of a DDS file ("DXT1", "DXT5", "None"); empty when it cannot
// read the file.
inline std::string DdsCompression(const std::string& path) {
    const svtest::ProcessResult r = svtest::RunProcess({"identify", "-format", "%C", path});
    return r.exitCode == 0 ? r.out : std::string();
}

// The compression names of several DDS files in one run of ImageMagick, by path; a file it
// cannot read has none.
inline std::map<std::string, std::string> DdsCompressions(const std::vector<std::string>& paths) {
    std::vector<std::string> args = {"identify", "-format", "%C %i\n"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::map<std::string, std::string> names;
    std::istringstream in(svtest::RunProcess(args).out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos && space > 0)
            names[line.substr(space + 1)] = line.substr(0, space);
    }
    return names;
}

} // namespace gentest
