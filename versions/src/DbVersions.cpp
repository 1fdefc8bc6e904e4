#include "svversions/DbVersions.h"

#include "svversions/DbDiffUpdater.h"
#include "svversions/DbJournal.h"
#include "svversions/DbMergeResolver.h"
#include "svversions/ExplodedExport.h"
#include "svversions/GitInterface.h"
#include "svversions/JsonSchema.h"
#include "svversions/SchemaUpgrade.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace orv {

namespace {

constexpr const wchar_t kExplodedPrefix[] = L"exploded/";

// One more hold of the calling thread's pooled connection to the same database as `db`
// (the same object when this thread holds it already); null when there is none.
fdo::Database* AcquireSameDatabase(fdo::Database* db) {
    const std::wstring id = db->ConnId();
    // The pool files a database under its connection string and provider; with those it
    // can also make another when this thread has none.
    const std::wstring key = std::wstring(db->ConnectionString()) + L"|" + db->ProviderName();
    fdo::Database* same = key == id ? fdo::DbPool::GetConnection(db->ConnectionString(),
                                                                 db->ProviderName(), nullptr, true)
                                    : fdo::DbPool::GetConnection(id.c_str());
    if (!same)
        ORV_LOG_ERROR("No connection to the model database for versioning.");
    return same;
}

// The calling thread's connection to the same database, given back when it goes: pooled
// databases serve one thread each, so every operation takes its own. A database outside
// the pool serves itself.
class ThreadConnection {
public:
    explicit ThreadConnection(fdo::Database* db) {
        m_pooled = db && *db->ConnId();
        m_db = m_pooled ? AcquireSameDatabase(db) : db;
        m_pooled = m_pooled && m_db;
    }
    ~ThreadConnection() {
        if (m_pooled)
            fdo::DbPool::ReleaseConnection(m_db, false);
    }
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    fdo::Database* get() const { return m_db; }

private:
    fdo::Database* m_db = nullptr;
    bool m_pooled = false;
};

// A switch of the work tree that runs while the database takes the other version. Unless
// kept, it is waited for and, when it went through, undone by a switch back to the branch
// it left: the repository never stays on a version the database did not take.
class BackgroundSwitch {
public:
    explicit BackgroundSwitch(GitInterface& git) : m_git(git) {}
    ~BackgroundSwitch() {
        if (!m_started || m_kept)
            return;
        if (Finish() == 0 && m_git.Checkout(m_back.c_str()) != 0)
            ORV_LOG_ERROR("The repository could not return to version " << W2A_SLOW(m_back));
    }
    BackgroundSwitch(const BackgroundSwitch&) = delete;
    BackgroundSwitch& operator=(const BackgroundSwitch&) = delete;

    // Switches to `name`; `back` is the branch checked out now.
    void Start(const wchar_t* name, const std::wstring& back) {
        m_back = back;
        m_child = m_git.StartCheckout(name);
        m_started = true;
    }
    bool Started() const { return m_started; }
    // git's answer (0: switched); the same on later calls.
    int Finish() {
        if (m_child || !m_finished) {
            m_code = m_git.FinishCheckout(m_child);
            m_child = nullptr;
            m_finished = true;
        }
        return m_code;
    }
    // The switch stands (or the caller undoes it itself).
    void Keep() { m_kept = true; }

private:
    GitInterface& m_git;
    std::wstring m_back;
    ChildProcess* m_child = nullptr;
    bool m_started = false;
    bool m_finished = false;
    bool m_kept = false;
    int m_code = -1;
};

// A file git records in the second it was written stays "racily clean" for git: its times
// cannot show a change made later in that second, so every later git command of the commit
// (the add, the commit) reads and hashes it again, and under the staging's packing settings
// deflates it again too, about as long as the staging itself. A bucket file the export has
// closed for good is given a time one second back before git records it. A file set back
// once already in this second keeps its own time: set back again it would have the very times
// git recorded a moment ago (git compares whole seconds), and a rewrite at the same size (a
// height of "10.0" becoming "60.0") would pass for unchanged and stay out of the commit.
// Such a file is given this second as its time instead (the file system's own clock may still
// show the second before): it is racily clean again and read once more, as any file written
// that second.
void SetBackWrittenThisSecond(const std::string& path) {
    struct stat info;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || lstat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return;
    bool again = false;
    {
        // The files set back in the current second, for every commit of the process.
        static std::mutex mutex;
        static std::time_t second = 0;
        static std::set<std::string> setBack;
        const std::lock_guard<std::mutex> lock(mutex);
        if (second != now.tv_sec) {
            second = now.tv_sec;
            setBack.clear();
        }
        if (info.st_mtim.tv_sec >= now.tv_sec)
            again = !setBack.insert(path).second;
        else
            again = setBack.count(path) != 0;
    }
    if (!again && info.st_mtim.tv_sec < now.tv_sec)
        return; // older than this second already
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = again ? now.tv_sec : now.tv_sec - 1;
    times[1].tv_nsec = now.tv_nsec;
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW); // else git reads it again
}

// The staging of the bucket files while the export writes them (GitInterface::StartStaging),
// once there are enough of them to be worth a git process of their own; the few files of a
// small commit are left to the add. Waited for when it goes, so that no other git command
// meets its lock on the index.
class BackgroundStaging {
public:
    BackgroundStaging(GitInterface& git, const std::wstring& exploded)
        : m_git(git), m_exploded(W2A_SLOW(exploded)) {}
    ~BackgroundStaging() { Finish(); }
    BackgroundStaging(const BackgroundStaging&) = delete;
    BackgroundStaging& operator=(const BackgroundStaging&) = delete;

    // A bucket file the export closed, by the path it wrote; on the export's writing thread.
    void Closed(const std::string& path) {
        constexpr std::size_t kWorthStaging = 16;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped || path.compare(0, m_exploded.size(), m_exploded) != 0)
            return;
        m_waiting.push_back(path);
        if (!m_child) {
            if (m_waiting.size() < kWorthStaging)
                return;
            m_child = m_git.StartStaging();
        }
        for (const std::string& waiting : m_waiting) {
            const std::string staged = "exploded/" + waiting.substr(m_exploded.size());
            if (Ignored(staged))
                continue;
            SetBackWrittenThisSecond(waiting);
            if (!GitInterface::Stage(m_child, staged)) {
                Stop();
                break;
            }
        }
        m_waiting.clear();
    }
    void Finish() {
        std::lock_guard<std::mutex> lock(m_mutex);
        Stop();
    }

private:
    // The staging adds whatever it is given, where the add that follows leaves out what the
    // ignore rules name: a table whose folder they match is left to the add, asked once per
    // table (its first file stands for the folder).
    bool Ignored(const std::string& path) {
        const std::size_t tableEnd = path.find('/', std::strlen("exploded/"));
        const std::string table = path.substr(0, tableEnd);
        auto known = m_ignoredTables.find(table);
        if (known == m_ignoredTables.end())
            known = m_ignoredTables.emplace(table, AskIgnored(path)).first;
        return known->second;
    }
    // One git run answers for every table of the commit; should it fail, each table is
    // asked on its own.
    bool AskIgnored(const std::string& path) {
        if (!m_ignoreCheck && !m_ignoreCheckFailed)
            m_ignoreCheck = m_git.StartIgnoreCheck();
        if (m_ignoreCheck) {
            const int answer = GitInterface::AskIgnored(m_ignoreCheck, path);
            if (answer >= 0)
                return answer == 1;
            GitInterface::FinishIgnoreCheck(std::exchange(m_ignoreCheck, nullptr));
        }
        m_ignoreCheckFailed = true;
        return m_git.IgnoresPath(A2W_SLOW(path));
    }
    // A failure only leaves more for the add that follows.
    void Stop() {
        m_stopped = true;
        m_waiting.clear();
        if (m_ignoreCheck)
            GitInterface::FinishIgnoreCheck(std::exchange(m_ignoreCheck, nullptr));
        if (m_child)
            GitInterface::FinishStaging(std::exchange(m_child, nullptr));
    }

    GitInterface& m_git;
    // The folder of the exported tables as the export names it, ending with a slash.
    const std::string m_exploded;
    std::mutex m_mutex;
    ChildProcess* m_child = nullptr;
    ChildProcess* m_ignoreCheck = nullptr;
    bool m_ignoreCheckFailed = false;
    std::vector<std::string> m_waiting;
    std::map<std::string, bool> m_ignoredTables;
    bool m_stopped = false;
};

// One transaction on the database's FDO connection: rolled back unless committed.
class Transaction {
public:
    explicit Transaction(fdo::Database* db) {
        auto* fdoDb = dynamic_cast<fdo::DatabaseFdo*>(db);
        FdoPtr<FdoIConnection> connection = fdoDb ? fdoDb->FdoConnection() : nullptr;
        try {
            if (!connection)
                throw FdoCommandException::Create(L"The database has no FDO connection.");
            m_transaction = connection->BeginTransaction();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_ERROR("Cannot start a transaction on the model database: "
                          << W2A_SLOW(e->GetExceptionMessage()));
        }
    }
    ~Transaction() {
        if (!m_transaction)
            return;
        try {
            m_transaction->Rollback();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
        FDO_SAFE_RELEASE(m_transaction);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Started() const { return m_transaction != nullptr; }
    bool Commit() {
        bool ok = true;
        try {
            m_transaction->Commit();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_ERROR(
                "Committing to the model database failed: " << W2A_SLOW(e->GetExceptionMessage()));
            ok = false;
        }
        FDO_SAFE_RELEASE(m_transaction);
        return ok;
    }

private:
    FdoITransaction* m_transaction = nullptr;
};

// The journal of a table for the diff application; null for a table without one.
std::unique_ptr<IJournalIterator> JournalOf(fdo::Database& db, const wchar_t* table) {
    if (!DbJournal::HasJournal(db, table))
        return nullptr;
    try {
        return std::unique_ptr<IJournalIterator>(DbJournal::CreateJournalIterator(&db, table));
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR("Cannot read the change journal of " << W2A_SLOW(table) << ": "
                                                           << W2A_SLOW(e->GetExceptionMessage()));
        return nullptr;
    }
}

// "exploded/<table>/<bucket>" split; false for any other path.
bool SplitBucketPath(const std::wstring& path, std::wstring& table, std::int64_t& bucket) {
    const std::size_t prefix = std::wcslen(kExplodedPrefix);
    if (path.compare(0, prefix, kExplodedPrefix) != 0)
        return false;
    const std::size_t slash = path.find(L'/', prefix);
    if (slash == std::wstring::npos || slash == prefix || slash + 1 >= path.size())
        return false;
    const std::wstring number = path.substr(slash + 1);
    wchar_t* end = nullptr;
    errno = 0;
    const long long value = std::wcstoll(number.c_str(), &end, 10);
    if (errno != 0 || !end || *end != 0)
        return false;
    table = path.substr(prefix, slash - prefix);
    bucket = value;
    return true;
}

} // namespace

DbVersions::DbVersions(fdo::Database* db, const wchar_t* repositoryFolder) : m_db(db) {
    if (!repositoryFolder || !*repositoryFolder)
        throw std::runtime_error("Database versioning initialization failed.");
    m_git = std::make_unique<GitInterface>(repositoryFolder);
    m_exploded = File::ConcatPaths(m_git->BaseDir(), L"exploded/");
    if (!m_db || !File::CheckCreateDirectory(m_exploded) || !m_git->Init())
        throw std::runtime_error("Database versioning initialization failed.");
    InitSchema();
}

DbVersions::~DbVersions() {
    m_git.reset();
    if (m_db && *m_db->ConnId())
        fdo::DbPool::ReleaseConnection(m_db, false);
}

const fdo::DatabaseDef* DbVersions::Schema() const {
    return m_db ? m_db->Def() : nullptr;
}

void DbVersions::InitSchema() {
    if (!File::Exists(File::ConcatPaths(m_exploded, L"schema")) && !WriteSchema(*m_db, m_exploded))
        ORV_LOG_ERROR("Cannot write the schema file into " << W2A_SLOW(m_exploded));
}

bool DbVersions::ListVersions(std::vector<std::wstring>& names, std::wstring& current) {
    return m_git->ListBranches(names, current) == 0;
}

bool DbVersions::CreateVersion(const wchar_t* name) {
    return CheckVersionName(name) && m_git->CreateBranch(name) == 0;
}

bool DbVersions::DeleteVersion(const wchar_t* name) {
    return m_git->DeleteBranch(name) == 0;
}

bool DbVersions::CheckVersionName(const wchar_t* name) {
    return name && *name && m_git->CheckRefName(name) == 0;
}

bool DbVersions::ExplodedTreeClean(std::wstring* branch) {
    return m_git->WorkingTreeClean(L"exploded", branch);
}

bool DbVersions::IsDirty() {
    return IsDirty(nullptr);
}

bool DbVersions::IsDirty(std::wstring* branch) {
    ThreadConnection connection(m_db);
    try {
        if (!connection.get() || DbJournal::IsDirty(connection.get()))
            return true;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // What cannot be read counts as changed: nothing relies on it being clean.
        ORV_LOG_ERROR("Cannot read the change journal: " << W2A_SLOW(e->GetExceptionMessage()));
        return true;
    }
    return !ExplodedTreeClean(branch);
}

bool DbVersions::CommitChanges(bool everything, const wchar_t* message) {
    return CommitChanges(everything, message, nullptr);
}

bool DbVersions::CommitChanges(bool everything, const wchar_t* message, std::string* error) {
    const auto fail = [error](const std::string& why) {
        ORV_LOG_ERROR(why);
        if (error)
            *error = why;
        return false;
    };
    ThreadConnection connection(m_db);
    fdo::Database* db = connection.get();
    if (!db || !db->Def())
        return fail("The model database cannot be read; nothing was committed.");
    // The journalled ids are read, exported and taken out of the journals in one transaction:
    // a write from elsewhere waits until it ends and then journals its id anew, and a failed
    // export leaves every id in place. No change is ever left out of versioning.
    std::unique_ptr<Transaction> transaction;
    if (!everything) {
        transaction = std::make_unique<Transaction>(db);
        if (!transaction->Started())
            return fail("The model database could not start a transaction; nothing was committed.");
    }
    const GitInterface::SettingsScope settings(*m_git);
    // git hashes and packs the bucket files while the export still reads and writes others.
    BackgroundStaging staging(*m_git, m_exploded);
    const auto closed = [&staging](const std::string& path) { staging.Closed(path); };
    const fdo::DatabaseDef& def = *db->Def();
    for (int i = 0; i < def.Count(); ++i) {
        const wchar_t* name = def[i].Name();
        if (DbJournal::IsJournalTable(name))
            continue;
        std::unique_ptr<IJournalIterator> journal;
        if (!everything) {
            // The library's own side tables carry no journal: nothing tells what changed.
            if (!DbJournal::HasJournal(*db, name))
                continue;
            journal.reset(DbJournal::CreateJournalIterator(db, name));
        }
        if (!ExportTable(*db, def[i], m_exploded, journal.get(), kExplodedBucketSize, closed)) {
            // The transaction goes back: every journal keeps its ids for the next commit.
            return fail("Export of " + W2A_SLOW(name) + " failed; nothing was committed.");
        }
        if (journal)
            journal->Clear();
    }
    if (transaction && !transaction->Commit())
        return fail("The change journals could not be emptied; nothing was committed.");
    staging.Finish();
    // Staging first and then asking whether anything is staged spares a status run, which
    // would read every file of the tree as the add does.
    if (m_git->AddAll() != 0)
        return fail("Git add failed.");
    const int staged = m_git->StagedChanges();
    if (staged == 0)
        return true;
    if (staged != 1)
        return fail("Git cannot compare the staged files with the current version.");
    if (m_git->CommitStaged(message) != 0)
        return fail("Git commit failed.");
    return true;
}

bool DbVersions::SwitchVersion(const wchar_t* name, DiffStat* stat) {
    // One reading of the repository's program settings for every git command of the switch.
    const GitInterface::SettingsScope settings(*m_git);
    if (!CheckVersionName(name))
        return false;
    auto uncommitted = [name] {
        ORV_LOG_ERROR("Cannot switch to version " << W2A_SLOW(name)
                                                  << ": the model holds uncommitted changes.");
        return false;
    };
    ThreadConnection connection(m_db);
    fdo::Database* db = connection.get();
    try {
        if (!db || DbJournal::IsDirty(db))
            return uncommitted();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // What cannot be read counts as changed: nothing relies on it being clean.
        ORV_LOG_ERROR("Cannot read the change journal: " << W2A_SLOW(e->GetExceptionMessage()));
        return uncommitted();
    }
    // The status run of the exported files reads the work tree while the difference, which
    // reads only committed files, is applied: its answer is waited for before anything
    // commits. It also names the branch to return to if the database cannot take the other
    // version.
    std::unique_ptr<ChildProcess> status(m_git->StartWorkingTreeClean(L"exploded", true));
    std::wstring before;
    int cleanAnswer = 0; // 1 clean, -1 not, 0 not read yet
    auto clean = [&] {
        if (cleanAnswer == 0)
            cleanAnswer = m_git->FinishWorkingTreeClean(status.release(), &before) ? 1 : -1;
        return cleanAnswer > 0;
    };
    // git switch writes the work tree while the rest of the difference is applied. It starts
    // once the diff has named both versions (HEAD moves with the switch) and status has
    // finished reading the index the switch rewrites; only from a branch it can return to.
    BackgroundSwitch background(*m_git);
    auto startSwitch = [&] {
        try {
            if (clean() && !before.empty())
                background.Start(name, before);
        } catch (...) {
            // Not started: the switch runs after the difference instead.
        }
    };
    // The wait for status would hold back the rows that have arrived: a helper waits and
    // starts the switch while they are applied. It is waited for before its answer is read,
    // and (by the future's destructor) before `background` goes.
    std::future<void> starting;
    auto startInHelper = [&] {
        try {
            starting = std::async(std::launch::async, startSwitch);
        } catch (const std::system_error&) {
            startSwitch(); // no thread to be had: waited for here
        }
    };
    // The difference is applied in one transaction that only a successful checkout commits,
    // so that the database never holds one version while the repository holds another.
    Transaction transaction(db);
    if (!transaction.Started())
        return false;
    int diff = 0;
    bool failed = false;
    // What the difference changed reaches the caller only when the switch goes ahead.
    DiffStat changed;
    {
        DbDiffUpdater updater(db, stat ? &changed : nullptr, false, nullptr);
        updater.SetJournalFactory(&JournalOf);
        // The journals are empty (the model is clean) and stay so: what the switch writes is
        // the other version's committed state.
        updater.SetKnownDifference(true);
        // The branch itself, never a tag or another ref of the same name.
        diff = m_git->DiffBranches(L"HEAD", (L"refs/heads/" + std::wstring(name)).c_str(), L"",
                                   &updater, startInHelper);
        // A diff that broke off inside a table: its triggers go back before anything commits.
        updater.EndTable();
        failed = updater.Failed();
    }
    if (starting.valid())
        starting.wait();
    if (!clean())
        return uncommitted(); // the transaction goes back with what the difference wrote
    if (diff != 0 || failed) {
        // A switch started meanwhile is undone as `background` goes.
        ORV_LOG_ERROR("Cannot read the difference to version " << W2A_SLOW(name)
                                                               << "; the model is unchanged.");
        return false;
    }
    const int checkout = background.Started() ? background.Finish() : m_git->Checkout(name);
    if (checkout != 0) {
        ORV_LOG_ERROR("Cannot check out version " << W2A_SLOW(name) << "; the model is unchanged.");
        return false;
    }
    background.Keep();
    if (!transaction.Commit()) {
        // The database still holds the version checked out before: so must the repository.
        if (before.empty() || m_git->Checkout(before.c_str()) != 0)
            ORV_LOG_ERROR("The repository could not return to the version before "
                          << W2A_SLOW(name));
        return false;
    }
    if (stat) {
        stat->AddExtent(changed.extent);
        for (const std::wstring& c : changed.classes)
            stat->AddClass(c.c_str());
        for (const std::wstring& c : changed.styleCatalogs)
            stat->AddCatalog(c.c_str());
    }
    return true;
}

bool DbVersions::GetSpecificSchema(const wchar_t* version, fdo::DatabaseDef& schema, bool always) {
    if (!CheckVersionName(version))
        return false;
    const std::wstring branch = L"refs/heads/" + std::wstring(version);
    if (!always && !m_git->FileChanged(branch.c_str(), L"exploded/schema"))
        return false;
    return ReadVersionSchema(*m_git, branch, schema);
}

bool DbVersions::ResolveConflictedPaths(fdo::Database* db, const std::vector<std::wstring>& paths) {
    bool ok = true;
    for (const std::wstring& path : paths) {
        std::wstring table;
        std::int64_t bucket = 0;
        if (path == L"exploded/schema") {
            // The database's schema is the merged one.
            ok = WriteSchema(*db, m_exploded) && ok;
        } else if (SplitBucketPath(path, table, bucket) &&
                   DbJournal::HasJournal(*db, table.c_str()) &&
                   bucket >= std::numeric_limits<std::int64_t>::min() / kExplodedBucketSize &&
                   bucket <= std::numeric_limits<std::int64_t>::max() / kExplodedBucketSize) {
            // Journalling an id of the bucket makes the commit write the whole bucket from
            // the database, whatever git left in the file.
            DbJournal::MarkDirty(db, table.c_str(), bucket * kExplodedBucketSize);
        } else if (m_git->CallGitCommand({L"checkout", L"--ours", L"--", path}) == 0) {
            ORV_LOG_WARN("MERGE CONFLICT -- keeping the current version of " << W2A_SLOW(path));
        } else if (m_git->CallGitCommand({L"rm", L"-q", L"--", path}) == 0) {
            ORV_LOG_WARN("MERGE CONFLICT -- keeping the deletion of " << W2A_SLOW(path));
        } else {
            ok = false;
        }
    }
    return ok;
}

bool DbVersions::ApplyMergedBesideConflicts(fdo::Database* db, const std::wstring& path,
                                            DiffStat* stat) {
    std::wstring table;
    std::int64_t bucket = 0;
    if (!SplitBucketPath(path, table, bucket) || !DbJournal::HasJournal(*db, table.c_str()))
        return true;
    // The rows of a line-per-row bucket file, conflict regions taken as the current version's
    // section: git's merge of the file with every conflict left to the current version.
    auto rows = [](std::istream& in, std::set<std::string>& out) {
        int section = 0;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("<<<<<<<", 0) == 0)
                section = 1;
            else if (line.rfind("|||||||", 0) == 0 && section == 1)
                section = 2;
            else if (line.rfind("=======", 0) == 0 && section != 0)
                section = 3;
            else if (line.rfind(">>>>>>>", 0) == 0)
                section = 0;
            else if (section <= 1 && line.size() > 1 && line[0] == '[')
                out.insert(line);
        }
    };
    std::set<std::string> merged, current;
    {
        std::ifstream file(W2A_SLOW(File::ConcatPaths(m_git->BaseDir(), path)), std::ios::binary);
        if (!file)
            return true; // deleted on one side: nothing was merged beside a conflict
        rows(file, merged);
    }
    ChildProcess* child = m_git->CallGit({L"show", L"HEAD:" + path});
    std::string text;
    if (child) {
        char buffer[65536];
        while (std::size_t n = child->Read(buffer, sizeof buffer))
            text.append(buffer, n);
    }
    if (GitInterface::EndGitCommand(child) != 0)
        return true; // new on this side: its rows are the current version's
    std::istringstream head(text);
    rows(head, current);

    // A changed row goes and comes back with its id, as in a diff.
    DbDiffUpdater updater(db, stat, true, nullptr);
    updater.SetJournalFactory(&JournalOf);
    updater.BeginTable(table.c_str());
    for (const std::string& row : current)
        if (!merged.count(row))
            updater.ProcessLine(("-" + row).c_str());
    for (const std::string& row : merged)
        if (!current.count(row))
            updater.ProcessLine(("+" + row).c_str());
    updater.EndTable();
    return true;
}

int DbVersions::MergeVersions(const wchar_t* other, DiffStat* stat, bool keepJournal) {
    if (!CheckVersionName(other))
        return 1;
    const std::wstring name = other;
    if (!CommitChanges(false, (L"Commit before merging " + name).c_str()))
        return 1;
    // The branch itself, never a tag or a commit of that name.
    const int merged = m_git->Merge((L"refs/heads/" + name).c_str());
    if (merged != 0)
        ORV_LOG_INFO("Automatic merge of versions failed, but that's OK, probably due to "
                     "conflicts, will do manual resolve.");
    if (!m_git->MergeInProgress()) {
        // Already up to date, or git refused to start (an unknown version, files in the way).
        if (merged != 0)
            ORV_LOG_ERROR("Merging version " << W2A_SLOW(name) << " did not start.");
        return merged == 0 ? 0 : 1;
    }
    std::vector<std::wstring> staged, rest;
    m_git->Status(staged, rest);

    ThreadConnection connection(m_db);
    fdo::Database* db = connection.get();
    if (!db)
        return 1;
    bool resolved = true;
    {
        DbDiffUpdater updater(db, stat, keepJournal, nullptr);
        updater.SetJournalFactory(&JournalOf);
        for (const std::wstring& path : staged)
            resolved = m_git->DiffBranches(L"", L"HEAD", path.c_str(), &updater) == 0 && resolved;
    }
    {
        DbMergeResolver resolver(db, stat);
        for (const std::wstring& path : rest)
            resolved = m_git->DiffBranches(L"", L"", path.c_str(), &resolver) == 0 && resolved;
        // Before the other version's new features take new ids: rows merged beside the
        // conflicts keep theirs.
        for (const std::wstring& path : rest)
            resolved = ApplyMergedBesideConflicts(db, path, stat) && resolved;
        resolver.Finish();
    }
    resolved = ResolveConflictedPaths(db, rest) && resolved;
    if (!resolved)
        ORV_LOG_ERROR("Merge resolve failed -- database state for current branch is probably "
                      "corrupt now.");
    const std::wstring message = L"Committing merge " + name;
    bool committed = CommitChanges(!resolved, message.c_str());
    // A merge that changed no file leaves nothing to commit, yet git still waits for it.
    if (committed && m_git->MergeInProgress())
        committed = m_git->Commit(message.c_str()) == 0;
    return committed ? 0 : 1;
}

bool DbVersions::ApplySchemaChange(bool* upgraded) {
    if (upgraded)
        *upgraded = false;
    if (IsDirty()) {
        ORV_LOG_ERROR("Cannot upgrade the versions' schema: the model holds uncommitted changes.");
        return false;
    }
    ThreadConnection connection(m_db);
    if (!connection.get())
        return false;
    return UpgradeRepositorySchema(*m_git, *connection.get(), m_exploded, upgraded, &JournalOf);
}

void RegisterDatabaseVersions() {
    orv::Database::SetVersionsFactory(
        [](fdo::Database* pooled, const std::wstring& folder) -> std::shared_ptr<DbVersions> {
            if (!pooled || !*pooled->ConnId())
                return nullptr;
            // The versions keep a hold of their own, given back when they go.
            fdo::Database* held = AcquireSameDatabase(pooled);
            if (!held)
                return nullptr;
            try {
                return std::make_shared<DbVersions>(held, folder.c_str());
            } catch (...) {
                fdo::DbPool::ReleaseConnection(held, false);
                throw;
            }
        });
}

namespace {
// Loading the library is enough for models to keep versions.
const bool kRegistered = (RegisterDatabaseVersions(), true);
} // namespace

} // namespace orv
