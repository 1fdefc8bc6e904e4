// Crash reporting: the session figures in the user settings, the crash figures and the
// collector's arguments, and real crashes in child processes with the helper program and a
// recording stand-in collector.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/ShutdownRegistry.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/Utils/FalloWrapper.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace fallo_wrapper_test {

using orv::FalloWrapper;
namespace fs = std::filesystem;

constexpr std::int64_t kSecond = 10000000; // 100-ns units

// Scales Qt's milliseconds to 100-ns units: 1 ms is 10000 of them. The result therefore moves in
// steps of 10000, and it counts from the Unix epoch, which does not matter here because only the
// distance to the creation time is used.
std::int64_t NowHundredNs() {
    return QDateTime::currentMSecsSinceEpoch() * 10000;
}

// Feeds the wrapper a hand-made context, so every figure is known in advance and none comes from
// the running process. The stored totals are small odd numbers (5, 100) so that the old part stays
// visible in the sums.
TEST(FalloWrapper, CrashFiguresOfATenMinuteSession) {
    svtest::TempDir dir("fallo");
    // An INI file in the temporary folder keeps the counting away from the settings of whoever
    // runs the tests.
    QSettings settings(QString::fromStdString(dir.sub("user.ini")), QSettings::IniFormat);
    settings.setValue("Fallo/CrashCount", 2);
    settings.setValue("Fallo/CalUptime", 5);
    settings.setValue("Fallo/Uptime", 100);
    settings.setValue("Fallo/SessionStartCount", 9);
    settings.setValue("Fallo/SessionCleanCloseCount", 6);
    settings.setValue("Fallo/Vindrel/EnableRoundtrip", 7); // kept: only absent keys are written

    FalloWrapper::Context context;
    context.settings = &settings;
    context.settingsOrganization = "Stratavo";
    context.settingsApplication = "Tests";
    context.productName = "Stratavo Test";
    context.version = "0.1";
    context.buildNumber = 7;
    context.localeId = 1033;
    context.localeText = "en-US";
    context.programFolder = "/opt/stratavo";
    context.programPath = "/opt/stratavo/stratavo";
    context.times.valid = true;
    context.times.now = NowHundredNs();
    // Derived from "now" rather than read from the clock again, so the session is exactly 600 s
    // long however slowly the test runs.
    context.times.creation = context.times.now - 600 * kSecond;
    context.times.kernel = 3 * kSecond;
    context.times.user = 2 * kSecond;

    const FalloWrapper wrapper(context);
    // Session length is in whole seconds, unlike the totals below: 6000000000 units / 10000000 =
    // 600.
    EXPECT_EQ(wrapper.getSessionLength(), 600);
    // The stored 5 plus 600 * 10000000 units gives 6000000005. That is above 2^32, so the total
    // has to stay 64 bits wide all the way to the settings and the argument list.
    EXPECT_EQ(wrapper.getCalUptime(), 6000000005LL);
    EXPECT_EQ(wrapper.getCrashCount(), 3);
    // Uptime here is processor time, not clock time: 3 s kernel plus 2 s user is 50000000 units,
    // added to the stored 100.
    EXPECT_EQ(wrapper.getUptime(), 100 + 50000000LL);
    // The constructor alone has already written the new totals back; no other call was made on the
    // wrapper. Constructing one from a context thus counts a crash, so it must happen once per
    // crash.
    EXPECT_EQ(settings.value("Fallo/CalUptime").toLongLong(), 6000000005LL);
    EXPECT_EQ(settings.value("Fallo/Uptime").toLongLong(), 50000100LL);
    EXPECT_EQ(settings.value("Fallo/CrashCount").toInt(), 3);
    EXPECT_EQ(settings.value("Fallo/Vindrel/EnableRequiredSend").toInt(), 0);
    EXPECT_EQ(settings.value("Fallo/Vindrel/EnableRoundtrip").toInt(), 7);

    // Order matters, because the whole list is compared and each option is followed by its value.
    // The XML takes its name from settingsApplication ("Tests"), not from productName, and its
    // uptime is the new total 50000100, while the start and clean-close counts pass through
    // unchanged as 9 and 6.
    const QStringList expected = {
        "/CADSETTINGSPATH",
        "Stratavo\\Tests\\Fallo/Vindrel",
        "/COUNT",
        "3",
        "/CALUPTIME",
        "6000000005",
        "/APPXML",
        "<ProductInformation name=\"Tests\" build_version=\"7\" registry_version=\"0.1\" "
        "registry_localeID=\"1033\" uptime=\"50000100\" session_start_count=\"9\" "
        "session_clean_close_count=\"6\" current_session_length=\"600\"/>",
        "/APPLOCALEID",
        "1033",
        "/ALTRESPATH",
        "/opt/stratavo/en-US/postcrashRes.dll",
        "/SAMPLEDESCALTPATH",
        "/opt/stratavo/en-US/Fallo/exampleDesc.htm",
        "/ALTTYPGPATH",
        "/opt/stratavo/en-US/Fallo/thankYou.htm",
        "/APPICON",
        "/opt/stratavo/stratavo",
        "/APPICONID",
        "101"};
    // With two empty strings and no dump set, neither "/DMP" nor "/EXTRA" appears; an option
    // without a value is left out, not passed empty.
    EXPECT_EQ(wrapper.clientArguments(QString(), QString()), expected);
    // A dump path that names no file gives no "/DMP".
    FalloWrapper noDump(wrapper);
    noDump.dumpMiniDmp(QString::fromStdString(dir.sub("missing.dmp")));
    EXPECT_EQ(noDump.clientArguments(QString(), QString()), expected);
    EXPECT_EQ(noDump.getCrashCount(), 3); // the copy made no second count
}

// Covers both ways of having no settings: the static calls before the application has loaded any,
// and a context whose settings pointer was not set.
TEST(FalloWrapper, WithoutSettingsNothingIsCountedOrRead) {
    fwtest::RunIsolated([] {
        fwtest::App(); // settings not loaded: no user store
        FalloWrapper::Initialize();
        FalloWrapper::Uninitialize();
        // Three different negative values that no real count could have. They must survive the
        // call, which shows that GetSessionData leaves its outputs alone when there is no store,
        // so callers have to initialise them.
        int crashes = -1;
        std::int64_t uptime = -2, calendar = -3;
        FalloWrapper::GetSessionData(crashes, uptime, calendar);
        EXPECT_EQ(crashes, -1);
        EXPECT_EQ(uptime, -2);
        EXPECT_EQ(calendar, -3);
        FalloWrapper::Context context;
        // The times are valid and ten minutes apart, so the zeros expected below come from the
        // absent settings and not from unusable times.
        context.times.valid = true;
        context.times.creation = 0;
        context.times.now = 600 * kSecond;
        const FalloWrapper wrapper(context);
        EXPECT_EQ(wrapper.getCrashCount(), 0);
        EXPECT_EQ(wrapper.getSessionLength(), 0);
    });
}

// Each call counts on its own, with no guard against repeats: two Initialize calls and one
// Uninitialize must give 2 starts and 1 clean close.
TEST(FalloWrapper, StartsAndCleanEndsAreCountedInTheUserSettings) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        // Seeded with three distinct values so that a mixed-up output parameter would show.
        // Starting and ending sessions must leave them as they are.
        app.UserSettings()->setValue("Fallo/CrashCount", 4);
        app.UserSettings()->setValue("Fallo/Uptime", 11);
        app.UserSettings()->setValue("Fallo/CalUptime", 22);
        FalloWrapper::Initialize();
        FalloWrapper::Initialize();
        FalloWrapper::Uninitialize();
        // Written through at once, so that a crash cannot lose the start.
        EXPECT_EQ(fwtest::ReadSetting(QSettings::UserScope, "Fallo/SessionStartCount").toLongLong(),
                  2);
        EXPECT_EQ(
            fwtest::ReadSetting(QSettings::UserScope, "Fallo/SessionCleanCloseCount").toLongLong(),
            1);
        // Zeros this time, so that the 4, 11 and 22 below can only have come from the store.
        int crashes = 0;
        std::int64_t uptime = 0, calendar = 0;
        FalloWrapper::GetSessionData(crashes, uptime, calendar);
        EXPECT_EQ(crashes, 4);
        EXPECT_EQ(uptime, 11);
        EXPECT_EQ(calendar, 22);
    });
}

// Takes the real application object through initialize(), the event loop and quit, and samples the
// clean-close count at two points of the shut-down to fix the order of the steps.
TEST(FalloWrapper, TheApplicationCountsItsStartAndItsCleanEnd) {
    fwtest::RunIsolated([] {
        svtest::ScopedPrompt prompt;
        fwtest::TestApp& app = fwtest::App();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        // Set before initialize(), as is the scripted answer below, so that start-up finds both
        // the test's folder and a reply to its question.
        orv::UsageDataStore::SetFolder(svtest::WidenUtf8(fwtest::Env().dir().sub("usage")));
        prompt->answerMessage(orv::UiPrompt::No); // the usage-data question
        // Reads the live settings on each call; the default of 0 makes a key that was not written
        // yet read as "none counted".
        auto count = [&](const char* key) {
            return app.UserSettings()->value(key, 0).toLongLong();
        };
        ASSERT_TRUE(app.initialize());
        EXPECT_EQ(count("Fallo/SessionStartCount"), 1);
        EXPECT_EQ(count("Fallo/SessionCleanCloseCount"), 0);
        // Filled in calling order: onShuttingDown must run first and still see 0, the registered
        // action second and see 1. Two entries also show that each ran once.
        std::vector<long long> seen;
        app.onShuttingDown = [&] { seen.push_back(count("Fallo/SessionCleanCloseCount")); };
        orv::ShutdownRegistry::Register(
            [&] { seen.push_back(count("Fallo/SessionCleanCloseCount")); });
        // Queued, so that the quit is handled once exec() runs its loop. A direct quit() before
        // exec() would have no effect and the test would hang.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        EXPECT_EQ(app.exec(), 0);
        // Counted inside the shut-down, before the registered actions run.
        EXPECT_EQ(seen, (std::vector<long long>{0, 1}));
        // The run and the shut-down add no second start.
        EXPECT_EQ(count("Fallo/SessionStartCount"), 1);
    });
}

// ---------------------------------------------------------------------------------------------
// Real crashes. Each runs inside an isolated test body (its own application and settings),
// which forks the child that installs the handler and crashes.

#if defined(__SANITIZE_THREAD__)
#define FALLO_SKIP_CRASHES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// GCC announces the thread sanitizer with a macro of its own, Clang through __has_feature. The
// inner #if stays nested because a compiler without __has_feature could not parse it in the same
// condition.
#define FALLO_SKIP_CRASHES 1
#endif
#endif

// The collector's stand-in: records its arguments (one per line, a blank line after the last),
// what the "/EXTRA" file held while it ran, its blocked signals, and waits while "hold" exists
// until "release" does.
const char kStandIn[] = R"(#!/usr/bin/python3
import os, sys, time
here = os.path.dirname(os.path.abspath(sys.argv[0]))
args = sys.argv[1:]
extra = ''
if '/EXTRA' in args:
    with open(args[args.index('/EXTRA') + 1]) as f:
        extra = f.read()
with open(os.path.join(here, 'record.txt'), 'a') as f:
    f.write('\n'.join(args) + '\n\n')
with open(os.path.join(here, 'extra.txt'), 'w') as f:
    f.write(extra)
with open('/proc/self/status') as status, open(os.path.join(here, 'sigblk.txt'), 'w') as f:
    f.write([l.split()[1] for l in status if l.startswith('SigBlk:')][0])
deadline = time.time() + 60
while os.path.exists(os.path.join(here, 'hold')) and not os.path.exists(os.path.join(here, 'release')) and time.time() < deadline:
    time.sleep(0.01)
)";

// Follows the kernel's link to the running test binary. Its folder is where the built helper and
// the real collector are looked up, so these programs have to be built beside the tests.
std::string Self() {
    return fs::read_symlink("/proc/self/exe").string();
}

// The program folder with the real helper and the stand-in collector.
void PrepareProgramFolder() {
    const std::string folder = fwtest::Env().programFolder();
    fs::create_symlink(fs::path(Self()).parent_path() / "fallohandler", folder + "/fallohandler");
    svtest::WriteText(folder + "/postcrash", kStandIn);
    // A freshly written text file is not executable; this replaces its mode with 0700 so that the
    // script can be started.
    fs::permissions(folder + "/postcrash", fs::perms::owner_all);
}

// Splits record.txt at the blank lines into one argument list per collector run. "/COUNT", "1", ""
// gives one run of two arguments. No file gives no runs, and a last run without its closing blank
// line is left out.
std::vector<std::vector<std::string>> Records() {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(fwtest::Env().programFolder() + "/record.txt");
    std::vector<std::string> run;
    for (std::string line; std::getline(in, line);) {
        // An empty argument would look like the end of a run and split it in two, so this format
        // suits only arguments that are not empty.
        if (line.empty()) {
            runs.push_back(run);
            run.clear();
        } else {
            run.push_back(line);
        }
    }
    return runs;
}

// Gives the argument after the first match, or an empty string when the option is missing or comes
// last. The two cases look alike, so use Has to check that an option is absent.
std::string ValueAfter(const std::vector<std::string>& args, const std::string& option) {
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option)
            return args[i + 1];
    return std::string();
}

bool Has(const std::vector<std::string>& args, const std::string& option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

// Sets access and modification time alike, so that log files written within the same moment get a
// definite order by age.
void SetAge(const std::string& path, long secondsAgo) {
    const time_t when = time(nullptr) - secondsAgo;
    utimbuf times{when, when};
    utime(path.c_str(), &times);
}

// Forks a child that installs the handler and runs the body (which crashes); the child's end.
int CrashChild(const std::function<void()>& body) {
    // fork copies unwritten output buffers too. Emptying them first keeps earlier test output from
    // being printed a second time by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Installed in the child only, so the test process keeps its own signal handling.
        FalloWrapper::SetAndSuppressUnhandledExceptionFilter();
        body();
        // _exit rather than exit or return: the child must not run the parent's exit handlers or
        // carry on with the rest of the test.
        _exit(0);
    }
    int status = 0;
    // Callers read the records and the report as soon as this returns, so they rely on the child
    // not dying before the collector has finished.
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

// Address 16 is in the unmapped first page and comes back in the report as "Address: 0x10". The
// volatile keeps the compiler from dropping the store.
void Segfault() {
    volatile int* nowhere = reinterpret_cast<volatile int*>(16);
    *nowhere = 1;
}

struct CrashCase {
    // Becomes the last part of the generated test name, so it may hold only letters, digits and
    // underscores, and must be unique among the cases.
    const char* name;
    bool logFolder;   // SetLogPath called
    bool logFiles;    // several "*.log" files (and a linked one) in it
    bool plantedLink; // a link to another file at the report's name
};

// One child per case: the helper program alone takes a second or so to start under the
// sanitizers.
class FalloCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(FalloCrash, SegfaultWritesOneReportAndRunsTheCollector) {
#ifdef FALLO_SKIP_CRASHES
    GTEST_SKIP() << "The sanitizer's own signal handling";
#endif
    const CrashCase& c = GetParam();
    {
        fwtest::RunIsolated([&c] {
            fwtest::TestApp& app = fwtest::App();
            fwtest::Env().writeIdentity(fwtest::kIdentity);
            ASSERT_TRUE(app.LoadSettings());
            // Counts the session start in the parent, before the fork. This is the single start
            // that the collector's XML and the settings must show afterwards.
            FalloWrapper::Initialize();
            PrepareProgramFolder();
            const svtest::TempDir& dir = fwtest::Env().dir();
            // Made in every case, even when SetLogPath is not called, so that the check for a
            // missing report looks into a folder that exists.
            dir.mkdir("logs");
            const std::string logs = dir.sub("logs");
            if (c.logFolder)
                FalloWrapper::SetLogPath(QString::fromStdString(logs));
            if (c.logFiles) {
                // Only newest.log may be chosen. It is 10 s old against 200 and 3000 for the other
                // logs, while notes.txt is newer still at 0 s but has the wrong ending.
                const struct {
                    const char* name;
                    long age;
                } files[] = {
                    {"old.log", 3000}, {"newest.log", 10}, {"middle.log", 200}, {"notes.txt", 0}};
                for (const auto& f : files) {
                    dir.write(std::string("logs/") + f.name, std::string("text of ") + f.name);
                    SetAge(logs + "/" + f.name, f.age);
                }
                // A link is no log file of ours, however new.
                dir.write("elsewhere.log", "linked");
                // The target was written a moment ago, so at an age of about 0 s it would beat the
                // 10 s of newest.log if links were followed.
                fs::create_symlink(dir.sub("elsewhere.log"), logs + "/linked.log");
            }
            const std::string report = logs + "/Stratavo Test_error.dmp";
            if (c.plantedLink) {
                // If the report were written through the link, this text would be overwritten; it
                // is compared again after the crash.
                dir.write("victim.txt", "victim");
                fs::create_symlink(dir.sub("victim.txt"), report);
            }

            // The process must still die of the original signal once reporting is done, so that
            // whoever waits for it sees a crash and not a normal exit.
            EXPECT_EQ(CrashChild(Segfault), SIGSEGV);
            if (c.plantedLink) {
                EXPECT_EQ(svtest::ReadText(dir.sub("victim.txt")), "victim");
            }

            const std::vector<std::vector<std::string>> runs = Records();
            ASSERT_EQ(runs.size(), 1u);
            const std::vector<std::string>& args = runs[0];
            // The crash signal, blocked while the handler runs, is not passed on to the programs
            // it starts.
            const std::string blocked =
                svtest::ReadText(fwtest::Env().programFolder() + "/sigblk.txt");
            // SigBlk is a hexadecimal mask with signal n at bit n - 1. SIGSEGV is 11, so its bit
            // is 10, or 0x400.
            EXPECT_EQ((std::stoull(blocked, nullptr, 16) >> (SIGSEGV - 1)) & 1, 0u) << blocked;
            EXPECT_EQ(ValueAfter(args, "/COUNT"), "1");
            EXPECT_EQ(ValueAfter(args, "/CADSETTINGSPATH"), "Stratavo\\Tests\\Fallo/Vindrel");
            // Uptime and session length depend on how fast the test runs, so only their digits are
            // matched; everything else in the element is fixed.
            EXPECT_TRUE(std::regex_match(
                ValueAfter(args, "/APPXML"),
                std::regex("<ProductInformation name=\"Tests\" build_version=\"7\" "
                           "registry_version=\"0.1\" registry_localeID=\"1033\" uptime=\"[0-9]+\" "
                           "session_start_count=\"1\" session_clean_close_count=\"0\" "
                           "current_session_length=\"[0-9]+\"/>")))
                << ValueAfter(args, "/APPXML");
            EXPECT_EQ(ValueAfter(args, "/APPICONID"), "101");
            EXPECT_EQ(ValueAfter(args, "/APPICON"), Self());

            if (c.logFiles) {
                const std::string extra = ValueAfter(args, "/EXTRA");
                // The collector gets a copy in the same folder, named with digits and an
                // underscore before the original name, such as 123_newest.log.
                EXPECT_TRUE(std::regex_match(extra, std::regex(logs + "/[0-9]+_newest\\.log")))
                    << extra;
                EXPECT_EQ(svtest::ReadText(fwtest::Env().programFolder() + "/extra.txt"),
                          "text of newest.log");
                EXPECT_FALSE(fs::exists(extra)) << "the copy is removed after the collector";
            } else {
                EXPECT_FALSE(Has(args, "/EXTRA"));
            }
            if (c.logFolder) {
                EXPECT_EQ(ValueAfter(args, "/DMP"), report);
                // symlink_status does not follow links, so in the planted-link case this also
                // demands that the link was replaced by a real file. lstat below looks at the
                // entry itself for the same reason.
                ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(report)));
                struct stat info {};
                ASSERT_EQ(lstat(report.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0600u);
                const std::string text = svtest::ReadText(report);
                // rfind with position 0 is a "starts with" test. The backtrace and memory map
                // differ from run to run, so only their headings are looked for.
                EXPECT_EQ(text.rfind("Signal: 11 (SIGSEGV)\nAddress: 0x10\n", 0), 0u) << text;
                EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
                EXPECT_NE(text.find("Memory map:\n"), std::string::npos);
            } else {
                EXPECT_FALSE(Has(args, "/DMP"));
                EXPECT_FALSE(fs::exists(fs::symlink_status(report)));
            }
            // The helper counted the crash and the session's times.
            QSettings& settings = *app.UserSettings();
            // The figures were written by another process. Without sync() this object could still
            // answer with the values it loaded before the crash.
            settings.sync();
            EXPECT_EQ(settings.value("Fallo/CrashCount").toInt(), 1);
            // Neither key existed before, so both now hold their defaults: 0 here and 1 for
            // EnableRoundtrip, which an existing value overrides in the ten-minute test.
            EXPECT_EQ(settings.value("Fallo/Vindrel/EnableRequiredSend").toInt(), 0);
            EXPECT_EQ(settings.value("Fallo/Vindrel/EnableRoundtrip").toInt(), 1);
            EXPECT_GT(settings.value("Fallo/CalUptime").toLongLong(), 0);
            // The collector must be told the same total that was stored, not one worked out at a
            // different moment.
            EXPECT_EQ(ValueAfter(args, "/CALUPTIME"),
                      settings.value("Fallo/CalUptime").toString().toStdString());
            EXPECT_EQ(settings.value("Fallo/SessionStartCount").toLongLong(), 1);
            // A crash is not a clean end, so the key may be missing altogether; the default turns
            // that into 0.
            EXPECT_EQ(settings.value("Fallo/SessionCleanCloseCount", 0).toLongLong(), 0);
        });
    }
}

const CrashCase kCrashCases[] = {
    {"Logs", true, true, false},
    {"NoLogFiles", true, false, false},
    {"NoLogFolder", false, false, false},
    {"PlantedLink", true, true, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, FalloCrash, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FalloWrapper, CollectorKeepsTheCommandLineReportAndLogBesideTheReport) {
    svtest::TempDir dir("postcrash");
    dir.write("App_error.dmp", "Signal: 11 (SIGSEGV)\n");
    dir.write("123_app.log", "last lines\n");
    const std::string collector = (fs::path(Self()).parent_path() / "postcrash").string();
    // Both display variables are emptied, so the result does not depend on a desktop session being
    // there.
    const svtest::ProcessOptions noDisplay =
        svtest::ProcessOptions().Env({"DISPLAY=", "WAYLAND_DISPLAY="});
    const svtest::ProcessResult run =
        svtest::RunProcess({collector, "/COUNT", "2", "/EXTRA", dir.sub("123_app.log"), "/DMP",
                            dir.sub("App_error.dmp")},
                           noDisplay);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<fs::path> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("postcrash_", 0) == 0)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    // Owner read and write only, as for the report itself, since the kept file repeats its
    // contents.
    EXPECT_EQ(fs::status(kept[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The arguments come one per line without the program's own path, then the report and the log
    // under their headings, with a blank line before each heading.
    EXPECT_EQ(svtest::ReadText(kept[0].string()),
              "Command line:\n/COUNT\n2\n/EXTRA\n" + dir.sub("123_app.log") + "\n/DMP\n" +
                  dir.sub("App_error.dmp") +
                  "\n\nReport:\nSignal: 11 (SIGSEGV)\n\nLog:\nlast lines\n");

    // Without a report or a log there is nothing to keep and nowhere to keep it.
    EXPECT_EQ(svtest::RunProcess({collector, "/COUNT", "3"}, noDisplay).exitCode, 0);
    std::size_t files = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        ++files;
    // The two input files and the one kept file: the first run removed neither of its inputs, and
    // the second added nothing.
    EXPECT_EQ(files, 3u);
}

// Whether the thread is inside a handler of SIGSEGV: the signal is blocked for it there.
bool BlocksSegv(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1)) & 1;
    return false;
}

// The order is forced with files: the main thread crashes, the held collector writes record.txt,
// the second thread crashes on seeing it, and a third thread creates "release" once that crash is
// inside the handler. Only then can the first report finish.
TEST(FalloWrapper, ASecondCrashWhileTheFirstIsReportedWritesNothingMore) {
#ifdef FALLO_SKIP_CRASHES
    GTEST_SKIP() << "The sanitizer's own signal handling";
#endif
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        PrepareProgramFolder();
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("logs");
        FalloWrapper::SetLogPath(QString::fromStdString(dir.sub("logs")));
        const std::string program = fwtest::Env().programFolder();
        svtest::WriteText(program + "/hold", "");

        const int end = CrashChild([program] {
            const pid_t mainThread = static_cast<pid_t>(syscall(SYS_gettid));
            // Zero means "not started yet", as no thread has that id. The detached threads may
            // refer to this local variable because Segfault() below does not return, so the frame
            // outlives them.
            std::atomic<pid_t> second{0};
            // The second thread crashes once the collector of the first crash runs.
            std::thread([&] {
                second = static_cast<pid_t>(syscall(SYS_gettid));
                while (!fs::exists(program + "/record.txt"))
                    std::this_thread::yield();
                // raise() signals the calling thread, so it is this thread that enters the handler
                // and has the signal blocked, which BlocksSegv then sees.
                raise(SIGSEGV);
            }).detach();
            // The collector is let go once the second crash is inside the handler.
            std::thread([&, mainThread] {
                // The id is tested first, so no status file is looked up before the second thread
                // has published it.
                while (second == 0 || !BlocksSegv(second))
                    std::this_thread::yield();
                (void)mainThread;
                svtest::WriteText(program + "/release", "");
            }).detach();
            Segfault();
        });
        EXPECT_EQ(end, SIGSEGV);
        ASSERT_TRUE(fs::exists(program + "/release")) << "the second crash never happened";
        EXPECT_EQ(Records().size(), 1u);
        app.UserSettings()->sync();
        EXPECT_EQ(app.UserSettings()->value("Fallo/CrashCount").toInt(), 1);
        const std::string report = svtest::ReadText(dir.sub("logs/Stratavo Test_error.dmp"));
        // The address 0x10 belongs to the main thread's bad write, so the report is still that of
        // the first crash.
        EXPECT_EQ(report.rfind("Signal: 11 (SIGSEGV)\nAddress: 0x10\n", 0), 0u) << report;
    });
}

// The child asks to be traced by the parent and then tries to install the handler. Its exit code
// carries the verdict, because gtest checks made in a forked child would not reach the parent.
TEST(FalloWrapper, UnderATracerNothingIsInstalled) {
#ifdef FALLO_SKIP_CRASHES
    GTEST_SKIP() << "The sanitizer's own signal handling";
#endif
    fwtest::RunIsolated([] {
        fwtest::App();
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                _exit(3);
            const bool installed = FalloWrapper::SetAndSuppressUnhandledExceptionFilter();
            struct sigaction current {};
            // A null new action only reads the current one. This checks the real state of the
            // signal besides the function's own return value.
            sigaction(SIGSEGV, nullptr, &current);
            // The flag is tested first because sa_sigaction may share its storage with sa_handler
            // and is meaningful only with SA_SIGINFO set.
            const bool ours = (current.sa_flags & SA_SIGINFO) &&
                              current.sa_sigaction == &FalloWrapper::ORVUnhandledExceptionFilter;
            _exit(installed || ours ? 1 : 0);
        }
        int status = 0;
        // A traced child stops at each signal until its tracer resumes it. The loop hands the
        // signal on and waits again; without it the child could stay stopped and never report its
        // exit.
        while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status))
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(long(WSTOPSIG(status))));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not traced; 1: the handler was installed";
    });
}

} // namespace fallo_wrapper_test
