#include "featuredb/DateTimeText.h"

#include "Fdo/FdoDateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    const wchar_t* text;
    bool ok;
    int year, month, day, hour, minute;
    float seconds;
};

} // namespace

TEST(DateTimeTextTest, ParseTable) {
    const std::vector<ParseCase> cases = {
        {L"2011-02-03", true, 2011, 2, 3, -1, -1, 0},
        {L"2011-02-03T04:05:06.5", true, 2011, 2, 3, 4, 5, 6.5f},
        {L"2011-02-03 04:05", true, 2011, 2, 3, 4, 5, 0},
        {L"2011-02-03 04:05:07", true, 2011, 2, 3, 4, 5, 7},
        {L"04:05:07", true, -1, -1, -1, 4, 5, 7},
        {L"04:05", false, -1, -1, -1, -1, -1, 0},
        {L"", false, -1, -1, -1, -1, -1, 0},
        {L"20110203", false, -1, -1, -1, -1, -1, 0},
        {L"2011-02", false, -1, -1, -1, -1, -1, 0},
        {L"2011-02-03T04", false, -1, -1, -1, -1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        FdoDateTime dt(2000, 1, 1, 1, 1, 1.0f);
        EXPECT_EQ(fdo::TextToDateTime(c.text, dt), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(dt.year, c.year);
        EXPECT_EQ(dt.month, c.month);
        EXPECT_EQ(dt.day, c.day);
        EXPECT_EQ(dt.hour, c.hour);
        EXPECT_EQ(dt.minute, c.minute);
        EXPECT_FLOAT_EQ(dt.seconds, c.seconds);
    }
    FdoDateTime dt;
    EXPECT_FALSE(fdo::TextToDateTime(nullptr, dt));
}

TEST(DateTimeTextTest, FormatsTheThreeForms) {
    wchar_t out[64];
    EXPECT_TRUE(fdo::DateTimeToText(FdoDateTime(2011, 2, 3, 4, 5, 6.5f), out));
    EXPECT_EQ(std::wstring(out), L"2011-02-03T04:05:06.500");
    EXPECT_TRUE(fdo::DateTimeToText(FdoDateTime(static_cast<FdoInt16>(2011), 2, 3), out));
    EXPECT_EQ(std::wstring(out), L"2011-02-03");
    EXPECT_TRUE(fdo::DateTimeToText(
        FdoDateTime(static_cast<FdoInt8>(23), static_cast<FdoInt8>(59), 59.25f), out));
    EXPECT_EQ(std::wstring(out), L"23:59:59.250");
    EXPECT_FALSE(fdo::DateTimeToText(FdoDateTime(), out));
}

TEST(DateTimeTextTest, RoundTrips) {
    // A locale with a decimal comma, where installed, must not change stored texts.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    wchar_t out[64];
    FdoDateTime dt(1999, 12, 31, 0, 0, 1.125f);
    ASSERT_TRUE(fdo::DateTimeToText(dt, out));
    EXPECT_EQ(std::wstring(out), L"1999-12-31T00:00:01.125");
    FdoDateTime back;
    ASSERT_TRUE(fdo::TextToDateTime(out, back));
    EXPECT_EQ(back, dt);
    std::setlocale(LC_NUMERIC, keep.c_str());
}
