#pragma once

// The fixture of the git front's cases (GitInterface*Test.cpp): a model repository in a
// folder of the case's own, and a recorder of the diff events.

#include "TestSupport.h"

#include "svversions/GitInterface.h"
#include "svversions/IDiffFeatureCallback.h"
#include "svversions/IDiffReadCallback.h"
#include "svversions/JsonFeatureReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace git_interface_test {

using namespace testsupport;

// Records the diff events as texts; feeds row lines to a reader per table.
class DiffRecorder : public orv::IDiffReadCallback, public orv::IDiffFeatureCallback {
public:
    explicit DiffRecorder(const fdo::DatabaseDef* schema = nullptr) : m_schema(schema) {}
    void BeginTable(const wchar_t* table) override {
        events.push_back("begin " + fdo::ToUtf8(table));
        if (m_schema && (*m_schema)[table])
            m_reader = std::make_unique<orv::JsonFeatureReader>((*m_schema)[table], this, nullptr,
                                                                nullptr);
        m_table = fdo::ToUtf8(table);
    }
    void SetBucket(std::int64_t bucket) override {
        events.push_back("bucket " + std::to_string(bucket));
    }
    void ProcessLine(const char* line) override {
        lines.push_back(line);
        if (m_reader)
            m_reader->ParseDiffLine(line);
    }
    void ConflictMine() override { events.push_back("mine"); }
    void ConflictBase() override { events.push_back("base"); }
    void ConflictTheirs() override { events.push_back("theirs"); }
    void ConflictEnd() override { events.push_back("end"); }
    void EndTable() override {
        events.push_back("endtable");
        m_reader.reset();
    }
    void StyleCatalogChanged(const wchar_t* name) override {
        events.push_back("style " + fdo::ToUtf8(name));
    }
    void OnFeature(int mode, const fdo::Row& row) override {
        rows.push_back(m_table + (mode == 0 ? " insert " : " delete ") + std::to_string(row.ID()) +
                       " " + fdo::ToUtf8(row[1].AsString()));
    }

    std::vector<std::string> events;
    std::vector<std::string> lines;
    std::vector<std::string> rows;

private:
    const fdo::DatabaseDef* m_schema;
    std::unique_ptr<orv::JsonFeatureReader> m_reader;
    std::string m_table;
};

class GitFixture : public ::testing::Test {
protected:
    GitFixture() : repo(dir.sub("model.files")), git(fdo::FromUtf8(repo.c_str()).c_str()) {}

    void Write(const std::string& name, const std::string& text) {
        WriteText(repo + "/" + name, text);
    }
    std::string Git(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"git", "-c", "core.quotePath=false"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        testsupport::Run(argv, repo, &out);
        return out;
    }
    int GitCode(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"git"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::Run(argv, repo);
    }
    // A repository set up by Init with a first commit of "f.txt": made once per test program
    // (under a home folder of its own, whatever the case's is) and copied, unless the case
    // set up its folder already.
    void InitWithCommit() {
        if (std::filesystem::exists(repo)) {
            ASSERT_TRUE(git.Init());
            Write("f.txt", "one\n");
            ASSERT_EQ(git.AddAll(), 0);
            ASSERT_EQ(git.Commit(L"first"), 0);
            return;
        }
        struct Made {
            Made() {
                UserHome home;
                const std::string folder = dir.sub("model.files");
                orv::GitInterface made(fdo::FromUtf8(folder.c_str()).c_str());
                if (!made.Init())
                    return;
                WriteText(folder + "/f.txt", "one\n");
                ok = made.AddAll() == 0 && made.Commit(L"first") == 0;
            }
            TempDir dir;
            bool ok = false;
        };
        static const Made made;
        ASSERT_TRUE(made.ok) << "the first commit could not be made";
        std::filesystem::copy(made.dir.sub("model.files"), repo,
                              std::filesystem::copy_options::recursive);
        ASSERT_TRUE(git.IsRepositoryInitialized());
    }
    // Every entry under the temporary folder outside the repository, and under the
    // process's current folder.
    std::set<std::string> Outside() const {
        std::set<std::string> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            std::string p = e.path().string();
            if (p.rfind(repo, 0) != 0)
                entries.insert(p);
        }
        for (const auto& e : std::filesystem::directory_iterator("."))
            entries.insert("cwd:" + e.path().string());
        return entries;
    }

    TempDir dir;
    std::string repo;
    orv::GitInterface git;
};

} // namespace git_interface_test
