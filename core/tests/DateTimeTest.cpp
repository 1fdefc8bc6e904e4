/*
 * Checks the DateTime conversions against GNU date, run as a child process, and against fixed
 * examples. Instants go from seconds since 1970 to ISO 8601 text and back, and through tm and
 * FdoDateTime. Refused input shows as -1 fields or an empty string. Reading tolerates short fields
 * and a missing Z, while Validate demands the exact shape.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

#include "svcore/text/DateTime.h"
#include "svtest/Process.h"

namespace date_time_test {

using orv::DateTime;

namespace {

// Runs GNU date with an argument vector and returns its standard output without the newline.
std::string GnuDate(const std::vector<std::string>& args) {
    // With -u, date both prints and reads in UTC, so a bare day means midnight UTC on any machine.
    std::vector<std::string> all = {"date", "-u"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out = svtest::RunProcess(all).out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Widens byte by byte, which is right for ASCII only; the date formats used here produce nothing
// else.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Edges: 29 February of 1972 and 2000 (68169600, 951782400), both sides of the signed 32-bit
// limit, the start of 2100, and 32535215999, the last second of 3000 and of the accepted range.
const int64_t kInstants[] = {0,          1,          68169600,     951782400,    1234567890,
                             1299488700, 2147483647, 2147483648LL, 4102444800LL, 32535215999LL};

} // namespace

TEST(DateTime, TextsAgreeWithGnuDate) {
    for (int64_t t : kInstants) {
        const std::string at = "@" + std::to_string(t);
        const std::string full = GnuDate({"-d", at, "+%Y-%m-%dT%H:%M:%SZ"});
        const std::string date = GnuDate({"-d", at, "+%Y-%m-%d"});
        ASSERT_FALSE(full.empty()) << "GNU date did not run";
        EXPECT_EQ(DateTime::ToISO8601(t, false), Wide(full)) << t;
        EXPECT_EQ(DateTime::ToISO8601(t, true), Wide(date)) << t;

        int64_t parsed = 0;
        DateTime::ParseISO8601(Wide(full).c_str(), parsed);
        EXPECT_EQ(parsed, t) << full;
        // A bare date reads as midnight: 1234567890 prints as 2009-02-13, which reads back as
        // 1234483200.
        DateTime::ParseISO8601(Wide(date).c_str(), parsed);
        EXPECT_EQ(std::to_string(parsed), GnuDate({"-d", date, "+%s"})) << date;

        tm broken{};
        DateTime::ParseISO8601(Wide(full).c_str(), broken);
        EXPECT_EQ(DateTime::ToISO8601(broken, false), Wide(full));
        EXPECT_TRUE(DateTime::Validate(Wide(full), false));
        EXPECT_TRUE(DateTime::Validate(Wide(date), true));
    }
}

TEST(DateTime, ExamplesOfTheFormats) {
    EXPECT_EQ(DateTime::ToISO8601(int64_t(0), false), L"1970-01-01T00:00:00Z");
    EXPECT_EQ(DateTime::ToISO8601(int64_t(0), true), L"1970-01-01");
    struct Case {
        const wchar_t* text;
        int64_t value;
    } cases[] = {
        {L"2011-03-07T09:05:00Z", 1299488700},
        {L"2011-03-07", 1299456000},
        {L"2011-3-7T9:5:0", 1299488700},
        {L"2011-03-07T09:05:00", 1299488700}, // the "Z" is not required when reading
        {L"1970-01-01T00:00:00Z", 0},
        {L"3000-12-31T23:59:59Z", 32535215999LL},
        {L"1969-12-31T23:59:59Z", -1}, // before 1970
        {L"1900-01-01", -1},
        {L"3001-01-01", -1}, // after 3000
        {L"", -1},
        {L"March", -1},
        {nullptr, -1},
    };
    for (const Case& c : cases) {
        // Starting from 0 shows that a refused text really writes -1. As -1 is also the true value
        // of 1969-12-31T23:59:59Z, the 1900 row is the one that proves refusal before 1970.
        int64_t value = 0;
        DateTime::ParseISO8601(c.text, value);
        EXPECT_EQ(value, c.value) << (c.text ? c.text : L"(null)");
    }
}

TEST(DateTime, RefusedTimesBreakDownToMinusOne) {
    tm broken{};
    DateTime::ParseISO8601(L"1969-07-20T20:17:40Z", broken);
    EXPECT_EQ(broken.tm_year, -1);
    EXPECT_EQ(broken.tm_mon, -1);
    EXPECT_EQ(broken.tm_mday, -1);
    EXPECT_EQ(broken.tm_hour, -1);
    EXPECT_EQ(broken.tm_min, -1);
    EXPECT_EQ(broken.tm_sec, -1);
    EXPECT_EQ(DateTime::ToISO8601(int64_t(-1), false), L"");
    EXPECT_EQ(DateTime::ToISO8601(int64_t(32535216000LL), true), L"");
}

// A good text still fails when the flag asks for the other shape. U+0663 is an Arabic-Indic digit:
// Unicode counts it as a digit, Validate does not.
TEST(DateTime, ValidateAcceptsOnlyTheExactShapes) {
    struct Case {
        const wchar_t* text;
        bool dateOnly;
        bool valid;
    } cases[] = {
        {L"2011-03-07T09:05:00Z", false, true},
        {L"2011-03-07T09:05:00Z", true, false},
        {L"2011-03-07", true, true},
        {L"2011-03-07", false, false},
        {L"2011-03-07T09:05:00", false, false},
        {L"2011-3-07", true, false},
        {L"2011-03-07 ", true, false},
        {L" 2011-03-07", true, false},
        {L"2011/03/07", true, false},
        {L"2011-03-07t09:05:00Z", false, false},
        {L"2011-03-07T09:05:00z", false, false},
        {L"20110-03-07", true, false},
        {L"2011-03-0\u0663", true, false},
        {L"", true, false},
        {L"abcd-ef-gh", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTime::Validate(c.text, c.dateOnly), c.valid) << c.text << c.dateOnly;
}

TEST(DateTime, CurrentTime) {
    const std::wstring now = DateTime::Now();
    EXPECT_TRUE(DateTime::Validate(now, false)) << now;
    EXPECT_TRUE(DateTime::Validate(DateTime::Today(), true));
    EXPECT_TRUE(DateTime::Validate(orv::ISO8601SystemTime(), false));
    int64_t parsed = 0;
    DateTime::ParseISO8601(now.c_str(), parsed);
    // The clock is read once inside Now and again here, and the text has whole seconds, so a small
    // gap is normal.
    EXPECT_NEAR(static_cast<double>(parsed), static_cast<double>(time(nullptr)), 5.0);
}

TEST(DateTime, FdoDateTimes) {
    // Day 0 of March rolls back to the last day of February. The FdoInt16 cast selects the year,
    // month, day constructor over the one for hour, minute and seconds.
    EXPECT_EQ(DateTime::ToISO8601(FdoDateTime(FdoInt16(2011), 3, 0), true), L"2011-02-28");
    EXPECT_EQ(DateTime::ToISO8601(FdoDateTime(2011, 3, 7, 9, 5, 0.75f), false),
              L"2011-03-07T09:05:00Z");
    // Absent (-1) fields count as 0.
    EXPECT_EQ(DateTime::ToISO8601(FdoDateTime(FdoInt16(2011), 3, 7), false),
              L"2011-03-07T00:00:00Z");

    FdoDateTime parsed;
    DateTime::ParseISO8601(L"2011-03-07T09:05:00Z", parsed);
    EXPECT_EQ(parsed, FdoDateTime(2011, 3, 7, 9, 5, 0.0f));
    DateTime::ParseISO8601(L"1969-12-31T23:59:59Z", parsed);
    // These are tm fields of -1 carried over: -1 + 1900 = 1899 for the year, -1 + 1 = 0 for the
    // month.
    EXPECT_EQ(parsed, FdoDateTime(1899, 0, -1, -1, -1, -1.0f));
    DateTime::ParseISO8601(L"nonsense", parsed);
    EXPECT_EQ(parsed, FdoDateTime(1899, 0, -1, -1, -1, -1.0f));

    tm converted{};
    // Seconds are cut, not rounded, or 59.9 would become 60. The weekday and day of year are
    // worked out from the date: 31 + 28 + 6 = 65 for 7 March.
    DateTime::Convert(FdoDateTime(2011, 3, 7, 9, 5, 59.9f), converted);
    EXPECT_EQ(converted.tm_sec, 59);
    EXPECT_EQ(converted.tm_year, 111);
    EXPECT_EQ(converted.tm_mon, 2);
    EXPECT_EQ(converted.tm_wday, 1); // a Monday
    EXPECT_EQ(converted.tm_yday, 65);
    // 32 January is normalised to 1 February, and this tm is the input of the reverse conversion
    // below.
    DateTime::Convert(FdoDateTime(2011, 1, 32, 0, 0, 0.0f), converted);
    EXPECT_EQ(converted.tm_mon, 1);
    EXPECT_EQ(converted.tm_mday, 1);

    FdoDateTime back;
    DateTime::Convert(converted, back);
    EXPECT_EQ(back, FdoDateTime(2011, 2, 1, 0, 0, 0.0f));
}

} // namespace date_time_test
