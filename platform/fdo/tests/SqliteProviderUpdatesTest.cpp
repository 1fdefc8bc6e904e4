/*
 * Checks that updates, transactions and the spatial index of the SQLite provider stay in step. A
 * test fills Buildings, writes through conn, and compares the rows that a select, a box search or
 * plain SQL gives back. What must have reached the file is read another way, through a second
 * connection or the sqlite3 tool, since both see committed data only. The larger index tests keep
 * a model of the expected rows beside the database. Ids 1, 2 and 3 and their boxes come from
 * AddThree, so tests that rely on them call it before adding rows of their own.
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

TEST_F(SqliteProviderTest, UpdatesNamingOneRowByItsIdChangeThatRowOnly) {
    AddThree();
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"FeatId = 2", {{L"Name", FdoStringValue::Create(L"x")}}),
        1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'x'"), (std::vector<FdoInt64>{2}));
    auto moved = [] {
        return FdoGeometryValue::Create(
            FdoPtr<FdoByteArray>(Fgf(L"POLYGON ((50 50, 51 50, 51 51, 50 51, 50 50))")));
    };
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 3", {{L"Geometry", moved()}}), 1);
    EXPECT_EQ(InBox(conn, L"POLYGON ((49 49, 52 49, 52 52, 49 52, 49 49))"),
              (std::vector<FdoInt64>{3}));
    // This window surrounds the old box of row 3, 100 to 101 both ways; an index entry left behind
    // would still bring the row up here.
    EXPECT_EQ(InBox(conn, L"POLYGON ((99 99, 102 99, 102 102, 99 102, 99 99))"),
              (std::vector<FdoInt64>{}));
    // An id no row has: nothing changes, and the spatial index gains no entry for it.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 99", {{L"Geometry", moved()}}), 0);
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"FeatId = 99", {{L"Name", FdoStringValue::Create(L"y")}}),
        0);
    EXPECT_EQ(Count(conn, L"Buildings"), 3);
    // RunSql returns how many rows the statement changed, which makes a delete a probe: 0 says
    // that the index held no entry for 99.
    EXPECT_EQ(RunSql(conn, L"DELETE FROM \"Buildings_Geometry_rtree_9\" WHERE id = 99"), 0);
    // Other forms of the same filter, and filters on other properties, as before.
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"FeatId = 1.0", {{L"Name", FdoStringValue::Create(L"z")}}),
        1);
    EXPECT_EQ(
        UpdateWhere(conn, L"Buildings", L"Name = 'z'", {{L"Height", FdoDoubleValue::Create(3)}}),
        1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Height = 3 AND Name = 'z'"), (std::vector<FdoInt64>{1}));
    EXPECT_NE(
        ErrorOf([&] {
            UpdateWhere(conn, L"Buildings", L"Nope = 1", {{L"Name", FdoStringValue::Create(L"q")}});
        }),
        L"");
    // A failed update by id inside a transaction undoes itself, what its trigger wrote
    // included, and leaves the transaction's other writes.
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE UPDATE ON \"Buildings\" WHEN NEW.\"Name\" = "
                 L"'refused' BEGIN UPDATE \"Buildings\" SET \"Floors\" = 5 WHERE \"FeatId\" = 1; "
                 L"SELECT RAISE(ABORT, 'refused'); END");
    {
        // The trigger writes Floors on row 1 before it raises, so the refused update has a side
        // effect to undo. ABORT ends only the statement and keeps the transaction open, which is
        // why the commit can still follow.
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 2",
                              {{L"Height", FdoDoubleValue::Create(8)}}),
                  1);
        EXPECT_NE(ErrorOf([&] {
                      UpdateWhere(conn, L"Buildings", L"FeatId = 3",
                                  {{L"Name", FdoStringValue::Create(L"refused")}});
                  }),
                  L"");
        t->Commit();
    }
    // Row 1 would turn up if the trigger's write had outlived the refused update.
    EXPECT_EQ(Select(conn, L"Buildings", L"Floors = 5"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'refused'"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Height = 8"), (std::vector<FdoInt64>{2}));
}

// Updates whose rows SQL selects alone: every matching row changes, with its triggers, and a
// row that fails undoes the whole update.
TEST_F(SqliteProviderTest, UpdatesByConditionChangeEveryMatchingRowOrNone) {
    AddThree();
    // The trigger below logs one entry for each updated row, so the size of this table tells how
    // often it fired.
    RunSql(conn, L"CREATE TABLE seen (id INTEGER)");
    RunSql(conn, L"CREATE TRIGGER noted AFTER UPDATE ON \"Buildings\" BEGIN INSERT INTO seen "
                 L"VALUES (NEW.\"FeatId\"); END");
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"Height < 20",
                          {{L"Name", FdoStringValue::Create(L"low")}}),
              2);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'low'"), (std::vector<FdoInt64>{1, 3}));
    EXPECT_EQ(RunSql(conn, L"DELETE FROM seen"), 2);
    // The condition names the column the update changes.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"Name = 'low'",
                          {{L"Name", FdoStringValue::Create(L"high")}}),
              2);
    // The first write to a row makes the condition false for it. Both rows must still change, so
    // the set of matching rows may not depend on what the update has already written.
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'high'"), (std::vector<FdoInt64>{1, 3}));
    // A spatial condition, and one that matches nothing.
    EXPECT_EQ(UpdateWhere(conn, L"Buildings",
                          L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((19 19, 31 19, 31 "
                          L"31, 19 31, 19 19))')",
                          {{L"Height", FdoDoubleValue::Create(4)}}),
              1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Height = 4"), (std::vector<FdoInt64>{2}));
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"Height > 1000",
                          {{L"Name", FdoStringValue::Create(L"none")}}),
              0);
    // Since the last clearing the log has gained three entries, two from the rename to 'high' and
    // one from row 2; without this delete the final count could not be 0.
    RunSql(conn, L"DELETE FROM seen");
    // The third row refuses: the first is left as it was too.
    RunSql(conn, L"CREATE TRIGGER refuse BEFORE UPDATE ON \"Buildings\" WHEN NEW.\"Name\" = "
                 L"'refused' AND OLD.\"FeatId\" = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_NE(ErrorOf([&] {
                  UpdateWhere(conn, L"Buildings", L"Name = 'high'",
                              {{L"Name", FdoStringValue::Create(L"refused")}});
              }),
              L"");
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'refused'"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'high'"), (std::vector<FdoInt64>{1, 3}));
    EXPECT_EQ(RunSql(conn, L"DELETE FROM seen"), 0);
}

// One update command run again and again, as a program writing rows back holds it: each run
// writes the columns its own values name, whatever the run before named.
TEST_F(SqliteProviderTest, AHeldUpdateCommandWritesTheColumnsOfEachRun) {
    AddThree();
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(conn->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(L"Buildings");
    FdoPtr<FdoPropertyValueCollection> values = upd->GetPropertyValues();
    auto run = [&](const wchar_t* filter,
                   std::vector<std::pair<const wchar_t*, FdoValueExpression*>> set) {
        upd->SetFilter(filter);
        values->Clear();
        for (auto& v : set) {
            // The pointer from Create carries a reference, which the FdoPtr takes over and gives
            // back at the end of each pass.
            FdoPtr<FdoValueExpression> owned = v.second;
            values->Add(FdoPtr<FdoPropertyValue>(FdoPropertyValue::Create(v.first, owned)));
        }
        return upd->Execute();
    };
    // The runs set Name alone, Height alone, both, and both in reverse order, so a statement kept
    // from the run before would have the wrong columns or bind the values in the wrong places.
    EXPECT_EQ(run(L"FeatId = 1", {{L"Name", FdoStringValue::Create(L"n1")}}), 1);
    EXPECT_EQ(run(L"FeatId = 2", {{L"Height", FdoDoubleValue::Create(2)}}), 1);
    EXPECT_EQ(run(L"FeatId = 3", {{L"Height", FdoDoubleValue::Create(3)},
                                  {L"Name", FdoStringValue::Create(L"n3")}}),
              1);
    EXPECT_EQ(run(L"FeatId = 2", {{L"Name", FdoStringValue::Create(L"n2")},
                                  {L"Height", FdoDoubleValue::Create(22)}}),
              1);
    // By now the heights are 12.5, 22 and 3, so only row 3 is below 10. This run also switches
    // from a filter by id to a condition.
    EXPECT_EQ(run(L"Height < 10", {{L"Floors", FdoInt32Value::Create(4)}}), 1);
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'n1' AND Height = 12.5"),
              (std::vector<FdoInt64>{1}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'n2' AND Height = 22"),
              (std::vector<FdoInt64>{2}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Name = 'n3' AND Height = 3"),
              (std::vector<FdoInt64>{3}));
    EXPECT_EQ(Select(conn, L"Buildings", L"Floors = 4"), (std::vector<FdoInt64>{3}));
}

TEST_F(SqliteProviderTest, TransactionsCommitOrRollBackEveryWriteTogether) {
    AddThree();
    // A second connection to the same file sees only what conn has committed, which tells a real
    // commit from a write still pending.
    FdoPtr<FdoIConnection> other = Open(file);
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_NE(ErrorOf([&] { FdoPtr<FdoITransaction>(conn->BeginTransaction()); }), L"");
        // Writes of held commands, single commands and SQL all belong to it.
        AddBuilding(L"in", 1, L"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))");
        FdoPtr<FdoIDelete> del =
            static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
        del->SetFeatureClassName(L"Buildings");
        del->SetFilter(L"FeatId = 1");
        EXPECT_EQ(del->Execute(), 1);
        RunSql(conn, L"DELETE FROM \"Notes\"");
        // Both counts are 3 for different reasons: conn has added one row and deleted one, while
        // other still sees the three rows as they were.
        EXPECT_EQ(Count(conn, L"Buildings"), 3);
        EXPECT_EQ(Count(other, L"Buildings"), 3);
        t->Rollback();
        EXPECT_NE(ErrorOf([&] { t->Commit(); }), L"");
    }
    // Row 1 is back and the inserted row is gone. The window of the search below meets both their
    // boxes, so a leftover index entry could show up as a second id.
    EXPECT_EQ(Select(conn, L"Buildings", nullptr, nullptr, true, L"FeatId"),
              (std::vector<FdoInt64>{1, 2, 3}));
    // The spatial index went back with the rows.
    EXPECT_EQ(Select(conn, L"Buildings",
                     L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON "
                     L"((4 4, 6 4, 6 6, 4 6, 4 4))')",
                     nullptr, true, L"FeatId"),
              (std::vector<FdoInt64>{1}));
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        AddBuilding(L"kept", 1, L"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))");
        EXPECT_EQ(Count(other, L"Buildings"), 3);
        t->Commit();
    }
    EXPECT_EQ(Count(other, L"Buildings"), 4);
    {
        // Dropped without an end: rolled back.
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        // The FdoPtr lets go of the transaction at the closing brace, with neither Commit nor
        // Rollback called.
        AddBuilding(L"lost", 1, L"POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))");
    }
    EXPECT_EQ(Count(conn, L"Buildings"), 4);
    // Writes after a transaction are grouped again by the connection itself.
    AddBuilding(L"after", 1, L"POLYGON ((7 7, 8 7, 8 8, 7 8, 7 7))");
    EXPECT_EQ(Count(other, L"Buildings"), 5);
}

// Rows written inside a transaction are indexed together when it commits, the index written
// anew with the rows it held; it then finds every row a box meets and takes single writes as
// before. A query inside the transaction finds the rows too, and a rollback leaves no trace.
TEST_F(SqliteProviderTest, RowsOfATransactionAreIndexedTogetherWhenItCommits) {
    struct Box {
        double x0, y0, x1, y1;
    };
    // A model of the table: the box of each row by its id, starting with the three rows of
    // AddThree. Every later write to Buildings that is meant to last has to be repeated here.
    std::map<FdoInt64, Box> boxes = {
        {1, {0, 0, 10, 10}}, {2, {20, 20, 30, 30}}, {3, {100, 100, 101, 101}}};
    AddThree();
    auto add = [&](const Box& b) {
        wchar_t wkt[256];
        std::swprintf(wkt, 256, L"POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))", b.x0, b.y0, b.x1,
                      b.y0, b.x1, b.y1, b.x0, b.y1, b.x0, b.y0);
        boxes[AddBuilding(L"box", 1, wkt)] = b;
    };
    // Works out the answer by comparing w with every box, edges included, and wants the same ids
    // from the search. The map yields its ids in rising order, so the found ones are sorted to
    // match.
    auto expect = [&](const Box& w) {
        std::vector<FdoInt64> ids;
        for (const auto& [id, b] : boxes)
            if (b.x0 <= w.x1 && w.x0 <= b.x1 && b.y0 <= w.y1 && w.y0 <= b.y1)
                ids.push_back(id);
        wchar_t wkt[256];
        std::swprintf(wkt, 256, L"POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))", w.x0, w.y0, w.x1,
                      w.y0, w.x1, w.y1, w.x0, w.y1, w.x0, w.y0);
        std::vector<FdoInt64> found = InBox(conn, wkt);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, ids) << Narrow(wkt);
    };
    // The first window holds everything. The last finds nothing, since no box in this test reaches
    // as high as 149.5.
    const Box windows[] = {{-1000, -1000, 1000, 1000}, {10.5, 10.5, 19.5, 19.5},
                           {-50.5, -20.5, 3.5, 2.5},   {120.25, 40.5, 160.75, 41.5},
                           {0.5, 0.5, 0.75, 0.75},     {199.5, 149.5, 400, 400}};
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Box& w : windows)
            expect(w);
        for (double x = -45.5; x < 170; x += 23)
            for (double y = -35.5; y < 130; y += 19)
                expect(Box{x, y, x + 6, y + 4});
        // Every row once, under an envelope holding its box and barely larger (32-bit floats).
        std::istringstream index(Sqlite3(
            file,
            "SELECT id, minx, maxx, miny, maxy FROM Buildings_Geometry_rtree_9 ORDER BY id;"));
        size_t entries = 0;
        for (std::string line; std::getline(index, line); ++entries) {
            FdoInt64 id = 0;
            double minx = 0, maxx = 0, miny = 0, maxy = 0;
            // ASSERT returns from this lambda only, so an unreadable line ends the check but not
            // the test.
            ASSERT_EQ(std::sscanf(line.c_str(), "%" SCNd64 "|%lf|%lf|%lf|%lf", &id, &minx, &maxx,
                                  &miny, &maxy),
                      5)
                << line;
            auto b = boxes.find(id);
            ASSERT_NE(b, boxes.end()) << line;
            const Box& k = b->second;
            EXPECT_TRUE(minx <= k.x0 && maxx >= k.x1 && miny <= k.y0 && maxy >= k.y1) << line;
            // Adds up how far the entry sticks out on its four sides.
            EXPECT_LT(k.x0 - minx + maxx - k.x1 + k.y0 - miny + maxy - k.y1, 1e-3) << line;
        }
        // Ids are unique in an R*Tree and each one above was found in the model, so equal counts
        // mean that no row lacks its entry.
        EXPECT_EQ(entries, boxes.size());
        EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"), "0\n");
    };
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        for (int i = 0; i < 1500; ++i) {
            // Spreads the corners over x from -40 to 159 and y from -30 to 119. One row in a
            // hundred is long and flat: i = 7 gives (19, 7) to (319, 7.5), while i = 1 gives (-3,
            // 61) to (-1, 63).
            const double x = (i * 37) % 200 - 40.0, y = (i * 91) % 150 - 30.0;
            add(i % 100 == 7 ? Box{x, y, x + 300, y + 0.5}
                             : Box{x, y, x + 1 + i % 7, y + 1 + i % 5});
        }
        // Not yet indexed, and found all the same.
        expect(windows[1]);
        // Added after a search has already run inside the transaction, and within windows[1], so
        // the commit must index the rows written since that search too.
        add(Box{15, 15, 16, 16});
        t->Commit();
    }
    check("after the commit");

    // Single writes afterwards go through the index as ever.
    add(Box{12, 12, 13, 13});
    EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 2",
                          {{L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(
                                             L"POLYGON ((11 11, 14 11, 14 14, 11 14, 11 11))")))}}),
              1);
    boxes[2] = Box{11, 11, 14, 14};
    FdoPtr<FdoIDelete> del = static_cast<FdoIDelete*>(conn->CreateCommand(FdoCommandType_Delete));
    del->SetFeatureClassName(L"Buildings");
    del->SetFilter(L"FeatId < 400 AND FeatId > 100");
    // Both bounds are exclusive, so ids 101 to 399 go, 299 rows.
    EXPECT_EQ(del->Execute(), 299);
    for (FdoInt64 id = 101; id < 400; ++id)
        boxes.erase(id);
    check("after single writes");

    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        // These rows bypass add, so the model does not know them and the check fails if one of
        // them stays.
        for (int i = 0; i < 600; ++i)
            AddBuilding(L"lost", 1, L"POLYGON ((16 16, 17 16, 17 17, 16 17, 16 16))");
        t->Rollback();
    }
    check("after a rollback");
}

TEST_F(SqliteProviderTest, MovesOfATransactionReachTheIndexWhenItCommits) {
    AddThree();
    auto geometry = [](const wchar_t* wkt) {
        return FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt)));
    };
    // Read from the file by the sqlite3 tool, so this shows the committed index: id, then x range,
    // then y range.
    auto index = [&] {
        return Sqlite3(file, "SELECT printf('%d|%g|%g|%g|%g', id, minx, maxx, miny, maxy) FROM "
                             "Buildings_Geometry_rtree_9 ORDER BY id;");
    };
    auto stale = [&] { return Sqlite3(file, "SELECT count(*) FROM fdo_stale_envelopes;"); };
    const std::string before = index();
    ASSERT_EQ(before, "1|0|10|0|10\n2|20|30|20|30\n3|100|101|100|101\n");
    const wchar_t* moved = L"POLYGON ((40 40, 50 40, 50 50, 40 50, 40 40))";
    // This is the box row 2 already has: its geometry is written again but its index entry must
    // come out the same.
    const wchar_t* same = L"POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))";
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 1", {{L"Geometry", geometry(moved)}}),
                  1);
        t->Rollback();
    }
    EXPECT_EQ(index(), before);
    EXPECT_EQ(stale(), "0\n");
    {
        FdoPtr<FdoITransaction> t = conn->BeginTransaction();
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 1", {{L"Geometry", geometry(moved)}}),
                  1);
        EXPECT_EQ(UpdateWhere(conn, L"Buildings", L"FeatId = 2", {{L"Geometry", geometry(same)}}),
                  1);
        // Searched before the commit, the moved row is found at its new place only.
        EXPECT_EQ(InBox(conn, L"POLYGON ((44 44, 46 44, 46 46, 44 46, 44 44))"),
                  std::vector<FdoInt64>{1});
        // The window lies inside the box row 1 has left; finding the row here would mean that an
        // outdated envelope was used.
        EXPECT_EQ(InBox(conn, L"POLYGON ((4 4, 6 4, 6 6, 4 6, 4 4))"), std::vector<FdoInt64>{});
        // Moved after the searches, so a change made once the index has been consulted must also
        // arrive at the commit.
        EXPECT_EQ(UpdateWhere(
                      conn, L"Buildings", L"FeatId = 3",
                      {{L"Geometry", geometry(L"POLYGON ((-5 -6, -1 -6, -1 -2, -5 -2, -5 -6))")}}),
                  1);
        t->Commit();
    }
    EXPECT_EQ(index(), "1|40|50|40|50\n2|20|30|20|30\n3|-5|-1|-6|-2\n");
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
    EXPECT_EQ(stale(), "0\n");
    EXPECT_EQ(InBox(conn, L"POLYGON ((-4 -5, -3 -5, -3 -4, -4 -4, -4 -5))"),
              std::vector<FdoInt64>{3});
}

TEST_F(SqliteProviderTest, ASearchStillReadingKeepsItsRowsWhenTheIndexIsWrittenAnew) {
    // Inside one transaction: a box search is opened over an index of a few hundred rows and
    // read partly; then more rows come and a second search has the index written anew. The
    // first search must still give each of its rows exactly once.
    const wchar_t* all = L"POLYGON ((-10 -10, 1000 -10, 1000 1000, -10 1000, -10 -10))";
    const std::wstring filter =
        std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + all + L"')";
    FdoPtr<FdoITransaction> t = conn->BeginTransaction();
    std::vector<FdoInt64> expected;
    auto add = [&](int i) {
        const double x = (i * 37) % 500, y = (i * 91) % 400;
        wchar_t wkt[200];
        std::swprintf(wkt, 200, L"POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))", x, y, x + 2, y,
                      x + 2, y + 2, x, y + 2, x, y);
        return AddBuilding(L"box", 1, wkt);
    };
    // Ids are handed out in rising order, so expected is already sorted for the comparison at the
    // end.
    for (int i = 0; i < 300; ++i)
        expected.push_back(add(i));
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(conn->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(L"Buildings");
    sel->SetFilter(filter.c_str());
    FdoPtr<FdoIFeatureReader> first = sel->Execute();
    std::vector<FdoInt64> seen;
    // The count is tested before ReadNext; the other way round an eleventh row would be read and
    // lost.
    for (int i = 0; i < 10 && first->ReadNext(); ++i)
        seen.push_back(first->GetInt64(L"FeatId"));
    ASSERT_EQ(seen.size(), 10u);
    for (int i = 300; i < 900; ++i)
        add(i);
    // This is the second search; it must find the 300 early and the 600 late rows while first is
    // still open.
    EXPECT_EQ(InBox(conn, all).size(), 900u);
    while (first->ReadNext())
        seen.push_back(first->GetInt64(L"FeatId"));
    first->Close();
    std::sort(seen.begin(), seen.end());
    // Equal vectors rule out a lost row, a row given twice and any of the 600 added after the
    // search was opened.
    EXPECT_EQ(seen, expected);
    t->Commit();
    EXPECT_EQ(Sqlite3(file, "SELECT rtreecheck('Buildings_Geometry_rtree_9');"), "ok\n");
}

} // namespace

} // namespace sqlite_provider_test
