#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fdo/FdoConnectionString.h"
#include "svtest/ConnectionStringCases.h"

namespace fdo_connection_string_test {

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
    EXPECT_TRUE(FdoConnectionString::IsDataSourceName(L"/vsicurl/http://h/a.shp"));
    EXPECT_TRUE(FdoConnectionString::IsDataSourceName(L"/vsizip/a.zip"));
    for (const wchar_t* path : {L"/vsi/a.shp", L"/vsicurl", L"/visicurl/http://h", L"/data/a.shp"})
        EXPECT_FALSE(FdoConnectionString::IsDataSourceName(path)) << Narrow(path);
    EXPECT_TRUE(FdoConnectionString::IsPasswordKey(L" passwd "));
    EXPECT_FALSE(FdoConnectionString::IsPasswordKey(L"Passport"));
}

// Mask (what is stored and printed) and Secrets (what is scrubbed from messages) must find
// the same passwords in every form: each password is hidden by both, also when a message
// holds it alone, and the text around it survives both.
TEST(FdoConnectionString, MaskAndSecretsAgreeOnEveryForm) {
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> passwords;
        std::vector<std::wstring> kept;
    } cases[] = {
        // URLs with and without user information, bare or in a key's value.
        {L"WFS:https://example.org/wfs", {}, {L"example.org/wfs"}},
        {L"https://me:url_pw@example.org/wfs", {L"url_pw"}, {L"me:", L"@example.org/wfs"}},
        {L"WFS:https://me@example.org/wfs", {}, {L"me@example.org"}},
        {L"WFS:https://me:@example.org/wfs", {}, {L"me:@example.org"}},
        {L"WFS:https://me:at@pw@example.org/wfs", {L"at@pw"}, {L"@example.org"}},
        {L"WFS:https://me:pct%40pw@example.org/wfs", {L"pct%40pw"}, {L"@example.org"}},
        {L"WFS:https://example.org/a@b", {}, {L"example.org/a@b"}},
        {L"WFS:https://me:q_pw@host:8080/x?q=a@b", {L"q_pw"}, {L"@host:8080/x?q=a@b"}},
        {L"Url=https://me:val_pw@example.org/wfs", {L"val_pw"}, {L"@example.org/wfs"}},
        {L"Url=https://me:part_pw@h1;Note=a@b", {L"part_pw"}, {L"@h1;Note=a@b"}},
        // PostgreSQL and MySQL lists.
        {L"PG:dbname=d user=u password=pg_pw host=h", {L"pg_pw"}, {L"dbname=d user=u", L"host=h"}},
        {L"PG:dbname=d password=\"dq pw\"", {L"dq pw"}, {L"dbname=d password="}},
        {L"PG:dbname=d password='' host=h", {}, {L"password='' host=h"}},
        {L"PG:password=sl/pw@x", {L"sl/pw@x"}, {L"PG:password="}},
        {L"PG:dbname=d user=u/x password=at@pw", {L"at@pw"}, {L"user=u/x password="}},
        {L"PG:host=h user=u/v@w", {}, {L"user=u/v@w"}},
        {L"PG:dbname='ab/cd@ef'", {}, {L"dbname='ab/cd@ef'"}},
        {L"DataSource=\"PG:dbname=d password=quoted_pw\"", {L"quoted_pw"}, {L"dbname=d"}},
        {L"MySQL:db,user=u,password=my_pw,port=3306", {L"my_pw"}, {L"db,user=u,", L",port=3306"}},
        {L"MySQL:db,user=u,password=,port=3306", {}, {L"password=,port=3306"}},
        {L"MYSQL:db,password=a@b/c", {L"a@b/c"}, {L"MYSQL:db,password="}},
        // ODBC and Oracle "user/password@service".
        {L"ODBC:user/odbc_pw@dsn,tbl", {L"odbc_pw"}, {L"ODBC:user/", L"@dsn,tbl"}},
        {L"ODBC:user/@dsn", {}, {L"ODBC:user/@dsn"}},
        {L"ODBC:u/pct%40pw@dsn", {L"pct%40pw"}, {L"@dsn"}},
        {L"ODBC:first last/sp_pw@dsn", {L"sp_pw"}, {L"first last/", L"@dsn"}},
        {L"Password=key_pw;DataSource=ODBC:u/val_pw@dsn", {L"key_pw", L"val_pw"}, {L"@dsn"}},
        // Paths into GDAL's virtual file systems, whose URLs carry user information too.
        {L"/vsicurl/http://user:vsi_pw@host/a.shp",
         {L"vsi_pw"},
         {L"/vsicurl/http://user:", L"@host/a.shp"}},
        {L"/vsizip//vsicurl/https://u:zip_pw@h/a.zip/a.shp",
         {L"zip_pw"},
         {L"/vsizip//vsicurl/https://u:", L"@h/a.zip/a.shp"}},
        {L"/vsicurl?url=http://u:opt_pw@h/a.tif", {L"opt_pw"}, {L"/vsicurl?url=http://u:"}},
        {L"DefaultFileLocation=/vsicurl/http://u:key_vsi_pw@h/a.shp",
         {L"key_vsi_pw"},
         {L"DefaultFileLocation=/vsicurl/http://u:", L"@h/a.shp"}},
        {L"File=\"/vsicurl/http://u:open_pw@h/a.shp", {L"open_pw"}, {L"@h/a.shp"}},
        {L"Comment=from http://u:note_pw@h;X=1", {L"note_pw"}, {L"Comment=from", L"@h;X=1"}},
        {L"/vsis3/bucket/key@v.tif", {}, {L"/vsis3/bucket/key@v.tif"}},
        // No scheme at all: nothing is a password.
        {L"/data/plain.shp", {}, {L"/data/plain.shp"}},
        {L"C:/data/a/b@c.shp", {}, {L"C:/data/a/b@c.shp"}},
        {L"user/pw@dsn", {}, {L"user/pw@dsn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const std::wstring masked = FdoConnectionString::Mask(c.text);
        const std::wstring scrubbed = FdoConnectionString::Scrub(c.text, c.text);
        for (const std::wstring& pw : c.passwords) {
            SCOPED_TRACE(Narrow(pw));
            EXPECT_EQ(masked.find(pw), std::wstring::npos) << Narrow(masked);
            EXPECT_EQ(scrubbed.find(pw), std::wstring::npos) << Narrow(scrubbed);
            EXPECT_EQ(FdoConnectionString::Scrub((L"<" + pw + L">").c_str(), c.text), L"<*****>");
        }
        for (const std::wstring& word : c.kept) {
            SCOPED_TRACE(Narrow(word));
            EXPECT_NE(masked.find(word), std::wstring::npos) << Narrow(masked);
            EXPECT_NE(scrubbed.find(word), std::wstring::npos) << Narrow(scrubbed);
        }
    }
}

} // namespace

} // namespace fdo_connection_string_test
