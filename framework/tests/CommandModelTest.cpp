/*
 * Table-driven and single tests pin down how a command moves between ready to redo, ready to undo
 * and neither, how exceptions thrown by its work turn into a false result and a log line, and how
 * a group forwards to the commands it holds. Scripted commands take the place of real ones: a
 * script fixes what their hooks return, while call counters and a shared journal record which
 * hooks ran and in what order. The parameterised suites pair a struct of inputs and expected
 * outcomes with a shared test body, so a new case is a new row. Group tests need commands to be
 * incorporated before EndGroup, since an ended group refuses more and an open one cannot be undone
 * or redone.
 */
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QThread>

#include <gtest/gtest.h>
#include <log4cplus/loglevel.h>

#include "CommandFakes.h"
#include "Fdo/FdoException.h"
#include "FrameworkTestApp.h"
#include "svframework/Commands/Command.h"
#include "svframework/Commands/CommandGroup.h"
#include "svtest/LogCapture.h"

namespace command_model_test {

namespace {

using fwtest::CommandScript;
using fwtest::DebugCapture;
using fwtest::Journal;
using fwtest::ScriptedCommand;

// ---------------------------------------------------------------------------------------------
// The state of one command through a sequence of redo (R), undo (U) and execute with a null
// map (E).

struct StateCase {
    const char* name;
    CommandScript script;
    // One letter per call, run from left to right on the same command. An empty string checks a
    // command that was just made.
    std::string steps;
    // One entry per step in step order. The whole vectors are compared, so a row whose entry count
    // differs from its step count fails.
    std::vector<bool> results;
    // Counts runs of the hook, not calls of Redo. A refused call does not reach the hook, so "RR"
    // expects 1 here although Redo is called twice.
    int redoCalls;
    int undoCalls;
    bool readyToRedo; // afterwards
    bool readyToUndo;
};

class CommandStateTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(CommandStateTable, ResultsHookCallsAndFinalState) {
    const StateCase& c = GetParam();
    ScriptedCommand command("c", nullptr, c.script);
    std::vector<bool> results;
    for (char step : c.steps) {
        // Letters other than R and U fall through to Execute with a null map, so E has no branch
        // of its own.
        if (step == 'R')
            results.push_back(command.Redo());
        else if (step == 'U')
            results.push_back(command.Undo());
        else
            results.push_back(command.Execute(nullptr));
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(command.redoCalls, c.redoCalls);
    EXPECT_EQ(command.undoCalls, c.undoCalls);
    EXPECT_EQ(command.ReadyToRedo(), c.readyToRedo);
    EXPECT_EQ(command.ReadyToUndo(), c.readyToUndo);
}

const CommandScript kWorks{};
// The first value is what the redo hook returns, the second what the undo hook returns.
const CommandScript kRedoFails{false, true};
const CommandScript kUndoFails{true, false};

// Example "RUUR" with a failing undo hook: R runs its hook and gives true, the first U runs its
// hook and gives false. That leaves the command ready for neither direction, so the second U and
// the last R are refused before their hooks, and the counts stay at one redo and one undo.
INSTANTIATE_TEST_SUITE_P(
    Command, CommandStateTable,
    ::testing::Values(
        StateCase{"New", kWorks, "", {}, 0, 0, true, false},
        StateCase{"NewRefusesUndo", kWorks, "U", {false}, 0, 0, true, false},
        StateCase{"AfterRedo", kWorks, "R", {true}, 1, 0, false, true},
        StateCase{"SecondRedoRefused", kWorks, "RR", {true, false}, 1, 0, false, true},
        StateCase{"AfterUndo", kWorks, "RU", {true, true}, 1, 1, true, false},
        StateCase{"SecondUndoRefused", kWorks, "RUU", {true, true, false}, 1, 1, true, false},
        StateCase{"RedoAfterUndo", kWorks, "RUR", {true, true, true}, 2, 1, false, true},
        StateCase{"FalseRedoHook", kRedoFails, "RRU", {false, false, false}, 1, 0, false, false},
        StateCase{
            "FalseUndoHook", kUndoFails, "RUUR", {true, false, false, false}, 1, 1, false, false},
        StateCase{"ExecuteWithNullMapIsRedo", kWorks, "E", {true}, 1, 0, false, true},
        StateCase{"ExecuteThenUndo", kWorks, "EU", {true, true}, 1, 1, true, false},
        StateCase{"ExecuteTwiceIsRedoTwice", kWorks, "EE", {true, false}, 1, 0, false, true},
        StateCase{"ExecuteWithFalseHook", kRedoFails, "EU", {false, false}, 1, 0, false, false}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// RunRedoCommand: what the work throws becomes false and one ERROR line.

class WorkCommand : public ScriptedCommand {
public:
    // None falls back on the base class's own RunRedo, True succeeds, and the other three each
    // throw a different kind of exception.
    enum class Work { None, True, StdException, FdoException, Other };
    explicit WorkCommand(Work work) : ScriptedCommand("work", nullptr), m_work(work) {}
    // Goes straight to the guarded runner instead of through Redo, so the tests see the handling
    // of results and exceptions apart from the ready state.
    bool Run() { return RunRedoCommand(); }
    bool RunAsync(int mode) { return RunRedoCommandAsync(mode); }
    // The thread the work last ran on.
    QThread* workThread() const { return m_workThread.load(); }

protected:
    bool RunRedo() override {
        // Stored before the switch so that the thread is known even when the work throws.
        m_workThread = QThread::currentThread();
        switch (m_work) {
        case Work::None:
            return ScriptedCommand::RunRedo();
        case Work::True:
            return true;
        case Work::StdException:
            throw std::runtime_error("disk full");
        case Work::FdoException:
            // Create returns a pointer in FDO, so a pointer is thrown. A handler for
            // std::exception does not match it.
            throw FdoException::Create(L"no such table");
        case Work::Other:
            // An int matches neither the standard nor the FDO exception type, so it can only end
            // in a catch-all handler.
            throw 42;
        }
        // Not reached for the five enumerators, as each case above returns or throws; it gives the
        // function a value on the path after the switch.
        return false;
    }

private:
    Work m_work;
    // Atomic because the asynchronous run writes it on a pool thread and the test reads it on the
    // waiting one. It stays null until the work has started.
    std::atomic<QThread*> m_workThread{nullptr};
};

struct RunRedoCase {
    const char* name;
    WorkCommand::Work work;
    bool result;
    // The exact ERROR lines in order. An empty list also asserts that nothing was logged at that
    // level.
    std::vector<std::string> errors;
};

class RunRedoCommandTable : public ::testing::TestWithParam<RunRedoCase> {};

TEST_P(RunRedoCommandTable, ResultAndErrorLines) {
    const RunRedoCase& c = GetParam();
    // The capture has to exist before the command runs, or the line would be missed.
    svtest::LogCapture log;
    WorkCommand command(c.work);
    EXPECT_EQ(command.Run(), c.result);
    EXPECT_EQ(log.errors(), c.errors);
    // The work alone never moves the state.
    EXPECT_TRUE(command.ReadyToRedo());
}

// The same work on the Qt global thread pool, the GUI thread waiting in each kind of wait.
TEST_P(RunRedoCommandTable, AsyncRunsOnThePoolWithTheSameOutcome) {
    const RunRedoCase& c = GetParam();
    fwtest::RunIsolated([&] {
        fwtest::App();
        // Each wait mode gets a fresh log and a fresh command, so an error line from one mode is
        // not counted in the next.
        for (int mode : {0, 1, 16}) {
            SCOPED_TRACE(mode);
            svtest::LogCapture log;
            WorkCommand command(c.work);
            EXPECT_EQ(command.RunAsync(mode), c.result);
            EXPECT_EQ(log.errors(), c.errors);
            // Checked first because a null pointer also differs from the current thread: without
            // it, work that never ran would pass the next comparison.
            ASSERT_NE(command.workThread(), nullptr);
            EXPECT_NE(command.workThread(), QThread::currentThread());
            EXPECT_TRUE(command.ReadyToRedo());
        }
    });
}

// The prefix of the line tells which kind of exception was caught. The first two kinds add their
// own message, such as "disk full"; a thrown int has none to add.
INSTANTIATE_TEST_SUITE_P(
    Command, RunRedoCommandTable,
    ::testing::Values(RunRedoCase{"NoWorkGivesFalse", WorkCommand::Work::None, false, {}},
                      RunRedoCase{"WorkResultIsPassedOn", WorkCommand::Work::True, true, {}},
                      RunRedoCase{"StandardException",
                                  WorkCommand::Work::StdException,
                                  false,
                                  {"exception during command execution: disk full"}},
                      RunRedoCase{"FdoException",
                                  WorkCommand::Work::FdoException,
                                  false,
                                  {"FDO exception during command execution: no such table"}},
                      RunRedoCase{"AnythingElse",
                                  WorkCommand::Work::Other,
                                  false,
                                  {"unknown exception during command execution detected"}}),
    [](const ::testing::TestParamInfo<RunRedoCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Groups.

class TestGroup : public orv::CommandGroup {
public:
    using orv::CommandGroup::Clear;
    using orv::CommandGroup::CommandGroup;
};

// ReadyToRedo is true although redoing an open group fails, as OpenGroupRefusesItsHooks shows.
// Being ready says that the call may be tried, not that it will succeed.
TEST(CommandGroup, NewGroupIsOpenEmptyAndReadyToRedo) {
    TestGroup group("move buildings");
    EXPECT_EQ(group.Name(), QString("CommandGroup"));
    EXPECT_EQ(group.Description(), QString("move buildings"));
    EXPECT_TRUE(group.ReadyToRedo());
    EXPECT_FALSE(group.ReadyToUndo());
    EXPECT_TRUE(group.IsEmpty());
    EXPECT_EQ(group.LastCommand(), nullptr);
}

// The journal belongs to the command offered, so its staying empty shows that none of that
// command's hooks ran either.
TEST(CommandGroup, EmptyGroupForwardsNothing) {
    TestGroup group("g");
    Journal journal;
    group.SetUndoFocus(true);
    EXPECT_FALSE(group.SubsumeCommand(std::make_shared<ScriptedCommand>("x", &journal)));
    EXPECT_TRUE(journal.empty());
}

// Only b is scripted to subsume, and the journal holds nothing but b's lines. The true result
// therefore comes from the last command, with a not being asked.
TEST(CommandGroup, FocusAndSubsumeGoToTheLastCommand) {
    Journal journal;
    TestGroup group("g");
    group.IncorporateCommand(std::make_shared<ScriptedCommand>("a", &journal));
    CommandScript subsumes;
    subsumes.subsumes = true;
    group.IncorporateCommand(std::make_shared<ScriptedCommand>("b", &journal, subsumes));
    group.SetUndoFocus(true);
    group.SetUndoFocus(false);
    EXPECT_TRUE(group.SubsumeCommand(std::make_shared<ScriptedCommand>("x", &journal)));
    EXPECT_EQ(journal, (Journal{"b focus+", "b focus-", "b subsume x"}));
}

TEST(CommandGroup, OpenGroupRefusesItsHooks) {
    Journal journal;
    TestGroup group("g");
    group.IncorporateCommand(std::make_shared<ScriptedCommand>("a", &journal));
    // The state allows the call, but the group fails it while still open. The empty journal below
    // shows that it fails before reaching a.
    EXPECT_FALSE(group.Redo());
    // A failed hook leaves the group unusable.
    EXPECT_FALSE(group.ReadyToRedo());
    EXPECT_FALSE(group.ReadyToUndo());
    EXPECT_TRUE(journal.empty());
}

// Closing moves the group from ready to redo to ready to undo without running a hook, because
// commands are expected to join already done. A second EndGroup returns false and leaves that
// state alone.
TEST(CommandGroup, EndGroupClosesOnceWithoutRedoing) {
    Journal journal;
    TestGroup group("g");
    auto a = std::make_shared<ScriptedCommand>("a", &journal);
    ASSERT_TRUE(group.IncorporateCommand(a));
    EXPECT_TRUE(group.EndGroup());
    EXPECT_TRUE(group.ReadyToUndo());
    EXPECT_FALSE(group.EndGroup());
    EXPECT_TRUE(group.ReadyToUndo());
    EXPECT_EQ(a->redoCalls, 0);
}

// A refusal must leave the list untouched: the group stays empty after the null pointer, and a is
// still the last command after b is turned away.
TEST(CommandGroup, IncorporateRefusesEndedGroupAndEmptyPointer) {
    Journal journal;
    TestGroup group("g");
    auto a = std::make_shared<ScriptedCommand>("a", &journal);
    EXPECT_FALSE(group.IncorporateCommand(nullptr));
    EXPECT_TRUE(group.IsEmpty());
    ASSERT_TRUE(group.IncorporateCommand(a));
    group.EndGroup();
    EXPECT_FALSE(group.IncorporateCommand(std::make_shared<ScriptedCommand>("b", &journal)));
    EXPECT_EQ(group.LastCommand(), a);
}

// With no commands there is nothing that could fail, so both directions succeed and the state
// flips as it does for a filled group.
TEST(CommandGroup, EndedEmptyGroupUndoesAndRedoes) {
    TestGroup group("g");
    group.EndGroup();
    EXPECT_TRUE(group.Undo());
    EXPECT_TRUE(group.ReadyToRedo());
    EXPECT_TRUE(group.Redo());
    EXPECT_TRUE(group.ReadyToUndo());
}

TEST(CommandGroup, ClearDropsEveryCommand) {
    Journal journal;
    TestGroup group("g");
    group.IncorporateCommand(std::make_shared<ScriptedCommand>("a", &journal));
    group.Clear();
    EXPECT_TRUE(group.IsEmpty());
}

// A group of three commands a, b, c that ran as they joined; one of them fails its undo or its
// redo.
struct ThreeCase {
    const char* name;
    int failing;         // 0 a, 1 b, 2 c; -1 none
    bool failRedo;       // the group is undone first and then redone
    Journal journal;     // hook calls of the group's last undo or redo
    std::string warning; // empty: none
    bool readyToRedo;
    bool readyToUndo;
};

class CommandGroupOfThree : public ::testing::TestWithParam<ThreeCase> {};

// The set-up runs entirely with succeeding commands; the failure is scripted in only afterwards.
// Only the last undo or redo of the group is then judged.
TEST_P(CommandGroupOfThree, StopsAtTheFailingCommand) {
    const ThreeCase& c = GetParam();
    Journal journal;
    TestGroup group("three");
    std::vector<std::shared_ptr<ScriptedCommand>> commands;
    for (const char* name : {"a", "b", "c"}) {
        commands.push_back(std::make_shared<ScriptedCommand>(name, &journal));
        // A command joins its group already done.
        ASSERT_TRUE(commands.back()->Redo());
        ASSERT_TRUE(group.IncorporateCommand(commands.back()));
    }
    ASSERT_TRUE(group.EndGroup());
    // A redo needs an undone group, so these cases undo it first, while every command still works.
    if (c.failRedo) {
        ASSERT_TRUE(group.Undo());
    }
    if (c.failing >= 0) {
        CommandScript script;
        (c.failRedo ? script.redoResult : script.undoResult) = false;
        // Swapped in this late because a failing undo script present earlier could spoil the
        // set-up, and a failing redo script would break the first Redo of the command itself.
        commands[static_cast<size_t>(c.failing)]->SetScript(script);
    }
    // Drops the lines of the set-up, so the journal holds just the call under test.
    journal.clear();
    DebugCapture debug;
    const bool result = c.failRedo ? group.Redo() : group.Undo();
    EXPECT_EQ(result, c.failing < 0);
    EXPECT_EQ(journal, c.journal);
    // No warning means no line at all, which differs from a list with one empty string.
    const std::vector<std::string> expected =
        c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
    EXPECT_EQ(debug.lines(), expected);
    EXPECT_EQ(group.ReadyToRedo(), c.readyToRedo);
    EXPECT_EQ(group.ReadyToUndo(), c.readyToUndo);
}

// In SecondFailsRedo, index 1 is b: a redoes, b runs its hook and returns false, and c is not
// reached. The warning names b, no "a undo" follows, so a is not rolled back, and the group ends
// up ready for neither direction.
INSTANTIATE_TEST_SUITE_P(
    CommandGroup, CommandGroupOfThree,
    ::testing::Values(
        ThreeCase{"AllUndo", -1, false, {"c undo", "b undo", "a undo"}, "", true, false},
        ThreeCase{"AllRedo", -1, true, {"a redo", "b redo", "c redo"}, "", false, true},
        ThreeCase{"SecondFailsRedo",
                  1,
                  true,
                  {"a redo", "b redo"},
                  "Warning: CommandGroup::OnRedo() : Command returned FALSE from Redo(): b",
                  false,
                  false},
        ThreeCase{"SecondFailsUndo",
                  1,
                  false,
                  {"c undo", "b undo"},
                  "Warning: CommandGroup::OnUndo() : Command returned FALSE from Undo(): b",
                  false,
                  false},
        ThreeCase{"FirstFailsUndo",
                  0,
                  false,
                  {"c undo", "b undo", "a undo"},
                  "Warning: CommandGroup::OnUndo() : Command returned FALSE from Undo(): a",
                  false,
                  false}),
    [](const ::testing::TestParamInfo<ThreeCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace command_model_test
