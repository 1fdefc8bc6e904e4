/*
 * Runs git's read-side commands as child processes and turns their output into commit ids, branch
 * names, path lists and diff callbacks. CallGit yields a child that may be null, a LineReader
 * takes its output line by line, and EndGitCommand gets the child back, null or not, and gives the
 * exit code. Where starting and reading are separate methods, the child returned by the first must
 * reach the second. ReadDiff is the core: it follows the file headers of a diff to know which
 * table and bucket the changed rows belong to, and passes the rows on without parsing them.
 */
#include "svversions/GitInterface.h"

#include "svversions/LineReader.h"

#include "GitInterfacePrivate.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace orv {

using git_detail::kIgnoreSubmodules;
using git_detail::StartsWith;

namespace {

// git quotes a path that holds blanks, quotes, backslashes or control characters in C style
// ("a b.txt" between double quotes); such a path is read back to its own bytes.
std::string Unquote(const char* path) {
    // A lone double quote is both the first and the last character, so the length test keeps it
    // from counting as a quoted path.
    std::size_t length = std::strlen(path);
    if (length < 2 || path[0] != '"' || path[length - 1] != '"')
        return path;
    std::string out;
    // The loop runs from after the opening quote and stops before the closing one.
    for (std::size_t i = 1; i + 1 < length; ++i) {
        char c = path[i];
        // A backslash right before the closing quote has nothing to escape and is kept as it is.
        if (c != '\\' || i + 2 >= length) {
            out += c;
            continue;
        }
        char e = path[++i];
        switch (e) {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        default:
            // Three octal digits make one byte: \303 is 3*64 + 0*8 + 3 = 195, the first byte of a
            // two-byte UTF-8 letter. A first digit of at most 3 keeps the value within 255, and
            // the index test keeps the digits clear of the closing quote.
            if (e >= '0' && e <= '3' && i + 2 < length - 1) {
                int value = 0;
                for (int k = 0; k < 3; ++k)
                    value = value * 8 + (path[i + k] - '0');
                out += static_cast<char>(value);
                // The loop's own increment steps over the third digit.
                i += 2;
            } else {
                // An escaped quote or backslash stands for itself.
                out += e;
            }
        }
    }
    return out;
}

} // namespace

// A null result has two causes, and refused tells them apart: it is true when a revision name was
// rejected and nothing was run, false when CallGit itself gave no child. A null or empty revision
// is left out, so one revision is compared with the working tree, and none compares the index with
// the working tree.
ChildProcess* GitInterface::StartDiff(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                                      bool& refused) const {
    // The repository's external diff and text conversion programs never run: the output is
    // the files' own lines.
    std::vector<std::wstring> args = {L"diff",           L"-U0",
                                      L"--no-ext-diff",  L"--no-textconv",
                                      kIgnoreSubmodules, L"--end-of-options"};
    refused = false;
    for (const wchar_t* rev : {a, b}) {
        if (rev && *rev) {
            if (RefuseName(rev, "revision")) {
                refused = true;
                return nullptr;
            }
            args.push_back(rev);
        }
    }
    // Added even when no path follows: without it git would have to guess whether a name is a
    // revision or a file.
    args.push_back(L"--");
    if (c && *c)
        args.push_back(c);
    return CallGit(args);
}

ChildProcess* GitInterface::StartDiff(const wchar_t* a, const wchar_t* b, const wchar_t* c) const {
    bool refused = false;
    return StartDiff(a, b, c, refused);
}

// Returns git's exit code, or 1 for a refused revision, in which case no child exists to be ended.
// The started function is called by ReadDiff at the first line of output, so an empty diff never
// calls it.
int GitInterface::DiffBranches(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                               IDiffReadCallback* callback, const std::function<void()>& started) {
    bool refused = false;
    ChildProcess* child = StartDiff(a, b, c, refused);
    if (refused)
        return 1;
    if (child && callback)
        ReadDiff(child, callback, started);
    return EndGitCommand(child);
}

// The result is cleared before anything can fail, so a refused name or a failed run leaves no id
// from an earlier call. git itself also answers 1 when the two commits have no common ancestor.
int GitInterface::MergeBase(GitCommitId& result, const wchar_t* a, const wchar_t* b) {
    result.Clear();
    if (RefuseName(a, "revision") || RefuseName(b, "revision"))
        return 1;
    ChildProcess* child = CallGit({L"merge-base", L"--end-of-options", a, b});
    if (child) {
        LineReader reader(child);
        bool first = true;
        while (const char* line = reader.ReadLine()) {
            // Exactly 40 characters are copied, without a terminator; a first line of another
            // length is no such id and leaves the result cleared.
            if (first && reader.LineLength() == 40)
                std::memcpy(result.id, line, 40);
            first = false;
        }
    }
    return EndGitCommand(child);
}

int GitInterface::GetCurrentBranch(std::wstring& result) {
    ChildProcess* child = CallGit({L"branch"});
    if (child) {
        LineReader reader(child);
        // The listing has two columns before each name: "* main" gives "main". When no line has a
        // star, result keeps what the caller passed in.
        while (const wchar_t* line = reader.ReadWideLine())
            if (line[0] == L'*')
                result = std::wcslen(line) > 2 ? line + 2 : L"";
    }
    return EndGitCommand(child);
}

bool GitInterface::WorkingTreeClean(const wchar_t* path, std::wstring* branch) {
    return FinishWorkingTreeClean(StartWorkingTreeClean(path, branch != nullptr), branch);
}

// The branch flag must agree with the pointer later given to FinishWorkingTreeClean: a "## "
// header that was asked for but has no pointer to go to would count there as a change.
ChildProcess* GitInterface::StartWorkingTreeClean(const wchar_t* path, bool branch) {
    std::vector<std::wstring> args = {L"status", L"-s", kIgnoreSubmodules};
    if (branch)
        args.push_back(L"-b");
    if (path && *path) {
        args.push_back(L"--");
        args.push_back(path);
    }
    return CallGit(args);
}

bool GitInterface::FinishWorkingTreeClean(ChildProcess* child, std::wstring* branch) {
    if (branch)
        branch->clear();
    bool clean = true;
    if (child) {
        LineReader reader(child);
        bool first = true;
        while (const char* line = reader.ReadLine()) {
            // The header can only be the first line, and it says nothing about changes, so it is
            // skipped before the test below.
            if (branch && first && StartsWith(line, "## ")) {
                // "## name", "## name...upstream [ahead 1]"; a detached HEAD or a branch
                // without commits names none. Branch names hold neither ".." nor blanks.
                std::string name = line + 3;
                if (!StartsWith(name.c_str(), "HEAD (no branch)") &&
                    !StartsWith(name.c_str(), "No commits yet on ") &&
                    !StartsWith(name.c_str(), "Initial commit on ")) {
                    // "main...origin/main [ahead 1]" is cut to "main" here. A name without
                    // upstream has no "...", find gives npos, and substr keeps the whole text.
                    name = name.substr(0, name.find("..."));
                    name = name.substr(0, name.find(' '));
                    *branch = A2W_SLOW(name.c_str());
                }
                first = false;
                continue;
            }
            first = false;
            if (line[0])
                clean = false;
        }
    }
    int code = EndGitCommand(child);
    // A failed run may have printed nothing, which would look like a clean tree, so it is reported
    // as not clean.
    if (code != 0) {
        ORV_LOG_ERROR("git status failed (" << code << ") in " << W2A_SLOW(m_baseDir));
        return false;
    }
    return clean;
}

bool GitInterface::FileChanged(const wchar_t* revision, const wchar_t* path) {
    // An empty revision leaves "HEAD..", which git reads as HEAD against HEAD, so nothing differs.
    // As the text starts with HEAD, the revision cannot be taken for an option.
    std::wstring range = L"HEAD..";
    range += revision ? revision : L"";
    std::vector<std::wstring> args = {
        L"diff", L"-U0", L"--no-ext-diff", L"--no-textconv", kIgnoreSubmodules, L"--end-of-options",
        range,   L"--"};
    if (path && *path)
        args.push_back(path);
    ChildProcess* child = CallGit(args);
    bool changed = false;
    if (child) {
        LineReader reader(child);
        // The "---" and "+++" file headers count as well as the changed lines. A change of file
        // mode alone prints neither and so is not seen.
        while (const char* line = reader.ReadLine())
            if (line[0] == '+' || line[0] == '-')
                changed = true;
    }
    int code = EndGitCommand(child);
    if (code != 0)
        ORV_LOG_ERROR("git diff failed (" << code << ") in " << W2A_SLOW(m_baseDir));
    return changed;
}

int GitInterface::Status(std::vector<std::wstring>& staged, std::vector<std::wstring>& other) {
    ChildProcess* child = CallGit({L"status", L"-s", kIgnoreSubmodules});
    if (child) {
        LineReader reader(child);
        while (const char* line = reader.ReadLine()) {
            if (!line[0])
                continue;
            // Two status letters and a blank come before the path.
            std::wstring path =
                reader.LineLength() > 3 ? A2W_SLOW(Unquote(line + 3)) : std::wstring();
            if (line[0] != ' ' && line[1] == ' ')
                staged.push_back(path);
            else
                other.push_back(path);
        }
    }
    return EndGitCommand(child);
}

// Names are appended to what the vector already holds. On a detached HEAD, git's parenthesised
// description is listed like a branch and becomes current.
int GitInterface::ListBranches(std::vector<std::wstring>& names, std::wstring& current) {
    ChildProcess* child = CallGit({L"branch"});
    if (child) {
        LineReader reader(child);
        while (const wchar_t* line = reader.ReadWideLine()) {
            std::wstring name = std::wcslen(line) > 2 ? line + 2 : L"";
            names.push_back(name);
            if (line[0] == L'*')
                current = name;
        }
    }
    return EndGitCommand(child);
}

void GitInterface::ReadDiff(IReadStream* output, IDiffReadCallback* callback,
                            const std::function<void()>& started) {
    LineReader reader(output);
    std::string table;
    // -1 also stands for a file name that does not start with a number.
    std::int64_t bucket = -1;
    bool inFile = false;
    bool first = true;
    while (const char* line = reader.ReadLine()) {
        if (first) {
            first = false;
            if (started)
                started();
        }
        // Rows and the commas between them are nearly every line: none of the markers below
        // starts like one.
        if (inFile && (line[0] == '-' || line[0] == '+') && (line[1] == '[' || line[1] == ',')) {
            callback->ProcessLine(line);
        } else if (StartsWith(line, "diff ")) {
            // Header lines of the next file must not reach the callback as rows, so rows are off
            // until a path under exploded/ turns them on again.
            inFile = false;
        } else if (StartsWith(line, "deleted file ") || StartsWith(line, "index ") ||
                   StartsWith(line, "@@")) {
        } else if (StartsWith(line, "+<<<<<<<") || StartsWith(line, "++<<<<<<<")) {
            // One plus sign is a marker added in an ordinary diff, two are the columns of the
            // combined diff git prints for an unresolved merge.
            callback->ConflictMine();
        } else if (StartsWith(line, "+|||||||") || StartsWith(line, "++|||||||")) {
            callback->ConflictBase();
        } else if (StartsWith(line, "+=======") || StartsWith(line, "++=======")) {
            callback->ConflictTheirs();
        } else if (StartsWith(line, "+>>>>>>>") || StartsWith(line, "++>>>>>>>")) {
            callback->ConflictEnd();
        } else if (StartsWith(line, "--- a/exploded/") || StartsWith(line, "+++ b/exploded/")) {
            // 15 is the length of "--- a/exploded/"; "<table>/<bucket>" follows.
            const char* name = line + 15;
            const char* slash = std::strchr(name, '/');
            // A file directly under exploded/ belongs to no table: the open table ends and the
            // file's lines are skipped.
            if (!slash) {
                if (!table.empty())
                    callback->EndTable();
                table.clear();
                inFile = false;
                continue;
            }
            std::string current(name, static_cast<std::size_t>(slash - name));
            char* end = nullptr;
            long long number = std::strtoll(slash + 1, &end, 10);
            std::int64_t read = end != slash + 1 ? static_cast<std::int64_t>(number) : -1;
            if (current != table) {
                if (!table.empty())
                    callback->EndTable();
                table = current;
                callback->BeginTable(A2W_SLOW(table).c_str());
            }
            // The "---" and "+++" lines of a changed file name the same bucket, so the second
            // reports nothing. The number is also kept across tables: roads/3 followed by rivers/3
            // gives BeginTable but no second SetBucket.
            if (read != bucket) {
                callback->SetBucket(read);
                bucket = read;
            }
            // Either header is enough: a new file has its path only after "+++", a deleted one
            // only after "---".
            inFile = true;
        } else if (StartsWith(line, "+++ /dev/null")) {
        } else if (StartsWith(line, "--- a/styles/") || StartsWith(line, "+++ b/styles/")) {
            // 13 is the length of "--- a/styles/". A modified catalog has both headers and is
            // therefore reported twice.
            const char* name = line + 13;
            std::size_t len = std::strlen(name);
            if (len > 4 && strcasecmp(name + len - 4, ".xml") == 0)
                callback->StyleCatalogChanged(A2W_SLOW(name).c_str());
        } else if (inFile) {
            // Reached by what the quick test above does not match, such as a closing "+]" or the
            // rows of a combined diff, which have two sign columns.
            callback->ProcessLine(line);
        }
    }
    if (!table.empty())
        callback->EndTable();
}

} // namespace orv
