/*
 * Converts zero-terminated text between wide characters and UTF-8, with svutf8 decoding and
 * encoding one code point at a time. The buffer forms return the length without the terminator, or
 * -1 when the output does not fit. The string forms turn null into an empty string.
 */
#include "featuredb/Utf8.h"

#include <cstring>
#include <cwchar>

#include "svutf8/Utf8Engine.h"

namespace fdo {

// With a null out nothing is stored and the result is the byte count needed, so callers can
// measure first and then allocate one more for the terminator.
int ToUtf8(const wchar_t* text, char* out, int capacity) {
    if (!text) {
        if (out && capacity > 0)
            out[0] = 0;
        return 0;
    }
    const wchar_t* p = text;
    const wchar_t* end = text + std::wcslen(text);
    int written = 0;
    while (p < end) {
        const char32_t c = svutf8::NextWide(p, end);
        const int n = svutf8::EncodedLength(c);
        if (out) {
            // Tests the whole sequence first, so truncation never splits a character: with
            // capacity 4, a 2-byte character fits, a following 3-byte one gives 5 > 3.
            if (written + n > capacity - 1) {
                if (capacity > 0)
                    out[written] = 0;
                return -1;
            }
            svutf8::Encode(c, out + written);
        }
        written += n;
    }
    if (out) {
        if (capacity <= 0)
            return -1;
        out[written] = 0;
    }
    return written;
}

std::string ToUtf8(const wchar_t* text) {
    return text ? svutf8::ToUtf8(text, text + std::wcslen(text)) : std::string();
}

int FromUtf8(const char* text, wchar_t* out, int capacity) {
    if (!out || capacity <= 0)
        return -1;
    int written = 0;
    if (text) {
        const char* p = text;
        const char* end = text + std::strlen(text);
        while (p < end) {
            const char32_t c = svutf8::NextUtf8(p, end);
            if (written + 1 > capacity - 1) {
                out[written] = 0;
                return -1;
            }
            out[written++] = static_cast<wchar_t>(c);
        }
    }
    out[written] = 0;
    return written;
}

std::wstring FromUtf8(const char* text) {
    return text ? svutf8::FromUtf8(text, text + std::strlen(text)) : std::wstring();
}

} // namespace fdo
