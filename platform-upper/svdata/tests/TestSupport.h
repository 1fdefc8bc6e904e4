#pragma once

#include "svdata/Database.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace svtest {

// A new model for every test: UTM zone 32N, the default template.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_shared<orv::Database>();
        ASSERT_TRUE(db->Create(wfile, L"UTM84-32N", L""));
    }

    TempDir dir;
    std::string file = dir.sub("model.svdb");
    std::wstring wfile = dir.wsub("model.svdb");
    std::shared_ptr<orv::Database> db;
};

inline std::string Sqlite(const std::string& file, const std::string& statement) {
    return RunProcess({"sqlite3", "-batch", file, statement}).out;
}

} // namespace svtest
