#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// File-system questions and path texts. Paths built here use forward slashes; both
// separators are accepted on input.
class SVCORE_EXPORT File {
public:
    static std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second);

    File& operator=(const File&) { return *this; }

private:
    File() {}
};

} // namespace orv
