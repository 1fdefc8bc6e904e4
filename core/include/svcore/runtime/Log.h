#pragma once

#include <ios>
#include <ostream>
#include <sstream>
#include <string>

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include "svcore/SvCoreExport.h"

namespace orv {

// Static front of the program logger "ORV": configuration, log folder, silencing.
class SVCORE_EXPORT Log {
public:
    static bool initialize(const wchar_t* path);
    static const wchar_t* getLogPath(const wchar_t* first, const wchar_t* second);
    static log4cplus::Logger& getORVLogger();
    static void setSilent(bool silent);
    static void shutdown();

    // Used by the logging macros; not meant to be called directly. A debugger attached to a
    // running process is noticed within a second.
    static bool IsDebuggerAttached();
    static void WriteDebuggerLine(const std::wstring& line);
    static void WriteRecord(log4cplus::LogLevel level, const std::wstring& message,
                            const char* file, int line);

private:
    Log() {}
    ~Log() {}
    Log& operator=(const Log&) { return *this; }
};

// Wide message stream of the logging macros. Narrow texts are taken as UTF-8, so a
// message may mix wide strings, narrow strings, numbers and characters.
class SVCORE_EXPORT LogStream {
public:
    LogStream() = default;
    explicit LogStream(std::streamsize precision) { m_stream.precision(precision); }

    template <class T> LogStream& operator<<(const T& value) {
        m_stream << value;
        return *this;
    }
    LogStream& operator<<(const char* text);
    LogStream& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    LogStream& operator<<(const std::string& text);
    LogStream& operator<<(const wchar_t* text);
    LogStream& operator<<(wchar_t* text) { return *this << static_cast<const wchar_t*>(text); }
    LogStream& operator<<(std::wostream& (*manip)(std::wostream&)) {
        manip(m_stream);
        return *this;
    }
    LogStream& operator<<(std::ios_base& (*manip)(std::ios_base&)) {
        manip(m_stream);
        return *this;
    }

    std::wstring str() const { return m_stream.str(); }

private:
    std::wostringstream m_stream;
};

} // namespace orv

// One log line at a level. With a debugger attached, the line with file, line number and
// level name goes to it (numbers with 15 digits) whatever the level; the log record is
// formatted only when the level is enabled. The message may therefore be evaluated twice.
#define ORV_LOG_AT(levelValue, levelName, message)                                                 \
    do {                                                                                           \
        if (::orv::Log::IsDebuggerAttached()) {                                                    \
            ::orv::LogStream orvDebugStream_(15);                                                  \
            orvDebugStream_ << __FILE__ << "(" << __LINE__ << "): " << levelName << ": "           \
                            << message << std::endl;                                               \
            ::orv::Log::WriteDebuggerLine(orvDebugStream_.str());                                  \
        }                                                                                          \
        if (::orv::Log::getORVLogger().isEnabledFor(levelValue)) {                                 \
            ::orv::LogStream orvLogStream_;                                                        \
            orvLogStream_ << message;                                                              \
            ::orv::Log::WriteRecord(levelValue, orvLogStream_.str(), __FILE__, __LINE__);          \
        }                                                                                          \
    } while (0)

#define ORV_LOG_TRACE(message) ORV_LOG_AT(::log4cplus::TRACE_LOG_LEVEL, "TRACE", message)
#define ORV_LOG_DEBUG(message) ORV_LOG_AT(::log4cplus::DEBUG_LOG_LEVEL, "DEBUG", message)
#define ORV_LOG_INFO(message) ORV_LOG_AT(::log4cplus::INFO_LOG_LEVEL, "INFO", message)
#define ORV_LOG_WARN(message) ORV_LOG_AT(::log4cplus::WARN_LOG_LEVEL, "WARN", message)
#define ORV_LOG_ERROR(message) ORV_LOG_AT(::log4cplus::ERROR_LOG_LEVEL, "ERROR", message)
#define ORV_LOG_FATAL(message) ORV_LOG_AT(::log4cplus::FATAL_LOG_LEVEL, "FATAL", message)
