#pragma once

// Test helper: runs PROJ's cs2cs as a child process (argument vector, no shell).

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace svtest {

struct XY {
    double x, y;
};

// The answers of cs2cs for the points, in the authority axis order of both systems; NaN for
// points it could not transform. Empty when cs2cs could not be run.
inline std::vector<XY> RunCs2cs(const std::string& from, const std::string& to,
                                const std::vector<XY>& points) {
    int in[2], out[2];
    if (pipe(in) != 0)
        return {};
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {"cs2cs", "-f", "%.10f", from, to};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "cs2cs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return {};
    }
    std::ostringstream text;
    text.precision(17);
    for (const auto& p : points)
        text << p.x << ' ' << p.y << '\n';
    const std::string s = text.str();
    ssize_t written = write(in[1], s.data(), s.size());
    (void)written;
    close(in[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<XY> result;
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        XY p{NAN, NAN};
        if (std::sscanf(line.c_str(), "%lf %lf", &p.x, &p.y) != 2)
            p = {NAN, NAN};
        result.push_back(p);
    }
    return result;
}

} // namespace svtest
