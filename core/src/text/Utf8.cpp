#include "svcore/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

namespace {

const char32_t kReplacement = 0xFFFD;

char32_t Sanitise(wchar_t wc) {
    const char32_t cp = static_cast<char32_t>(static_cast<uint32_t>(wc));
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return kReplacement;
    return cp;
}

int SequenceLength(char32_t cp) {
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

void Put(char32_t cp, int len, char* out) {
    switch (len) {
    case 1:
        out[0] = static_cast<char>(cp);
        break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    default:
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    }
}

// Sizes are size_t inside so that the SLOW forms work for any length; limit == SIZE_MAX
// means "up to the NUL".
ptrdiff_t Encode(const wchar_t* src, size_t limit, char* dst, size_t dstBytes) {
    size_t written = 0;
    for (size_t i = 0; i < limit && src[i] != 0; ++i) {
        const char32_t cp = Sanitise(src[i]);
        const int len = SequenceLength(cp);
        if (!dst) {
            written += len;
            continue;
        }
        if (written + len > dstBytes - 1) {
            dst[written] = 0;
            return -1;
        }
        Put(cp, len, dst + written);
        written += len;
    }
    if (dst)
        dst[written] = 0;
    return static_cast<ptrdiff_t>(written);
}

// Decodes one code point at src[i..end) (end is the input limit, a NUL ends it earlier).
// Malformed input yields U+FFFD for the maximal invalid prefix (at least one byte).
char32_t DecodeOne(const unsigned char* s, size_t end, size_t& i) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF; // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (lead == 0xED)
            hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        ++i;
        return kReplacement;
    }
    ++i;
    for (int k = 0; k < need; ++k) {
        if (i >= end || s[i] == 0)
            return kReplacement;
        const unsigned char b = s[i];
        const unsigned char l = k == 0 ? lo : 0x80;
        const unsigned char h = k == 0 ? hi : 0xBF;
        if (b < l || b > h)
            return kReplacement; // the offending byte starts the next character
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

ptrdiff_t Decode(const char* src, size_t limit, wchar_t* dst, size_t dstUnits) {
    if (!dst || dstUnits == 0)
        return -1;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    size_t written = 0;
    size_t i = 0;
    while (i < limit && s[i] != 0) {
        if (written + 2 > dstUnits) {
            dst[written] = 0;
            return -1;
        }
        dst[written++] = static_cast<wchar_t>(DecodeOne(s, limit, i));
    }
    dst[written] = 0;
    return static_cast<ptrdiff_t>(written);
}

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
    const ptrdiff_t r = Encode(src, Limit(srcUnits), dst, dst ? static_cast<size_t>(dstBytes) : 0);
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
    return static_cast<int>(Decode(src, Limit(srcBytes), dst, static_cast<size_t>(dstUnits)));
}

int W2A_FAST(char* dst, int dstBytes, const wchar_t* src, int srcUnits) {
    return Utf16ToUtf8(src, srcUnits, dst, dstBytes);
}

int A2W_FAST(wchar_t* dst, int dstUnits, const char* src, int srcBytes) {
    return Utf8ToUtf16(src, srcBytes, dst, dstUnits);
}

std::string W2A_SLOW(const wchar_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    std::vector<char> buf(n * 4 + 1);
    const ptrdiff_t r = Encode(text, n, buf.data(), buf.size());
    return std::string(buf.data(), r > 0 ? static_cast<size_t>(r) : 0);
}

std::string W2A_SLOW(const std::wstring& text) {
    return W2A_SLOW(text.c_str());
}

std::wstring A2W_SLOW(const char* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    std::vector<wchar_t> buf(n + 1);
    const ptrdiff_t r = Decode(text, n, buf.data(), buf.size());
    return std::wstring(buf.data(), r > 0 ? static_cast<size_t>(r) : 0);
}

std::wstring A2W_SLOW(const std::string& text) {
    return A2W_SLOW(text.c_str());
}

} // namespace orv
