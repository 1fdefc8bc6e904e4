/*
 * Converts between wide strings and UTF-8, into either caller-supplied buffers or returned
 * strings. The buffer functions find the end of the input, then Encode or Decode steps through
 * that range one character at a time and terminates the output. They return the units written
 * without the NUL, or -1 when the output does not fit. W2A_FAST and A2W_FAST only reorder the
 * arguments, while the _SLOW functions pass everything up to the first NUL to svutf8 in one call.
 */
#include "svcore/text/Utf8.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "svutf8/Utf8Engine.h"

namespace orv {

namespace {

// End of the input: limit units (SIZE_MAX: no limit) or the first NUL, whichever comes first.
const wchar_t* WideEnd(const wchar_t* src, size_t limit) {
    size_t n = 0;
    while (n < limit && src[n] != 0)
        ++n;
    return src + n;
}

const char* ByteEnd(const char* src, size_t limit) {
    if (limit == static_cast<size_t>(-1))
        return src + std::strlen(src);
    const void* nul = std::memchr(src, 0, limit);
    return nul ? static_cast<const char*>(nul) : src + limit;
}

// dst == nullptr only counts. Otherwise one byte stays reserved for the NUL; -1 when the
// next sequence does not fit (the output is then terminated where it stopped).
ptrdiff_t Encode(const wchar_t* p, const wchar_t* end, char* dst, size_t dstBytes) {
    size_t written = 0;
    while (p < end) {
        const char32_t cp = svutf8::NextWide(p, end);
        const size_t len = static_cast<size_t>(svutf8::EncodedLength(cp));
        if (!dst) {
            written += len;
            continue;
        }
        // Utf16ToUtf8 rejects dstBytes below 1, so the subtraction cannot wrap. With dstBytes 4, a
        // three-byte sequence fits at written 0 (3 > 3 is false); one more byte gives 4 > 3 and
        // returns -1 with the three bytes kept.
        if (written + len > dstBytes - 1) {
            dst[written] = 0;
            return -1;
        }
        svutf8::Encode(cp, dst + written);
        written += len;
    }
    if (dst)
        dst[written] = 0;
    return static_cast<ptrdiff_t>(written);
}

ptrdiff_t Decode(const char* p, const char* end, wchar_t* dst, size_t dstUnits) {
    size_t written = 0;
    while (p < end) {
        // Needs one slot for this unit and one for the NUL: with dstUnits 3, the third character
        // finds written at 2, and 4 > 3 stops with two kept.
        if (written + 2 > dstUnits) {
            dst[written] = 0;
            return -1;
        }
        dst[written++] = static_cast<wchar_t>(svutf8::NextUtf8(p, end));
    }
    dst[written] = 0;
    return static_cast<ptrdiff_t>(written);
}

// A negative length becomes SIZE_MAX, meaning no limit, so the input must then be NUL-terminated.
size_t Limit(int n) {
    return n < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(n);
}

} // namespace

int Utf16ToUtf8(const wchar_t* src, int srcUnits, char* dst, int dstBytes) {
    if (dst && dstBytes < 1)
        return -1;
    if (!src) {
        if (dst)
            dst[0] = 0;
        return 0;
    }
    const ptrdiff_t r =
        Encode(src, WideEnd(src, Limit(srcUnits)), dst, dst ? static_cast<size_t>(dstBytes) : 0);
    if (r > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(r);
}

int Utf8ToUtf16(const char* src, int srcBytes, wchar_t* dst, int dstUnits) {
    if (!dst || dstUnits < 1)
        return -1;
    if (!src) {
        dst[0] = 0;
        return 0;
    }
    return static_cast<int>(
        Decode(src, ByteEnd(src, Limit(srcBytes)), dst, static_cast<size_t>(dstUnits)));
}

int W2A_FAST(char* dst, int dstBytes, const wchar_t* src, int srcUnits) {
    return Utf16ToUtf8(src, srcUnits, dst, dstBytes);
}

int A2W_FAST(wchar_t* dst, int dstUnits, const char* src, int srcBytes) {
    return Utf8ToUtf16(src, srcBytes, dst, dstUnits);
}

std::string W2A_SLOW(const wchar_t* text) {
    return svutf8::ToUtf8(text, text + std::wcslen(text));
}

std::string W2A_SLOW(const std::wstring& text) {
    return W2A_SLOW(text.c_str());
}

std::wstring A2W_SLOW(const char* text) {
    return svutf8::FromUtf8(text, text + std::strlen(text));
}

std::wstring A2W_SLOW(const std::string& text) {
    return A2W_SLOW(text.c_str());
}

} // namespace orv
