#pragma once

#include <cstddef>
#include <string>

namespace orv {
namespace codepage {

// Code-set names as iconv knows them.
extern const char* const kCp1252;
extern const char* const kUtf8;
// The code set of the current C locale.
std::string LocaleCodeSet();

// Wide text (up to n code points) to bytes in the code set. Characters the code set cannot
// hold become "?". UTF-8 goes through the project's UTF-8 engine (svutf8), with its rules.
std::string FromWide(const wchar_t* text, size_t n, const char* codeSet);
// Bytes in the code set to wide text; undecodable bytes become U+FFFD (in UTF-8, one per
// maximal invalid subpart, as the engine decodes).
std::wstring ToWide(const char* text, size_t n, const char* codeSet);

} // namespace codepage
} // namespace orv
