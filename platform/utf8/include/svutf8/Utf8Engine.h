#pragma once
// The one UTF-8 engine of the project. Every conversion between wide text (one code point
// per 32-bit wchar_t) and UTF-8 goes through these functions, whatever library offers it, so
// that one text has one encoding in every layer. Header-only, so that the layers that sit
// below the feature-data layer use the same code.
//
// The rules:
// - Encoding: code points up to U+FFFF take 1 to 3 bytes, those above one 4-byte sequence.
//   A high surrogate directly followed by a low surrogate in the wide text (text that went
//   through UTF-16 unit by unit) is joined into its code point; any other surrogate and any
//   value above U+10FFFF becomes U+FFFD. Surrogates are never encoded.
// - Decoding: only the shortest form of a Unicode scalar value is accepted. Overlong forms,
//   encoded surrogates, values above U+10FFFF, stray continuation bytes and cut-off sequences
//   each give one U+FFFD per maximal invalid subpart (the longest prefix of a sequence that
//   could still have been completed, at least one byte), and decoding goes on with the byte
//   after it. Decoding never yields a surrogate.
#include <cstddef>
#include <cstdint>
#include <string>

namespace svutf8 {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at p (p < end) in wide text; advances p past it (two units for a joined
// surrogate pair).
inline char32_t NextWide(const wchar_t*& p, const wchar_t* end) {
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(*p++));
    if (c >= 0xD800 && c <= 0xDBFF && p < end) {
        const auto low = static_cast<char32_t>(static_cast<std::uint32_t>(*p));
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++p;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return kReplacement;
    return c;
}

// Bytes of the encoding of a scalar value (as returned by NextWide).
inline int EncodedLength(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the encoding of a scalar value (as returned by NextWide) to out; returns its length.
inline int Encode(char32_t c, char* out) {
    const int n = EncodedLength(c);
    switch (n) {
    case 1:
        out[0] = static_cast<char>(c);
        break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    }
    return n;
}

// The code point at p (p < end) in UTF-8; advances p past it, or past the maximal invalid
// subpart and returns U+FFFD. Never reads at or beyond end.
inline char32_t NextUtf8(const char*& p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80)
        return lead;
    int need;
    char32_t c;
    // Range of the first continuation byte: it alone rules out overlong forms, surrogates
    // and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        c = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < need; ++k) {
        if (p == end)
            return kReplacement;
        const auto b = static_cast<unsigned char>(*p);
        if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF))
            return kReplacement; // this byte starts the next character
        c = (c << 6) | (b & 0x3F);
        ++p;
    }
    return c;
}

// Whole ranges, appended to out.
// Runs of ASCII, which most texts are throughout, are copied unit by unit in one step.
inline void AppendUtf8(std::string& out, const wchar_t* begin, const wchar_t* end) {
    char bytes[4];
    while (begin < end) {
        const wchar_t* run = begin;
        while (run < end && static_cast<std::uint32_t>(*run) < 0x80)
            ++run;
        if (run != begin) {
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(run - begin));
            for (char* dst = &out[at]; begin < run; ++begin)
                *dst++ = static_cast<char>(*begin);
            continue;
        }
        out.append(bytes, static_cast<size_t>(Encode(NextWide(begin, end), bytes)));
    }
}

inline void AppendWide(std::wstring& out, const char* begin, const char* end) {
    while (begin < end) {
        const char* run = begin;
        while (run < end && static_cast<unsigned char>(*run) < 0x80)
            ++run;
        if (run != begin) {
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(run - begin));
            for (wchar_t* dst = &out[at]; begin < run; ++begin)
                *dst++ = static_cast<wchar_t>(*begin);
            continue;
        }
        out += static_cast<wchar_t>(NextUtf8(begin, end));
    }
}

inline std::string ToUtf8(const wchar_t* begin, const wchar_t* end) {
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    AppendUtf8(out, begin, end);
    return out;
}

inline std::wstring FromUtf8(const char* begin, const char* end) {
    std::wstring out;
    out.reserve(static_cast<size_t>(end - begin));
    AppendWide(out, begin, end);
    return out;
}

} // namespace svutf8
