#pragma once
#include "Fdo/FdoApiExport.h"

#include <cstddef>
#include <string>

/// UTF-8 conversions shared by the layer and its providers, over the project's
/// one UTF-8 engine (svutf8). Characters above U+FFFF are one 4-byte sequence;
/// a surrogate pair in wide text is joined, lone surrogates become U+FFFD, and
/// each maximal invalid subpart of the bytes decodes to one U+FFFD, so no
/// conversion ever yields text that cannot be written back.
class FDOAPI_EXPORT FdoStringUtility {
public:
    static std::string Utf8FromUnicode(const std::wstring& text);
    /// The NUL-terminated text (null: empty) into `out`, whose storage is reused: for text
    /// encoded row after row.
    static void Utf8FromUnicode(const wchar_t* text, std::string& out);
    /// Reads exactly `length` bytes (a NUL inside is kept as a character).
    static std::wstring UnicodeFromUtf8(const char* text, size_t length);
    /// The same into `out`, whose storage is reused: for text decoded row after row.
    static void UnicodeFromUtf8(const char* text, size_t length, std::wstring& out);
    /// Reads up to the first NUL; null gives an empty text.
    static std::wstring UnicodeFromUtf8(const char* text);
};
