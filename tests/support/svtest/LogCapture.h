#pragma once

// Test helpers: a capturing appender on the program logger, and a way to run a piece of a
// test in a child process (for process-wide logging state and stderr).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include "svcore/runtime/Log.h"

namespace svtest {

struct LogEntry {
    int level;
    std::string file;
    int line;
    std::string message;
};

class CaptureAppender : public log4cplus::Appender {
public:
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}

    std::vector<LogEntry> entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(
            {event.getLogLevel(), event.getFile(), event.getLine(), event.getMessage()});
    }

private:
    std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

// Attaches a capturing appender to the logger "ORV" for its lifetime, with all levels on.
class LogCapture {
public:
    explicit LogCapture(int level = log4cplus::TRACE_LOG_LEVEL)
        : m_appender(new CaptureAppender), m_oldLevel(orv::Log::getORVLogger().getLogLevel()) {
        orv::Log::getORVLogger().addAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(level);
    }
    ~LogCapture() {
        orv::Log::getORVLogger().removeAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(m_oldLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogEntry> entries() {
        return static_cast<CaptureAppender*>(m_appender.get())->entries();
    }
    std::vector<LogEntry> at(int level) {
        std::vector<LogEntry> out;
        for (auto& e : entries())
            if (e.level == level)
                out.push_back(e);
        return out;
    }
    // The message texts at one level, in order.
    std::vector<std::string> messages(int level) {
        std::vector<std::string> out;
        for (auto& e : entries())
            if (e.level == level)
                out.push_back(e.message);
        return out;
    }
    std::vector<std::string> warnings() { return messages(log4cplus::WARN_LOG_LEVEL); }
    std::vector<std::string> errors() { return messages(log4cplus::ERROR_LOG_LEVEL); }

private:
    log4cplus::SharedAppenderPtr m_appender;
    int m_oldLevel;
};

struct ChildResult {
    int exitCode = -1;
    std::string stderrText;
};

// Runs fn in a forked child whose stderr is captured; the child's exit code is fn's result.
inline ChildResult RunInChild(const std::function<int()>& fn) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        int rc = fn();
        fflush(stderr);
        _exit(rc);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        result.stderrText.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace svtest
