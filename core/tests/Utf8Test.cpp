/*
 * Exercises the conversions between wide strings and UTF-8 in both directions. The SLOW forms
 * return strings, the FAST forms fill a caller's buffer and return a count or -1, and Utf16ToUtf8
 * is used here with no buffer to measure the output. The tests go from fixed tables through
 * malformed input and tight buffers to round trips and random bytes. One wide character holds a
 * whole code point here, so wchar_t must be wide enough for 0x10FFFF.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "svcore/text/Utf8.h"
#include "svtest/Utf8Cases.h"

namespace utf8_test {

using namespace orv;

TEST(Utf8, EncodesEveryPlaneAsOneSequence) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // The values sit at the edges of the sequence lengths: U+07FF is the last with two bytes,
    // U+0800 the first with three, U+FFFF the last with three and U+10FFFF the last of all.
    const std::vector<Case> cases = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\x00E9", "\xC3\xA9"},
        {L"\x07FF", "\xDF\xBF"},
        {L"\x0800", "\xE0\xA0\x80"},
        {L"\x20AC", "\xE2\x82\xAC"},
        {L"\xFFFF", "\xEF\xBF\xBF"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utf8, W2A_SLOW(c.wide)) << c.utf8;
        EXPECT_EQ(c.wide, A2W_SLOW(c.utf8)) << c.utf8;
        // A null destination of size 0 asks for the length only; the count leaves out the
        // terminator.
        EXPECT_EQ(static_cast<int>(c.utf8.size()),
                  Utf16ToUtf8(c.wide.c_str(), static_cast<int>(c.wide.size()), nullptr, 0));
    }
}

TEST(Utf8, ProjectTableOfCases) {
    for (const auto& c : svtest::Utf8DecodeCases()) {
        EXPECT_EQ(c.wide, A2W_SLOW(c.bytes)) << c.what;
        // Decoding never yields more characters than there are bytes, so one slot per byte plus
        // the terminator is enough.
        std::vector<wchar_t> out(c.bytes.size() + 1);
        EXPECT_EQ(static_cast<int>(c.wide.size()),
                  A2W_FAST(out.data(), static_cast<int>(out.size()), c.bytes.data(),
                           static_cast<int>(c.bytes.size())))
            << c.what;
        // Building the string from the bare pointer reads up to the NUL, which checks that the
        // output was terminated.
        EXPECT_EQ(c.wide, std::wstring(out.data())) << c.what;
    }
    for (const auto& c : svtest::Utf8EncodeCases()) {
        EXPECT_EQ(c.bytes, W2A_SLOW(c.wide)) << c.what;
        const int units = static_cast<int>(c.wide.size());
        EXPECT_EQ(static_cast<int>(c.bytes.size()), Utf16ToUtf8(c.wide.c_str(), units, nullptr, 0))
            << c.what;
        std::vector<char> out(c.bytes.size() + 1);
        EXPECT_EQ(static_cast<int>(c.bytes.size()),
                  W2A_FAST(out.data(), static_cast<int>(out.size()), c.wide.c_str(), units))
            << c.what;
        EXPECT_EQ(c.bytes, std::string(out.data())) << c.what;
    }
}

TEST(Utf8, UnencodableCodePointsBecomeReplacement) {
    // Lone surrogates and values beyond Unicode cannot travel in UTF-8.
    for (wchar_t bad : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)}) {
        // The literal is split because "b" is a hexadecimal digit and would otherwise be read as
        // part of the \xBD escape. The neighbours a and b must survive.
        EXPECT_EQ("a\xEF\xBF\xBD"
                  "b",
                  W2A_SLOW(std::wstring{L'a', bad, L'b'}));
    }
}

TEST(Utf8, MalformedBytesDecodeToReplacementNeverSurrogates) {
    const std::wstring R(1, wchar_t(0xFFFD));
    struct Case {
        std::string bytes;
        std::wstring wide;
    };
    // The number of replacements follows how far a sequence was still valid. E2 82 is a good
    // beginning, so cutting it there costs one replacement; in E0 80 AF the 80 may not follow E0,
    // so each of the three bytes is replaced by itself.
    const std::vector<Case> cases = {
        {"\x80", R},                                         // stray continuation
        {"\xC0\xAF", R + R},                                 // overlong '/'
        {"\xE0\x80\xAF", R + R + R},                         // overlong
        {"\xED\xA0\x80", R + R + R},                         // encoded surrogate
        {"\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R}, // CESU-8 pair
        {"\xF4\x90\x80\x80", R + R + R + R},                 // above U+10FFFF
        {"\xF5", R},
        {"\xFF"
         "a",
         R + L"a"},
        {"\xE2\x82", R}, // cut off at the end
        {"\xE2\x82"
         "a",
         R + L"a"}, // cut off by an ASCII byte
        {"\xF0\x9F\x98", R},
    };
    for (const Case& c : cases) {
        const std::wstring got = A2W_SLOW(c.bytes);
        EXPECT_EQ(c.wide, got) << "case of " << c.bytes.size() << " bytes";
        for (wchar_t u : got)
            EXPECT_FALSE(u >= 0xD800 && u <= 0xDFFF);
    }
}

TEST(Utf8, DecoderStopsAtCountAndNul) {
    // A sequence cut by the byte count must not be completed from beyond it.
    const char bytes[] = "\xE2\x82\xAC"
                         "z";
    wchar_t out[8];
    // Two of the euro sign's three bytes are inside the count, so the result is one replacement
    // character although the third byte lies right behind.
    EXPECT_EQ(1, A2W_FAST(out, 8, bytes, 2));
    EXPECT_EQ(wchar_t(0xFFFD), out[0]);
    EXPECT_EQ(L'\0', out[1]);
    EXPECT_EQ(2, A2W_FAST(out, 8, bytes, 4));
    EXPECT_EQ(std::wstring(L"\x20ACz"), std::wstring(out));
    const char withNul[] = {'a', '\0', 'b'};
    EXPECT_EQ(1, A2W_FAST(out, 8, withNul, 3));
    // A lead byte followed by a NUL does not swallow it.
    const char leadNul[] = {'\xC3', '\0', 'b'};
    // C3 becomes one replacement and the NUL then ends the input, so b is not reached.
    EXPECT_EQ(1, A2W_FAST(out, 8, leadNul, 3));
}

TEST(Utf8, ShortBuffersReportMinusOne) {
    wchar_t w[4];
    EXPECT_EQ(-1, A2W_FAST(w, 3, "abc", 3)) << "two units and the terminator fit, the third not";
    // After -1 the buffer still holds a terminated prefix of whole characters. Below, a buffer of
    // 4 has room for the euro sign's bytes but not for the NUL as well, so the sign is dropped
    // entirely and only "a" remains.
    EXPECT_EQ(std::wstring(L"ab"), std::wstring(w));
    EXPECT_EQ(3, A2W_FAST(w, 4, "abc", 3));
    EXPECT_EQ(std::wstring(L"abc"), std::wstring(w));

    char a[8];
    const std::wstring euro = L"a\x20AC";
    EXPECT_EQ(-1, W2A_FAST(a, 4, euro.c_str(), 2)) << "1 + 3 bytes need 5 with the NUL";
    EXPECT_EQ(std::string("a"), std::string(a));
    EXPECT_EQ(4, W2A_FAST(a, 5, euro.c_str(), 2));
    EXPECT_EQ(std::string("a\xE2\x82\xAC"), std::string(a));
    EXPECT_EQ(0, W2A_FAST(a, 1, L"", 0));
    EXPECT_EQ(-1, W2A_FAST(a, 1, L"x", 1));
    EXPECT_EQ(1, W2A_FAST(a, 8, L"xyz", 1)) << "the unit count limits the input";
}

TEST(Utf8, SlowFormsStopAtNul) {
    // The explicit length keeps the embedded NUL; without it the constructor would itself stop
    // there and the test would prove nothing.
    const std::wstring w(L"ab\0cd", 5);
    EXPECT_EQ("ab", W2A_SLOW(w));
    const std::string s("ab\0cd", 5);
    EXPECT_EQ(L"ab", A2W_SLOW(s));
}

TEST(Utf8, RoundTripOfAllScalarValuesSample) {
    std::wstring all;
    // Takes each value below 0x3000 and then every 97th. It starts at 1 because a NUL would end
    // the conversion.
    for (uint32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 97))
        if (cp < 0xD800 || cp > 0xDFFF)
            all += static_cast<wchar_t>(cp);
    EXPECT_EQ(all, A2W_SLOW(W2A_SLOW(all)));
}

TEST(Utf8, RandomBytesDecodeSafely) {
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 16, '\0');
        // About three quarters of the bytes come out at 0x80 or above, which makes lead and
        // continuation bytes, and broken sequences of them, frequent.
        for (char& b : bytes)
            b = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 0x100);
        const std::wstring w = A2W_SLOW(bytes);
        ASSERT_LE(w.size(), bytes.size());
        for (wchar_t u : w)
            ASSERT_TRUE(u > 0 && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF));
        // Whatever was decoded is valid and survives another round trip.
        ASSERT_EQ(w, A2W_SLOW(W2A_SLOW(w)));
        // The bounded forms never read past the count, even into a sequence's middle.
        std::vector<char> exact(bytes.begin(), bytes.end());
        // Unlike the string, the vector has no NUL behind its last byte, so nothing there would
        // stop a decoder that ran past the count.
        std::vector<wchar_t> out(exact.size() + 1);
        const int n = A2W_FAST(out.data(), static_cast<int>(out.size()), exact.data(),
                               static_cast<int>(exact.size()));
        ASSERT_GE(n, 0);
    }
}

} // namespace utf8_test
