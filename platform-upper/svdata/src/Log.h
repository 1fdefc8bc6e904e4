/*
 * Builds log messages in a wide stream and passes them on with file and line. The macros test the
 * level first, then collect the message in a temporary SvDataLog and hand its text to Write.
 */
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <sstream>
#include <string>

namespace orv {

// Log lines of this library go to the program's logger "ORV", shared by every library of the
// program; narrow texts in a message are taken as UTF-8.
class SvDataLog {
public:
    static log4cplus::Logger& Logger();
    static void Write(log4cplus::LogLevel level, const std::wstring& message, const char* file,
                      int line);

    // Takes the types the overloads below do not. String literals go to the const char* overload,
    // since a plain function wins over a template of equal rank.
    template <class T> SvDataLog& operator<<(const T& value) {
        m_stream << value;
        return *this;
    }
    SvDataLog& operator<<(const char* text);
    SvDataLog& operator<<(const std::string& text);
    SvDataLog& operator<<(const wchar_t* text);
    std::wstring str() const { return m_stream.str(); }

private:
    std::wostringstream m_stream;
};

} // namespace orv

// The message is pasted in without brackets, so it may be a chain such as "a" << b. It is
// evaluated when the level is enabled and not otherwise, so it must have no needed side effects.
#define SVDATA_LOG(levelValue, message)                                                            \
    do {                                                                                           \
        if (::orv::SvDataLog::Logger().isEnabledFor(levelValue)) {                                 \
            ::orv::SvDataLog svdataLine_;                                                          \
            svdataLine_ << message;                                                                \
            ::orv::SvDataLog::Write(levelValue, svdataLine_.str(), __FILE__, __LINE__);            \
        }                                                                                          \
    } while (0)

#define SVDATA_LOG_WARN(message) SVDATA_LOG(::log4cplus::WARN_LOG_LEVEL, message)
#define SVDATA_LOG_ERROR(message) SVDATA_LOG(::log4cplus::ERROR_LOG_LEVEL, message)
