#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fdo/FdoConnectionString.h"
#include "svtest/ConnectionStringCases.h"

namespace {

std::string Narrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

TEST(FdoConnectionString, MasksTheSharedTableOfCases) {
    int count = 0;
    const svtest::ConnectionStringCase* cases = svtest::ConnectionStringCases(count);
    for (int i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(Narrow(c.text));
        const std::wstring masked = FdoConnectionString::Mask(c.text);
        EXPECT_EQ(masked, c.masked);
        if (c.secret)
            EXPECT_EQ(masked.find(c.secret), std::wstring::npos);
        // Another placeholder, in the same places.
        std::wstring expected = c.masked;
        for (size_t at = expected.find(L"*****"); at != std::wstring::npos;
             at = expected.find(L"*****", at + 8))
            expected.replace(at, 5, L"********");
        EXPECT_EQ(FdoConnectionString::Mask(c.text, L"********", false), expected);
    }
}

TEST(FdoConnectionString, SplitKeepsEveryPartAndHonoursQuotes) {
    bool ok = false;
    auto parts = FdoConnectionString::Split(L" File = \"a;b\" ;;Pwd=x;", &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].text, L" File = \"a;b\" ");
    EXPECT_EQ(parts[0].key, L"File");
    EXPECT_EQ(parts[0].value, L"a;b");
    EXPECT_FALSE(parts[1].hasEquals);
    EXPECT_EQ(parts[2].value, L"x");
    EXPECT_EQ(parts[3].text, L"");
    FdoConnectionString::Split(L"File=\"open;x=1", &ok);
    EXPECT_FALSE(ok);
    FdoConnectionString::Split(L"NoValue", &ok);
    EXPECT_FALSE(ok);
    // Empty passwords may stay empty where a record keeps what was given.
    EXPECT_EQ(FdoConnectionString::Mask(L"User=u;Password=;X=1", L"********", true),
              L"User=u;Password=;X=1");
    EXPECT_EQ(FdoConnectionString::Mask(L"User=u;Password=;X=1"), L"User=u;Password=*****;X=1");
}

TEST(FdoConnectionString, SecretsOfConnectionTextsAndGdalNamesAreScrubbed) {
    const struct {
        const wchar_t* source;
        const wchar_t* message;
        const wchar_t* scrubbed;
    } cases[] = {
        {L"Service=s;Password=\"p;w\"", L"login with p;w failed", L"login with ***** failed"},
        {L"ODBC:user/s3cret@dsn", L"`ODBC:user/s3cret@dsn' not recognised",
         L"`ODBC:user/*****@dsn' not recognised"},
        {L"OCI:scott/tiger@db", L"OCI:scott/tiger@db", L"OCI:scott/*****@db"},
        {L"PG:dbname=d user=u password=pg_pw host=h", L"PG:dbname=d user=u password=pg_pw host=h",
         L"PG:dbname=d user=u password=***** host=h"},
        {L"PG:dbname=d password='a b'", L"bad password 'a b'", L"bad password '*****'"},
        {L"MYSQL:db,user=u,password=my_pw,port=3306", L"MYSQL:db,user=u,password=my_pw",
         L"MYSQL:db,user=u,password=*****"},
        {L"WFS:https://me:web_pw@example.org/wfs", L"HTTP error at https://me:web_pw@example.org",
         L"HTTP error at https://me:*****@example.org"},
        {L"Name=\"open;Password=tail;X=1", L"Name=\"open;Password=tail;X=1",
         L"Name=\"open;Password=*****"},
        {L"/data/plain.shp", L"/data/plain.shp: no such file", L"/data/plain.shp: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.source));
        EXPECT_EQ(FdoConnectionString::Scrub(c.message, c.source), c.scrubbed);
    }
    EXPECT_TRUE(FdoConnectionString::IsPasswordKey(L" passwd "));
    EXPECT_FALSE(FdoConnectionString::IsPasswordKey(L"Passport"));
}

} // namespace
