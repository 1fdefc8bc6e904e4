#include "SqliteSqlCommand.h"

#include <memory>

namespace sqlite_provider {

FdoInt32 SqlCommand::ExecuteNonQuery() {
    std::shared_ptr<Db> db = m_connection->Database();
    if (m_sql.empty())
        ThrowCommand(L"No SQL statement was set.");
    // The statements may write: open readers of this connection let go first. They may
    // read or change anything, the notes of paused triggers and the triggers included.
    db->SpoolReaders();
    db->ResumeTriggers();
    // The statements may change the tables: the next command reads them again.
    m_connection->ForgetClasses();
    const std::string text = ToUtf8(m_sql);
    sqlite3* h = db->handle();
    const char* next = text.c_str();
    FdoInt32 changed = 0;
    while (next && *next) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(h, next, -1, &raw, &tail) != SQLITE_OK) {
            sqlite3_finalize(raw);
            ThrowCommand(L"SQLite statement failed: " + FromUtf8(std::string(sqlite3_errmsg(h))));
        }
        next = tail;
        if (!raw)
            continue; // only a comment or blanks
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        const int before = sqlite3_total_changes(h);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(raw);
        if (rc != SQLITE_DONE)
            ThrowCommand(L"SQLite statement failed: " + FromUtf8(std::string(sqlite3_errmsg(h))));
        // Rows of the statement itself, not those its triggers wrote.
        if (sqlite3_total_changes(h) != before)
            changed += sqlite3_changes(h);
    }
    return changed;
}

} // namespace sqlite_provider
