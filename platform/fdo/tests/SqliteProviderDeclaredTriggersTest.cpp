// Triggers of a caller's that a batch of inserts goes without (FdoIPausableTriggers): the
// tests declare a trigger that logs each new row of a table T into "TLog" as "trigger" and a
// catch-up that logs the rows it takes as "catch-up", so that the log tells which rows went
// through which.
#include "SqliteProviderSupport.h"

#include "Fdo/FdoIPausableTriggers.h"

#include <functional>
#include <limits>
#include <string>

namespace sqlite_provider_declared_triggers_test {

using namespace sqlite_test;

namespace {

FdoInt32 RunSql(FdoIConnection* c, const std::wstring& statement) {
    FdoPtr<FdoISQLCommand> sql =
        static_cast<FdoISQLCommand*>(c->CreateCommand(FdoCommandType_SQLCommand));
    sql->SetSQLStatement(statement.c_str());
    return sql->ExecuteNonQuery();
}

std::wstring LogTrigger(const std::wstring& table) {
    return L"CREATE TRIGGER \"" + table + L"_log\" AFTER INSERT ON \"" + table +
           L"\" BEGIN INSERT INTO \"" + table + L"Log\" VALUES(NEW.rowid, 'trigger');END";
}

std::wstring LogCatchUp(const std::wstring& table) {
    return L"INSERT INTO \"" + table + L"Log\" SELECT rowid, 'catch-up' FROM \"" + table +
           L"\" WHERE rowid > ?1";
}

class DeclaredTriggersTest : public ModelStoreTest {
protected:
    void SetUp() override {
        ModelStoreTest::SetUp();
        // A class without geometry, made by SQL as other programs make tables.
        RunSql(conn, L"CREATE TABLE \"Plain\" (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);");
        for (const std::wstring table : {L"Plain", L"Buildings"})
            RunSql(conn, L"CREATE TABLE \"" + table + L"Log\" (id INTEGER, how TEXT);" +
                             LogTrigger(table) + L";");
    }

    void Declare(const std::wstring& table, const std::wstring& sql,
                 const std::wstring& trigger = L"") {
        auto* pausable = dynamic_cast<FdoIPausableTriggers*>(conn.p);
        ASSERT_NE(pausable, nullptr);
        pausable->DeclarePausableTrigger(table.c_str(),
                                         (trigger.empty() ? table + L"_log" : trigger).c_str(),
                                         sql.c_str(), LogCatchUp(table).c_str());
    }
    FdoInt64 AddPlain(FdoInt64 id = 0) {
        return Insert(conn, L"Plain",
                      {{L"id", id ? FdoInt64Value::Create(id) : FdoInt64Value::Create()},
                       {L"Name", FdoStringValue::Create(L"p")}});
    }
    FdoInt64 AddBuilding() {
        return Insert(conn, L"Buildings",
                      {{L"FeatId", FdoInt64Value::Create()},
                       {L"Name", FdoStringValue::Create(L"b")},
                       {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                                         Fgf(L"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))")))}});
    }
    // How each logged row got there: "how|count|first|last" per way, and the number of ids
    // logged more than once.
    std::string Ways(const std::string& table = "Plain") {
        const std::string log = "\"" + table + "Log\"";
        return Sqlite3(file, "SELECT how, count(*), min(id), max(id) FROM " + log +
                                 " GROUP BY how ORDER BY how; SELECT count(*) - count(DISTINCT "
                                 "id) FROM " +
                                 log + ";");
    }
    // A trigger made again comes later in sqlite_master: the rows are compared by name.
    std::string Schema() {
        return Sqlite3(file, "SELECT type, name, sql FROM sqlite_master ORDER BY name;");
    }
};

// From the 256th row of a batch on, the rows are left to the catch-up, which runs at the commit;
// the trigger is back as it was, for a class with geometry (whose note trigger pauses too) and
// one without.
TEST_F(DeclaredTriggersTest, ABatchGoesWithoutTheTriggerAndTheCatchUpTakesItsRows) {
    const struct {
        const wchar_t* table;
        std::function<FdoInt64()> add;
    } tables[] = {{L"Plain", [&] { return AddPlain(); }},
                  {L"Buildings", [&] { return AddBuilding(); }}};
    for (const auto& t : tables) {
        SCOPED_TRACE(Narrow(t.table));
        Declare(t.table, LogTrigger(t.table));
        const std::string schema = Schema();
        {
            FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(t.add(), i + 1);
            tr->Commit();
        }
        const std::string table = Narrow(t.table);
        EXPECT_EQ(Ways(table), "catch-up|745|256|1000\ntrigger|255|1|255\n0\n");
        EXPECT_EQ(Schema(), schema);
        // The trigger works again after the batch.
        t.add();
        EXPECT_EQ(Sqlite3(file, "SELECT how FROM \"" + table + "Log\" WHERE id = 1001;"),
                  "trigger\n");
    }
    EXPECT_EQ(Count(conn, L"Buildings",
                    L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((0 0, 1 0, 1 1, 0 1, 0 "
                    L"0))')"),
              1001);
}

// Whatever could see what the paused trigger has not written yet brings it back first, its
// catch-up done; a later stretch of the batch pauses it again. Commands on other classes that
// only read leave it paused.
TEST_F(DeclaredTriggersTest, WhatCouldSeeTheDifferenceComesAfterTheCatchUp) {
    const std::string resumed =
        "catch-up|490|256|1000\ntrigger|510|1|755\n0\n"; // 1-255 and 501-755 by the trigger
    const std::string kept = "catch-up|745|256|1000\ntrigger|255|1|255\n0\n";
    const struct {
        const char* name;
        std::function<void()> during; // after the 500th row
        std::string ways;
    } cases[] = {
        {"a select of the class", [&] { EXPECT_EQ(Count(conn, L"Plain"), 500); }, resumed},
        {"a select of a table the catch-up writes",
         [&] { EXPECT_EQ(Count(conn, L"PlainLog"), 500); }, resumed},
        {"an update of the class",
         [&] {
             FdoPtr<FdoIUpdate> upd =
                 static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
             upd->SetFeatureClassName(L"Plain");
             upd->SetFilter(L"id = 1");
             FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
             FdoPtr<FdoStringValue> name = FdoStringValue::Create(L"q");
             FdoPtr<FdoPropertyValue> value = FdoPropertyValue::Create(L"Name", name);
             values->Add(value);
             EXPECT_EQ(upd->Execute(), 1);
         },
         resumed},
        {"a delete in another class",
         [&] {
             FdoPtr<FdoIDelete> del =
                 static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
             del->SetFeatureClassName(L"Buildings");
             del->SetFilter(L"FeatId = 1");
             EXPECT_EQ(del->Execute(), 0);
         },
         resumed},
        {"an insert into another class", [&] { AddBuilding(); }, resumed},
        {"another program's SQL",
         [&] { EXPECT_EQ(RunSql(conn, L"UPDATE \"Plain\" SET Name = 'r' WHERE id = 2"), 1); },
         resumed},
        {"a select of a view", [&] { EXPECT_EQ(Count(conn, L"BuildingsLogged"), 0); }, resumed},
        {"a select of a table only a trigger of the catch-up's table writes",
         [&] { EXPECT_EQ(Count(conn, L"PlainAudit"), 500); }, resumed},
        {"a select of another class", [&] { EXPECT_EQ(Count(conn, L"Buildings"), 0); }, kept},
    };
    // A spatial view is a class, and may read any table: the provider cannot tell which.
    RunSql(conn, L"CREATE VIEW \"BuildingsLogged\" AS SELECT b.FeatId AS FeatId, b.Geometry AS "
                 L"Geometry, (SELECT count(*) FROM \"PlainLog\") AS logged FROM \"Buildings\" b;"
                 L"INSERT INTO geometry_columns SELECT 'BuildingsLogged', 'Geometry', "
                 L"geometry_type, coord_dimension, srid, geometry_format FROM geometry_columns "
                 L"WHERE f_table_name = 'Buildings';");
    // Written by no statement of the catch-up's own, only by a trigger the catch-up fires.
    RunSql(conn, L"CREATE TABLE \"PlainAudit\" (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER);"
                 L"CREATE TRIGGER \"PlainLog_audit\" AFTER INSERT ON \"PlainLog\" BEGIN INSERT "
                 L"INTO \"PlainAudit\" (n) VALUES (NEW.id); END;");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql(conn, L"DELETE FROM \"PlainLog\"; DELETE FROM \"Plain\"; DELETE FROM "
                     L"\"Buildings\"; DELETE FROM \"PlainAudit\"; DELETE FROM sqlite_sequence "
                     L"WHERE name = 'Plain';");
        Declare(L"Plain", LogTrigger(L"Plain"));
        const std::string schema = Schema();
        {
            FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
            for (int i = 0; i < 500; ++i)
                AddPlain();
            c.during();
            for (int i = 500; i < 1000; ++i)
                AddPlain();
            tr->Commit();
        }
        EXPECT_EQ(Ways(), c.ways);
        EXPECT_EQ(Schema(), schema);
    }
}

// A row given an id of its own at or below the mark comes after the trigger is back: it is
// logged, and no row the trigger logged before the batch is logged again.
TEST_F(DeclaredTriggersTest, ARowGivenAnIdBelowTheMarkIsLoggedAndNothingElseAgain) {
    for (int i = 0; i < 10; ++i)
        AddPlain();
    RunSql(conn, L"DELETE FROM \"Plain\" WHERE id = 5");
    Declare(L"Plain", LogTrigger(L"Plain"));
    {
        FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
        for (int i = 0; i < 300; ++i) // 11-310; the 256th, 266, is the first left to the catch-up
            AddPlain();
        EXPECT_EQ(AddPlain(5), 5);
        for (int i = 0; i < 300; ++i) // 311-610; paused again from 566 on
            AddPlain();
        tr->Commit();
    }
    // Id 5 twice: once before it was deleted, once as given again.
    EXPECT_EQ(Ways(), "catch-up|90|266|610\ntrigger|521|1|565\n1\n");
    EXPECT_EQ(Sqlite3(file, "SELECT how FROM PlainLog WHERE id = 5;"), "trigger\ntrigger\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM PlainLog WHERE id BETWEEN 266 AND 310 AND "
                            "how = 'catch-up';"),
              "45\n");
}

// Once a table holds the highest row id there is, SQLite gives new rows random ids, below any
// mark too: a batch there keeps its trigger, whether the id was there before or comes with it.
TEST_F(DeclaredTriggersTest, RowsOfATableThatReachedTheHighestIdAreAllLogged) {
    RunSql(conn, L"CREATE TABLE \"Loose\" (id INTEGER PRIMARY KEY, Name TEXT);"
                 L"CREATE TABLE \"LooseLog\" (id INTEGER, how TEXT);" +
                     LogTrigger(L"Loose") + L";");
    const FdoInt64 top = std::numeric_limits<FdoInt64>::max();
    auto add = [&](FdoInt64 id) {
        return Insert(conn, L"Loose",
                      {{L"id", id ? FdoInt64Value::Create(id) : FdoInt64Value::Create()},
                       {L"Name", FdoStringValue::Create(L"l")}});
    };
    for (int topAt : {-1, 300}) { // the top id before the batch, or given as its 301st row
        SCOPED_TRACE(topAt);
        RunSql(conn, L"DELETE FROM \"LooseLog\"; DELETE FROM \"Loose\";");
        if (topAt < 0)
            EXPECT_EQ(add(top), top);
        Declare(L"Loose", LogTrigger(L"Loose"));
        {
            FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
            for (int i = 0; i < 600; ++i)
                add(i == topAt ? top : 0);
            tr->Commit();
        }
        EXPECT_EQ(Sqlite3(file,
                          "SELECT count(*) FROM Loose; SELECT count(*) FROM Loose WHERE id "
                          "NOT IN (SELECT id FROM LooseLog); SELECT count(*) - count(DISTINCT "
                          "id) FROM LooseLog;"),
                  topAt < 0 ? "601\n0\n0\n" : "600\n0\n0\n");
    }
}

// A batch that is rolled back leaves the file as it was, the trigger included, also when a
// command brought the trigger back in between and the batch paused it again.
TEST_F(DeclaredTriggersTest, ARolledBackBatchKeepsTheTriggerAsItWas) {
    Declare(L"Plain", LogTrigger(L"Plain"));
    const std::string schema = Schema();
    for (bool select : {false, true}) {
        SCOPED_TRACE(select);
        {
            FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
            for (int i = 0; i < 900; ++i) {
                AddPlain();
                if (select && i == 400) {
                    EXPECT_EQ(Count(conn, L"PlainLog"), 401);
                }
            }
            tr->Rollback();
        }
        EXPECT_EQ(Schema(), schema);
        EXPECT_EQ(Count(conn, L"Plain"), 0);
        EXPECT_EQ(Count(conn, L"PlainLog"), 0);
    }
    AddPlain();
    EXPECT_EQ(Sqlite3(file, "SELECT how FROM PlainLog;"), "trigger\n");
}

// Only the trigger as declared is ever left out: one whose stored text differs (another
// program's, say) stays in every batch, as does one declared for another table than its own.
TEST_F(DeclaredTriggersTest, ATriggerWhoseTextOrTableDiffersIsNeverLeftOut) {
    const struct {
        const char* name;
        std::wstring table, sql;
    } cases[] = {
        {"text with a semicolon", L"Plain", LogTrigger(L"Plain") + L";"},
        {"text in other case", L"Plain",
         L"create trigger \"Plain_log\"" + LogTrigger(L"Plain").substr(26)},
        {"another table", L"Buildings", LogTrigger(L"Plain")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql(conn, L"DELETE FROM \"PlainLog\"; DELETE FROM \"Plain\"; DELETE FROM "
                     L"\"BuildingsLog\"; DELETE FROM sqlite_sequence WHERE name = 'Plain';");
        Declare(c.table, c.sql, L"Plain_log");
        const std::string schema = Schema();
        {
            FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
            for (int i = 0; i < 600; ++i)
                AddBuilding();
            for (int i = 0; i < 600; ++i)
                AddPlain();
            tr->Commit();
        }
        EXPECT_EQ(Ways(), "trigger|600|1|600\n0\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM BuildingsLog WHERE how = 'catch-up';"),
                  "0\n");
        EXPECT_EQ(Schema(), schema);
        RunSql(conn, L"DELETE FROM \"Buildings\"");
    }
}

// A trigger that writes into the new row itself (a stamp): a reader of the class, whether
// opened before the batch reached the pause or in the middle of it, reads every row as the
// trigger leaves it.
TEST_F(DeclaredTriggersTest, ReadersOfTheClassReadTheRowsAsTheTriggerLeavesThem) {
    const std::wstring stamp =
        L"CREATE TRIGGER \"Plain_stamp\" AFTER INSERT ON \"Plain\" WHEN NEW.Name IS NULL BEGIN "
        L"UPDATE \"Plain\" SET Name = 'stamped' WHERE rowid = NEW.rowid;END";
    RunSql(conn, stamp + L";");
    auto* pausable = dynamic_cast<FdoIPausableTriggers*>(conn.p);
    ASSERT_NE(pausable, nullptr);
    pausable->DeclarePausableTrigger(
        L"Plain", L"Plain_stamp", stamp.c_str(),
        L"UPDATE \"Plain\" SET Name = 'stamped' WHERE rowid > ?1 AND Name IS NULL");
    auto addUnnamed = [&] {
        Insert(conn, L"Plain",
               {{L"id", FdoInt64Value::Create()}, {L"Name", FdoStringValue::Create()}});
    };
    auto unstamped = [](FdoIFeatureReader* r, int& read) {
        int missing = 0;
        for (; r->ReadNext(); ++read)
            missing += r->IsNull(L"Name") || std::wstring(r->GetString(L"Name")) != L"stamped";
        return missing;
    };
    auto select = [&] {
        FdoPtr<FdoISelect> sel =
            static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Plain");
        return FdoPtr<FdoIFeatureReader>(sel->Execute());
    };
    {
        // Opened before the batch's 256th row, read after its 600th.
        FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
        for (int i = 0; i < 100; ++i)
            addUnnamed();
        FdoPtr<FdoIFeatureReader> early = select();
        ASSERT_TRUE(early->ReadNext());
        for (int i = 100; i < 600; ++i)
            addUnnamed();
        int read = 1;
        EXPECT_EQ(unstamped(early, read), 0);
        EXPECT_EQ(read, 600);
        tr->Commit();
    }
    {
        // Opened after the batch's 256th row.
        FdoPtr<FdoITransaction> tr = conn->BeginTransaction();
        for (int i = 0; i < 400; ++i)
            addUnnamed();
        int read = 0;
        EXPECT_EQ(unstamped(select(), read), 0);
        EXPECT_EQ(read, 1000);
        tr->Commit();
    }
    EXPECT_EQ(Sqlite3(file, "SELECT Name, count(*) FROM Plain GROUP BY Name;"), "stamped|1000\n");
}

// Without a transaction of the caller's nothing is left out: a trigger dropped outside one
// could not come back with a rollback.
TEST_F(DeclaredTriggersTest, WritesOutsideATransactionKeepTheTrigger) {
    Declare(L"Plain", LogTrigger(L"Plain"));
    for (int i = 0; i < 300; ++i)
        AddPlain();
    EXPECT_EQ(Ways(), "trigger|300|1|300\n0\n");
}

} // namespace

} // namespace sqlite_provider_declared_triggers_test
