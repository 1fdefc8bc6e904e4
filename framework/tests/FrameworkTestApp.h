#pragma once

// The framework tests' application (a test subclass of OrvApplication made once per process by
// the shared widget helper), a way to run a test body in a process of its own, and writers for
// the two settings stores and translation catalogues.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <gtest/gtest.h>

#include "svcore/coordsys/SRSUtils.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svtest/WidgetApp.h"

namespace fwtest {

// Whether this process has made the graphics layer's shared context, that is whether it has
// drawn. Out of line, so that the tests do not all see the graphics context's headers.
bool ProcessHasDrawn();

// Loads, without using them, the libraries that isolated bodies load (the GL driver, the image
// plug-ins, the model's provider), so that the forked children inherit them loaded.
void PreloadForIsolatedBodies();

// Reads the coordinate-system list, which forked children inherit, without leaving the
// coordinate-system database open in this process (see the definition).
void ReadCoordinateSystemsForChildren();

class TestApp : public orv::OrvApplication {
public:
    using OrvApplication::OrvApplication;

    QString GetName() const override { return QStringLiteral("Stratavo Test"); }
    QString GetVersion() const override { return QStringLiteral("0.1"); }
    int GetReleaseYear() const override { return 2012; }
    int GetBuildNumber() const override { return 7; }
    int GetBuildBits() const override { return 32; }
    // The version number the application reports, when set (else the framework's).
    std::function<QString()> versionNumber;
    QString GetVersionNumber() const override {
        return versionNumber ? versionNumber() : OrvApplication::GetVersionNumber();
    }
    QString GetOrganizationName() const override { return QStringLiteral("Stratavo"); }
    QString GetOrganizationDomain() const override { return QStringLiteral("stratavo.test"); }
    QWidget* ToolTipFactory(const QString&, int, QWidget*) override { return nullptr; }

    using OrvApplication::AddDocument;
    using OrvApplication::CreatePathAndSetValueUserSettings;
    using OrvApplication::InitI18N;
    using OrvApplication::SetResourceDataFallback;

    int windowsMade = 0;
    std::function<void()> onShuttingDown;            // runs before the framework's own steps
    std::function<void()> onStartingUp;              // runs before the framework's own steps
    std::function<orv::OrvMainWindow*()> makeWindow; // the main window, when set
    // Stands in for the main window without starting the application, when set.
    orv::OrvMainWindow* window = nullptr;

    orv::OrvMainWindow* MainWindow() const override {
        return window ? window : OrvApplication::MainWindow();
    }
    // The messaging handler the application hands out, when set (the test owns it).
    orv::RelaylinkHandler* relaylink = nullptr;
    orv::RelaylinkHandler* getRelaylinkHandler() const override {
        return relaylink ? relaylink : OrvApplication::getRelaylinkHandler();
    }
    // Single-document mode, as the program runs, when set.
    bool singleDocument = false;
    // Makes the documents of document management, when set.
    std::function<orv::OrvDocument*()> makeDocument;
    // Answers the application's command-action requests (execute true: ExecuteCommandAction).
    std::function<bool(QAction*, bool execute)> onCommandAction;

    bool UpdateCommandAction(QAction* action) override {
        return onCommandAction ? onCommandAction(action, false)
                               : OrvApplication::UpdateCommandAction(action);
    }
    bool ExecuteCommandAction(QAction* action) override {
        return onCommandAction ? onCommandAction(action, true)
                               : OrvApplication::ExecuteCommandAction(action);
    }

protected:
    bool SingleDocumentOnly() const override { return singleDocument; }
    orv::OrvDocument* DocumentFactory() override {
        return makeDocument ? makeDocument() : OrvApplication::DocumentFactory();
    }
    orv::OrvMainWindow* MainWindowFactory() override {
        ++windowsMade;
        return makeWindow ? makeWindow() : new orv::OrvMainWindow;
    }
    QString ProgramFolder() const override {
        return QString::fromStdString(svtest::WidgetEnvironment::Get().programFolder());
    }
    bool StartingUp() override {
        if (onStartingUp)
            onStartingUp();
        return OrvApplication::StartingUp();
    }
    void ShuttingDown() override {
        if (onShuttingDown)
            onShuttingDown();
        OrvApplication::ShuttingDown();
    }
};

// Destroys the application when the tests end instead of from its exit handler. Qt makes the
// font cache's per-thread store when text is first drawn, after the application; static stores
// go in the reverse order of their making, so by the time that handler ran the store would be
// gone and the cache the application frees with it would be reported as leaked.
class AppTearDown : public ::testing::Environment {
public:
    void TearDown() override { svtest::DestroyWidgetApp(); }
};

inline TestApp& App() {
    static const bool tornDownAtTheEnd =
        (::testing::AddGlobalTestEnvironment(new AppTearDown), true);
    (void)tornDownAtTheEnd;
    return svtest::WidgetApp<TestApp>();
}

inline const svtest::WidgetEnvironment& Env() {
    return svtest::WidgetEnvironment::Get();
}

// The stores the identity line "ProductRegistryRootKey\Stratavo\Tests" names.
constexpr const char* kIdentity = "ProductRegistryRootKey\\Stratavo\\Tests\n";

inline void WriteSetting(QSettings::Scope scope, const QString& key, const QVariant& value,
                         const QString& organisation = QStringLiteral("Stratavo"),
                         const QString& application = QStringLiteral("Tests")) {
    Env(); // the stores are redirected before anything is written
    QSettings settings(QSettings::IniFormat, scope, organisation, application);
    settings.setValue(key, value);
    settings.sync();
}

inline QVariant ReadSetting(QSettings::Scope scope, const QString& key,
                            const QString& organisation = QStringLiteral("Stratavo"),
                            const QString& application = QStringLiteral("Tests")) {
    Env();
    QSettings settings(QSettings::IniFormat, scope, organisation, application);
    return settings.value(key);
}

// A folder of this test program's process, made before its first forked child and removed when
// the process ends: what one isolated body keeps there, the bodies after it find.
inline const std::string& ProcessFolder() {
    static const svtest::TempDir folder("svfwprocess");
    return folder.path();
}

// A new model at `path` (its database, with its ".files" folder beside), made once per test
// program: making one (database, schema, city record) costs up to a second of processor time
// under the sanitizers, always the same work. The first call for a `kept` folder that does not
// exist yet runs `make` and keeps a copy of what it made there; the calls after it copy that.
// An empty `kept` keeps nothing. False when `make` failed or the kept copy could not be copied.
inline bool NewModelOnce(const std::string& kept, const std::string& path,
                         const std::function<bool()>& make) {
    namespace fs = std::filesystem;
    const std::string files = (fs::path(path).replace_extension(".files")).string();
    std::error_code error;
    if (!kept.empty() && fs::is_directory(kept, error)) {
        fs::copy_file(kept + "/model.sqlite", path, fs::copy_options::overwrite_existing, error);
        if (!error)
            fs::copy(kept + "/files", files,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << "copying the model kept as " << kept << ": " << error.message();
        return !error;
    }
    if (!make())
        return false;
    // Kept only when closed whole (no journal beside it), and written beside under this
    // process's own name first, then renamed into place: a body that stops half-way, or another
    // process keeping the same model at the same time, leaves no half copy.
    if (kept.empty() || fs::exists(path + "-wal", error) || fs::exists(path + "-journal", error))
        return true;
    const std::string part = kept + ".part" + std::to_string(getpid());
    fs::remove_all(part, error);
    fs::create_directories(part, error);
    if (!error)
        fs::copy_file(path, part + "/model.sqlite", error);
    if (!error)
        fs::copy(files, part + "/files", fs::copy_options::recursive, error);
    if (!error)
        fs::rename(part, kept, error);
    if (error)
        fs::remove_all(part, error);
    return true;
}

#if defined(__SANITIZE_THREAD__)
#define FWTEST_ISOLATE_BY_SPAWN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FWTEST_ISOLATE_BY_SPAWN 1
#endif
#endif

// Under ThreadSanitizer a forked child may not start threads, so each body runs in a new run
// of this program instead: that run runs only the current test and, inside it, only the body
// with the same position among the test's bodies. `environment` ("NAME=value" entries) is added
// to the new run's environment.
inline void RunIsolatedBySpawn(const std::function<void()>& body,
                               const std::vector<std::string>& environment = {}) {
    static std::string lastTest;
    static int nextBody = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    if (test != lastTest) {
        lastTest = test;
        nextBody = 0;
    }
    const int position = nextBody++;
    if (const char* wanted = std::getenv("FWTEST_ISOLATED_BODY")) {
        if (std::atoi(wanted) == position) {
            body();
            // Now, not from an exit handler: by then the GL context's thread storage is gone
            // and a window the body left open crashes in its destructor.
            svtest::DestroyWidgetApp();
        }
        return;
    }
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << error.message();
    // The run is not one shard of many: the one test it names must run.
    std::vector<std::string> variables = {"FWTEST_ISOLATED_BODY=" + std::to_string(position),
                                          "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    const svtest::ProcessResult run = svtest::RunProcess(
        {self, "--gtest_filter=" + test}, svtest::ProcessOptions().Env(std::move(variables)));
    EXPECT_EQ(run.exitCode, 0) << "The isolated test body failed:\n" << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos)
        << "The isolated test body did not run:\n"
        << run.out;
}

// This process's threads: name, state letter and processor time so far (in clock ticks).
struct ThreadSample {
    std::string name;
    char state = '?';
    unsigned long long ticks = 0;
    bool operator==(const ThreadSample& o) const { return state == o.state && ticks == o.ticks; }
};
inline std::map<std::string, ThreadSample> ThreadSamples() {
    std::map<std::string, ThreadSample> threads;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ThreadSample& t = threads[it->path().filename().string()];
        std::ifstream comm(it->path() / "comm");
        std::getline(comm, t.name);
        // "tid (comm) state ppid ..." with utime and stime the 14th and 15th fields.
        std::ifstream statFile(it->path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string field;
        rest >> t.state;
        for (int i = 4; i <= 13 && rest >> field; ++i) {
        }
        unsigned long long user = 0, system = 0;
        rest >> user >> system;
        t.ticks = user + system;
    }
    return threads;
}

// Waits (two seconds at most) until this process's other threads have been asleep, used no
// processor time and neither started nor ended, for a few polls in a row. A fork copies locks as
// they are: a thread caught inside the sanitizer allocator (JavaScript engines' helper threads
// free memory when woken, threads the application joined free their thread storage after the
// join returned) leaves the child waiting for ever on its lock.
inline void WaitForThreadsToSettle() {
    const std::string self = std::to_string(static_cast<long>(gettid()));
    const auto others = [&self] {
        std::map<std::string, ThreadSample> threads = ThreadSamples();
        threads.erase(self);
        return threads;
    };
    const auto asleep = [](const std::map<std::string, ThreadSample>& threads) {
        for (const auto& t : threads)
            if (t.second.state != 'S')
                return false;
        return true;
    };
    std::map<std::string, ThreadSample> last = others();
    int steady = 0;
    for (int i = 0; i < 400 && steady < 4; ++i) {
        usleep(5000);
        std::map<std::string, ThreadSample> now = others();
        steady = now == last && asleep(now) ? steady + 1 : 0;
        last = std::move(now);
    }
}

// Whether this process runs Qt's D-Bus connection thread. Forks taken while it ran have left
// children waiting for ever on the sanitizer allocator's lock, even after the other threads had
// gone to sleep; from then on a body runs in a new run of the program. The first web view of a
// process starts it (through the network-bearer plug-ins), which also keeps web pages out of
// forked children: one painted in a child whose parent had shown another under an earlier
// application crashed in the web engine's text drawing.
inline bool ProcessHasBusThread() {
    for (const auto& t : ThreadSamples())
        if (t.second.name == "QDBusConnection")
            return true;
    return false;
}

// Runs the body in a forked child (a new run of the program under ThreadSanitizer, see above),
// which makes its own application object on first use and leaves at the end through exit (leak
// checks included); the child's failures and output come back as the parent's. Each body thus
// starts from a process without an application, settings stores or initialised core API.
inline void RunIsolated(const std::function<void()>& body) {
#ifdef FWTEST_ISOLATE_BY_SPAWN
    RunIsolatedBySpawn(body);
    return;
#endif
    // Once this process has drawn, the graphics driver's threads may hold a lock at any moment
    // and the child would inherit it held, with no thread to release it; its current context
    // is not the child's either. From then on a body runs in a new run of the program.
    if (ProcessHasDrawn() || ProcessHasBusThread() || std::getenv("FWTEST_ISOLATED_BODY")) {
        RunIsolatedBySpawn(body);
        return;
    }
    // The coordinate-system list is read once per process and never changes; reading it in
    // every child cost about a second each under the sanitizers. A child inherits the parent's
    // copy, so its start-up reads nothing.
    static const bool listRead = (ReadCoordinateSystemsForChildren(), true);
    (void)listRead;
    static const bool preloaded = (PreloadForIsolatedBodies(), true);
    (void)preloaded;
    ProcessFolder();
    // The child destroys the application, which joins the threads of Qt's global pool; those
    // of the parent are not in the child and would be waited for for ever, so they are joined
    // here first.
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->waitForDone();
    // An application left by an earlier test is destroyed here rather than in the child: its
    // clean-up joins threads of the parent (the network bearer thread the start page's web view
    // starts), which the child would wait for until a five-second timeout. Bodies make their
    // own application anyway.
    if (QCoreApplication::instance()) {
        svtest::DestroyWidgetApp();
        // Its shut-down may hand work to the pool (saves, logs); a task running at the fork
        // could hold a lock the child then waits for.
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone();
    }
    // No other thread may be inside the sanitizer allocator at the fork (see above).
    WaitForThreadsToSettle();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        svtest::WidgetEnvironment::RenewInChild();
        body();
        // The child leaves through _exit: exit handlers of libraries that started threads in
        // the parent (the logger's pool) would wait for threads the child does not have. So
        // the application is destroyed and the temporary folders removed here. Leaks are not
        // checked in the child: the platform plug-in's screen objects are released only when
        // the plug-in unloads at a real exit.
        svtest::DestroyWidgetApp();
        const int code = ::testing::Test::HasFailure() ? 1 : 0;
        std::error_code ignored;
        std::filesystem::remove_all(Env().dir().path(), ignored);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(code, 0) << "The isolated test body failed:\n" << output;
}

// A translation catalogue in Qt's binary form holding the given translations of one context.
inline std::string MakeCatalogue(const std::string& context,
                                 const std::map<std::string, std::u16string>& translations) {
    auto be32 = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    auto hash = [](const std::string& text) {
        std::uint32_t h = 0;
        for (unsigned char c : text) {
            h = (h << 4) + c;
            const std::uint32_t g = h & 0xF0000000u;
            if (g)
                h ^= g >> 24;
            h &= ~g;
        }
        return h ? h : 1u;
    };
    std::string messages;
    std::multimap<std::uint32_t, std::uint32_t> offsets;
    for (const auto& entry : translations) {
        offsets.emplace(hash(entry.first), static_cast<std::uint32_t>(messages.size()));
        messages.push_back(3); // translation, UTF-16 big-endian
        be32(messages, static_cast<std::uint32_t>(entry.second.size() * 2));
        for (char16_t c : entry.second) {
            messages.push_back(static_cast<char>(c >> 8));
            messages.push_back(static_cast<char>(c & 0xFF));
        }
        messages.push_back(6); // source text
        be32(messages, static_cast<std::uint32_t>(entry.first.size()));
        messages += entry.first;
        messages.push_back(7); // context
        be32(messages, static_cast<std::uint32_t>(context.size()));
        messages += context;
        messages.push_back(1); // end
    }
    std::string hashes;
    for (const auto& entry : offsets) {
        be32(hashes, entry.first);
        be32(hashes, entry.second);
    }
    const unsigned char magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                     0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    std::string out(reinterpret_cast<const char*>(magic), sizeof(magic));
    out.push_back(0x42);
    be32(out, static_cast<std::uint32_t>(hashes.size()));
    out += hashes;
    out.push_back(0x69);
    be32(out, static_cast<std::uint32_t>(messages.size()));
    out += messages;
    return out;
}

} // namespace fwtest
