#pragma once
// Statements kept for reuse (the connection's cache, a command's own) go back reset, however
// the code stepping them ends: a statement left mid-step holds the file's read snapshot and
// hands the next user its stale rows.
#include <sqlite3.h>

namespace sqlite_provider {

/// Resets a statement when the scope ends, also when it ends by an exception.
class StmtReset {
public:
    /// Clear: the bound values go too (Stmt::Reset). Keep: they stay, for a caller that
    /// binds only what changed from row to row (Stmt::Rewind).
    enum class Bindings { Clear, Keep };

    explicit StmtReset(sqlite3_stmt* stmt, Bindings bindings = Bindings::Clear)
        : m_stmt(stmt), m_bindings(bindings) {}
    ~StmtReset() {
        sqlite3_reset(m_stmt);
        if (m_bindings == Bindings::Clear)
            sqlite3_clear_bindings(m_stmt);
    }
    StmtReset(const StmtReset&) = delete;
    StmtReset& operator=(const StmtReset&) = delete;

private:
    sqlite3_stmt* m_stmt;
    Bindings m_bindings;
};

} // namespace sqlite_provider
