#include "svversions/GitInterface.h"

#include "svversions/LineReader.h"

#include "GitInterfacePrivate.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <string>
#include <vector>

namespace orv {

using git_detail::Empty;
using git_detail::JoinForEcho;

bool GitInterface::RefuseVersionName(const wchar_t* name) {
    if (RefuseName(name, "version name"))
        return true;
    // Revision syntax (":/text", "name~1", "@{-1}") is no branch name.
    if (CheckRefName(name) != 0) {
        ORV_LOG_ERROR("Refused version name: " << W2A_SLOW(name));
        return true;
    }
    return false;
}

int GitInterface::Checkout(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    // "switch" takes branches only: a name that is a commit, a tag or HEAD is refused rather
    // than checked out detached, and it never names paths or creates a branch from a remote
    // one. Names that start with "-" are refused above.
    return FinishCheckout(StartCheckout(name));
}

namespace {

std::vector<std::wstring> SwitchArguments(const wchar_t* name) {
    return {L"switch", L"--no-guess", name};
}

} // namespace

ChildProcess* GitInterface::StartCheckout(const wchar_t* name) {
    if (RefuseVersionName(name))
        return nullptr;
    const std::vector<std::wstring> args = SwitchArguments(name);
    ORV_LOG_DEBUG("cmd: git" << JoinForEcho(args));
    ChildProcess* child = Start(args, 0);
    if (!child)
        ORV_LOG_DEBUG("Failed to create child process - no output.");
    return child;
}

int GitInterface::FinishCheckout(ChildProcess* child) {
    if (!child)
        return EndGitCommand(child);
    // The output is read to its end before the child is waited for: closing the pipe early
    // could end a switch that still writes with SIGPIPE, half-way through the work tree.
    LineReader reader(child);
    while (const char* line = reader.ReadLine())
        ORV_LOG_DEBUG("git output: " << line);
    return EndGitCommand(child);
}

int GitInterface::CreateBranch(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    return RunEchoed({L"branch", L"--end-of-options", name});
}

int GitInterface::DeleteBranch(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    return RunEchoed({L"branch", L"-D", L"--end-of-options", name});
}

int GitInterface::CheckRefName(const wchar_t* name) {
    if (RefuseName(name, "version name"))
        return 1;
    // git's rules for a name do not change while the program runs: a name it took once is
    // taken again without asking (a switch checks its name twice).
    {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        if (m_acceptedNames.count(name))
            return 0;
    }
    const int code =
        RunEchoed({L"check-ref-format", L"--print", std::wstring(L"refs/heads/") + name});
    if (code == 0) {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        if (m_acceptedNames.size() < 1024)
            m_acceptedNames.insert(name);
    }
    return code;
}

int GitInterface::EmptyCommit(const wchar_t*) {
    return RunEchoed({L"commit", L"--allow-empty", L"-m", L"Empty commit"});
}

int GitInterface::Merge(const wchar_t* name) {
    if (RefuseVersionName(name))
        return 1;
    return RunEchoed({L"merge", L"--no-commit", L"--no-ff", L"--end-of-options", name});
}

bool GitInterface::MergeInProgress() {
    ChildProcess* child = CallGit({L"rev-parse", L"-q", L"--verify", L"MERGE_HEAD"});
    if (child) {
        LineReader reader(child);
        while (reader.ReadLine()) {
        }
    }
    return EndGitCommand(child) == 0;
}

int GitInterface::Reset() {
    return RunEchoed({L"reset", L"--hard"});
}

} // namespace orv
