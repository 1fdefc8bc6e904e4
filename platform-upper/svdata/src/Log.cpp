/*
 * Sends finished messages to the shared logger and converts between narrow UTF-8 and wide text on
 * the way in and out.
 */
#include "Log.h"

#include "Fdo/FdoStringUtility.h"

namespace orv {

log4cplus::Logger& SvDataLog::Logger() {
    // Looked up on the first call and kept for later ones.
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ORV"));
    return logger;
}

void SvDataLog::Write(log4cplus::LogLevel level, const std::wstring& message, const char* file,
                      int line) {
    // forcedLog does not test the level; SVDATA_LOG has done that before building the message.
    Logger().forcedLog(level, FdoStringUtility::Utf8FromUnicode(message), file, line, "");
}

SvDataLog& SvDataLog::operator<<(const char* text) {
    m_stream << (text ? FdoStringUtility::UnicodeFromUtf8(text) : std::wstring(L"(null)"));
    return *this;
}

SvDataLog& SvDataLog::operator<<(const std::string& text) {
    m_stream << FdoStringUtility::UnicodeFromUtf8(text.data(), text.size());
    return *this;
}

SvDataLog& SvDataLog::operator<<(const wchar_t* text) {
    m_stream << (text ? text : L"(null)");
    return *this;
}

} // namespace orv
