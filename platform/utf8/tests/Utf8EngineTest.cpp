/*
 * Tests the UTF-8 engine with shared tables of cases, ranges cut short, random bytes and appends
 * to text that is already there. Encode and Decode wrap the whole-string conversions, while the
 * tests of range ends and appending call the engine directly to choose the pointers or the target.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "svtest/Utf8Cases.h"
#include "svutf8/Utf8Engine.h"

namespace utf8_engine_test {

namespace {

// Passing the size rather than relying on a terminator keeps embedded NULs in the text.
std::string Encode(const std::wstring& w) {
    return svutf8::ToUtf8(w.data(), w.data() + w.size());
}

std::wstring Decode(const std::string& s) {
    return svutf8::FromUtf8(s.data(), s.data() + s.size());
}

} // namespace

TEST(Utf8Engine, TableOfCases) {
    for (const auto& c : svtest::Utf8DecodeCases())
        EXPECT_EQ(c.wide, Decode(c.bytes)) << c.what;
    for (const auto& c : svtest::Utf8EncodeCases())
        EXPECT_EQ(c.bytes, Encode(c.wide)) << c.what;
}

TEST(Utf8Engine, NeverReadsPastTheEnd) {
    // A sequence cut by the end of the range is not completed from the bytes beyond it.
    const std::string bytes = "\xE2\x82\xAC";
    // E2 82 is a valid start of a three-byte sequence, so both bytes together give one U+FFFD, not
    // two.
    EXPECT_EQ(std::wstring(1, wchar_t(0xFFFD)), svutf8::FromUtf8(bytes.data(), bytes.data() + 2));
    // Nor is a surrogate pair joined across the end of a wide range.
    const std::wstring pair = svtest::WideUnits({0xD83D, 0xDE00});
    EXPECT_EQ("\xEF\xBF\xBD", svutf8::ToUtf8(pair.data(), pair.data() + 1));
    // Bytes inside the range are taken as they are, a NUL included.
    EXPECT_EQ(std::wstring(L"a\0b", 3), Decode(std::string("a\0b", 3)));
}

TEST(Utf8Engine, RandomBytesDecodeToScalarValuesThatRoundTrip) {
    // The fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(rng() % 12, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 0x100);
        const std::wstring w = Decode(bytes);
        // Each decoded character uses up at least one byte, so the wide text cannot be longer.
        ASSERT_LE(w.size(), bytes.size());
        for (wchar_t u : w)
            ASSERT_TRUE(u >= 0 && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF));
        // The wide texts are compared, not the bytes: a stray 0x80 comes back as the three bytes
        // of U+FFFD.
        ASSERT_EQ(w, Decode(Encode(w)));
    }
}

TEST(Utf8Engine, AsciiRunsBetweenOtherCharactersAppendToWhatIsThere) {
    std::string bytes = "pre";
    const std::wstring wide =
        svtest::WideUnits({'a', 'b', 0xE9, 'c', 'd', 0x1F600, 'e', 0xD83D, 'f', 0xFFFFFFFF, 'g'});
    svutf8::AppendUtf8(bytes, wide.data(), wide.data() + wide.size());
    // The literals are split because a hex escape takes in all hex digits that follow: "\xA9cd"
    // would be read as one escape.
    EXPECT_EQ("preab\xC3\xA9"
              "cd\xF0\x9F\x98\x80"
              "e\xEF\xBF\xBD"
              "f\xEF\xBF\xBD"
              "g",
              bytes);
    std::wstring back = L"pre";
    const std::string text = "ab\xC3\xA9"
                             "cd\xF0\x9F\x98\x80"
                             "e\x80"
                             "f";
    svutf8::AppendWide(back, text.data(), text.data() + text.size());
    EXPECT_EQ(
        svtest::WideUnits({'p', 'r', 'e', 'a', 'b', 0xE9, 'c', 'd', 0x1F600, 'e', 0xFFFD, 'f'}),
        back);
}

} // namespace utf8_engine_test
