#pragma once
// A data source of unixODBC's SQLite driver for tests: a SQLite file made by
// the test, registered under a name in a temporary ODBC configuration
// (ODBCSYSINI/ODBCINI of this process point into the test's folder).
#include "OgrProviderSupport.h"

#include <sys/stat.h>

namespace ogr_test {

/// The SQLite ODBC driver module (Debian's libsqliteodbc).
inline const char* SqliteOdbcDriver() {
    return "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
}

inline bool HaveSqliteOdbcDriver() {
    struct stat st {};
    return stat(SqliteOdbcDriver(), &st) == 0;
}

/// Creates `<dir>/<file>` by running `sql` with the sqlite3 tool and
/// registers it as the data source `dsn`; "" on success, else what failed.
inline std::string RegisterSqliteOdbcSource(const TempDir& dir, const std::string& file,
                                            const std::string& dsn, const std::string& sql) {
    const std::string db = dir.File(file);
    if (RunProgram({"sqlite3", db, sql}) != 0)
        return "sqlite3 could not make " + db;
    if (!WriteText(dir.File("odbcinst.ini"),
                   std::string("[SQLite3]\nDriver=") + SqliteOdbcDriver() + "\n") ||
        !WriteText(dir.File("odbc.ini"), "[" + dsn + "]\nDriver=SQLite3\nDatabase=" + db + "\n"))
        return "the ODBC configuration could not be written in " + dir.Path();
    setenv("ODBCSYSINI", dir.Path().c_str(), 1);
    setenv("ODBCINI", dir.File("odbc.ini").c_str(), 1);
    return std::string();
}

/// Base of a test suite over one such source, made once for the suite by
/// the derived fixture's SetUpTestSuite through MakeSource: unixODBC does
/// not pick up a second ODBC configuration within one process. Tests skip
/// when the driver is missing.
class SqliteOdbcSuite : public ::testing::Test {
protected:
    static void MakeSource(const std::string& file, const std::string& dsn,
                           const std::string& sql) {
        if (!HaveSqliteOdbcDriver())
            return;
        s_dir = new TempDir();
        s_error = RegisterSqliteOdbcSource(*s_dir, file, dsn, sql);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!HaveSqliteOdbcDriver())
            GTEST_SKIP() << "the SQLite ODBC driver is not installed (libsqliteodbc)";
        ASSERT_TRUE(s_dir) << "MakeSource was not called";
        ASSERT_EQ("", s_error);
    }
    /// The suite's folder (the database and the ODBC configuration).
    static const TempDir& Dir() { return *s_dir; }

private:
    inline static TempDir* s_dir = nullptr;
    inline static std::string s_error;
};

} // namespace ogr_test
