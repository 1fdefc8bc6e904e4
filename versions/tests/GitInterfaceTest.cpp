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

// The status run that tells whether the tree is clean also names the branch checked out: a
// branch with an upstream, with a slash and with non-ASCII letters; none when detached.
TEST_F(GitFixture, TheStatusRunNamesTheBranchCheckedOut) {
    std::wstring branch = L"stale";
    EXPECT_TRUE(git.Init());
    git.WorkingTreeClean(nullptr, &branch);
    EXPECT_EQ(branch, L"");
    InitWithCommit();
    EXPECT_TRUE(git.WorkingTreeClean(nullptr, &branch));
    EXPECT_EQ(branch, L"master");

    ASSERT_EQ(GitCode({"switch", "-q", "-c",
                       "plan/st\xC3\xA4"
                       "dt"}),
              0);
    ASSERT_EQ(GitCode({"config",
                       "branch.plan/st\xC3\xA4"
                       "dt.remote",
                       "."}),
              0);
    ASSERT_EQ(GitCode({"config",
                       "branch.plan/st\xC3\xA4"
                       "dt.merge",
                       "refs/heads/master"}),
              0);
    Write("g.txt", "two\n");
    EXPECT_FALSE(git.WorkingTreeClean(nullptr, &branch));
    EXPECT_EQ(branch, L"plan/st\u00e4dt");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"second"), 0);
    // "## plan/städt...master [ahead 1]"
    EXPECT_TRUE(git.WorkingTreeClean(nullptr, &branch));
    EXPECT_EQ(branch, L"plan/st\u00e4dt");

    ASSERT_EQ(GitCode({"switch", "-q", "--detach", "master"}), 0);
    EXPECT_TRUE(git.WorkingTreeClean(nullptr, &branch));
    EXPECT_EQ(branch, L"");
}

TEST_F(GitFixture, InitWritesTheIgnoreFileAndTheConfiguration) {
    EXPECT_FALSE(git.IsRepositoryInitialized());
    ASSERT_TRUE(git.Init());
    EXPECT_TRUE(git.IsRepositoryInitialized());
    EXPECT_EQ(ReadText(repo + "/.gitignore"),
              "TileCache/\nRasters/\nGeneratedTextures/\nRendererCache/\nstyles/previews/\n"
              "Flythread.xml\nModelExplorer.xml\nScenarios.xml\nThematics.xml\n");
    std::string config = Git({"config", "-l", "--local"});
    EXPECT_NE(config.find("merge.conflictstyle=diff3\n"), std::string::npos) << config;
    EXPECT_NE(config.find("user.name=corvaneuser\n"), std::string::npos) << config;
    EXPECT_NE(config.find(std::string("user.email=") + orv::GitInterface::IdentityEmail() + "\n"),
              std::string::npos);
    EXPECT_EQ(Git({"symbolic-ref", "HEAD"}), "refs/heads/master\n");

    // A folder that already holds ".gitignore" is taken as initialised: git does not run.
    TempDir other;
    WriteText(other.sub(".gitignore"), "x\n");
    orv::GitInterface second(other.wpath().c_str());
    EXPECT_TRUE(second.Init());
    EXPECT_FALSE(std::filesystem::exists(other.sub(".git")));
}

// The model's thumbnail is derived from the view: no version takes it in, a change of it leaves
// the tree clean, and a repository whose earlier version took it in gives it up with the next
// commit (the file itself stays).
TEST_F(GitFixture, TheThumbnailStaysOutOfTheVersions) {
    ASSERT_TRUE(git.Init());
    Write("f.txt", "one\n");
    Write("Thumbnail.png", "picture 1");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"first"), 0);
    EXPECT_EQ(Git({"ls-tree", "-r", "--name-only", "HEAD"}), ".gitignore\nf.txt\n");
    Write("Thumbnail.png", "picture 2");
    EXPECT_TRUE(git.WorkingTreeClean());
    EXPECT_EQ(Git({"status", "--porcelain", "--untracked-files=all"}), "");

    // A repository made before, whose versions hold the thumbnail.
    TempDir older;
    const std::string old = older.sub("model.files");
    ASSERT_EQ(testsupport::Run({"git", "init", "-q", old}, older.path()), 0);
    WriteText(old + "/.gitignore", "TileCache/\n");
    WriteText(old + "/Thumbnail.png", "picture 1");
    ASSERT_EQ(testsupport::Run({"git", "add", "-A"}, old), 0);
    ASSERT_EQ(testsupport::Run({"git", "-c", "user.name=u", "-c", "user.email=u@example.invalid",
                                "commit", "-q", "-m", "old"},
                               old),
              0);
    orv::GitInterface received(fdo::FromUtf8(old.c_str()).c_str());
    ASSERT_TRUE(received.Init());
    WriteText(old + "/Thumbnail.png", "picture 2");
    WriteText(old + "/g.txt", "two\n");
    ASSERT_EQ(received.AddAll(), 0);
    ASSERT_EQ(received.Commit(L"import"), 0);
    std::string out;
    testsupport::Run({"git", "ls-tree", "-r", "--name-only", "HEAD"}, old, &out);
    EXPECT_EQ(out, ".gitignore\ng.txt\n");
    out.clear();
    testsupport::Run({"git", "status", "--porcelain", "--untracked-files=all"}, old, &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ReadText(old + "/Thumbnail.png"), "picture 2");
    // A second Init names it once.
    ASSERT_TRUE(received.Init());
    const std::string exclude = ReadText(old + "/.git/info/exclude");
    std::size_t named = 0;
    for (std::size_t at = exclude.find("/Thumbnail.png\n"); at != std::string::npos;
         at = exclude.find("/Thumbnail.png\n", at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << exclude;

    // A repository whose "info" folder leads out of the model: nothing is written there.
    TempDir linked, outside;
    const std::string third = linked.sub("model.files");
    ASSERT_EQ(testsupport::Run({"git", "init", "-q", third}, linked.path()), 0);
    WriteText(third + "/.gitignore", "TileCache/\n");
    std::filesystem::remove_all(third + "/.git/info");
    std::filesystem::create_directory_symlink(outside.path(), third + "/.git/info");
    orv::GitInterface elsewhere(fdo::FromUtf8(third.c_str()).c_str());
    EXPECT_FALSE(elsewhere.ExcludeDerivedFiles());
    EXPECT_FALSE(std::filesystem::exists(outside.sub("exclude")));
}

// The settings come with every Init that finds them missing; the ignore file, which marks a
// finished set-up, only once they are there.
TEST_F(GitFixture, InitConfiguresARepositoryThatLacksItsSettings) {
    // A repository received without the settings (copied, cloned by hand).
    ASSERT_EQ(testsupport::Run({"git", "init", "-q", repo}, dir.path()), 0);
    WriteText(repo + "/.gitignore", "TileCache/\n");
    EXPECT_FALSE(git.HasSettings());
    ASSERT_TRUE(git.Init());
    EXPECT_TRUE(git.HasSettings());
    EXPECT_EQ(Git({"config", "--local", "merge.conflictstyle"}), "diff3\n");
    EXPECT_EQ(ReadText(repo + "/.gitignore"), "TileCache/\n");

    // A setting changed by hand is written again.
    ASSERT_EQ(GitCode({"config", "user.email", "someone@example.invalid"}), 0);
    EXPECT_FALSE(git.HasSettings());
    ASSERT_TRUE(git.Init());
    EXPECT_EQ(Git({"config", "--local", "user.email"}),
              std::string(orv::GitInterface::IdentityEmail()) + "\n");
}

TEST_F(GitFixture, AFailedConfigLeavesNoIgnoreFileAndTheNextInitConfigures) {
    ASSERT_EQ(testsupport::Run({"git", "init", "-q", repo}, dir.path()), 0);
    // Two values of the conflict style: git refuses to overwrite them with one.
    ASSERT_EQ(GitCode({"config", "--add", "merge.conflictstyle", "merge"}), 0);
    ASSERT_EQ(GitCode({"config", "--add", "merge.conflictstyle", "zdiff3"}), 0);
    // The first of the three commands fails, the other two succeed: the result is false.
    EXPECT_FALSE(git.Config());
    EXPECT_EQ(Git({"config", "--local", "user.name"}), "corvaneuser\n");
    EXPECT_FALSE(git.Init());
    EXPECT_FALSE(git.IsRepositoryInitialized());
    EXPECT_FALSE(std::filesystem::exists(repo + "/.gitignore"));

    ASSERT_EQ(GitCode({"config", "--unset-all", "merge.conflictstyle"}), 0);
    ASSERT_TRUE(git.Init());
    EXPECT_TRUE(git.IsRepositoryInitialized());
    EXPECT_TRUE(git.HasSettings());
}

TEST_F(GitFixture, BranchesCheckoutAndMergeBase) {
    InitWithCommit();
    std::wstring current;
    EXPECT_EQ(git.GetCurrentBranch(current), 0);
    EXPECT_EQ(current, L"master");
    EXPECT_EQ(git.CreateBranch(L"Vorschlag-\u00e9"), 0);
    EXPECT_EQ(git.CreateBranch(L"Vorschlag-\u00e9"), 128); // exists already
    std::vector<std::wstring> names;
    EXPECT_EQ(git.ListBranches(names, current), 0);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Vorschlag-\u00e9", L"master"}));
    EXPECT_EQ(current, L"master");

    EXPECT_EQ(git.Checkout(L"Vorschlag-\u00e9"), 0);
    Write("g.txt", "two\n");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"-m second, with a leading dash"), 0);
    EXPECT_EQ(Git({"log", "-1", "--format=%s"}), "-m second, with a leading dash\n");
    EXPECT_EQ(git.GetCurrentBranch(current), 0);
    EXPECT_EQ(current, L"Vorschlag-\u00e9");
    EXPECT_TRUE(git.FileChanged(L"master", L"g.txt"));
    EXPECT_FALSE(git.FileChanged(L"master", L"f.txt"));

    orv::GitCommitId base;
    EXPECT_EQ(git.MergeBase(base, L"master", L"Vorschlag-\u00e9"), 0);
    EXPECT_EQ(std::string(base.id) + "\n", Git({"rev-parse", "master"}));
    EXPECT_NE(git.MergeBase(base, L"master", L"nonexistent"), 0);
    EXPECT_TRUE(base.IsEmpty());

    EXPECT_NE(git.DeleteBranch(L"Vorschlag-\u00e9"), 0); // the current branch
    EXPECT_EQ(git.Checkout(L"master"), 0);
    EXPECT_EQ(git.EmptyCommit(L"ignored"), 0);
    EXPECT_EQ(Git({"log", "-1", "--format=%s %ae"}),
              std::string("Empty commit ") + orv::GitInterface::IdentityEmail() + "\n");
    EXPECT_EQ(git.DeleteBranch(L"Vorschlag-\u00e9"), 0);
    names.clear();
    git.ListBranches(names, current);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"master"}));
}

TEST_F(GitFixture, MergeCommitWithoutMessageTakesGitsOwnAndCheckoutNeverTouchesPaths) {
    InitWithCommit();
    ASSERT_EQ(git.CreateBranch(L"side"), 0);
    ASSERT_EQ(git.Checkout(L"side"), 0);
    Write("s.txt", "side\n");
    git.AddAll();
    ASSERT_EQ(git.Commit(L"side work"), 0);
    ASSERT_EQ(git.Checkout(L"master"), 0);
    Write("m.txt", "master\n");
    git.AddAll();
    ASSERT_EQ(git.Commit(L"master work"), 0);
    ASSERT_EQ(git.Merge(L"side"), 0);
    // No editor opens: the merge's prepared message is taken.
    ASSERT_EQ(git.Commit(L""), 0);
    EXPECT_EQ(Git({"log", "-1", "--format=%s %p"}).substr(0, 19), "Merge branch 'side'");

    // A version name that is also a file name is a revision only: the file's changes stay.
    Write("f.txt", "edited\n");
    EXPECT_NE(git.Checkout(L"f.txt"), 0);
    EXPECT_EQ(ReadText(repo + "/f.txt"), "edited\n");
}

TEST_F(GitFixture, StatusSortsStagedAndOtherPaths) {
    InitWithCommit();
    EXPECT_TRUE(git.WorkingTreeClean());
    Write("b.txt", "b\n");
    Write("c.txt", "c\n");
    Git({"add", "b.txt", "c.txt"});
    Git({"commit", "-m", "bc"});
    Write("a.txt", "new\n");
    Git({"add", "a.txt"}); // "A  a.txt"
    Write("b.txt", "b2\n");
    Git({"add", "b.txt"});
    Write("b.txt", "b3\n");       // "MM b.txt"
    Write("c.txt", "c2\n");       // " M c.txt"
    Write("d \u00fc.txt", "d\n"); // quoted for the blank: "?? \"d ü.txt\""
    Write("q\"\\\t.txt", "q\n");  // quoted with escapes
    Write("f.txt", "changed\n");
    Git({"add", "f.txt"}); // "M  f.txt"
    std::vector<std::wstring> staged, other;
    EXPECT_EQ(git.Status(staged, other), 0);
    EXPECT_EQ(staged, (std::vector<std::wstring>{L"a.txt", L"f.txt"}));
    EXPECT_EQ(other,
              (std::vector<std::wstring>{L"b.txt", L"c.txt", L"d \u00fc.txt", L"q\"\\\t.txt"}));
    EXPECT_FALSE(git.WorkingTreeClean());
    EXPECT_EQ(git.Reset(), 0);
    std::filesystem::remove(repo + "/d \u00fc.txt");
    std::filesystem::remove(repo + "/q\"\\\t.txt");
    EXPECT_TRUE(git.WorkingTreeClean());
}

TEST_F(GitFixture, MergeConflictsShowAsUnmergedAndAsConflictRegions) {
    InitWithCommit();
    Write("exploded/T/0", "[\n[1,\"a\"]\n]");
    git.AddAll();
    git.Commit(L"base");
    ASSERT_EQ(git.CreateBranch(L"other"), 0);
    Write("exploded/T/0", "[\n[1,\"mine\"]\n]");
    git.Commit(L"mine");
    ASSERT_EQ(git.Checkout(L"other"), 0);
    Write("exploded/T/0", "[\n[1,\"theirs\"]\n]");
    git.Commit(L"theirs");
    ASSERT_EQ(git.Checkout(L"master"), 0);
    EXPECT_NE(git.Merge(L"other"), 0);
    std::vector<std::wstring> staged, other;
    git.Status(staged, other);
    EXPECT_TRUE(staged.empty());
    EXPECT_EQ(other, (std::vector<std::wstring>{L"exploded/T/0"}));
    std::string raw = Git({"status", "-s"});
    EXPECT_EQ(raw.substr(0, 3), "UU ");

    DiffRecorder recorder;
    git.DiffBranches(L"", L"", L"exploded/T/0", &recorder);
    std::vector<std::string> conflict(recorder.events.begin(), recorder.events.end());
    EXPECT_EQ(conflict, (std::vector<std::string>{"begin T", "bucket 0", "mine", "base", "theirs",
                                                  "end", "endtable"}));
    EXPECT_EQ(git.Reset(), 0);
    EXPECT_TRUE(git.WorkingTreeClean());
}

TEST_F(GitFixture, RefNamesAreCheckedWithoutTheShell) {
    InitWithCommit();
    struct Case {
        const wchar_t* name;
        bool valid;
    };
    const Case cases[] = {
        {L"good", true},      {L"a;rm", true}, {L"$(touch${IFS}x)", true},  {L"a b", false},
        {L"a\\b", false},     {L"-x", false},  {L"--upload-pack=x", false}, {L"a..b", false},
        {L"a;rm -rf", false}, {L"", false},    {L"x.lock", false},          {L"a\"b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(git.CheckRefName(c.name) == 0, c.valid) << fdo::ToUtf8(c.name);
    EXPECT_EQ(git.CheckRefName(L"a\\b"), 1);
}

// Version names are branch names: revision syntax, commit ids, tags and HEAD check nothing out
// (HEAD stays on its branch) and merge nothing.
TEST_F(GitFixture, VersionNamesAreNoRevisions) {
    InitWithCommit();
    Write("g.txt", "two\n");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"second"), 0);
    ASSERT_EQ(GitCode({"tag", "v1", "HEAD~1"}), 0);
    const std::string head = Git({"rev-parse", "HEAD"});
    const std::string first = Git({"rev-parse", "HEAD~1"}).substr(0, 40);
    for (const std::string& name :
         {std::string(":/first"), std::string("master~1"), std::string("@{-1}"), first,
          first.substr(0, 7), std::string("v1"), std::string("HEAD"), std::string("@")}) {
        const std::wstring w = fdo::FromUtf8(name.c_str());
        EXPECT_NE(git.Checkout(w.c_str()), 0) << name;
        EXPECT_EQ(Git({"symbolic-ref", "--short", "HEAD"}), "master\n") << name;
        git.Merge(w.c_str()); // the ancestors among them are merged already: nothing to do
        EXPECT_EQ(Git({"rev-parse", "HEAD"}), head) << name;
        EXPECT_NE(GitCode({"rev-parse", "-q", "--verify", "MERGE_HEAD"}), 0) << name;
    }
    EXPECT_EQ(git.CreateBranch(L"master~1"), 1);
    EXPECT_EQ(git.DeleteBranch(L"@{-1}"), 1);
    EXPECT_FALSE(git.Push(L"origin", L":/first"));
    EXPECT_EQ(git.CreateTrackingBranch(L"x~1", L"origin/x"), 1);
    EXPECT_TRUE(std::filesystem::exists(repo + "/g.txt"));
}

TEST_F(GitFixture, HostileVersionNamesChangeNothingOutsideTheRepository) {
    InitWithCommit();
    const std::set<std::string> before = Outside();
    for (const wchar_t* name : {L"--upload-pack=x", L"-b", L"--orphan=x", L"-D", L"--help"}) {
        EXPECT_EQ(git.CreateBranch(name), 1);
        EXPECT_EQ(git.Checkout(name), 1);
        EXPECT_EQ(git.Merge(name), 1);
        EXPECT_EQ(git.DeleteBranch(name), 1);
        EXPECT_EQ(git.CheckRefName(name), 1);
        DiffRecorder r;
        EXPECT_EQ(git.DiffBranches(name, L"HEAD", L"", &r), 1);
    }
    // Shell syntax is only a name: a valid one becomes a branch of exactly that name.
    EXPECT_NE(git.CreateBranch(L"a;rm -rf ."), 0);
    EXPECT_EQ(git.CreateBranch(L"a;touch${IFS}pwned"), 0);
    EXPECT_EQ(git.CreateBranch(L"$(touch${IFS}pwned)"), 0);
    EXPECT_EQ(git.Checkout(L"a;touch${IFS}pwned"), 0);
    std::wstring current;
    git.GetCurrentBranch(current);
    EXPECT_EQ(current, L"a;touch${IFS}pwned");
    EXPECT_EQ(git.Commit(L"`touch pwned` $(touch pwned); touch pwned"), 1); // nothing to commit
    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(std::filesystem::exists(repo + "/pwned"));
    EXPECT_TRUE(std::filesystem::exists(repo + "/f.txt"));
}

TEST_F(GitFixture, AFolderInsideAnotherRepositoryNeverReachesIt) {
    // The model folder lies inside some other repository and is not yet a repository.
    ASSERT_EQ(testsupport::Run({"git", "init", "-q", dir.path()}, dir.path()), 0);
    std::filesystem::create_directories(repo);
    const std::set<std::string> before = Outside();
    EXPECT_NE(git.AddAll(), 0);
    std::vector<std::wstring> names;
    std::wstring current;
    EXPECT_NE(git.ListBranches(names, current), 0);
    EXPECT_FALSE(git.WorkingTreeClean());
    EXPECT_EQ(Outside(), before);

    // A GIT_DIR inherited from a surrounding git does not lead there either.
    setenv("GIT_DIR", (dir.path() + "/.git").c_str(), 1);
    EXPECT_NE(git.AddAll(), 0);
    unsetenv("GIT_DIR");
    EXPECT_EQ(Outside(), before);

    // The same with the folder given relative to the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    orv::GitInterface relative(L"model.files");
    EXPECT_NE(relative.AddAll(), 0);
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(Outside(), before);
}

TEST_F(GitFixture, FailuresWhenGitCannotStart) {
    InitWithCommit();
    const std::string path = std::getenv("PATH");
    setenv("PATH", dir.sub("empty").c_str(), 1);
    std::vector<std::wstring> staged, other;
    std::wstring current = L"unchanged";
    orv::GitCommitId id;
    EXPECT_EQ(git.AddAll(), -1);
    EXPECT_EQ(git.Status(staged, other), -1);
    EXPECT_EQ(git.GetCurrentBranch(current), -1);
    EXPECT_EQ(current, L"unchanged");
    EXPECT_EQ(git.MergeBase(id, L"a", L"b"), -1);
    EXPECT_FALSE(git.WorkingTreeClean());
    EXPECT_FALSE(git.FileChanged(L"master", L"f.txt"));
    EXPECT_THROW(orv::GitInterface::Initialize(nullptr), std::runtime_error);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(orv::GitInterface::EndGitCommand(nullptr), -1);
}

TEST_F(GitFixture, InitializePutsTheBinFolderFirst) {
    const std::string path = std::getenv("PATH");
    std::filesystem::create_directories(dir.sub("git/bin"));
    EXPECT_NO_THROW(orv::GitInterface::Initialize(fdo::FromUtf8(dir.sub("git").c_str()).c_str()));
    EXPECT_EQ(std::string(std::getenv("PATH")), dir.sub("git/bin") + ":" + path);
    setenv("PATH", path.c_str(), 1);
    // Without a bin folder PATH stays as it is.
    EXPECT_NO_THROW(orv::GitInterface::Initialize(fdo::FromUtf8(dir.sub("none").c_str()).c_str()));
    EXPECT_EQ(std::string(std::getenv("PATH")), path);
}

// Staged files are written into a pack rather than one object file each: git itself reads
// them back byte for byte (fsck, cat-file, a checkout into an emptied tree), and the
// settings that do it stay with the add: a later diff still shows text lines.
TEST_F(GitFixture, StagedFilesGoIntoAPackThatGitReadsBackAsStored) {
    ASSERT_TRUE(git.Init());
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += "[" + std::to_string(i) + ",\"Building\",12.5]\n";
    const std::map<std::string, std::string> files = {
        {"exploded/Buildings/0", "[1,\"a\"]\n[2,\"b\"]\n"},
        {"exploded/Buildings/1", big},
        {"exploded/schema", std::string("bytes\0with\0nul\xff\n", 16)},
        {"styles/R\xc3\xa4"
         "der.xml",
         "<catalog/>\n"},
        {"one", "x"},
        {"empty", ""},
    };
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories(std::filesystem::path(repo + "/" + name).parent_path());
        Write(name, text);
    }
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.CommitStaged(L"first"), 0);

    // No blob of more than a byte is a loose object; every one is in a pack.
    std::map<std::string, std::string> blobs; // path -> id
    std::string listing = Git({"ls-tree", "-r", "-z", "HEAD"});
    for (std::size_t at = 0; at < listing.size();) {
        const std::size_t end = listing.find('\0', at);
        const std::string entry = listing.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = entry.find('\t');
        blobs[entry.substr(tab + 1)] = entry.substr(tab - 40, 40);
    }
    ASSERT_EQ(blobs.size(), files.size() + 1); // and the ignore file
    std::string packed = Git({"cat-file", "--batch-all-objects", "--batch-check=%(objectname)"});
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const std::string& id = blobs[name];
        const bool loose =
            std::filesystem::exists(repo + "/.git/objects/" + id.substr(0, 2) + "/" + id.substr(2));
        EXPECT_EQ(loose, text.size() <= 1);
        if (text.size() > 1) {
            EXPECT_NE(packed.find(id), std::string::npos);
        }
        EXPECT_EQ(Git({"cat-file", "blob", id}), text);
    }
    EXPECT_NE(Git({"count-objects", "-v"}).find("packs: 1\n"), std::string::npos);
    EXPECT_EQ(GitCode({"fsck", "--full", "--strict", "--no-dangling"}), 0);
    EXPECT_EQ(Git({"log", "--format=%s"}), "first\n");

    // A second commit adds a pack of its own; the diff between the two is text.
    Write("exploded/Buildings/0", "[1,\"a\"]\n[2,\"c\"]\n");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.CommitStaged(L"second"), 0);
    const std::string diff = Git({"diff", "-U0", "HEAD~1", "HEAD", "--", "exploded/Buildings/0"});
    ASSERT_NE(diff.find("@@"), std::string::npos) << diff;
    EXPECT_EQ(diff.substr(diff.find("@@")), "@@ -2 +2 @@\n-[2,\"b\"]\n+[2,\"c\"]\n");
    EXPECT_TRUE(git.FileChanged(L"HEAD~1", L"exploded/Buildings/0"));
    EXPECT_EQ(GitCode({"fsck", "--full", "--strict", "--no-dangling"}), 0);

    // Checked out again from the packs alone, into an emptied tree.
    EXPECT_EQ(git.CreateBranch(L"back"), 0);
    ASSERT_EQ(GitCode({"reset", "-q", "--hard", "HEAD~1"}), 0);
    for (const auto& [name, text] : files)
        std::filesystem::remove(repo + "/" + name);
    ASSERT_EQ(GitCode({"checkout", "-q", "--", "."}), 0);
    for (const auto& [name, text] : files)
        EXPECT_EQ(ReadText(repo + "/" + name), text) << name;
    EXPECT_EQ(git.Checkout(L"back"), 0);
    EXPECT_EQ(ReadText(repo + "/exploded/Buildings/0"), "[1,\"a\"]\n[2,\"c\"]\n");
    EXPECT_TRUE(git.WorkingTreeClean());
}

// One ignore check answers path after path as the ignore rules say: the repository's ignore
// file and exclude file, a rule that takes a path back in, a tracked file (never ignored), and
// names with blanks and non-ASCII letters.
TEST_F(GitFixture, OneIgnoreCheckAnswersPathAfterPath) {
    InitWithCommit();
    Write(".git/info/exclude", "exploded/Hidden/\nexploded/Roads/*\n!exploded/Roads/3\n");
    std::filesystem::create_directories(repo + "/exploded/Roads");
    Write("exploded/Roads/9", "[9]\n");
    ASSERT_EQ(GitCode({"add", "-f", "exploded/Roads/9"}), 0);
    const std::vector<std::pair<std::string, int>> cases = {
        {"exploded/Hidden/0", 1},
        {"exploded/Roads/4", 1},
        {"exploded/Roads/3", 0},
        {"exploded/Roads/9", 0},
        {"exploded/Buildings/0", 0},
        {"TileCache/a b/R\xc3\xa4"
         "der.tile",
         1},
        {"exploded/B\xc3\xa4"
         "ume und Str\xc3\xa4"
         "ucher/0",
         0},
    };
    orv::ChildProcess* check = git.StartIgnoreCheck();
    ASSERT_NE(check, nullptr);
    for (const auto& [path, ignored] : cases)
        EXPECT_EQ(orv::GitInterface::AskIgnored(check, path), ignored) << path;
    // No answer for a path git cannot be handed; the run goes on for the others.
    EXPECT_EQ(orv::GitInterface::AskIgnored(check, std::string("a\0b", 3)), -1);
    EXPECT_EQ(orv::GitInterface::AskIgnored(check, ""), -1);
    EXPECT_EQ(orv::GitInterface::AskIgnored(check, "exploded/Hidden/7"), 1);
    EXPECT_EQ(orv::GitInterface::FinishIgnoreCheck(check), 0);
    EXPECT_EQ(orv::GitInterface::AskIgnored(nullptr, "exploded/Hidden/0"), -1);
    EXPECT_EQ(orv::GitInterface::FinishIgnoreCheck(nullptr), -1);
}

// git runs with the allocator keeping what it frees, and the user's own tunables after it,
// where they win.
TEST_F(GitFixture, GitKeepsTheUsersAllocatorTunables) {
    std::filesystem::create_directories(dir.sub("fake"));
    std::filesystem::create_directories(repo);
    WriteText(dir.sub("fake/git"), "#!/bin/sh\necho \"* $GLIBC_TUNABLES\"\n");
    std::filesystem::permissions(dir.sub("fake/git"), std::filesystem::perms::owner_all);
    const svtest::ScopedEnv path("PATH", dir.sub("fake") + ":" + std::getenv("PATH"));
    std::wstring shown;
    {
        const svtest::ScopedEnv none("GLIBC_TUNABLES", nullptr);
        EXPECT_EQ(git.GetCurrentBranch(shown), 0);
        EXPECT_EQ(shown, L"glibc.malloc.trim_threshold=67108864");
    }
    const svtest::ScopedEnv own("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=4096");
    EXPECT_EQ(git.GetCurrentBranch(shown), 0);
    EXPECT_EQ(shown, L"glibc.malloc.trim_threshold=67108864:glibc.malloc.trim_threshold=4096");
}

} // namespace

} // namespace git_interface_test
