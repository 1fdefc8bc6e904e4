#include "svcore/runtime/Log.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <log4cplus/configurator.h>
#include <log4cplus/hierarchy.h>

#include "svcore/text/Utf8.h"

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

// Whether a debugger is attached, asked of the system at most once a second (and at the first
// call after a fork, as the child may be traced where its parent was not).
constexpr std::int64_t kDebuggerRecheck = 1000000000;
std::atomic<std::int64_t> g_debuggerCheckDue{0};
std::atomic<bool> g_debuggerAttached{false};

std::int64_t CoarseNanoseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A tracer (debugger) shows as a non-zero TracerPid of this process.
bool ReadTracerPid() {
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

[[maybe_unused]] const int g_forkHandler = ::pthread_atfork(
    nullptr, nullptr, [] { g_debuggerCheckDue.store(0, std::memory_order_relaxed); });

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
    // Every logging macro asks, enabled level or not: a cached answer and a coarse clock
    // keep a disabled line down to a few nanoseconds.
    const std::int64_t now = CoarseNanoseconds();
    std::int64_t due = g_debuggerCheckDue.load(std::memory_order_relaxed);
    if (now >= due && g_debuggerCheckDue.compare_exchange_strong(due, now + kDebuggerRecheck,
                                                                 std::memory_order_relaxed))
        g_debuggerAttached.store(ReadTracerPid(), std::memory_order_relaxed);
    return g_debuggerAttached.load(std::memory_order_relaxed);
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
