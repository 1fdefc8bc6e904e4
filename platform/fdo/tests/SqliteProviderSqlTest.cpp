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

TEST_F(SqliteProviderTest, SqlCommandRunsStatementsAndCountsChangedRows) {
    FdoPtr<FdoICommandCapabilities> caps = conn->GetCommandCapabilities();
    FdoInt32 n = 0;
    FdoInt32* types = caps->GetCommands(n);
    EXPECT_NE(std::find(types, types + n, FdoCommandType_SQLCommand), types + n);

    EXPECT_EQ(RunSql(conn, L"create table \"Log\" (id INTEGER PRIMARY KEY, what TEXT);"), 0);
    EXPECT_EQ(RunSql(conn, L"INSERT INTO \"Log\" (what) VALUES ('a'); INSERT INTO \"Log\" (what) "
                           L"VALUES ('b')"),
              2);
    // A table made through SQL is a class of the next command.
    EXPECT_EQ(Count(conn, L"Log"), 2);
    EXPECT_EQ(RunSql(conn, L"UPDATE \"Log\" SET what = 'c'"), 2);
    EXPECT_NE(ErrorOf([&] { RunSql(conn, L"no statement at all"); }), L"");
    EXPECT_NE(ErrorOf([&] { RunSql(conn, L""); }), L"");
    EXPECT_EQ(Count(conn, L"Log"), 2);
}

TEST_F(SqliteProviderTest, GeometryWrittenByOtherProgramsReachesSpatialQueries) {
    AddThree();
    // Inserted, moved and deleted by plain SQL, as the sqlite3 tool or GDAL would.
    RunSql(conn, L"INSERT INTO \"Buildings\" (\"Name\", \"Geometry\") VALUES ('raw', " +
                     BlobLiteral(L"POLYGON ((40 40, 41 40, 41 41, 40 40))") + L")");
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = " +
                     BlobLiteral(L"POLYGON ((60 60, 61 60, 61 61, 60 60))") +
                     L" WHERE \"FeatId\" = 2");
    RunSql(conn, L"DELETE FROM \"Buildings\" WHERE \"FeatId\" = 3");
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{4}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((59 59, 62 59, 62 62, 59 62, 59 59))"),
              (std::vector<FdoInt64>{2}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
              (std::vector<FdoInt64>{}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))"),
              (std::vector<FdoInt64>{1, 2, 4}));
    // The query indexed what was waiting; the provider's own writes leave nothing behind.
    AddBuilding(L"own", 1, L"POLYGON ((70 70, 71 70, 71 71, 70 70))");
    // A side table, not a class; nothing waits in it any more.
    EXPECT_NE(ErrorOf([&] { Count(conn, L"fdo_stale_envelopes"); }), L"");
    EXPECT_EQ(RunSql(conn, L"DELETE FROM fdo_stale_envelopes"), 0);
}

TEST_F(SqliteProviderTest, PlainSqlMovingARowUnderAnyNameOfItsIdKeepsTheIndexInStep) {
    AddThree(); // 1 near the origin, 2 at 20..30, 3 at 100
    // The envelope trigger is compiled into a statement that sets the row id under any of its
    // names or the geometry, and left out of one that writes attributes alone (SQLite shows
    // the trigger programs a statement runs in its plan).
    const std::pair<const char*, bool> plans[] = {
        {"UPDATE \"Buildings\" SET \"Name\" = 'renamed', \"Height\" = 99", false},
        {"UPDATE \"Buildings\" SET \"FeatId\" = 11", true},
        {"UPDATE \"Buildings\" SET featid = 11", true},
        {"UPDATE \"Buildings\" SET rowid = 11", true},
        {"UPDATE \"Buildings\" SET OID = 11", true},
        {"UPDATE \"Buildings\" SET _rowid_ = 11", true},
        {"UPDATE \"Buildings\" SET \"geometry\" = NULL", true},
    };
    for (const auto& [sql, fires] : plans)
        EXPECT_EQ(Sqlite3(file, std::string("EXPLAIN ") + sql + ";")
                          .find("-- TRIGGER Buildings_Geometry_rtree_9_update") !=
                      std::string::npos,
                  fires)
            << sql;
    // Attribute-only writes leave the index alone; a row given another id is found under it,
    // whichever name of the row id the statement uses.
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Name\" = 'renamed', \"Height\" = 99");
    const std::pair<const wchar_t*, int> moves[] = {
        {L"\"FeatId\"", 11}, {L"featid", 12}, {L"rowid", 13}, {L"OID", 14}, {L"_rowid_", 15}};
    FdoInt64 id = 1;
    for (const auto& [name, to] : moves) {
        SCOPED_TRACE(Narrow(name));
        RunSql(conn, std::wstring(L"UPDATE \"Buildings\" SET ") + name + L" = " +
                         std::to_wstring(to) + L" WHERE \"FeatId\" = " + std::to_wstring(id));
        id = to;
        EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 11 -1, 11 11, -1 11, -1 -1))"),
                  (std::vector<FdoInt64>{id}));
        EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))"),
                  (std::vector<FdoInt64>{2, 3, id}));
    }
    // A geometry rewritten by name in another case moves too.
    RunSql(conn, L"UPDATE \"Buildings\" SET \"geometry\" = " +
                     BlobLiteral(L"POLYGON ((60 60, 61 60, 61 61, 60 60))") +
                     L" WHERE \"FeatId\" = 2");
    EXPECT_EQ(InBox(conn, L"POLYGON ((59 59, 62 59, 62 62, 59 62, 59 59))"),
              (std::vector<FdoInt64>{2}));
    EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
              (std::vector<FdoInt64>{}));
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
}

// A batch of rows in a transaction runs without the trigger that notes each new geometry; every
// row written meanwhile, whoever wrote it and under whatever id, still reaches the index, and
// the trigger is back as it was.
TEST_F(SqliteProviderTest, EveryRowOfABatchReachesTheIndexAndTheNoteTriggerComesBack) {
    const std::string triggerSql =
        "SELECT sql FROM sqlite_master WHERE name='Buildings_Geometry_rtree_9_insert';";
    const std::string before = Sqlite3(file, triggerSql);
    ASSERT_NE(before, "");
    auto box = [](double x) {
        wchar_t wkt[200];
        std::swprintf(wkt, 200, L"POLYGON ((%g 0, %g 0, %g 1, %g 1, %g 0))", x, x + 0.5, x + 0.5, x,
                      x);
        return std::wstring(wkt);
    };
    auto explicitId = [&](FdoInt64 id, double x) {
        return Insert(
            conn, L"Buildings",
            {{L"FeatId", FdoInt64Value::Create(id)},
             {L"Name", FdoStringValue::Create(L"again")},
             {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(box(x).c_str())))}});
    };
    const wchar_t* all = L"POLYGON ((-10 -10, 10000 -10, 10000 10, -10 10, -10 -10))";
    const wchar_t* far = L"POLYGON ((4990 -1, 7010 -1, 7010 2, 4990 2, 4990 -1))";
    FdoInt64 first = 0; // the batch's first id: ids below first + 255 exist before the pause
    const struct {
        const char* name;
        std::function<void()> during; // runs once the trigger is paused
        size_t rows;                  // in the class after the commit
        size_t moved;                 // of them, written far from the batch's boxes
    } cases[] = {
        {"a search in between", [&] { EXPECT_EQ(InBox(conn, all).size(), 400u); }, 800, 0},
        {"an id given below the last one",
         [&] {
             FdoPtr<FdoIDelete> del =
                 static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
             del->SetFeatureClassName(L"Buildings");
             del->SetFilter((L"FeatId = " + std::to_wstring(first + 5)).c_str());
             ASSERT_EQ(del->Execute(), 1);
             EXPECT_EQ(explicitId(first + 5, 5000), first + 5);
         },
         800, 1},
        {"another program's SQL with an id below the last one",
         [&] {
             const std::wstring id = std::to_wstring(first + 6);
             EXPECT_EQ(RunSql(conn, L"DELETE FROM \"Buildings\" WHERE \"FeatId\" = " + id), 1);
             EXPECT_EQ(RunSql(conn, L"INSERT INTO \"Buildings\" (\"FeatId\", \"Name\", "
                                    L"\"Geometry\") VALUES (" +
                                        id + L", 'raw', " + BlobLiteral(box(6000).c_str()) + L")"),
                       1);
         },
         800, 1},
        {"another program's SQL with a new id",
         [&] {
             EXPECT_EQ(RunSql(conn, L"INSERT INTO \"Buildings\" (\"Name\", \"Geometry\") VALUES "
                                    L"('raw', " +
                                        BlobLiteral(box(7000).c_str()) + L")"),
                       1);
         },
         801, 1},
        {"a geometry of the batch changed in between",
         [&] {
             EXPECT_EQ(UpdateWhere(conn, L"Buildings",
                                   (L"FeatId = " + std::to_wstring(first + 300)).c_str(),
                                   {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(
                                                      Fgf(box(6500).c_str())))}}),
                       1);
         },
         800, 1},
        {"a new spatial context, after which the classes are read again",
         [&] {
             static int contexts = 0;
             CreateContext(conn, (L"Later" + std::to_wstring(++contexts)).c_str());
         },
         800, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql(conn, L"DELETE FROM \"Buildings\"");
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            first = AddBuilding(L"box", 1, box(0).c_str());
            for (int i = 1; i < 400; ++i)
                AddBuilding(L"box", 1, box(i * 2).c_str());
            c.during();
            for (int i = 400; i < 800; ++i)
                AddBuilding(L"box", 1, box(i * 2).c_str());
            t->Commit();
        }
        EXPECT_EQ(Sqlite3(file, triggerSql), before);
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"),
                  std::to_string(c.rows) + "\n");
        EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
        EXPECT_EQ(InBox(conn, all).size(), c.rows);
        EXPECT_EQ(InBox(conn, far).size(), c.moved);
        // The provider still knows the index: a single row goes into it at once.
        AddBuilding(L"single", 1, box(8000).c_str());
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings_Geometry_rtree_9;"),
                  std::to_string(c.rows + 1) + "\n");
        // Another program's row after the batch is noted by the trigger, which works again.
        Sqlite3(file, "INSERT INTO Buildings (Name, Geometry) SELECT 'late', Geometry FROM "
                      "Buildings LIMIT 1;");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "1\n");
    }
}

// A batch that is rolled back leaves the file as it was, its note trigger included, also
// when a search had the paused trigger's notes written in between.
TEST_F(SqliteProviderTest, ARolledBackBatchKeepsTheNoteTrigger) {
    const std::string schema = Sqlite3(file, "SELECT type, name, sql FROM sqlite_master;");
    for (bool search : {false, true}) {
        SCOPED_TRACE(search);
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < 600; ++i) {
                AddBuilding(L"lost", 1, L"POLYGON ((16 16, 17 16, 17 17, 16 17, 16 16))");
                if (search && i == 300) {
                    EXPECT_EQ(InBox(conn, L"POLYGON ((15 15, 18 15, 18 18, 15 18, 15 15))").size(),
                              301u);
                }
            }
            t->Rollback();
        }
        EXPECT_EQ(Sqlite3(file, "SELECT type, name, sql FROM sqlite_master;"), schema);
        EXPECT_EQ(Count(conn, L"Buildings"), 0);
        Sqlite3(file, "INSERT INTO Buildings (Name, Geometry) VALUES ('other', X'00');");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "1\n");
        Sqlite3(file, "DELETE FROM Buildings;");
    }
}

// A transaction moving many rows one by one (as an edit tool moving a selection does): every
// move reaches the index and the searches in between, the update trigger comes back with its
// own text, and a rollback leaves the file as it was.
TEST_F(SqliteProviderTest, EveryMoveOfABatchReachesTheIndexAndTheUpdateTriggerComesBack) {
    // Where a trigger made again lands among the rows of the schema is the file's business.
    const std::string schemaSql = "SELECT type, name, sql FROM sqlite_master ORDER BY name;";
    const std::string triggerSql =
        "SELECT sql FROM sqlite_master WHERE name='Buildings_Geometry_rtree_9_update';";
    auto box = [](double x) {
        wchar_t wkt[200];
        std::swprintf(wkt, 200, L"POLYGON ((%g 0, %g 0, %g 1, %g 1, %g 0))", x, x + 0.5, x + 0.5, x,
                      x);
        return std::wstring(wkt);
    };
    auto move = [&](FdoInt64 id, const wchar_t* wkt) {
        return UpdateWhere(
            conn, L"Buildings", (L"FeatId = " + std::to_wstring(id)).c_str(),
            {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt)))}});
    };
    const wchar_t* home = L"POLYGON ((-1 -1, 1000 -1, 1000 2, -1 2, -1 -1))";
    const wchar_t* away = L"POLYGON ((4999 -1, 6000 -1, 6000 2, 4999 2, 4999 -1))";
    const wchar_t* aside = L"POLYGON ((8999 -1, 9100 -1, 9100 2, 8999 2, 8999 -1))";
    constexpr int kRows = 140, kBefore = 100;
    std::vector<FdoInt64> ids;
    const struct {
        const char* name;
        std::function<void()> during; // after kBefore moves, on rows moved already
        bool commit;
        size_t away;  // rows found at their new place afterwards
        size_t aside; // rows moved aside in between
        size_t home;  // rows found where they were
        size_t index; // entries of the index
    } cases[] = {
        {"a search in between",
         [&] {
             EXPECT_EQ(InBox(conn, away).size(), size_t(kBefore));
             EXPECT_EQ(InBox(conn, home).size(), size_t(kRows - kBefore));
         },
         true, kRows, 0, 0, kRows},
        {"a geometry taken away in between",
         [&] {
             EXPECT_EQ(UpdateWhere(conn, L"Buildings",
                                   (L"FeatId = " + std::to_wstring(ids[80])).c_str(),
                                   {{L"Geometry", FdoGeometryValue::Create()}}),
                       1);
         },
         true, kRows - 1, 0, 0, kRows - 1},
        {"another program's SQL moving a row in between",
         [&] {
             EXPECT_EQ(RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = " +
                                        BlobLiteral(box(9000).c_str()) + L" WHERE \"FeatId\" = " +
                                        std::to_wstring(ids[90])),
                       1);
         },
         true, kRows - 1, 1, 0, kRows},
        {"a rollback", [] {}, false, 0, 0, kRows, kRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSql(conn, L"DELETE FROM \"Buildings\"");
        ids.clear();
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < kRows; ++i)
                ids.push_back(AddBuilding(L"box", 1, box(i * 2).c_str()));
            t->Commit();
        }
        const std::string schema = Sqlite3(file, schemaSql);
        ASSERT_NE(Sqlite3(file, triggerSql), "");
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < kRows; ++i) {
                if (i == kBefore)
                    c.during();
                EXPECT_EQ(move(ids[size_t(i)], box(5000 + i * 2).c_str()), 1);
            }
            if (c.commit)
                t->Commit();
            else
                t->Rollback();
        }
        EXPECT_EQ(Sqlite3(file, schemaSql), schema);
        // Notes left, entries of the index, and the index's own check.
        EXPECT_EQ(Sqlite3(file, "SELECT (SELECT count(*) FROM fdo_stale_envelopes), (SELECT "
                                "count(*) FROM Buildings_Geometry_rtree_9), "
                                "rtreecheck('Buildings_Geometry_rtree_9');"),
                  "0|" + std::to_string(c.index) + "|ok\n");
        EXPECT_EQ(InBox(conn, away).size(), c.away);
        EXPECT_EQ(InBox(conn, aside).size(), c.aside);
        EXPECT_EQ(InBox(conn, home).size(), c.home);
        // Another program's move afterwards is noted by the trigger, which works again.
        Sqlite3(file, "UPDATE Buildings SET Geometry = X'00' WHERE FeatId = " +
                          std::to_string(ids[0]) + ";");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "1\n");
    }
}

// What large commits leave in the write-ahead log is copied into the file (it grows by the
// rows), commit after commit, and every row is there after reopening.
TEST_F(SqliteProviderTest, LargeCommitsReachTheFile) {
    auto size = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
    };
    const std::wstring name(3000, L'n');
    constexpr int kRows = 2000;                     // about 6 MB, some 1500 pages
    constexpr long long kRound = 5LL * 1024 * 1024; // at least this much per round
    const long long before = size(file);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        {
            FdoPtr<FdoITransaction> t = conn->BeginTransaction();
            for (int i = 0; i < kRows; ++i)
                AddBuilding(name.c_str(), i, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
            t->Commit();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (size(file) < before + round * kRound && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(size(file), before + round * kRound);
    }
    EXPECT_EQ(Count(conn, L"Buildings"), 3 * kRows);
    conn->Close();
    conn = Open(file);
    EXPECT_EQ(Count(conn, L"Buildings"), 3 * kRows);
}

// Large transactions one after the other: each commit is back at once, the log (checkpointed
// beside the writer) never holds more than about two of them, and every row is in the file
// once the connection is closed, which leaves no log behind.
TEST_F(SqliteProviderTest, BackToBackLargeCommitsKeepTheLogShortAndReachTheFile) {
    auto size = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
    };
    const std::wstring name(3000, L'n');
    constexpr int kRows = 2000, kRounds = 6;        // about 6 MB a round
    constexpr long long kRound = 9LL * 1024 * 1024; // more than the log takes for a round
    long long longest = 0;
    for (int round = 1; round <= kRounds; ++round) {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < kRows; ++i)
            AddBuilding(name.c_str(), i, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
        t->Commit();
        longest = std::max(longest, size(file + "-wal"));
    }
    EXPECT_GT(longest, kRound / 2);
    EXPECT_LE(longest, 2 * kRound + kRound / 2);
    EXPECT_EQ(Count(conn, L"Buildings"), kRounds * kRows);
    conn->Close();
    EXPECT_EQ(size(file + "-wal"), 0);
    EXPECT_EQ(Sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM Buildings;"),
              std::to_string(kRounds * kRows) + "\n");
    conn = Open(file);
    EXPECT_EQ(Count(conn, L"Buildings"), kRounds * kRows);
}

TEST_F(SqliteProviderTest, SpatialQueriesNeverWaitForAnotherWriterToIndexGeometry) {
    RunSql(conn, L"INSERT INTO \"Buildings\" (\"Name\", \"Geometry\") VALUES ('raw', " +
                     BlobLiteral(L"POLYGON ((40 40, 41 40, 41 41, 40 40))") + L")");
    // Another connection holds the write lock while this one queries.
    FdoPtr<FdoIConnection> writer = Open(file);
    FdoPtr<FdoIInsert> held =
        static_cast<FdoIInsert*>(writer->CreateCommand(FdoCommandType_Insert));
    held->SetFeatureClassName(L"Notes");
    FdoPtr<FdoIFeatureReader>(held->Execute());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{1}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    held = nullptr;
    EXPECT_EQ(InBox(conn, L"POLYGON ((39 39, 42 39, 42 42, 39 42, 39 39))"),
              (std::vector<FdoInt64>{1}));
}

TEST_F(SqliteProviderTest, TablesWithoutEnvelopeTriggersKeepTheirIndexInStep) {
    // As a file whose tables predate the triggers.
    for (const wchar_t* event : {L"insert", L"update", L"delete"})
        RunSql(conn, std::wstring(L"DROP TRIGGER \"Buildings_Geometry_rtree_9_") + event + L"\"");
    conn->Close();
    conn = Open(file);
    AddThree();
    EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
              (std::vector<FdoInt64>{2}));
    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(L"Buildings");
    del->SetFilter(L"FeatId = 2");
    EXPECT_EQ(del->Execute(), 1);
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 200 -1, 200 200, -1 200, -1 -1))"),
              (std::vector<FdoInt64>{1, 3}));
}

TEST_F(SqliteProviderTest, FeaturesComeInTheOrderTheyWereWrittenWithoutAnOrdering) {
    for (int i = 0; i < 5; ++i)
        AddBuilding(L"x", 5 - i, L"POLYGON ((0 0, 1 0, 1 1, 0 0))");
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = " +
                     BlobLiteral(L"POLYGON ((0 0, 2 0, 2 2, 0 0))") + L" WHERE \"FeatId\" = 2");
    EXPECT_EQ(InBox(conn, L"POLYGON ((-1 -1, 3 -1, 3 3, -1 3, -1 -1))"),
              (std::vector<FdoInt64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Height > 1"), (std::vector<FdoInt64>{1, 2, 3, 4}));
}

TEST_F(SqliteProviderTest, APropertyListReadsItsColumnsAloneAndOrdersByAnyColumn) {
    AddThree(); // names b, a and none; heights 12.5, 30 and 7
    // Bytes in no geometry format, as another program may leave them.
    RunSql(conn, L"UPDATE \"Buildings\" SET \"Geometry\" = X'00FF' WHERE \"FeatId\" = 2");
    EXPECT_NE(ErrorOf([&] { Select(conn, L"Buildings", nullptr); }), L"");
    // Height and the id alone read every row; the ordering names a column left out.
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoIdentifierCollection> names = sel->GetPropertyNames();
    names->Add(FdoPtr<FdoIdentifier>(FdoIdentifier::Create(L"Height")));
    names->Add(FdoPtr<FdoIdentifier>(FdoIdentifier::Create(L"FeatId")));
    FdoPtr<FdoIdentifierCollection> order = sel->GetOrdering();
    order->Add(FdoPtr<FdoIdentifier>(FdoIdentifier::Create(L"Name")));
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    std::vector<FdoInt64> ids;
    std::vector<double> heights;
    while (r->ReadNext()) {
        ids.push_back(r->GetInt64(L"FeatId"));
        heights.push_back(r->GetDouble(L"Height"));
    }
    EXPECT_EQ(ids, (std::vector<FdoInt64>{3, 2, 1}));
    EXPECT_EQ(heights, (std::vector<double>{7, 30, 12.5}));
}

// Building k of `count` (k = 1..count) is a unit square at ((37 k) mod 300, (101 k) mod 300),
// so that the spatial index keeps them in another order than their ids; Height is k.
void AddScattered(FdoIConnection* c, int count) {
    for (int k = 1; k <= count; ++k) {
        const int x = (37 * k) % 300, y = (101 * k) % 300;
        const std::wstring wkt = L"POLYGON ((" + std::to_wstring(x) + L" " + std::to_wstring(y) +
                                 L", " + std::to_wstring(x + 1) + L" " + std::to_wstring(y) +
                                 L", " + std::to_wstring(x + 1) + L" " + std::to_wstring(y + 1) +
                                 L", " + std::to_wstring(x) + L" " + std::to_wstring(y) + L"))";
        Insert(c, L"Buildings",
               {{L"Name", FdoStringValue::Create(std::to_wstring(k).c_str())},
                {L"Height", FdoDoubleValue::Create(k)},
                {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))}});
    }
}

TEST_F(SqliteProviderTest, BoxSelectsComeInIdOrderWithTheirConditionsAndOrderings) {
    AddScattered(conn, 300);
    // The squares meeting [50, 150] x [50, 150] (edges touching count), by their corners.
    std::vector<FdoInt64> inBox, inBoxAndHigh;
    for (int k = 1; k <= 300; ++k) {
        const int x = (37 * k) % 300, y = (101 * k) % 300;
        if (x + 1 >= 50 && x <= 150 && y + 1 >= 50 && y <= 150) {
            inBox.push_back(k);
            if (k > 150)
                inBoxAndHigh.push_back(k);
        }
    }
    ASSERT_GT(inBox.size(), 20u);
    const wchar_t* box = L"POLYGON ((50 50, 150 50, 150 150, 50 150, 50 50))";
    EXPECT_EQ(InBox(conn, box), inBox);
    const std::wstring spatial =
        std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + box + L"')";
    EXPECT_EQ(Select(conn, L"Buildings", (spatial + L" AND Height > 150").c_str()), inBoxAndHigh);
    EXPECT_EQ(Select(conn, L"Buildings", (L"Height > 150 AND " + spatial).c_str()), inBoxAndHigh);
    std::vector<FdoInt64> descending(inBox.rbegin(), inBox.rend());
    EXPECT_EQ(Select(conn, L"Buildings", spatial.c_str(), L"Height", false), descending);
    // Two boxes: their common part.
    std::vector<FdoInt64> both;
    for (FdoInt64 k : inBox)
        if ((37 * k) % 300 + 1 >= 100)
            both.push_back(k);
    EXPECT_EQ(Select(conn, L"Buildings",
                     (spatial + L" AND Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((100 0, "
                                L"400 0, 400 400, 100 400, 100 0))')")
                         .c_str()),
              both);
    // A repeated select takes the same statement again with its new values.
    EXPECT_EQ(Select(conn, L"Buildings", (spatial + L" AND Height > 150").c_str()), inBoxAndHigh);
    EXPECT_EQ(Select(conn, L"Buildings", (spatial + L" AND Height > 1000").c_str()),
              std::vector<FdoInt64>{});
}

TEST_F(SqliteProviderTest, BoxSelectsOfClassesWithTheReadersOwnNamesFindTheirRows) {
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Clashes", nullptr);
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    for (const wchar_t* name : {L"fdo_candidates", L"WithIdColumn", L"WithQueryColumn"}) {
        FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(name, nullptr);
        AddIdentity(cls, L"FeatId", FdoDataType_Int64, nullptr);
        if (std::wstring(name) == L"WithIdColumn")
            AddData(cls, L"FDO_CANDIDATE_ID", FdoDataType_Int32)->Release();
        if (std::wstring(name) == L"WithQueryColumn")
            AddData(cls, L"fdo_candidate_query", FdoDataType_Int32)->Release();
        AddGeometry(cls, L"Geometry", FdoGeometricType_Surface, L"LL84");
        classes->Add(cls);
    }
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(conn->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->Execute();
    for (const wchar_t* name : {L"fdo_candidates", L"WithIdColumn", L"WithQueryColumn"}) {
        SCOPED_TRACE(Narrow(name));
        for (int i = 0; i < 4; ++i) {
            const std::wstring wkt =
                L"POLYGON ((" + std::to_wstring(10 * i) + L" 0, " + std::to_wstring(10 * i + 1) +
                L" 0, " + std::to_wstring(10 * i + 1) + L" 1, " + std::to_wstring(10 * i) + L" 0))";
            Insert(
                conn, name,
                {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))}});
        }
        EXPECT_EQ(Select(conn, name,
                         L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((5 -1, 25 -1, 25 2, "
                         L"5 2, 5 -1))')"),
                  (std::vector<FdoInt64>{2, 3}));
    }
}

TEST_F(SqliteProviderTest, AnOpenReaderKeepsItsRowWhileItsOwnConnectionWrites) {
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "without one");
        RunSql(conn, L"DELETE FROM \"Buildings\"");
        AddThree();
        FdoPtr<FdoITransaction> t = transaction ? conn->BeginTransaction() : nullptr;
        const std::vector<FdoInt64> ids = Select(conn, L"Buildings", nullptr);
        ASSERT_EQ(ids.size(), 3u);
        FdoPtr<FdoISelect> sel =
            static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Buildings");
        sel->SetFilter(L"Height > 1");
        FdoPtr<FdoIFeatureReader> reader = sel->Execute();
        // A second reader of the same select, open at the same time.
        FdoPtr<FdoIFeatureReader> twin = sel->Execute();
        ASSERT_TRUE(reader->ReadNext());
        ASSERT_TRUE(twin->ReadNext());
        EXPECT_EQ(reader->GetInt64(L"FeatId"), ids[0]);
        FdoPtr<FdoIUpdate> upd =
            static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
        upd->SetFeatureClassName(L"Buildings");
        FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
        FdoPtr<FdoPropertyValue> name = FdoPropertyValue::Create(
            L"Name", FdoPtr<FdoStringValue>(FdoStringValue::Create(L"new")));
        FdoPtr<FdoPropertyValue> geometry = FdoPropertyValue::Create(
            L"Geometry", FdoPtr<FdoGeometryValue>(FdoGeometryValue::Create(
                             FdoPtr<FdoByteArray>(Fgf(L"POLYGON ((7 7, 8 7, 8 8, 7 7))")))));
        values->Add(name);
        values->Add(geometry);
        EXPECT_EQ(upd->Execute(), 3);
        // The row the reader stands on reads as it was when it was read.
        EXPECT_STREQ(reader->GetString(L"Name"), L"b");
        EXPECT_DOUBLE_EQ(reader->GetDouble(L"Height"), 12.5);
        FdoPtr<FdoByteArray> was = Fgf(L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
        FdoInt32 n = 0;
        const FdoByte* bytes = reader->GetGeometry(L"Geometry", &n);
        ASSERT_EQ(n, was->GetCount());
        EXPECT_EQ(std::memcmp(bytes, was->GetData(), static_cast<size_t>(n)), 0);
        std::vector<FdoInt64> seen{reader->GetInt64(L"FeatId")},
            twinSeen{twin->GetInt64(L"FeatId")};
        while (reader->ReadNext())
            seen.push_back(reader->GetInt64(L"FeatId"));
        while (twin->ReadNext())
            twinSeen.push_back(twin->GetInt64(L"FeatId"));
        EXPECT_EQ(seen, ids);
        EXPECT_EQ(twinSeen, ids);
        if (t)
            t->Commit();
        EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'new'"), ids);
        EXPECT_EQ(InBox(conn, L"POLYGON ((6 6, 9 6, 9 9, 6 9, 6 6))"), ids);
        EXPECT_EQ(InBox(conn, L"POLYGON ((19 19, 31 19, 31 31, 19 31, 19 19))"),
                  std::vector<FdoInt64>{});
    }
}

} // namespace

} // namespace sqlite_provider_test
