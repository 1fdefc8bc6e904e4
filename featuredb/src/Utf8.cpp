#include "featuredb/Utf8.h"

#include <cstdint>

namespace fdo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Next code point of a wide text; advances past it.
char32_t NextWide(const wchar_t*& p) {
    char32_t c = static_cast<char32_t>(static_cast<std::uint32_t>(*p++));
    if (c >= 0xD800 && c <= 0xDBFF) {
        const auto low = static_cast<char32_t>(static_cast<std::uint32_t>(*p));
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++p;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if ((c >= 0xDC00 && c <= 0xDFFF) || c > 0x10FFFF)
        return kReplacement;
    return c;
}

int Encode(char32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// Next code point of a UTF-8 text; advances past it (one byte on an error).
char32_t NextUtf8(const unsigned char*& p) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int extra;
    char32_t c;
    char32_t lowest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        c = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07;
        lowest = 0x10000;
    } else {
        ++p;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char b = p[i];
        if ((b & 0xC0) != 0x80) { // also stops at the terminating zero
            ++p;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++p;
        return kReplacement;
    }
    p += extra + 1;
    return c;
}

} // namespace

int ToUtf8(const wchar_t* text, char* out, int capacity) {
    int written = 0;
    if (!text) {
        if (out && capacity > 0)
            out[0] = 0;
        return 0;
    }
    const wchar_t* p = text;
    while (*p) {
        unsigned char bytes[4];
        const int n = Encode(NextWide(p), bytes);
        if (out) {
            if (written + n > capacity - 1) {
                if (capacity > 0)
                    out[written] = 0;
                return -1;
            }
            for (int i = 0; i < n; ++i)
                out[written + i] = static_cast<char>(bytes[i]);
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
    std::string result;
    if (!text)
        return result;
    const wchar_t* p = text;
    while (*p) {
        unsigned char bytes[4];
        const int n = Encode(NextWide(p), bytes);
        result.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    return result;
}

int FromUtf8(const char* text, wchar_t* out, int capacity) {
    if (!out || capacity <= 0)
        return -1;
    int written = 0;
    if (text) {
        auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p) {
            const char32_t c = NextUtf8(p);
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
    std::wstring result;
    if (!text)
        return result;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
        result += static_cast<wchar_t>(NextUtf8(p));
    return result;
}

} // namespace fdo
