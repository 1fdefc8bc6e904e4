#pragma once

// What the parts of GitInterface (GitInterface*.cpp) share: the fixed settings of every git
// command and a few small helpers, defined in GitInterface.cpp.

#include <string>
#include <vector>

namespace orv {
namespace git_detail {

// Fixed settings of every command, whatever the user's own configuration says: output that
// the parsers can read (no colour, paths unquoted, a/ and b/ prefixes), no rename detection
// (a bucket file that looks like another is still that file) and bytes kept as stored.
inline const char* const kConfigOverrides[] = {
    "color.ui=false",
    "color.diff=false",
    "color.status=false",
    "color.branch=false",
    "core.quotePath=false",
    "diff.noprefix=false",
    "diff.mnemonicPrefix=false",
    "diff.renames=false",
    "status.renames=false",
    "merge.renames=false",
    "core.autocrlf=false",
    "init.defaultBranch=master",
    // Commands run from background work and never wait for a person, whatever the user's own
    // configuration asks for: no signing (a passphrase), no hooks of the user's. Nor are
    // signatures checked: that runs the signing program on every signed commit a merge or the
    // history meets, and a merge of unsigned work would be refused.
    "commit.gpgSign=false",
    "tag.gpgSign=false",
    "push.gpgSign=false",
    "merge.verifySignatures=false",
    "log.showSignature=false",
    "core.hooksPath=/dev/null",
    // A repository received as a folder brings its own configuration: nothing in it may run a
    // program the system did not set (see ProgramOverrides for filters and drivers).
    "core.fsmonitor=false",
    // A symbolic link in a received repository could point anywhere: the program's writes into
    // the model would go through it. Links are checked out as plain files holding their text.
    "core.symlinks=false",
    // A repository with an alternates file lists the other repository's references on every
    // fetch through this command, run by the shell: git's own listing instead.
    "core.alternateRefsCommand=f() { git --git-dir=\"$1\" for-each-ref "
    "\"--format=%(objectname)\"; }; f",
    // A populated submodule is a repository of its own, whose configuration (filters above
    // all) none of the settings here reach: git never looks into one, nor fetches, pushes or
    // checks one out. The model is the one repository.
    "submodule.recurse=false",
    "diff.ignoreSubmodules=all",
    "status.submoduleSummary=false",
    "fetch.recurseSubmodules=false",
    "push.recurseSubmodules=no",
};

// Commands that compare with the work tree never look into a submodule's (see
// kConfigOverrides), whatever the repository's .gitmodules asks for it.
inline constexpr const wchar_t* kIgnoreSubmodules = L"--ignore-submodules=all";

// Files the program derives from the model and writes into the repository's folder, which no
// version holds: the model's thumbnail, a picture of whatever the view showed last. They are
// left out through the repository's own exclude file (no version carries it, so every branch
// leaves them out alike); one a version took in before is taken out of the index.
inline const char* const kDerivedFiles[] = {"Thumbnail.png"};

bool StartsWith(const char* line, const char* prefix);

// The arguments of a command as the log echoes them, each after a blank.
std::string JoinForEcho(const std::vector<std::wstring>& arguments);

// A name not given at all, or given empty.
bool Empty(const wchar_t* text);

} // namespace git_detail
} // namespace orv
