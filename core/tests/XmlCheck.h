#pragma once
// Runs xmllint on a document to prove it is well-formed.
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace svtest {

/// Writes `utf8` to `path` and returns xmllint's exit status (0: well-formed).
inline int XmlLint(const std::string& path, const std::string& utf8) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fclose(f);
    } else {
        return -1;
    }
    std::string arg0 = "xmllint", arg1 = "--noout", arg2 = path;
    char* argv[] = {&arg0[0], &arg1[0], &arg2[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace svtest
