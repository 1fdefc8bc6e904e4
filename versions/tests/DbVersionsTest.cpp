#include "ModelSupport.h"

#include "svversions/DbVersions.h"
#include "svversions/JsonSchema.h"

#include "svdata/CityObject.h"
#include "svdata/Database.h"

#include "featuredb/DatabaseDef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace db_versions_test {

using namespace testsupport;

namespace {

const ::testing::Environment* const kCommittedCity =
    ::testing::AddGlobalTestEnvironment(new CommittedSampleCityEnvironment({"VersionsFixture"}));

// The sample city open as a model, with its versions.
class VersionsFixture : public ::testing::Test {
protected:
    // Each case opens the model itself: as the sample city came, or with its first commit.
    void SetUp() override { orv::RegisterDatabaseVersions(); }
    void TearDown() override {
        versions.reset();
        if (model)
            model->Close();
    }
    void Reopen() {
        versions.reset();
        if (model)
            model->Close();
        model = std::make_shared<orv::Database>();
        ASSERT_TRUE(model->Open(city.wfile()));
        versions = model->Versions();
        ASSERT_TRUE(versions);
    }
    // The first commit is made once per test program and copied.
    void OpenCommitted() {
        versions.reset();
        if (model)
            model->Close();
        city.TakeCommitted();
        Reopen();
    }
    std::string Git(const std::vector<std::string>& args) { return GitOut(city.filesFolder, args); }
    std::string Branch() { return Git({"symbolic-ref", "--short", "HEAD"}); }
    // Ids of the journals of every class.
    std::string JournalRows() {
        std::string sql = "SELECT 0";
        for (const std::string& c : SampleCityClasses())
            sql += " + (SELECT count(*) FROM \"__journal_" + c + "\")";
        return Sqlite(city.file, {sql + ";"});
    }
    std::vector<std::int64_t> BuildingIds(int count) {
        orv::Building b(model);
        std::vector<std::int64_t> ids;
        EXPECT_TRUE(b.querySequential());
        while (static_cast<int>(ids.size()) < count && b.readNext())
            ids.push_back(b.getID());
        b.endQuery();
        return ids;
    }
    // Copies of a building, each in a bucket of its own (ids from 1000 on, 256 apart), written
    // behind the model's back as another program would.
    bool AddCopiesInBucketsOfTheirOwn(int count) {
        std::string sql = "CREATE TEMP TABLE c AS SELECT * FROM Buildings WHERE _ID = " +
                          std::to_string(BuildingIds(1)[0]) + ";";
        for (int k = 0; k < count; ++k)
            sql += "UPDATE c SET _ID = " + std::to_string(1000 + 256 * k) +
                   "; INSERT INTO Buildings SELECT * FROM c;";
        return testsupport::Run({"sqlite3", city.file, sql}, "") == 0;
    }
    std::vector<unsigned char> GeometryOf(std::int64_t id) {
        orv::Building b(model);
        EXPECT_TRUE(b.queryAndRead(id));
        std::vector<unsigned char> g = b.getGeometry();
        b.endQuery();
        return g;
    }
    void SetHeight(std::int64_t id, double height) {
        orv::Building b(model);
        b.setValue(orv::Building::_Height, height);
        EXPECT_EQ(b.update(id), 1);
    }
    std::int64_t AddBuilding(const wchar_t* name, const std::vector<unsigned char>& geometry) {
        orv::Building b(model);
        b.setValue(orv::DatabaseObject::_Name, name);
        b.setGeometry(geometry);
        std::int64_t id = 0;
        EXPECT_TRUE(b.insert(&id));
        return id;
    }
    void CommitFirst() { ASSERT_TRUE(versions->CommitChanges(false, L"Sample city")); }

    SampleCityCopy city;
    std::shared_ptr<orv::Database> model;
    std::shared_ptr<orv::DbVersions> versions;
};

void AddBox(double* extent, const std::vector<unsigned char>& fgf) {
    double box[4];
    fdo::FgfBoundingBox(fgf.data(), static_cast<int>(fgf.size()), box);
    extent[0] = std::min(extent[0], box[0]);
    extent[1] = std::min(extent[1], box[1]);
    extent[2] = std::max(extent[2], box[2]);
    extent[3] = std::max(extent[3], box[3]);
}

TEST_F(VersionsFixture, OneVersionsObjectPerOpenModelInItsFilesFolder) {
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(model->Versions(), versions);
    EXPECT_EQ(std::wstring(versions->RawGit()->BaseDir()), model->FilesPath());
    EXPECT_TRUE(std::filesystem::is_regular_file(city.filesFolder + "/.gitignore"));
    EXPECT_TRUE(std::filesystem::is_regular_file(city.filesFolder + "/exploded/schema"));
    // Nothing is committed before the first commit.
    EXPECT_NE(GitCode(city.filesFolder, {"rev-parse", "-q", "--verify", "HEAD"}), 0);

    std::weak_ptr<orv::DbVersions> first = versions;
    versions.reset();
    model->Close();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(model->Versions(), nullptr);
    Reopen();
    EXPECT_EQ(model->Versions(), versions);

    // Without a factory the model keeps no versions.
    versions.reset();
    model->Close();
    orv::Database::SetVersionsFactory(nullptr);
    ASSERT_TRUE(model->Open(city.wfile()));
    EXPECT_EQ(model->Versions(), nullptr);
    orv::RegisterDatabaseVersions();
    versions = model->Versions();
    ASSERT_NE(versions, nullptr);
    orv::RegisterDatabaseVersions();
    EXPECT_EQ(model->Versions(), versions);
}

TEST_F(VersionsFixture, CommitEditAndSwitchBackAndForthKeepEachVersionsState) {
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_TRUE(versions->IsDirty());
    CommitFirst();
    EXPECT_FALSE(versions->IsDirty());
    EXPECT_EQ(JournalRows(), "0\n");
    EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}), "1\n");
    const std::string master = city.Dump();
    EXPECT_GT(master.size(), 100000u);

    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    std::vector<std::wstring> names;
    std::wstring current;
    ASSERT_TRUE(versions->ListVersions(names, current));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"master", L"proposal"}));
    EXPECT_EQ(current, L"master");
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    EXPECT_EQ(Branch(), "proposal\n");
    EXPECT_EQ(city.Dump(), master);

    const std::vector<std::int64_t> ids = BuildingIds(300);
    ASSERT_EQ(ids.size(), 300u);
    const std::int64_t changed = ids[3], removed = ids[290];
    double expected[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    AddBox(expected, GeometryOf(changed));
    AddBox(expected, GeometryOf(removed));
    const std::vector<unsigned char> hall = Square(500300, 5400200, 25);
    AddBox(expected, hall);
    SetHeight(changed, 99.5);
    orv::Building(model).remove(removed);
    const std::int64_t added = AddBuilding(L"New hall", hall);
    EXPECT_TRUE(versions->IsDirty());

    // A model with uncommitted edits does not switch.
    EXPECT_FALSE(versions->SwitchVersion(L"master", nullptr));
    EXPECT_EQ(Branch(), "proposal\n");
    const std::string edited = city.Dump();
    EXPECT_NE(edited, master);

    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));
    EXPECT_FALSE(versions->IsDirty());
    EXPECT_EQ(JournalRows(), "0\n");
    EXPECT_EQ(city.Dump(), edited);
    // Only the buckets of the three features were written.
    std::string expectedFiles;
    for (std::int64_t bucket : std::set<std::int64_t>{changed / 256, removed / 256, added / 256})
        expectedFiles += "exploded/Buildings/" + std::to_string(bucket) + "\n";
    EXPECT_EQ(Git({"diff", "--name-only", "HEAD~1", "HEAD"}), expectedFiles);
    // Nothing changed: no commit.
    ASSERT_TRUE(versions->CommitChanges(false, L"Nothing"));
    EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}), "2\n");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        orv::DiffStat stat;
        ASSERT_TRUE(versions->SwitchVersion(L"master", &stat));
        EXPECT_EQ(Branch(), "master\n");
        EXPECT_EQ(city.Dump(), master);
        EXPECT_FALSE(versions->IsDirty());
        EXPECT_EQ(stat.Classes(), (std::vector<std::wstring>{L"Buildings"}));
        EXPECT_TRUE(stat.StyleCatalogs().empty());
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(stat.GetExtent()[k], expected[k]) << k;

        ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
        EXPECT_EQ(city.Dump(), edited);
        EXPECT_EQ(JournalRows(), "0\n");
        orv::Building check(model);
        ASSERT_TRUE(check.queryAndRead(changed));
        EXPECT_EQ(check.getDoubleValue(orv::Building::_Height), 99.5);
    }
    // A switch to the current version changes nothing.
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    EXPECT_EQ(city.Dump(), edited);
}

TEST_F(VersionsFixture, AFailedCheckoutLeavesTheDatabaseUnchanged) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::string master = city.Dump();
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    const std::vector<std::int64_t> ids = BuildingIds(2);
    SetHeight(ids[0], 7);
    orv::Building(model).remove(ids[1]);
    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));

    EXPECT_FALSE(versions->SwitchVersion(L"no-such-version", nullptr));
    EXPECT_FALSE(versions->SwitchVersion(L"-f", nullptr));
    EXPECT_EQ(Branch(), "master\n");
    EXPECT_EQ(city.Dump(), master);

    WriteText(city.filesFolder + "/.git/index.lock", "");
    EXPECT_FALSE(versions->SwitchVersion(L"proposal", nullptr));
    EXPECT_EQ(Branch(), "master\n");
    EXPECT_EQ(city.Dump(), master);
    EXPECT_EQ(JournalRows(), "0\n");
    std::filesystem::remove(city.filesFolder + "/.git/index.lock");
    EXPECT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    EXPECT_NE(city.Dump(), master);
}

TEST_F(VersionsFixture, AnEditedExportedFileStopsTheSwitchAfterItsDifferenceWasRead) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::string master = city.Dump();
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    const std::vector<std::int64_t> ids = BuildingIds(2);
    SetHeight(ids[0], 7);
    orv::Building(model).remove(ids[1]);
    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));
    const std::string proposal = city.Dump();
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
    ASSERT_EQ(city.Dump(), master);

    // The journals are empty: only the status run of the exported files sees the edit, and
    // its answer comes after the difference was written into the open transaction.
    const std::string bucket =
        city.filesFolder + "/exploded/Buildings/" + std::to_string(ids[0] / 256);
    WriteText(bucket, "edited by hand\n");
    orv::DiffStat stat;
    EXPECT_FALSE(versions->SwitchVersion(L"proposal", &stat));
    EXPECT_EQ(Branch(), "master\n");
    EXPECT_EQ(city.Dump(), master);
    EXPECT_EQ(JournalRows(), "0\n");
    EXPECT_TRUE(stat.Classes().empty());
    EXPECT_EQ(stat.GetExtent()[0], DBL_MAX);

    Git({"checkout", "--", "exploded"});
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", &stat));
    EXPECT_EQ(Branch(), "proposal\n");
    EXPECT_EQ(city.Dump(), proposal);
    EXPECT_EQ(stat.Classes(), (std::vector<std::wstring>{L"Buildings"}));
    EXPECT_LT(stat.GetExtent()[0], DBL_MAX);
}

TEST_F(VersionsFixture, ARowTheDatabaseRefusesUndoesTheWorkTreeSwitchedMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::string master = city.Dump();
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    const std::vector<std::int64_t> ids = BuildingIds(2);
    SetHeight(ids[0], 7);
    SetHeight(ids[1], 8);
    ASSERT_TRUE(versions->CommitChanges(false, L"Heights"));
    const std::string proposal = city.Dump();
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));

    // A trigger of another program refuses the rows of the other version: the work tree,
    // already switching while the rows are written, goes back to the version the model keeps.
    const std::string refuse = "CREATE TRIGGER refuse_heights BEFORE UPDATE ON Buildings "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    ASSERT_EQ(testsupport::Run({"sqlite3", city.file, refuse}, ""), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(versions->SwitchVersion(L"proposal", nullptr));
        EXPECT_EQ(Branch(), "master\n");
        EXPECT_EQ(Git({"status", "--porcelain"}), "");
        EXPECT_EQ(city.Dump(), master);
        EXPECT_EQ(JournalRows(), "0\n");
    }

    ASSERT_EQ(testsupport::Run({"sqlite3", city.file, "DROP TRIGGER refuse_heights;"}, ""), 0);
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    EXPECT_EQ(Branch(), "proposal\n");
    EXPECT_EQ(Git({"status", "--porcelain"}), "");
    EXPECT_EQ(city.Dump(), proposal);
}

TEST_F(VersionsFixture, VersionNamesListsAndSchemas) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    for (const wchar_t* bad : {L"a..b", L"bad\\name", L"-x", L"", L"tail.lock", L"sp ace"})
        EXPECT_FALSE(versions->CreateVersion(bad)) << fdo::ToUtf8(bad);
    EXPECT_FALSE(versions->CheckVersionName(L"a..b"));
    EXPECT_TRUE(versions->CheckVersionName(L"feature/new-roads"));
    ASSERT_TRUE(versions->CreateVersion(L"feature/new-roads"));
    EXPECT_EQ(Git({"branch", "--format=%(refname:short)"}), "feature/new-roads\nmaster\n");

    fdo::DatabaseDef schema;
    EXPECT_FALSE(versions->GetSpecificSchema(L"feature/new-roads", schema, false));
    EXPECT_EQ(schema.Count(), 0);
    ASSERT_TRUE(versions->GetSpecificSchema(L"feature/new-roads", schema, true));
    ASSERT_NE(schema[L"Buildings"], nullptr);
    EXPECT_EQ(schema.Count(), versions->Schema()->Count() - 16);

    // Uncommitted edits are not carried from version to version by an upgrade either.
    SetHeight(BuildingIds(1)[0], 1);
    bool upgraded = true;
    EXPECT_FALSE(versions->ApplySchemaChange(&upgraded));
    EXPECT_FALSE(upgraded);

    EXPECT_TRUE(versions->DeleteVersion(L"feature/new-roads"));
    EXPECT_EQ(Git({"branch", "--format=%(refname:short)"}), "master\n");
    EXPECT_FALSE(versions->DeleteVersion(L"feature/new-roads"));
}

// Another connection changes a feature while a commit exports it. The bucket file is a pipe
// here, so that the export waits, with the ids read, until the test has let the other change
// go: that change then waits for the commit and is journalled anew, and the next commit
// records it. The change starts once the model's write lock is seen taken (or after ten
// seconds, should it never be), and the export goes on once that change is made or has
// waited a second for the lock, so the order does not hang on the machine's speed.
TEST_F(VersionsFixture, AChangeMadeWhileACommitExportsIsRecordedByTheNextCommit) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::int64_t id = BuildingIds(1)[0];
    auto rename = [&](const wchar_t* name) {
        orv::Building b(model);
        b.setValue(orv::DatabaseObject::_Name, name);
        EXPECT_EQ(b.update(id), 1);
    };
    rename(L"exported");
    const std::string bucket = city.filesFolder + "/exploded/Buildings/" + std::to_string(id / 256);
    ASSERT_TRUE(std::filesystem::remove(bucket));
    ASSERT_EQ(mkfifo(bucket.c_str(), 0600), 0);

    // The sqlite3 tool cannot take the write lock while another connection holds it.
    auto writeLocked = [&] {
        return testsupport::Run({"sqlite3", "-batch", city.file, "BEGIN IMMEDIATE;", "ROLLBACK;"},
                                "") != 0;
    };
    std::atomic<bool> renaming{false}, renamed{false};
    std::thread other([&] {
        {
            // This thread's connection is made before the commit starts.
            orv::Building b(model);
            EXPECT_TRUE(b.queryAndRead(id));
            b.endQuery();
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!writeLocked() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        renaming = true;
        rename(L"late");
        renamed = true;
    });
    std::string exported;
    std::thread drain([&] {
        while (!renaming)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The export goes on once the change is made, or has waited a while for the lock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!renamed && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int fd = open(bucket.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
            exported.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0)
            close(fd);
    });
    // git takes no pipe: this commit stops after the export.
    EXPECT_FALSE(versions->CommitChanges(false, L"Exported"));
    other.join();
    drain.join();
    EXPECT_NE(exported.find("\"exported\""), std::string::npos);
    ASSERT_TRUE(std::filesystem::remove(bucket));
    WriteText(bucket, exported);

    ASSERT_TRUE(versions->CommitChanges(false, L"Late"));
    EXPECT_FALSE(versions->IsDirty());
    const std::string committed =
        Git({"show", "HEAD:exploded/Buildings/" + std::to_string(id / 256)});
    EXPECT_NE(committed.find("\"late\""), std::string::npos);
    EXPECT_EQ(committed.find("\"exported\""), std::string::npos);
}

// The model stamps every change, and a switch brings each version's rows with their own
// stamps, none included (a row committed before the model stamped).
TEST_F(VersionsFixture, SwitchesKeepEachVersionsModificationTimes) {
    ASSERT_NO_FATAL_FAILURE(Reopen());
    const std::vector<std::int64_t> ids = BuildingIds(2);
    const std::string none = std::to_string(ids[0]), old = std::to_string(ids[1]);
    ASSERT_EQ(
        testsupport::Run({"sqlite3", city.file,
                          "UPDATE Buildings SET _ModifiedDateTime = NULL WHERE _ID = " + none +
                              "; UPDATE Buildings SET _ModifiedDateTime = "
                              "'2001-02-03 04:05:06' WHERE _ID = " +
                              old + ";"},
                         ""),
        0);
    CommitFirst();
    const std::string stamps =
        "SELECT _ID, quote(_ModifiedDateTime) FROM Buildings WHERE _ID IN (" + none + ", " + old +
        ") ORDER BY _ID;";
    const std::string master = Sqlite(city.file, {stamps});
    EXPECT_EQ(master, none + "|NULL\n" + old + "|'2001-02-03 04:05:06'\n");
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    SetHeight(ids[0], 5);
    SetHeight(ids[1], 6);
    const std::string proposal = Sqlite(city.file, {stamps});
    EXPECT_EQ(proposal.find("NULL"), std::string::npos);
    EXPECT_EQ(proposal.find("2001"), std::string::npos);
    ASSERT_TRUE(versions->CommitChanges(false, L"Heights"));

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
        EXPECT_EQ(Sqlite(city.file, {stamps}), master);
        ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
        EXPECT_EQ(Sqlite(city.file, {stamps}), proposal);
    }
    // The database holds exactly what the version holds.
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
    const std::string head = Git({"rev-parse", "HEAD"}).substr(0, 40);
    ASSERT_TRUE(versions->CommitChanges(true, L"Everything"));
    EXPECT_EQ(Git({"diff", "--name-only", head, "HEAD", "--", "exploded/Buildings"}), "");
    EXPECT_EQ(Git({"status", "--porcelain"}), "");
}

// A switch writes the other version's rows with the change triggers taken off: they come
// back unchanged, every changed column is written (a value the other version lacks becomes
// null), the spatial index follows moved geometry, and the next edit is journalled again.
TEST_F(VersionsFixture, ASwitchPutsBackTheTriggersAndWritesEveryChangedColumn) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::string triggersSql =
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name;";
    const std::string triggers = Sqlite(city.file, {triggersSql});
    ASSERT_NE(triggers.find("__journal_Buildings"), std::string::npos);
    ASSERT_NE(triggers.find("_stamp_update"), std::string::npos);
    // Every index's rows, read by one sqlite3 run for all of them.
    auto spatialIndexes = [&] {
        std::vector<std::string> selects;
        for (const std::string& name :
             Lines(Sqlite(city.file, {"SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                      "sql LIKE 'CREATE VIRTUAL TABLE%rtree%' ORDER BY name;"})))
            selects.push_back("SELECT * FROM \"" + name + "\" ORDER BY 1;");
        return selects.empty() ? std::string() : Sqlite(city.file, selects);
    };
    const std::string indexes = spatialIndexes();
    ASSERT_FALSE(indexes.empty());
    const std::string master = city.Dump();

    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    const std::vector<std::int64_t> ids = BuildingIds(3);
    ASSERT_EQ(ids.size(), 3u);
    {
        orv::Building b(model);
        b.setValue(orv::DatabaseObject::_Name, L"Renamed");
        b.setGeometry(Square(500900, 5400900, 12));
        EXPECT_EQ(b.update(ids[0]), 1);
    }
    ASSERT_EQ(testsupport::Run(
                  {"sqlite3", city.file,
                   "UPDATE Buildings SET _Name = NULL WHERE _ID = " + std::to_string(ids[1]) + ";"},
                  ""),
              0);
    SetHeight(ids[2], 42.25);
    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));
    const std::string proposal = city.Dump();
    const std::string proposalIndexes = spatialIndexes();
    EXPECT_NE(proposalIndexes, indexes);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
        EXPECT_EQ(city.Dump(), master);
        EXPECT_EQ(spatialIndexes(), indexes);
        EXPECT_EQ(Sqlite(city.file, {triggersSql}), triggers);
        EXPECT_EQ(JournalRows(), "0\n");
        ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
        EXPECT_EQ(city.Dump(), proposal);
        EXPECT_EQ(spatialIndexes(), proposalIndexes);
        EXPECT_EQ(Sqlite(city.file, {triggersSql}), triggers);
        EXPECT_EQ(JournalRows(), "0\n");
    }
    // The triggers work again: an edit is journalled and stamped.
    SetHeight(ids[1], 3.5);
    EXPECT_EQ(JournalRows(), "1\n");
    EXPECT_TRUE(versions->IsDirty());
    EXPECT_EQ(
        Sqlite(city.file, {"SELECT _ModifiedDateTime IS NOT NULL FROM Buildings WHERE _ID = " +
                           std::to_string(ids[1]) + ";"}),
        "1\n");
}

// A row whose text holds JSON's own marks (quotes, brackets, commas, backslashes) and whose
// other columns change: the switch takes each version as it is, with or without statistics.
TEST_F(VersionsFixture, ASwitchReadsRowsWhoseTextsHoldJsonMarks) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::vector<std::int64_t> ids = BuildingIds(2);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    {
        orv::Building b(model);
        b.setValue(orv::DatabaseObject::_Name, L"Quote \" ],[ {\"a\":1} \\ \u00e9\U0001D11E,");
        EXPECT_EQ(b.update(ids[0]), 1);
    }
    ASSERT_TRUE(versions->CommitChanges(false, L"Marks"));
    const std::string marks = city.Dump();
    ASSERT_TRUE(versions->CreateVersion(L"marks"));
    SetHeight(ids[0], 77.5);
    SetHeight(ids[1], 12.25);
    ASSERT_TRUE(versions->CommitChanges(false, L"Heights"));
    const std::string heights = city.Dump();
    ASSERT_NE(heights, marks);
    orv::DiffStat statistics;
    for (orv::DiffStat* stat : {static_cast<orv::DiffStat*>(nullptr), &statistics}) {
        SCOPED_TRACE(stat ? "with statistics" : "without");
        ASSERT_TRUE(versions->SwitchVersion(L"marks", stat));
        EXPECT_EQ(city.Dump(), marks);
        EXPECT_EQ(JournalRows(), "0\n");
        ASSERT_TRUE(versions->SwitchVersion(L"proposal", stat));
        EXPECT_EQ(city.Dump(), heights);
        EXPECT_EQ(JournalRows(), "0\n");
    }
}

// Revision syntax is no version name: ":/Sample" would name the first commit by its message.
TEST_F(VersionsFixture, RevisionSyntaxReachesNoVersionOperation) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    SetHeight(BuildingIds(1)[0], 42);
    ASSERT_TRUE(versions->CommitChanges(false, L"Edit"));
    const std::string head = Git({"rev-parse", "HEAD"});
    const std::string dump = city.Dump();
    const std::string first = Git({"rev-parse", "master"}).substr(0, 40);
    for (const std::string& name : {std::string(":/Sample"), std::string("proposal~1"),
                                    std::string("@{-1}"), first, std::string("HEAD")}) {
        SCOPED_TRACE(name);
        const std::wstring w = fdo::FromUtf8(name.c_str());
        EXPECT_FALSE(versions->SwitchVersion(w.c_str(), nullptr));
        EXPECT_EQ(versions->MergeVersions(w.c_str(), nullptr, false), 1);
        fdo::DatabaseDef schema;
        EXPECT_FALSE(versions->GetSpecificSchema(w.c_str(), schema, true));
        EXPECT_EQ(Branch(), "proposal\n");
        EXPECT_EQ(Git({"rev-parse", "HEAD"}), head);
        EXPECT_EQ(city.Dump(), dump);
    }
    EXPECT_FALSE(versions->CreateVersion(L":/Sample"));
    EXPECT_FALSE(versions->IsDirty());
}

TEST_F(VersionsFixture, CommittingEverythingRewritesEveryBucketAndKeepsTheJournal) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::string head = Git({"rev-parse", "HEAD"});
    std::filesystem::remove(city.filesFolder + "/exploded/Buildings/0");
    SetHeight(BuildingIds(1)[0], 12.25);
    ASSERT_TRUE(versions->CommitChanges(true, L"Everything"));
    EXPECT_TRUE(versions->IsDirty());
    EXPECT_NE(JournalRows(), "0\n");
    // The bucket is back, with the change; the side tables are there too.
    EXPECT_EQ(Git({"diff", "--name-only", "HEAD~1", "HEAD", "--", "exploded/Buildings"}),
              "exploded/Buildings/0\n");
    EXPECT_TRUE(std::filesystem::exists(city.filesFolder + "/exploded/svdata_classes/0"));
    ASSERT_TRUE(versions->CommitChanges(false, L"Journal"));
    EXPECT_FALSE(versions->IsDirty());
    EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}), "2\n");
}

// Enough new buckets for git to stage them while the export still writes: the commit holds
// the tree plain git makes of the same files, and nothing is left staged or changed.
TEST_F(VersionsFixture, ACommitOfManyBucketsHoldsWhatGitMakesOfTheFiles) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    ASSERT_TRUE(AddCopiesInBucketsOfTheirOwn(24));
    ASSERT_TRUE(versions->CommitChanges(false, L"Many"));
    EXPECT_EQ(Git({"status", "--porcelain"}), "");
    EXPECT_EQ(
        Lines(Git({"diff", "--name-only", "HEAD~1", "HEAD", "--", "exploded/Buildings"})).size(),
        24u);

    TempDir peer;
    for (const auto& entry : std::filesystem::directory_iterator(city.filesFolder))
        if (entry.path().filename() != ".git")
            std::filesystem::copy(entry.path(),
                                  peer.path() + "/" + entry.path().filename().string(),
                                  std::filesystem::copy_options::recursive);
    ASSERT_EQ(GitCode(peer.path(), {"init", "-q"}), 0);
    ASSERT_EQ(GitCode(peer.path(), {"-c", "core.autocrlf=false", "add", "-A"}), 0);
    EXPECT_EQ(GitOut(peer.path(), {"write-tree"}), Git({"rev-parse", "HEAD^{tree}"}));
}

// The buckets git staged while the export wrote them are older than the index to the second,
// so the add and the commit that follow take them as unchanged by their times and read none
// of them again; a bucket rewritten right after the commit, at its size, is still changed.
TEST_F(VersionsFixture, BucketsStagedWhileWrittenAreNotReadAgainYetALaterRewriteCounts) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    ASSERT_TRUE(AddCopiesInBucketsOfTheirOwn(24));
    ASSERT_TRUE(versions->CommitChanges(false, L"Many"));
    struct stat index;
    ASSERT_EQ(stat((city.filesFolder + "/.git/index").c_str(), &index), 0);
    const std::vector<std::string> buckets =
        Lines(Git({"diff", "--name-only", "HEAD~1", "HEAD", "--", "exploded/Buildings"}));
    ASSERT_EQ(buckets.size(), 24u);
    for (const std::string& name : buckets) {
        struct stat file;
        ASSERT_EQ(stat((city.filesFolder + "/" + name).c_str(), &file), 0);
        EXPECT_LT(file.st_mtim.tv_sec, index.st_mtim.tv_sec) << name;
    }
    EXPECT_EQ(Git({"status", "--porcelain"}), "");

    const std::string path = city.filesFolder + "/" + buckets.back();
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(text.size(), 2u);
    char& c = text[text.size() / 2];
    c = c == 'x' ? 'y' : 'x';
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    EXPECT_EQ(Git({"status", "--porcelain"}), " M " + buckets.back() + "\n");
}

// Buckets rewritten at their size by a commit in the same second as the commit that staged
// them last (a height of "10.0" becoming "60.0" right after the first commit) are in the
// second commit: the times git recorded for them do not hide the change.
TEST_F(VersionsFixture, BucketsRewrittenAtTheirSizeInTheSecondOfTheirLastCommitAreCommitted) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    ASSERT_TRUE(AddCopiesInBucketsOfTheirOwn(24));
    const std::string copies = "_ID >= 1000 AND (_ID - 1000) % 256 = 0";
    auto name = [&](const char* value) {
        return testsupport::Run({"sqlite3", city.file,
                                 "UPDATE Buildings SET _Name = '" + std::string(value) +
                                     "' WHERE " + copies + ";"},
                                "") == 0;
    };
    auto second = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now;
    };
    // Both commits in one second; a slow machine may need another try.
    const char* names[] = {"Aaaa", "Bbbb", "Cccc", "Dddd", "Eeee", "Ffff", "Gggg"};
    bool oneSecond = false;
    for (int attempt = 0; attempt < 3 && !oneSecond; ++attempt) {
        ASSERT_TRUE(name(names[2 * attempt]));
        const timespec start = second();
        std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000L - start.tv_nsec));
        const std::time_t first = second().tv_sec;
        ASSERT_TRUE(versions->CommitChanges(false, L"Named"));
        ASSERT_TRUE(name(names[2 * attempt + 1]));
        ASSERT_TRUE(versions->CommitChanges(false, L"Renamed"));
        oneSecond = second().tv_sec == first;
        EXPECT_EQ(Git({"status", "--porcelain"}), "");
        EXPECT_EQ(Lines(Git({"diff", "--name-only", "HEAD~1", "HEAD", "--", "exploded/Buildings"}))
                      .size(),
                  24u)
            << "attempt " << attempt;
        EXPECT_EQ(JournalRows(), "0\n");
    }
    if (!oneSecond)
        GTEST_SKIP() << "no two commits within one second on this machine";
}

// A table folder the ignore rules name is never versioned by the add; the staging while the
// export writes must leave it out as well, however many of its files there are.
TEST_F(VersionsFixture, ManyBucketsOfAnIgnoredTableStayOutOfTheCommit) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    const std::string tracked = Git({"ls-tree", "-r", "--name-only", "HEAD"});
    {
        std::ofstream exclude(city.filesFolder + "/.git/info/exclude", std::ios::app);
        exclude << "exploded/Buildings/\n";
    }
    ASSERT_TRUE(AddCopiesInBucketsOfTheirOwn(24));
    ASSERT_TRUE(versions->CommitChanges(false, L"Many"));
    EXPECT_EQ(Git({"ls-tree", "-r", "--name-only", "HEAD"}), tracked);
    EXPECT_EQ(Git({"status", "--porcelain"}), "");
}

TEST_F(VersionsFixture, AnAddedColumnIsUpgradedOnEveryVersion) {
    ASSERT_NO_FATAL_FAILURE(OpenCommitted());
    ASSERT_TRUE(versions->CreateVersion(L"proposal"));
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    SetHeight(BuildingIds(1)[0], 3);
    ASSERT_TRUE(versions->CommitChanges(false, L"Edit"));
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
    const std::vector<std::string> classes = ModelClasses(city.file);
    std::vector<std::string> others;
    for (const std::string& c : classes)
        if (c != "Buildings")
            others.push_back(c);
    const std::string otherTables = DumpTables(city.file, others);

    versions.reset();
    model->Close();
    ASSERT_EQ(
        testsupport::Run(
            {"sqlite3", city.file, "ALTER TABLE Buildings ADD COLUMN \"_Condition\" TEXT;"}, ""),
        0);
    Reopen();
    EXPECT_FALSE(versions->IsDirty());
    bool upgraded = false;
    ASSERT_TRUE(versions->ApplySchemaChange(&upgraded));
    EXPECT_TRUE(upgraded);
    for (const char* version : {"master", "proposal"}) {
        SCOPED_TRACE(version);
        const std::string v = version;
        EXPECT_EQ(Git({"log", "-1", "--format=%s", v}), "Apply database schema modification.\n");
        EXPECT_EQ(Git({"diff", "--name-only", v + "~1", v}),
                  "exploded/Buildings/0\nexploded/Buildings/1\nexploded/schema\n");
        EXPECT_NE(Git({"show", v + ":exploded/schema"}).find("_Condition"), std::string::npos);
    }
    EXPECT_EQ(Branch(), "master\n");
    EXPECT_FALSE(versions->IsDirty());
    EXPECT_EQ(DumpTables(city.file, others), otherTables);
    upgraded = true;
    ASSERT_TRUE(versions->ApplySchemaChange(&upgraded));
    EXPECT_FALSE(upgraded);
    // The proposal still carries its edit, in the new layout.
    ASSERT_TRUE(versions->SwitchVersion(L"proposal", nullptr));
    orv::Building check(model);
    ASSERT_TRUE(check.queryAndRead(BuildingIds(1)[0]));
    EXPECT_EQ(check.getDoubleValue(orv::Building::_Height), 3);
}

} // namespace

} // namespace db_versions_test
