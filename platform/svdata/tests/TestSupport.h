/*
 * Gives tests a scratch folder, a fixture with a newly created model in it, and a way to run
 * external programs. Run starts a child process and captures what it prints; Sqlite builds on it
 * to query a file through the sqlite3 command-line tool.
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "svdata/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace svtest {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "svdata-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    std::wstring wpath(const std::string& name) const {
        const std::string p = path(name);
        // Widening byte by byte suits ASCII paths only.
        return std::wstring(p.begin(), p.end());
    }

private:
    std::string m_path;
};

// A new model for every test: UTM zone 32N, the default template.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_shared<orv::Database>();
        ASSERT_TRUE(db->Create(wfile, L"UTM84-32N", L""));
    }

    // Declared first because the paths below are built from it. Members are destroyed in reverse
    // order, so the fixture drops its reference to the database before the folder is removed.
    TempDir dir;
    std::string file = dir.path("model.svdb");
    std::wstring wfile = dir.wpath("model.svdb");
    std::shared_ptr<orv::Database> db;
};

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program by argument vector (no shell) and collects its standard output.
inline RunResult Run(const std::vector<std::string>& args) {
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or the read loop below would never see the end of the
    // output.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid: a child that prints more than the pipe holds would
    // otherwise block and never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Sqlite(const std::string& file, const std::string& statement) {
    return Run({"sqlite3", "-batch", file, statement}).output;
}

} // namespace svtest
