/*
 * Copies versions between this repository and others, and keeps the remotes and the branches that
 * follow them. Names are checked first, then the git command is put together and run, with a time
 * limit where another repository is contacted. Both kinds of push first ask ReceivePackFor which
 * program shall receive, and stop when it gives none. Fetches, real or dry, share GetBranches,
 * which picks branch names out of git's report. The lists are appended to the caller's vectors,
 * which are not cleared here.
 */
#include "svversions/GitInterface.h"

#include "svversions/LineReader.h"

#include "GitInterfacePrivate.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace orv {

using git_detail::Empty;
using git_detail::kConfigOverrides;

// Cuts from both ends until a letter or digit is met and leaves the middle alone: " (fix a-b). "
// becomes "fix a-b". In a text without any letter or digit the first loop runs up to last, and the
// result is empty.
std::wstring TrimToAlphanumeric(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && !std::iswalnum(static_cast<wint_t>(text[first])))
        ++first;
    while (last > first && !std::iswalnum(static_cast<wint_t>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

namespace {

// The programs a transport runs at the other end are git's own, never ones a repository's
// configuration names (which, for a remote on this machine, run here through a shell).
constexpr const wchar_t* kUploadPack = L"--upload-pack=git-upload-pack";
constexpr const wchar_t* kReceivePack = L"--receive-pack=git-receive-pack";

// git's own rule: an address without "://" is a path on this machine unless a ':' comes
// before its first '/' (host:path, over ssh).
bool IsOnThisMachine(const std::string& url) {
    if (url.rfind("file://", 0) == 0)
        return true;
    if (url.find("://") != std::string::npos)
        return false;
    const std::size_t colon = url.find(':');
    const std::size_t slash = url.find('/');
    // "host:dir/x" has its colon at 4 and its slash at 8, so it lies elsewhere; "./a:b" has the
    // slash at 1 and the colon at 3, so it is a path here. A colon with no slash at all, as in
    // "host:x", also means another machine.
    return colon == std::string::npos || (slash != std::string::npos && slash < colon);
}

// Inside single quotes the shell leaves everything as it is, which keeps the "$1" and the double
// quotes of core.alternateRefsCommand intact. Only a single quote needs care: it closes the
// string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The receiving program of a push to the remote `name`, or empty when the push is refused.
// A repository on this machine receives with its own git process, which takes none of the
// settings given to this one: its hooks and configured programs would run with the user's
// rights, and a received model folder can name a repository it brought along. That process
// gets the same fixed settings (git runs the option through the shell, so each is quoted).
// Elsewhere the other side's own git receives, named as servers expect it.
std::wstring ReceivePackFor(const GitInterface& git, const std::wstring& name) {
    std::vector<std::string> urls;
    // A remote can have several push addresses, and a push goes to every one of them, so all are
    // read and not just the first.
    ChildProcess* child = git.CallGit({L"remote", L"get-url", L"--push", L"--all", name});
    if (child) {
        LineReader reader(child);
        while (const char* line = reader.ReadLine())
            if (*line)
                urls.push_back(line);
    }
    if (GitInterface::EndGitCommand(child) != 0 || urls.empty()) {
        ORV_LOG_ERROR("Refused push to " << W2A_SLOW(name) << ": no such remote.");
        return std::wstring();
    }
    const std::size_t here = static_cast<std::size_t>(std::count_if(
        urls.begin(), urls.end(), [](const std::string& url) { return IsOnThisMachine(url); }));
    if (here == 0)
        return kReceivePack;
    // One --receive-pack option serves all addresses of a push. The long local command does not
    // suit a server, and the plain one would leave a local receiver without the fixed settings, so
    // a mixture is refused.
    if (here != urls.size()) {
        ORV_LOG_ERROR("Refused push to " << W2A_SLOW(name)
                                         << ": it names copies on this machine and elsewhere.");
        return std::wstring();
    }
    std::string program = "git";
    // The settings must stand before the subcommand, as in git -c 'color.ui=false' ...
    // receive-pack. git itself adds the path of the receiving repository at the end.
    for (const char* c : kConfigOverrides)
        program += " -c " + ShellQuoted(c);
    program += " receive-pack";
    return L"--receive-pack=" + A2W_SLOW(program);
}

std::wstring RemoteOrOrigin(const wchar_t* remote) {
    return remote && *remote ? std::wstring(remote) : std::wstring(L"origin");
}

void AppendFetchedBranch(const std::wstring& line, std::vector<std::wstring>& branches) {
    // git's report puts the branch name in column 21: three characters for the flag, 17 for the
    // padded summary and a blank. In " * [new branch]      main       -> origin/main" the arrow is
    // found at 31, so ten characters from 21 on are taken and trimmed to "main". Lines without an
    // arrow, such as "From ...", add nothing, and the test against 21 keeps the length from
    // wrapping round below zero.
    std::size_t arrow = line.find(L" -> ");
    if (arrow != std::wstring::npos && arrow > 21)
        branches.push_back(TrimToAlphanumeric(line.substr(21, arrow - 21)));
}

} // namespace

int GitInterface::Clone(const wchar_t* source, const wchar_t* branch) {
    if (IsRepositoryInitialized()) {
        ORV_LOG_ERROR("A Git repository already exists at " << W2A_SLOW(m_baseDir));
        return 1;
    }
    if (RefuseName(source, "clone source"))
        return 1;
    // git runs inside the repository folder, so that folder must exist and is named ".".
    if (!File::CheckCreateDirectory(m_baseDir) || (!Empty(branch) && RefuseVersionName(branch)))
        return 1;
    std::vector<std::wstring> args = {L"clone", kUploadPack, L"--no-recurse-submodules"};
    if (!Empty(branch))
        args.push_back(std::wstring(L"--branch=") + branch);
    args.push_back(L"--end-of-options");
    args.push_back(source);
    args.push_back(L".");
    const int code = RunEchoed(args, s_networkTimeLimit);
    if (code != 0)
        return code;
    // A clone starts with git's defaults: merges of this system need their conflict style and
    // commits their identity.
    if (!Config()) {
        ORV_LOG_ERROR("The clone in " << W2A_SLOW(m_baseDir) << " could not be configured.");
        return 1;
    }
    return 0;
}

int GitInterface::CreateBareClone(const wchar_t* destination) {
    if (Empty(destination)) {
        ORV_LOG_ERROR("Refused empty clone destination");
        return 1;
    }
    // Both paths are made absolute because git runs inside the repository folder and would resolve
    // a relative destination from there. With a file address git uses its normal transport instead
    // of linking or copying the object files directly.
    std::wstring url = File::MakeFileUrl(File::AbsoluteFilePath(m_baseDir));
    std::wstring target = File::AbsoluteFilePath(destination);
    return RunEchoed({L"clone", L"--bare", kUploadPack, L"--end-of-options", url, target},
                     s_networkTimeLimit);
}

bool GitInterface::Push(const wchar_t* remote, const wchar_t* branch) {
    std::wstring name = RemoteOrOrigin(remote);
    // The name has to pass this check before ReceivePackFor, which hands it to "git remote
    // get-url" with no end-of-options mark in front.
    if (RefuseName(name.c_str(), "remote") || (!Empty(branch) && RefuseVersionName(branch)))
        return false;
    const std::wstring receivePack = ReceivePackFor(*this, name);
    if (receivePack.empty())
        return false;
    std::vector<std::wstring> args = {L"push", receivePack, L"--recurse-submodules=no",
                                      L"--end-of-options", name};
    // Without a branch, git's own push configuration decides what is sent.
    if (!Empty(branch))
        args.push_back(branch);
    return RunEchoed(args, s_networkTimeLimit) == 0;
}

// The null remote becomes origin, and master is the name that init.defaultBranch gives to the
// first branch of a new repository.
bool GitInterface::Push() {
    return Push(nullptr, L"master");
}

// Sends all local branches, but not the tags. Success is 0 here, while Push returns true for it.
int GitInterface::PushAll(const wchar_t* remote) {
    std::wstring name = RemoteOrOrigin(remote);
    if (RefuseName(name.c_str(), "remote"))
        return 1;
    const std::wstring receivePack = ReceivePackFor(*this, name);
    if (receivePack.empty())
        return 1;
    return RunEchoed(
        {L"push", L"--all", receivePack, L"--recurse-submodules=no", L"--end-of-options", name},
        s_networkTimeLimit);
}

int GitInterface::Fetch(const wchar_t* remote, std::vector<std::wstring>& updated) {
    std::vector<std::wstring> args = {L"fetch", L"-p", kUploadPack, L"--no-recurse-submodules"};
    // With no remote named, git picks one itself: the upstream of the current branch, or else
    // origin.
    if (!Empty(remote)) {
        if (RefuseName(remote, "remote"))
            return 1;
        // The remote alone fetches its configured refspecs (an empty refspec is refused by
        // git itself).
        args.push_back(L"--end-of-options");
        args.push_back(remote);
    }
    ChildProcess* child = Start(args, s_networkTimeLimit);
    // The names must be collected before EndGitCommand, as they come from the child's output. A
    // null child is passed through both calls, so a failed start needs no branch of its own.
    GetBranches(child, updated);
    return EndGitCommand(child);
}

int GitInterface::AddRemote(const std::wstring& url, const std::wstring& name) {
    if (RefuseName(name.c_str(), "remote") || RefuseName(url.c_str(), "remote address"))
        return 1;
    // The parameters come with the address first, but git wants the name first.
    return RunEchoed({L"remote", L"add", L"--", name, url});
}

int GitInterface::RemoveRemote(const std::wstring& name) {
    if (RefuseName(name.c_str(), "remote"))
        return 1;
    return RunEchoed({L"remote", L"rm", L"--", name});
}

int GitInterface::CreateTrackingBranch(const wchar_t* local, const wchar_t* remote) {
    if (Empty(local) || Empty(remote))
        return 1;
    if (RefuseVersionName(local) || RefuseVersionName(remote))
        return 1;
    return RunEchoed({L"branch", L"--track", L"--end-of-options", local, remote});
}

int GitInterface::ListRemotes(std::vector<std::wstring>& remotes, bool verbose) {
    std::vector<std::wstring> args = {L"remote"};
    // With -v git prints two lines for a remote, one for fetch and one for push, each with the
    // name, a tab and the address. The lines are stored whole, so a caller that compares names has
    // to pass false, as HasOrigin does.
    if (verbose)
        args.push_back(L"-v");
    ChildProcess* child = CallGit(args);
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine())
            remotes.push_back(line);
    }
    return EndGitCommand(child);
}

bool GitInterface::HasOrigin() {
    std::vector<std::wstring> remotes;
    // The exit code is not looked at: when the listing fails without output, the answer is that
    // there is no origin.
    ListRemotes(remotes, false);
    for (const std::wstring& r : remotes)
        if (r == L"origin")
            return true;
    return false;
}

int GitInterface::ListRemoteBranches(std::vector<std::wstring>& branches) {
    ChildProcess* child = CallGit({L"branch", L"-r"});
    if (child) {
        LineReader reader(child);
        // The first two characters are git's marker column. An entry such as "origin/HEAD ->
        // origin/master" is kept whole, and CreateLocalTrackingBranches skips it by its arrow.
        while (const wchar_t* line = reader.ReadWideLine())
            branches.push_back(std::wcslen(line) > 2 ? line + 2 : L"");
    }
    return EndGitCommand(child);
}

int GitInterface::ListRemoteBranchesWithPendingChanges(std::vector<std::wstring>& branches) {
    // A dry run leaves the remote-tracking branches as they are, so the same branches are reported
    // again until a real Fetch has moved them.
    ChildProcess* child = Start({L"fetch", L"--dry-run", kUploadPack, L"--no-recurse-submodules"},
                                s_networkTimeLimit);
    GetBranches(child, branches);
    return EndGitCommand(child);
}

void GitInterface::GetBranches(ChildProcess* child, std::vector<std::wstring>& branches) {
    if (!child)
        return;
    {
        // The order matters: standard output is read to its end and the reader is gone before
        // Finish, and only then is the error text taken. The child is still the caller's to end
        // with EndGitCommand.
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine())
            AppendFetchedBranch(line, branches);
    }
    // git writes its fetch report to standard error.
    child->Finish();
    const std::string& errors = child->ErrorOutput();
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            break; // a last line without a line end is not read, as on the output
        std::string line = errors.substr(start, end - start);
        std::size_t cr = line.find('\r');
        if (cr != std::string::npos)
            line.resize(cr);
        AppendFetchedBranch(A2W_SLOW(line), branches);
        start = end + 1;
    }
}

// A branch counts as pending when its commit differs from that of the remote branch with the same
// name, unless it is just the program's own merge of that remote commit. Branches without a
// counterpart on a remote are left out. The comparison uses the remote-tracking branches, so it is
// as fresh as the last fetch.
int GitInterface::ListLocalBranchesWithPendingChanges(std::vector<std::wstring>& branches) {
    std::map<std::wstring, std::wstring> locals, remotes;
    ChildProcess* child = CallGit({L"branch", L"-a", L"-v", L"--no-abbrev"});
    if (child) {
        LineReader reader(child);
        while (const wchar_t* raw = reader.ReadWideLine()) {
            std::wstring line = raw;
            if (line.find(L" -> ") != std::wstring::npos || line.size() < 2)
                continue;
            // "* master 3f2a... Fix" loses its two marker characters, then gives the name "master"
            // and the id "3f2a...". From "remotes/origin/master" only the part after the last
            // slash is kept, so that both maps use the same key. emplace keeps the first entry
            // when two remotes have a branch of that name.
            line = line.substr(2);
            bool remote = line.compare(0, 8, L"remotes/") == 0;
            std::size_t blank = line.find(L' ');
            std::wstring name = line.substr(0, blank);
            std::wstring rest = blank == std::wstring::npos
                                    ? std::wstring()
                                    : TrimToAlphanumeric(line.substr(blank));
            std::wstring id = rest.substr(0, rest.find(L' '));
            if (remote) {
                std::size_t slash = name.rfind(L'/');
                name = name.substr(slash + 1);
            }
            (remote ? remotes : locals).emplace(name, id);
        }
    }
    int code = EndGitCommand(child);
    for (const auto& local : locals) {
        auto remote = remotes.find(local.first);
        if (remote == remotes.end() || remote->second == local.second)
            continue;
        if (local.second.empty() || local.second[0] == L'-')
            continue;
        ChildProcess* log = CallGit(
            {L"log", L"-1", L"--pretty=format:%ae %P%n", L"--end-of-options", local.second});
        std::wstring first;
        if (log) {
            LineReader reader(log);
            bool seen = false;
            while (const wchar_t* line = reader.ReadWideLine()) {
                if (!seen)
                    first = line;
                seen = true;
            }
        }
        EndGitCommand(log);
        std::size_t firstBlank = first.find(L' ');
        std::size_t lastBlank = first.rfind(L' ');
        // The line is the author's address followed by the parent ids. For "a@b p1 p2" the first
        // blank is at 3 and the last at 6, so they differ only when there are at least two
        // parents, that is for a merge. The last parent is the side merged in; if it is the
        // remote's commit and the address is the program's identity, nothing is pending. An empty
        // line finds no blank, and the branch is listed.
        if (firstBlank != std::wstring::npos && lastBlank != firstBlank) {
            std::wstring email = first.substr(0, firstBlank);
            std::wstring parent = first.substr(lastBlank + 1);
            if (email == A2W_SLOW(IdentityEmail()) && parent == remote->second)
                continue;
        }
        branches.push_back(local.first);
    }
    return code;
}

int GitInterface::CreateLocalTrackingBranches(const std::vector<std::wstring>& locals,
                                              const std::vector<std::wstring>& remotes) {
    for (const std::wstring& entry : remotes) {
        // Entries have the form ListRemoteBranches gives. One with an arrow is a pointer to
        // another branch, not a branch to follow.
        if (entry.find(L"->") != std::wstring::npos)
            continue;
        std::size_t slash = entry.rfind(L'/');
        std::wstring local = slash == std::wstring::npos ? entry : entry.substr(slash + 1);
        if (std::find(locals.begin(), locals.end(), local) != locals.end())
            continue;
        int code = CreateTrackingBranch(local.c_str(), entry.c_str());
        // The first failure ends the loop, and the branches created before it stay.
        if (code != 0) {
            ORV_LOG_ERROR("Failed creating local tracking branch.");
            return code;
        }
    }
    return 0;
}

} // namespace orv
