#include "featuredb/DateTimeText.h"

#include "Fdo/FdoDateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace date_time_text_test {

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

// The written text matches the C formatter's "%04d-%02d-%02dT%02d:%02d:%06.3f" for seconds
// across a minute (ties, values rounding up to the next second and to 60 among them) and for
// fields outside the calendar ranges.
TEST(DateTimeTextTest, WritesWhatTheCFormatterWrites) {
    std::vector<float> seconds = {0.0f,     0.0005f,  0.0625f,  0.1875f,  1.0f,   5.25f,
                                  9.9995f,  9.99951f, 10.0f,    30.4375f, 59.25f, 59.9995f,
                                  59.9996f, 59.999f,  59.9999f, 60.0f,    61.5f,  -0.25f};
    for (int i = 0; i < 6000; ++i)
        seconds.push_back(static_cast<float>(i) * 0.01f + 0.00049f * static_cast<float>(i % 3));
    struct Fields {
        int year, month, day, hour, minute;
    };
    const std::vector<Fields> fields = {
        {2026, 12, 14, 15, 32}, {0, 1, 1, 0, 0},      {9999, 99, 99, 99, 99}, {10000, 1, 1, 1, 1},
        {2026, 100, 1, 1, 1},   {2026, 1, 1, 100, 1}, {-5, 1, 1, 1, 1},       {2026, 1, 1, 1, -3}};
    wchar_t out[64];
    char expected[128];
    for (const Fields& f : fields)
        for (float s : seconds) {
            FdoDateTime dt(static_cast<FdoInt16>(f.year), static_cast<FdoInt8>(f.month),
                           static_cast<FdoInt8>(f.day), static_cast<FdoInt8>(f.hour),
                           static_cast<FdoInt8>(f.minute), s);
            std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%06.3f", f.year,
                          f.month, f.day, f.hour, f.minute, static_cast<double>(s));
            ASSERT_TRUE(fdo::DateTimeToText(dt, out));
            ASSERT_EQ(std::wstring(out), std::wstring(expected, expected + std::strlen(expected)))
                << "seconds " << s;
            FdoDateTime time(static_cast<FdoInt8>(f.hour), static_cast<FdoInt8>(f.minute), s);
            std::snprintf(expected, sizeof expected, "%02d:%02d:%06.3f", f.hour, f.minute,
                          static_cast<double>(s));
            ASSERT_TRUE(fdo::DateTimeToText(time, out));
            ASSERT_EQ(std::wstring(out), std::wstring(expected, expected + std::strlen(expected)))
                << "seconds " << s;
        }
}

} // namespace date_time_text_test
