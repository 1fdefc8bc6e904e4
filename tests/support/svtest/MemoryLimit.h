#pragma once

// Runs a piece of a test in a child process whose address space may grow only by a given
// budget: the way to show that hostile input cannot make the code ask for gigabytes.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace svtest {

// The process's current address-space size in bytes (VmSize), 0 when unknown.
inline unsigned long long AddressSpaceBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kib = std::strtoull(line + 7, nullptr, 10);
    std::fclose(status);
    return kib * 1024;
}

// Exit code of a child whose operator new failed under the budget.
constexpr int kOutOfBudget = 99;

// Runs fn in a forked child whose address space may grow by at most `budget` bytes over what
// it holds when fn starts (RLIMIT_AS; the sanitizers end a process whose allocation fails, and
// elsewhere a failing operator new ends it with kOutOfBudget). Returns fn's result, or
// 128 + the signal that ended the child. fn must not start threads or parallel loops (the
// child of a threaded process holds one thread), and it gets a minute.
inline int RunWithMemoryBudget(unsigned long long budget, const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        const unsigned long long base = AddressSpaceBytes();
        if (base == 0)
            _exit(98);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = base + budget;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(97);
        std::set_new_handler([] { _exit(kOutOfBudget); });
        const int rc = fn();
        std::fflush(nullptr);
        _exit(rc);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace svtest
