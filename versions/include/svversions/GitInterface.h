#pragma once

#include "svversions/ChildProcess.h"
#include "svversions/IDiffReadCallback.h"
#include "svversions/SvVersionsExport.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv {

class IReadStream;

// A commit id: 40 hexadecimal digits and a NUL; empty when the first character is NUL.
struct SVVERSIONS_EXPORT GitCommitId {
    GitCommitId() { Clear(); }
    void Clear();
    bool IsEmpty() const { return id[0] == 0; }
    char id[41];
};

// One commit of the history: id, committer date as git prints it, first line of the message.
struct SVVERSIONS_EXPORT GitCommitRec {
    GitCommitId id;
    std::wstring date;
    std::wstring subject;
};

// Removes every leading and trailing character that is not a letter or a digit.
SVVERSIONS_EXPORT std::wstring TrimToAlphanumeric(const std::wstring& text);

// The git front of one model repository (the model's files folder, which holds ".gitignore",
// "exploded/", "styles/" and the git metadata). Every command runs the git executable as a
// child with an argument vector, in the repository folder, with a fixed environment and
// fixed configuration overrides; its standard error is logged. Children never wait for a
// person (no input, terminal, prompt, pager, editor or signing), and run no program that a
// repository's configuration or tree names: no fsmonitor, hooks, filter or merge drivers,
// external diffs, ssh or alternate-refs commands or credential helpers of the repository, and
// no transport but file, https and ssh. Clones, fetches and pushes end at a time limit.
class SVVERSIONS_EXPORT GitInterface {
public:
    // Puts "<gitFolder>/bin" first on PATH when that folder exists and checks that
    // "git --version" runs. Throws std::runtime_error when it does not.
    static void Initialize(const wchar_t* gitFolder);
    // Closes the output, waits for the child and returns its exit code: -1 for no child,
    // -2 when it did not end normally. Always frees the child.
    static int EndGitCommand(ChildProcess* child);
    // Feeds the output of "diff -U0" to the callback (see DiffBranches). `started`, when
    // given, is called once as the first line arrives, before the callback sees it.
    static void ReadDiff(IReadStream* output, IDiffReadCallback* callback,
                         const std::function<void()>& started = {});
    // The e-mail address of the identity under which every commit is made.
    static const char* IdentityEmail();
    static const char* IdentityName();

    explicit GitInterface(const wchar_t* folder);
    // While one lives, the commands its thread runs read the repository's program settings
    // (filters, drivers) once: the commands of one operation see one configuration, and each
    // spares a second git run that would read it again.
    class SVVERSIONS_EXPORT SettingsScope {
    public:
        explicit SettingsScope(const GitInterface& git);
        ~SettingsScope();
        SettingsScope(const SettingsScope&) = delete;
        SettingsScope& operator=(const SettingsScope&) = delete;

    private:
        const GitInterface& m_git;
        bool m_active = true;
    };

    // A copy works on the same folder; it checks names anew.
    GitInterface(const GitInterface& other) : m_baseDir(other.m_baseDir) {}
    GitInterface& operator=(const GitInterface& other) {
        m_baseDir = other.m_baseDir;
        return *this;
    }

    const wchar_t* BaseDir() const { return m_baseDir.c_str(); }
    bool IsRepositoryInitialized() const;

    // Starts "git --no-pager <fixed options> <arguments>" in the repository folder; null when
    // git cannot be started. The caller reads the output and passes the child to
    // EndGitCommand.
    ChildProcess* CallGit(const std::vector<std::wstring>& arguments) const;
    // CallGit, the output echoed to standard error, EndGitCommand; the exit code.
    int CallGitCommand(const std::vector<std::wstring>& arguments) const;

    // Creates the repository with its settings and ignore file; a repository that exists
    // without its settings is configured.
    bool Init();
    // Conflict regions with a base section and the identity of every commit, in the
    // repository's own configuration. True when all three settings were written.
    bool Config();
    // True when the repository's own configuration holds what Config writes.
    bool HasSettings() const;
    // Names the files the program derives (the model's thumbnail) in the repository's own
    // exclude file, unless they are named there; false when the file cannot be written.
    bool ExcludeDerivedFiles() const;

    // "diff -U0 [a] [b] -- [path]": a and b are revisions, c a path; empty texts are left
    // out. A revision that starts with "-" is refused (result 1, git not run).
    // `started` runs once when git's first line of output arrives: git has then resolved
    // both revisions, so refs they name (HEAD) may move without changing the difference.
    int DiffBranches(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                     IDiffReadCallback* callback, const std::function<void()>& started = {});
    // The same in two steps: git starts (null when a revision is refused or git cannot start)
    // and works out the difference while the caller runs other commands; ReadDiff reads its
    // output and EndGitCommand ends it.
    ChildProcess* StartDiff(const wchar_t* a, const wchar_t* b, const wchar_t* c) const;
    int MergeBase(GitCommitId& result, const wchar_t* a, const wchar_t* b);
    int GetCurrentBranch(std::wstring& result);
    // False also when git fails. With a path, only what lies under it counts.
    // With `branch`, the same run also tells the branch checked out (empty when none is).
    bool WorkingTreeClean(const wchar_t* path = nullptr, std::wstring* branch = nullptr);
    // The same in two steps: the status run starts, other commands may run while it reads
    // the tree, and FinishWorkingTreeClean reads its answer (and ends the child, null too).
    ChildProcess* StartWorkingTreeClean(const wchar_t* path, bool branch);
    bool FinishWorkingTreeClean(ChildProcess* child, std::wstring* branch);
    bool FileChanged(const wchar_t* revision, const wchar_t* path);
    int Status(std::vector<std::wstring>& staged, std::vector<std::wstring>& other);
    int ListBranches(std::vector<std::wstring>& names, std::wstring& current);

    // Stages every change of the working tree but the files the program derives (the model's
    // thumbnail): those stay out of every version, and one an earlier version holds is taken
    // out of the index.
    int AddAll();
    // Adds the changes under one path (relative to the repository folder) only.
    int AddAll(const std::wstring& path);
    // True when git's ignore rules (the repository's ignore files and the user's) leave the
    // path, relative to the repository folder, out of an add; also when git cannot tell.
    bool IgnoresPath(const std::wstring& path) const;
    // Staging of files while others are still being written: StartStaging starts git, Stage
    // hands it the path of one written file (relative to the repository folder), and
    // FinishStaging waits for git (and ends the child; null too) and returns its exit code.
    // The files go into one new pack with the settings AddAll uses, so that AddAll afterwards
    // finds them staged and unchanged and reads none of them again. Stage is false once git
    // takes no more paths; the files not staged are left to AddAll.
    ChildProcess* StartStaging();
    static bool Stage(ChildProcess* child, const std::string& path);
    static int FinishStaging(ChildProcess* child);
    // One git run that answers for path after path, as IgnoresPath does for one: a commit
    // that meets many tables asks once per table without a process each. StartIgnoreCheck
    // starts it (null when git cannot start); AskIgnored hands it one path (relative to the
    // repository folder) and gives 1 when the ignore rules leave it out of an add, 0 when
    // not, -1 when there is no answer (a path git cannot be handed, or git gave none: the
    // run is then of no more use); FinishIgnoreCheck ends it (null too) and returns its exit
    // code (0 also when no path was ignored).
    ChildProcess* StartIgnoreCheck() const;
    static int AskIgnored(ChildProcess* child, const std::string& path);
    static int FinishIgnoreCheck(ChildProcess* child);
    // 0 when the index holds what HEAD holds (nothing to commit), 1 when it differs, another
    // code when git fails.
    int StagedChanges();
    // Commits what is staged, quietly (no list of the files); an empty message as for Commit.
    int CommitStaged(const wchar_t* message);
    // With an empty message the commit takes git's prepared message (of a merge) without
    // opening an editor.
    int Commit(const wchar_t* message);
    // Version (branch) names are refused with result 1 unless CheckRefName takes them, so
    // that no revision syntax reaches git; Checkout switches to branches only.
    int Checkout(const wchar_t* name);
    // The same in two steps: the switch starts (null when the name is refused or git cannot
    // start), other work goes on while it runs, and FinishCheckout waits for it and returns
    // what Checkout would (-1 for null).
    ChildProcess* StartCheckout(const wchar_t* name);
    int FinishCheckout(ChildProcess* child);
    int CreateBranch(const wchar_t* name);
    int DeleteBranch(const wchar_t* name);
    int CheckRefName(const wchar_t* name);
    int EmptyCommit(const wchar_t* text);
    int Merge(const wchar_t* name);
    // True while a merge started by Merge waits for its commit.
    bool MergeInProgress();
    int Reset();

    // Sharing the repository with other copies. Remote names that start with "-", and branch
    // names that CheckRefName refuses, are refused (result 1 or false, git not run).
    // Clones the source into the repository folder (created when missing) and configures the
    // clone; refused with 1 when the folder already holds a repository, 1 when the clone
    // could not be configured (the next Init configures it).
    int Clone(const wchar_t* source, const wchar_t* branch);
    // A bare copy of this repository at the destination (relative to the caller's folder).
    int CreateBareClone(const wchar_t* destination);
    // Null or empty remote: "origin".
    bool Push(const wchar_t* remote, const wchar_t* branch);
    bool Push();
    int PushAll(const wchar_t* remote);
    // "fetch -p"; the branches the fetch updated go to `updated`.
    int Fetch(const wchar_t* remote, std::vector<std::wstring>& updated);
    int AddRemote(const std::wstring& url, const std::wstring& name);
    int RemoveRemote(const std::wstring& name);
    int CreateTrackingBranch(const wchar_t* local, const wchar_t* remote);
    int ListRemotes(std::vector<std::wstring>& remotes, bool verbose);
    bool HasOrigin();
    int ListRemoteBranches(std::vector<std::wstring>& branches);
    // Remote branches that a fetch would update.
    int ListRemoteBranchesWithPendingChanges(std::vector<std::wstring>& branches);
    // Local branches whose head differs from the remote branch of the same name, unless
    // the head is a merge made under this system's identity on top of the remote's head.
    int ListLocalBranchesWithPendingChanges(std::vector<std::wstring>& branches);
    // A tracking branch for every remote branch that has no local branch of its name.
    int CreateLocalTrackingBranches(const std::vector<std::wstring>& locals,
                                    const std::vector<std::wstring>& remotes);
    int ListCommits(bool all, std::vector<GitCommitRec>& commits);
    // Committer date ("%ci") of the last non-merge commit touching the path (all when
    // empty); empty on failure.
    std::wstring GetLastModifiedDate(const std::wstring& path);
    // Committer date of the head of "origin/<branch>"; empty without an origin or on failure.
    std::wstring GetLastSyncedDate(const std::wstring& branch);

    static std::wstring _gitBaseDir;

    // Seconds after which a clone, fetch or push is ended (600 unless set; 0: no limit). Set
    // at start-up, before commands run.
    static void SetNetworkTimeLimit(int seconds);
    static int NetworkTimeLimit();

protected:
    // Reads the report of a fetch (standard output and standard error) and appends the
    // branch of every updated ref; the command is left for EndGitCommand.
    static void GetBranches(ChildProcess* child, std::vector<std::wstring>& branches);

private:
    // `input`: the child's standard input is a pipe (ChildProcess::StartWithInput).
    ChildProcess* Start(const std::vector<std::wstring>& arguments, int timeLimitSeconds,
                        bool input = false) const;
    int Echo(const std::vector<std::wstring>& arguments, ChildProcess* child) const;
    int RunEchoed(const std::vector<std::wstring>& arguments, int timeLimitSeconds = 0) const;
    // `refused`: a revision was refused and git not started.
    ChildProcess* StartDiff(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                            bool& refused) const;

    static int s_networkTimeLimit;
    static bool RefuseName(const wchar_t* name, const char* what);
    // True (logged) for a name that is no valid branch name.
    bool RefuseVersionName(const wchar_t* name);

    // The program settings of the open SettingsScope, if its thread read them already.
    bool CachedOverrides(std::vector<std::string>& overrides) const;
    void CacheOverrides(const std::vector<std::string>& overrides) const;

    // The program settings read last, and the configuration texts they were read from: while
    // those texts stay the same, later operations take the settings without asking git.
    bool KeptOverrides(const std::string& sources, std::vector<std::string>& overrides) const;
    void KeepOverrides(const std::string& sources, const std::vector<std::string>& overrides) const;

    std::wstring m_baseDir;
    mutable std::string m_keptSources;
    mutable std::vector<std::string> m_keptOverrides;
    mutable std::mutex m_scopeMutex;
    mutable int m_scopeDepth = 0;
    mutable std::thread::id m_scopeThread;
    mutable bool m_scopeHave = false;
    mutable std::vector<std::string> m_scopeOverrides;
    // Version names that git's check took.
    std::mutex m_namesMutex;
    std::set<std::wstring> m_acceptedNames;
};

} // namespace orv
