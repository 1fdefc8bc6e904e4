// The "OSGeo.ODBC" provider over unixODBC and the SQLite ODBC driver: a data
// source registered in a temporary ODBC configuration, pointing at a SQLite
// file the test makes.
#include "OgrProviderSupport.h"

#include <sys/stat.h>

namespace {

using namespace ogr_test;

const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class OdbcProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st {};
        if (stat(kDriver, &st) != 0)
            GTEST_SKIP() << "the SQLite ODBC driver is not installed (libsqliteodbc)";
        db = dir.File("parcels.db");
        // No primary key: GDAL 3.6's ODBC driver leaks the name of a table's
        // key column on every open, which the leak checker would report.
        ASSERT_EQ(
            RunProgram({"sqlite3", db,
                        "CREATE TABLE parcels (id INTEGER, name TEXT, "
                        "longitude REAL, latitude REAL, height REAL);"
                        "INSERT INTO parcels VALUES (1, 'north', 8.5, 47.25, 410.0),"
                        "(2, 'south', 8.75, 46.5, 350.5), (3, 'o''brien', 9.0, 46.0, NULL);"}),
            0);
        ASSERT_TRUE(WriteText(dir.File("odbcinst.ini"),
                              std::string("[SQLite3]\nDriver=") + kDriver + "\n"));
        ASSERT_TRUE(
            WriteText(dir.File("odbc.ini"), "[svparcels]\nDriver=SQLite3\nDatabase=" + db + "\n"));
        setenv("ODBCSYSINI", dir.Path().c_str(), 1);
        setenv("ODBCINI", dir.File("odbc.ini").c_str(), 1);
    }

    TempDir dir;
    std::string db;
};

TEST_F(OdbcProviderTest, DescribesAndReadsATableOfADataSource) {
    FdoPtr<FdoIConnection> c = Open(L"OSGeo.ODBC", L"DataSourceName=svparcels");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->GetConnectionState(), FdoConnectionState_Open);

    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    ASSERT_EQ(schemas->GetCount(), 1);
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoClassDefinition> cls = classes->FindItem(L"parcels");
    ASSERT_TRUE(cls);
    // No geometry column: a plain class whose ordinates are numbers.
    EXPECT_EQ(cls->GetClassType(), FdoClassType_Class);
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    for (const wchar_t* n : {L"name", L"longitude", L"latitude", L"height"}) {
        FdoPtr<FdoPropertyDefinition> p = props->FindItem(n);
        ASSERT_TRUE(p) << Narrow(n);
        EXPECT_EQ(p->GetPropertyType(), FdoPropertyType_DataProperty);
    }
    FdoPtr<FdoPropertyDefinition> lon = props->FindItem(L"longitude");
    EXPECT_EQ(static_cast<FdoDataPropertyDefinition*>(lon.Get())->GetDataType(),
              FdoDataType_Double);
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
    EXPECT_EQ(ids->GetCount(), 1);

    std::vector<TextRow> rows = Select(c, L"Default:parcels");
    EXPECT_EQ(Column(rows, L"name"), (std::vector<std::wstring>{L"north", L"south", L"o'brien"}));
    EXPECT_EQ(Column(rows, L"latitude"), (std::vector<std::wstring>{L"47.25", L"46.5", L"46"}));
    EXPECT_EQ(Column(rows, L"height"), (std::vector<std::wstring>{L"410", L"350.5", L"<null>"}));

    EXPECT_EQ(Column(Select(c, L"parcels", L"latitude < 47 AND name <> 'south'"), L"name"),
              (std::vector<std::wstring>{L"o'brien"}));
    EXPECT_EQ(Column(Select(c, L"parcels", L"name = 'o''brien'"), L"height"),
              (std::vector<std::wstring>{L"<null>"}));
    EXPECT_EQ(Column(Select(c, L"parcels", L"Upper(name) LIKE 'NOR%'"), L"name"),
              (std::vector<std::wstring>{L"north"}));
    // The source is read-only through this provider.
    EXPECT_NE(ErrorOf([&] { FdoPtr<FdoICommand> i = c->CreateCommand(FdoCommandType_Insert); }),
              L"");
    c->Close();
}

TEST_F(OdbcProviderTest, RejectsNamesGdalWouldReadAsMoreThanOneSource) {
    for (const wchar_t* cs :
         {L"DataSourceName=svparcels,other", L"DataSourceName=a@b", L"UserId=x/y;DataSourceName=s",
          L"UserId=u;Password=p@q;DataSourceName=s", L"Password=p;DataSourceName=s", L""}) {
        FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
        c->SetConnectionString(cs);
        std::wstring error = ErrorOf([&] { c->Open(); });
        EXPECT_NE(error, L"") << Narrow(cs);
        EXPECT_EQ(error.find(L"p@q"), std::wstring::npos);
        EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
    }
}

TEST_F(OdbcProviderTest, AnUnknownDataSourceFailsWithoutThePassword) {
    FdoPtr<FdoIConnection> c = Connect(L"OSGeo.ODBC");
    c->SetConnectionString(L"DataSourceName=nosuchsource;UserId=me;Password=Secr3tPw");
    std::wstring error = ErrorOf([&] { c->Open(); });
    EXPECT_NE(error, L"");
    EXPECT_EQ(error.find(L"Secr3tPw"), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
}

} // namespace
