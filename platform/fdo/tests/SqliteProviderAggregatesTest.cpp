#include "SqliteProviderFixture.h"
#include "svtest/ScopedEnv.h"

#include "Fdo/FdoIDirectInsert.h"
#include "Fdo/FdoIDirectUpdate.h"

#include <clocale>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace sqlite_provider_test {

namespace {

// --- aggregates and the process locale -------------------------------------------------

// The aggregates `expressions` (named A0, A1, ...) of a class, positioned on their one row.
FdoIDataReader* Aggregates(FdoIConnection* c, const wchar_t* cls,
                           const std::vector<const wchar_t*>& expressions,
                           const wchar_t* filter = nullptr) {
    FdoPtr<FdoISelectAggregates> agg =
        static_cast<FdoISelectAggregates*>(c->CreateCommand(FdoCommandType_SelectAggregates));
    agg->SetFeatureClassName(cls);
    if (filter)
        agg->SetFilter(filter);
    FdoPtr<FdoIdentifierCollection> props = agg->GetPropertyNames();
    for (size_t i = 0; i < expressions.size(); ++i) {
        FdoPtr<FdoExpression> e = FdoExpression::Parse(expressions[i]);
        FdoPtr<FdoComputedIdentifier> id =
            FdoComputedIdentifier::Create((L"A" + std::to_wstring(i)).c_str(), e);
        props->Add(id);
    }
    FdoPtr<FdoIDataReader> r = agg->Execute();
    EXPECT_TRUE(r->ReadNext());
    return r.Detach();
}

// LC_NUMERIC of the process set to German (decimal comma) while it lives, as a Qt program
// started under such a locale has it. Systems without the locale get it made into a folder
// of the test's own.
class DecimalCommaNumbers {
public:
    DecimalCommaNumbers() {
        m_old = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, kName)) {
            svtest::RunProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", m_dir.File(kName)},
                               svtest::ProcessOptions().QuietStderr());
            m_path.emplace("LOCPATH", m_dir.Path());
            std::setlocale(LC_NUMERIC, kName);
        }
    }
    ~DecimalCommaNumbers() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    bool Active() const { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    static constexpr const char* kName = "de_DE.UTF-8";
    std::string m_old;
    TempDir m_dir;
    std::optional<svtest::ScopedEnv> m_path;
};

TEST_F(SqliteProviderTest, AggregatesReadNumbersTheSameUnderADecimalCommaLocale) {
    AddBuilding(L"a", 12.5, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    // Text in a number column, as another program may leave it; SQLite's own sum() takes
    // its leading number, 2.5.
    RunSql(conn, L"INSERT INTO \"Buildings\" (\"Height\") VALUES ('2.5 m')");
    DecimalCommaNumbers german;
    ASSERT_TRUE(german.Active()) << "no decimal-comma locale (de_DE.UTF-8) could be made";
    FdoPtr<FdoIDataReader> r = Aggregates(
        conn, L"Buildings", {L"Sum(Height)", L"Avg(Height)", L"Min(Height)", L"Max(Height)"});
    EXPECT_EQ(r->GetDouble(L"A0"), 15.0);
    EXPECT_EQ(r->GetDouble(L"A1"), 7.5);
    EXPECT_EQ(r->GetDouble(L"A2"), 2.5);
    EXPECT_EQ(r->GetDouble(L"A3"), 12.5);
}

TEST_F(SqliteProviderTest, MinAndMaxOfTextCompareTextAndSumsNeedNumbers) {
    const wchar_t* names[] = {L"b", L"a", L"Zed", L"10", L"9", L"\u00e9t\u00e9"};
    const FdoDateTime built[] = {FdoDateTime(2024, 2, 29, 13, 5, 7),
                                 FdoDateTime(1999, 12, 31, 0, 0, 0),
                                 FdoDateTime(2001, 1, 1, 9, 30, 0)};
    for (size_t i = 0; i < 6; ++i) {
        std::vector<std::pair<const wchar_t*, FdoValueExpression*>> values = {
            {L"Name", FdoStringValue::Create(names[i])}};
        if (i < 3)
            values.push_back({L"Built", FdoDateTimeValue::Create(built[i])});
        Insert(conn, L"Buildings", values);
    }
    Insert(conn, L"Buildings", {{L"Height", FdoDoubleValue::Create(1)}}); // nulls are left out
    FdoPtr<FdoIDataReader> r =
        Aggregates(conn, L"Buildings", {L"Min(Name)", L"Max(Name)", L"Min(Built)", L"Max(Built)"});
    // Code point order, as SQLite compares text.
    EXPECT_STREQ(r->GetString(L"A0"), L"10");
    EXPECT_STREQ(r->GetString(L"A1"), L"\u00e9t\u00e9");
    EXPECT_EQ(r->GetDataType(L"A0"), FdoDataType_String);
    EXPECT_EQ(r->GetDateTime(L"A2"), FdoDateTime(1999, 12, 31, 0, 0, 0));
    EXPECT_EQ(r->GetDateTime(L"A3"), FdoDateTime(2024, 2, 29, 13, 5, 7));
    EXPECT_EQ(r->GetDataType(L"A2"), FdoDataType_DateTime);
    r = Aggregates(conn, L"Buildings", {L"Min(Name)"}, L"Name = 'nobody'");
    EXPECT_TRUE(r->IsNull(L"A0"));

    // Sums of text, and any order of bytes, are refused with what is wrong.
    for (const wchar_t* refused : {L"Sum(Name)", L"Avg(Built)", L"Min(Photo)", L"Max(Photo)"}) {
        const std::wstring error =
            ErrorOf([&] { FdoPtr<FdoIDataReader>(Aggregates(conn, L"Buildings", {refused})); });
        EXPECT_NE(error.find(L"numeric"), std::wstring::npos) << Narrow(refused) << Narrow(error);
    }
}

TEST_F(SqliteProviderTest, AggregateListsTakeFunctionsOfAtMostOneProperty) {
    const std::pair<const wchar_t*, const wchar_t*> refused[] = {
        {L"Height + 1", L"'A0' is no aggregate function this provider computes."},
        {L"Count(Name, Height)", L"'Count' takes one argument."},
        {L"Count(1)", L"The argument of 'Count' must be a property."},
        {L"Count(Nothing)", L"'Nothing' is not a property of class 'Buildings'."},
        {L"Median(Height)", L"The aggregate function 'Median' is not supported by this provider."},
        {L"Sum()", L"'Sum' needs a property."},
    };
    // A structured binding cannot be captured by a lambda in C++17: a plain variable can.
    for (const auto& r : refused) {
        const wchar_t* entry = r.first;
        const std::wstring error =
            ErrorOf([&] { FdoPtr<FdoIDataReader>(Aggregates(conn, L"Buildings", {entry})); });
        EXPECT_EQ(error, r.second) << Narrow(entry);
    }
}

} // namespace

} // namespace sqlite_provider_test
