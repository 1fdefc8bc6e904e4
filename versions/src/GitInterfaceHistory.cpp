/*
 * Asks git log for the list of commits and for the dates of the newest commit on a path or on a
 * branch of origin. CallGit starts a command, a LineReader reads its output to the end, and
 * EndGitCommand comes last, even for a null child. The date queries turn a failure into an empty
 * string, while ListCommits returns the code and keeps the records already added.
 */
#include "svversions/GitInterface.h"

#include "svversions/LineReader.h"

#include "GitInterfacePrivate.h"

#include "svcore/text/Utf8.h"

#include <cstring>
#include <string>
#include <vector>

namespace orv {

namespace {

// Runs a command whose output is only the first line (a date); empty on failure.
std::wstring FirstLineOrEmpty(ChildProcess* child) {
    std::wstring first;
    bool seen = false;
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine()) {
            if (!seen)
                first = line;
            seen = true;
        }
    }
    return GitInterface::EndGitCommand(child) == 0 ? first : std::wstring();
}

} // namespace

int GitInterface::ListCommits(bool all, std::vector<GitCommitRec>& commits) {
    std::vector<std::wstring> args = {L"log"};
    if (all)
        args.push_back(L"--all");
    args.push_back(L"--pretty=tformat:%H%n%s%n%cD");
    ChildProcess* child = CallGit(args);
    if (child) {
        LineReader reader(child);
        int step = 0;
        while (const char* line = reader.ReadLine()) {
            // A commit takes three lines in the order of the format: id, subject, date. Only step
            // 0 adds a record, so back() is valid in the other two steps. An empty subject must
            // still arrive as a line, or the following dates and ids would shift.
            if (step == 0) {
                GitCommitRec rec;
                std::size_t n = std::min<std::size_t>(reader.LineLength(), 40);
                std::memcpy(rec.id.id, line, n);
                rec.id.id[n] = 0;
                commits.push_back(rec);
            } else if (step == 1) {
                commits.back().subject = TrimToAlphanumeric(A2W_SLOW(line));
            } else {
                commits.back().date = TrimToAlphanumeric(A2W_SLOW(line));
            }
            step = (step + 1) % 3;
        }
    }
    return EndGitCommand(child);
}

std::wstring GitInterface::GetLastModifiedDate(const std::wstring& path) {
    std::vector<std::wstring> args = {L"log", L"--pretty=tformat:%ci", L"-1", L"--no-merges",
                                      L"--"};
    if (!path.empty())
        args.push_back(path);
    return FirstLineOrEmpty(CallGit(args));
}

// The date is that of the newest commit on the local copy of origin's branch, as the last fetch
// left it, not the time of that fetch.
std::wstring GitInterface::GetLastSyncedDate(const std::wstring& branch) {
    if (!HasOrigin())
        return std::wstring();
    return FirstLineOrEmpty(CallGit(
        {L"log", L"--pretty=tformat:%ci", L"-1", L"--end-of-options", L"origin/" + branch, L"--"}));
}

} // namespace orv
