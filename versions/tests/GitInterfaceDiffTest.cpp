/*
 * Checks how the text of a git diff turns into table, bucket, row and style events. Two cases feed
 * handwritten diffs to GitInterface::ReadDiff through a stream that hands them out in small
 * pieces. The last one makes a real repository: it exports a fake database, commits, changes rows,
 * exports over the same folder, commits again and diffs the two commits. In each case a
 * DiffRecorder collects the callbacks, and it parses row lines into rows only when it was given a
 * schema.
 */
#include "GitInterfaceFixture.h"

#include "svtest/LogCapture.h"

#include "svversions/ExplodedExport.h"
#include "svversions/GitInterface.h"
#include "svversions/JsonFeatureReader.h"
#include "svversions/JsonSchema.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace git_interface_test {

namespace {

// The table and bucket come from the --- and +++ lines, whichever does not name /dev/null: Roads/3
// is a new file, Roads/-1 a deleted one. The schema file is not a table, so its lines are dropped,
// and its second appearance closes Roads. Of the style paths only a.XML counts, its suffix matched
// in any case; .xml has no name before the suffix and b.txt is of another type.
TEST(DiffReaderTest, PathLinesOpenTablesAndBuckets) {
    const std::string text = "diff --git a/exploded/schema b/exploded/schema\n"
                             "index 1..2 100644\n"
                             "--- a/exploded/schema\n"
                             "+++ b/exploded/schema\n"
                             "@@ -1 +1 @@\n"
                             "-{ \n"
                             "+{ x\n"
                             "diff --git a/exploded/Buildings/3 b/exploded/Buildings/3\n"
                             "--- a/exploded/Buildings/3\n"
                             "+++ b/exploded/Buildings/3\n"
                             "-[769,\"a\"]\n"
                             "diff --git a/exploded/Roads/3 b/exploded/Roads/3\n"
                             "new file mode 100644\n"
                             "--- /dev/null\n"
                             "+++ b/exploded/Roads/3\n"
                             "+[770,\"b\"]\n"
                             "diff --git a/exploded/Roads/-1 b/exploded/Roads/-1\n"
                             "deleted file mode 100644\n"
                             "--- a/exploded/Roads/-1\n"
                             "+++ /dev/null\n"
                             "-[-300,\"c\"]\n"
                             "diff --git a/exploded/schema b/exploded/schema\n"
                             "--- a/exploded/schema\n"
                             "+++ b/exploded/schema\n"
                             "+ignored\n"
                             "diff --git a/styles/a.XML b/styles/a.XML\n"
                             "--- a/styles/a.XML\n"
                             "+++ b/styles/a.XML\n"
                             "+<x/>\n"
                             "--- a/styles/.xml\n"
                             "+++ b/styles/b.txt\n";
    // Pieces of five characters cut through the path lines, so the reader has to join them again.
    StringStream stream(text, 5);
    DiffRecorder r;
    orv::GitInterface::ReadDiff(&stream, &r);
    // A bucket is reported only when its number changes, even across tables: Roads/3 follows
    // Buildings/3 and gives no second "bucket 3". The style comes twice because both its --- and
    // its +++ line name it.
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"begin Buildings", "bucket 3", "endtable", "begin Roads",
                                        "bucket -1", "endtable", "style a.XML", "style a.XML"}));
    EXPECT_EQ(r.lines, (std::vector<std::string>{"-[769,\"a\"]", "+[770,\"b\"]", "-[-300,\"c\"]"}));
}

// The commas between rows reach the reader of the open file like its other lines, in pieces of
// any size; outside a file they reach nobody.
TEST(DiffReaderTest, CommaLinesGoToTheOpenFileOnly) {
    // The first comma comes before any file and the last one belongs to a file outside the
    // exploded folder, so both must vanish. The one ending in \r\n must arrive without its
    // carriage return.
    const std::string text = "+,\n"
                             "diff --git a/exploded/T/0 b/exploded/T/0\n"
                             "--- /dev/null\n"
                             "+++ b/exploded/T/0\n"
                             "@@ -0,0 +1,5 @@\n"
                             "+[\n"
                             "+[1]\n"
                             "+,\n"
                             "-,\r\n"
                             "+[2]\n"
                             "+]\n"
                             "diff --git a/x b/x\n"
                             "--- a/x\n"
                             "+++ b/x\n"
                             "+,\n";
    for (std::size_t piece : {std::size_t(1), std::size_t(3), text.size()}) {
        StringStream stream(text, piece);
        DiffRecorder r;
        orv::GitInterface::ReadDiff(&stream, &r);
        EXPECT_EQ(r.lines, (std::vector<std::string>{"+[", "+[1]", "+,", "-,", "+[2]", "+]"}))
            << piece;
    }
}

// Two commits of an exported model: the diff between them turns into row events.
TEST_F(GitFixture, DiffOfTwoCommitsGivesRowEvents) {
    ASSERT_TRUE(git.Init());
    // Name has to stay the second column of both tables, since the recorder prints row[1] as the
    // row's text. Roads has no geometry, so both kinds of table are covered.
    FakeDatabase db(
        {Table(L"Buildings",
               {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String),
                Column(L"Geom", fdo::ColumnDef::Geometry)},
               0, 2),
         Table(L"Roads",
               {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String)}, 0,
               -1)});
    auto point = [](double x, double y) { return FgfValue(Fgf().I(1).I(0).Ds({x, y})); };
    for (int id = 1; id <= 5; ++id)
        db.table(0).Add({fdo::Value(std::int64_t(id)), fdo::Value(L"b"), point(id, id)});
    db.table(1).Add({fdo::Value(std::int64_t(1)), fdo::Value(L"r1")});
    const std::wstring exploded = fdo::FromUtf8((repo + "/exploded").c_str());
    // Runs once per commit and writes to the same folder, so that git sees only what the row
    // changes altered.
    auto exportAll = [&] {
        ASSERT_TRUE(orv::WriteSchema(db, exploded));
        for (int t = 0; t < db.Count(); ++t)
            ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[t], exploded, nullptr, 256));
    };
    exportAll();
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"Commit imported data."), 0);

    // A changed row is a delete and an add under the same id. With 256 ids to a bucket, ids 1 to 5
    // share bucket 0 and 300 falls in bucket 1, which gives Buildings a second file.
    db.table(0).Delete(3);
    db.table(0).Add({fdo::Value(std::int64_t(3)), fdo::Value(L"renamed"), point(30, 30)});
    db.table(0).Delete(4);
    db.table(0).Add({fdo::Value(std::int64_t(300)), fdo::Value(L"far"), point(300, 1)});
    db.table(1).Add({fdo::Value(std::int64_t(2)), fdo::Value(L"r2")});
    exportAll();
    Write("styles/Roofs.xml", "<catalog/>\n");
    EXPECT_FALSE(git.WorkingTreeClean());
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"second"), 0);
    EXPECT_TRUE(git.WorkingTreeClean());

    // With the schema the recorder opens a row reader for each table; it keeps only a pointer, so
    // db must outlive it.
    DiffRecorder r(db.Def());
    EXPECT_EQ(git.DiffBranches(L"HEAD~1", L"HEAD", L"", &r), 0);
    // Bucket 0 is reported again for Roads because Buildings ended in bucket 1. A style path does
    // not close the open table, so the last "endtable" comes after it, at the end of the diff.
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"begin Buildings", "bucket 0", "bucket 1", "endtable",
                                        "begin Roads", "bucket 0", "style Roofs.xml", "endtable"}));
    // The insert of row 3 does not directly follow its delete: the delete of row 4 comes in
    // between, so a consumer must pair them by id. Unchanged rows 1, 2 and 5 give no event.
    EXPECT_EQ(r.rows, (std::vector<std::string>{"Buildings delete 3 b", "Buildings delete 4 b",
                                                "Buildings insert 3 renamed",
                                                "Buildings insert 300 far", "Roads insert 2 r2"}));

    // Only the schema file's path: no table events at all.
    DiffRecorder s;
    // The row files and Roofs.xml differ between these commits too, but the path keeps them out; a
    // diff without events still returns 0.
    EXPECT_EQ(git.DiffBranches(L"HEAD~1", L"HEAD", L"exploded/schema", &s), 0);
    EXPECT_TRUE(s.events.empty());
}

} // namespace

} // namespace git_interface_test
