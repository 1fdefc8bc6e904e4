#include "ModelSupport.h"

#include "svtest/LogCapture.h"

#include "svversions/DbVersions.h"
#include "svversions/resurrect.h"

#include "svdata/CityObject.h"
#include "svdata/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace merge_test {

using namespace testsupport;

namespace {

const ::testing::Environment* const kCommittedCity = ::testing::AddGlobalTestEnvironment(
    new CommittedSampleCityEnvironment({"MergeFixture", "MergeOfACloneTest"}));

// The sample city with a first commit and a second version "other".
class MergeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        orv::RegisterDatabaseVersions();
        model = std::make_shared<orv::Database>();
        ASSERT_TRUE(model->Open(city.wfile()));
        versions = model->Versions();
        ASSERT_TRUE(versions);
        ASSERT_TRUE(versions->CreateVersion(L"other"));
        orv::Building b(model);
        ASSERT_TRUE(b.querySequential());
        while (ids.size() < 10 && b.readNext())
            ids.push_back(b.getID());
    }
    void TearDown() override {
        versions.reset();
        model->Close();
    }
    std::string Git(const std::vector<std::string>& args) { return GitOut(city.filesFolder, args); }
    void Rename(const std::wstring& cls, std::int64_t id, const wchar_t* name) {
        orv::CityObject o(model, cls);
        o.setValue(orv::DatabaseObject::_Name, name);
        EXPECT_EQ(o.update(id), 1);
    }
    std::int64_t Add(const wchar_t* name, double x) {
        orv::Building b(model);
        b.setValue(orv::DatabaseObject::_Name, name);
        b.setGeometry(Square(x, 5400100, 10));
        std::int64_t id = 0;
        EXPECT_TRUE(b.insert(&id));
        return id;
    }
    std::wstring NameOf(const std::wstring& cls, std::int64_t id) {
        orv::CityObject o(model, cls);
        return o.queryAndRead(id) ? o.getStringValue(orv::DatabaseObject::_Name) : L"<none>";
    }
    std::int64_t IdOf(const wchar_t* name) {
        return std::stoll(Sqlite(
            city.file, {"SELECT _ID FROM Buildings WHERE _Name = '" + fdo::ToUtf8(name) + "';"}));
    }
    void Commit(const wchar_t* message) { ASSERT_TRUE(versions->CommitChanges(false, message)); }
    void Switch(const wchar_t* name) { ASSERT_TRUE(versions->SwitchVersion(name, nullptr)); }
    // The repository holds exactly what the database holds: exporting every row again
    // changes no file of a versioned table, and no file carries a conflict marker.
    void ExpectRepositoryMatchesDatabase() {
        const std::string head = Lines(Git({"rev-parse", "HEAD"}))[0];
        ASSERT_TRUE(versions->CommitChanges(true, L"Everything"));
        // Only the side tables, which journal commits never carry, may come in.
        for (const std::string& path : Lines(Git({"diff", "--name-only", head, "HEAD"})))
            EXPECT_EQ(path.rfind("exploded/svdata_", 0), 0u) << path;
        EXPECT_EQ(Git({"status", "--porcelain"}), "");
        EXPECT_EQ(Git({"grep", "-l", "-e", "<<<<<<<", "-e", ">>>>>>>", "HEAD"}), "");
    }

    // The first commit is made once per test program and copied.
    SampleCityCopy city{true};
    std::shared_ptr<orv::Database> model;
    std::shared_ptr<orv::DbVersions> versions;
    std::vector<std::int64_t> ids;
};

TEST_F(MergeFixture, ConflictsKeepTheCurrentVersionsRowsAndAddTheOthersNewFeatures) {
    const std::int64_t changedBoth = ids[3], deletedThere = ids[4];
    const std::wstring keptName = NameOf(L"Buildings", deletedThere);
    Rename(L"Buildings", changedBoth, L"mine");
    const std::int64_t mineNew = Add(L"m-new", 500100);
    Commit(L"Mine");

    Switch(L"other");
    Rename(L"Buildings", changedBoth, L"theirs");
    orv::Building(model).remove(deletedThere);
    const std::int64_t t1 = Add(L"t1", 500200);
    const std::int64_t t2 = Add(L"t2", 500300);
    ASSERT_LT(t1, t2);
    Rename(L"Roads", 5, L"Other Street");
    // Away from the conflict, in the same bucket file: merged cleanly by git.
    Rename(L"Buildings", ids[9], L"far away");
    Commit(L"Theirs");
    Switch(L"master");

    svtest::LogCapture log;
    orv::DiffStat stat;
    ASSERT_EQ(versions->MergeVersions(L"other", &stat, false), 0);

    std::vector<std::string> warnings;
    for (const svtest::LogEntry& e : log.at(log4cplus::WARN_LOG_LEVEL))
        if (e.message.rfind("MERGE CONFLICT", 0) == 0)
            warnings.push_back(e.message);
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "MERGE CONFLICT -- ignoring deletion of feature " +
                                std::to_string(deletedThere) + " from class Buildings",
                            "MERGE CONFLICT -- ignoring modification to feature " +
                                std::to_string(changedBoth) + " from class Buildings"}));
    EXPECT_TRUE(log.at(log4cplus::ERROR_LOG_LEVEL).empty());

    // The current version's rows stay; the other's new features came in with new ids.
    EXPECT_EQ(NameOf(L"Buildings", changedBoth), L"mine");
    EXPECT_EQ(NameOf(L"Buildings", deletedThere), keptName);
    EXPECT_EQ(NameOf(L"Buildings", mineNew), L"m-new");
    const std::int64_t newT1 = IdOf(L"t1"), newT2 = IdOf(L"t2");
    EXPECT_GT(newT1, t2);
    EXPECT_GT(newT2, t2);
    EXPECT_NE(newT1, newT2);
    // The cleanly merged changes, of another class and beside the conflict.
    EXPECT_EQ(NameOf(L"Roads", 5), L"Other Street");
    EXPECT_EQ(NameOf(L"Buildings", ids[9]), L"far away");
    EXPECT_NE(std::find(stat.Classes().begin(), stat.Classes().end(), L"Roads"),
              stat.Classes().end());

    EXPECT_EQ(Git({"log", "-1", "--format=%s %p", "HEAD"}).rfind("Committing merge other ", 0), 0u);
    EXPECT_EQ(Lines(Git({"log", "-1", "--format=%P", "HEAD"}))[0].size(), 81u);
    EXPECT_FALSE(versions->IsDirty());
    ExpectRepositoryMatchesDatabase();
}

TEST_F(MergeFixture, AMergeWithoutConflictsTakesTheOtherVersionsChanges) {
    Rename(L"Buildings", ids[0], L"mine");
    Commit(L"Mine");
    Switch(L"other");
    Rename(L"Roads", 7, L"Theirs Road");
    orv::Building(model).remove(ids[9]);
    Commit(L"Theirs");
    Switch(L"master");

    svtest::LogCapture log;
    ASSERT_EQ(versions->MergeVersions(L"other", nullptr, false), 0);
    for (const svtest::LogEntry& e : log.at(log4cplus::WARN_LOG_LEVEL))
        EXPECT_EQ(e.message.find("MERGE CONFLICT"), std::string::npos) << e.message;
    EXPECT_EQ(NameOf(L"Buildings", ids[0]), L"mine");
    EXPECT_EQ(NameOf(L"Roads", 7), L"Theirs Road");
    EXPECT_EQ(NameOf(L"Buildings", ids[9]), L"<none>");
    EXPECT_EQ(Lines(Git({"log", "-1", "--format=%P", "HEAD"}))[0].size(), 81u);
    ExpectRepositoryMatchesDatabase();

    // Merging again: already up to date, nothing happens.
    const std::string head = Git({"rev-parse", "HEAD"});
    EXPECT_EQ(versions->MergeVersions(L"other", nullptr, false), 0);
    EXPECT_EQ(Git({"rev-parse", "HEAD"}), head);
}

// The journal kept: the ids that applying the cleanly merged files journalled stay, and the
// merge commit writes their buckets anew from the database, which holds the merged rows.
TEST_F(MergeFixture, AMergeKeepingTheJournalRewritesTheMergedBuckets) {
    const std::int64_t changedBoth = ids[2];
    Rename(L"Buildings", changedBoth, L"mine");
    Rename(L"Roads", 3, L"Mine Road");
    Commit(L"Mine");
    Switch(L"other");
    Rename(L"Buildings", changedBoth, L"theirs");
    Rename(L"Roads", 7, L"Theirs Road");
    orv::Building(model).remove(ids[8]);
    Commit(L"Theirs");
    Switch(L"master");

    orv::DiffStat stat;
    ASSERT_EQ(versions->MergeVersions(L"other", &stat, true), 0);
    EXPECT_EQ(NameOf(L"Buildings", changedBoth), L"mine");
    EXPECT_EQ(NameOf(L"Roads", 3), L"Mine Road");
    EXPECT_EQ(NameOf(L"Roads", 7), L"Theirs Road");
    EXPECT_EQ(NameOf(L"Buildings", ids[8]), L"<none>");
    EXPECT_EQ(Lines(Git({"log", "-1", "--format=%P", "HEAD"}))[0].size(), 81u);
    // Nothing is left journalled or unexported.
    EXPECT_FALSE(versions->IsDirty());
    EXPECT_NE(Git({"show", "HEAD:exploded/Roads/0"}).find("\"Theirs Road\""), std::string::npos);
    ExpectRepositoryMatchesDatabase();
}

TEST_F(MergeFixture, AMergeThatCannotStartFails) {
    const std::string head = Git({"rev-parse", "HEAD"});
    EXPECT_EQ(versions->MergeVersions(L"no-such-version", nullptr, false), 1);
    EXPECT_EQ(versions->MergeVersions(L"", nullptr, false), 1);
    EXPECT_EQ(Git({"rev-parse", "HEAD"}), head);
    EXPECT_NE(GitCode(city.filesFolder, {"rev-parse", "-q", "--verify", "MERGE_HEAD"}), 0);
}

// A model received as a clone of another copy's repository, on a machine without a global
// identity: the clone gets the repository's settings, so merges see conflict regions with
// their base section and commits have their identity.
TEST(MergeOfACloneTest, AFeatureChangedOnBothSidesStaysOneFeature) {
    orv::RegisterDatabaseVersions();
    UserHome home;
    // The source copy with its first commit.
    SampleCityCopy city(true);
    // Cloned by hand, as a folder copied with its repository would come: no settings.
    TempDir elsewhere;
    ASSERT_EQ(
        testsupport::Run({"git", "clone", "-q", city.filesFolder, elsewhere.sub("copy.files")}, ""),
        0);
    ASSERT_NE(GitOut(elsewhere.sub("copy.files"), {"config", "--local", "-l"}).find("remote."),
              std::string::npos);
    const std::string file = elsewhere.sub("copy.sqlite");
    ASSERT_TRUE(orv::DeserializeDatabase(fdo::FromUtf8(file.c_str()).c_str(),
                                         elsewhere.wsub("copy.files/exploded").c_str()));

    auto model = std::make_shared<orv::Database>();
    ASSERT_TRUE(model->Open(fdo::FromUtf8(file.c_str())));
    std::shared_ptr<orv::DbVersions> versions = model->Versions();
    ASSERT_TRUE(versions);
    ASSERT_TRUE(versions->CommitChanges(false, L"Rebuilt"));
    std::int64_t id = 0;
    {
        orv::Building b(model);
        ASSERT_TRUE(b.querySequential());
        ASSERT_TRUE(b.readNext());
        id = b.getID();
    }
    const std::string count = "SELECT count(*) FROM Buildings;";
    const std::string before = Sqlite(file, {count});
    auto rename = [&](const wchar_t* name) {
        orv::Building b(model);
        b.setValue(orv::DatabaseObject::_Name, name);
        EXPECT_EQ(b.update(id), 1);
    };
    ASSERT_TRUE(versions->CreateVersion(L"other"));
    ASSERT_TRUE(versions->SwitchVersion(L"other", nullptr));
    rename(L"theirs");
    ASSERT_TRUE(versions->CommitChanges(false, L"Theirs"));
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
    rename(L"mine");
    ASSERT_TRUE(versions->CommitChanges(false, L"Mine"));

    ASSERT_EQ(versions->MergeVersions(L"other", nullptr, false), 0);
    EXPECT_EQ(Sqlite(file, {count}), before);
    EXPECT_EQ(Sqlite(file, {"SELECT _Name FROM Buildings WHERE _Name IN ('mine', 'theirs');"}),
              "mine\n");
    EXPECT_EQ(GitOut(elsewhere.sub("copy.files"), {"log", "-1", "--format=%ae"}),
              std::string(orv::GitInterface::IdentityEmail()) + "\n");
    versions.reset();
    model->Close();
}

} // namespace

} // namespace merge_test
