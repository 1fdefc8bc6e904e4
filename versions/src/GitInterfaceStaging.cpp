#include "svversions/GitInterface.h"

#include "GitInterfacePrivate.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <string>
#include <vector>

namespace orv {

using git_detail::JoinForEcho;
using git_detail::kDerivedFiles;
using git_detail::kIgnoreSubmodules;

namespace {
// Every file goes into one new pack instead of an object file of its own: reading a version
// back (a diff, a switch) then maps one file instead of two per bucket, and the compression
// level is that of a loose object. The settings hold for the staging commands only: elsewhere
// a file above the threshold would be taken for binary.
const std::vector<std::wstring> kPackedStaging = {L"-c", L"core.bigFileThreshold=1", L"-c",
                                                  L"pack.compression=1"};
} // namespace

int GitInterface::AddAll() {
    return AddAll(L".");
}

int GitInterface::AddAll(const std::wstring& path) {
    // add has no setting that leaves submodules alone: it asks each populated one whether its
    // files changed, and that runs the submodule's own filters. Their entries (mode 160000 in
    // the index) are left out by name, as they are, with no wildcards.
    std::vector<std::wstring> excluded;
    // Derived files that an earlier version took into the index.
    std::vector<std::wstring> derived;
    bool named = true;
    ChildProcess* child = CallGit({L"ls-files", L"-z", L"-s"});
    if (child) {
        std::string entry;
        char buffer[4096];
        while (std::size_t n = child->Read(buffer, sizeof buffer)) {
            for (std::size_t i = 0; i < n; ++i) {
                if (buffer[i] != '\0') {
                    entry += buffer[i];
                    continue;
                }
                // "<mode> <id> <stage>\t<path>"
                const std::size_t tab = entry.find('\t');
                if (tab != std::string::npos)
                    for (const char* name : kDerivedFiles)
                        if (entry.compare(tab + 1, std::string::npos, name) == 0)
                            derived.push_back(A2W_SLOW(name));
                if (entry.rfind("160000 ", 0) == 0 && tab != std::string::npos) {
                    const std::string name = entry.substr(tab + 1);
                    const std::wstring wide = A2W_SLOW(name);
                    // A name that is no UTF-8 would not reach git as it is.
                    named = W2A_SLOW(wide) == name && named;
                    excluded.push_back(L":(exclude,literal)" + wide);
                }
                entry.clear();
            }
        }
    }
    if (const int listed = EndGitCommand(child); listed != 0)
        return listed;
    if (!named) {
        ORV_LOG_ERROR("Refused to add the changes in " << W2A_SLOW(m_baseDir)
                                                       << ": a submodule's name is no UTF-8.");
        return 1;
    }
    if (!derived.empty()) {
        std::vector<std::wstring> untrack = {L"rm", L"--cached", L"-q", L"--"};
        untrack.insert(untrack.end(), derived.begin(), derived.end());
        if (const int untracked = RunEchoed(untrack); untracked != 0)
            return untracked;
    }
    std::vector<std::wstring> args = kPackedStaging;
    args.insert(args.end(), {L"add", L"-A", L"--", path});
    args.insert(args.end(), excluded.begin(), excluded.end());
    return RunEchoed(args);
}

bool GitInterface::IgnoresPath(const std::wstring& path) const {
    // 0: ignored, 1: not ignored, anything else: git could not tell.
    return RunEchoed({L"check-ignore", L"-q", L"--", path}) != 1;
}

ChildProcess* GitInterface::StartIgnoreCheck() const {
    // Each path's answer is a record of its own, also for a path no rule matches, so that
    // the reader knows when it has the whole answer; git writes it out before reading on.
    const std::vector<std::wstring> args = {L"check-ignore", L"--stdin", L"-z", L"--verbose",
                                            L"--non-matching"};
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(args));
    return Start(args, 0, true);
}

int GitInterface::AskIgnored(ChildProcess* child, const std::string& path) {
    if (!child || path.empty() || path.find('\0') != std::string::npos ||
        !child->Write(path.c_str(), path.size() + 1))
        return -1;
    // "<source>\0<line>\0<pattern>\0<path>\0", the first three empty when no rule matches.
    std::string answer;
    std::size_t fields = 0;
    char buffer[4096];
    while (fields < 4) {
        const std::size_t n = child->Read(buffer, sizeof buffer);
        if (n == 0)
            return -1;
        answer.append(buffer, n);
        fields += static_cast<std::size_t>(std::count(buffer, buffer + n, '\0'));
    }
    const std::size_t lineEnd = answer.find('\0', answer.find('\0') + 1);
    const std::size_t patternEnd = answer.find('\0', lineEnd + 1);
    if (fields != 4 || answer.compare(patternEnd + 1, answer.size() - patternEnd - 2, path) != 0)
        return -1;
    // A rule that starts with "!" is one that takes the path back in.
    const std::string pattern = answer.substr(lineEnd + 1, patternEnd - lineEnd - 1);
    return !pattern.empty() && pattern[0] != '!' ? 1 : 0;
}

int GitInterface::FinishIgnoreCheck(ChildProcess* child) {
    if (child)
        child->CloseInput();
    // The run answers 1 when none of its paths was ignored.
    const int code = EndGitCommand(child);
    return code == 1 ? 0 : code;
}

ChildProcess* GitInterface::StartStaging() {
    // update-index takes each path as it arrives, where add would wait for the whole list.
    std::vector<std::wstring> args = kPackedStaging;
    args.insert(args.end(), {L"update-index", L"--add", L"-z", L"--stdin"});
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(args));
    return Start(args, 0, true);
}

bool GitInterface::Stage(ChildProcess* child, const std::string& path) {
    // Paths end with a NUL: any byte but NUL may be in one.
    return child && child->Write(path.c_str(), path.size() + 1);
}

int GitInterface::FinishStaging(ChildProcess* child) {
    if (child)
        child->CloseInput();
    return EndGitCommand(child);
}

int GitInterface::StagedChanges() {
    return RunEchoed(
        {L"diff", L"--cached", L"--quiet", L"--no-ext-diff", L"--no-textconv", kIgnoreSubmodules});
}

int GitInterface::CommitStaged(const wchar_t* message) {
    if (message && *message)
        return RunEchoed({L"commit", L"-q", L"-m", message});
    return RunEchoed({L"commit", L"-q", L"--no-edit"});
}

int GitInterface::Commit(const wchar_t* message) {
    if (message && *message)
        return RunEchoed({L"commit", L"-a", L"-m", message});
    return RunEchoed({L"commit", L"-a", L"--no-edit"});
}

} // namespace orv
