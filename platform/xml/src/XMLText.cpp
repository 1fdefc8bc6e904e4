/*
 * Converts between the UTF-16 strings of Xerces and wide strings that hold one code point per
 * wchar_t, which needs a wchar_t wider than 16 bits. Code units that form no valid character
 * become U+FFFD in either direction instead of failing.
 */
#include "svxml/XMLText.h"

#include <cstdint>

namespace orv {
namespace XML {

std::wstring ToString(const XMLCh* text) {
    std::wstring out;
    if (!text)
        return out;
    for (const XMLCh* p = text; *p; ++p) {
        const auto c = static_cast<std::uint32_t>(*p);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Looking one unit ahead stays inside the string, because at worst it reads the
            // terminating zero, which is no low surrogate.
            const auto low = static_cast<std::uint32_t>(p[1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(
                    static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
                ++p;
                continue;
            }
            out.push_back(L'\uFFFD');
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            out.push_back(L'\uFFFD');
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::u16string ToXMLString(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<std::uint32_t>(w);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            // For U+1F3D9 the remainder is 0xF3D9; its upper bits 0x3C give 0xD83C and its lower
            // ten bits 0x3D9 give 0xDFD9.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::wstring ToString(bool value) {
    return value ? L"true" : L"false";
}

} // namespace XML
} // namespace orv
