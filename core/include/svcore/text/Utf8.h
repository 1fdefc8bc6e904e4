#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// The program's UTF-8 conversions, over the project's one UTF-8 engine (svutf8). Wide text
// holds one code point per wchar_t; characters above U+FFFF are one four-byte sequence. A
// surrogate pair left in wide text is joined; lone surrogates and values above U+10FFFF are
// written as U+FFFD. Malformed byte sequences (overlong forms, encoded surrogates, cut-off
// sequences) decode to one U+FFFD per maximal invalid subpart, so decoding never yields a
// surrogate.

// Encodes up to srcUnits code points or the first NUL (srcUnits < 0: up to the NUL).
// dst == nullptr only counts and returns the bytes needed. Otherwise one byte stays reserved
// for the terminating NUL: when the next sequence does not fit, the output is terminated at
// the current position and -1 is returned; else the bytes written (NUL not counted).
SVCORE_EXPORT int Utf16ToUtf8(const wchar_t* src, int srcUnits, char* dst, int dstBytes);

// Decodes up to srcBytes bytes or the first NUL byte (srcBytes < 0: up to the NUL) into dst,
// which must have room for at least the terminator. Returns the units written (terminator
// not counted), or -1 when the next unit and a terminator do not fit (the output is then
// terminated after the units converted so far). Never reads past srcBytes or the NUL.
SVCORE_EXPORT int Utf8ToUtf16(const char* src, int srcBytes, wchar_t* dst, int dstUnits);

SVCORE_EXPORT int W2A_FAST(char* dst, int dstBytes, const wchar_t* src, int srcUnits);
SVCORE_EXPORT int A2W_FAST(wchar_t* dst, int dstUnits, const char* src, int srcBytes);

// The text must not be null. These size their buffer so that it never runs short.
SVCORE_EXPORT std::string W2A_SLOW(const wchar_t* text);
SVCORE_EXPORT std::string W2A_SLOW(const std::wstring& text);
SVCORE_EXPORT std::wstring A2W_SLOW(const char* text);
SVCORE_EXPORT std::wstring A2W_SLOW(const std::string& text);

} // namespace orv
