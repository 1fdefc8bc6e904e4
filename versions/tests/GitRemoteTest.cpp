#include "TestSupport.h"

#include "svversions/GitInterface.h"

#include "svcore/files/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace git_remote_test {

using namespace testsupport;

namespace {

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A model repository A, a bare copy of it and a clone B of that copy, all on this machine.
class RemoteFixture : public ::testing::Test {
protected:
    RemoteFixture()
        : a(dir.sub("a")), bare(dir.sub("shared.git")), b(dir.sub("b")),
          gitA(fdo::FromUtf8(a.c_str()).c_str()), gitB(fdo::FromUtf8(b.c_str()).c_str()) {}

    static std::wstring W(const std::string& s) { return fdo::FromUtf8(s.c_str()); }
    void Commit(orv::GitInterface& git, const std::string& folder, const std::string& file,
                const std::string& text, const wchar_t* message) {
        WriteText(folder + "/" + file, text);
        ASSERT_EQ(git.AddAll(), 0);
        ASSERT_EQ(git.Commit(message), 0);
    }
    std::string Head(const std::string& folder, const std::string& rev) {
        std::string out;
        testsupport::Run({"git", "rev-parse", rev}, folder, &out);
        return out.substr(0, 40);
    }
    void SetUpShared() {
        ASSERT_TRUE(gitA.Init());
        Commit(gitA, a, "f.txt", "one\n", L"First version.");
        ASSERT_EQ(gitA.CreateBranch(L"feature"), 0);
        ASSERT_EQ(gitA.CreateBareClone(W(bare).c_str()), 0);
        ASSERT_TRUE(std::filesystem::exists(bare + "/HEAD"));
        ASSERT_EQ(gitB.Clone(orv::File::MakeFileUrl(W(bare)).c_str(), L""), 0);
    }
    // A copy of the repositories as SetUpShared leaves them, made once per test program; the
    // clone's origin then names this copy's shared repository.
    void CopyShared();
    TempDir dir;
    std::string a, bare, b;
    orv::GitInterface gitA, gitB;
};

// The repositories as SetUpShared leaves them, made once per test program.
class SharedRepositories : public RemoteFixture {
public:
    static const SharedRepositories& Get() {
        static const SharedRepositories shared;
        return shared;
    }
    void TestBody() override {}
    bool made = false;
    std::string folder() const { return dir.path(); }

private:
    SharedRepositories() {
        SetUpShared();
        made = !::testing::Test::HasFatalFailure();
    }
};

void RemoteFixture::CopyShared() {
    const SharedRepositories& shared = SharedRepositories::Get();
    ASSERT_TRUE(shared.made) << "the shared repositories could not be made";
    std::filesystem::copy(shared.folder(), dir.path(), std::filesystem::copy_options::recursive);
    const std::wstring url = orv::File::MakeFileUrl(W(bare));
    ASSERT_EQ(testsupport::Run({"git", "remote", "set-url", "origin", fdo::ToUtf8(url.c_str())}, b),
              0);
}

// Makes the shared repositories before the first case when a case that copies them is to run:
// their cost then falls on the test program, not on whichever case comes first.
class SharedRepositoriesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite* suite = unit.GetTestSuite(i);
            if (suite->should_run() && std::string(suite->name()) == "RemoteFixture") {
                for (int k = 0; k < suite->total_test_count(); ++k) {
                    const ::testing::TestInfo* test = suite->GetTestInfo(k);
                    if (test->should_run() &&
                        (std::string(test->name()) == "PushFetchAndPendingBranches" ||
                         std::string(test->name()) == "HistoryAndDates")) {
                        EXPECT_TRUE(SharedRepositories::Get().made);
                        return;
                    }
                }
            }
        }
    }
};

const ::testing::Environment* const kSharedRepositories =
    ::testing::AddGlobalTestEnvironment(new SharedRepositoriesEnvironment);

TEST_F(RemoteFixture, CloneRemotesAndTrackingBranches) {
    SetUpShared();
    EXPECT_TRUE(gitB.IsRepositoryInitialized());
    EXPECT_EQ(ReadText(b + "/f.txt"), "one\n");
    // The clone carries the settings of the system's repositories.
    EXPECT_TRUE(gitB.HasSettings());
    // A second clone into a folder that holds a repository is refused before git runs.
    EXPECT_EQ(gitB.Clone(orv::File::MakeFileUrl(W(bare)).c_str(), L""), 1);

    EXPECT_TRUE(gitB.HasOrigin());
    EXPECT_FALSE(gitA.HasOrigin());
    std::vector<std::wstring> remotes;
    EXPECT_EQ(gitB.ListRemotes(remotes, true), 0);
    ASSERT_EQ(remotes.size(), 2u);
    EXPECT_EQ(remotes[0].rfind(L"origin\t", 0), 0u);

    std::vector<std::wstring> remoteBranches;
    EXPECT_EQ(gitB.ListRemoteBranches(remoteBranches), 0);
    EXPECT_TRUE(Contains(remoteBranches, L"origin/master"));
    EXPECT_TRUE(Contains(remoteBranches, L"origin/feature"));
    EXPECT_TRUE(Contains(remoteBranches, L"origin/HEAD -> origin/master"));

    // The HEAD alias and branches that exist locally are skipped; feature gets a branch.
    EXPECT_EQ(gitB.CreateLocalTrackingBranches({L"master"}, remoteBranches), 0);
    std::vector<std::wstring> names;
    std::wstring current;
    EXPECT_EQ(gitB.ListBranches(names, current), 0);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"feature", L"master"}));
    EXPECT_EQ(gitB.CreateTrackingBranch(L"", L"origin/feature"), 1);
    EXPECT_EQ(gitB.CreateLocalTrackingBranches({}, {L"origin/feature"}), 128); // exists
    EXPECT_EQ(gitB.CreateTrackingBranch(L"-x", L"origin/feature"), 1);

    // Cloning with a branch checks that branch out.
    TempDir other;
    orv::GitInterface gitC(fdo::FromUtf8(other.sub("c").c_str()).c_str());
    EXPECT_EQ(gitC.Clone(orv::File::MakeFileUrl(W(bare)).c_str(), L"feature"), 0);
    EXPECT_EQ(gitC.GetCurrentBranch(current), 0);
    EXPECT_EQ(current, L"feature");

    EXPECT_EQ(gitA.AddRemote(orv::File::MakeFileUrl(W(bare)), L"shared"), 0);
    remotes.clear();
    EXPECT_EQ(gitA.ListRemotes(remotes, false), 0);
    EXPECT_EQ(remotes, (std::vector<std::wstring>{L"shared"}));
    EXPECT_EQ(gitA.RemoveRemote(L"shared"), 0);
    EXPECT_EQ(gitA.RemoveRemote(L"shared"), 2);
}

// A received repository may hold symbolic links to a user's files outside the model: a clone,
// and a switch to a branch that brings one, check them out as plain files holding the link's
// text, so that nothing the program writes into the model goes through one.
TEST_F(RemoteFixture, SymbolicLinksAreCheckedOutAsPlainFiles) {
    ASSERT_TRUE(gitA.Init());
    const std::string outside = dir.sub("outside.txt");
    WriteText(outside, "the user's own\n");
    Commit(gitA, a, "f.txt", "one\n", L"First version.");
    ASSERT_EQ(gitA.CreateBranch(L"feature"), 0);
    std::filesystem::create_symlink(outside, a + "/ModelExplorer.xml");
    std::filesystem::create_directories(a + "/styles");
    std::filesystem::create_directory_symlink(dir.path(), a + "/styles/up");
    ASSERT_EQ(testsupport::Run({"git", "add", "-f", "ModelExplorer.xml", "styles/up"}, a), 0);
    ASSERT_EQ(testsupport::Run({"git", "commit", "-q", "-m", "links"}, a), 0);
    std::string listed;
    ASSERT_EQ(testsupport::Run({"git", "ls-files", "-s", "ModelExplorer.xml"}, a, &listed), 0);
    ASSERT_EQ(listed.rfind("120000 ", 0), 0u) << listed;
    ASSERT_EQ(gitA.CreateBareClone(W(bare).c_str()), 0);

    const auto plainFiles = [&](const std::string& folder) {
        for (const std::string name : {"ModelExplorer.xml", "styles/up"}) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(std::filesystem::is_symlink(folder + "/" + name));
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name));
        }
        EXPECT_EQ(ReadText(folder + "/ModelExplorer.xml"), outside);
    };
    ASSERT_EQ(gitB.Clone(orv::File::MakeFileUrl(W(bare)).c_str(), L""), 0);
    plainFiles(b);
    EXPECT_TRUE(gitB.WorkingTreeClean());

    TempDir other;
    orv::GitInterface gitC(fdo::FromUtf8(other.sub("c").c_str()).c_str());
    ASSERT_EQ(gitC.Clone(orv::File::MakeFileUrl(W(bare)).c_str(), L"feature"), 0);
    EXPECT_FALSE(std::filesystem::exists(other.sub("c/ModelExplorer.xml")));
    ASSERT_EQ(gitC.CreateTrackingBranch(L"master", L"origin/master"), 0);
    ASSERT_EQ(gitC.Checkout(L"master"), 0);
    plainFiles(other.sub("c"));
    EXPECT_EQ(ReadText(outside), "the user's own\n");
}

TEST_F(RemoteFixture, PushFetchAndPendingBranches) {
    ASSERT_NO_FATAL_FAILURE(CopyShared());
    std::vector<std::wstring> pending;
    EXPECT_EQ(gitB.ListLocalBranchesWithPendingChanges(pending), 0);
    EXPECT_TRUE(pending.empty()); // equal to the remote

    // Ahead of the remote: pending until pushed.
    Commit(gitB, b, "g.txt", "two\n", L"second");
    EXPECT_EQ(gitB.ListLocalBranchesWithPendingChanges(pending), 0);
    EXPECT_EQ(pending, (std::vector<std::wstring>{L"master"}));
    EXPECT_TRUE(gitB.Push());
    EXPECT_EQ(Head(bare, "master"), Head(b, "HEAD"));
    pending.clear();
    EXPECT_EQ(gitB.ListLocalBranchesWithPendingChanges(pending), 0);
    EXPECT_TRUE(pending.empty());

    // A sees the pushed change: first as pending, then fetched.
    ASSERT_EQ(gitA.AddRemote(orv::File::MakeFileUrl(W(bare)), L"origin"), 0);
    std::vector<std::wstring> updated;
    EXPECT_EQ(gitA.Fetch(L"origin", updated), 0);
    EXPECT_TRUE(Contains(updated, L"master")) << updated.size();
    updated.clear();
    EXPECT_EQ(gitA.ListRemoteBranchesWithPendingChanges(updated), 0);
    EXPECT_TRUE(updated.empty());

    // Behind the remote (single parent): pending.
    Commit(gitB, b, "h.txt", "three\n", L"third");
    EXPECT_TRUE(gitB.Push(L"origin", L"master"));
    EXPECT_EQ(gitA.ListRemoteBranchesWithPendingChanges(updated), 0);
    EXPECT_EQ(updated, (std::vector<std::wstring>{L"master"}));
    updated.clear();
    EXPECT_EQ(gitA.Fetch(L"", updated), 0);
    EXPECT_EQ(updated, (std::vector<std::wstring>{L"master"}));
    // A's master is still at the first commit (nothing merged); A's master is behind.
    pending.clear();
    EXPECT_EQ(gitA.ListLocalBranchesWithPendingChanges(pending), 0);
    EXPECT_EQ(pending, (std::vector<std::wstring>{L"master"}));

    // A merge made under this system's identity on top of the remote head is not pending.
    Commit(gitA, a, "k.txt", "local\n", L"local");
    ASSERT_EQ(gitA.Merge(L"origin/master"), 0);
    ASSERT_EQ(gitA.Commit(L"merged"), 0);
    pending.clear();
    EXPECT_EQ(gitA.ListLocalBranchesWithPendingChanges(pending), 0);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(gitA.PushAll(L""), 0);
    EXPECT_EQ(Head(bare, "master"), Head(a, "HEAD"));

    EXPECT_FALSE(gitA.Push(L"--receive-pack=touch x", nullptr));
    EXPECT_EQ(gitA.AddRemote(L"url", L"-x"), 1);
    EXPECT_FALSE(std::filesystem::exists(a + "/x"));
}

TEST_F(RemoteFixture, HistoryAndDates) {
    ASSERT_NO_FATAL_FAILURE(CopyShared());
    Commit(gitA, a, "h.txt", "three\n", L"-- Third --");
    std::vector<orv::GitCommitRec> commits;
    EXPECT_EQ(gitA.ListCommits(false, commits), 0);
    ASSERT_GE(commits.size(), 2u);
    EXPECT_EQ(std::string(commits[0].id.id), Head(a, "HEAD"));
    EXPECT_EQ(commits[0].subject, L"Third");
    EXPECT_EQ(commits.back().subject, L"First version");
    EXPECT_FALSE(commits[0].date.empty());

    Commit(gitB, b, "x.txt", "b\n", L"on b");
    ASSERT_EQ(gitA.AddRemote(orv::File::MakeFileUrl(W(b)), L"other"), 0);
    std::vector<std::wstring> updated;
    EXPECT_EQ(gitA.Fetch(L"other", updated), 0);
    std::vector<orv::GitCommitRec> all;
    EXPECT_EQ(gitA.ListCommits(true, all), 0);
    EXPECT_EQ(all.size(), commits.size() + 1);

    EXPECT_EQ(gitA.GetLastModifiedDate(L"f.txt").size(), 25u); // "2026-12-13 15:16:35 +0000"
    EXPECT_FALSE(gitA.GetLastModifiedDate(L"").empty());
    EXPECT_TRUE(gitA.GetLastModifiedDate(L"none.txt").empty());
    EXPECT_TRUE(gitA.GetLastSyncedDate(L"master").empty()); // no origin
    EXPECT_EQ(gitB.GetLastSyncedDate(L"master").size(), 25u);
    EXPECT_TRUE(gitB.GetLastSyncedDate(L"nothing").empty());

    TempDir empty;
    orv::GitInterface fresh(empty.wpath().c_str());
    ASSERT_TRUE(fresh.Init());
    commits.clear();
    EXPECT_NE(fresh.ListCommits(false, commits), 0);
    EXPECT_TRUE(commits.empty());
}

TEST(TrimToAlphanumericTest, Cases) {
    EXPECT_EQ(orv::TrimToAlphanumeric(L"  done. "), L"done");
    EXPECT_EQ(orv::TrimToAlphanumeric(L"...!"), L"");
    EXPECT_EQ(orv::TrimToAlphanumeric(L""), L"");
    EXPECT_EQ(orv::TrimToAlphanumeric(L"[a b]"), L"a b");
}

} // namespace

} // namespace git_remote_test
