#pragma once
// One open SQLite database with the implicit write transaction of its
// connection, and the small helpers every part of the provider uses.
#include "ProviderText.h"
#include "SqliteCandidates.h"
#include "SqliteCheckpointer.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"

#include <sqlite3.h>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sqlite_provider {

using provider_support::FromUtf8;
using provider_support::ThrowCommand;
using provider_support::ThrowSchema;
using provider_support::ToUtf8;

/// An identifier in double quotes with inner quotes doubled: the only way a
/// name reaches SQL text.
std::string Quote(const std::wstring& name);
std::string Quote(const std::string& utf8Name);

/// How long a connection waits for another connection's write lock.
constexpr int kBusyTimeoutMs = 30000;

/// A prepared statement, finalized when it goes.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const std::string& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt(Stmt&& o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt) { o.m_stmt = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept;

    sqlite3_stmt* get() const { return m_stmt; }
    /// Steps once: true with a row, false when done; throws on error.
    bool Step();
    /// Steps once and resets, also when the step throws: for statements kept for reuse.
    void StepOnce();
    void Reset();
    /// Resets for the next step and keeps the bound values, for a caller that tracks them.
    void Rewind();
    void BindNull(int i);
    void BindInt(int i, sqlite3_int64 v);
    void BindDouble(int i, double v);
    void BindText(int i, const std::string& v);
    void BindText(int i, const std::wstring& v) { BindText(i, ToUtf8(v)); }
    void BindBlob(int i, const void* data, int size);
    /// Binds without a copy: the bytes must stay as they are until the statement is reset
    /// and the parameter bound anew.
    void BindTextInPlace(int i, const std::string& v);
    void BindBlobInPlace(int i, const void* data, int size);
    sqlite3_int64 Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double Double(int col) const { return sqlite3_column_double(m_stmt, col); }
    bool IsNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    std::wstring Text(int col) const;
    std::string TextUtf8(int col) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

/// A reader whose statement holds the file's snapshot open. Before this
/// connection starts writing, such readers read their remaining rows into
/// memory and end their statements: a write lock is never asked for on a
/// snapshot that another connection has moved past (SQLite would refuse it
/// at once as "database is locked", without waiting).
class Spoolable {
public:
    virtual void Spool() = 0;

protected:
    ~Spoolable() = default;
};

/// The database handle, shared by the connection and by the readers and
/// commands that outlive a Close. It keeps the implicit transaction that
/// groups the writes of insert and update commands.
class Db {
public:
    /// Opens an existing file (read-only when it cannot be written); its journal mode stays.
    static std::shared_ptr<Db> Open(const std::string& path);
    /// Creates a new file in write-ahead-log mode; throws when it exists.
    static std::shared_ptr<Db> Create(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return m_db; }
    void Exec(const std::string& sql);
    /// A statement prepared once per connection and reused; the caller steps it
    /// and resets it before anyone else may use it.
    Stmt& Cached(const std::string& sql);
    /// Runs one statement without results through the statement cache.
    void Run(const std::string& sql);
    /// A statement of `sql` for one reader: one that an earlier reader gave back, else a new
    /// one. Readers repeat the same few texts, and preparing one costs as much as reading
    /// many of its rows.
    Stmt TakeStatement(const std::string& sql);
    /// Keeps a reader's statement (reset, its values unbound) for the next reader of `sql`.
    void GiveBack(const std::string& sql, Stmt stmt);
    /// Starts the implicit transaction unless one is open.
    void BeginImplicit();
    /// Commits the implicit transaction when one is open.
    void CommitImplicit();
    void RollbackImplicit();
    bool InImplicit() const { return m_inTransaction; }
    /// The transaction a caller opened through the connection (FdoITransaction): the
    /// implicit one is committed first, and writes nest inside it until it ends.
    void BeginUser();
    void CommitUser();
    void RollbackUser();
    bool InUser() const { return m_userTransaction; }
    /// Work put off until the caller's transaction commits, once per `key`: it runs before the
    /// commit, and is dropped with a rollback. The work handles its own failures.
    bool Deferred(const std::string& key) const { return m_deferred.count(key) != 0; }
    void Defer(const std::string& key, std::function<void()> work);
    /// Counts one more row of `key` (a trigger's, say) in the caller's transaction since the
    /// triggers were last resumed; the count so far.
    size_t CountTriggered(const std::string& key) { return ++m_triggered[key]; }
    /// The rows of `key` counted so far, without counting one more.
    size_t Triggered(const std::string& key) const {
        auto it = m_triggered.find(key);
        return it == m_triggered.end() ? 0 : it->second;
    }
    /// Takes the AFTER INSERT trigger `trigger` out of the schema for the rest of the caller's
    /// transaction, so that a batch of inserts runs without it; tried once until the triggers
    /// are resumed. Only a trigger whose stored text is `sql` is paused, as only for that one
    /// `catchUp` is known to do the same: one statement doing in one pass what the trigger
    /// would have done for every row whose id is above the parameter ?1, bound to `last`, the
    /// table's highest row id now. Every command that could see the difference resumes the
    /// triggers first (ResumeTriggers); a rollback brings the trigger back with the rows. False
    /// when nothing was paused.
    /// A trigger of a caller's (`table` given: the table it must belong to, see
    /// DeclareTrigger) is watched besides: until it is back, a read of a table its catch-up
    /// reads or writes, and any write but an insert into `table`, resumes the triggers first
    /// (Reading, Writing); and no pause is made while a reader of this connection is open,
    /// which could step onto rows of the batch.
    bool PauseTrigger(const std::string& trigger, const std::string& sql, sqlite3_int64 last,
                      std::string catchUp, const std::string* table = nullptr);
    /// A trigger a caller declared as one a batch of inserts into its table may go without
    /// (FdoIPausableTriggers).
    struct DeclaredTrigger {
        std::string name;
        std::string sql;
        std::string catchUp;
    };
    /// Adds the declaration of `trigger.name` for `table`, or replaces it.
    void DeclareTrigger(const std::string& table, DeclaredTrigger trigger);
    /// The triggers declared for `table`, null when none.
    const std::vector<DeclaredTrigger>* Declared(const std::string& table) const;
    /// Counts one more row inserted into `table` in the caller's transaction since the
    /// triggers were last resumed; the count so far.
    size_t CountInserted(const std::string& table) { return ++m_inserted[table]; }
    /// Whether a declared trigger is paused: a command on any table may have to resume it.
    bool Watching() const { return !m_declaredMarks.empty(); }
    /// Before a command reads rows of `table`: resumes the triggers when the catch-up of a
    /// paused declared trigger reads or writes that table.
    void Reading(const std::string& table);
    /// Before a command writes rows of `table` (`insert`: only adds rows): resumes the
    /// triggers while a declared trigger is paused, as the triggers the writes fire may read
    /// or write anything; only an insert into the table of the paused triggers goes on
    /// without them, as one of the batch's rows, which lie above the mark.
    void Writing(const std::string& table, bool insert);
    /// The mark of the paused declared triggers of `table`, false when none is paused.
    bool DeclaredMark(const std::string& table, sqlite3_int64& last) const;
    /// Whether `trigger` is paused, and the highest row id of its table when it was.
    bool Paused(const std::string& trigger, sqlite3_int64& last) const;
    bool AnyPaused() const { return !m_paused.empty(); }
    /// Whether a row of id `rowid` may lie at or below the mark of a paused trigger.
    bool BelowAnyPause(sqlite3_int64 rowid) const { return rowid <= m_highestMark; }
    /// Tells that the work of the paused `trigger` for the rows above its mark is done already
    /// (its rows indexed), so that resuming it only creates it again.
    void CaughtUp(const std::string& trigger);
    /// Catches up the work of every paused trigger and creates it again from its own text.
    void ResumeTriggers();
    /// The paused triggers' bookkeeping, saved at a savepoint and put back when the database is
    /// rolled back to it: a pause or a resume inside the savepoint is undone with the schema.
    /// Null stands for no paused trigger.
    struct PauseState;
    std::unique_ptr<PauseState> SavePauses() const;
    void RestorePauses(std::unique_ptr<PauseState> state);
    /// Lowers the mark of the paused `trigger` to `last`, so that the catch-up takes the rows
    /// above it (a row at or below the old mark whose own note could not be written).
    void LowerMark(const std::string& trigger, sqlite3_int64 last);
    /// An insert or update command starts holding the transaction open.
    void AttachWriter() { ++m_writers; }
    /// The last writer gone commits.
    void DetachWriter();
    bool ReadOnly() const { return m_readOnly; }
    /// Whether the file keeps its text in UTF-8, SQLite's encoding for new files; false for a
    /// file of another encoding, or when it could not be told.
    bool Utf8Text();
    /// Whether the connection knows the candidate-id function (SqliteCandidates.h).
    bool HasCandidates() const { return m_candidates; }
    /// The list the connection's collecting function appends to (SqliteCandidates.h).
    CollectSlot& CollectTarget() { return m_collect; }
    void AddReader(Spoolable* reader) { m_readers.insert(reader); }
    void RemoveReader(Spoolable* reader) { m_readers.erase(reader); }
    /// Lets every open reader go of its statement (see Spoolable).
    void SpoolReaders();

    bool useMetadata = false;

private:
    Db() = default;
    void Configure();
    void UseWriteAheadLog();
    // Rolls back the transaction `open` stands for, if it is open.
    void EndByRollback(bool& open);
    // Forgets the paused triggers and counts of a transaction that ended.
    void ForgetPaused();
    // The tables that the paused declared triggers' catch-ups read or write, from m_paused.
    void Watch();
    // Catches up and brings back the paused triggers, or those of a caller's only.
    void ResumePaused(bool declaredOnly);
    // COMMIT of the caller's transaction; a log it filled is checkpointed on another thread.
    void CommitUserWrites();

    struct PausedTrigger {
        bool dropped = false; // false: tried, and left in place
        bool caughtUp = false;
        std::string sql;
        sqlite3_int64 last = 0;
        std::string catchUp;
        // A declared trigger's table, and the tables its catch-up reads or writes (in
        // lower case: SQLite's names ignore ASCII case); empty for the provider's own.
        std::string table;
        std::set<std::string> touches;
    };

public:
    struct PauseState {
        std::map<std::string, PausedTrigger> paused;
        sqlite3_int64 highestMark;
    };

private:
    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    bool m_userTransaction = false;
    int m_writers = 0;
    bool m_readOnly = false;
    bool m_candidates = false;
    CollectSlot m_collect;
    // The file's text encoding: unknown until asked for, then UTF-8 or another.
    enum class TextEncoding { Unknown, Utf8, Other } m_encoding = TextEncoding::Unknown;
    std::set<Spoolable*> m_readers;
    std::map<std::string, std::function<void()>> m_deferred;
    std::map<std::string, size_t> m_triggered;
    std::map<std::string, size_t> m_inserted;
    std::map<std::string, PausedTrigger> m_paused;
    std::map<std::string, std::vector<DeclaredTrigger>> m_declared;
    // Tables a paused declared trigger's catch-up reads or writes (lower case).
    std::set<std::string> m_watched;
    // The tables of the paused declared triggers, exactly as declared, with their marks.
    std::map<std::string, sqlite3_int64> m_declaredMarks;
    // The checkpoint of the log after a large explicit transaction (see CommitUserWrites),
    // and the length of the log it was started for (0: none since the log began anew).
    Checkpointer m_checkpointer;
    int m_backgroundFrames = 0;
    sqlite3_int64 m_highestMark = std::numeric_limits<sqlite3_int64>::min();
    std::map<std::string, std::unique_ptr<Stmt>> m_cache;
    // Statements readers gave back, by text; a few only, the oldest dropped first.
    std::deque<std::pair<std::string, Stmt>> m_idle;
};

/// Runs `body` inside the open transaction (implicit or the caller's), or inside
/// a transaction of its own when none is open, so that a table and its index
/// change together.
template <class F> void InTransaction(Db& db, F body) {
    if (db.InImplicit() || !sqlite3_get_autocommit(db.handle())) {
        // A savepoint keeps this step all-or-nothing inside the longer transaction.
        db.Run("SAVEPOINT fdo_step");
        auto pauses = db.SavePauses();
        try {
            body();
        } catch (...) {
            try {
                db.Run("ROLLBACK TO fdo_step");
                db.RestorePauses(std::move(pauses));
                db.Run("RELEASE fdo_step");
            } catch (FdoException* e) {
                const FdoCaught caught(e);
            }
            throw;
        }
        db.Run("RELEASE fdo_step");
        return;
    }
    db.SpoolReaders();
    db.Exec("BEGIN IMMEDIATE");
    try {
        body();
    } catch (...) {
        try {
            db.Exec("ROLLBACK");
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
        throw;
    }
    db.Exec("COMMIT");
}

} // namespace sqlite_provider
