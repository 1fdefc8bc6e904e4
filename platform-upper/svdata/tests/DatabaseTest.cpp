/*
 * Creates city models in a fresh temporary folder and checks them from two sides: through the
 * Database class and through SQL run on the same file from outside. A typical test creates a model
 * in an inner scope so that its Database is gone, edits the file as another program would, then
 * opens it again and compares class ids, journals, triggers or coordinate systems. The table of
 * template classes is the common yardstick, its positions being the expected class ids. One test
 * installs a process-wide versions factory and has to take it out again, because other checks
 * expect no versions without one.
 */
#include "TestSupport.h"

#include "svdata/City.h"
#include "svdata/CityInfo.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Journal.h"
#include "svdata/SchemaInfo.h"

#include "svcore/coordsys/SRSCoordSys.h"

#include "featuredb/Database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace database_test {

using orv::Database;

namespace {

// Name and type tag of each class of the default template. The position is the expected class id,
// so the order matters as much as the contents: Buildings stands at index 13 and has tag 208. A
// class added to the template needs its row here at the same place, and the counts below follow
// from the size of 16.
const std::vector<std::pair<std::wstring, int>> kTemplateClasses = {{L"City", 1},
                                                                    {L"DataSources", 2},
                                                                    {L"Layers", 3},
                                                                    {L"TerrainTextures", 101},
                                                                    {L"TerrainSurfaces", 102},
                                                                    {L"Markups", 104},
                                                                    {L"Water", 201},
                                                                    {L"Coverages", 202},
                                                                    {L"Forests", 203},
                                                                    {L"CityFurniture", 204},
                                                                    {L"Roads", 205},
                                                                    {L"Railways", 206},
                                                                    {L"Barriers", 207},
                                                                    {L"Buildings", 208},
                                                                    {L"Pipelines", 209},
                                                                    {L"PipeConnectors", 210}};

// Gives each test its own folder and one model path in two forms: narrow for the SQL helper and
// the file streams, wide for Database.
class DatabaseTest : public ::testing::Test {
protected:
    // Stays the first member: the two paths below are initialised from it, and members are
    // initialised in the order they are declared.
    svtest::TempDir dir;
    std::string file = dir.sub("city.svdb");
    std::wstring wfile = dir.wsub("city.svdb");
};

// With the default template (empty third argument) the index in the schema, the class id and the
// row in the expected table must be one and the same number i.
TEST_F(DatabaseTest, CreateGivesTemplateClassesInOrderWithTagsThenJournals) {
    Database db;
    ASSERT_TRUE(db.Create(wfile, L"UTM84-32N", L""));
    const fdo::DatabaseDef& schema = db.Schema();
    // One journal for each class doubles the tables: 16 classes give 32 entries, ids 0 to 15 for
    // the classes and 16 to 31 for their journals.
    ASSERT_EQ(schema.Count(), static_cast<int>(2 * kTemplateClasses.size()));
    for (size_t i = 0; i < kTemplateClasses.size(); ++i) {
        EXPECT_EQ(schema[static_cast<int>(i)].Name(), kTemplateClasses[i].first);
        EXPECT_EQ(schema[static_cast<int>(i)].Tag(), kTemplateClasses[i].second);
        EXPECT_EQ(db.GetClassID(kTemplateClasses[i].first), static_cast<short>(i));
        EXPECT_EQ(db.GetClassType(static_cast<short>(i)), kTemplateClasses[i].second);
        // Journals come after every class, in class order.
        EXPECT_EQ(schema[static_cast<int>(i + kTemplateClasses.size())].Name(),
                  orv::Journal::JournalTableName(kTemplateClasses[i].first));
    }
    EXPECT_LT(db.GetClassID(L"no such class"), 0);
    // Pins the failure value to exactly -1: as an unsigned short that is 0xFFFF, while another
    // negative id would pass the line above but fail here.
    EXPECT_EQ(static_cast<unsigned short>(db.GetClassID(L"no such class")), 0xFFFF);
    // An id far past the 32 tables gives a null name instead of reading beyond the schema.
    EXPECT_EQ(db.GetDBClassName(999), nullptr);
    EXPECT_EQ(db.GetClassType(L"Buildings"), 208);
}

// The folder's name comes from the model's path with the extension replaced, so city.svdb gets
// city.files/, and the trailing slash lets callers append relative paths directly.
TEST_F(DatabaseTest, FilesFolderExistsAndHoldsTheTemplate) {
    Database db;
    ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    const std::wstring files = db.FilesPath();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.back(), L'/');
    EXPECT_EQ(files, dir.wsub("city.files/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.sub("city.files")));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(db.SchemaInfoPath())));
    EXPECT_EQ(db.GetSchemaInfo().displayName(L"Buildings"), L"Buildings");
    EXPECT_TRUE(db.GetSchemaInfo().isUnitOfLength(L"_RoofHeight"));
    EXPECT_FALSE(db.GetSchemaInfo().isUnitOfLength(L"_Name"));
    // A path inside the model starts with a slash but is taken relative to the files folder: that
    // slash is dropped because FilesPath already ends with one.
    EXPECT_EQ(db.ResolveInternalResourcePath(L"/Resources/abc/x.sff"),
              files + L"Resources/abc/x.sff");
    // Backslashes are accepted as separators and come out as forward slashes.
    EXPECT_EQ(db.ResolveInternalResourcePath(L"\\Resources\\abc"), files + L"Resources/abc");
    // The first .. cancels Resources and the second would climb above the files folder, so the
    // result is an empty path and not a file elsewhere. Callers have to check for empty.
    EXPECT_TRUE(db.ResolveInternalResourcePath(L"/Resources/../../etc/passwd").empty());
}

// Three refusals: a file that already exists, an unknown coordinate system and a schema file that
// is not there.
TEST_F(DatabaseTest, CreateNeverOverwritesAndRefusesBadInput) {
    { std::ofstream(file) << "precious"; }
    Database db;
    EXPECT_FALSE(db.Create(wfile, L"LL84", L""));
    // Reading the content back matters because a Create that truncated the file and then failed
    // would also return false.
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious");
    EXPECT_FALSE(db.Create(dir.wsub("b.svdb"), L"not a coordinate system", L""));
    // A failed Create must not leave a half-made model behind, which would block the next attempt
    // at the same path.
    EXPECT_FALSE(std::filesystem::exists(dir.sub("b.svdb")));
    EXPECT_FALSE(db.Create(dir.wsub("c.svdb"), L"LL84", dir.wsub("missing.svschema")));
}

// Reads the stored definitions of the journal table and its three triggers for each template class
// and compares them with the expected text.
TEST_F(DatabaseTest, EveryTableCarriesTheJournalAsWritten) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    }
    for (const auto& c : kTemplateClasses) {
        const std::string t(c.first.begin(), c.first.end());
        // Returns the four definitions in one string, so each check below searches for its own
        // text and does not depend on the order of the rows.
        const std::string sqlText = svtest::Sqlite(
            file, "SELECT sql FROM sqlite_master WHERE name IN ('__journal_" + t + "', '__" + t +
                      "_update', '__" + t + "_insert', '__" + t + "_delete') ORDER BY name;");
        // SQLite stores the leading keywords in upper case, hence CREATE TABLE here although the
        // statement Journal builds begins with create table. ON CONFLICT IGNORE on the key is what
        // lets a row be journalled repeatedly without an error and still appear once.
        EXPECT_NE(sqlText.find("CREATE TABLE \"__journal_" + t +
                               "\" (id INTEGER PRIMARY KEY ON CONFLICT IGNORE)"),
                  std::string::npos)
            << sqlText;
        EXPECT_NE(sqlText.find("CREATE TRIGGER \"__" + t + "_update\" AFTER UPDATE ON \"" + t +
                               "\" BEGIN INSERT INTO \"__journal_" + t +
                               "\" VALUES(NEW.rowid);END"),
                  std::string::npos);
        EXPECT_NE(sqlText.find("CREATE TRIGGER \"__" + t + "_insert\" AFTER INSERT ON \"" + t +
                               "\" BEGIN INSERT INTO \"__journal_" + t +
                               "\" VALUES(NEW.rowid);END"),
                  std::string::npos);
        // Uses OLD because a delete trigger has no NEW row; the id of the removed row is what goes
        // into the journal.
        EXPECT_NE(sqlText.find("CREATE TRIGGER \"__" + t + "_delete\" AFTER DELETE ON \"" + t +
                               "\" BEGIN INSERT INTO \"__journal_" + t +
                               "\" VALUES(OLD.rowid);END"),
                  std::string::npos);
    }
}

// Compares the generated SQL letter for letter, without a database. The order of the returned
// vectors is part of what is checked: update, insert, delete for the journal, then insert, update
// for the stamps.
TEST(JournalTest, StatementsAreThoseOfTheJournalWithQuotedNames) {
    EXPECT_EQ(orv::Journal::CreateTableSql(L"Roads"),
              "create table \"__journal_Roads\" (id INTEGER PRIMARY KEY ON CONFLICT IGNORE);");
    const std::vector<std::string> triggers = orv::Journal::TriggerSql(L"Roads");
    ASSERT_EQ(triggers.size(), 3u);
    EXPECT_EQ(triggers[0],
              "create trigger \"__Roads_update\" AFTER UPDATE ON \"Roads\" BEGIN INSERT "
              "INTO \"__journal_Roads\" VALUES(NEW.rowid);END;");
    EXPECT_EQ(triggers[1],
              "create trigger \"__Roads_insert\" AFTER INSERT ON \"Roads\" BEGIN INSERT "
              "INTO \"__journal_Roads\" VALUES(NEW.rowid);END;");
    EXPECT_EQ(triggers[2],
              "create trigger \"__Roads_delete\" AFTER DELETE ON \"Roads\" BEGIN INSERT "
              "INTO \"__journal_Roads\" VALUES(OLD.rowid);END;");
    const std::vector<std::string> stamps = orv::Journal::StampSql(L"Roads");
    ASSERT_EQ(stamps.size(), 2u);
    // Fires only for a row that came without a stamp, so a given time is kept. Its own UPDATE
    // turns NULL into a time, which makes the WHEN of the update trigger below false, so that
    // trigger does not stamp the row a second time.
    EXPECT_EQ(stamps[0], "create trigger \"__Roads_stamp_insert\" AFTER INSERT ON \"Roads\" WHEN "
                         "NEW.\"_ModifiedDateTime\" IS NULL BEGIN UPDATE \"Roads\" SET "
                         "\"_ModifiedDateTime\" = strftime('%Y-%m-%d %H:%M:%S', 'now') WHERE "
                         "rowid = NEW.rowid;END;");
    // IS also compares NULL with NULL as equal, where = would give NULL and skip the row. An
    // update that leaves the stamp alone gets the current time; one that sets a different stamp
    // keeps what it set.
    EXPECT_EQ(stamps[1], "create trigger \"__Roads_stamp_update\" AFTER UPDATE ON \"Roads\" WHEN "
                         "NEW.\"_ModifiedDateTime\" IS OLD.\"_ModifiedDateTime\" BEGIN UPDATE "
                         "\"Roads\" SET \"_ModifiedDateTime\" = strftime('%Y-%m-%d %H:%M:%S', "
                         "'now') WHERE rowid = NEW.rowid;END;");
    // A quote inside a name stays inside the identifier.
    EXPECT_EQ(orv::Journal::CreateTableSql(L"a\"b"),
              "create table \"__journal_a\"\"b\" (id INTEGER PRIMARY KEY ON CONFLICT IGNORE);");
    // The bare prefix already counts as a journal name; with one leading underscore instead of two
    // it does not.
    EXPECT_TRUE(orv::Journal::IsJournalTable(L"__journal_"));
    EXPECT_FALSE(orv::Journal::IsJournalTable(L"_journal_x"));
}

// The journal is kept by triggers in the file, so writes that bypass the Database class are
// recorded too.
TEST_F(DatabaseTest, WritesOfOtherProgramsAreJournalled) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    }
    // Clears the journal first so that only the following writes count. Row 1 is inserted and
    // updated twice, row 2 inserted and deleted: five writes, yet only ids 1 and 2 remain, and 2
    // stays although its row is gone.
    svtest::Sqlite(file, "DELETE FROM \"__journal_Buildings\";"
                         "INSERT INTO \"Buildings\" (\"_Name\") VALUES ('a');"
                         "INSERT INTO \"Buildings\" (\"_Name\") VALUES ('b');"
                         "UPDATE \"Buildings\" SET \"_Name\" = 'c' WHERE \"_ID\" = 1;"
                         "UPDATE \"Buildings\" SET \"_Name\" = 'd' WHERE \"_ID\" = 1;"
                         "DELETE FROM \"Buildings\" WHERE \"_ID\" = 2;");
    EXPECT_EQ(svtest::Sqlite(file, "SELECT id FROM \"__journal_Buildings\" ORDER BY id;"),
              "1\n2\n");
    // Ids are never reused, even after the last row went.
    svtest::Sqlite(
        file, "DELETE FROM \"Buildings\"; INSERT INTO \"Buildings\" (\"_Name\") VALUES ('e');");
    // Ids 1 and 2 were used above, so the new row gets 3 even though the table was empty when it
    // was inserted.
    EXPECT_EQ(svtest::Sqlite(file, "SELECT \"_ID\" FROM \"Buildings\";"), "3\n");
}

// Box queries must find rows whose geometry was inserted, moved or deleted by plain SQL while no
// Database had the model open, and also a row deleted while one does.
TEST_F(DatabaseTest, GeometriesWrittenByOtherProgramsReachBoxQueries) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    }
    // FGF points written as hex by the sqlite3 tool: (10, 20) and then moved to (50, 60).
    svtest::Sqlite(file, "INSERT INTO \"Forests\" (\"_Geometry\") VALUES "
                         "(X'0100000000000000000000000000244000000000000034' || X'40');"
                         "INSERT INTO \"Forests\" (\"_Geometry\") VALUES "
                         "(X'010000000000000000000000000024400000000000003440');"
                         "UPDATE \"Forests\" SET \"_Geometry\" = "
                         "X'010000000000000000000000000049400000000000004E40' WHERE \"_ID\" = 2;");
    auto model = std::make_shared<Database>();
    ASSERT_TRUE(model->Open(wfile));
    orv::CityObject trees(model, L"Forests");
    // Collects the ids found in a box given by two corners. The same object is used for each call,
    // and querySequential starts a new result each time.
    auto idsIn = [&](double x1, double y1, double x2, double y2) {
        std::vector<std::int64_t> ids;
        trees.querySequential(orv::BBox<2, double>(orv::Vec2d(x1, y1), orv::Vec2d(x2, y2)));
        while (trees.readNext())
            ids.push_back(trees.getID());
        return ids;
    };
    // Row 1 was written with ||, whose result is text in SQLite even when both sides are blobs,
    // and it still has to be found by its position.
    EXPECT_EQ(idsIn(9, 19, 11, 21), (std::vector<std::int64_t>{1}));
    // Row 2 was inserted at (10, 20) and then moved. It must appear here and be missing from the
    // box above, which shows that its old position is no longer used.
    EXPECT_EQ(idsIn(49, 59, 51, 61), (std::vector<std::int64_t>{2}));
    // The model is still open here, so the next query must notice a row removed by another
    // connection.
    svtest::Sqlite(file, "DELETE FROM \"Forests\" WHERE \"_ID\" = 1;");
    EXPECT_TRUE(idsIn(0, 0, 100, 100) == (std::vector<std::int64_t>{2}));
    EXPECT_EQ(svtest::Sqlite(file, "SELECT count(*) FROM \"fdo_stale_envelopes\";"), "0\n");
}

// Damages a model in several ways and expects Open to restore what is missing, report that it did
// so, and leave the class ids where they were.
TEST_F(DatabaseTest, OpenInstallsMissingJournalsAndKeepsClassIds) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"UTM84-33N", L""));
    }
    // A model made before the modification stamps: the stamp triggers come with the next
    // opening, on the classes with the column only.
    svtest::Sqlite(file, "DROP TRIGGER \"__Roads_insert\"; DROP TABLE \"__journal_Water\";"
                         "DROP TRIGGER \"__Roads_stamp_insert\"; DROP TRIGGER "
                         "\"__Buildings_stamp_update\";");
    Database db;
    bool upgraded = false;
    // The third argument receives whether the opening changed the file.
    ASSERT_TRUE(db.Open(wfile, true, &upgraded));
    EXPECT_TRUE(upgraded);
    // Restored tables are created later than the others, so ids taken from the order in the file
    // could shift; they must still match the template.
    for (size_t i = 0; i < kTemplateClasses.size(); ++i)
        EXPECT_EQ(db.GetClassID(kTemplateClasses[i].first), static_cast<short>(i));
    // Four of the five names were dropped above. The trigger __Water_delete belongs to Water and
    // not to its journal, so dropping the journal table left it in place; it is counted to show
    // that it is still there.
    EXPECT_EQ(svtest::Sqlite(file, "SELECT count(*) FROM sqlite_master WHERE name IN "
                                   "('__Roads_insert', '__journal_Water', '__Water_delete', "
                                   "'__Roads_stamp_insert', '__Buildings_stamp_update');"),
              "5\n");
    // Both stamp triggers exist for the 13 of 16 classes that have the column, so the count is 26.
    // The escape makes the underscores literal, since a bare underscore in LIKE matches any
    // character.
    EXPECT_EQ(svtest::Sqlite(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE "
                                   "'%\\_stamp\\_%' ESCAPE '\\' AND type = 'trigger';"),
              std::to_string(2 * (kTemplateClasses.size() - 3)) + "\n");
    ASSERT_TRUE(db.GetCoordinateSystem());
    EXPECT_EQ(db.GetCoordinateSystem()->GetCode(), L"UTM84-33N");
    // Nothing missing any more: the next opening changes nothing, with or without the check.
    const std::string schema = svtest::Sqlite(file, "SELECT sql FROM sqlite_master ORDER BY name;");
    for (bool check : {true, false}) {
        // Set to true beforehand, so the false expected below proves that Open writes the flag
        // even when there is nothing to do.
        upgraded = true;
        ASSERT_TRUE(db.Open(wfile, check, &upgraded));
        EXPECT_FALSE(upgraded);
    }
    EXPECT_EQ(svtest::Sqlite(file, "SELECT sql FROM sqlite_master ORDER BY name;"), schema);
}

// The city record's system is the one the user works in; the model's own system is the one
// its geometry is stored in, which only a model without a spatial context takes from the record.
TEST_F(DatabaseTest, OwnSystemIsTheStoredGeometrysNotTheUsersChoice) {
    const auto utm = orv::SRSCoordSys::Create(L"UTM84-33N");
    ASSERT_TRUE(utm);
    // Opens a Database of its own, which is gone when the lambda returns, so the readers below see
    // what was stored and not the state of an open model. The ASSERTs leave only this lambda, not
    // the test.
    auto setUserSystem = [&] {
        Database db;
        ASSERT_TRUE(db.Open(wfile));
        orv::City city(&db);
        ASSERT_TRUE(city.queryAndRead(orv::City::RecordID));
        city.setCoordSysWkt(utm->GetWkt());
        ASSERT_EQ(city.update(orv::City::RecordID), 1);
    };
    // Uses EXPECT because an ASSERT returns without a value and cannot stand in a lambda that
    // returns one. A model without a system gives a text that matches no code.
    auto ownCode = [&] {
        Database db;
        EXPECT_TRUE(db.Open(wfile));
        const auto cs = db.GetCoordinateSystem();
        return cs ? cs->GetCode() : std::wstring(L"(none)");
    };
    // Asks through the static call that needs no open Database; it must agree with the opened
    // model about which system is the model's own.
    auto infoSystem = [&] {
        orv::CityInfo info;
        EXPECT_TRUE(Database::GetCityInfo(wfile, info));
        return info.coordinateSystem;
    };
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    }
    setUserSystem();
    // Makes sure that the user's choice really reached the record, otherwise the LL84 expected
    // next would prove nothing.
    EXPECT_EQ(svtest::Sqlite(file, "SELECT \"_CoordSysWkt\" LIKE 'PROJCS[%UTM zone 33N%' FROM "
                                   "\"City\";"),
              "1\n");
    EXPECT_EQ(ownCode(), L"LL84");
    const std::wstring wkt = infoSystem();
    // A search with rfind from position 0 is a test for a prefix: a geographic system begins with
    // GEOGCS, the projected one in the record with PROJCS.
    EXPECT_EQ(wkt.rfind(L"GEOGCS[", 0), 0u) << std::string(wkt.begin(), wkt.end());
    EXPECT_EQ(svtest::Sqlite(file, "SELECT auth_name, auth_srid FROM spatial_ref_sys;"),
              "EPSG|4326\n");
    // Without a spatial context (as models made elsewhere may be) the record still answers.
    svtest::Sqlite(file, "DELETE FROM spatial_ref_sys;");
    // The same file now answers with the record's system, because the only thing removed was the
    // stored spatial reference.
    EXPECT_EQ(ownCode(), L"UTM84-33N");
    EXPECT_EQ(infoSystem(), utm->GetWkt());
}

// Open needs more than a readable SQLite file: it refuses a model whose City table is empty, a
// database with unrelated tables, and a path where no file is.
TEST_F(DatabaseTest, ModelWithoutCityRecordOrRegistryDoesNotOpen) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    }
    svtest::Sqlite(file, "DELETE FROM \"City\";");
    Database db;
    EXPECT_FALSE(db.Open(wfile));
    // A failed Open leaves no connection behind, so callers can tell from the null pointer that
    // the model is closed.
    EXPECT_EQ(db.GetPooledConnection(), nullptr);
    svtest::Sqlite(dir.sub("plain.db"), "CREATE TABLE t (a);");
    EXPECT_FALSE(db.Open(dir.wsub("plain.db")));
    EXPECT_FALSE(db.Open(dir.wsub("missing.svdb")));
    orv::CityInfo info;
    EXPECT_FALSE(Database::GetCityInfo(dir.wsub("plain.db"), info));
    // The caller's structure still has an empty name after a failed read.
    EXPECT_TRUE(info.name.empty());
}

// The pooled feature database lists every class with its tag; the provider's table order
// is its own, so class ids are mapped by name and must not move when the model reopens.
static void ExpectPooledSchemaMatches(Database& db, fdo::Database* pooled) {
    // These ASSERTs return from this helper only; the calling test goes on after them.
    ASSERT_NE(pooled, nullptr);
    ASSERT_NE(pooled->Def(), nullptr);
    for (size_t i = 0; i < kTemplateClasses.size(); ++i) {
        SCOPED_TRACE(kTemplateClasses[i].first);
        const short id = static_cast<short>(i);
        EXPECT_EQ(db.GetClassID(kTemplateClasses[i].first), id);
        // Translates the model's class id into the position in this connection's own table list.
        // The two numbers may differ, so the id must not be used as an index into the pooled
        // database.
        const int index = db.PooledTableIndex(pooled, id);
        ASSERT_GE(index, 0);
        const fdo::TableDef& table = (*pooled->Def())[index];
        EXPECT_EQ(std::wstring(table.Name()), kTemplateClasses[i].first);
        EXPECT_EQ(table.Tag(), kTemplateClasses[i].second);
        // The opened table points to the very definition object in the list, not to an equal copy,
        // hence the comparison of addresses.
        EXPECT_EQ((*pooled)[index]->Def(), &table);
    }
    EXPECT_EQ(db.PooledTableIndex(pooled, -1), -1);
    // The schema's count is the first id past the last journal, 32 with the default template, and
    // gives -1 just like a negative id.
    EXPECT_EQ(db.PooledTableIndex(pooled, static_cast<short>(db.Schema().Count())), -1);
    EXPECT_EQ(std::wstring(pooled->ProviderName()).rfind(L"OSGeo.SQLite", 0), 0u);
}

// A thread gets the same connection each time it asks, and a second thread gets a different one
// with the same number of tables.
TEST_F(DatabaseTest, PooledConnectionPerThreadFromThePool) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
        fdo::Database* mine = db.GetPooledConnection();
        ExpectPooledSchemaMatches(db, mine);
        EXPECT_EQ(mine, db.GetPooledConnection());
        fdo::Database* other = nullptr;
        fdo::Database* otherAgain = nullptr;
        int otherCount = 0;
        // The table count is taken inside the thread, while the connection is in its use. After
        // the join the pointers are only compared, not followed.
        std::thread t([&] {
            other = db.GetPooledConnection();
            otherAgain = db.GetPooledConnection();
            otherCount = other ? other->Count() : 0;
        });
        t.join();
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other, otherAgain);
        EXPECT_NE(other, mine);
        EXPECT_EQ(otherCount, mine->Count());
        EXPECT_EQ(db.Versions(), nullptr);
        db.Close();
        // Close also ends access to the pool: the thread that had a connection before now gets
        // null.
        EXPECT_EQ(db.GetPooledConnection(), nullptr);
    }
    Database db;
    ASSERT_TRUE(db.Open(wfile));
    ExpectPooledSchemaMatches(db, db.GetPooledConnection());
}

// Follows how often the factory is called and with what. Versions asks it anew while it has
// produced nothing, hands it the calling thread's connection and the files folder, and does not
// ask it once the model is closed.
TEST_F(DatabaseTest, VersionsComeFromTheInstalledFactory) {
    Database db;
    ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    EXPECT_EQ(db.Versions(), nullptr);
    int calls = 0;
    fdo::Database* given = nullptr;
    std::wstring folder;
    // The factory is set for the whole class, not for this model, and captures local variables by
    // reference, so it must be removed before they go out of scope.
    Database::SetVersionsFactory([&](fdo::Database* pooled, const std::wstring& repository) {
        ++calls;
        given = pooled;
        folder = repository;
        // Only the second call throws, so the test covers both an empty result and an exception;
        // Versions turns either into null.
        if (calls == 2)
            throw std::runtime_error("no repository");
        return std::shared_ptr<orv::DbVersions>();
    });
    EXPECT_EQ(db.Versions(), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(given, db.GetPooledConnection());
    EXPECT_EQ(folder, db.FilesPath());
    // A factory that fails leaves the model without versions.
    EXPECT_EQ(db.Versions(), nullptr);
    EXPECT_EQ(calls, 2);
    db.Close();
    EXPECT_EQ(db.Versions(), nullptr);
    EXPECT_EQ(calls, 2);
    // Checks between installing the factory and this line are EXPECTs, which do not leave the test
    // early, so a failed check still reaches the removal.
    Database::SetVersionsFactory(nullptr);
}

// Without these two tables the file no longer holds the noted tags; after Open the pooled schema
// must show every template class with its tag again.
TEST_F(DatabaseTest, ModelsMadeBeforeTagsWereNotedGetThemWhenOpened) {
    {
        Database db;
        ASSERT_TRUE(db.Create(wfile, L"LL84", L""));
    }
    svtest::Sqlite(file, "DROP TABLE fdo_columns; DROP TABLE fdo_classes;");
    Database db;
    ASSERT_TRUE(db.Open(wfile));
    ExpectPooledSchemaMatches(db, db.GetPooledConnection());
}

TEST_F(DatabaseTest, SomeClassIsTheFirstOfItsTypeInClassIdOrder) {
    const std::string two = dir.sub("two.svschema");
    {
        std::ofstream out(two);
        // Fields are separated by tabs: a class line has name, type tag and geometry kind, and the
        // column lines after it belong to that class. Secondary and Main share tag 205 and get ids
        // 1 and 3, with Houses between them.
        out << "class\tCity\t1\tsurface\n"
               "column\t_Name\tstring\n"
               "column\t_Description\tstring\n"
               "column\t_CoordSysWkt\tstring\n"
               "column\t_LengthUnit\tstring\n"
               "column\t_GenerateDateTime\tdatetime\n"
               "class\tSecondary\t205\tcurve\n"
               "class\tHouses\t208\tsurface\n"
               "class\tMain\t205\tcurve\n";
    }
    Database db;
    ASSERT_TRUE(db.Create(dir.wsub("two.svdb"), L"LL84", std::wstring(two.begin(), two.end())));
    // Both 205 classes qualify; Secondary wins through its lower id, although Main comes first in
    // the alphabet.
    EXPECT_EQ(db.GetSomeClass(205), L"Secondary");
    EXPECT_EQ(db.GetSomeClass(208), L"Houses");
    EXPECT_EQ(db.GetSomeClass(1), L"City");
    // A tag that no class of this template has gives an empty name, which callers must expect with
    // templates of their own.
    EXPECT_EQ(db.GetSomeClass(209), L"");
    EXPECT_EQ(db.GetSomeClass(0), L"");

    // The default template: one class per type.
    Database plain;
    ASSERT_TRUE(plain.Create(wfile, L"LL84", L""));
    for (const auto& c : kTemplateClasses)
        EXPECT_EQ(plain.GetSomeClass(c.second), c.first);
}

TEST_F(DatabaseTest, TemplateNamesAreQuotedAndControlCharactersRefused) {
    const std::string odd = dir.sub("odd.svschema");
    {
        std::ofstream out(odd);
        // The class and column names contain quotes and SQL text. Quotes must be doubled inside
        // the identifiers, as in the journal statements; otherwise the name would end early and
        // the rest would run as a statement.
        out << "class\tCity\t1\tsurface\n"
               "column\t_Name\tstring\n"
               "column\t_Description\tstring\n"
               "column\t_CoordSysWkt\tstring\n"
               "column\t_LengthUnit\tstring\n"
               "column\t_GenerateDateTime\tdatetime\n"
               "class\tRoads\"; DROP TABLE \"City\t205\tcurve\n"
               "column\tx\" TEXT); --\tstring\n";
    }
    Database db;
    ASSERT_TRUE(db.Create(dir.wsub("odd.svdb"), L"LL84", std::wstring(odd.begin(), odd.end())));
    // The whole text survives as the name of the second class, and City below is still there as
    // the first.
    EXPECT_EQ(db.GetClassID(L"Roads\"; DROP TABLE \"City"), 1);
    EXPECT_GE(db.Schema()[1].IndexOf(L"x\" TEXT); --"), 0);
    EXPECT_EQ(db.GetClassID(L"City"), 0);

    const std::string bad = dir.sub("bad.svschema");
    {
        std::ofstream out(bad);
        // The literal is split after \x01 because a hex escape takes as many hex digits as follow,
        // and the a of ads would be read as one of them.
        out << "class\tCity\t1\tsurface\nclass\tRo\x01"
               "ads\t205\tcurve\n";
    }
    Database db2;
    EXPECT_FALSE(db2.Create(dir.wsub("bad.svdb"), L"LL84", std::wstring(bad.begin(), bad.end())));
    orv::SchemaInfo info;
    std::wstring error;
    // Parse alone refuses a control character in a column name as well, and explains it through
    // the error text. No split is needed here, since [ is not a hex digit.
    EXPECT_FALSE(info.Parse("class\tA\t1\tnone\ncolumn\tb\x1b[0m\tstring\n", &error));
    EXPECT_FALSE(error.empty());
}

// The attributes the vector configuration pages map, as GDAL reads them from a new model: each
// in its class with its type, and with its display name in the schema information.
TEST_F(DatabaseTest, NewModelCarriesTheMappableClassAttributes) {
    Database db;
    ASSERT_TRUE(db.Create(wfile, L"UTM84-32N", L""));
    struct Case {
        const wchar_t* cls;
        const wchar_t* column;
        const char* ogrType;
        const wchar_t* display;
    };
    // The display name is looked up by column name alone, so a column that occurs in two classes,
    // such as the height of barriers and of pipe connectors, has to carry the same display name in
    // both rows.
    const Case cases[] = {
        {orv::Building::ClassName(), orv::CityObject::_CreationDate, "DateTime", L"Creation date"},
        {orv::Markup::ClassName(), orv::CityObject::_TerminationDate, "DateTime",
         L"Termination date"},
        {orv::WaterArea::ClassName(), orv::WaterArea::_WaterLevel, "Real", L"Water level"},
        {orv::WaterArea::ClassName(), orv::WaterArea::_BufferWidth, "Real", L"Buffer width"},
        {orv::WaterArea::ClassName(), orv::WaterArea::_BankWidth, "Real", L"Bank width"},
        {orv::Coverage::ClassName(), orv::Coverage::_Category, "String", L"Category"},
        {orv::Road::ClassName(), orv::Road::_LanesForward, "Integer", L"Lanes forward"},
        {orv::Road::ClassName(), orv::Road::_LanesBackward, "Integer", L"Lanes backward"},
        {orv::Road::ClassName(), orv::TransportationBase::_ElevationOffsetFrom, "Real",
         L"Elevation offset at start"},
        {orv::Railway::ClassName(), orv::TransportationBase::_ElevationOffsetTo, "Real",
         L"Elevation offset at end"},
        {orv::Railway::ClassName(), orv::Railway::_Lanes, "Integer", L"Lanes"},
        {orv::Barrier::ClassName(), orv::Barrier::_Height, "Real", L"Height"},
        {orv::Building::ClassName(), orv::Building::_RoofSlope, "Real", L"Roof slope"},
        {orv::Pipeline::ClassName(), orv::Pipeline::_PipeType, "String", L"Pipe type"},
        {orv::Pipeline::ClassName(), orv::Pipeline::_ElevationOffsetFrom, "Real",
         L"Elevation offset at start"},
        {orv::Pipeline::ClassName(), orv::Pipeline::_ElevationOffsetTo, "Real",
         L"Elevation offset at end"},
        {orv::Pipeline::ClassName(), orv::Pipeline::_SizeX, "Real", L"Size X"},
        {orv::Pipeline::ClassName(), orv::Pipeline::_SizeY, "Real", L"Size Y"},
        {orv::PipeConnector::ClassName(), orv::PipeConnector::_Orientation, "Real", L"Orientation"},
        {orv::PipeConnector::ClassName(), orv::PipeConnector::_SizeX, "Real", L"Size X"},
        {orv::PipeConnector::ClassName(), orv::PipeConnector::_SizeY, "Real", L"Size Y"},
        {orv::PipeConnector::ClassName(), orv::PipeConnector::_Height, "Real", L"Height"},
    };
    // Copies character by character, which is right only for the plain ASCII names used here.
    const auto narrow = [](const wchar_t* text) { return std::string(text, text + wcslen(text)); };
    // One summary of every layer, split at its "Layer name: " lines.
    const std::string all = svtest::RunProcess({"ogrinfo", "-so", "-ro", "-al", file}).out;
    std::map<std::string, std::string> described;
    const std::string head = "Layer name: ";
    // Each turn cuts out one layer: the key is the rest of the header line, so "Layer name: Roads"
    // gives Roads, and the value runs from there to the next header or the end of the text. The
    // position moves on in the body, and the loop ends when no further header is found.
    for (std::size_t at = all.find(head); at != std::string::npos;) {
        const std::size_t end = all.find('\n', at);
        const std::size_t next = all.find(head, end);
        described[all.substr(at + head.size(), end - at - head.size())] =
            all.substr(end, next == std::string::npos ? std::string::npos : next - end);
        at = next;
    }
    for (const Case& c : cases) {
        const std::string cls = narrow(c.cls);
        // The colon keeps _Lanes from matching _LanesForward. What ogrinfo prints after the type,
        // such as a width, is not compared.
        const std::string line = narrow(c.column) + ": " + c.ogrType;
        // A layer that ogrinfo did not list gets an empty description from the map, so it fails
        // this check with a clear message.
        EXPECT_NE(described[cls].find(line), std::string::npos) << cls << " lacks " << line;
        EXPECT_EQ(db.GetSchemaInfo().displayName(c.column), c.display) << narrow(c.column);
    }
    // Unit of length where the value is one, none for counts and angles.
    EXPECT_TRUE(db.GetSchemaInfo().isUnitOfLength(orv::WaterArea::_BankWidth));
    EXPECT_TRUE(db.GetSchemaInfo().isUnitOfLength(orv::PipeConnector::_SizeY));
    EXPECT_FALSE(db.GetSchemaInfo().isUnitOfLength(orv::Road::_LanesForward));
    EXPECT_FALSE(db.GetSchemaInfo().isUnitOfLength(orv::Building::_RoofSlope));
}

} // namespace

} // namespace database_test
