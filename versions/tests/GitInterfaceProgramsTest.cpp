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

} // namespace

} // namespace git_interface_test
