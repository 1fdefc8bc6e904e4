#pragma once

// Reading a model file the way an outside tool does: straight through SQLite, read-only, as
// numbers.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace svtest {

// Every row of a query on a database file, each column as a number; empty when the file or the
// query fails.
inline std::vector<std::vector<double>> SqliteRows(const std::string& file,
                                                   const std::string& sql) {
    std::vector<std::vector<double>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                rows.emplace_back();
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    rows.back().push_back(sqlite3_column_double(st, i));
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace svtest
