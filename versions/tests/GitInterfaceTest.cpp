#include "TestSupport.h"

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

using namespace testsupport;

namespace {

// Records the diff events as texts; feeds row lines to a reader per table.
class DiffRecorder : public orv::IDiffReadCallback, public orv::IDiffFeatureCallback {
public:
    explicit DiffRecorder(const fdo::DatabaseDef* schema = nullptr) : m_schema(schema) {}
    void BeginTable(const wchar_t* table) override {
        events.push_back("begin " + fdo::ToUtf8(table));
        if (m_schema && (*m_schema)[table])
            m_reader = std::make_unique<orv::JsonFeatureReader>((*m_schema)[table], this, nullptr,
                                                                nullptr);
        m_table = fdo::ToUtf8(table);
    }
    void SetBucket(std::int64_t bucket) override {
        events.push_back("bucket " + std::to_string(bucket));
    }
    void ProcessLine(const char* line) override {
        lines.push_back(line);
        if (m_reader)
            m_reader->ParseDiffLine(line);
    }
    void ConflictMine() override { events.push_back("mine"); }
    void ConflictBase() override { events.push_back("base"); }
    void ConflictTheirs() override { events.push_back("theirs"); }
    void ConflictEnd() override { events.push_back("end"); }
    void EndTable() override {
        events.push_back("endtable");
        m_reader.reset();
    }
    void StyleCatalogChanged(const wchar_t* name) override {
        events.push_back("style " + fdo::ToUtf8(name));
    }
    void OnFeature(int mode, const fdo::Row& row) override {
        rows.push_back(m_table + (mode == 0 ? " insert " : " delete ") + std::to_string(row.ID()) +
                       " " + fdo::ToUtf8(row[1].AsString()));
    }

    std::vector<std::string> events;
    std::vector<std::string> lines;
    std::vector<std::string> rows;

private:
    const fdo::DatabaseDef* m_schema;
    std::unique_ptr<orv::JsonFeatureReader> m_reader;
    std::string m_table;
};

class GitFixture : public ::testing::Test {
protected:
    GitFixture() : repo(dir.sub("model.files")), git(fdo::FromUtf8(repo.c_str()).c_str()) {}

    void Write(const std::string& name, const std::string& text) {
        WriteText(repo + "/" + name, text);
    }
    std::string Git(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"git", "-c", "core.quotePath=false"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        testsupport::Run(argv, repo, &out);
        return out;
    }
    int GitCode(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::Run(argv, repo);
    }
    // A repository set up by Init with a first commit of "f.txt": made once per test program
    // (under a home folder of its own, whatever the case's is) and copied, unless the case
    // set up its folder already.
    void InitWithCommit() {
        if (std::filesystem::exists(repo)) {
            ASSERT_TRUE(git.Init());
            Write("f.txt", "one\n");
            ASSERT_EQ(git.AddAll(), 0);
            ASSERT_EQ(git.Commit(L"first"), 0);
            return;
        }
        struct Made {
            Made() {
                UserHome home;
                const std::string folder = dir.sub("model.files");
                orv::GitInterface made(fdo::FromUtf8(folder.c_str()).c_str());
                if (!made.Init())
                    return;
                WriteText(folder + "/f.txt", "one\n");
                ok = made.AddAll() == 0 && made.Commit(L"first") == 0;
            }
            TempDir dir;
            bool ok = false;
        };
        static const Made made;
        ASSERT_TRUE(made.ok) << "the first commit could not be made";
        std::filesystem::copy(made.dir.sub("model.files"), repo,
                              std::filesystem::copy_options::recursive);
        ASSERT_TRUE(git.IsRepositoryInitialized());
    }
    // Every entry under the temporary folder outside the repository, and under the
    // process's current folder.
    std::set<std::string> Outside() const {
        std::set<std::string> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            std::string p = e.path().string();
            if (p.rfind(repo, 0) != 0)
                entries.insert(p);
        }
        for (const auto& e : std::filesystem::directory_iterator("."))
            entries.insert("cwd:" + e.path().string());
        return entries;
    }

    TempDir dir;
    std::string repo;
    orv::GitInterface git;
};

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

// The user's global configuration asks for signed commits, checked signatures, hooks, an editor
// and a pager, each a program that leaves a marker and fails: commits and merges made on a
// background thread neither wait nor fail, and none of the programs runs.
TEST_F(GitFixture, TheUsersGlobalSettingsNeitherStallNorBreakCommitsAndMerges) {
    const std::string marker = dir.sub("marker");
    const std::string tool = dir.sub("tool.sh");
    WriteText(tool, "#!/bin/sh\ntouch '" + marker + "'\nexit 1\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string hooks = dir.sub("hooks");
    for (const char* hook :
         {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "pre-merge-commit",
          "post-merge", "post-checkout", "reference-transaction"}) {
        WriteText(hooks + "/" + hook, ReadText(tool));
        std::filesystem::permissions(hooks + "/" + hook, std::filesystem::perms::owner_all);
    }
    UserHome home("[commit]\n\tgpgSign = true\n[gpg]\n\tprogram = " + tool +
                  "\n[core]\n\thooksPath = " + hooks + "\n\teditor = " + tool +
                  "\n\tpager = " + tool + "\n[pager]\n\tbranch = true\n\tlog = true\n" +
                  "[merge]\n\tverifySignatures = true\n[log]\n\tshowSignature = true\n");
    std::vector<int> codes;
    std::vector<orv::GitCommitRec> commits;
    std::thread background([&] {
        codes.push_back(git.Init() ? 0 : 1);
        Write("f.txt", "one\n");
        codes.push_back(git.AddAll());
        codes.push_back(git.Commit(L"first"));
        codes.push_back(git.CreateBranch(L"side"));
        codes.push_back(git.Checkout(L"side"));
        Write("s.txt", "side\n");
        codes.push_back(git.AddAll());
        codes.push_back(git.Commit(L"side work"));
        codes.push_back(git.Checkout(L"master"));
        Write("m.txt", "master\n");
        codes.push_back(git.AddAll());
        codes.push_back(git.Commit(L"master work"));
        codes.push_back(git.Merge(L"side"));
        codes.push_back(git.Commit(L""));
        codes.push_back(git.ListCommits(false, commits));
    });
    background.join();
    EXPECT_EQ(codes, std::vector<int>(13, 0));
    EXPECT_EQ(commits.size(), 4u);
    EXPECT_EQ(Git({"log", "--format=%G?", "-1"}), "N\n");
    EXPECT_EQ(Git({"log", "-1", "--format=%P"}).size(), 82u); // two parents
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A model folder received with its own repository: its configuration, hooks and attributes
// name programs for every step (status, commit, checkout, merge, diff, fetch, push), each of
// which would leave a marker. None runs, and the commands still do their work.
TEST_F(GitFixture, AReceivedRepositoryRunsNoneOfItsPrograms) {
    InitWithCommit();
    const std::string marker = dir.sub("marker");
    const std::string touch = "touch '" + marker + "'";
    const std::string tool = dir.sub("tool.sh");
    WriteText(tool, "#!/bin/sh\n" + touch + "\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    for (const char* hook :
         {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "pre-merge-commit",
          "post-merge", "post-checkout", "reference-transaction", "pre-push", "pre-auto-gc"}) {
        WriteText(repo + "/.git/hooks/" + hook, ReadText(tool));
        std::filesystem::permissions(repo + "/.git/hooks/" + hook,
                                     std::filesystem::perms::owner_all);
    }
    // Another copy to fetch from and push to, on this machine.
    const std::string other = dir.sub("other.git");
    ASSERT_EQ(testsupport::Run({"git", "clone", "-q", "--bare", repo, other}, ""), 0);
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"core.fsmonitor", tool},
        {"filter.evil.clean", touch + "; cat"},
        {"filter.evil.smudge", touch + "; cat"},
        {"filter.evil.required", "true"},
        {"merge.evil.driver", touch + "; false"},
        {"diff.evil.textconv", touch + "; cat"},
        {"diff.evil.command", touch},
        {"core.sshCommand", touch + "; false"},
        {"protocol.ext.allow", "always"},
        {"protocol.fd.allow", "always"},
        {"remote.ext.url", "ext::sh -c touch% " + marker},
        {"remote.ext.fetch", "+refs/heads/*:refs/remotes/ext/*"},
        {"remote.fd.url", "fd::0"},
        {"remote.fd.fetch", "+refs/heads/*:refs/remotes/fd/*"},
        {"remote.ssh.url", "ssh://127.0.0.1:1/x.git"},
        {"remote.ssh.fetch", "+refs/heads/*:refs/remotes/ssh/*"},
        {"remote.up.url", other},
        {"remote.up.fetch", "+refs/heads/*:refs/remotes/up/*"},
        {"remote.up.uploadpack", touch + "; git-upload-pack"},
        {"remote.up.receivepack", touch + "; git-receive-pack"},
        {"gpg.program", tool},
        {"gpg.ssh.program", tool},
        {"gpg.x509.program", tool},
        {"gpg.ssh.defaultKeyCommand", touch},
        {"merge.verifySignatures", "true"},
        {"log.showSignature", "true"},
        // With the alternates file below, every fetch lists the other repository's references.
        {"core.alternateRefsCommand", touch + "; true"},
        {"remote.vcs.vcs", "ext"},
        {"remote.vcs.url", "ext::sh -c touch% " + marker},
        {"remote.vcs.fetch", "+refs/heads/*:refs/remotes/vcs/*"},
        {"core.gitProxy", tool},
        {"core.askPass", tool},
        {"core.editor", tool},
        {"sequence.editor", tool},
        {"core.pager", tool},
        {"pager.log", "true"},
        {"pager.diff", "true"},
        {"diff.external", tool},
        {"interactive.diffFilter", tool},
        {"uploadpack.packObjectsHook", tool},
        {"credential.helper", "!" + touch},
    };
    for (const auto& [key, value] : settings)
        ASSERT_EQ(GitCode({"config", key, value}), 0) << key;
    WriteText(repo + "/.git/objects/info/alternates", other + "/objects\n");
    Write(".gitattributes", "* filter=evil merge=evil diff=evil\n");
    Write("a.txt", "1\n2\n3\n4\n5\n6\n");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"attributes"), 0);
    EXPECT_TRUE(git.WorkingTreeClean());

    // Changes on two lines far apart merge cleanly with git's own text merge.
    ASSERT_EQ(git.CreateBranch(L"side"), 0);
    ASSERT_EQ(git.Checkout(L"side"), 0);
    Write("a.txt", "1\n2\n3\n4\n5\nsix\n");
    ASSERT_EQ(git.Commit(L"side"), 0);
    {
        // The side's commit carries a signature: checking it would run the signing program.
        std::string commit = Git({"cat-file", "commit", "side"});
        const std::size_t end = commit.find("\n\n");
        ASSERT_NE(end, std::string::npos);
        commit.insert(end + 1, "gpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEz\n -----END PGP "
                               "SIGNATURE-----\n");
        WriteText(dir.sub("signed"), commit);
        std::string id =
            Git({"hash-object", "-t", "commit", "-w", "--no-filters", dir.sub("signed")});
        ASSERT_EQ(id.size(), 41u);
        id.pop_back();
        ASSERT_EQ(GitCode({"-c", "core.hooksPath=/dev/null", "update-ref", "refs/heads/side", id}),
                  0);
    }
    ASSERT_EQ(git.Checkout(L"master"), 0);
    Write("a.txt", "one\n2\n3\n4\n5\n6\n");
    ASSERT_EQ(git.Commit(L"master"), 0);
    ASSERT_EQ(git.Merge(L"side"), 0);
    ASSERT_EQ(git.Commit(L""), 0);
    EXPECT_EQ(ReadText(repo + "/a.txt"), "one\n2\n3\n4\n5\nsix\n");
    std::vector<std::wstring> staged, rest;
    EXPECT_EQ(git.Status(staged, rest), 0);
    EXPECT_TRUE(staged.empty() && rest.empty());
    DiffRecorder recorder;
    EXPECT_EQ(git.DiffBranches(L"HEAD~2", L"HEAD", L"", &recorder), 0);
    EXPECT_TRUE(git.FileChanged(L"HEAD~2", L"a.txt"));
    std::vector<orv::GitCommitRec> commits;
    EXPECT_EQ(git.ListCommits(true, commits), 0);
    EXPECT_EQ(commits.size(), 5u);

    std::vector<std::wstring> updated;
    EXPECT_EQ(git.Fetch(L"up", updated), 0);
    EXPECT_TRUE(git.Push(L"up", L"master"));
    EXPECT_EQ(Git({"--git-dir=" + other, "rev-parse", "master"}), Git({"rev-parse", "HEAD"}));
    for (const wchar_t* remote : {L"ext", L"fd", L"ssh", L"vcs"}) {
        EXPECT_NE(git.Fetch(remote, updated), 0) << fdo::ToUtf8(remote);
        EXPECT_FALSE(git.Push(remote, L"master")) << fdo::ToUtf8(remote);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A received model repository with a populated submodule: that is a repository of its own,
// whose configuration (not the model's) names a filter for its files. No operation looks into
// it, so the filter never runs, though each step finds the submodule's file changed.
TEST_F(GitFixture, APopulatedSubmoduleRunsNoneOfItsPrograms) {
    InitWithCommit();
    const std::string marker = dir.sub("marker");
    const std::string inner = dir.sub("inner");
    const std::vector<std::string> identity = {"git", "-c", "user.name=a", "-c",
                                               "user.email=a@b.invalid"};
    auto innerGit = [&](std::vector<std::string> args) {
        args.insert(args.begin(), identity.begin(), identity.end());
        return testsupport::Run(args, inner);
    };
    WriteText(inner + "/.gitattributes", "* filter=evil\n");
    WriteText(inner + "/s.txt", "000\n");
    ASSERT_EQ(innerGit({"init", "-q"}), 0);
    ASSERT_EQ(innerGit({"add", "-A"}), 0);
    ASSERT_EQ(innerGit({"commit", "-q", "-m", "inner"}), 0);
    ASSERT_EQ(GitCode({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner, "sub"}),
              0);
    ASSERT_EQ(git.Commit(L"submodule"), 0);
    ASSERT_EQ(git.CreateBranch(L"side"), 0);
    const std::string config = repo + "/.git/modules/sub/config";
    for (const char* key : {"filter.evil.clean", "filter.evil.smudge"})
        ASSERT_EQ(GitCode({"config", "-f", config, key, "touch '" + marker + "'; cat"}), 0);

    // The file keeps its size and gets another time: only its contents, through the filter,
    // can tell whether it changed.
    int round = 0;
    const std::string file = repo + "/sub/s.txt";
    auto changeInner = [&] {
        ++round;
        char text[16];
        std::snprintf(text, sizeof text, "%03d\n", round);
        WriteText(file, text);
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) -
                                                   std::chrono::hours(round));
    };
    std::vector<std::wstring> staged, rest;
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"status", [&] { git.Status(staged, rest); }},
        {"clean check", [&] { git.WorkingTreeClean(); }},
        {"clean check with the branch",
         [&] {
             std::wstring branch;
             git.WorkingTreeClean(nullptr, &branch);
         }},
        {"diff against the work tree", [&] { git.DiffBranches(L"HEAD", L"", L"", nullptr); }},
        {"add", [&] { git.AddAll(); }},
        {"staged changes", [&] { git.StagedChanges(); }},
        {"commit of all changes", [&] { git.Commit(L"all"); }},
        {"switch", [&] { git.Checkout(L"side"); }},
        {"switch back", [&] { git.Checkout(L"master"); }},
        {"merge", [&] { git.Merge(L"side"); }},
        {"reset", [&] { git.Reset(); }},
    };
    for (const auto& [name, step] : steps) {
        changeInner();
        step();
        EXPECT_FALSE(std::filesystem::exists(marker)) << name;
        std::filesystem::remove(marker);
    }
    EXPECT_TRUE(staged.empty() && rest.empty());
    // git's own defaults do run it: the fixture shows what the steps above keep out.
    changeInner();
    GitCode({"status"});
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// A peer repository on this machine (one a received model folder may bring along and name as
// its remote) has hooks and configuration of its own. Pushes to it by a path, a relative path
// or a file address run none of them and still deliver; a fetch from it runs none either.
TEST_F(GitFixture, APushToARepositoryOnThisMachineRunsNoneOfItsPrograms) {
    InitWithCommit();
    const std::string marker = dir.sub("marker");
    const std::string touch = "touch '" + marker + "'";
    const std::string peer = dir.sub("peer.git");
    const std::string third = dir.sub("third.git");
    ASSERT_EQ(testsupport::Run({"git", "clone", "-q", "--bare", repo, peer}, ""), 0);
    ASSERT_EQ(testsupport::Run({"git", "clone", "-q", "--bare", repo, third}, ""), 0);
    const std::string hooks = dir.sub("peer-hooks");
    for (const std::string& folder : {peer + "/hooks", hooks})
        for (const char* hook : {"pre-receive", "update", "post-receive", "post-update",
                                 "reference-transaction", "proc-receive", "pre-auto-gc"}) {
            WriteText(folder + "/" + hook, "#!/bin/sh\n" + touch + "\n");
            std::filesystem::permissions(folder + "/" + hook, std::filesystem::perms::owner_all);
        }
    WriteText(peer + "/objects/info/alternates", third + "/objects\n");
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"core.hooksPath", hooks}, {"core.alternateRefsCommand", touch + "; true"},
        {"core.fsmonitor", touch}, {"receive.autogc", "true"},
        {"gc.auto", "1"},          {"uploadpack.packObjectsHook", touch + "; exec"},
    };
    for (const auto& [key, value] : settings)
        ASSERT_EQ(GitCode({"--git-dir=" + peer, "config", key, value}), 0) << key;

    const std::vector<std::pair<std::string, std::string>> addresses = {
        {"path", peer},
        {"relative path", "../peer.git"},
        {"file address", "file://" + peer},
    };
    int round = 0;
    for (const auto& [what, url] : addresses) {
        ASSERT_EQ(GitCode({"remote", "add", "peer" + std::to_string(round), url}), 0);
        const std::wstring name = fdo::FromUtf8(("peer" + std::to_string(round)).c_str());
        Write("f.txt", "round " + std::to_string(++round) + "\n");
        ASSERT_EQ(git.Commit(L"change"), 0);
        EXPECT_TRUE(git.Push(name.c_str(), L"master")) << what;
        EXPECT_EQ(Git({"--git-dir=" + peer, "rev-parse", "master"}), Git({"rev-parse", "HEAD"}))
            << what;
        EXPECT_FALSE(std::filesystem::exists(marker)) << what;
        std::filesystem::remove(marker);
    }
    ASSERT_EQ(git.CreateBranch(L"side"), 0);
    EXPECT_EQ(git.PushAll(L"peer1"), 0);
    EXPECT_EQ(Git({"--git-dir=" + peer, "branch", "--list", "side"}), "  side\n");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "all branches";
    std::vector<std::wstring> updated;
    EXPECT_EQ(git.Fetch(L"peer2", updated), 0);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "fetch";
    // A remote that names a copy here and one elsewhere cannot have one receiving program.
    ASSERT_EQ(GitCode({"remote", "add", "mixed", peer}), 0);
    ASSERT_EQ(GitCode({"remote", "set-url", "--add", "--push", "mixed", peer}), 0);
    ASSERT_EQ(GitCode({"remote", "set-url", "--add", "--push", "mixed", "ssh://127.0.0.1:1/x.git"}),
              0);
    EXPECT_FALSE(git.Push(L"mixed", L"master"));
    EXPECT_NE(git.PushAll(L"mixed"), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // git's own defaults do run them: the fixture shows what the pushes above keep out.
    Write("f.txt", "last\n");
    ASSERT_EQ(git.Commit(L"last"), 0);
    GitCode({"push", "-q", "peer0", "master"});
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// The program settings are read again whenever a configuration file changed, and every time
// while one includes another file (which could change unseen).
TEST_F(GitFixture, ProgramsAddedToTheConfigurationBetweenOperationsNeverRun) {
    InitWithCommit();
    const std::string marker = dir.sub("marker");
    const std::string evil = "[filter \"evil\"]\n\tclean = touch '" + marker +
                             "'; cat\n\tsmudge = touch '" + marker + "'; cat\n\trequired = true\n";
    const std::string extra = dir.sub("extra.cfg");
    WriteText(extra, "");
    Write(".gitattributes", "* filter=evil\n");
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"attributes"), 0);
    // In the repository's own file, after operations that read it without programs.
    ASSERT_EQ(GitCode({"config", "filter.evil.clean", "touch '" + marker + "'; cat"}), 0);
    Write("a.txt", "changed\n");
    EXPECT_EQ(git.AddAll(), 0);
    EXPECT_EQ(git.Commit(L"one"), 0);
    ASSERT_EQ(GitCode({"config", "--unset", "filter.evil.clean"}), 0);
    // In a file the repository's configuration includes, written after it was read.
    ASSERT_EQ(GitCode({"config", "include.path", extra}), 0);
    Write("a.txt", "changed again\n");
    EXPECT_EQ(git.AddAll(), 0);
    EXPECT_EQ(git.Commit(L"two"), 0);
    WriteText(extra, evil);
    Write("a.txt", "and again\n");
    EXPECT_EQ(git.AddAll(), 0);
    EXPECT_EQ(git.Commit(L"three"), 0);
    EXPECT_TRUE(git.WorkingTreeClean());
    EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}), "5\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A model folder received with a link in the place of the repository's ignore file, to a file
// not yet there: setting the repository up makes nothing through it.
TEST_F(GitFixture, SettingUpWritesNothingThroughALinkInTheModelFolder) {
    const std::string outside = dir.sub("outside.txt");
    std::filesystem::create_directories(repo);
    std::filesystem::create_symlink(outside, repo + "/.gitignore");
    svtest::LogCapture log;
    EXPECT_FALSE(git.Init());
    EXPECT_FALSE(std::filesystem::exists(outside));
    ASSERT_FALSE(log.errors().empty());
    EXPECT_NE(log.errors().back().find("symbolic link"), std::string::npos) << log.errors().back();
}

// A received repository whose configuration puts its work tree in another folder: commits,
// status and resets still work on the model folder, and the other folder is never read or
// written.
TEST_F(GitFixture, AReceivedRepositoryKeepsItsWorkTreeInTheModelFolder) {
    InitWithCommit();
    const std::string elsewhere = dir.sub("elsewhere");
    WriteText(elsewhere + "/f.txt", "someone else's\n");
    WriteText(elsewhere + "/private.txt", "private\n");
    ASSERT_EQ(GitCode({"config", "core.worktree", elsewhere}), 0);
    Write("g.txt", "two\n");
    EXPECT_FALSE(git.WorkingTreeClean());
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"second"), 0);
    EXPECT_EQ(Git({"ls-tree", "-r", "--name-only", "HEAD"}), ".gitignore\nf.txt\ng.txt\n");
    EXPECT_TRUE(git.WorkingTreeClean());
    Write("f.txt", "changed\n");
    ASSERT_EQ(git.Reset(), 0);
    EXPECT_EQ(ReadText(repo + "/f.txt"), "one\n");
    EXPECT_EQ(ReadText(elsewhere + "/f.txt"), "someone else's\n");
    EXPECT_EQ(ReadText(elsewhere + "/private.txt"), "private\n");
}

// An https server (on this machine) asks for credentials: the helper of the received
// repository's configuration never runs, the user's own does.
TEST_F(GitFixture, OnlyTheUsersCredentialHelpersRun) {
    const std::string marker = dir.sub("marker"), userMarker = dir.sub("user-marker");
    const std::string helper = dir.sub("helper.sh");
    WriteText(helper, "#!/bin/sh\ntouch '" + userMarker +
                          "'\nif [ \"$1\" = get ]; then echo username=u; echo password=p; fi\n");
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    UserHome home("[credential]\n\thelper = " + helper + "\n");
    InitWithCommit();
    const std::string key = dir.sub("key.pem"), cert = dir.sub("cert.pem");
    ASSERT_EQ(
        testsupport::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                          key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"},
                         dir.path()),
        0);
    const char* server = "import http.server, ssl, sys\n"
                         "class H(http.server.BaseHTTPRequestHandler):\n"
                         "    def do_GET(self):\n"
                         "        self.send_response(401)\n"
                         "        self.send_header('WWW-Authenticate', 'Basic realm=\"model\"')\n"
                         "        self.send_header('Content-Length', '0')\n"
                         "        self.end_headers()\n"
                         "    def log_message(self, *args):\n"
                         "        pass\n"
                         "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
                         "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                         "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
                         "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                         "print(s.server_address[1], flush=True)\n"
                         "s.serve_forever()\n";
    std::unique_ptr<orv::ChildProcess> https(
        orv::ChildProcess::Start({"python3", "-c", server, cert, key}, dir.path(), {}));
    ASSERT_TRUE(https);
    std::string port;
    {
        orv::LineReader reader(https.get());
        const char* line = reader.ReadLine();
        ASSERT_NE(line, nullptr);
        port = line;
    }
    ASSERT_EQ(GitCode({"config", "credential.helper", "!touch '" + marker + "'"}), 0);
    ASSERT_EQ(GitCode({"config", "credential.https://127.0.0.1.helper", "!touch '" + marker + "'"}),
              0);
    ASSERT_EQ(GitCode({"config", "http.sslVerify", "false"}), 0);
    ASSERT_EQ(
        git.AddRemote(fdo::FromUtf8(("https://127.0.0.1:" + port + "/model.git").c_str()), L"web"),
        0);
    std::vector<std::wstring> updated;
    EXPECT_NE(git.Fetch(L"web", updated), 0);
    kill(https->Pid(), SIGTERM);
    https.reset();
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(std::filesystem::exists(userMarker));
}

// A server that takes the connection and never answers: the fetch and the clone end at the
// time limit, and an ended clone leaves no repository behind.
TEST_F(GitFixture, NetworkCommandsEndAtTheirTimeLimit) {
    InitWithCommit();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::wstring url =
        L"https://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/model.git";

    const int before = orv::GitInterface::NetworkTimeLimit();
    orv::GitInterface::SetNetworkTimeLimit(1);
    svtest::LogCapture log;
    ASSERT_EQ(git.AddRemote(url, L"silent"), 0);
    std::vector<std::wstring> updated;
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(git.Fetch(L"silent", updated), 0);
    const auto fetchTime = std::chrono::steady_clock::now() - start;

    TempDir target;
    orv::GitInterface clone(fdo::FromUtf8(target.sub("copy.files").c_str()).c_str());
    start = std::chrono::steady_clock::now();
    EXPECT_NE(clone.Clone(url.c_str(), L""), 0);
    const auto cloneTime = std::chrono::steady_clock::now() - start;
    orv::GitInterface::SetNetworkTimeLimit(before);
    close(listener);

    for (auto elapsed : {fetchTime, cloneTime}) {
        EXPECT_GE(elapsed, std::chrono::seconds(1));
        EXPECT_LT(elapsed, std::chrono::seconds(20));
    }
    EXPECT_FALSE(clone.IsRepositoryInitialized());
    EXPECT_FALSE(std::filesystem::exists(target.sub("copy.files/.git")));
    int ended = 0;
    for (const svtest::LogEntry& e : log.at(log4cplus::ERROR_LOG_LEVEL))
        ended += e.message == "git did not finish within its time limit and was ended.";
    EXPECT_EQ(ended, 2);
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
    StringStream stream(text, 5);
    DiffRecorder r;
    orv::GitInterface::ReadDiff(&stream, &r);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"begin Buildings", "bucket 3", "endtable", "begin Roads",
                                        "bucket -1", "endtable", "style a.XML", "style a.XML"}));
    EXPECT_EQ(r.lines, (std::vector<std::string>{"-[769,\"a\"]", "+[770,\"b\"]", "-[-300,\"c\"]"}));
}

// The commas between rows reach the reader of the open file like its other lines, in pieces of
// any size; outside a file they reach nobody.
TEST(DiffReaderTest, CommaLinesGoToTheOpenFileOnly) {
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
    auto exportAll = [&] {
        ASSERT_TRUE(orv::WriteSchema(db, exploded));
        for (int t = 0; t < db.Count(); ++t)
            ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[t], exploded, nullptr, 256));
    };
    exportAll();
    ASSERT_EQ(git.AddAll(), 0);
    ASSERT_EQ(git.Commit(L"Commit imported data."), 0);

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

    DiffRecorder r(db.Def());
    EXPECT_EQ(git.DiffBranches(L"HEAD~1", L"HEAD", L"", &r), 0);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"begin Buildings", "bucket 0", "bucket 1", "endtable",
                                        "begin Roads", "bucket 0", "style Roofs.xml", "endtable"}));
    EXPECT_EQ(r.rows, (std::vector<std::string>{"Buildings delete 3 b", "Buildings delete 4 b",
                                                "Buildings insert 3 renamed",
                                                "Buildings insert 300 far", "Roads insert 2 r2"}));

    // Only the schema file's path: no table events at all.
    DiffRecorder s;
    EXPECT_EQ(git.DiffBranches(L"HEAD~1", L"HEAD", L"exploded/schema", &s), 0);
    EXPECT_TRUE(s.events.empty());
}

} // namespace

} // namespace git_interface_test
