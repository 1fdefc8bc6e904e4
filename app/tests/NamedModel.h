#pragma once

// Model databases for the start-page cases: a copy of the sample model under another name.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace apptest {

// Sets the name stored in the model database at `path`, through sqlite3 (not through the code
// under test).
inline void SetModelName(const std::string& path, const std::string& name) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE City SET _Name = ?", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A model database named `name` at `path`: a copy of the sample model with its name changed.
inline void MakeNamedModel(const std::string& path, const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(std::string(SV_BIN_DIR) + "/SampleProjects/VavuDora/VavuDora.sqlite",
                               path, std::filesystem::copy_options::overwrite_existing);
    SetModelName(path, name);
}

} // namespace apptest
