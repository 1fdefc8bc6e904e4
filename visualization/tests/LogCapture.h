/*
 * Attaches an in-memory appender to the program logger for the life of a LogCapture object and
 * hands back the recorded messages of exactly one level. Appending and reading share one mutex, so
 * other threads may log while the test reads. The constructor remembers the logger's level before
 * it sets trace; the destructor takes the appender off and puts that level back.
 */
#pragma once

// Captures what the program logger "ORV" writes while a test runs.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include "svcore/Log.h"

namespace vistest {

class CaptureAppender : public log4cplus::Appender {
public:
    // log4cplus wants this call in the destructor of the derived appender: it calls the virtual
    // close(), which is no longer this class's once the base destructor runs.
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> messages(int level) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& e : m_entries)
            if (e.first == level)
                out.push_back(e.second);
        return out;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_back(event.getLogLevel(), event.getMessage());
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_entries;
};

// All levels on for its lifetime.
class LogCapture {
public:
    LogCapture()
        : m_appender(new CaptureAppender), m_oldLevel(orv::Log::getORVLogger().getLogLevel()) {
        orv::Log::getORVLogger().addAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    }
    ~LogCapture() {
        orv::Log::getORVLogger().removeAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(m_oldLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> warnings() {
        return static_cast<CaptureAppender*>(m_appender.get())->messages(log4cplus::WARN_LOG_LEVEL);
    }

private:
    log4cplus::SharedAppenderPtr m_appender;
    int m_oldLevel;
};

} // namespace vistest
