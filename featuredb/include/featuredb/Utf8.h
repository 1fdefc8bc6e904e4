#pragma once

#include "featuredb/FeatureDbExport.h"

#include <string>

namespace fdo {

// Conversions over the project's one UTF-8 engine (svutf8), by its rules.
// Wide text to UTF-8, one code point at a time (1 to 4 bytes; a surrogate
// pair left in the wide text is joined, a lone surrogate becomes U+FFFD).
// Stops at the first zero character. Writes a terminating zero and returns
// the bytes written without it; when the output does not fit into `capacity`
// bytes it is cut (still terminated) and the result is -1. A null `out` only
// counts the bytes needed.
FEATUREDB_EXPORT int ToUtf8(const wchar_t* text, char* out, int capacity);
FEATUREDB_EXPORT std::string ToUtf8(const wchar_t* text);

// UTF-8 to wide text. Malformed bytes (stray continuation bytes, overlong
// forms, encoded surrogates, truncated sequences) become one U+FFFD per
// maximal invalid subpart. Returns
// the characters written without the terminating zero, or -1 when the output
// does not fit into `capacity` characters (it is then cut and terminated).
FEATUREDB_EXPORT int FromUtf8(const char* text, wchar_t* out, int capacity);
FEATUREDB_EXPORT std::wstring FromUtf8(const char* text);

} // namespace fdo
