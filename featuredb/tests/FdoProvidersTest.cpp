/*
 * Checks how a provider name and a file path become an FDO connection: the extension selects the
 * provider, provider and path give the connection string, and a walk over provider libraries is
 * the fallback when no registered provider is found. The tests compare results and the exact lines
 * written to stderr, so a changed message, or a changed order of the libraries tried, fails here.
 * Stderr capture comes in pairs: GetCapturedStderr must end one capture before CaptureStderr
 * starts the next. The last tests cover masking of passwords in connection strings.
 */
#include "featuredb/FdoProviders.h"

#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"

#include "svtest/TempDir.h"

#include "svtest/ConnectionStringCases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fdo_providers_test {

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Compared with the whole captured output, so the line must come exactly once per failed call,
// newline included.
const char kMappingError[] = "featuredb error: Failed to map file extension to FDO provider\n";

TEST(FdoProviders, ProviderForFileMapsExtensionsIgnoringCase) {
    struct Case {
        const wchar_t* path;
        const wchar_t* provider;
    };
    // Only the last extension counts, so archive.tar.orvdb maps by orvdb and not by tar. The mixed
    // case of OrvDB and the non-ASCII letter in its path must not disturb the match.
    const Case cases[] = {
        {L"/data/roads.shp", L"OSGeo.SHP"},
        {L"/data/ROADS.SHP", L"OSGeo.SHP"},
        {L"parcels.sdf", L"OSGeo.SDF"},
        {L"model.sdx", L"OSGeo.SQLite"},
        {L"city.sqlite", L"OSGeo.SQLite"},
        {L"city.db", L"OSGeo.SQLite"},
        {L"/models/Zürich.OrvDB", L"OSGeo.SQLite"},
        {L"package.svx", L"OSGeo.SQLite"},
        {L"plan.dwg", L"Velmora.DesignService"},
        {L"archive.tar.orvdb", L"OSGeo.SQLite"},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        const wchar_t* provider = fdo::ProviderForFile(c.path);
        // The capture is ended before the ASSERT below, which leaves the test on failure. A
        // capture left open would make the next CaptureStderr abort the whole run.
        EXPECT_EQ(GetCapturedStderr(), "");
        ASSERT_NE(provider, nullptr);
        EXPECT_STREQ(provider, c.provider);
    }
}

TEST(FdoProviders, ProviderForFileWithoutKnownExtensionFails) {
    // A dot in a folder name is no extension, whether the separator is a slash or a backslash:
    // both data.old paths end in plain "roads". For city.orvdb.bak the last extension is bak, so
    // the known one before it does not help.
    const wchar_t* paths[] = {L"/data/roads",     L"notes.txt", L"C:\\data.old\\roads",
                              L"/data.old/roads", L"",          L"city.orvdb.bak"};
    for (const wchar_t* path : paths) {
        CaptureStderr();
        EXPECT_EQ(fdo::ProviderForFile(path), nullptr);
        EXPECT_EQ(GetCapturedStderr(), kMappingError);
    }
}

TEST(FdoProviders, MakeConnectionStringByProvider) {
    struct Case {
        const wchar_t* provider;
        const wchar_t* file;
        const wchar_t* expected;
    };
    // The strings are compared exactly, down to the blank before ReadOnly for SDF and the closing
    // semicolon for SHP. A provider name with a version, such as OSGeo.SQLite.3.9, is handled like
    // the plain name. Blanks and semicolons in a path stay as they are, because the value is
    // quoted. For PostgreSQL and Oracle the second argument already is a connection string and
    // comes back unchanged. The SDF file here does not exist, which gives ReadOnly=true.
    const Case cases[] = {
        {L"OSGeo.SQLite", L"/m/city.orvdb", L"File=\"/m/city.orvdb\";UseFdoMetadata=TRUE"},
        {L"OSGeo.SQLite.3.9", L"/m/a b;c.db", L"File=\"/m/a b;c.db\";UseFdoMetadata=TRUE"},
        {L"OSGeo.SHP", L"/data/shapes", L"DefaultFileLocation=\"/data/shapes\";"},
        {L"Velmora.DesignService", L"/p/plan.dwg", L"File=\"/p/plan.dwg\";ReadOnly=true"},
        {L"OSGeo.SDF", L"/no/such/folder/x.sdf", L"File=\"/no/such/folder/x.sdf\"; ReadOnly=true"},
        {L"OSGeo.PostgreSQL", L"Service=localhost;DataStore=city",
         L"Service=localhost;DataStore=city"},
        {L"Velmora.Oracle", L"Service=\"x\";Password=secret", L"Service=\"x\";Password=secret"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fdo::MakeConnectionString(c.provider, c.file), c.expected) << c.file;
}

TEST(FdoProviders, SdfConnectionStringIsWritableOnlyForWritableFiles) {
    svtest::TempDir folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder.sub("parcels.sdf");
    folder.write("parcels.sdf", "x");
    // Widens byte by byte, which gives the right text only for an ASCII path.
    const std::wstring wide(file.begin(), file.end());
    EXPECT_EQ(fdo::MakeConnectionString(L"OSGeo.SDF", wide.c_str()),
              L"File=\"" + wide + L"\"; ReadOnly=false");
    // Root writes anything, so read-only is proven only for other users.
    if (geteuid() != 0) {
        // Takes the write permission from the owner too, so the same path now has to give
        // ReadOnly=true.
        chmod(file.c_str(), 0444);
        EXPECT_EQ(fdo::MakeConnectionString(L"OSGeo.SDF", wide.c_str()),
                  L"File=\"" + wide + L"\"; ReadOnly=true");
    }
}

TEST(FdoProviders, PathWithDoubleQuoteIsRefused) {
    // Inside the quoted value a '"' would end it, and the rest of the path
    // would become parameters of its own.
    const wchar_t* providers[] = {L"OSGeo.SQLite", L"OSGeo.SDF", L"OSGeo.SHP",
                                  L"Velmora.DesignService"};
    // With the path pasted in, the SQLite string would read
    // File="/m/x.db";ReadOnly=false;a="";UseFdoMetadata=TRUE, with two parameters that came from
    // the file name. The refusal is an empty string plus a line on stderr.
    for (const wchar_t* provider : providers) {
        CaptureStderr();
        EXPECT_EQ(fdo::MakeConnectionString(provider, L"/m/x.db\";ReadOnly=false;a=\""), L"");
        const std::string err = GetCapturedStderr();
        // rfind with position 0 tests for a prefix, so what follows the colon is left open.
        EXPECT_EQ(err.rfind("featuredb error: File path contains a double quote: ", 0), 0u) << err;
    }
}

// The name OSGeo stands for a whole family, so its libraries are tried one after another until one
// gives a connection. The order of the stderr lines proves the order of the walk.
TEST(FdoProviders, FallbackWalkReportsMissingLibrariesAndEntries) {
    CaptureStderr();
    FdoPtr<FdoIConnection> connection =
        fdo::detail::CreateFromProviderLibraries(L"OSGeo", FDB_TEST_PROVIDER_DIR);
    // SDF is missing, SHP lacks the entry, SQLite makes no connection (no
    // line), SQLServerSpatial is missing, and MySQL gives a connection.
    EXPECT_EQ(GetCapturedStderr(), "Failed to load provider: SDFProvider\n"
                                   "Failed to find FDO entry point: SHPProvider\n"
                                   "Failed to load provider: SQLServerSpatialProvider\n");
    // Stops the test here on null, since the next line dereferences the connection.
    ASSERT_TRUE(connection);
    EXPECT_STREQ(connection->GetConnectionString(), L"stub provider");
}

TEST(FdoProviders, FallbackWalkWithoutAnyLibraryGivesNull) {
    CaptureStderr();
    // Three kinds of name end in null: a family whose libraries are all missing gives one line for
    // each, a full provider name tries its own library only, and an unknown name tries none and so
    // prints nothing.
    EXPECT_EQ(fdo::detail::CreateFromProviderLibraries(L"Velmora", FDB_TEST_PROVIDER_DIR), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Failed to load provider: FdoRdbms\n"
                                   "Failed to load provider: SqlServerProvider\n"
                                   "Failed to load provider: DfDsDesignService\n");
    CaptureStderr();
    EXPECT_EQ(fdo::detail::CreateFromProviderLibraries(L"OSGeo.SHP", FDB_TEST_PROVIDER_DIR),
              nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Failed to find FDO entry point: SHPProvider\n");
    CaptureStderr();
    EXPECT_EQ(fdo::detail::CreateFromProviderLibraries(L"NoSuchProvider", FDB_TEST_PROVIDER_DIR),
              nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(FdoProviders, ProvidersThatCannotExistHereAreNotFound) {
    struct Case {
        const wchar_t* provider;
        const char* lines;
    };
    // Each full name leads to a single library, so one failure line follows the notice that the
    // fallback begins. The expected text holds only where FDO has no registered providers.
    const Case cases[] = {
        {L"OSGeo.SDF", "Failed to load provider: SDFProvider\n"},
        {L"OSGeo.ArcSDE", "Failed to load provider: ArcSDEProvider\n"},
        {L"Velmora.Oracle", "Failed to load provider: FdoRdbms\n"},
        {L"Velmora.SqlServer", "Failed to load provider: SqlServerProvider\n"},
        {L"OSGeo.SQLServerSpatial", "Failed to load provider: SQLServerSpatialProvider\n"},
        {L"Velmora.DesignService", "Failed to load provider: DfDsDesignService\n"},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_EQ(fdo::CreateFdoConnection(c.provider), nullptr);
        EXPECT_EQ(GetCapturedStderr(),
                  std::string("No FDO providers found. Missing providers.xml? Will try fallback "
                              "now.\n") +
                      c.lines);
    }
}

TEST(FdoProviders, OpenFdoConnectionWithoutProviderGivesNull) {
    CaptureStderr();
    EXPECT_EQ(fdo::OpenFdoConnection(L"File=\"x.sdf\"", L"OSGeo.SDF", L"<cfg/>", true), nullptr);
    // Ends the capture and drops the text, as only the null result matters here.
    GetCapturedStderr();
}

TEST(FdoProviders, MaskHidesPasswordValuesOnly) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Keys match in any case, and a quoted value is masked whole, with the semicolon inside it.
    // Blanks around the value vanish with it, while those before the equals sign stay. Password=
    // inside the quoted File value is part of a path, not a key, and is kept.
    const Case cases[] = {
        {L"Service=db;Username=u;Password=s3cret;DataStore=x",
         L"Service=db;Username=u;Password=***;DataStore=x"},
        {L"DSN=x;PWD=\"a;b\";UID=u", L"DSN=x;PWD=***;UID=u"},
        {L"pwd=abc", L"pwd=***"},
        {L" password = abc ;x=1", L" password =***;x=1"},
        {L"File=\"Password=abc.db\"", L"File=\"Password=abc.db\""},
        {L"File=\"/m/x.db\";UseFdoMetadata=TRUE", L"File=\"/m/x.db\";UseFdoMetadata=TRUE"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fdo::detail::MaskConnectionString(c.in), c.out) << c.in;
}

TEST(FdoProviders, MaskRunsTheSharedTableOfCases) {
    int count = 0;
    const svtest::ConnectionStringCase* cases = svtest::ConnectionStringCases(count);
    for (int i = 0; i < count; ++i) {
        std::wstring expected = cases[i].masked;
        // The shared table masks with five asterisks and this function with three, so each run of
        // five is shortened first. In "Password=*****;x=1" the run starts at 9, three asterisks
        // replace it, and the search goes on at 12, behind them.
        for (size_t at = expected.find(L"*****"); at != std::wstring::npos;
             at = expected.find(L"*****", at + 3))
            expected.replace(at, 5, L"***");
        EXPECT_EQ(fdo::detail::MaskConnectionString(cases[i].text), expected);
    }
}

} // namespace

} // namespace fdo_providers_test
