/*
 * Two fixed tables pair byte strings with wide strings, one for decoding and one for encoding, and
 * hand them out by const reference. The wide side holds one unit per code point, U+1F600 included,
 * so the expected values need a wchar_t of 32 bits. Malformed input is never dropped: decoding
 * expects U+FFFD for it, and encoding expects the same character as the bytes EF BF BD.
 */
#pragma once
// The table of cases every UTF-8 entry point of the project runs (core's conversions,
// featuredb's fdo::ToUtf8/FromUtf8, fdoapi's FdoStringUtility, the layers' own wrappers), so
// that one text encodes and decodes alike in every layer. Expected values are written out
// byte by byte; no case holds a NUL, which the entry points treat differently.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace svtest {

// Wide text from code units given as numbers (surrogates cannot be written as literals).
inline std::wstring WideUnits(std::initializer_list<std::uint32_t> units) {
    // The cast keeps the number as it is and checks nothing, which lets a case hold lone
    // surrogates, 0x110000 or 0xFFFFFFFF, the last being -1 where wchar_t is signed.
    std::wstring w;
    for (std::uint32_t u : units)
        w += static_cast<wchar_t>(u);
    return w;
}

// The table rows fill the members by position, input before expected output; Utf8EncodeCase
// therefore has its two texts the other way round.
struct Utf8DecodeCase {
    const char* what;
    std::string bytes;
    std::wstring wide;
};

struct Utf8EncodeCase {
    const char* what;
    std::wstring wide;
    std::string bytes;
};

inline const std::vector<Utf8DecodeCase>& Utf8DecodeCases() {
    // The number of U+FFFD follows the maximal subpart rule. E2 82 is a good start of a three-byte
    // sequence, so cut short it counts as one; C0 can start nothing, so C0 AF counts as two; A0
    // may not follow ED, so ED A0 80 counts as three.
    static const std::vector<Utf8DecodeCase> cases = {
        {"empty", "", L""},
        {"ascii", "abc", L"abc"},
        {"two bytes", "\xC3\xA9", WideUnits({0xE9})},
        {"lowest three bytes", "\xE0\xA0\x80", WideUnits({0x800})},
        {"three bytes", "\xE2\x82\xAC", WideUnits({0x20AC})},
        {"highest three bytes", "\xEF\xBF\xBF", WideUnits({0xFFFF})},
        {"lowest four bytes", "\xF0\x90\x80\x80", WideUnits({0x10000})},
        {"four bytes", "\xF0\x9F\x98\x80", WideUnits({0x1F600})},
        {"highest four bytes", "\xF4\x8F\xBF\xBF", WideUnits({0x10FFFF})},
        {"mixed", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         WideUnits({0x41, 0xE9, 0x20AC, 0x1F600})},
        {"stray continuation", "a\x80z", WideUnits({0x61, 0xFFFD, 0x7A})},
        {"overlong two bytes", "\xC0\xAF", WideUnits({0xFFFD, 0xFFFD})},
        {"overlong two bytes C1", "\xC1\xBF", WideUnits({0xFFFD, 0xFFFD})},
        {"overlong three bytes", "\xE0\x80\xAF", WideUnits({0xFFFD, 0xFFFD, 0xFFFD})},
        {"overlong four bytes", "\xF0\x80\x80\xAF", WideUnits({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"encoded surrogate", "\xED\xA0\x80", WideUnits({0xFFFD, 0xFFFD, 0xFFFD})},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80",
         WideUnits({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", WideUnits({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"lead F5", "\xF5\x80\x80\x80", WideUnits({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"bytes FE FF", "\xFE\xFF", WideUnits({0xFFFD, 0xFFFD})},
        {"three bytes cut at the end", "\xE2\x82", WideUnits({0xFFFD})},
        {"three bytes cut by ascii", "\xE2\x82z", WideUnits({0xFFFD, 0x7A})},
        {"four bytes cut at the end", "\xF0\x9F\x98", WideUnits({0xFFFD})},
        {"lead cut by a lead", "\xC3\xC3\xA9", WideUnits({0xFFFD, 0xE9})},
        // The example of maximal subparts from the Unicode standard (chapter 3).
        {"maximal subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         WideUnits({0x61, 0xFFFD, 0xFFFD, 0xFFFD, 0x62, 0xFFFD, 0x63, 0xFFFD, 0xFFFD, 0x64})},
    };
    return cases;
}

inline const std::vector<Utf8EncodeCase>& Utf8EncodeCases() {
    // Surrogates join only as high then low: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, while any other surrogate becomes EF BF BD by itself. The literals ending in b are
    // split because a hex escape takes in every hex digit after it, and \xBDb would be read as one
    // escape.
    static const std::vector<Utf8EncodeCase> cases = {
        {"empty", L"", ""},
        {"ascii", L"abc", "abc"},
        {"highest two bytes", WideUnits({0x7FF}), "\xDF\xBF"},
        {"lowest three bytes", WideUnits({0x800}), "\xE0\xA0\x80"},
        {"three bytes", WideUnits({0x20AC}), "\xE2\x82\xAC"},
        {"highest three bytes", WideUnits({0xFFFF}), "\xEF\xBF\xBF"},
        {"lowest four bytes", WideUnits({0x10000}), "\xF0\x90\x80\x80"},
        {"four bytes", WideUnits({0x1F600}), "\xF0\x9F\x98\x80"},
        {"highest four bytes", WideUnits({0x10FFFF}), "\xF4\x8F\xBF\xBF"},
        {"mixed", WideUnits({0x41, 0xE9, 0x20AC, 0x1F600}),
         "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"above U+10FFFF", WideUnits({0x61, 0x110000, 0x62}),
         "a\xEF\xBF\xBD"
         "b"},
        {"negative unit", WideUnits({0x61, 0xFFFFFFFF, 0x62}),
         "a\xEF\xBF\xBD"
         "b"},
        {"lone high surrogate", WideUnits({0x61, 0xD800, 0x62}),
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low surrogate", WideUnits({0x61, 0xDC00, 0x62}),
         "a\xEF\xBF\xBD"
         "b"},
        {"high surrogate at the end", WideUnits({0x61, 0xDBFF}), "a\xEF\xBF\xBD"},
        {"surrogate pair joined", WideUnits({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"highest surrogate pair", WideUnits({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        {"pair in reverse order", WideUnits({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high before a pair", WideUnits({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    return cases;
}

} // namespace svtest
