/*
 * Checks both directions of the conversion between wide text and UTF-8, first with cases written
 * out here, then with the tables shared through svtest. Input that is not well formed is not
 * refused but comes out as U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>

#include "Fdo/FdoStringUtility.h"
#include "svtest/Utf8Cases.h"

namespace fdo_string_utility_test {

TEST(FdoStringUtility, EncodesEveryPlaneAndReplacesSurrogates) {
    EXPECT_EQ(FdoStringUtility::Utf8FromUnicode(L"A\u00E9\u20AC\U0001F600"),
              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(FdoStringUtility::Utf8FromUnicode(std::wstring(1, static_cast<wchar_t>(0xD800))),
              "\xEF\xBF\xBD");
}

TEST(FdoStringUtility, DecodesOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong "/"
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xE2\x82", L"\uFFFD"},                 // cut short: one maximal subpart
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    // Passing the length keeps the zero byte in "a\0b": three bytes give three characters.
    for (const Case& c : cases)
        EXPECT_EQ(FdoStringUtility::UnicodeFromUtf8(c.bytes.data(), c.bytes.size()), c.text)
            << c.bytes;
    EXPECT_EQ(FdoStringUtility::UnicodeFromUtf8(nullptr), L"");
    EXPECT_EQ(FdoStringUtility::UnicodeFromUtf8("x\xC3\xA9"), L"x\u00E9");
}

TEST(FdoStringUtility, ProjectTableOfCases) {
    for (const auto& c : svtest::Utf8DecodeCases()) {
        EXPECT_EQ(c.wide, FdoStringUtility::UnicodeFromUtf8(c.bytes.data(), c.bytes.size()))
            << c.what;
        EXPECT_EQ(c.wide, FdoStringUtility::UnicodeFromUtf8(c.bytes.c_str())) << c.what;
        // Into a text that held something longer before: nothing of it is left.
        std::wstring reused(64, L'#');
        FdoStringUtility::UnicodeFromUtf8(c.bytes.data(), c.bytes.size(), reused);
        EXPECT_EQ(c.wide, reused) << c.what;
    }
    // A null source clears the target even when the length given with it is 3.
    std::wstring cleared = L"old";
    FdoStringUtility::UnicodeFromUtf8(nullptr, 3, cleared);
    EXPECT_EQ(cleared, L"");
    for (const auto& c : svtest::Utf8EncodeCases())
        EXPECT_EQ(c.bytes, FdoStringUtility::Utf8FromUnicode(c.wide)) << c.what;
}

} // namespace fdo_string_utility_test
