#pragma once
// Runs xmllint on a document to prove it is well-formed.
#include <string>

#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace svtest {

/// Writes `utf8` to `path` and returns xmllint's exit status (0: well-formed).
inline int XmlLint(const std::string& path, const std::string& utf8) {
    if (!WriteText(path, utf8))
        return -1;
    return RunProcess({"xmllint", "--noout", path}).exitCode;
}

} // namespace svtest
