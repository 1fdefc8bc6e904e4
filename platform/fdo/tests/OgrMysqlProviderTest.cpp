// The "OSGeo.MySQL" provider against a real MariaDB server, started for the test run by
// scripts/with-mariadb.sh (SV_MY_HOST, SV_MY_PORT, SV_MY_USER, SV_MY_PASSWORD, SV_MY_DB).
// Without those the tests are skipped, except under CI, where a missing server is a failure.
#include "OgrProviderSupport.h"
#include "svtest/MariadbServer.h"

#include "Fdo/FdoConnectionString.h"

#include <unistd.h>

#include <sstream>

namespace ogr_mysql_provider_test {

namespace {

using namespace ogr_test;

std::wstring Written(const FdoConnectionString::Pairs& pairs, const wchar_t* separator) {
    std::wstring out;
    EXPECT_TRUE(FdoConnectionString::Write(pairs, separator, out));
    return out;
}

class MysqlProviderTest : public ::testing::Test {
protected:
    // Runs SQL through the server's own client as the test user; its output, one row a line.
    std::string Client(const std::string& sql, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"mariadb", "--no-defaults", "-N", "-B",
                                      "-h",      server.host,     "-P", server.port,
                                      "-u",      server.user};
        args.insert(args.end(), extra.begin(), extra.end());
        svtest::ProcessResult r = svtest::RunProcess(
            args, svtest::ProcessOptions().Input(sql).Env({"MYSQL_PWD=" + server.password}));
        EXPECT_EQ(r.exitCode, 0) << sql;
        return r.out;
    }

    // The server connection's text: no DataStore.
    std::wstring ServerConnection(const std::wstring& password) const {
        return Written({{L"Service", Wide(server.Service())},
                        {L"Username", Wide(server.user)},
                        {L"Password", password}},
                       L";");
    }

    // The data stores the command lists, in reader order.
    static std::vector<std::wstring> DataStores(FdoIConnection* c) {
        FdoPtr<FdoIListDataStores> list =
            static_cast<FdoIListDataStores*>(c->CreateCommand(FdoCommandType_ListDataStores));
        FdoPtr<FdoIDataStoreReader> reader = list->Execute();
        std::vector<std::wstring> names;
        while (reader->ReadNext()) {
            names.push_back(reader->GetName());
            EXPECT_STREQ(reader->GetDescription(), L"");
        }
        reader->Close();
        return names;
    }

    static std::vector<std::wstring> Lines(const std::string& text) {
        std::vector<std::wstring> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(Wide(line));
        return lines;
    }

    void TearDown() override {
        if (!cleanup.empty())
            Client(cleanup);
    }

    svtest::MariadbServer server;
    std::string prefix = "sv_fdo_" + std::to_string(getpid()) + "_";
    std::string cleanup;
};

// Opened without a DataStore, the provider is on the server: it lists exactly what the server's
// client lists for the same user, in the same order, and describes no classes.
TEST_F(MysqlProviderTest, ServerConnectionListsTheDatabasesTheClientShows) {
    SVTEST_REQUIRE_MARIADB(server);
    cleanup = "DROP DATABASE IF EXISTS " + prefix + "b; DROP DATABASE IF EXISTS " + prefix + "a;";
    Client("CREATE DATABASE " + prefix + "b; CREATE DATABASE " + prefix + "a;");

    FdoPtr<FdoIConnection> c = Open(L"OSGeo.MySQL", ServerConnection(Wide(server.password)));
    ASSERT_EQ(c->GetConnectionState(), FdoConnectionState_Open);
    const std::vector<std::wstring> listed = DataStores(c);
    EXPECT_EQ(listed, Lines(Client("SHOW DATABASES")));
    EXPECT_NE(std::find(listed.begin(), listed.end(), Wide(prefix + "a")), listed.end());

    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    ASSERT_EQ(schemas->GetCount(), 1);
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    EXPECT_EQ(FdoPtr<FdoClassCollection>(schema->GetClasses())->GetCount(), 0);

    // The reader refuses to name a data store it is not on.
    FdoPtr<FdoIListDataStores> list =
        static_cast<FdoIListDataStores*>(c->CreateCommand(FdoCommandType_ListDataStores));
    FdoPtr<FdoIDataStoreReader> reader = list->Execute();
    EXPECT_NE(ErrorOf([&] { reader->GetName(); }), L"");
    while (reader->ReadNext()) {
    }
    EXPECT_NE(ErrorOf([&] { reader->GetDescription(); }), L"");
    reader->Close();
    EXPECT_FALSE(reader->ReadNext());

    // A connection on one database lists the server's too.
    FdoPtr<FdoIConnection> onStore = Open(L"OSGeo.MySQL", ServerConnection(Wide(server.password)) +
                                                              L";DataStore=" + Wide(server.db));
    EXPECT_EQ(DataStores(onStore), listed);
}

// A password holding the connection string's and GDAL's separators reaches the server whole
// (an open option, never part of a data-source name); a wrong one fails without showing it.
TEST_F(MysqlProviderTest, PasswordsWithSeparatorsLogInAndWrongOnesFailUnshown) {
    SVTEST_REQUIRE_MARIADB(server);
    const std::string user = prefix + "u";
    const std::string password = "Se;cr=et,pw x\\y";
    std::string quoted; // the password as an SQL literal's text
    for (char c : password)
        quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    cleanup = "DROP USER IF EXISTS '" + user + "'@'127.0.0.1';";
    Client("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY '" + quoted +
           "'; GRANT SELECT ON " + server.db + ".* TO '" + user + "'@'127.0.0.1';");

    auto connection = [&](const std::string& pw) {
        return Written({{L"Service", Wide(server.Service())},
                        {L"Username", Wide(user)},
                        {L"Password", Wide(pw)}},
                       L"; ");
    };
    FdoPtr<FdoIConnection> c = Open(L"OSGeo.MySQL", connection(password));
    ASSERT_EQ(c->GetConnectionState(), FdoConnectionState_Open);
    // This user sees its one database besides the schema of every server.
    EXPECT_EQ(DataStores(c), (std::vector<std::wstring>{L"information_schema", Wide(server.db)}));

    for (const std::string& wrong : {std::string("Se;cr=et,pw"), std::string("Se")}) {
        FdoPtr<FdoIConnection> w = Connect(L"OSGeo.MySQL");
        w->SetConnectionString(connection(wrong).c_str());
        const std::wstring error = ErrorOf([&] { w->Open(); });
        EXPECT_NE(error, L"");
        EXPECT_EQ(error.find(Wide(wrong)), std::wstring::npos) << Narrow(error);
        EXPECT_EQ(w->GetConnectionState(), FdoConnectionState_Closed);
    }
}

// The database servers' providers list data stores; the others do not.
TEST(OgrServerProviders, OnlyTheServerProvidersCreateTheListOfDataStores) {
    for (const wchar_t* provider : {L"OSGeo.SHP", L"OSGeo.WFS", L"OSGeo.ODBC"}) {
        FdoPtr<FdoIConnection> c = Connect(provider);
        EXPECT_NE(ErrorOf([&] {
                      FdoPtr<FdoICommand> cmd = c->CreateCommand(FdoCommandType_ListDataStores);
                  }),
                  L"")
            << Narrow(provider);
    }
    for (const wchar_t* provider : {L"OSGeo.MySQL", L"OSGeo.PostgreSQL"}) {
        FdoPtr<FdoIConnection> server = Connect(provider);
        FdoPtr<FdoICommand> cmd = server->CreateCommand(FdoCommandType_ListDataStores);
        EXPECT_NE(dynamic_cast<FdoIListDataStores*>(cmd.p), nullptr) << Narrow(provider);
    }
}

} // namespace

} // namespace ogr_mysql_provider_test
