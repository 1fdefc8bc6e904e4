// The OGR back end against a real PostGIS server, started for the test run by
// scripts/with-postgis.sh (SV_PG_HOST, SV_PG_PORT, SV_PG_USER, SV_PG_PASSWORD,
// SV_PG_DB). Without those the tests are skipped, except under CI, where a
// missing server is a failure.

#include "OgrFixtures.h"
#include "svtest/DecimalCommaLocale.h"
#include "svtest/PostgisServer.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include "featuredb/DbPool.h"

#include "Fdo/FdoFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace postgis_test {

namespace {

// Holds the one reference that Parse returns and gives it back at the end of the scope. The text
// must parse, as the destructor calls through p without a test, and the object must not be copied,
// as both copies would release the same filter.
struct FilterPtr {
    explicit FilterPtr(const wchar_t* text) : p(FdoFilter::Parse(text)) {}
    ~FilterPtr() { p->Release(); }
    FdoFilter* p;
};

// Uses up the current query: the table stands at its end afterwards, so a test has to call Query
// again before it reads rows.
int CountRows(fdo::Table* table) {
    int n = 0;
    while (table->Next())
        ++n;
    return n;
}

// Every test starts with three points in a table of this process's own name.
class PostgisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before Load, which builds its command line from the server's settings.
        SVTEST_REQUIRE_POSTGIS(server);
        ASSERT_TRUE(Load());
    }
    // Runs after the test body, whose DbHandle locals are gone by then, so connections they gave
    // back to the pool are closed before the next test replaces the table.
    void TearDown() override { fdo::DbPool::CloseAllFreeConnections(); }

    // The back end's connection text: libpq key words with the password.
    std::wstring Connection() const {
        const std::string text = "PG:" + server.Keywords() + " password=" + server.password;
        // Widens byte by byte, which is right for ASCII text only; a password with other
        // characters would be changed.
        return std::wstring(text.begin(), text.end());
    }

    // The tests count on what is loaded here: gid 1, 2 and 3 in the order of the features, an
    // apostrophe in the third name and a null r beside it. With -overwrite each test gets the
    // table anew, whatever the one before wrote. Returns false when ogr2ogr ends with an error,
    // which stops the test in SetUp.
    bool Load() {
        // The process id keeps test processes that share one server and run at the same time out
        // of each other's tables.
        table = "sv_pts_" + std::to_string(getpid());
        const std::string json = ogrtest::Collection(R"(
            {"type":"Feature","properties":{"name":"a","v":1,"r":1.5},
             "geometry":{"type":"Point","coordinates":[1,2]}},
            {"type":"Feature","properties":{"name":"b","v":2,"r":2.5},
             "geometry":{"type":"Point","coordinates":[3,4]}},
            {"type":"Feature","properties":{"name":"o'c","v":3,"r":null},
             "geometry":{"type":"Point","coordinates":[5,6]}})");
        const std::string source = dir.sub("pts.geojson");
        svtest::WriteText(source, json);
        // The password travels apart from the key words, in PGPASSWORD.
        return svtest::RunProcess({"ogr2ogr", "-q", "-overwrite", "-f", "PostgreSQL",
                                   "PG:" + server.Keywords(), source, "-nln", table, "-lco",
                                   "GEOMETRY_NAME=geom", "-lco", "FID=gid"},
                                  svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}))
                   .exitCode == 0;
    }

    svtest::PostgisServer server;
    svtest::TempDir dir;
    std::string table;
};

TEST_F(PostgisTest, TableIsListedAndReadWithItsValues) {
    fdo::DbHandle db(fdo::DbPool::GetConnection(Connection().c_str()));
    ASSERT_TRUE(!!db);
    EXPECT_STREQ(db->ProviderName(), L"PostgreSQL");
    const std::wstring name(table.begin(), table.end());
    fdo::Table* t = (*db)[name.c_str()];
    ASSERT_NE(t, nullptr);
    const fdo::TableDef& def = *t->Def();
    // The key and the geometry come first whatever the order in the source; the other columns are
    // looked up by name below, so their order does not matter.
    EXPECT_STREQ(def[0].Name(), L"gid");
    EXPECT_STREQ(def[1].Name(), L"geom");
    EXPECT_EQ(def[1].GeomTypes(), fdo::ColumnDef::Point);
    ASSERT_NE(def[1].SRS(), nullptr);
    EXPECT_EQ(def[L"name"]->Type(), fdo::ColumnDef::String);
    EXPECT_EQ(def[L"v"]->Type(), fdo::ColumnDef::Int32);
    EXPECT_EQ(def[L"r"]->Type(), fdo::ColumnDef::Double);

    FilterPtr byName(L"name = 'b'");
    t->Query(byName.p, nullptr, true);
    const fdo::Row* row = t->Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ID(), 2);
    ASSERT_EQ(row->GeomLen(), 24);
    double xy[2];
    // The first 8 bytes of the FGF are the geometry type and the dimensionality; x and y follow as
    // doubles.
    std::memcpy(xy, row->Geom() + 8, 16);
    EXPECT_EQ(xy[0], 3.0);
    EXPECT_EQ(xy[1], 4.0);
    EXPECT_EQ((*row)[L"v"].AsInt(), 2);
    EXPECT_DOUBLE_EQ((*row)[L"r"].AsReal(), 2.5);
    EXPECT_EQ(t->Next(), nullptr);

    // The explicit 64-bit type picks the overload that looks up one row by its key and returns it
    // directly, with no call of Next.
    const fdo::Row* third = t->Query(std::int64_t{3});
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ((*third)[L"name"].AsString(), L"o'c");
    EXPECT_TRUE((*third)[L"r"].IsNull());
}

TEST_F(PostgisTest, FiltersRunOnTheServerWithoutChangingIt) {
    fdo::DbHandle db(fdo::DbPool::GetConnection(Connection().c_str()));
    ASSERT_TRUE(!!db);
    const std::wstring name(table.begin(), table.end());
    fdo::Table* t = (*db)[name.c_str()];
    ASSERT_NE(t, nullptr);

    // Row counts follow from the three loaded points. For example, v >= 2 holds for b and o'c, and
    // NOT name = 'b' then leaves one. The two DROP TABLE texts are plain string values to the
    // filter parser, as a doubled quote stands for one quote inside a literal. They must match no
    // name, and must reach the server as data, not as a statement.
    struct Case {
        std::wstring filter;
        int rows;
    } cases[] = {
        {L"v >= 2", 2},
        {L"v >= 2 AND NOT name = 'b'", 1},
        {L"name = 'o''c'", 1},
        {L"name IN ('a', 'o''c')", 2},
        {L"r NULL", 1},
        {L"name = 'x''); DROP TABLE " + name + L"; --'", 0},
        {L"name = 'x\\''); DROP TABLE " + name + L"; --'", 0},
        {L"v * 10 = 20", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        FilterPtr filter(c.filter.c_str());
        t->Query(filter.p, nullptr, true);
        EXPECT_EQ(CountRows(t), c.rows);
    }
    // Minimum x and y, then maximum x and y. The points (3,4) and (5,6) lie inside and (1,2) lies
    // outside, hence two rows.
    const double box[] = {2, 3, 6, 7};
    t->Query(box, nullptr);
    EXPECT_EQ(CountRows(t), 2);
    // A query without arguments drops the box of the query before it, so all three rows come back.
    t->Query();
    EXPECT_EQ(CountRows(t), 3);

    // A fresh connection still lists the table with all its rows.
    fdo::Database* fresh =
        fdo::DbPool::CreateConnection(Connection().c_str(), nullptr, nullptr, true);
    ASSERT_NE(fresh, nullptr);
    fdo::Table* again = (*fresh)[name.c_str()];
    ASSERT_NE(again, nullptr);
    // Had one of the DROP TABLE texts run as SQL, the lookup above or this count would fail.
    EXPECT_EQ(again->GetRowCount(nullptr, true), 3);
    fdo::DbPool::DestroyConnection(fresh);
}

TEST_F(PostgisTest, SingleFeatureWrites) {
    fdo::DbHandle db(fdo::DbPool::GetConnection(Connection().c_str()));
    ASSERT_TRUE(!!db);
    const std::wstring name(table.begin(), table.end());
    fdo::Table* t = (*db)[name.c_str()];
    ASSERT_NE(t, nullptr);
    // A copy, because the row that Query returns belongs to the table and changes with the next
    // query.
    fdo::Row row(*t->Query(std::int64_t{1}));
    row[L"name"].Reset(L"new \U0001F600", true);
    std::int64_t id = 0;
    ASSERT_TRUE(t->Insert(row, &id, true));
    // The key comes back from the server: the copied row still carries gid 1, but the new one gets
    // the next number after the three loaded.
    EXPECT_EQ(id, 4);
    EXPECT_STREQ(t->Query(id)->Get(t->Def()->IndexOf(L"name")).AsString(), L"new \U0001F600");
    // Update finds its row by the key held in the row itself. Without this line it would change
    // row 1, from which the copy was made.
    row[0].Reset(id);
    row[L"v"].Reset(std::int64_t{99});
    // Rows 1 and 4 both have v = 1 on the server at this point, so the filter would match. Update
    // still answers -1 when it is given a filter; with none it changes the one row with this key.
    FilterPtr other(L"v = 1");
    EXPECT_EQ(t->Update(row, other.p), -1);
    EXPECT_EQ(t->Update(row, nullptr), 1);
    EXPECT_EQ(t->Query(id)->Get(t->Def()->IndexOf(L"v")).AsInt(), 99);
    EXPECT_TRUE(t->Delete(id));
    // The insert made four rows and the delete takes the count back to three.
    EXPECT_EQ(t->GetRowCount(nullptr, true), 3);
}

// The server's list of tables is read at connection; the first write opens it again. A table
// another client dropped in between must not stop writes to the others.
TEST_F(PostgisTest, AWriteGoesThroughWhenAnotherTableWasDroppedMeanwhile) {
    const std::string gone = table + "_gone";
    // Runs the SQL in a client process of its own, so the open connection under test learns
    // nothing of the change. Gives psql's exit code, 0 for success.
    const auto psql = [&](const std::string& sql) {
        return svtest::RunProcess({"psql", "-q", "-h", server.host, "-p", server.port, "-U",
                                   server.user, "-d", server.db, "-c", sql},
                                  svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}))
            .exitCode;
    };
    ASSERT_EQ(
        psql("CREATE TABLE " + gone + " (gid serial primary key, v integer, geom geometry(Point))"),
        0);
    // The order matters: the connection is made after the CREATE and before the DROP, so its list
    // still names a table the server no longer has when the first write comes.
    fdo::Database* db = fdo::DbPool::CreateConnection(Connection().c_str(), nullptr, nullptr, true);
    ASSERT_NE(db, nullptr);
    const std::wstring name(table.begin(), table.end());
    const std::wstring goneName(gone.begin(), gone.end());
    fdo::Table* t = (*db)[name.c_str()];
    fdo::Table* dropped = (*db)[goneName.c_str()];
    ASSERT_NE(t, nullptr);
    ASSERT_NE(dropped, nullptr);
    ASSERT_EQ(psql("DROP TABLE " + gone), 0);

    fdo::Row row(*t->Query(std::int64_t{2}));
    std::int64_t id = 0;
    EXPECT_TRUE(t->Insert(row, &id, true));
    EXPECT_EQ(t->GetRowCount(nullptr, true), 4);
    // The definition read at connection is still in memory, so a row can be built for the dropped
    // table; only the insert itself can fail.
    fdo::Row lost(dropped->Def());
    EXPECT_FALSE(dropped->Insert(lost, &id, true));
    fdo::DbPool::DestroyConnection(db);
}

// Field defaults come from the server as text; a decimal-comma locale (which GDAL's PostgreSQL
// driver leaves as it is) must not change what they read as.
TEST_F(PostgisTest, FieldDefaultsReadTheSameUnderADecimalCommaLocale) {
    // Done before the connection is made, because column definitions and their defaults are read
    // from the server when it opens.
    ASSERT_EQ(svtest::RunProcess({"psql", "-q", "-h", server.host, "-p", server.port, "-U",
                                  server.user, "-d", server.db, "-c",
                                  "ALTER TABLE " + table + " ALTER COLUMN r SET DEFAULT 2.5"},
                                 svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}))
                  .exitCode,
              0);
    // Has to be in force before the connection reads the default. Under such a locale strtod stops
    // at the point in "2.5" and returns 2.
    svtest::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no de_DE.UTF-8 locale (package locales, localedef)";
    fdo::Database* db = fdo::DbPool::CreateConnection(Connection().c_str(), nullptr, nullptr, true);
    ASSERT_NE(db, nullptr);
    const std::wstring name(table.begin(), table.end());
    fdo::Table* t = (*db)[name.c_str()];
    ASSERT_NE(t, nullptr);
    // An exact comparison is fine, since 2.5 has an exact binary form.
    EXPECT_EQ((*t->Def())[L"r"]->DefaultValue().AsReal(), 2.5);
    fdo::DbPool::DestroyConnection(db);
}

} // namespace

} // namespace postgis_test
