// Numbers and date-times the provider support library reads from text and writes as text
// stay the same under a decimal-comma locale.
#include "ProviderCell.h"
#include "ProviderReaders.h"
#include "svtest/DecimalCommaLocale.h"

#include "Fdo/FdoPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using provider_support::Cell;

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
    svtest::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no de_DE.UTF-8 locale (package locales, localedef)";
    std::vector<provider_support::Row> rows = {
        {Text("2.5"), Real(0.5), Text("2020-01-02 03:04:05.250")},
        {Text("-1.25e2"), Real(1e21), Text("12:30:00.5")},
    };
    std::vector<provider_support::ReaderColumn> columns = {{L"t", false, FdoDataType_Double, 0},
                                                           {L"r", false, FdoDataType_Double, 1},
                                                           {L"d", false, FdoDataType_DateTime, 2}};
    FdoPtr<provider_support::DataReader> reader =
        new provider_support::DataReader(std::make_unique<provider_support::MemorySource>(rows),
                                         columns, provider_support::ValueTyping::Dynamic);
    ASSERT_TRUE(reader->ReadNext());
    EXPECT_EQ(reader->GetDouble(L"t"), 2.5);
    EXPECT_EQ(reader->GetSingle(L"t"), 2.5f);
    EXPECT_STREQ(reader->GetString(L"r"), L"0.500000");
    FdoDateTime dt = reader->GetDateTime(L"d");
    EXPECT_EQ(dt.year, 2020);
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
