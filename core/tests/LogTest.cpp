/*
 * Checks the logging macros and the Log class on top of the log4cplus logger named ORV. Most cases
 * put a LogCapture in place, log through the macros and read back the collected records. Cases
 * that change state of the whole process, such as the configuration, the environment or being
 * traced, run in a child through RunInChild. The child reports by exit code, with a different
 * nonzero code for each step that can fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/ptrace.h>

#include <log4cplus/logger.h>

#include "svcore/runtime/Log.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace log_test {

using svtest::LogCapture;
using svtest::RunInChild;

namespace {

// The side effect shows whether a macro evaluated its message: the counter stays 0 if the
// statement was skipped.
int Counted(int& counter) {
    ++counter;
    return counter;
}

// Returns the line of its log statement, so that a record written elsewhere can be checked.
int WarnConfigured(bool enabled) {
    // The offset leads from this declaration to the log statement two lines below; a line added
    // between them makes the returned number wrong.
    const int line = __LINE__ + 2;
    if (enabled)
        ORV_LOG_WARN(L"configured " << 1.5);
    return line;
}

} // namespace

TEST(Log, RecordCarriesLevelFileLineAndMixedMessage) {
    LogCapture capture;
    const int line = __LINE__ + 1;
    // Wide and narrow pieces share one message, and the two-byte and four-byte UTF-8 characters
    // must survive the conversion. The double is cut to six significant digits, 0.123457.
    ORV_LOG_ERROR(L"wide " << "narrow \xC3\xA9\xF0\x9F\x98\x80 " << 42 << L' ' << 0.1234567890123);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(entries[0].line, line);
    EXPECT_NE(entries[0].file.find("LogTest.cpp"), std::string::npos);
    EXPECT_EQ(entries[0].message, "wide narrow \xC3\xA9\xF0\x9F\x98\x80 42 0.123457");
}

TEST(Log, NullTextsDoNotCrash) {
    LogCapture capture;
    const char* narrow = nullptr;
    const wchar_t* wide = nullptr;
    ORV_LOG_INFO(narrow << L"|" << wide);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, "(null)|(null)");
}

TEST(Log, EveryMacroUsesItsLevel) {
    LogCapture capture;
    ORV_LOG_TRACE("t");
    ORV_LOG_DEBUG("d");
    ORV_LOG_INFO("i");
    ORV_LOG_WARN("w");
    ORV_LOG_ERROR("e");
    ORV_LOG_FATAL("f");
    // The log4cplus levels from TRACE to FATAL, in the order of the macro calls above.
    const int levels[] = {0, 10000, 20000, 30000, 40000, 50000};
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(entries[i].level, levels[i]) << i;
}

TEST(Log, LoggerOrvIsSharedWithOtherLibraries) {
    // Another library (the log window) attaches its appender to the logger by name.
    log4cplus::Logger byName = log4cplus::Logger::getInstance("ORV");
    EXPECT_EQ(byName.getName(), orv::Log::getORVLogger().getName());
    LogCapture capture;
    // Logger objects are handles on shared state, so a level set through one must be read back
    // through the other.
    byName.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    EXPECT_EQ(orv::Log::getORVLogger().getLogLevel(), log4cplus::WARN_LOG_LEVEL);
}

TEST(Log, DisabledLevelIsNotFormatted) {
    LogCapture capture(log4cplus::WARN_LOG_LEVEL);
    int counter = 0;
    ORV_LOG_INFO("skipped " << Counted(counter));
    EXPECT_TRUE(capture.entries().empty());
    // With a debugger attached the message is built for the debugger line whatever the level, so
    // the counter would not stay 0.
    if (!orv::Log::IsDebuggerAttached()) {
        EXPECT_EQ(counter, 0);
    }
    ORV_LOG_WARN("kept " << Counted(counter));
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(Log, SilencingAndRestoring) {
    LogCapture capture(log4cplus::INFO_LOG_LEVEL);
    orv::Log::setSilent(true);
    // The repeated call must not save OFF as the level to go back to, or the restore below would
    // leave the logger switched off.
    orv::Log::setSilent(true);
    EXPECT_EQ(orv::Log::getORVLogger().getLogLevel(), log4cplus::OFF_LOG_LEVEL);
    // OFF ranks above FATAL, so even the highest macro is dropped.
    ORV_LOG_FATAL("nothing");
    EXPECT_TRUE(capture.entries().empty());
    orv::Log::setSilent(false);
    EXPECT_EQ(orv::Log::getORVLogger().getLogLevel(), log4cplus::INFO_LOG_LEVEL);
    // Not silenced: a second restore changes nothing.
    orv::Log::setSilent(false);
    EXPECT_EQ(orv::Log::getORVLogger().getLogLevel(), log4cplus::INFO_LOG_LEVEL);
    ORV_LOG_INFO("back");
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(Log, InitializeFromPropertiesFile) {
    svtest::TempDir dir;
    const std::string logFile = dir.sub("out.log");
    // The pattern writes level, base file name, line and message with bars between them; the
    // expected text below is built to match.
    dir.write("log4cplus_release.properties",
              "log4cplus.rootLogger=DEBUG, F\n"
              "log4cplus.appender.F=log4cplus::FileAppender\n"
              "log4cplus.appender.F.File=" +
                  logFile +
                  "\n"
                  "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
                  "log4cplus.appender.F.layout.ConversionPattern=%p|%b|%L|%m%n\n");
    const std::wstring props = dir.wsub("log4cplus_release.properties");
    auto result = RunInChild([&] {
        // A missing file must fail without counting as the first configuration, because the real
        // file has to take effect right after it.
        if (orv::Log::initialize(dir.wsub("missing.properties").c_str()))
            return 1;
        if (!orv::Log::initialize(props.c_str()))
            return 2;
        WarnConfigured(true);
        ORV_LOG_DEBUG("debug too");
        orv::Log::shutdown();
        return 0;
    });
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;
    const std::string text = svtest::ReadText(logFile);
    // Called with false, the helper logs nothing and just gives the line number that the child's
    // record must carry.
    const std::string expected =
        "WARN|LogTest.cpp|" + std::to_string(WarnConfigured(false)) + "|configured 1.5\n";
    // A search from the end limited to position 0 matches only at the start, so the warning has to
    // be the first record in the file.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_NE(text.find("DEBUG|LogTest.cpp|"), std::string::npos) << text;
}

TEST(Log, InitializeTwiceKeepsTheFirstConfiguration) {
    svtest::TempDir dir;
    const std::string logFile = dir.sub("never.log");
    dir.write("p.properties", "log4cplus.rootLogger=DEBUG, F\n"
                              "log4cplus.appender.F=log4cplus::FileAppender\n"
                              "log4cplus.appender.F.File=" +
                                  logFile + "\n");
    const std::wstring props = dir.wsub("p.properties");
    auto result = RunInChild([&] {
        // A null path is accepted and counts as the first configuration. The file given next is
        // reported as a success but ignored, so its appender never creates the log.
        if (!orv::Log::initialize(nullptr))
            return 1;
        if (!orv::Log::initialize(props.c_str()))
            return 2;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(logFile));
}

// The base folder comes from APPDATA, then XDG_DATA_HOME, then .local/share under HOME. A path
// once found is kept for the life of the process, so each source needs its own child.
TEST(Log, LogPathFromTheEnvironment) {
    auto result = RunInChild([] {
        unsetenv("APPDATA");
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        // With no variable set the result is empty, and that must not be remembered, since the
        // next call has to find a path.
        if (std::wstring(orv::Log::getLogPath(L"Velo", L"Studio")) != L"")
            return 1;
        setenv("APPDATA", "/data/app", 1);
        if (std::wstring(orv::Log::getLogPath(L"Velo", L"Studio")) != L"/data/app/Velo/Studio/logs")
            return 2;
        // Neither the new variable nor the other names may change the path already found.
        setenv("APPDATA", "/other", 1);
        if (std::wstring(orv::Log::getLogPath(L"X", L"Y")) != L"/data/app/Velo/Studio/logs")
            return 3;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    result = RunInChild([] {
        unsetenv("APPDATA");
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", "/home/u", 1);
        return std::wstring(orv::Log::getLogPath(L"A", L"B")) == L"/home/u/.local/share/A/B/logs"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result.exitCode, 0);
    result = RunInChild([] {
        unsetenv("APPDATA");
        setenv("XDG_DATA_HOME", "/xdg", 1);
        return std::wstring(orv::Log::getLogPath(L"A", L"B")) == L"/xdg/A/B/logs" ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST(Log, DebuggerLineIsWrittenWhateverTheLevel) {
    // A process cannot easily undo being traced, so this stays in a child. Tracing may be refused,
    // and code 77 then becomes a skip in the parent.
    auto result = RunInChild([] {
        // The parent becomes this process's tracer, as a debugger would.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            return 77;
        if (!orv::Log::IsDebuggerAttached())
            return 1;
        LogCapture capture(log4cplus::WARN_LOG_LEVEL);
        // INFO lies below the capture's WARN level, so this gives no record but must still reach
        // stderr. The same double has 15 significant digits there and six in the captured record.
        ORV_LOG_INFO("LocaleGuard: " << 0.12345678901234567);
        ORV_LOG_WARN(0.12345678901234567);
        auto entries = capture.entries();
        return entries.size() == 1 && entries[0].message == "0.123457" ? 0 : 2;
    });
    if (result.exitCode == 77)
        GTEST_SKIP() << "tracing not permitted here";
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_NE(result.stderrText.find("LogTest.cpp("), std::string::npos);
    EXPECT_NE(result.stderrText.find("): INFO: LocaleGuard: 0.123456789012346\n"),
              std::string::npos)
        << result.stderrText;
    EXPECT_NE(result.stderrText.find("): WARN: 0.123456789012346\n"), std::string::npos);
}

} // namespace log_test
