/*
 * Follows usage records from the logger's static calls to the text file of the store, and checks
 * that consent decides whether they get there. Start sets the folder and the prompt, then
 * initialises the logger; the answer is kept in a file of its own, and records go to
 * usage-data.log. Logger and store are static and shared by the tests, so each run is closed with
 * UnInitialize before the next begins.
 */
#include "ApiTestSupport.h"

#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Data/UsageDataStore.h"

#include "svcore/files/File.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telly_logger_test {

using namespace apitest;
using orv::TellyLogger;
using orv::TellyState;
using orv::TellyWaypoint;
using orv::UsageDataStore;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // Cuts each line after its first tab. In a line without a tab find returns npos, and npos + 1
    // wraps to 0, so the line is kept whole.
    for (std::string line; std::getline(in, line);)
        out.push_back(line.substr(line.find('\t') + 1)); // without the time
    return out;
}

// Folder and prompt have to be set before Initialize, which asks on a first start. The prompt
// outlives this function, so it holds the answer by value.
void Start(const svtest::TempDir& dir, bool agree) {
    UsageDataStore::SetFolder(dir.wpath());
    UsageDataStore::SetConsentPrompt([agree](void*) { return agree; });
    TellyLogger::Initialize(L"Stratavo 1.0", nullptr, L"", L"", L"", 1033, 1, 0, 0);
}

// One state with a text, an integer, a real and a boolean, which the log marks as t:, i:, r: and
// b:.
TellyWaypoint Imported() {
    TellyWaypoint waypoint(L"QTK.DataImported");
    auto state =
        std::make_shared<TellyState>(L"QTK.DataImported_State", L"QTK.ClassName", L"Buildings");
    state->addAttribute(L"QTK.ClassType", 208);
    state->addAttribute(L"QTK.Ratio", 0.5);
    state->addAttribute(L"QTK.Ok", true);
    waypoint.addState(state);
    return waypoint;
}

} // namespace

TEST(TellyWaypointTest, StatesKeepTheirOrder) {
    TellyWaypoint waypoint(L"W");
    for (const wchar_t* name : {L"A", L"B", L"A"})
        waypoint.addState(std::make_shared<TellyState>(name, L"x", 1));
    // Just the first state of that name goes: A, B, A becomes B, A. A name that is not there
    // changes nothing, as C shows below.
    waypoint.removeState(L"A");
    ASSERT_EQ(waypoint.getStates().size(), 2u);
    EXPECT_EQ(waypoint.getStates()[0]->getName(), L"B");
    EXPECT_EQ(waypoint.getStates()[1]->getName(), L"A");
    waypoint.removeState(L"C");
    EXPECT_EQ(waypoint.getStates().size(), 2u);
    // Copies share the states.
    TellyWaypoint copy(waypoint);
    EXPECT_EQ(copy.getStates()[0], waypoint.getStates()[0]);
}

TEST(TellyLoggerTest, ReportsReachTheStoreOnlyWithConsent) {
    svtest::TempDir dir;
    // The first start asks; nothing is kept before the answer.
    Start(dir, true);
    EXPECT_EQ(svtest::ReadText(dir.sub("usage-data-consent")), "yes\n");
    TellyLogger::WaypointReached(Imported());
    TellyLogger::WaypointReached(TellyWaypoint(L""));
    TellyLogger::CommonCommandStart(L"Command.Edit.Undo", TellyWaypoint(L""), 0);
    TellyLogger::CommonFileInput(L"shp", 1234, TellyWaypoint(L"Dummy"), false, -1, -1, -1, -1, -1,
                                 -1, -1, -1, L"", L"", L"");
    TellyLogger::UnInitialize();
    TellyLogger::WaypointReached(Imported()); // after shut-down: dropped
    // After the time, a line holds the kind of call, its arguments joined by spaces, and the
    // waypoint with its states, separated by tabs. UnInitialize adds the last line itself.
    const std::vector<std::string> expected = {
        "WaypointReached\t\tQTK.DataImported\tQTK.DataImported_State\tt:QTK.ClassName=Buildings"
        "\ti:QTK.ClassType=208\tr:QTK.Ratio=0.5\tb:QTK.Ok=true",
        "WaypointReached\t\t",
        "CommonCommandStart\tCommand.Edit.Undo 0\t",
        "CommonFileInput\tshp 1234 false -1 -1 -1 -1 -1 -1 -1 -1\tDummy",
        "Uninitialize\t\tCOMMON.SHUTDOWN",
    };
    EXPECT_EQ(Lines(svtest::ReadText(dir.sub("usage-data.log"))), expected);
}

TEST(TellyLoggerTest, NothingIsKeptWithoutConsentUntilTheUserAgrees) {
    svtest::TempDir dir;
    Start(dir, false);
    EXPECT_EQ(svtest::ReadText(dir.sub("usage-data-consent")), "no\n");
    EXPECT_FALSE(UsageDataStore::IsActive());
    TellyLogger::WaypointReached(Imported());
    // Without consent the log file is not even created.
    EXPECT_FALSE(orv::File::Exists(dir.wsub("usage-data.log")));
    // The next start does not ask again; the menu command does.
    int asked = 0;
    // The comma operator counts the question and then answers yes.
    UsageDataStore::SetConsentPrompt([&](void*) { return ++asked, true; });
    TellyLogger::UnInitialize();
    TellyLogger::Initialize(L"Stratavo 1.0", nullptr, L"", L"", L"", 1033, 2, 0, 0);
    EXPECT_EQ(asked, 0);
    TellyLogger::ShowDialog(nullptr);
    // The yes given here takes effect at once, without another start.
    EXPECT_EQ(asked, 1);
    TellyLogger::WaypointReached(TellyWaypoint(L"QTK.ActionTriggered"));
    TellyLogger::UnInitialize();
    // The prompt refers to the local variable asked and would outlive it, so it is taken out
    // before the test returns.
    UsageDataStore::SetConsentPrompt(nullptr);
    // The waypoint reached before the user agreed was dropped, not held back for later.
    EXPECT_EQ(Lines(svtest::ReadText(dir.sub("usage-data.log"))),
              (std::vector<std::string>{"WaypointReached\t\tQTK.ActionTriggered",
                                        "Uninitialize\t\tCOMMON.SHUTDOWN"}));
}

// Under a debugger the store is never started: no question, no waypoint, no shut-down record.
TEST(TellyLoggerTest, OffUnderADebugger) {
    svtest::TempDir dir;
    const std::string folder = dir.path();
    // Output still buffered at the fork would be written by both processes, so it is flushed
    // first.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Makes the parent the tracer of the child, which to the child looks the same as running
        // under a debugger.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        Start(dir, true);
        TellyLogger::WaypointReached(Imported());
        TellyLogger::ShowDialog(nullptr);
        TellyLogger::UnInitialize();
        // _exit skips destructors and exit handlers, so the child neither removes the shared
        // temporary folder nor runs further tests. Code 3 means tracing was refused, 4 that the
        // store was active.
        _exit(UsageDataStore::IsActive() ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A traced child stops on a signal and waitpid reports that as well, so a normal exit is
    // checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(orv::File::Exists(dir.wsub("usage-data.log")));
    EXPECT_FALSE(orv::File::Exists(dir.wsub("usage-data-consent")));
}

} // namespace telly_logger_test
