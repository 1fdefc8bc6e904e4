// The "OSGeo.PostgreSQL" provider against a real PostGIS server, started for
// the test run by scripts/with-postgis.sh (SV_PG_HOST, SV_PG_PORT, SV_PG_USER,
// SV_PG_PASSWORD, SV_PG_DB). Without those the tests are skipped, except under
// CI, where a missing server is a failure.
#include "OgrProviderSupport.h"
#include "svtest/PostgisServer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ogr_postgis_provider_test {

namespace {

using namespace ogr_test;

// The tests count on these values: v > 1 picks b and c, the polygon from (2,3) to (6,7) holds the
// points of b and c but not (1,2), and a row inserted later must get a fid above 3.
const char* kPoints = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a","v":1},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"name":"b","v":2},"geometry":{"type":"Point","coordinates":[3,4]}},
{"type":"Feature","properties":{"name":"c","v":3},"geometry":{"type":"Point","coordinates":[5,6]}}]})";

// Each test first asks for the server, then calls Load if it works on the three points. The
// strings table and cleanup start empty and are filled as a test gets that far, which is how
// TearDown knows what there is to remove.
class PostgisProviderTest : public ::testing::Test {
protected:
    // Loads three points into a table of this test's own (named after the process and the
    // test, made anew), so that the tests of one program never see each other's rows.
    void Load() {
        // The name comes from the running test, so Load has to be called from within one. Process
        // 4321 and WritesThroughTheConnection give sv_fdo_4321_writesthroughtheconnection.
        // PostgreSQL cuts identifiers at 63 bytes, so with a seven-digit process number about 48
        // are left for the test's name.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        table = "sv_fdo_" + std::to_string(getpid()) + "_";
        // PostgreSQL folds unquoted names to lower case, and TearDown drops the table without
        // quoting it, so the name must be lower case from the start. The cast is there because
        // tolower is undefined for negative char values.
        for (char ch : test)
            table += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(WriteText(dir.File("points.geojson"), kPoints));
        // The layer options fix the column names geom and fid that the tests ask for, and -a_srs
        // labels the data as EPSG:4326 without moving any coordinates.
        ASSERT_EQ(
            RunProgram({"ogr2ogr", "-q", "-overwrite", "-f", "PostgreSQL",
                        "PG:" + server.Keywords(), dir.File("points.geojson"), "-nln", table,
                        "-lco", "GEOMETRY_NAME=geom", "-lco", "FID=fid", "-a_srs", "EPSG:4326"},
                       {"PGPASSWORD=" + server.password}),
            0);
    }

    // Runs after failed tests too. The cleanup SQL goes through Psql, so an error in it fails the
    // test, while the exit status of the table drop is not looked at.
    void TearDown() override {
        if (!cleanup.empty())
            Psql(cleanup);
        if (!table.empty())
            RunProgram({"psql", "-q", "-h", server.host, "-p", server.port, "-U", server.user, "-d",
                        server.db, "-c", "DROP TABLE IF EXISTS " + table},
                       {"PGPASSWORD=" + server.password});
    }

    // The provider's connection text.
    std::wstring Connection() const {
        return Wide("Service=" + server.host + ":" + server.port + ";DataStore=" + server.db +
                    ";Username=" + server.user + ";Password=" + server.password);
    }

    // Runs SQL on the server; psql's output.
    std::string Psql(const std::string& sql) const {
        // With -qAt a one-column query prints one bare value per line, which the database listing
        // test relies on. psql sends the whole -c string as one request, so several statements run
        // as one transaction and an error in one undoes those before it.
        const svtest::ProcessResult r =
            svtest::RunProcess({"psql", "-qAt", "-v", "ON_ERROR_STOP=1", "-h", server.host, "-p",
                                server.port, "-U", server.user, "-d", server.db, "-c", sql},
                               svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}));
        // A fatal assertion needs a function that returns void, so this one records the failure
        // and still returns the output.
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }

    svtest::PostgisServer server;
    TempDir dir;
    std::string table;
    std::string cleanup; // SQL that removes what a test made besides its table
};

// Goes from description to data: the class and its key, the spatial context of its geometry, all
// rows, then filters that have to be turned into conditions on the server's table.
TEST_F(PostgisProviderTest, ListsReadsAndFiltersATable) {
    SVTEST_REQUIRE_POSTGIS(server);
    Load();
    FdoPtr<FdoIConnection> c = Open(L"OSGeo.PostgreSQL", Connection());
    ASSERT_TRUE(c);
    std::wstring cls = Wide(table);

    // CreateCommand returns a general command interface, so the result is cast to the kind that
    // was asked for, and the FdoPtr takes over the reference.
    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoClassDefinition> def = classes->FindItem(cls.c_str());
    ASSERT_TRUE(def) << table;
    // This has to hold before the cast to FdoFeatureClass below, which is unchecked and valid for
    // feature classes alone.
    ASSERT_EQ(def->GetClassType(), FdoClassType_FeatureClass);
    FdoPtr<FdoGeometricPropertyDefinition> geom =
        static_cast<FdoFeatureClass*>(def.Get())->GetGeometryProperty();
    ASSERT_TRUE(geom);
    EXPECT_STREQ(geom->GetName(), L"geom");
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = def->GetIdentityProperties();
    ASSERT_EQ(ids->GetCount(), 1);
    FdoPtr<FdoDataPropertyDefinition> id = ids->GetItem(0);
    EXPECT_STREQ(id->GetName(), L"fid");

    FdoPtr<FdoIGetSpatialContexts> get =
        static_cast<FdoIGetSpatialContexts*>(c->CreateCommand(FdoCommandType_GetSpatialContexts));
    FdoPtr<FdoISpatialContextReader> sc = get->Execute();
    bool found = false;
    // One context must match on both counts: the name that the geometry property refers to, and
    // the coordinate system given when the table was loaded.
    while (sc->ReadNext())
        found = found || (std::wstring(sc->GetName()) == geom->GetSpatialContextAssociation() &&
                          std::wstring(sc->GetCoordinateSystem()) == L"EPSG:4326");
    EXPECT_TRUE(found);

    // The class name is qualified with its schema here and bare in the filter cases below, so both
    // forms are covered.
    std::vector<TextRow> rows = Select(c, L"Default:" + cls);
    EXPECT_EQ(Column(rows, L"name"), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    // Column keeps the order of the rows, so this compares order as well as values.
    EXPECT_EQ(Column(rows, L"geom"),
              (std::vector<std::wstring>{L"POINT (1 2)", L"POINT (3 4)", L"POINT (5 6)"}));

    // Each case pairs a filter with the names it should leave. In the third, IN keeps a and c and
    // the NOT drops c, whose v is 3. In the last, the doubled quote stands for one quote inside
    // the literal, so the whole text up to the final quote is a single value that no name equals.
    const struct {
        const wchar_t* filter;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"v > 1", {L"b", L"c"}},
        {L"name = 'b' OR v = 3", {L"b", L"c"}},
        {L"name IN ('a', 'c') AND NOT (v = 3)", {L"a"}},
        {L"Concat(name, 'x') = 'bx'", {L"b"}},
        {L"geom INTERSECTS GeomFromText('POLYGON ((2 3, 6 3, 6 7, 2 7, 2 3))')", {L"b", L"c"}},
        {L"name = 'x''); DROP TABLE t; --'", {}},
    };
    for (const auto& k : cases) {
        std::vector<TextRow> got;
        // ErrorOf turns an exception into text, so one failing filter is reported with its own
        // text and the remaining cases still run.
        std::wstring error = ErrorOf([&] { got = Select(c, cls, k.filter); });
        EXPECT_EQ(error, L"") << Narrow(k.filter);
        EXPECT_EQ(Column(got, L"name"), k.names) << Narrow(k.filter);
    }
    // A literal ending in a backslash cannot swallow the quote after it.
    FdoPtr<FdoIdentifier> nameId = FdoIdentifier::Create(L"name");
    // The value is the two characters b and backslash. It is built as an object, so the filter
    // parser plays no part in how it reaches the provider.
    FdoPtr<FdoStringValue> slash = FdoStringValue::Create(L"b\\");
    FdoPtr<FdoComparisonCondition> bySlash =
        FdoComparisonCondition::Create(nameId, FdoComparisonOperations_EqualTo, slash);
    FdoPtr<FdoFilter> third = FdoFilter::Parse(L"v = 3");
    FdoPtr<FdoFilter> either = FdoFilter::Combine(bySlash, FdoBinaryLogicalOperations_Or, third);
    // No name equals b followed by a backslash, so c comes from the second condition, v = 3. Were
    // the closing quote taken as escaped, the literal would run on into that condition.
    EXPECT_EQ(Column(Select(c, cls, either.Get()), L"name"), (std::vector<std::wstring>{L"c"}));
    // The literal stayed a literal: the table is still there, whole.
    std::wstring dropLiteral = L"name = 'x''); DROP TABLE " + cls + L"; --'";
    EXPECT_TRUE(Select(c, cls, dropLiteral.c_str()).empty());
    c->Close();
    // A new connection counts the rows, so the answer does not depend on anything the first one
    // held.
    FdoPtr<FdoIConnection> again = Open(L"OSGeo.PostgreSQL", Connection());
    EXPECT_EQ(Select(again, cls).size(), 3u);
}

// Follows one row through insert, update and delete on a single connection. The fid returned by
// the insert finds the row again for reading and for deleting, and the table ends with the three
// rows it started with.
TEST_F(PostgisProviderTest, WritesThroughTheConnection) {
    SVTEST_REQUIRE_POSTGIS(server);
    Load();
    FdoPtr<FdoIConnection> c = Open(L"OSGeo.PostgreSQL", Connection());
    ASSERT_TRUE(c);
    std::wstring cls = Wide(table);
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    FdoPtr<FdoIGeometry> point = factory->CreateGeometry(L"POINT (7 8)");
    // Geometry values travel as FGF bytes, so the point is converted before it is wrapped in a
    // value.
    FdoPtr<FdoByteArray> fgf = factory->GetFgf(point);

    FdoPtr<FdoIInsert> insert = static_cast<FdoIInsert*>(c->CreateCommand(FdoCommandType_Insert));
    insert->SetFeatureClassName(cls.c_str());
    FdoPtr<FdoPropertyValueCollection> values = insert->GetPropertyValues();
    // The apostrophe checks that the value is quoted properly on its way in; the update filter
    // below has to write it doubled.
    FdoPtr<FdoStringValue> name = FdoStringValue::Create(L"it's new");
    FdoPtr<FdoGeometryValue> g = FdoGeometryValue::Create(fgf);
    FdoPtr<FdoPropertyValue> v1 = FdoPropertyValue::Create(L"name", name);
    FdoPtr<FdoPropertyValue> v2 = FdoPropertyValue::Create(L"geom", g);
    values->Add(v1);
    values->Add(v2);
    // Insert answers with a reader over the new row's identity, and ReadNext has to come before
    // the fid can be read.
    FdoPtr<FdoIFeatureReader> ids = insert->Execute();
    ASSERT_TRUE(ids->ReadNext());
    FdoInt64 newId = ids->GetInt64(L"fid");
    // The loaded rows hold 1 to 3, so a new key must lie above them.
    EXPECT_GT(newId, 3);

    std::wstring byId = L"fid = " + std::to_wstring(newId);
    std::vector<TextRow> rows = Select(c, cls, byId.c_str());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][L"name"], L"it's new");
    EXPECT_EQ(rows[0][L"geom"], L"POINT (7 8)");
    // The insert gave no value for v, so the column must read as null and not as 0.
    EXPECT_EQ(rows[0][L"v"], L"<null>");

    FdoPtr<FdoIUpdate> update = static_cast<FdoIUpdate*>(c->CreateCommand(FdoCommandType_Update));
    update->SetFeatureClassName(cls.c_str());
    update->SetFilter(L"name = 'it''s new'");
    FdoPtr<FdoPropertyValueCollection> changes = update->GetPropertyValues();
    FdoPtr<FdoInt32Value> v = FdoInt32Value::Create(42);
    FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(L"v", v);
    changes->Add(pv);
    // Execute returns the number of rows changed. No other row has this name, so it is exactly 1.
    EXPECT_EQ(update->Execute(), 1);
    EXPECT_EQ(Column(Select(c, cls, L"v = 42"), L"name"), (std::vector<std::wstring>{L"it's new"}));

    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(c->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(cls.c_str());
    del->SetFilter(byId.c_str());
    EXPECT_EQ(del->Execute(), 1);
    EXPECT_EQ(Select(c, cls).size(), 3u);
}

// Tables, views and tables of other schemas without geometry are plain classes, the same set
// GDAL itself lists when told to list every table; their rows read as any other class's.
TEST_F(PostgisProviderTest, ListsTheRelationsWithoutGeometryAsPlainClasses) {
    SVTEST_REQUIRE_POSTGIS(server);
    // The prefix is all lower case, so it stays the same with or without quotes. The table ending
    // in _Mixed is quoted wherever it is named in SQL, or the server would fold the capital M.
    const std::string p = "sv_fdo_" + std::to_string(getpid()) + "_np";
    // Set before anything is created, so TearDown also clears up after a failed setup. The view
    // goes before the table it reads, since a plain DROP TABLE refuses while a view depends on it.
    // Raising client_min_messages keeps the notices about absent objects out of the output.
    cleanup = "SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + p +
              "_s CASCADE; DROP VIEW IF EXISTS " + p + "_view; DROP TABLE IF EXISTS " + p +
              "_geo, " + p + "_plain, \"" + p + "_Mixed\";";
    // Makes five relations: one with geometry, and a plain table, a view, a mixed-case table and a
    // table in another schema without it. The rows 7 and 9 are read back both from the table and
    // through the view.
    Psql(cleanup + "CREATE TABLE " + p +
         "_geo (id serial PRIMARY KEY, geom geometry(Point, 4326));"
         "INSERT INTO " +
         p +
         "_geo (geom) VALUES ('SRID=4326;POINT(1 2)');"
         "CREATE TABLE " +
         p +
         "_plain (id serial PRIMARY KEY, v integer);"
         "INSERT INTO " +
         p +
         "_plain (v) VALUES (7), (9);"
         "CREATE VIEW " +
         p + "_view AS SELECT v FROM " + p +
         "_plain;"
         "CREATE TABLE \"" +
         p +
         "_Mixed\" (id serial PRIMARY KEY, t text);"
         "CREATE SCHEMA " +
         p + "_s; CREATE TABLE " + p + "_s.inner (id serial PRIMARY KEY);");

    // GDAL's own full listing: "N: name (geometry types)", "(None)" for a table without one.
    const svtest::ProcessResult info = svtest::RunProcess(
        {"ogrinfo", "-ro", "-q", "-oo", "LIST_ALL_TABLES=YES", "PG:" + server.Keywords()},
        svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}));
    ASSERT_EQ(info.exitCode, 0) << info.out;
    std::map<std::wstring, bool> expected; // name -> has geometry
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        const size_t paren = line.rfind(" (");
        // For "1: sv_fdo_12_np_geo (Point)" the colon is at 1 and the parenthesis part at 19, so
        // the name is the 16 characters from position 3. A line without both marks in that order
        // is passed over, as the length below would wrap round.
        if (colon == std::string::npos || paren == std::string::npos || paren < colon)
            continue;
        const std::string name = line.substr(colon + 2, paren - colon - 2);
        // The database may hold other relations, so names without this test's prefix are left out,
        // here and in the provider's list below.
        if (name.find(p) != std::string::npos)
            expected[Wide(name)] = line.compare(paren, std::string::npos, " (None)") != 0;
    }
    // Without this count, two empty maps would compare as equal further down.
    EXPECT_EQ(expected.size(), 5u) << info.out;

    FdoPtr<FdoIConnection> c = Open(L"OSGeo.PostgreSQL", Connection());
    ASSERT_TRUE(c);
    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    std::map<std::wstring, bool> got;
    for (FdoInt32 i = 0; i < classes->GetCount(); ++i) {
        FdoPtr<FdoClassDefinition> def = classes->GetItem(i);
        const std::wstring name = def->GetName();
        if (name.find(Wide(p)) != std::wstring::npos)
            got[name] = def->GetClassType() == FdoClassType_FeatureClass;
    }
    // Comparing whole maps catches a missing class, an extra one and a wrong class type alike.
    EXPECT_EQ(got, expected);

    EXPECT_EQ(Column(Select(c, Wide(p + "_plain")), L"v"), (std::vector<std::wstring>{L"7", L"9"}));
    EXPECT_EQ(Column(Select(c, Wide(p + "_view")), L"v"), (std::vector<std::wstring>{L"7", L"9"}));
    // A table outside the default schema is addressed as schema.table. It has no rows, so the
    // check is that the select runs and returns none.
    EXPECT_TRUE(Select(c, Wide(p + "_s.inner")).empty());
}

// Uses Connect and not the Open helper, which would record the expected error as a test failure.
TEST_F(PostgisProviderTest, AWrongPasswordFailsWithoutShowingIt) {
    SVTEST_REQUIRE_POSTGIS(server);
    FdoPtr<FdoIConnection> c = Connect(L"OSGeo.PostgreSQL");
    std::wstring cs =
        Wide("Service=" + server.host + ":" + server.port + ";DataStore=" + server.db +
             ";Username=" + server.user + ";Password=Wr0ngPassw0rd");
    c->SetConnectionString(cs.c_str());
    std::wstring error = ErrorOf([&] { c->Open(); });
    EXPECT_NE(error, L"");
    // The message may say what it likes about the refusal, as long as the password from the
    // connection text is not part of it.
    EXPECT_EQ(error.find(L"Wr0ngPassw0rd"), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(c->GetConnectionState(), FdoConnectionState_Closed);
}

// Opened without a DataStore, the provider is on the server: it lists the databases one can
// connect to (the test's own and the cluster's "postgres" among them, the templates left out)
// and describes no classes.
TEST_F(PostgisProviderTest, ServerConnectionListsTheDatabasesOneCanConnectTo) {
    SVTEST_REQUIRE_POSTGIS(server);
    FdoPtr<FdoIConnection> c =
        Open(L"OSGeo.PostgreSQL", Wide("Service=" + server.host + ":" + server.port + ";Username=" +
                                       server.user + ";Password=" + server.password));
    ASSERT_EQ(c->GetConnectionState(), FdoConnectionState_Open);
    FdoPtr<FdoIListDataStores> list =
        static_cast<FdoIListDataStores*>(c->CreateCommand(FdoCommandType_ListDataStores));
    FdoPtr<FdoIDataStoreReader> reader = list->Execute();
    std::vector<std::wstring> listed;
    while (reader->ReadNext())
        listed.push_back(reader->GetName());
    reader->Close();
    // What psql finds on the same server: every database but the two templates a cluster
    // starts with.
    std::vector<std::wstring> expected;
    // The query sorts by name and the lists are compared in order, so the provider has to return
    // the databases in the server's own sort order.
    std::istringstream lines(Psql("SELECT datname FROM pg_database WHERE datname NOT LIKE "
                                  "'template%' ORDER BY datname"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            expected.push_back(Wide(line));
    EXPECT_EQ(listed, expected);
    // These two checks name databases that must be there, so the test cannot pass on two lists
    // that are both empty.
    EXPECT_NE(std::find(listed.begin(), listed.end(), Wide(server.db)), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), L"postgres"), listed.end());

    FdoPtr<FdoIDescribeSchema> describe =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
    // Even without a database there is one schema, so callers can take item 0 as usual and find it
    // empty.
    ASSERT_EQ(schemas->GetCount(), 1);
    FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
    // The temporary FdoPtr releases the collection reference that GetClasses hands out.
    EXPECT_EQ(FdoPtr<FdoClassCollection>(schema->GetClasses())->GetCount(), 0);
}

} // namespace

} // namespace ogr_postgis_provider_test
