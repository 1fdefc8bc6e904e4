#include "SqliteDb.h"

#include "Fdo/FdoCaught.h"

#include "SqliteCandidates.h"
#include "SqliteStmtReset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace sqlite_provider {

std::string Quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Quote(const std::wstring& name) {
    return Quote(ToUtf8(name));
}

namespace {
// The name under which SQLite opens exactly the file at `path`: a name beginning with
// "file:" would be taken as a URI (another file, or a database in memory).
std::string FileName(const std::string& path) {
    return path.compare(0, 5, "file:") == 0 ? "./" + path : path;
}

// SQLite keeps process-wide memory statistics by default: every allocation and free of every
// connection then takes one global mutex, so connections on several threads queue behind each
// other. Nothing here reads the statistics. They can only be switched off before SQLite
// starts; when another library of the process started it first, they stay on (slower, same
// results).
void StartSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

// A name as SQLite compares it: ASCII letters in either case are the same.
std::string FoldCase(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

int NoteTable(void* tables, int action, const char* table, const char*, const char*, const char*) {
    if (table && (action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE ||
                  action == SQLITE_DELETE))
        static_cast<std::set<std::string>*>(tables)->insert(FoldCase(table));
    return SQLITE_OK;
}

[[noreturn]] void ThrowSqlite(sqlite3* db, const char* what) {
    std::wstring msg = FromUtf8(std::string(what)) + L": " +
                       FromUtf8(std::string(db ? sqlite3_errmsg(db) : "out of memory"));
    throw FdoCommandException::Create(msg.c_str());
}
} // namespace

Stmt::Stmt(sqlite3* db, const std::string& sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
        SQLITE_OK)
        ThrowSqlite(db, "SQLite statement failed");
}

Stmt::~Stmt() {
    sqlite3_finalize(m_stmt);
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        o.m_stmt = nullptr;
    }
    return *this;
}

bool Stmt::Step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    ThrowSqlite(m_db, "SQLite step failed");
}

void Stmt::StepOnce() {
    const StmtReset reset(m_stmt);
    Step();
}

void Stmt::Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void Stmt::Rewind() {
    sqlite3_reset(m_stmt);
}

void Stmt::BindNull(int i) {
    sqlite3_bind_null(m_stmt, i);
}
void Stmt::BindInt(int i, sqlite3_int64 v) {
    sqlite3_bind_int64(m_stmt, i, v);
}
void Stmt::BindDouble(int i, double v) {
    sqlite3_bind_double(m_stmt, i, v);
}
void Stmt::BindText(int i, const std::string& v) {
    sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}
void Stmt::BindBlob(int i, const void* data, int size) {
    sqlite3_bind_blob(m_stmt, i, data ? data : "", size, SQLITE_TRANSIENT);
}
void Stmt::BindTextInPlace(int i, const std::string& v) {
    sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}
void Stmt::BindBlobInPlace(int i, const void* data, int size) {
    sqlite3_bind_blob(m_stmt, i, data ? data : "", size, SQLITE_STATIC);
}

std::string Stmt::TextUtf8(int col) const {
    const unsigned char* t = sqlite3_column_text(m_stmt, col);
    int n = sqlite3_column_bytes(m_stmt, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n))
             : std::string();
}

std::wstring Stmt::Text(int col) const {
    return FromUtf8(TextUtf8(col));
}

std::shared_ptr<Db> Db::Open(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FdoConnectionException::Create(
            (L"The file '" + FromUtf8(path) + L"' does not exist.").c_str());
    StartSqlite();
    std::shared_ptr<Db> db(new Db());
    db->m_readOnly = access(path.c_str(), W_OK) != 0;
    int flags =
        (db->m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(FileName(path).c_str(), &db->m_db, flags, nullptr) != SQLITE_OK) {
        std::wstring msg = L"Failed to open '" + FromUtf8(path) + L"': " +
                           FromUtf8(std::string(db->m_db ? sqlite3_errmsg(db->m_db) : "no memory"));
        throw FdoConnectionException::Create(msg.c_str());
    }
    db->Configure();
    // A file that is no SQLite database fails here rather than at the first command.
    try {
        Stmt probe(db->m_db, "SELECT count(*) FROM sqlite_master");
        probe.Step();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        FdoConnectionException* c = FdoConnectionException::Create(
            (L"The file '" + FromUtf8(path) + L"' is not an SQLite database.").c_str(), e);
        throw c;
    }
    return db;
}

std::shared_ptr<Db> Db::Create(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        throw FdoCommandException::Create(
            (L"The file '" + FromUtf8(path) + L"' already exists.").c_str());
    StartSqlite();
    std::shared_ptr<Db> db(new Db());
    if (sqlite3_open_v2(FileName(path).c_str(), &db->m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::wstring msg = L"Failed to create '" + FromUtf8(path) + L"': " +
                           FromUtf8(std::string(db->m_db ? sqlite3_errmsg(db->m_db) : "no memory"));
        throw FdoCommandException::Create(msg.c_str());
    }
    db->Configure();
    db->UseWriteAheadLog();
    return db;
}

bool Db::Utf8Text() {
    if (m_encoding == TextEncoding::Unknown) {
        // Asked once, when the first rows are read: the encoding of a new file is settled by
        // its first write, and every attached file shares the main file's encoding.
        sqlite3_stmt* s = nullptr;
        bool known = false, utf8 = false;
        if (sqlite3_prepare_v2(m_db, "PRAGMA main.encoding", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s, 0);
            known = text != nullptr;
            utf8 = known && std::string(reinterpret_cast<const char*>(text)) == "UTF-8";
        }
        sqlite3_finalize(s);
        s = nullptr;
        // A file without pages yet may still be given another encoding: asked again later.
        sqlite3_int64 pages = 0;
        if (known &&
            sqlite3_prepare_v2(m_db, "PRAGMA main.page_count", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            pages = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        if (pages <= 0)
            return false;
        m_encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::Other;
    }
    return m_encoding == TextEncoding::Utf8;
}

void Db::Configure() {
    sqlite3_extended_result_codes(m_db, 1);
    // Writers of other connections are waited for rather than reported as "locked".
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    m_candidates = RegisterCandidates(m_db, &m_collect);
}

void Db::UseWriteAheadLog() {
    // The mode is kept in the file, so every later connection to it uses the log too. Only
    // files made here get it: a file opened to be read stays as it was.
    try {
        Stmt wal(m_db, "PRAGMA journal_mode=WAL");
        wal.Step();
    } catch (FdoException* e) {
        const FdoCaught caught(e); // a file system without shared memory keeps its journal mode
    }
}

Db::~Db() {
    // Closing checkpoints what is left, as the last connection to the file.
    m_checkpointer.Wait();
    m_idle.clear();
    m_cache.clear();
    if (m_userTransaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    else if (m_inTransaction)
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

Stmt& Db::Cached(const std::string& sql) {
    std::unique_ptr<Stmt>& slot = m_cache[sql];
    if (!slot) {
        try {
            slot = std::make_unique<Stmt>(m_db, sql);
        } catch (...) {
            m_cache.erase(sql);
            throw;
        }
    }
    return *slot;
}

Stmt Db::TakeStatement(const std::string& sql) {
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
        if (it->first == sql) {
            Stmt stmt = std::move(it->second);
            m_idle.erase(std::next(it).base());
            return stmt;
        }
    return Stmt(m_db, sql);
}

void Db::GiveBack(const std::string& sql, Stmt stmt) {
    if (!stmt.get())
        return;
    // Reset now: a statement kept unreset would hold its read snapshot of the file open.
    stmt.Reset();
    constexpr size_t kIdleStatements = 16;
    if (m_idle.size() >= kIdleStatements)
        m_idle.pop_front();
    m_idle.emplace_back(sql, std::move(stmt));
}

void Db::Run(const std::string& sql) {
    Cached(sql).StepOnce();
}

void Db::Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::wstring msg = L"SQLite statement failed: " + FromUtf8(std::string(err ? err : "?"));
        sqlite3_free(err);
        throw FdoCommandException::Create(msg.c_str());
    }
}

void Db::BeginImplicit() {
    if (m_inTransaction)
        return;
    if (!sqlite3_get_autocommit(m_db))
        return; // a transaction of the caller's own is open
    SpoolReaders();
    Exec("BEGIN IMMEDIATE");
    m_inTransaction = true;
}

void Db::CommitImplicit() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (sqlite3_get_autocommit(m_db))
        return; // already ended (e.g. rolled back by an error)
    Exec("COMMIT");
}

void Db::Defer(const std::string& key, std::function<void()> work) {
    m_deferred.emplace(key, std::move(work));
}

void Db::RollbackImplicit() {
    EndByRollback(m_inTransaction);
}

void Db::EndByRollback(bool& open) {
    if (!open)
        return;
    open = false;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Db::BeginUser() {
    if (m_userTransaction)
        ThrowCommand(L"A transaction is already open on this connection.");
    if (m_readOnly)
        ThrowCommand(L"The file is read-only.");
    CommitImplicit();
    SpoolReaders();
    Exec("BEGIN IMMEDIATE");
    m_userTransaction = true;
}

void Db::CommitUser() {
    if (!m_userTransaction)
        ThrowCommand(L"No transaction is open on this connection.");
    m_userTransaction = false;
    std::map<std::string, std::function<void()>> deferred;
    deferred.swap(m_deferred);
    if (sqlite3_get_autocommit(m_db)) {
        ForgetPaused(); // the rollback that ended it brought the triggers back
        ThrowCommand(L"The transaction was ended by an error; nothing was committed.");
    }
    try {
        // Indexing put off until now belongs to the transaction, and so do the paused
        // triggers coming back, with the notes the indexing did not take already. The
        // indexing reads the rows as the triggers of a caller's leave them.
        ResumePaused(true);
        for (auto& work : deferred)
            work.second();
        ResumeTriggers();
        CommitUserWrites();
    } catch (...) {
        ForgetPaused();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    ForgetPaused();
}

void Db::CommitUserWrites() {
    // The commit of a large batch (an import, say) would copy the whole batch from the log
    // into the file and sync the file before it returns; the checkpoint runs beside the
    // caller's next work instead, as soon as the commit is durable. The connection's own
    // setting (pages in the log before a commit checkpoints; none when 0) stays in force.
    int pages = 0;
    {
        Stmt setting(m_db, "PRAGMA wal_autocheckpoint");
        if (setting.Step())
            pages = static_cast<int>(setting.Int(0));
    }
    const char* file = sqlite3_db_filename(m_db, "main");
    if (pages <= 0 || !file || !*file) {
        Exec("COMMIT");
        return;
    }
    int frames = 0;
    sqlite3_wal_hook(
        m_db,
        [](void* count, sqlite3*, const char*, int logFrames) {
            *static_cast<int*>(count) = logFrames;
            return SQLITE_OK;
        },
        &frames);
    struct Restore {
        sqlite3* db;
        int pages;
        ~Restore() { sqlite3_wal_autocheckpoint(db, pages); }
    } restore{m_db, pages};
    Exec("COMMIT");
    if (frames == 0)
        return; // nothing written: the log is as it was
    if (m_backgroundFrames > 0 && frames > m_backgroundFrames) {
        // The log was not begun anew since the last checkpoint put beside the caller (a
        // transaction began while it ran): this one checkpoints here, as by default, so that
        // the log holds no more than about two transactions.
        m_checkpointer.Wait();
        sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        m_backgroundFrames = 0;
    } else if (frames >= pages) {
        m_checkpointer.Start(file);
        m_backgroundFrames = frames;
    } else {
        m_backgroundFrames = 0;
    }
}

void Db::RollbackUser() {
    m_deferred.clear();
    ForgetPaused();
    EndByRollback(m_userTransaction);
}

void Db::ForgetPaused() {
    m_paused.clear();
    m_triggered.clear();
    m_inserted.clear();
    m_watched.clear();
    m_declaredMarks.clear();
    m_highestMark = std::numeric_limits<sqlite3_int64>::min();
}

namespace {
// The tables a statement and the triggers it fires read or write, as SQLite's authorizer names
// them while it prepares the statement.
std::set<std::string> TablesOf(sqlite3* db, const std::string& sql) {
    std::set<std::string> tables;
    sqlite3_set_authorizer(db, &NoteTable, &tables);
    try {
        Stmt prepared(db, sql);
    } catch (...) {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        throw;
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return tables;
}
} // namespace

bool Db::PauseTrigger(const std::string& trigger, const std::string& sql, sqlite3_int64 last,
                      std::string catchUp, const std::string* table) {
    // Only inside a transaction that is open for certain: a trigger dropped outside one would
    // be gone for good.
    if (!m_userTransaction || sqlite3_get_autocommit(m_db) || m_paused.count(trigger))
        return false;
    // An open reader may step onto rows of the batch, which would lack what the caller's
    // trigger writes; the provider's own notes are read by no reader of a class.
    if (table && !m_readers.empty())
        return false;
    PausedTrigger& paused = m_paused[trigger];
    {
        Stmt s(m_db, "SELECT sql, tbl_name FROM sqlite_master WHERE type='trigger' AND name=?");
        s.BindText(1, trigger);
        if (!s.Step() || s.TextUtf8(0) != sql)
            return false; // another program's text: kept, and not tried again
        // A caller's trigger is declared with its table, whose rows its catch-up takes.
        if (table && FoldCase(s.TextUtf8(1)) != FoldCase(*table))
            return false;
    }
    if (table) {
        // Read while the trigger is there: the triggers the catch-up fires are all in place.
        paused.touches = TablesOf(m_db, catchUp);
        paused.table = *table;
    }
    paused.sql = sql;
    paused.last = last;
    paused.catchUp = std::move(catchUp);
    Exec("DROP TRIGGER " + Quote(trigger));
    paused.dropped = true;
    m_highestMark = std::max(m_highestMark, last);
    if (table)
        Watch();
    return true;
}

void Db::Watch() {
    m_watched.clear();
    m_declaredMarks.clear();
    for (const auto& entry : m_paused) {
        const PausedTrigger& paused = entry.second;
        if (!paused.dropped || paused.table.empty())
            continue;
        m_watched.insert(paused.touches.begin(), paused.touches.end());
        auto mark = m_declaredMarks.emplace(paused.table, paused.last).first;
        mark->second = std::min(mark->second, paused.last);
    }
}

void Db::DeclareTrigger(const std::string& table, DeclaredTrigger trigger) {
    std::vector<DeclaredTrigger>& declared = m_declared[table];
    for (DeclaredTrigger& known : declared)
        if (known.name == trigger.name) {
            known = std::move(trigger);
            return;
        }
    declared.push_back(std::move(trigger));
}

const std::vector<Db::DeclaredTrigger>* Db::Declared(const std::string& table) const {
    auto it = m_declared.find(table);
    return it == m_declared.end() ? nullptr : &it->second;
}

void Db::Reading(const std::string& table) {
    if (!m_watched.empty() && m_watched.count(FoldCase(table)))
        ResumeTriggers();
}

void Db::Writing(const std::string& table, bool insert) {
    if (!m_declaredMarks.empty() && !(insert && m_declaredMarks.count(table)))
        ResumeTriggers();
}

bool Db::DeclaredMark(const std::string& table, sqlite3_int64& last) const {
    auto it = m_declaredMarks.find(table);
    if (it == m_declaredMarks.end())
        return false;
    last = it->second;
    return true;
}

bool Db::Paused(const std::string& trigger, sqlite3_int64& last) const {
    auto it = m_paused.find(trigger);
    if (it == m_paused.end() || !it->second.dropped)
        return false;
    last = it->second.last;
    return true;
}

void Db::CaughtUp(const std::string& trigger) {
    auto it = m_paused.find(trigger);
    if (it != m_paused.end())
        it->second.caughtUp = true;
}

void Db::ResumeTriggers() {
    ResumePaused(false);
}

void Db::ResumePaused(bool declaredOnly) {
    for (auto it = m_paused.begin(); it != m_paused.end();) {
        PausedTrigger& paused = it->second;
        if (declaredOnly && paused.table.empty()) {
            ++it;
            continue;
        }
        if (paused.dropped) {
            // A rollback to a savepoint older than the pause brought it back with the rows.
            bool exists = false;
            {
                Stmt s(m_db, "SELECT 1 FROM sqlite_master WHERE type='trigger' AND name=?");
                s.BindText(1, it->first);
                exists = s.Step();
            }
            if (!exists && !paused.caughtUp) {
                Stmt catchUp(m_db, paused.catchUp);
                catchUp.BindInt(1, paused.last);
                while (catchUp.Step()) {
                }
                paused.caughtUp = true;
            }
            if (!exists)
                Exec(paused.sql);
        }
        it = m_paused.erase(it);
    }
    m_watched.clear();
    m_declaredMarks.clear();
    if (declaredOnly) {
        m_highestMark = std::numeric_limits<sqlite3_int64>::min();
        for (const auto& entry : m_paused)
            if (entry.second.dropped)
                m_highestMark = std::max(m_highestMark, entry.second.last);
        return;
    }
    // A later batch of the same transaction counts its rows afresh.
    m_triggered.clear();
    m_inserted.clear();
    m_highestMark = std::numeric_limits<sqlite3_int64>::min();
}

std::unique_ptr<Db::PauseState> Db::SavePauses() const {
    if (m_paused.empty())
        return nullptr;
    return std::make_unique<PauseState>(PauseState{m_paused, m_highestMark});
}

void Db::RestorePauses(std::unique_ptr<PauseState> state) {
    // The counts of rows toward a pause stay: they only decide when a pause is tried.
    if (!state) {
        m_paused.clear();
        m_highestMark = std::numeric_limits<sqlite3_int64>::min();
    } else {
        m_paused = std::move(state->paused);
        m_highestMark = state->highestMark;
    }
    Watch();
}

void Db::LowerMark(const std::string& trigger, sqlite3_int64 last) {
    auto it = m_paused.find(trigger);
    if (it != m_paused.end() && it->second.dropped && last < it->second.last)
        it->second.last = last;
}

void Db::SpoolReaders() {
    std::set<Spoolable*> readers = m_readers;
    for (Spoolable* r : readers)
        r->Spool();
}

void Db::DetachWriter() {
    if (m_writers > 0)
        --m_writers;
    if (m_writers == 0 && m_inTransaction) {
        try {
            CommitImplicit();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            std::fprintf(stderr, "SQLite provider: commit failed: %s\n",
                         ToUtf8(e->GetExceptionMessage()).c_str());
            RollbackImplicit();
        }
    }
}

} // namespace sqlite_provider
