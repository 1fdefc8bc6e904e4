#include "featuredb/Utf8.h"
#include "svtest/Utf8Cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utf8_test {

TEST(Utf8Test, EncodesEveryPlane) {
    const std::wstring text = L"A\u00E9\u20AC\U0001F600";
    const std::string utf8 = fdo::ToUtf8(text.c_str());
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(fdo::FromUtf8(utf8.c_str()), text);
    // The highest code point round-trips as four bytes.
    const std::wstring top(1, static_cast<wchar_t>(0x10FFFF));
    EXPECT_EQ(fdo::ToUtf8(top.c_str()), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(fdo::FromUtf8("\xF4\x8F\xBF\xBF"), top);
}

TEST(Utf8Test, NeverWritesSurrogates) {
    // A surrogate pair left in wide text is joined into one four-byte form.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(fdo::ToUtf8(pair), "\xF0\x9F\x98\x80");
    // A lone surrogate becomes U+FFFD.
    const wchar_t lone[] = {L'a', 0xDC00, L'b', 0};
    EXPECT_EQ(fdo::ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b");
    // Surrogates encoded as three bytes each are refused when reading.
    const std::wstring decoded = fdo::FromUtf8("\xED\xA0\xBD\xED\xB8\x80");
    for (wchar_t c : decoded)
        EXPECT_TRUE(c < 0xD800 || c > 0xDFFF);
}

TEST(Utf8Test, MalformedInputBecomesReplacement) {
    EXPECT_EQ(fdo::FromUtf8("a\x80z"), L"a\uFFFDz");
    EXPECT_EQ(fdo::FromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(fdo::FromUtf8("\xE2\x82"), L"\uFFFD");       // truncated at the end: one subpart
    EXPECT_EQ(fdo::FromUtf8("\xF5\x80\x80\x80").size(), 4u);
}

TEST(Utf8Test, CapacityAndCounting) {
    char out[8];
    EXPECT_EQ(fdo::ToUtf8(L"abc", out, sizeof(out)), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(fdo::ToUtf8(L"\U0001F600", nullptr, 0), 4);
    // Four bytes and the zero need five: four bytes of room cut the text.
    EXPECT_EQ(fdo::ToUtf8(L"a\U0001F600", out, 5), -1);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(fdo::ToUtf8(L"a\U0001F600", out, 6), 5);

    wchar_t wide[4];
    EXPECT_EQ(fdo::FromUtf8("ab\xF0\x9F\x98\x80", wide, 4), 3);
    EXPECT_EQ(wide[2], static_cast<wchar_t>(0x1F600));
    EXPECT_EQ(fdo::FromUtf8("abcd", wide, 4), -1);
    EXPECT_EQ(std::wstring(wide), L"abc");
}

TEST(Utf8Test, ProjectTableOfCases) {
    for (const auto& c : svtest::Utf8DecodeCases()) {
        EXPECT_EQ(c.wide, fdo::FromUtf8(c.bytes.c_str())) << c.what;
        std::vector<wchar_t> out(c.bytes.size() + 1);
        EXPECT_EQ(static_cast<int>(c.wide.size()),
                  fdo::FromUtf8(c.bytes.c_str(), out.data(), static_cast<int>(out.size())))
            << c.what;
        EXPECT_EQ(c.wide, std::wstring(out.data())) << c.what;
    }
    for (const auto& c : svtest::Utf8EncodeCases()) {
        EXPECT_EQ(c.bytes, fdo::ToUtf8(c.wide.c_str())) << c.what;
        EXPECT_EQ(static_cast<int>(c.bytes.size()), fdo::ToUtf8(c.wide.c_str(), nullptr, 0))
            << c.what;
        std::vector<char> out(c.bytes.size() + 1);
        EXPECT_EQ(static_cast<int>(c.bytes.size()),
                  fdo::ToUtf8(c.wide.c_str(), out.data(), static_cast<int>(out.size())))
            << c.what;
        EXPECT_EQ(c.bytes, std::string(out.data())) << c.what;
    }
}

} // namespace utf8_test
