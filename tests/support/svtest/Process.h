#pragma once

// Runs a program found on PATH by argument vector (never through a shell) and collects its
// standard output.

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "svtest/TempDir.h"

extern char** environ;

namespace svtest {

struct ProcessResult {
    // The exit status; 128 + the signal when a signal ended it; -1 when it could not be started.
    int exitCode = -1;
    std::string out;
    // The finished child's own accounting: user plus system seconds, and its largest resident
    // size in kilobytes (which also counts the caller's size when the child was started).
    double cpuSeconds = 0;
    long peakKb = 0;
};

class ProcessOptions {
public:
    // Text for the program's standard input (else it shares the caller's).
    ProcessOptions& Input(std::string text) {
        input = std::move(text);
        return *this;
    }
    // "NAME=value" entries set for the program on top of the caller's environment.
    ProcessOptions& Env(std::vector<std::string> entries) {
        env = std::move(entries);
        return *this;
    }
    // Drops the program's standard error (else it shares the caller's).
    ProcessOptions& QuietStderr() {
        quietStderr = true;
        return *this;
    }
    // Sends the program's standard error into `out` with its standard output.
    ProcessOptions& StderrToOut() {
        stderrToOut = true;
        return *this;
    }

    std::optional<std::string> input;
    std::vector<std::string> env;
    bool quietStderr = false;
    bool stderrToOut = false;
};

namespace detail {

// The caller's environment with `extra` entries replacing those of the same name.
inline std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

inline void CloseIfOpen(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Writes to a pipe whose reader may be gone without the process dying of SIGPIPE.
inline ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EPIPE) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

} // namespace detail

inline ProcessResult RunProcess(const std::vector<std::string>& args,
                                const ProcessOptions& options = ProcessOptions()) {
    ProcessResult result;
    if (args.empty())
        return result;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText = detail::MergedEnvironment(options.env);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec pipes: programs started by other threads at the same time inherit none.
    int out[2] = {-1, -1}, in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (options.input && pipe2(in, O_CLOEXEC) != 0) {
        detail::CloseIfOpen(out[0]);
        detail::CloseIfOpen(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.input)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (options.stderrToOut)
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    else if (options.quietStderr)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    detail::CloseIfOpen(out[1]);
    detail::CloseIfOpen(in[0]);
    if (rc != 0) {
        detail::CloseIfOpen(out[0]);
        detail::CloseIfOpen(in[1]);
        return result;
    }

    // Feeds the input while reading the output, so that neither pipe fills up and stalls both.
    const std::string input = options.input.value_or(std::string());
    size_t written = 0;
    if (in[1] >= 0 && input.empty())
        detail::CloseIfOpen(in[1]);
    // Non-blocking: a write never waits for a child that is itself waiting for its output
    // to be read.
    if (in[1] >= 0)
        fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    while (out[0] >= 0) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (poll(fds, in[1] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (in[1] >= 0 && fds[1].revents) {
            const ssize_t n =
                detail::WriteWithoutSigpipe(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                detail::CloseIfOpen(in[1]);
        }
        if (fds[0].revents) {
            char buffer[65536];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                result.out.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                detail::CloseIfOpen(out[0]);
        }
    }
    detail::CloseIfOpen(out[0]);
    detail::CloseIfOpen(in[1]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return result;
    }
    result.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                        double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    result.peakKb = usage.ru_maxrss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A program left running beside the test (a loopback server, say), started by argument vector
// with its standard output on a pipe; the first line it prints is how it tells the test what
// it needs to know (a port). Destruction ends it with SIGTERM and reaps it.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& args) {
        if (args.empty())
            return;
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int out[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        detail::CloseIfOpen(out[1]);
        if (rc != 0) {
            m_pid = -1;
            detail::CloseIfOpen(out[0]);
            return;
        }
        m_out = out[0];
    }
    ~BackgroundProcess() {
        detail::CloseIfOpen(m_out);
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // The next line of the program's output without its line break; empty once the output
    // has ended.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (m_out >= 0) {
            const ssize_t n = read(m_out, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// A program run to its end beside the test: started by argument vector (the first entry a path,
// not looked up on PATH) with `variables` added to the environment as RunProcess adds them, its
// output (both streams) written to a file while the test goes on; finish() waits for it.
class ProgramBeside {
public:
    ProgramBeside(const std::vector<std::string>& args, const std::vector<std::string>& variables)
        : m_output(m_dir.sub("output.txt")) {
        if (args.empty())
            return;
        const std::vector<std::string> env = detail::MergedEnvironment(variables);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramBeside() { finish(); }
    ProgramBeside(const ProgramBeside&) = delete;
    ProgramBeside& operator=(const ProgramBeside&) = delete;

    // Waits for the end of the run: its exit code (-1 when it never started) and its output.
    ProcessResult finish() {
        if (m_pid > 0) {
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
            m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::ifstream in(m_output);
            m_result.out.assign(std::istreambuf_iterator<char>(in), {});
        }
        return m_result;
    }

private:
    TempDir m_dir{"program-beside"};
    std::string m_output;
    pid_t m_pid = -1;
    ProcessResult m_result;
};

} // namespace svtest
