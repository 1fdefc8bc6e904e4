#pragma once

// Test helpers around real model databases: a copy of the sample city, a small model made
// through the feature database layer, dumps through the sqlite3 tool and git queries.

#include "TestSupport.h"

#include "svversions/DbVersions.h"
#include "svversions/GitInterface.h"

#include "svdata/Database.h"

#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Fgf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Runs git in a folder; its standard output.
inline std::string GitOut(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"git", "-c", "core.quotePath=false"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    Run(argv, folder, &out);
    return out;
}

inline int GitCode(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, folder);
}

inline std::string Sqlite(const std::string& file, const std::vector<std::string>& commands) {
    std::vector<std::string> argv = {"sqlite3", "-batch", "-readonly", file};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::string out;
    Run(argv, "", &out);
    return out;
}

// The rows of the given tables, every value in SQL literal form, in id order.
inline std::string DumpTables(const std::string& file, const std::vector<std::string>& tables) {
    std::vector<std::string> commands = {".mode quote"};
    for (const std::string& t : tables) {
        commands.push_back("SELECT '== " + t + "';");
        commands.push_back("SELECT * FROM \"" + t + "\" ORDER BY rowid;");
    }
    return Sqlite(file, commands);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The classes of a model, in class-id order.
inline std::vector<std::string> ModelClasses(const std::string& file) {
    return Lines(Sqlite(file, {"SELECT name FROM svdata_classes ORDER BY class_id;"}));
}

// The classes of the sample city, read once per test program: no test adds or takes away a
// class.
inline const std::vector<std::string>& SampleCityClasses() {
    static const std::vector<std::string> classes = ModelClasses(SV_SAMPLE_CITY);
    return classes;
}

// The sample city as its first commit ("Sample city", journals emptied) left it: model and
// repository, made once per test program for the cases that start from there. Empty when it
// could not be made.
inline const std::string& CommittedSampleCityFolder() {
    static TempDir dir("svtest-committed");
    static const std::string folder = [] {
        const std::string file = dir.sub("town.sqlite");
        std::error_code ec;
        if (!std::filesystem::copy_file(SV_SAMPLE_CITY, file, ec) ||
            !std::filesystem::create_directories(dir.sub("town.files"), ec))
            return std::string();
        orv::RegisterDatabaseVersions();
        auto model = std::make_shared<orv::Database>();
        if (!model->Open(fdo::FromUtf8(file.c_str())))
            return std::string();
        bool committed = false;
        if (std::shared_ptr<orv::DbVersions> versions = model->Versions())
            committed = versions->CommitChanges(false, L"Sample city") && !versions->IsDirty();
        model->Close();
        return committed ? dir.path() : std::string();
    }();
    return folder;
}

// Makes the sample city's first commit before the first case when a case of the given suites
// is to run: its cost then falls on the test program, not on whichever case comes first.
class CommittedSampleCityEnvironment : public ::testing::Environment {
public:
    explicit CommittedSampleCityEnvironment(std::vector<std::string> suites)
        : m_suites(std::move(suites)) {}
    void SetUp() override {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite* suite = unit.GetTestSuite(i);
            if (suite->should_run() &&
                std::find(m_suites.begin(), m_suites.end(), suite->name()) != m_suites.end()) {
                EXPECT_FALSE(CommittedSampleCityFolder().empty())
                    << "the sample city's first commit could not be made";
                return;
            }
        }
    }

private:
    std::vector<std::string> m_suites;
};

// A copy of the sample city ("town.sqlite" and its files folder) in a folder of its own; with
// `committed`, of the sample city with its first commit, repository included.
class SampleCityCopy {
public:
    explicit SampleCityCopy(bool committed = false)
        : file(dir.sub("town.sqlite")), filesFolder(dir.sub("town.files")) {
        if (committed) {
            TakeCommitted();
            return;
        }
        std::filesystem::copy_file(SV_SAMPLE_CITY, file);
        std::filesystem::create_directories(filesFolder);
    }
    // The copy becomes one of the sample city with its first commit (the model must not be
    // open).
    void TakeCommitted() {
        const std::string& from = CommittedSampleCityFolder();
        if (from.empty())
            throw std::runtime_error("The sample city's first commit could not be made.");
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        std::filesystem::copy(from, dir.path(), std::filesystem::copy_options::recursive);
    }
    std::wstring wfile() const { return fdo::FromUtf8(file.c_str()); }
    // Every row of the class list and of every class.
    std::string Dump() const {
        std::vector<std::string> tables = {"svdata_classes"};
        tables.insert(tables.end(), SampleCityClasses().begin(), SampleCityClasses().end());
        return DumpTables(file, tables);
    }

    TempDir dir;
    std::string file;
    std::string filesFolder;
};

// An FGF polygon: the box from (x, y) with side `size`.
inline std::vector<unsigned char> Square(double x, double y, double size) {
    Fgf f;
    f.I(3).I(0).I(1).I(5).Ds({x, y, x + size, y, x + size, y + size, x, y + size, x, y});
    return f.bytes();
}

} // namespace testsupport
