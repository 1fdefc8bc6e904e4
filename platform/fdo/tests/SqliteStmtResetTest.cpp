// The guard that hands a reused statement back reset, on every way out of a scope.
#include "SqliteStmtReset.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace sqlite_stmt_reset_test {

namespace {

using sqlite_provider::StmtReset;

struct Database {
    Database() {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db.reset(raw);
        EXPECT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db{nullptr, sqlite3_close};
};

struct Statement {
    Statement(sqlite3* db, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &raw, nullptr), SQLITE_OK);
        stmt.reset(raw);
    }
    sqlite3_stmt* get() const { return stmt.get(); }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt{nullptr, sqlite3_finalize};
};

// Steps `stmt` once under a guard, leaving the scope normally or by an exception.
void StepUnderGuard(sqlite3_stmt* stmt, StmtReset::Bindings bindings, bool fail) {
    const StmtReset reset(stmt, bindings);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_NE(sqlite3_stmt_busy(stmt), 0); // mid-step: the read is still open
    if (fail)
        throw std::runtime_error("step failed");
}

struct Case {
    const char* name;
    StmtReset::Bindings bindings;
    bool fail;
    int nextValue; // what the next step reads: the bound 2 kept, or the cleared NULL (-1)
};

TEST(SqliteStmtResetTest, HandsTheStatementBackResetOnEveryWayOut) {
    const Case cases[] = {
        {"clear, normal end", StmtReset::Bindings::Clear, false, -1},
        {"clear, exception", StmtReset::Bindings::Clear, true, -1},
        {"keep, normal end", StmtReset::Bindings::Keep, false, 2},
        {"keep, exception", StmtReset::Bindings::Keep, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database db;
        Statement s(db.db.get(), "SELECT coalesce(max(v), -1) FROM t WHERE v <= ?");
        ASSERT_EQ(sqlite3_bind_int(s.get(), 1, 2), SQLITE_OK);
        if (c.fail)
            EXPECT_THROW(StepUnderGuard(s.get(), c.bindings, c.fail), std::runtime_error);
        else
            StepUnderGuard(s.get(), c.bindings, c.fail);
        EXPECT_EQ(sqlite3_stmt_busy(s.get()), 0);
        // A statement that was reset starts again at its first row.
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s.get(), 0), c.nextValue);
    }
}

} // namespace

} // namespace sqlite_stmt_reset_test
