#pragma once
#include "Fdo/FdoApiExport.h"

#include <cstddef>
#include <string>

/// The LIKE test of filters evaluated in memory, shared by every evaluator of
/// the layer and the libraries above it: '%' stands for any run of characters
/// (none included), '_' for exactly one; letters compare without regard to
/// case. The matcher backtracks only to the last '%' seen, so its time is at
/// most the text's length times the pattern's, whatever the pattern.
class FDOAPI_EXPORT FdoLikePattern {
public:
    static bool Matches(const std::wstring& text, const std::wstring& pattern);
    static bool Matches(const wchar_t* text, size_t textLength, const wchar_t* pattern,
                        size_t patternLength);
};
