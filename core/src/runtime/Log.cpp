#include "svcore/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <log4cplus/configurator.h>
#include <log4cplus/hierarchy.h>

#include "svcore/Utf8.h"

// The folder is placed with the path text helpers alone: the file utilities log.
#include "files/PathText.h"

namespace orv {

namespace {

log4cplus::Logger& ProgramLogger() {
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ORV"));
    return logger;
}

// Looked up when the library loads, as every library shares this one logger.
const log4cplus::Logger& g_loggerAtLoad = ProgramLogger();

bool g_initialized = false;
int g_rememberedLevel = log4cplus::OFF_LOG_LEVEL;
std::wstring g_logFolder;

std::wstring Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::wstring();
    return A2W_SLOW(value);
}

} // namespace

bool Log::initialize(const wchar_t* path) {
    if (g_initialized)
        return true;
    if (!path) {
        log4cplus::BasicConfigurator config(log4cplus::Logger::getDefaultHierarchy());
        config.configure();
        g_initialized = true;
        return true;
    }
    log4cplus::PropertyConfigurator::doConfigure(W2A_SLOW(path),
                                                 log4cplus::Logger::getDefaultHierarchy(), 0);
    if (log4cplus::Logger::getRoot().getAllAppenders().empty())
        return false;
    g_initialized = true;
    return true;
}

const wchar_t* Log::getLogPath(const wchar_t* first, const wchar_t* second) {
    if (!g_logFolder.empty())
        return g_logFolder.c_str();
    // The per-user data folder: APPDATA when the environment names one, else the XDG one.
    std::wstring base = Environment("APPDATA");
    if (base.empty())
        base = Environment("XDG_DATA_HOME");
    if (base.empty()) {
        std::wstring home = Environment("HOME");
        if (!home.empty())
            base = pathtext::ConcatPaths(home, L".local/share");
    }
    if (base.empty())
        return g_logFolder.c_str();
    std::wstring folder = pathtext::ConcatPaths(base, first ? first : L"");
    folder = pathtext::ConcatPaths(folder, second ? second : L"");
    g_logFolder = pathtext::ConcatPaths(folder, L"logs");
    return g_logFolder.c_str();
}

log4cplus::Logger& Log::getORVLogger() {
    return ProgramLogger();
}

void Log::setSilent(bool silent) {
    log4cplus::Logger& logger = ProgramLogger();
    const int current = logger.getLogLevel();
    if (silent) {
        if (current != log4cplus::OFF_LOG_LEVEL) {
            g_rememberedLevel = current;
            logger.setLogLevel(log4cplus::OFF_LOG_LEVEL);
        }
    } else if (current == log4cplus::OFF_LOG_LEVEL &&
               g_rememberedLevel != log4cplus::OFF_LOG_LEVEL) {
        logger.setLogLevel(g_rememberedLevel);
        g_rememberedLevel = log4cplus::OFF_LOG_LEVEL;
    }
}

void Log::shutdown() {
    log4cplus::Logger::shutdown();
}

bool Log::IsDebuggerAttached() {
    // A tracer (debugger) shows as a non-zero TracerPid of this process.
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t size = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (size <= 0)
        return false;
    buffer[size] = '\0';
    const char* tracer = std::strstr(buffer, "TracerPid:");
    if (!tracer)
        return false;
    return std::strtol(tracer + 10, nullptr, 10) != 0;
}

void Log::WriteDebuggerLine(const std::wstring& line) {
    const std::string text = W2A_SLOW(line);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void Log::WriteRecord(log4cplus::LogLevel level, const std::wstring& message, const char* file,
                      int line) {
    ProgramLogger().forcedLog(level, W2A_SLOW(message), file, line, "");
}

LogStream& LogStream::operator<<(const char* text) {
    if (text)
        m_stream << A2W_SLOW(text);
    else
        m_stream << L"(null)";
    return *this;
}

LogStream& LogStream::operator<<(const std::string& text) {
    m_stream << A2W_SLOW(text);
    return *this;
}

LogStream& LogStream::operator<<(const wchar_t* text) {
    m_stream << (text ? text : L"(null)");
    return *this;
}

} // namespace orv
