#pragma once

#include "svframework/SvFrameworkExport.h"

#include <csignal>
#include <cstdint>

#include <QString>
#include <QStringList>

class QSettings;

namespace orv {

// Crash reporting. The program counts its sessions in the user settings ("Fallo/..."); on a
// fatal signal the handler writes a text report into the per-user log folder and starts the
// crash helper program, which updates the crash figures, attaches the newest log file and runs
// the report collector `postcrash` from the program folder. The handler itself does only what
// is safe inside a signal handler; everything else happens in the helper, while the crashed
// process (whose times it reads) waits for it.
class SVFRAMEWORK_EXPORT FalloWrapper {
public:
    // Times of a process, in 100-ns units: creation and now since 1970, kernel and user time
    // spent.
    struct ProcessTimes {
        bool valid = false;
        std::int64_t creation = 0;
        std::int64_t now = 0;
        std::int64_t kernel = 0;
        std::int64_t user = 0;

        // Read from /proc for the given process (this one for 0); not valid when unreadable.
        static ProcessTimes Of(long pid = 0);
    };

    // What a report needs to know of the crashed program.
    struct Context {
        QSettings* settings = nullptr; // the user settings store at its root; may be null
        QString settingsOrganization;  // the store's organisation and application names
        QString settingsApplication;
        QString productName; // the application's name
        QString version;
        int buildNumber = 0;
        int localeId = 0;
        QString localeText;
        QString programFolder; // where "postcrash" lies
        QString programPath;   // the crashed program's file
        QString logFolder;
        QString reportPath; // the handler's report, when it wrote one
        ProcessTimes times;

        // The running application's (empty names and no store without one) and this process's.
        static Context OfApplication();
    };

    // Runs updatePersistentValues for the running application and this process.
    FalloWrapper();
    // Runs updatePersistentValues for the given program.
    explicit FalloWrapper(const Context& context);
    FalloWrapper(const FalloWrapper&) = default;
    FalloWrapper& operator=(const FalloWrapper&) = default;

    static void SetLogPath(const QString& folder);
    static QString GetLogPath();
    // The report's file name in the log folder: the application's name and "_error.dmp".
    static QString ReportFileName(const QString& applicationName);

    // Unless a debugger traces the process, installs the fatal-signal handlers (SIGSEGV,
    // SIGBUS, SIGILL, SIGFPE, SIGABRT, on an alternate stack for the calling thread) and the
    // terminate handler. What the report needs is resolved now: the helper program, the report
    // path and the application's names and settings file. True when installed.
    static bool SetAndSuppressUnhandledExceptionFilter();
    // Counts a started and a cleanly ended session in the user settings (nothing without a
    // store).
    static void Initialize();
    static void Uninitialize();
    static void GetSessionData(int& crashCount, std::int64_t& uptime, std::int64_t& calendarUptime);
    // The fatal-signal handler: reports the first crash of the process only.
    static void ORVUnhandledExceptionFilter(int signal, siginfo_t* info, void* context);

    std::int64_t getUptime() const { return m_uptime; }
    std::int64_t getCalUptime() const { return m_calendarUptime; }
    std::int64_t getCrashCount() const { return m_crashCount; }
    std::int64_t getSessionLength() const { return m_sessionLength; }
    QString getDumpPath() const { return m_dumpPath; }

    // Takes the handler's report as the dump when it is a regular file (not a link) that was
    // written; else the dump path stays empty.
    void dumpMiniDmp(const QString& path);
    // The collector's arguments, for the given log copy (empty: none) and extra argument.
    QStringList clientArguments(const QString& logCopy, const QString& extra) const;
    // Copies the newest log file, starts the collector with clientArguments and waits for it,
    // then removes the copy. 0, or the error number when the collector could not be started.
    int StartFalloClient(const QString& extra);

private:
    void updatePersistentValues();
    QString copyNewestLog() const;

    Context m_context;
    std::int64_t m_uptime = 0;
    std::int64_t m_calendarUptime = 0;
    std::int64_t m_sessionLength = 0;
    std::int64_t m_sessionStarts = 0;
    std::int64_t m_cleanCloses = 0;
    std::int32_t m_crashCount = 0;
    std::int32_t m_localeId = 0;
    QString m_localeText;
    QString m_dumpPath;
};

} // namespace orv
