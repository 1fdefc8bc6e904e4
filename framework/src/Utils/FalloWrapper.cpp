/*
 * Records session statistics and reports crashes. Initialize and Uninitialize count starts and
 * clean closes in the settings. SetAndSuppressUnhandledExceptionFilter prepares what a crash will
 * need, and the signal handler then only writes a text report and starts a helper program with the
 * prepared arguments. A FalloWrapper object does the later, ordinary work: its constructor updates
 * the stored crash figures, dumpMiniDmp takes up a report, and StartFalloClient runs the collector
 * with them. The log folder has to be set before the handler is installed, because the report path
 * is fixed at that moment.
 */
#include "svframework/Utils/FalloWrapper.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "svcore/runtime/Log.h"
#include "svframework/OrvApplication.h"

extern char** environ;

namespace orv {

namespace {

const char kRequiredSend[] = "Fallo/Vindrel/EnableRequiredSend";
const char kRoundtrip[] = "Fallo/Vindrel/EnableRoundtrip";
const char kStartCount[] = "Fallo/SessionStartCount";
const char kCleanCloseCount[] = "Fallo/SessionCleanCloseCount";
const char kCrashCount[] = "Fallo/CrashCount";
const char kUptime[] = "Fallo/Uptime";
const char kCalUptime[] = "Fallo/CalUptime";

// The crash helper, beside the collector in the program folder.
const char kHelperName[] = "fallohandler";
const char kCollectorName[] = "postcrash";

// Durations and times here are counted in units of 100 nanoseconds unless converted.
constexpr std::int64_t kHundredNsPerSecond = 10000000;

QString& LogFolder() {
    // Created on first use, so it is ready whatever the order in which other static objects are
    // initialised.
    static QString folder;
    return folder;
}

QSettings* ApplicationSettings() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

// Runs a program by argument vector and waits for it; 0, or the error number of the start.
int RunAndWait(const QString& program, const QStringList& arguments) {
    std::vector<std::string> texts;
    texts.push_back(program.toStdString());
    for (const QString& argument : arguments)
        texts.push_back(argument.toStdString());
    // The pointers are collected only after the last string is in place. Growing the vector moves
    // its strings, and short ones carry their characters with them, so pointers taken earlier
    // would dangle.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return rc;
    // The program's exit status is collected but not reported: 0 means that it was started and has
    // ended, not that it succeeded.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// What the signal handler uses, all prepared when the handler is installed: it may not
// allocate, lock or call anything that is not safe inside a signal handler.

struct Prepared {
    std::string reportPath; // empty: no report
    // Owns the characters that helperArgv points to, so it must not change once those pointers
    // have been taken.
    std::vector<std::string> helperArgs;
    std::vector<char*> helperArgv;
    std::size_t pidSlot = 0; // index of the pid's text in helperArgv
    // Has room for the 20 digits of the largest 64-bit number and the terminator.
    char pidText[24] = {};
    // Memory of the alternate signal stack; it must stay in place for as long as that stack is
    // registered.
    std::vector<char> altStack;
    // The helper starts with no signal blocked: the handler runs with the crash signal blocked,
    // and a child inherits the mask.
    posix_spawnattr_t spawnAttributes;
};

Prepared* g_prepared = nullptr;
// Thread id of the first thread to enter the handler, or 0 while there is none. It is never reset,
// since the process ends afterwards.
std::atomic<long> g_crashingThread{0};
// Set by TerminateHandler so that the report can tell an uncaught exception from any other abort.
std::atomic<bool> g_terminating{false};

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void WriteText(int fd, const char* text) {
    // A write may take only part of the text, so the loop continues with the rest. An interrupted
    // write is repeated; on any other failure the remainder is given up, as nothing better can be
    // done during a crash.
    std::size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Decimal or hexadecimal digits of a number into the buffer, terminated.
void FormatNumber(unsigned long long value, unsigned base, char* out, std::size_t size) {
    // The remainders come out lowest digit first and are reversed below: 298 in base 16 yields a,
    // 2, 1 and is written as "12a". The loop runs at least once, so zero gives "0". If the buffer
    // is too small, the last digits are cut off.
    char digits[32];
    std::size_t count = 0;
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && count < sizeof(digits));
    std::size_t i = 0;
    while (count > 0 && i + 1 < size)
        out[i++] = digits[--count];
    out[i] = '\0';
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void WriteReport(const char* path, int signal, const siginfo_t* info) {
    // A report of an earlier crash goes, and so does anything planted at its name: unlink never
    // follows a link, and the exclusive creation refuses whatever appears in between.
    ::unlink(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char number[32];
    WriteText(fd, "Signal: ");
    FormatNumber(static_cast<unsigned>(signal), 10, number, sizeof(number));
    WriteText(fd, number);
    WriteText(fd, " (");
    WriteText(fd, SignalName(signal));
    WriteText(fd, ")\nAddress: 0x");
    FormatNumber(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0, 16, number,
                 sizeof(number));
    WriteText(fd, number);
    WriteText(fd, "\nThread: ");
    FormatNumber(static_cast<unsigned long long>(::syscall(SYS_gettid)), 10, number,
                 sizeof(number));
    WriteText(fd, number);
    if (g_terminating.load())
        WriteText(fd, "\nReason: terminate (an exception nothing caught)");
    WriteText(fd, "\nBacktrace:\n");
    void* frames[64];
    // At most 64 frames are taken. backtrace_symbols_fd writes straight to the file, unlike
    // backtrace_symbols, which allocates its result.
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    // Libraries are loaded at varying addresses, so the map is needed to relate the frame
    // addresses to them once the process is gone.
    WriteText(fd, "Memory map:\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(maps, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                buffer[n] = '\0';
                WriteText(fd, buffer);
            }
        }
        ::close(maps);
    }
    ::close(fd);
}

void RunHelper() {
    // The caller has checked that g_prepared is set. An empty argument list means that no helper
    // was found at installation.
    Prepared& p = *g_prepared;
    if (p.helperArgv.empty())
        return;
    // Formatted now rather than at installation, so that it is the id of the process that actually
    // crashed.
    FormatNumber(static_cast<unsigned long long>(::getpid()), 10, p.pidText, sizeof(p.pidText));
    p.helperArgv[p.pidSlot] = p.pidText;
    pid_t pid = 0;
    if (::posix_spawn(&pid, p.helperArgv[0], nullptr, &p.spawnAttributes, p.helperArgv.data(),
                      environ) != 0)
        return;
    // Waiting keeps the crashed process in existence while the helper runs, so its id, passed
    // after --pid, still refers to it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void TerminateHandler() {
    // The flag is set before abort, because abort raises SIGABRT and so leads into the signal
    // handler, which writes the report and reads the flag.
    g_terminating.store(true);
    std::abort();
}

} // namespace

// ---------------------------------------------------------------------------------------------

FalloWrapper::ProcessTimes FalloWrapper::ProcessTimes::Of(long pid) {
    // Returned as it stands on every failure below; valid is set only after all the figures have
    // been computed.
    ProcessTimes times;
    const QString path =
        pid > 0 ? QStringLiteral("/proc/%1/stat").arg(pid) : QStringLiteral("/proc/self/stat");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return times;
    const QByteArray text = file.readAll();
    // The command name may hold blanks and parentheses; the fields start after the last ')'.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return times;
    // Skipping the parenthesis and the blank puts the third field at index 0, so field n is at
    // index n - 3: 14 becomes 11, 15 becomes 12 and 22 becomes 19. The last of these is why at
    // least 20 entries are required.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Fields from the third on: utime is the 14th, stime the 15th, starttime the 22nd.
    if (fields.size() < 20)
        return times;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return times;
    const auto toHundredNs = [ticks](long long t) {
        // Multiplying before dividing keeps fractions of a second: 250 ticks at 100 per second
        // give 25000000 units, which is 2.5 seconds.
        return static_cast<std::int64_t>(t) * kHundredNsPerSecond / ticks;
    };
    timespec boot{};
    timespec wall{};
    if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || ::clock_gettime(CLOCK_REALTIME, &wall) != 0)
        return times;
    const std::int64_t sinceBoot =
        std::int64_t(boot.tv_sec) * kHundredNsPerSecond + boot.tv_nsec / 100;
    const std::int64_t started = toHundredNs(fields[19].toLongLong());
    times.user = toHundredNs(fields[11].toLongLong());
    times.kernel = toHundredNs(fields[12].toLongLong());
    times.now = std::int64_t(wall.tv_sec) * kHundredNsPerSecond + wall.tv_nsec / 100;
    // The start is given relative to boot, so the age is worked out first and then taken from the
    // wall clock. With 1000 seconds since boot and a start at 940, the process is 60 seconds old
    // and was created at now minus 60 seconds.
    times.creation = times.now - (sinceBoot - started);
    times.valid = true;
    return times;
}

FalloWrapper::Context FalloWrapper::Context::OfApplication() {
    Context context;
    OrvApplication* app = OrvApplication::Instance();
    if (app) {
        context.settings = app->UserSettings();
        if (context.settings) {
            context.settingsOrganization = context.settings->organizationName();
            context.settingsApplication = context.settings->applicationName();
        }
        context.productName = app->GetName();
        context.version = app->GetVersion();
        context.buildNumber = app->GetBuildNumber();
        context.localeId = app->GetLocaleID();
        context.localeText = app->GetLocaleStr();
        context.programFolder = app->ProgramFolder();
        context.programPath = QCoreApplication::applicationFilePath();
        // Without a log folder the path stays empty, and the handler then writes no report.
        context.reportPath = GetLogPath().isEmpty()
                                 ? QString()
                                 : GetLogPath() + '/' + ReportFileName(app->GetName());
    }
    context.logFolder = GetLogPath();
    context.times = ProcessTimes::Of();
    return context;
}

FalloWrapper::FalloWrapper() : FalloWrapper(Context::OfApplication()) {}

FalloWrapper::FalloWrapper(const Context& context) : m_context(context) {
    // Constructing an object counts as one crash in the stored settings, so create one only for a
    // crash that is to be reported.
    updatePersistentValues();
}

void FalloWrapper::SetLogPath(const QString& folder) {
    LogFolder() = folder;
}

QString FalloWrapper::GetLogPath() {
    return LogFolder();
}

QString FalloWrapper::ReportFileName(const QString& applicationName) {
    return QStringLiteral("%1_error.dmp").arg(applicationName);
}

void FalloWrapper::Initialize() {
    // Written through at once: a session that crashes never writes its settings back.
    if (QSettings* settings = ApplicationSettings()) {
        settings->setValue(kStartCount, settings->value(kStartCount, 0).toLongLong() + 1);
        settings->sync();
    }
}

void FalloWrapper::Uninitialize() {
    if (QSettings* settings = ApplicationSettings()) {
        // The gap between starts and clean closes shows the sessions that did not end properly: 10
        // starts and 8 closes leave 2, one of which may still be running.
        settings->setValue(kCleanCloseCount, settings->value(kCleanCloseCount, 0).toLongLong() + 1);
        settings->sync();
    }
}

void FalloWrapper::GetSessionData(int& crashCount, std::int64_t& uptime,
                                  std::int64_t& calendarUptime) {
    QSettings* settings = ApplicationSettings();
    // Without settings the three outputs keep whatever the caller put in them, so they should be
    // initialised beforehand.
    if (!settings)
        return;
    crashCount = settings->value(kCrashCount, 0).toInt();
    uptime = settings->value(kUptime, 0).toLongLong();
    calendarUptime = settings->value(kCalUptime, 0).toLongLong();
}

void FalloWrapper::updatePersistentValues() {
    QSettings* settings = m_context.settings;
    if (!settings)
        return;
    // Defaults are written only where the key is absent, so a choice already stored is kept.
    if (!settings->contains(kRequiredSend))
        settings->setValue(kRequiredSend, 0);
    if (!settings->contains(kRoundtrip))
        settings->setValue(kRoundtrip, 1);
    // The stored number covers earlier crashes and the present one is added: a stored 2 becomes 3,
    // both in the settings and in the /COUNT argument.
    m_crashCount = settings->value(kCrashCount, 0).toInt() + 1;
    settings->setValue(kCrashCount, m_crashCount);
    m_sessionStarts = settings->value(kStartCount, 0).toLongLong();
    m_cleanCloses = settings->value(kCleanCloseCount, 0).toLongLong();
    m_localeText = m_context.localeText;
    m_localeId = m_context.localeId;
    const ProcessTimes& times = m_context.times;
    // The crash count still has to reach the disk, but the two uptime totals are left alone rather
    // than raised by unusable figures.
    if (!times.valid) {
        settings->sync();
        return;
    }
    // The uptime figure adds up the processor time of the crashed sessions.
    m_uptime = settings->value(kUptime, 0).toLongLong() + times.kernel + times.user;
    settings->setValue(kUptime, static_cast<qlonglong>(m_uptime));
    // Wall-clock age of the process, in contrast to the processor time above. The session length
    // is turned into seconds, so 36000000000 units give 3600, while the calendar total keeps the
    // 100-nanosecond unit.
    const std::int64_t elapsed = times.now - times.creation;
    m_sessionLength = elapsed / kHundredNsPerSecond;
    m_calendarUptime = settings->value(kCalUptime, 0).toLongLong() + elapsed;
    settings->setValue(kCalUptime, static_cast<qlonglong>(m_calendarUptime));
    settings->sync();
}

void FalloWrapper::dumpMiniDmp(const QString& path) {
    // Nothing is written here: an existing report is taken up if it is a regular, non-empty file
    // and not a link. Otherwise m_dumpPath stays as it was.
    const QFileInfo report(path);
    if (!path.isEmpty() && report.isFile() && !report.isSymLink() && report.size() > 0)
        m_dumpPath = report.absoluteFilePath();
}

QString FalloWrapper::copyNewestLog() const {
    const QDir folder(m_context.logFolder);
    if (m_context.logFolder.isEmpty() || !folder.exists())
        return QString();
    // QDir::Time puts the most recently modified file first, which is why first() below is the
    // newest log.
    const QFileInfoList logs = folder.entryInfoList(
        {QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Time);
    if (logs.isEmpty())
        return QString();
    const QFileInfo& newest = logs.first();
    // The time in seconds goes in front of the name, as in 1700000000_app.log. QFile::copy does
    // not overwrite, so if that name is taken the result is empty, just as when copying fails.
    const QString copy = QStringLiteral("%1/%2_%3")
                             .arg(newest.absolutePath())
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(newest.fileName());
    return QFile::copy(newest.absoluteFilePath(), copy) ? copy : QString();
}

QStringList FalloWrapper::clientArguments(const QString& logCopy, const QString& extra) const {
    const QString localized = m_context.programFolder + '/' + m_localeText;
    // Each entry reaches the collector as a separate argument without a shell, so paths with
    // blanks need no quoting.
    QStringList args;
    args << QStringLiteral("/CADSETTINGSPATH")
         << QStringLiteral("%1\\%2\\%3")
                .arg(m_context.settingsOrganization, m_context.settingsApplication,
                     QStringLiteral("Fallo/Vindrel"));
    args << QStringLiteral("/COUNT") << QString::number(m_crashCount);
    args << QStringLiteral("/CALUPTIME") << QString::number(m_calendarUptime);
    args << QStringLiteral("/APPXML")
         << QStringLiteral("<ProductInformation name=\"%1\" build_version=\"%2\" "
                           "registry_version=\"%3\" registry_localeID=\"%4\" uptime=\"%5\" "
                           "session_start_count=\"%6\" session_clean_close_count=\"%7\" "
                           "current_session_length=\"%8\"/>")
                // One pass: a name holding "%2" is not filled in again.
                .arg(m_context.settingsApplication, QString::number(m_context.buildNumber),
                     m_context.version, QString::number(m_localeId), QString::number(m_uptime),
                     QString::number(m_sessionStarts), QString::number(m_cleanCloses),
                     QString::number(m_sessionLength));
    args << QStringLiteral("/APPLOCALEID") << QString::number(m_localeId);
    args << QStringLiteral("/ALTRESPATH") << localized + QStringLiteral("/postcrashRes.dll");
    args << QStringLiteral("/SAMPLEDESCALTPATH")
         << localized + QStringLiteral("/Fallo/exampleDesc.htm");
    args << QStringLiteral("/ALTTYPGPATH") << localized + QStringLiteral("/Fallo/thankYou.htm");
    args << QStringLiteral("/APPICON") << m_context.programPath << QStringLiteral("/APPICONID")
         << QStringLiteral("101");
    if (!logCopy.isEmpty())
        args << QStringLiteral("/EXTRA") << logCopy;
    // Checked again because the report may have been removed since dumpMiniDmp accepted it.
    if (!m_dumpPath.isEmpty() && QFileInfo::exists(m_dumpPath))
        args << QStringLiteral("/DMP") << m_dumpPath;
    // Passed on as a single argument, whatever blanks it contains.
    if (!extra.isEmpty())
        args << extra;
    return args;
}

int FalloWrapper::StartFalloClient(const QString& extra) {
    const QString logCopy = copyNewestLog();
    const QString collector = QDir(m_context.programFolder).absoluteFilePath(kCollectorName);
    // Blocks until the collector has ended, so the log copy can be deleted afterwards without
    // being taken away from it. The return value is the error number of a failed start.
    const int rc = RunAndWait(collector, clientArguments(logCopy, extra));
    if (rc != 0)
        return rc;
    if (!logCopy.isEmpty())
        QFile::remove(logCopy);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The handler

bool FalloWrapper::SetAndSuppressUnhandledExceptionFilter() {
    // With a debugger attached nothing is installed, so crashes are left to the debugger; false
    // tells the caller so.
    if (Log::IsDebuggerAttached())
        return false;
    const Context context = Context::OfApplication();
    // Static because the handler and the alternate stack use this memory long after the function
    // has returned.
    static Prepared prepared;
    g_prepared = nullptr; // a crash while this runs again reports without the helper
    prepared = Prepared();
    ::posix_spawnattr_init(&prepared.spawnAttributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&prepared.spawnAttributes, &none);
    ::posix_spawnattr_setflags(&prepared.spawnAttributes, POSIX_SPAWN_SETSIGMASK);
    prepared.reportPath = context.reportPath.toStdString();
    const QString helper = QDir(context.programFolder).absoluteFilePath(kHelperName);
    // If the helper is missing or not executable, helperArgv stays empty: a crash still writes the
    // report, but no program is started.
    if (!context.programFolder.isEmpty() && QFileInfo(helper).isExecutable()) {
        QStringList args{helper};
        if (context.settings) {
            args << "--settings" << context.settings->fileName() << "--group"
                 << context.settings->group() << "--organization" << context.settingsOrganization
                 << "--application" << context.settingsApplication;
        }
        args << "--name" << context.productName << "--version" << context.version << "--build"
             << QString::number(context.buildNumber) << "--locale-id"
             << QString::number(context.localeId) << "--locale" << context.localeText
             << "--program-folder" << context.programFolder << "--program" << context.programPath
             << "--log-folder" << context.logFolder << "--report" << context.reportPath << "--pid";
        for (const QString& arg : args)
            prepared.helperArgs.push_back(arg.toStdString());
        // A separate loop, since the pointers are valid only once helperArgs has stopped growing.
        for (std::string& arg : prepared.helperArgs)
            prepared.helperArgv.push_back(arg.data());
        // The id follows --pid as the last argument. Only its slot is recorded, because the
        // handler fills in the text, and the null pointer after it ends the list.
        prepared.pidSlot = prepared.helperArgv.size();
        prepared.helperArgv.push_back(prepared.pidText);
        prepared.helperArgv.push_back(nullptr);
    }
    // The first backtrace loads the unwinder; inside the handler it must already be there.
    void* frames[4];
    ::backtrace(frames, 4);
    // After a stack overflow the normal stack has no room left for the handler, so it gets its own
    // of at least 64 KiB. sigaltstack registers it for the calling thread.
    prepared.altStack.resize(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
    stack_t stack{};
    stack.ss_sp = prepared.altStack.data();
    stack.ss_size = prepared.altStack.size();
    ::sigaltstack(&stack, nullptr);
    // Published only when complete, and before the handlers are installed below.
    g_prepared = &prepared;

    struct sigaction action {};
    action.sa_sigaction = &FalloWrapper::ORVUnhandledExceptionFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No further signals are blocked, so a crash of a different kind inside the handler enters it
    // again and is recognised there by its thread id.
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(&TerminateHandler);
    return true;
}

void FalloWrapper::ORVUnhandledExceptionFilter(int signal, siginfo_t* info, void*) {
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    // The first thread swaps 0 for its own id and goes on. For later entries the exchange fails
    // and puts the stored id into expected, which tells a second crash of the same thread from one
    // in another thread.
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The report itself crashed: end the process the default way.
            ::signal(signal, SIG_DFL);
            ::raise(signal);
            return;
        }
        // Another thread reports already; the process ends when it is done.
        for (;;)
            ::pause();
    }
    if (g_prepared) {
        // The report is written before the helper starts, because the helper is given its path.
        if (!g_prepared->reportPath.empty())
            WriteReport(g_prepared->reportPath.c_str(), signal, info);
        RunHelper();
    }
    // The signal is blocked while the handler runs: raised now, it ends the process on return.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace orv
