/*
 * Tests how the provider ties rows to their SQLite row ids, and through these to the spatial index
 * and to the fdo_stale_envelopes notes of rows still to be indexed. Each test writes through the
 * fixture's connection, often with a trigger planted to make one step fail, then compares what the
 * provider finds with what the Sqlite3 helper reads from the same file by its path. The expected
 * ids follow from the order of the inserts, so adding or moving a write shifts them. Other tests
 * cover stored point bytes, deletes by filter, and user columns that carry one of SQLite's names
 * for the row id.
 */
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

// --- user properties named like SQLite's row id ------------------------------------------

// Names of the features a filter selects, sorted.
std::vector<std::wstring> Names(FdoIConnection* c, const wchar_t* cls, const wchar_t* filter) {
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(cls);
    if (filter)
        sel->SetFilter(filter);
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    std::vector<std::wstring> names;
    // A null name becomes a visible text, so such a row still counts in the comparison.
    while (r->ReadNext())
        names.push_back(r->IsNull(L"Name") ? L"(null)" : r->GetString(L"Name"));
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the number of rows the command reports as deleted. The filter is handed on as it is, and
// a null one stands for every row.
FdoInt32 DeleteWhere(FdoIConnection* c, const wchar_t* cls, const wchar_t* filter) {
    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(c->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(cls);
    del->SetFilter(filter);
    return del->Execute();
}

// A command that fails inside a batch is rolled back to before it, the note trigger's coming back
// (for the spatial filter of a delete) included: the trigger is paused again, and the commit
// brings it back and indexes every row of the batch.
TEST_F(SqliteProviderTest, AFailedCommandInABatchLeavesTheNoteTriggerPaused) {
    // Gives 1 while the trigger exists in the committed schema and 0 while it is missing.
    const std::string trigger = "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                "name = 'Buildings_Geometry_rtree_9_insert';";
    ASSERT_EQ(Sqlite3(file, trigger), "1\n");
    // ABORT undoes the failing statement but leaves the transaction open, which lets the batch go
    // on to its commit.
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE DELETE ON \"Buildings\" BEGIN SELECT "
                 L"RAISE(ABORT, 'kept'); END");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        // Enough rows to get past the point where the trigger is paused, which the batch tests in
        // SqliteProviderSqlTest.cpp put about 255 rows in.
        for (int i = 0; i < 400; ++i)
            AddBuilding(L"box", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
        // The filter box equals the box of all the rows, so the delete is sure to match some and
        // run into the refusing trigger.
        EXPECT_NE(ErrorOf([&] {
                      DeleteWhere(conn, L"Buildings",
                                  L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((0 0, 1 "
                                  L"0, 1 1, 0 1, 0 0))')");
                  }).find(L"kept"),
                  std::wstring::npos);
        t->Commit();
    }
    EXPECT_EQ(Sqlite3(file, trigger), "1\n");
    // The index must hold one entry for each of the 400 rows, those written while the trigger was
    // paused included.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"), "400\n");
    EXPECT_EQ(InBox(conn, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))").size(), 400u);
}

// A row given an id below the mark of a paused trigger whose own note cannot be written is still
// stored and indexed: the catch-up takes it.
TEST_F(SqliteProviderTest, ARowWhoseNoteFailsInABatchIsIndexedAtTheCommit) {
    {
        // A small batch committed first, so that id 5 already exists, well below the ids of the
        // next batch.
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 10; ++i)
            AddBuilding(L"box", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
        t->Commit();
    }
    // Refuses the note of row 5 alone; notes of other rows go through.
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE INSERT ON fdo_stale_envelopes WHEN NEW.id = 5 "
                 L"BEGIN SELECT RAISE(ABORT, 'no note'); END");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 400; ++i)
            AddBuilding(L"box", 1, L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))");
        // Frees id 5 for the insert below, which would otherwise collide with the existing key. It
        // has to come after the 400 inserts, when the trigger is already paused.
        ASSERT_EQ(DeleteWhere(conn, L"Buildings", L"FeatId = 5"), 1);
        Insert(conn, L"Buildings",
               {{L"FeatId", FdoInt64Value::Create(5)},
                {L"Name", FdoStringValue::Create(L"again")},
                {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                                  Fgf(L"POLYGON ((30 30, 31 30, 31 31, 30 31, 30 30))")))}});
        t->Commit();
    }
    EXPECT_EQ(Sqlite3(file, "SELECT Name FROM Buildings WHERE FeatId = 5;"), "again\n");
    // The new row 5 lies at 30 to 31, away from the boxes at the origin, so this search can find
    // no other row.
    EXPECT_EQ(InBox(conn, L"POLYGON ((29 29, 32 29, 32 32, 29 32, 29 29))").size(), 1u);
    // 10 rows, plus 400, less the deleted one, plus the one written again: 410. A stale entry or a
    // missed row would change the sum.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"), "410\n");
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
}

// Rows noted as stale that a select cannot index stay candidates of every search: they come
// with the indexed rows, in id order, and the exact test still leaves out those outside.
TEST_F(SqliteProviderTest, NotedRowsThatCannotBeIndexedAreStillSearched) {
    AddThree();
    // Keeps notes from being removed, so a search cannot finish indexing the rows they name.
    RunSql(conn, L"CREATE TRIGGER keep BEFORE DELETE ON fdo_stale_envelopes BEGIN SELECT "
                 L"RAISE(ABORT, 'kept'); END");
    // Another program's rows, noted by the file's trigger: copies of rows 3 and 1.
    Sqlite3(file, "INSERT INTO Buildings (Name, Geometry) SELECT 'late', Geometry FROM "
                  "Buildings WHERE FeatId = 3; INSERT INTO Buildings (Name, Geometry) SELECT "
                  "'later', Geometry FROM Buildings WHERE FeatId = 1;");
    // Confirms the starting point: the two rows written from outside got ids 4 and 5 and are both
    // waiting.
    ASSERT_EQ(Sqlite3(file, "SELECT id FROM fdo_stale_envelopes ORDER BY id;"), "4\n5\n");
    // Row 4 repeats the geometry of row 3 near 100 and row 5 that of row 1 near the origin, so
    // each pair must turn up together. The last box meets nothing, although rows 4 and 5 are still
    // candidates.
    const struct Case {
        const wchar_t* box;
        std::vector<FdoInt64> ids;
    } cases[] = {
        {L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))", {1, 2, 3, 4, 5}},
        {L"POLYGON ((99 99, 102 99, 102 102, 99 102, 99 99))", {3, 4}},
        {L"POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", {1, 5}},
        {L"POLYGON ((50 50, 60 50, 60 60, 50 60, 50 50))", {}},
    };
    // Twice: the statements the first searches left for reuse give the same rows.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(c.box));
            EXPECT_EQ(InBox(conn, c.box), c.ids);
        }
    // The notes are still there, so the searches above really ran with both rows waiting.
    EXPECT_EQ(Sqlite3(file, "SELECT id FROM fdo_stale_envelopes ORDER BY id;"), "4\n5\n");
}

// Points are checked by their header and size: whole ones read as stored (trailing bytes
// allowed), the others are refused as no FGF.
TEST_F(SqliteProviderTest, StoredPointsAreReadWholeOrRefused) {
    AddThree();
    // The shortest whole point here: an 8-byte header and two 8-byte ordinates, 24 bytes. The xyzm
    // case has four ordinates and so 40 bytes.
    const std::string xy = "01000000"
                           "00000000"
                           "000000000000F03F"
                           "0000000000000040";
    const struct Case {
        const char* name;
        std::string hex;
        bool whole;
    } cases[] = {
        {"xy", xy, true},
        {"xyzm",
         "01000000"
         "03000000"
         "000000000000F03F"
         "0000000000000040"
         "0000000000000840"
         "0000000000001040",
         true},
        {"trailing bytes", xy + "00000000", true},
        {"cut",
         "01000000"
         "00000000"
         "000000000000F03F",
         false},
        {"xyz cut to two ordinates",
         "01000000"
         "01000000"
         "000000000000F03F"
         "0000000000000040",
         false},
        {"unknown dimension",
         "01000000"
         "07000000"
         "000000000000F03F"
         "0000000000000040",
         false},
        {"header only",
         "01000000"
         "00000000",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the bytes with plain SQL, so they reach the file without passing through the
        // provider's own geometry handling. Row 1 is overwritten for each case.
        Sqlite3(file, "UPDATE Buildings SET Geometry = X'" + c.hex + "' WHERE FeatId = 1;");
        FdoPtr<FdoISelect> sel =
            static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Buildings");
        sel->SetFilter(L"FeatId = 1");
        FdoPtr<FdoIFeatureReader> r = sel->Execute();
        std::string read;
        // The refusal may come from ReadNext or from GetGeometry; both run in here, and either
        // one's message is caught.
        const std::wstring error = ErrorOf([&] {
            ASSERT_TRUE(r->ReadNext());
            FdoInt32 n = 0;
            const FdoByte* bytes = r->GetGeometry(L"Geometry", &n);
            static const char digits[] = "0123456789ABCDEF";
            for (FdoInt32 i = 0; i < n; ++i) {
                // High half first, in capitals, to match the literals above: byte 0x3F gives 3 and
                // then F.
                read += digits[bytes[i] >> 4];
                read += digits[bytes[i] & 15];
            }
        });
        if (c.whole) {
            EXPECT_EQ(error, L"");
            // Compares with the full input, so the trailing bytes must come back too.
            EXPECT_EQ(read, c.hex);
        } else {
            // The message has to name the row and the class, so that a user can find the damaged
            // feature.
            EXPECT_NE(error.find(L"feature 1 of class 'Buildings'"), std::wstring::npos)
                << Narrow(error);
        }
    }
}

TEST_F(SqliteProviderTest, DeleteByFilterRemovesTheMatchingRowsAndFiresTheirTriggers) {
    // A table of ids with a delete trigger, as a change journal or any plain table made by SQL.
    RunSql(conn, L"create table \"Marks\" (id INTEGER PRIMARY KEY ON CONFLICT IGNORE);"
                 L"create table \"Gone\" (id INTEGER);"
                 L"create trigger \"Marks_gone\" AFTER DELETE ON \"Marks\" BEGIN INSERT INTO "
                 L"\"Gone\" VALUES(OLD.id);END;");
    RunSql(conn,
           L"INSERT INTO \"Marks\" VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10),(20),(22)");
    // Run in order, each on what the one before left. The first takes 3, 4 and 5; the second 1, 9
    // and 22, as 40 does not exist; the last finds 4 already gone.
    const struct {
        const wchar_t* filter;
        FdoInt32 deleted;
    } deletes[] = {
        {L"\"id\" >= 3 AND \"id\" <= 5", 3},
        {L"\"id\" IN (1, 9, 22, 40)", 3},
        {L"\"id\" > 100", 0},
        {L"\"id\" = 4", 0},
    };
    for (const auto& d : deletes)
        EXPECT_EQ(DeleteWhere(conn, L"Marks", d.filter), d.deleted) << Narrow(d.filter);
    EXPECT_EQ(
        Sqlite3(file, "SELECT group_concat(id, ' ') FROM (SELECT id FROM Marks ORDER BY id);"),
        "2 6 7 8 10 20\n");
    // The trigger ran once for each deleted row: 3 + 3 ids, and nothing from the two deletes that
    // matched no row.
    EXPECT_EQ(Sqlite3(file, "SELECT group_concat(id, ' ') FROM (SELECT id FROM Gone ORDER BY id);"),
              "1 3 4 5 9 22\n");
    // No filter: every row.
    EXPECT_EQ(DeleteWhere(conn, L"Marks", nullptr), 6);
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Marks;"), "0\n");
    // The 6 rows of the unfiltered delete join the 6 noted before, so clearing a whole table must
    // fire the trigger for each row as well.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Gone;"), "12\n");
}

// Builds a filter for the square from x - 1 to x + 1 on both axes. For 20 that is 19 to 21, which
// meets only the shape at 20, since the test's shapes are 10 apart and half a unit wide.
std::wstring BoxAround(int x) {
    const std::wstring a = std::to_wstring(x - 1), b = std::to_wstring(x + 1);
    return L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((" + a + L" " + a + L", " + b +
           L" " + a + L", " + b + L" " + b + L", " + a + L" " + b + L", " + a + L" " + a + L"))')";
}

TEST_F(SqliteProviderTest, PropertiesNamedLikeTheRowIdStayUserData) {
    const struct Case {
        const wchar_t* cls;
        // An integer key column is itself the row id in SQLite, so such a class stays addressable
        // even with all three names taken.
        bool integerKey;
        // SQLite ignores case in column names, so the mixed spellings here hide the row id just as
        // the plain ones do.
        std::vector<const wchar_t*> shadows;
        // Whether rows can be changed by filter; when false, the test expects a refusal and skips
        // the writes.
        bool addressable;
    } cases[] = {
        {L"KeyAndRowid", true, {L"rowid"}, true},
        {L"KeyAndAllThree", true, {L"ROWID", L"Oid", L"_rowid_"}, true},
        {L"TextKeyAndRowid", false, {L"RowId"}, true},
        {L"TextKeyRowidAndOid", false, {L"rowid", L"OID"}, true},
        // With all three names taken and no integer key SQLite has no name left for the
        // row id: such a class is read, but not changed by filter.
        {L"TextKeyAndAllThree", false, {L"_ROWID_", L"oid", L"rowID"}, false},
    };
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Rowids", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    for (const Case& c : cases) {
        FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(c.cls, nullptr);
        if (c.integerKey) {
            AddIdentity(cls, L"Key", FdoDataType_Int64, nullptr);
        } else {
            AddIdentity(cls, L"Key", FdoDataType_String, nullptr);
            FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
            // The test supplies its own text keys, k1 to k6, so none are to be generated.
            FdoPtr<FdoDataPropertyDefinition>(ids->GetItem(0))->SetIsAutoGenerated(false);
        }
        // The helper hands back a reference that belongs to the caller; it is not needed here and
        // is given up at once.
        AddData(cls, L"Name", FdoDataType_String)->Release();
        for (const wchar_t* shadow : c.shadows)
            AddData(cls, shadow, FdoDataType_Int32)->Release();
        AddGeometry(cls, L"Geometry", FdoGeometricType_Surface, L"LL84");
        classes->Add(cls);
    }
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->Execute();

    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.cls));
        // Rows 1..3 hold 7 in every such property, rows 4..6 hold nulls; row i lies at (10 i, 10
        // i).
        for (int i = 1; i <= 6; ++i) {
            std::vector<std::pair<const wchar_t*, FdoValueExpression*>> values;
            const std::wstring key = L"k" + std::to_wstring(i), name = L"n" + std::to_wstring(i);
            if (!c.integerKey)
                values.push_back({L"Key", FdoStringValue::Create(key.c_str())});
            values.push_back({L"Name", FdoStringValue::Create(name.c_str())});
            // Three equal values and three nulls cannot tell rows apart, so a provider that took
            // this column for the row id would mix up or lose rows.
            for (const wchar_t* shadow : c.shadows)
                values.push_back(
                    {shadow, i <= 3 ? FdoInt32Value::Create(7) : FdoInt32Value::Create()});
            const std::wstring at = std::to_wstring(10 * i);
            const std::wstring wkt = L"POLYGON ((" + at + L" " + at + L", " + at + L".5 " + at +
                                     L", " + at + L".5 " + at + L".5, " + at + L" " + at + L"))";
            values.push_back(
                {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))});
            Insert(conn, c.cls, values);
        }
        const std::vector<std::wstring> all = {L"n1", L"n2", L"n3", L"n4", L"n5", L"n6"};
        EXPECT_EQ(Names(conn, c.cls, nullptr), all);
        EXPECT_EQ(Names(conn, c.cls,
                        L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((0 0, 100 0, 100 "
                        L"100, 0 100, 0 0))')"),
                  all);
        // Looks up one row whose column holds 7 and, below, one where it is null, as the index
        // must lead to both.
        EXPECT_EQ(Names(conn, c.cls, BoxAround(20).c_str()), std::vector<std::wstring>{L"n2"});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(50).c_str()), std::vector<std::wstring>{L"n5"});
        // The user's values read back as written.
        for (const wchar_t* shadow : c.shadows) {
            const std::wstring seven = std::wstring(L"\"") + shadow + L"\" = 7";
            EXPECT_EQ(Names(conn, c.cls, seven.c_str()),
                      (std::vector<std::wstring>{L"n1", L"n2", L"n3"}));
        }
        if (!c.addressable) {
            const std::wstring error = ErrorOf([&] { DeleteWhere(conn, c.cls, L"Name = 'n1'"); });
            // The refusal must mention the row id, and the class must still hold all six rows
            // afterwards.
            EXPECT_NE(error.find(L"row id"), std::wstring::npos) << Narrow(error);
            EXPECT_EQ(Names(conn, c.cls, nullptr), all);
            continue;
        }
        // One row with 7 and one with null. Deleting by the column's value instead of the row id
        // would take n2 and n3 along with n1.
        EXPECT_EQ(DeleteWhere(conn, c.cls, L"Name = 'n1'"), 1);
        EXPECT_EQ(DeleteWhere(conn, c.cls, L"Name = 'n4'"), 1);
        FdoPtr<FdoIUpdate> upd =
            static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
        upd->SetFeatureClassName(c.cls);
        upd->SetFilter(L"Name = 'n2'");
        FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
        values->Add(FdoPtr<FdoPropertyValue>(FdoPropertyValue::Create(
            L"Geometry", FdoPtr<FdoGeometryValue>(FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                             Fgf(L"POLYGON ((90 90, 90.5 90, 90.5 90.5, 90 90))")))))));
        EXPECT_EQ(upd->Execute(), 1);
        upd = nullptr;
        // Written by another program, with 7 in each such column.
        std::wstring columns = L"\"Name\", \"Geometry\"",
                     row = L"'n7', " + BlobLiteral(L"POLYGON ((70 70, 70.5 70, 70.5 70.5, 70 70))");
        // A text key has to be given by the statement, while SQLite assigns an integer key by
        // itself.
        if (!c.integerKey) {
            columns += L", \"Key\"";
            row += L", 'k7'";
        }
        for (const wchar_t* shadow : c.shadows) {
            columns += std::wstring(L", \"") + shadow + L"\"";
            row += L", 7";
        }
        RunSql(conn, std::wstring(L"INSERT INTO \"") + c.cls + L"\" (" + columns + L") VALUES (" +
                         row + L")");
        EXPECT_EQ(Names(conn, c.cls, nullptr),
                  (std::vector<std::wstring>{L"n2", L"n3", L"n5", L"n6", L"n7"}));
        // The index must have followed each change: n2 has left 20 for 90, n7 is found at 70
        // though plain SQL wrote it, and n3 is where it was.
        EXPECT_EQ(Names(conn, c.cls, BoxAround(20).c_str()), std::vector<std::wstring>{});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(90).c_str()), std::vector<std::wstring>{L"n2"});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(70).c_str()), std::vector<std::wstring>{L"n7"});
        EXPECT_EQ(Names(conn, c.cls, BoxAround(30).c_str()), std::vector<std::wstring>{L"n3"});
    }
}

TEST_F(SqliteProviderTest, SpatialIndexesKeyedOnAColumnNamedRowidAreLeftUnused) {
    // Files made while a column named rowid hid the row id have triggers that note that
    // column's values as row ids.
    RunSql(conn, L"ALTER TABLE \"Buildings\" ADD COLUMN \"rowid\" INT");
    // Replaces the trigger with one that notes NEW.rowid, which now means the user's column and no
    // longer the row id.
    RunSql(conn, L"DROP TRIGGER \"Buildings_Geometry_rtree_9_insert\"");
    RunSql(conn, L"CREATE TRIGGER \"Buildings_Geometry_rtree_9_insert\" AFTER INSERT ON "
                 L"\"Buildings\" WHEN NEW.\"Geometry\" IS NOT NULL BEGIN INSERT OR IGNORE INTO "
                 L"fdo_stale_envelopes (table_name, column_name, id) SELECT 'Buildings', "
                 L"'Geometry', NEW.rowid; END");
    // Opens the file anew, so that the provider meets the added column and the changed trigger as
    // it would in an existing file.
    conn->Close();
    conn = Open(file);
    AddThree();
    RunSql(conn,
           L"INSERT INTO \"Buildings\" (\"Name\", \"rowid\", \"Geometry\") VALUES ('raw', 1, " +
               BlobLiteral(L"POLYGON ((40 40, 41 40, 41 41, 40 40))") + L")");
    // The raw row has id 4 but holds 1 in its rowid column, so the trigger noted 1 and nothing
    // points to row 4. A search that relied on the index would miss it.
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{4}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 11 -1, 11 11, -1 11, -1 -1))"),
              (std::vector<FdoInt64>{1}));

    // Nor can a class whose index is keyed on the row id's name take a property of that name.
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Keyed", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(L"Parcels", nullptr);
    // With a text key there is no integer column standing for the row id, so the index of this
    // class depends on one of the built-in names.
    AddIdentity(cls, L"Code", FdoDataType_String, nullptr);
    AddGeometry(cls, L"Geometry", FdoGeometricType_Surface, L"LL84");
    classes->Add(cls);
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    // Lets the same schema object be applied a second time below, whatever state its elements are
    // in after the first.
    apply->SetIgnoreStates(true);
    apply->Execute();
    AddData(cls, L"RowID", FdoDataType_Int32)->Release();
    // The command still holds the schema whose class has just gained the property. The spelling
    // RowID must not get past the check, as SQLite would treat it as rowid.
    EXPECT_NE(ErrorOf([&] { apply->Execute(); }).find(L"row id"), std::wstring::npos);
}

} // namespace

} // namespace sqlite_provider_test
