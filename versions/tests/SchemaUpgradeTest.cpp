#include "ModelSupport.h"

#include "svtest/LogCapture.h"

#include "svversions/ExplodedExport.h"
#include "svversions/GitInterface.h"
#include "svversions/JsonSchema.h"
#include "svversions/SchemaUpgrade.h"

#include <gtest/gtest.h>

namespace schema_upgrade_test {

using namespace testsupport;

namespace {

fdo::TableDef Buildings(bool withHeight) {
    std::vector<fdo::ColumnDef> columns = {Column(L"Id", fdo::ColumnDef::Int64),
                                           Column(L"Name", fdo::ColumnDef::String),
                                           Column(L"Geom", fdo::ColumnDef::Geometry)};
    if (withHeight)
        columns.push_back(Column(L"Height", fdo::ColumnDef::Double));
    return Table(L"Buildings", columns, 0, 2);
}

fdo::TableDef Roads() {
    return Table(L"Roads",
                 {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String)}, 0,
                 -1);
}

TEST(DiffSchemasTest, OnlyAdditionsAreFound) {
    FakeDatabase older({Buildings(false), Roads()});
    FakeDatabase newer(
        {Buildings(true), Table(L"Trees", {Column(L"Id", fdo::ColumnDef::Int64)}, 0, -1)});
    orv::SchemaDiff diff;
    EXPECT_TRUE(orv::DiffSchemas(diff, *newer.Def(), *older.Def()));
    EXPECT_EQ(diff.newTables, (std::vector<std::wstring>{L"Trees"}));
    ASSERT_EQ(diff.newColumns.size(), 1u);
    EXPECT_EQ(diff.newColumns[L"Buildings"], (std::set<std::wstring>{L"Height"}));

    // The other way round Height and Trees are removals, which are not reported.
    orv::SchemaDiff back;
    EXPECT_TRUE(orv::DiffSchemas(back, *older.Def(), *newer.Def()));
    EXPECT_EQ(back.newTables, (std::vector<std::wstring>{L"Roads"}));
    EXPECT_TRUE(back.newColumns.empty());
    orv::SchemaDiff none;
    EXPECT_FALSE(orv::DiffSchemas(none, *older.Def(), *older.Def()));
}

// master and "other" are committed with the old Buildings layout; the database (the model
// on master) has gained the column Height.
class UpgradeFixture : public ::testing::Test {
protected:
    UpgradeFixture()
        : repo(dir.sub("model.files")), git(fdo::FromUtf8(repo.c_str()).c_str()),
          oldDb({Buildings(false), Roads()}), db({Buildings(true), Roads()}),
          exploded(fdo::FromUtf8((repo + "/exploded").c_str())) {}

    static fdo::Value Point(double x, double y) { return FgfValue(Fgf().I(1).I(0).Ds({x, y})); }
    // Staged by plain git when `loose`: each object then has a file of its own, which a test
    // can take away.
    void ExportAndCommit(FakeDatabase& from, const wchar_t* message, bool loose = false) {
        ASSERT_TRUE(orv::WriteSchema(from, exploded));
        for (int t = 0; t < from.Count(); ++t)
            ASSERT_TRUE(orv::ExportTable(from, (*from.Def())[t], exploded, nullptr, 256));
        if (loose)
            ASSERT_EQ(testsupport::Run({"git", "add", "-A"}, repo), 0);
        else
            ASSERT_EQ(git.AddAll(), 0);
        ASSERT_EQ(git.Commit(message), 0);
    }
    std::string Git(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        testsupport::Run(argv, repo, &out);
        return out;
    }
    void SetUpVersions(bool looseOther = false) {
        ASSERT_TRUE(git.Init());
        for (std::int64_t id : {1, 2, 300}) {
            oldDb.table(0).Add({fdo::Value(id), fdo::Value(L"b"), Point(1, 1)});
            db.table(0).Add({fdo::Value(id), fdo::Value(L"b"), Point(1, 1), fdo::Value()});
        }
        oldDb.table(1).Add({fdo::Value(std::int64_t(1)), fdo::Value(L"r1")});
        db.table(1).Add({fdo::Value(std::int64_t(1)), fdo::Value(L"r1")});
        ExportAndCommit(oldDb, L"first");
        ASSERT_EQ(git.CreateBranch(L"other"), 0);
        ASSERT_EQ(git.Checkout(L"other"), 0);
        oldDb.table(0).Add({fdo::Value(std::int64_t(301)), fdo::Value(L"new"), Point(2, 2)});
        oldDb.table(1).Add({fdo::Value(std::int64_t(2)), fdo::Value(L"r2")});
        WriteText(repo + "/styles/Roofs.xml", "<catalog/>\n");
        ExportAndCommit(oldDb, L"second", looseOther);
        ASSERT_EQ(git.Checkout(L"master"), 0);
    }
    std::string Names(int table) {
        std::string text;
        for (std::int64_t id = 0; id < 400; ++id)
            if (const fdo::Row* row = db.table(table).Find(id))
                text += std::to_string(id) + fdo::ToUtf8((*row)[1].AsString()) + " ";
        return text;
    }

    TempDir dir;
    std::string repo;
    orv::GitInterface git;
    FakeDatabase oldDb;
    FakeDatabase db;
    std::wstring exploded;
};

TEST_F(UpgradeFixture, AnAddedColumnRewritesThatTableOnEveryVersion) {
    SetUpVersions();
    std::string roadsOther = Git({"rev-parse", "other:exploded/Roads/0"});
    bool upgraded = false;
    ASSERT_TRUE(orv::UpgradeRepositorySchema(git, db, exploded, &upgraded));
    EXPECT_TRUE(upgraded);

    for (const char* version : {"master", "other"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(Git({"log", "-1", "--format=%s", version}),
                  "Apply database schema modification.\n");
        EXPECT_EQ(Git({"diff", "--name-only", std::string(version) + "~1", version}),
                  "exploded/Buildings/0\nexploded/Buildings/1\nexploded/schema\n");
        std::string bucket = Git({"show", std::string(version) + ":exploded/Buildings/1"});
        EXPECT_NE(bucket.find(",null]"), std::string::npos) << bucket;
        EXPECT_NE(Git({"show", std::string(version) + ":exploded/schema"}).find("Height"),
                  std::string::npos);
    }
    EXPECT_EQ(Git({"rev-parse", "other:exploded/Roads/0"}), roadsOther);
    EXPECT_NE(Git({"show", "other:exploded/Buildings/1"}).find("\"new\""), std::string::npos);

    // Back on master, with master's rows, and a clean tree.
    EXPECT_EQ(Git({"symbolic-ref", "--short", "HEAD"}), "master\n");
    EXPECT_EQ(Names(0), "1b 2b 300b ");
    EXPECT_EQ(Names(1), "1r1 ");
    EXPECT_TRUE(git.WorkingTreeClean());

    // Everything up to date: nothing runs besides the reads, nothing is committed.
    std::string head = Git({"rev-parse", "master", "other"});
    ASSERT_TRUE(orv::UpgradeRepositorySchema(git, db, exploded, &upgraded));
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(Git({"rev-parse", "master", "other"}), head);
}

// The database gained a table Trees whose rows master committed (its schema file not yet
// rewritten); "other" never had the table. After the upgrade both versions list Trees, and
// only master holds its rows.
TEST_F(UpgradeFixture, AnAddedTableKeepsItsRowsOnTheVersionThatHasThem) {
    SetUpVersions();
    const fdo::TableDef trees = Table(
        L"Trees", {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Kind", fdo::ColumnDef::String)},
        0, -1);
    FakeDatabase grown({Buildings(true), Roads(), trees});
    for (std::int64_t id : {1, 2, 300})
        grown.table(0).Add({fdo::Value(id), fdo::Value(L"b"), Point(1, 1), fdo::Value()});
    grown.table(1).Add({fdo::Value(std::int64_t(1)), fdo::Value(L"r1")});
    grown.table(2).Add({fdo::Value(std::int64_t(1)), fdo::Value(L"oak")});
    grown.table(2).Add({fdo::Value(std::int64_t(700)), fdo::Value(L"elm")});
    ASSERT_TRUE(orv::ExportTable(grown, trees, exploded, nullptr, 256));
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"trees"), 0);

    bool upgraded = false;
    ASSERT_TRUE(orv::UpgradeRepositorySchema(git, grown, exploded, &upgraded));
    EXPECT_TRUE(upgraded);
    EXPECT_NE(Git({"show", "other:exploded/schema"}).find("\"Trees\""), std::string::npos);
    // Every bucket of Trees on "other" is empty.
    EXPECT_EQ(Git({"ls-tree", "--name-only", "other:exploded/Trees"}), "0\n");
    EXPECT_EQ(Git({"show", "other:exploded/Trees/0"}), "[\n]");
    EXPECT_NE(Git({"show", "master:exploded/Trees/2"}).find("\"elm\""), std::string::npos);
    // Back on master with its trees.
    EXPECT_EQ(Git({"symbolic-ref", "--short", "HEAD"}), "master\n");
    EXPECT_EQ(grown.table(2).Size(), 2u);
    EXPECT_TRUE(git.WorkingTreeClean());
}

TEST_F(UpgradeFixture, AFailedCheckoutStopsAndReturns) {
    SetUpVersions();
    // An untracked file that "other" would overwrite makes its checkout fail.
    WriteText(repo + "/styles/Roofs.xml", "<mine/>\n");
    std::string otherHead = Git({"rev-parse", "other"});
    bool upgraded = true;
    EXPECT_FALSE(orv::UpgradeRepositorySchema(git, db, exploded, &upgraded));
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(Git({"rev-parse", "other"}), otherHead);
    EXPECT_EQ(Git({"symbolic-ref", "--short", "HEAD"}), "master\n");
    // The rows of "other" that the diff had brought in are gone again.
    EXPECT_EQ(Names(0), "1b 2b 300b ");
    EXPECT_EQ(Names(1), "1r1 ");
    EXPECT_EQ(ReadText(repo + "/styles/Roofs.xml"), "<mine/>\n");
}

// The diff to "other" breaks off (an object of the repository is missing) after the rows of
// Buildings were applied: the upgrade stops, takes those rows back, and nothing is committed.
TEST_F(UpgradeFixture, AFailedDiffStopsAndReturns) {
    SetUpVersions(true);
    const std::string heads = Git({"rev-parse", "master", "other"});
    const std::string blob = Git({"rev-parse", "other:exploded/Roads/0"}).substr(0, 40);
    ASSERT_TRUE(std::filesystem::remove(repo + "/.git/objects/" + blob.substr(0, 2) + "/" +
                                        blob.substr(2)));
    svtest::LogCapture log;
    bool upgraded = true;
    EXPECT_FALSE(orv::UpgradeRepositorySchema(git, db, exploded, &upgraded));
    EXPECT_FALSE(upgraded);
    // master was upgraded first and stays so; "other" is untouched.
    EXPECT_EQ(Lines(Git({"rev-parse", "master~1", "other"})), Lines(heads));
    EXPECT_EQ(Git({"symbolic-ref", "--short", "HEAD"}), "master\n");
    EXPECT_EQ(Names(0), "1b 2b 300b ");
    EXPECT_EQ(Names(1), "1r1 ");
    bool reported = false;
    for (const svtest::LogEntry& e : log.at(log4cplus::ERROR_LOG_LEVEL))
        reported =
            reported || e.message == "Failed to switch to branch during schema upgrade: other";
    EXPECT_TRUE(reported);
}

TEST_F(UpgradeFixture, AFailedCommitChangesNothing) {
    SetUpVersions();
    std::string heads = Git({"rev-parse", "master", "other"});
    WriteText(repo + "/.git/index.lock", "");
    bool upgraded = true;
    EXPECT_FALSE(orv::UpgradeRepositorySchema(git, db, exploded, &upgraded));
    std::filesystem::remove(repo + "/.git/index.lock");
    EXPECT_FALSE(upgraded);
    EXPECT_EQ(Git({"rev-parse", "master", "other"}), heads);
    EXPECT_EQ(Git({"symbolic-ref", "--short", "HEAD"}), "master\n");
    EXPECT_EQ(Names(0), "1b 2b 300b ");
}

} // namespace

} // namespace schema_upgrade_test
