#include "TestSupport.h"

#include "svversions/DbDiffUpdater.h"
#include "svversions/DiffStat.h"
#include "svversions/ExplodedExport.h"
#include "svversions/GitInterface.h"
#include "svversions/JsonSchema.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace db_diff_updater_test {

using namespace testsupport;

namespace {

TEST(DiffStatTest, ExtentUnionAndLists) {
    orv::DiffStat stat;
    EXPECT_EQ(stat.GetExtent()[0], DBL_MAX);
    EXPECT_EQ(stat.GetExtent()[1], DBL_MAX);
    EXPECT_EQ(stat.GetExtent()[2], -DBL_MAX);
    EXPECT_EQ(stat.GetExtent()[3], -DBL_MAX);
    const double a[4] = {0, 0, 1, 1};
    stat.AddExtent(a);
    // A box whose minima exceed the current maxima still gives the componentwise union.
    const double b[4] = {5, 6, 7, 8};
    stat.AddExtent(b);
    EXPECT_EQ(std::vector<double>(stat.extent, stat.extent + 4), (std::vector<double>{0, 0, 7, 8}));
    stat.AddClass(L"Buildings");
    stat.AddClass(L"Buildings");
    stat.AddCatalog(L"Roofs.xml");
    orv::DiffStat copy = stat;
    EXPECT_EQ(copy.Classes(), (std::vector<std::wstring>{L"Buildings", L"Buildings"}));
    EXPECT_EQ(copy.StyleCatalogs(), (std::vector<std::wstring>{L"Roofs.xml"}));
    EXPECT_EQ(copy.extent[3], 8);
}

class CountingJournal : public orv::IJournalIterator {
public:
    explicit CountingJournal(std::vector<std::wstring>* cleared, std::wstring table)
        : m_cleared(cleared), m_table(std::move(table)) {}
    bool Next(std::int64_t&) override { return false; }
    void Clear() override { m_cleared->push_back(m_table); }

private:
    std::vector<std::wstring>* m_cleared;
    std::wstring m_table;
};

class UpdaterFixture : public ::testing::Test {
protected:
    UpdaterFixture()
        : repo(dir.sub("model.files")), git(fdo::FromUtf8(repo.c_str()).c_str()),
          db({Table(L"Buildings",
                    {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String),
                     Column(L"Geom", fdo::ColumnDef::Geometry)},
                    0, 2),
              Table(L"Roads",
                    {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String)},
                    0, -1)}),
          exploded(fdo::FromUtf8((repo + "/exploded").c_str())) {}

    static fdo::Value Point(double x, double y) { return FgfValue(Fgf().I(1).I(0).Ds({x, y})); }
    void ExportAndCommit(const wchar_t* message) {
        ASSERT_TRUE(orv::WriteSchema(db, exploded));
        for (int t = 0; t < db.Count(); ++t)
            ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[t], exploded, nullptr, 256));
        ASSERT_EQ(git.AddAll(), 0);
        ASSERT_EQ(git.Commit(message), 0);
    }
    std::string Name(int table, std::int64_t id) {
        const fdo::Row* row = db.table(table).Find(id);
        return row ? fdo::ToUtf8((*row)[1].AsString()) : "-";
    }
    // master: five buildings and one road; "other": building 3 moved and renamed, 4 gone,
    // 300 new, a second road and a style catalogue. The database is left on "other".
    void TwoVersions() {
        ASSERT_TRUE(git.Init());
        for (int id = 1; id <= 5; ++id)
            db.table(0).Add({fdo::Value(std::int64_t(id)), fdo::Value(L"b"), Point(id, id)});
        db.table(1).Add({fdo::Value(std::int64_t(1)), fdo::Value(L"r1")});
        ExportAndCommit(L"first");
        ASSERT_EQ(git.CreateBranch(L"other"), 0);
        ASSERT_EQ(git.Checkout(L"other"), 0);
        db.table(0).Delete(3);
        db.table(0).Add({fdo::Value(std::int64_t(3)), fdo::Value(L"renamed"), Point(30, 30)});
        db.table(0).Delete(4);
        db.table(0).Add({fdo::Value(std::int64_t(300)), fdo::Value(L"far"), Point(300, 1)});
        db.table(1).Add({fdo::Value(std::int64_t(2)), fdo::Value(L"r2")});
        WriteText(repo + "/styles/Roofs.xml", "<catalog/>\n");
        ExportAndCommit(L"second");
    }

    TempDir dir;
    std::string repo;
    orv::GitInterface git;
    FakeDatabase db;
    std::wstring exploded;
};

TEST_F(UpdaterFixture, AppliesInsertsUpdatesAndDeletesAndCountsThem) {
    TwoVersions();
    orv::DiffStat stat;
    std::vector<std::wstring> cleared;
    orv::DbDiffUpdater updater(&db, &stat, false, nullptr);
    updater.SetJournalFactory([&](fdo::Database&, const wchar_t* table) {
        return std::make_unique<CountingJournal>(&cleared, table);
    });
    EXPECT_EQ(git.DiffBranches(L"HEAD", L"master", L"", &updater), 0);

    // The database now holds master's rows.
    EXPECT_EQ(Name(0, 3), "b");
    EXPECT_EQ(Name(0, 4), "b");
    EXPECT_EQ(Name(0, 300), "-");
    EXPECT_EQ(Name(1, 2), "-");
    EXPECT_EQ(db.table(0).Size(), 5u);
    EXPECT_EQ(db.table(1).Size(), 1u);

    EXPECT_EQ(stat.Classes(), (std::vector<std::wstring>{L"Buildings", L"Roads"}));
    EXPECT_EQ(stat.StyleCatalogs(), (std::vector<std::wstring>{L"Roofs.xml"}));
    // Old and new place of 3, the removed 300 and the re-added 4.
    EXPECT_EQ(std::vector<double>(stat.extent, stat.extent + 4),
              (std::vector<double>{3, 1, 300, 30}));
    EXPECT_EQ(cleared, (std::vector<std::wstring>{L"Buildings", L"Roads"}));

    // Kept journals are not cleared; the same statistics accumulate over a second run.
    cleared.clear();
    orv::DbDiffUpdater keeping(&db, &stat, true, nullptr);
    keeping.SetJournalFactory([&](fdo::Database&, const wchar_t* table) {
        return std::make_unique<CountingJournal>(&cleared, table);
    });
    EXPECT_EQ(git.DiffBranches(L"master", L"other", L"", &keeping), 0);
    EXPECT_EQ(Name(0, 3), "renamed");
    EXPECT_EQ(Name(0, 300), "far");
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(stat.Classes().size(), 4u);
    EXPECT_EQ(stat.StyleCatalogs().size(), 2u);
}

// With a known difference a row that comes back is compared with its removed text column
// by column: only the columns that changed are read and written, an unchanged row is left
// alone, and a row the database lacks is added whole.
TEST_F(UpdaterFixture, AKnownDifferenceWritesOnlyTheColumnsThatChanged) {
    auto hex = [](double x, double y) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "\"";
        const std::vector<unsigned char> bytes = Fgf().I(1).I(0).Ds({x, y}).b;
        for (unsigned char b : bytes)
            text += std::string{digits[b >> 4], digits[b & 15]};
        return text + "\"";
    };
    for (int id : {1, 2, 3, 4, 6, 7})
        db.table(0).Add({fdo::Value(std::int64_t(id)), fdo::Value(L"b"), Point(id, id)});
    // Names whose text has escapes and non-ASCII characters, as the database holds them.
    const std::pair<int, const wchar_t*> stored[] = {
        {10, L"say \"hi\""},   {11, L"C:\\dir\\"},  {12, L"end\\"},     {13, L"Z\u00fcrich"},
        {14, L"\u6771\u4eac"}, {15, L"\U0001F600"}, {16, L"x\"],[\"y"}, {17, L"\u6771\u4eac \"\\"}};
    db.table(0).Add({fdo::Value(std::int64_t(18)), fdo::Value(L"b"), Point(18, 18)});
    for (const auto& [id, name] : stored)
        db.table(0).Add({fdo::Value(std::int64_t(id)), fdo::Value(name), Point(id, id)});
    // 8 is named in the difference but the database lacks it.
    const std::string lines[] = {
        "-[1, \"b\", " + hex(1, 1) + "]",
        "-[2,\"b\"," + hex(2, 2) + "]",
        "-[3,\"b\"," + hex(3, 3) + "]",
        "-[4,\"b\"," + hex(4, 4) + "]",
        "-[6,\"b\"," + hex(6, 6) + "]",
        "-[7,\"b\"," + hex(7, 7) + "]",
        "-[8,\"b\"," + hex(8, 8) + "]",
        "+[1, \"c, [d]\", " + hex(1, 1) + "]", // renamed; blanks kept as they were
        "+[2,\"b\"," + hex(2, 2) + "]",        // the same text
        "+[3,\"b\"," + hex(30, 3) + "]",       // moved
        "+[5,\"new\"," + hex(5, 5) + "]",      // added
        "+[6,  \"b\"," + hex(6, 6) + "]",      // other blanks: written again
        "+[7,null,null]",                      // emptied
        "+[8,\"back\"," + hex(8, 8) + "]",     // 4 stays removed
    };
    // Escaped quotes and backslashes, a backslash right before the closing quote, and text in
    // UTF-8 or as \u escapes (a pair for a character beyond U+FFFF).
    const std::string escaped[] = {
        R"(-[10,"say \"hi\"",)" + hex(10, 10) + "]",          // (renamed)
        R"(-[11,"C:\\dir\\",)" + hex(11, 11) + "]",           // (moved)
        R"(-[12,"end\\",)" + hex(12, 12) + "]",               // (renamed)
        R"(-[13,"Zürich",)" + hex(13, 13) + "]",              // (renamed)
        R"(-[14,"東京",)" + hex(14, 14) + "]",                // (moved)
        R"(-[15,"😀",)" + hex(15, 15) + "]",                   // (renamed)
        R"(-[16,"x\"],[\"y",)" + hex(16, 16) + "]",           // (moved)
        R"(-[17,"東京 \"\\",)" + hex(17, 17) + "]",           // (the same)
        R"(+[10,"say \"bye\"",)" + hex(10, 10) + "]",         // renamed
        R"(+[11,"C:\\dir\\",)" + hex(110, 11) + "]",          // moved
        R"(+[12,"end\\\\",)" + hex(12, 12) + "]",             // renamed
        R"(+[13,"Zürich-Nord",)" + hex(13, 13) + "]",         // renamed
        R"(+[14,"東京",)" + hex(140, 14) + "]",               // moved
        R"(+[15,"\ud83d\ude00 \u00e9",)" + hex(15, 15) + "]", // renamed
        R"(+[16,"x\"],[\"y",)" + hex(160, 16) + "]",          // moved
        R"(+[17,"東京 \"\\",)" + hex(17, 17) + "]",           // the same text
        // A comment can hide a comma: the row reader judges such a line, and refuses this
        // short row, so the stored row stays as it is.
        "-[18,\"b\" /* , */]", // (refused)
        "+[18,\"c\" /* , */]", // refused
    };
    orv::DbDiffUpdater updater(&db, nullptr, false, nullptr);
    updater.SetKnownDifference(true);
    updater.BeginTable(L"Buildings");
    for (const std::string& line : lines)
        updater.ProcessLine(line.c_str());
    for (const std::string& line : escaped)
        updater.ProcessLine(line.c_str());
    updater.EndTable();
    EXPECT_FALSE(updater.Failed());

    FakeTable& t = db.table(0);
    using Written = std::vector<std::pair<std::int64_t, std::vector<int>>>;
    EXPECT_EQ(t.updates, (Written{{1, {1}},
                                  {3, {2}},
                                  {6, {1}},
                                  {7, {1, 2}},
                                  {10, {1}},
                                  {11, {2}},
                                  {12, {1}},
                                  {13, {1}},
                                  {14, {2}},
                                  {15, {1}},
                                  {16, {2}}}));
    EXPECT_EQ(t.inserts, 2); // 5 and 8
    EXPECT_EQ(t.Size(), 16u);
    EXPECT_EQ(t.Find(4), nullptr);
    const std::pair<std::int64_t, const char*> names[] = {{1, "c, [d]"},
                                                          {2, "b"},
                                                          {3, "b"},
                                                          {5, "new"},
                                                          {6, "b"},
                                                          {8, "back"},
                                                          {10, "say \"bye\""},
                                                          {11, "C:\\dir\\"},
                                                          {12, "end\\\\"},
                                                          {13, "Z\xc3\xbcrich-Nord"},
                                                          {14, "\xe6\x9d\xb1\xe4\xba\xac"},
                                                          {15, "\xf0\x9f\x98\x80 \xc3\xa9"},
                                                          {16, "x\"],[\"y"},
                                                          {17, "\xe6\x9d\xb1\xe4\xba\xac \"\\"},
                                                          {18, "b"}};
    const std::pair<std::int64_t, double> xs[] = {
        {1, 1},   {2, 2},   {3, 30},   {5, 5},   {6, 6},    {8, 8},   {10, 10}, {11, 110},
        {12, 12}, {13, 13}, {14, 140}, {15, 15}, {16, 160}, {17, 17}, {18, 18}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(Name(0, id), name) << id;
    for (const auto& [id, x] : xs) {
        const fdo::Row* row = t.Find(id);
        ASSERT_NE(row, nullptr) << id;
        const fdo::Value expected = Point(x, id);
        ASSERT_EQ((*row)[2].BlobLen(), expected.BlobLen()) << id;
        EXPECT_EQ(std::memcmp((*row)[2].AsBlob(), expected.AsBlob(),
                              static_cast<std::size_t>(expected.BlobLen())),
                  0)
            << id;
    }
    EXPECT_TRUE((*t.Find(7))[1].IsNull());
    EXPECT_TRUE((*t.Find(7))[2].IsNull());
}

// A row that comes back differing from its removed text in one column, wherever that column
// lies and however its length changes, is written in that column alone; a row differing in
// more than one column is written in those.
TEST_F(UpdaterFixture, AKnownDifferenceFindsTheChangedColumnWhereverItLies) {
    auto hex = [](double x, double y) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text = "\"";
        const std::vector<unsigned char> bytes = Fgf().I(1).I(0).Ds({x, y}).b;
        for (unsigned char b : bytes)
            text += std::string{digits[b >> 4], digits[b & 15]};
        return text + "\"";
    };
    struct Case {
        int id;
        std::string added; // the row's text after "+", removed as [id,"b",point(id, id)]
        std::vector<int> written;
        const char* name; // null: null
        double x;
    };
    const Case cases[] = {
        {20, "[20,\"bb\"," + hex(20, 20) + "]", {1}, "bb", 20},
        {22, "[22,\"b\"," + hex(220, 22) + "]  ", {2}, "b", 220},
        {23, "[23,\"a much longer name\"," + hex(23, 23) + "]", {1}, "a much longer name", 23},
        {24, "[24,\"x\\\"],[\\\"y\"," + hex(24, 24) + "]", {1}, "x\"],[\"y", 24},
        {25, "[25,null," + hex(25, 25) + "]", {1}, nullptr, 25},
        {26, "[26,\"b\"," + hex(26, 26) + " ]", {2}, "b", 26},
        // The id's own text changed: it is read and handed on with the row.
        {27, "[ 27 ,\"b\"," + hex(270, 27) + "]", {0, 2}, "b", 270},
        {28, "[28,\"\"," + hex(280, 28) + "]", {1, 2}, "", 280},
    };
    for (const Case& c : cases)
        db.table(0).Add({fdo::Value(std::int64_t(c.id)), fdo::Value(L"b"), Point(c.id, c.id)});
    orv::DbDiffUpdater updater(&db, nullptr, false, nullptr);
    updater.SetKnownDifference(true);
    updater.BeginTable(L"Buildings");
    for (const Case& c : cases)
        updater.ProcessLine(
            ("-[" + std::to_string(c.id) + ",\"b\"," + hex(c.id, c.id) + "]").c_str());
    for (const Case& c : cases)
        updater.ProcessLine(("+" + c.added).c_str());
    updater.EndTable();

    FakeTable& t = db.table(0);
    using Written = std::vector<std::pair<std::int64_t, std::vector<int>>>;
    Written expected;
    for (const Case& c : cases)
        expected.emplace_back(c.id, c.written);
    EXPECT_EQ(t.updates, expected);
    EXPECT_EQ(t.inserts, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const fdo::Row* row = t.Find(c.id);
        ASSERT_NE(row, nullptr);
        if (c.name)
            EXPECT_EQ(Name(0, c.id), c.name);
        else
            EXPECT_TRUE((*row)[1].IsNull());
        const fdo::Value point = Point(c.x, c.id);
        ASSERT_EQ((*row)[2].BlobLen(), point.BlobLen());
        EXPECT_EQ(std::memcmp((*row)[2].AsBlob(), point.AsBlob(),
                              static_cast<std::size_t>(point.BlobLen())),
                  0);
    }
}

// More removed lines than one batch of deletions holds: rows that came back are updated in
// place to the end, and only the rows that did not come back are deleted.
TEST_F(UpdaterFixture, AKnownDifferenceLongerThanABatchStillUpdatesInPlace) {
    constexpr int kRows = 9000, kHunk = 300;
    for (int id = 1; id <= kRows; ++id)
        db.table(1).Add({fdo::Value(std::int64_t(id)), fdo::Value(L"r")});
    orv::DbDiffUpdater updater(&db, nullptr, false, nullptr);
    updater.SetKnownDifference(true);
    updater.BeginTable(L"Roads");
    for (int first = 1; first <= kRows; first += kHunk) {
        for (int id = first; id < first + kHunk; ++id)
            updater.ProcessLine(("-[" + std::to_string(id) + ",\"r\"]").c_str());
        for (int id = first; id < first + kHunk; ++id)
            if (id % 7 != 0) // every seventh row is removed for good
                updater.ProcessLine(("+[" + std::to_string(id) + ",\"s\"]").c_str());
    }
    updater.EndTable();
    EXPECT_FALSE(updater.Failed());
    FakeTable& t = db.table(1);
    EXPECT_EQ(t.inserts, 0);
    EXPECT_EQ(t.updates.size(), static_cast<std::size_t>(kRows - kRows / 7));
    EXPECT_EQ(t.Size(), static_cast<std::size_t>(kRows - kRows / 7));
    for (int id : {1, 6, 8, 4096, 8191, 8193, 8999, 9000})
        EXPECT_EQ(Name(1, id), id % 7 ? "s" : "-") << id;
}

// Rows that come back changed are written while the next lines are read: rows the database
// lacks are still added, rows new to it are added between them, and every update is made, in
// the order of the lines.
TEST_F(UpdaterFixture, AKnownDifferenceAddsTheRowsItsUpdatesMissAndKeepsTheirOrder) {
    constexpr int kRows = 1000, kHunk = 100;
    // Every tenth row is missing from the database, though the difference removes it.
    for (int id = 1; id <= kRows; ++id)
        if (id % 10 != 0)
            db.table(1).Add({fdo::Value(std::int64_t(id)), fdo::Value(L"r")});
    orv::DbDiffUpdater updater(&db, nullptr, false, nullptr);
    updater.SetKnownDifference(true);
    updater.BeginTable(L"Roads");
    for (int first = 1; first <= kRows; first += kHunk) {
        for (int id = first; id < first + kHunk; ++id)
            updater.ProcessLine(("-[" + std::to_string(id) + ",\"r\"]").c_str());
        for (int id = first; id < first + kHunk; ++id) {
            if (id % 7 != 0) // every seventh row is removed for good
                updater.ProcessLine(
                    ("+[" + std::to_string(id) + ",\"s" + std::to_string(id) + "\"]").c_str());
            if (id == first + kHunk / 2) // a row new to the database, amid the others
                updater.ProcessLine(("+[" + std::to_string(5000 + first) + ",\"n\"]").c_str());
        }
    }
    updater.EndTable();
    EXPECT_FALSE(updater.Failed());

    FakeTable& t = db.table(1);
    // 86 missing rows that came back (100 tenths less the 14 that are also sevenths) and ten
    // new ones; 1000 - 100 - 142 + 14 rows updated in place.
    EXPECT_EQ(t.inserts, 96);
    std::vector<std::int64_t> updated, expected;
    for (const auto& update : t.updates)
        updated.push_back(update.first);
    for (int id = 1; id <= kRows; ++id)
        if (id % 10 != 0 && id % 7 != 0)
            expected.push_back(id);
    EXPECT_EQ(updated, expected);
    EXPECT_EQ(t.Size(), 868u);
    for (int id = 1; id <= kRows; ++id)
        EXPECT_EQ(Name(1, id), id % 7 ? "s" + std::to_string(id) : "-") << id;
    for (int first = 1; first <= kRows; first += kHunk)
        EXPECT_EQ(Name(1, 5000 + first), "n");
}

TEST_F(UpdaterFixture, StyleOnlyDiffAndUnknownTables) {
    TwoVersions();
    WriteText(repo + "/styles/Walls.xml", "<catalog/>\n");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"style"), 0);
    orv::DiffStat stat;
    orv::DbDiffUpdater updater(&db, &stat, false, nullptr);
    EXPECT_EQ(git.DiffBranches(L"HEAD~1", L"HEAD", L"", &updater), 0);
    EXPECT_TRUE(stat.Classes().empty());
    EXPECT_EQ(stat.StyleCatalogs(), (std::vector<std::wstring>{L"Walls.xml"}));
    EXPECT_EQ(stat.extent[0], DBL_MAX);

    // A table the database does not know is ignored whole.
    FakeDatabase roadsOnly({Table(
        L"Roads", {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String)},
        0, -1)});
    orv::DiffStat second;
    orv::DbDiffUpdater other(&roadsOnly, &second, false, nullptr);
    EXPECT_EQ(git.DiffBranches(L"master", L"other", L"", &other), 0);
    EXPECT_EQ(second.Classes(), (std::vector<std::wstring>{L"Roads"}));
    EXPECT_EQ(roadsOnly.table(0).Size(), 1u);
    EXPECT_EQ(second.extent[0], DBL_MAX);
}

} // namespace

} // namespace db_diff_updater_test
