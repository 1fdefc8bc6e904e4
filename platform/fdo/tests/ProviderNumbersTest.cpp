// Numbers and date-times the provider support library reads from text and writes as text
// stay the same under a decimal-comma locale.
#include "ProviderCell.h"
#include "ProviderReaders.h"
#include "svtest/DecimalCommaLocale.h"

#include "Fdo/FdoPtr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace provider_numbers_test {

namespace {

using provider_support::Cell;

// Keeps the characters as they are, so turning "2.5" into a number or a date-time is left to the
// reader under test.
Cell Text(const char* text) {
    Cell c;
    c.kind = Cell::Text;
    c.bytes = text;
    return c;
}

Cell Real(double d) {
    Cell c;
    c.kind = Cell::Real;
    c.d = d;
    return c;
}

TEST(ProviderNumbers, ReadAndWrittenInTheCLocale) {
    // Stays in scope to the end of the test, so the readings and writings below all happen under
    // the comma locale.
    svtest::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no de_DE.UTF-8 locale (package locales, localedef)";
    std::vector<provider_support::Row> rows = {
        {Text("2.5"), Real(0.5), Text("2020-01-02 03:04:05.250")},
        {Text("-1.25e2"), Real(1e21), Text("12:30:00.5")},
    };
    // The last value picks the cell of a row: "t" is a Double column over a text cell, so
    // GetDouble has to parse it, while "r" holds a real that GetString has to format.
    std::vector<provider_support::ReaderColumn> columns = {{L"t", false, FdoDataType_Double, 0},
                                                           {L"r", false, FdoDataType_Double, 1},
                                                           {L"d", false, FdoDataType_DateTime, 2}};
    FdoPtr<provider_support::DataReader> reader =
        new provider_support::DataReader(std::make_unique<provider_support::MemorySource>(rows),
                                         columns, provider_support::ValueTyping::Dynamic);
    ASSERT_TRUE(reader->ReadNext());
    EXPECT_EQ(reader->GetDouble(L"t"), 2.5);
    EXPECT_EQ(reader->GetSingle(L"t"), 2.5f);
    // GetString writes six fixed decimals, even for 1e21 in the second row, whereas CellText
    // further down keeps 17 significant digits, which shows 0.1 as 0.10000000000000001.
    EXPECT_STREQ(reader->GetString(L"r"), L"0.500000");
    FdoDateTime dt = reader->GetDateTime(L"d");
    EXPECT_EQ(dt.year, 2020);
    // 5.25 and 0.5 are exact in binary, so comparing floats for equality is sound here.
    EXPECT_EQ(dt.seconds, 5.25f);
    ASSERT_TRUE(reader->ReadNext());
    EXPECT_EQ(reader->GetDouble(L"t"), -125.0);
    EXPECT_STREQ(reader->GetString(L"r"), L"1000000000000000000000.000000");
    EXPECT_EQ(reader->GetDateTime(L"d").seconds, 0.5f);

    EXPECT_EQ(provider_support::CellText(Real(2.5)), "2.5");
    EXPECT_EQ(provider_support::CellText(Real(0.1)), "0.10000000000000001");
    FdoDateTime when(2011, 2, 3, 4, 5, 6.5f);
    EXPECT_EQ(provider_support::DateTimeToText(when), "2011-02-03 04:05:06.500");
}

} // namespace

namespace {

// The provider's own form: whole seconds without decimals, any other with three.
std::string CText(const FdoDateTime& dt) {
    // Both parts start empty, so one whose year or hour is -1 adds nothing to the result. snprintf
    // here and sscanf in CRead follow LC_NUMERIC, so the two serve as a reference only while the
    // decimal point is a dot.
    char date[64] = "", time[64] = "";
    if (dt.year != -1)
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
    if (dt.hour != -1) {
        const double s = static_cast<double>(dt.seconds);
        // The cast drops the fraction, so only whole seconds compare equal. 59.9999 goes to the
        // other branch and becomes "60.000", with no carry into the minute.
        if (s == static_cast<double>(static_cast<int>(dt.seconds)))
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", dt.hour, dt.minute,
                          static_cast<int>(dt.seconds));
        else
            std::snprintf(time, sizeof time, "%02d:%02d:%06.3f", dt.hour, dt.minute, s);
    }
    std::string out = date;
    if (*date && *time)
        out += ' ';
    return out + time;
}

// What the C scanner reads from a text, field by field.
bool CRead(const std::string& text, FdoDateTime& dt) {
    // Fields the text lacks keep their defaults. After a false result dt may already hold a date,
    // so callers compare it only on success.
    dt = FdoDateTime();
    int y, mo, d, h, mi, n = 0;
    double s = 0;
    const char* p = text.c_str();
    // %n stores the characters consumed and is not counted in the 3. A shorter match such as
    // "1-2-3" leaves p at the start, for the time scan to refuse.
    if (std::sscanf(p, "%d-%d-%d%n", &y, &mo, &d, &n) == 3 && n >= 8) {
        dt = FdoDateTime(static_cast<FdoInt16>(y), static_cast<FdoInt8>(mo),
                         static_cast<FdoInt8>(d));
        p += n;
        if (*p == 0)
            return true;
        // In "2026-12-1401:02:03" the day scan takes 1401 and stops at the colon, which is refused
        // here.
        if (*p != ' ' && *p != 'T')
            return false;
        // Skips one separator only; a second space still passes, because %d skips leading blanks.
        ++p;
    }
    n = 0;
    // The text must end where the seconds end, so "01:02:03 " fails, while "03.5e1" is read as 35.
    if (std::sscanf(p, "%d:%d:%lf%n", &h, &mi, &s, &n) == 3 && p[n] == 0) {
        dt.hour = static_cast<FdoInt8>(h);
        dt.minute = static_cast<FdoInt8>(mi);
        dt.seconds = static_cast<FdoFloat>(s);
        return true;
    }
    return false;
}

} // namespace

// Every date-time a row can carry is written as the C formatter writes it and read back as
// the C scanner reads it: ties and values that round up to the next second or to 60 among
// them, fields outside the calendar ranges, and texts of other shapes.
TEST(ProviderNumbers, DateTimeTextsAreThoseOfTheCFormatterAndScanner) {
    std::vector<float> seconds = {0.0f,    0.0005f, 0.0625f, 0.1875f,  1.0f,     5.25f,
                                  9.9995f, 10.0f,   59.25f,  59.9995f, 59.9996f, 59.9999f,
                                  60.0f,   61.5f,   -0.25f,  12.5f};
    // Steps of 0.02 up to just under 60, shifted by 0, 0.00049 or 0.00098, so that some round down
    // and others up: 0.02049 gives 0.020, 0.04098 gives 0.041.
    for (int i = 0; i < 3000; ++i)
        seconds.push_back(static_cast<float>(i) * 0.02f + 0.00049f * static_cast<float>(i % 3));
    const std::vector<FdoDateTime> stamps = {
        FdoDateTime(2026, 12, 14, 15, 32, 0), FdoDateTime(0, 1, 1, 0, 0, 0),
        FdoDateTime(9999, 99, 99, 99, 99, 0), FdoDateTime(10000, 1, 1, 1, 1, 0),
        FdoDateTime(2026, 100, 1, 1, 1, 0),   FdoDateTime(2026, 1, 1, 120, 1, 0),
        FdoDateTime(-5, 1, 1, 1, 1, 0),       FdoDateTime(2026, 1, 1, 1, -3, 0)};
    for (FdoDateTime dt : stamps)
        for (float s : seconds)
            for (int form = 0; form < 3; ++form) {
                dt.seconds = s;
                FdoDateTime shaped = dt;
                if (form == 1) // a date alone
                    shaped.hour = shaped.minute = -1;
                if (form == 2) // a time alone
                    shaped.year = shaped.month = shaped.day = -1;
                const std::string text = provider_support::DateTimeToText(shaped);
                ASSERT_EQ(text, CText(shaped)) << "seconds " << s;
                FdoDateTime read, expected;
                const bool ok = CRead(text, expected);
                ASSERT_EQ(provider_support::TextToDateTime(text, read), ok) << text;
                if (ok) {
                    // Compared with the scan of the text and not with shaped, since writing rounds
                    // to three decimals.
                    ASSERT_EQ(read, expected) << text;
                }
            }
    for (const char* text :
         {"2026-12-14", "2026-12-14 01:02:03", "2026-12-14T01:02:03.25", "01:02:03.125",
          "2026-12-14 01:02:03.", "2026-12-14 1:2:3", "2026-1-14 01:02:03", "2026-12-14  01:02:03",
          "2026-12-14 01:02:03.5e1", "2026-12-14 01:02:3x", "+2026-12-14", "2026-12-14x",
          "01:02:03 ", "2026-12-1401:02:03", "2026-12-14 01:02:03.000001", "99:99:99.999"}) {
        FdoDateTime read, expected;
        const bool ok = CRead(text, expected);
        ASSERT_EQ(provider_support::TextToDateTime(text, read), ok) << text;
        if (ok) {
            EXPECT_EQ(read, expected) << text;
        }
    }
}

} // namespace provider_numbers_test
