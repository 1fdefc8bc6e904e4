/*
 * Plays scripts of execute, undo, redo and group operations on a real command manager and compares
 * everything observable after each step: both lists, the descriptions, what can be undone or
 * redone, the hook calls and the debug lines. The scripts are table rows that one parameterised
 * test interprets, creating the commands they name as it goes. All commands of a script write to
 * one journal, which is emptied before each step, so a row lists just its own calls. Steps build
 * on the state left by earlier ones, so their order matters and one mismatch can cause others
 * further down. Two separate tests cover calls made from inside an undo and the execution of a
 * null command.
 */
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandFakes.h"
#include "Commands/CommandManagerImpl.h"
#include "svframework/Commands/CommandManager.h"

namespace command_manager_test {

namespace {

using fwtest::CommandScript;
using fwtest::DebugCapture;
using fwtest::Journal;
using fwtest::ScriptedCommand;
using Lines = std::vector<std::string>;

// One step of a manager script and everything that must hold after it. Operations:
// "exec X" (command X, made on first use with the description "do X"), "undo", "redo",
// "undo-to D" / "redo-to D" (the entry described D, or "stray": a command in no list),
// "begin D", "end", "clear".
struct Step {
    // The first word is the operation and the rest of the text its argument, so descriptions with
    // blanks need no quoting: "undo-to do a" means the entry "do a".
    std::string op;
    // Also false when the operation throws, because the result is preset to false and the
    // assignment is then not reached.
    bool result;
    Lines undoList; // descriptions, oldest first
    Lines redoList; // descriptions, next to redo first
    // Not the same as having entries. While a group is open both flags are false although the undo
    // list is filled: after "begin G" it holds "do a" and "G", and an undo is refused.
    bool canUndo;
    bool canRedo;
    // While a group is open this names the newest entry inside the innermost open group and not
    // the end of undoList. After "begin G" it is empty, after "exec b" it is "do b", and once a
    // nested group H has been closed it is "H". Closing G makes it "G".
    std::string undoDescription;
    std::string redoDescription;
    // Compared in order. An entry is the command's name followed by the hook, such as "b focus-"
    // when b loses the undo focus.
    Journal journal; // hook calls made by this step
    Lines debug;     // Qt debug lines written by this step
    // The what() text of an exception that leaves the manager. It defaults to empty, so the rows
    // that expect none leave it out.
    std::string thrown = {};
};

// One scenario, run from its first step to its last on a manager of its own.
struct Script {
    // Also becomes the test's name, so it has to be unique in the table and made of characters
    // GoogleTest accepts in a name, without blanks or hyphens.
    const char* name;
    // Keyed by the name used after "exec". A command that is not listed gets the default script,
    // which succeeds in everything, can be undone and subsumes nothing.
    std::map<std::string, CommandScript> commands; // scripts other than the default
    std::vector<Step> steps;
};

// Keeps the order of the deque, so the expected lists in the table also pin down which end is the
// front.
Lines Descriptions(const std::deque<std::shared_ptr<orv::Command>>& list) {
    Lines out;
    for (const auto& entry : list)
        out.push_back(entry->Description().toStdString());
    return out;
}

// Undo and redo to a target need the entry held in the list, which is a group around the command
// and not the command itself. That is why the tests fetch it by description, and why the manager's
// message for such an entry says "CommandGroup". The first match is returned, or null if there is
// none.
std::shared_ptr<orv::Command> Find(const std::deque<std::shared_ptr<orv::Command>>& list,
                                   const std::string& description) {
    for (const auto& entry : list)
        if (entry->Description().toStdString() == description)
            return entry;
    return nullptr;
}

// GoogleTest finds this function through the namespace of Script and uses it to print the
// parameter. Without it the struct would be dumped as raw bytes.
void PrintTo(const Script& script, std::ostream* out) {
    *out << script.name;
}

class CommandManagerScript : public ::testing::TestWithParam<Script> {};

TEST_P(CommandManagerScript, ListsDescriptionsAndFocusAfterEveryStep) {
    const Script& script = GetParam();
    const std::shared_ptr<orv::CommandManager> manager = orv::CommandManager::Factory();
    // The operations go through the interface, and the implementation class is used just to read
    // the two lists. If the factory returned another class, the assertion below would end the
    // test.
    const auto* impl = dynamic_cast<const orv::CommandManagerImpl*>(manager.get());
    ASSERT_NE(impl, nullptr);
    Journal journal;
    // Lives as long as the script, so naming a command again uses the same object with its call
    // counters. RedoOnlyOnce() depends on those counters.
    std::map<std::string, std::shared_ptr<ScriptedCommand>> commands;
    const auto stray = std::make_shared<ScriptedCommand>("stray", &journal);
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        // Adds the step's number, counted from 1, and its text to each failure below, since all
        // steps share the same assertions.
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.op);
        std::istringstream words(step.op);
        std::string verb, argument;
        words >> verb;
        // Skips the blanks after the verb and takes the rest of the line, inner blanks included.
        // For a bare "undo" nothing is left and the argument stays empty.
        std::getline(words >> std::ws, argument);
        journal.clear();
        // Made anew in each pass, which empties the captured lines, and destroyed at the end of
        // the pass, which puts the previous message handler back. The lines must therefore be
        // compared before the loop body ends.
        DebugCapture debug;
        bool result = false;
        std::string thrown;
        try {
            if (verb == "exec") {
                // The map inserts a null pointer for a new name, and the reference lets the block
                // below fill it in place.
                auto& command = commands[argument];
                if (!command) {
                    auto found = script.commands.find(argument);
                    command = std::make_shared<ScriptedCommand>(
                        argument, &journal,
                        found == script.commands.end() ? CommandScript{} : found->second);
                }
                result = manager->Execute(command, nullptr);
            } else if (verb == "undo") {
                result = manager->Undo();
            } else if (verb == "redo") {
                result = manager->Redo();
            } else if (verb == "undo-to") {
                // The undo list is searched first and then the redo list, so a script can also
                // pass an entry that has already been undone. "undo-to do c" does this while c
                // waits on the redo list, and the manager must refuse it and change nothing.
                auto target = argument == "stray" ? stray : Find(impl->UndoList(), argument);
                if (!target)
                    target = Find(impl->RedoList(), argument);
                // Ends the whole script if a row names an entry that is in neither list, so that a
                // mistyped description does not reach the manager as a null target.
                ASSERT_NE(target, nullptr);
                result = manager->Undo(target);
            } else if (verb == "redo-to") {
                auto target = argument == "stray" ? stray : Find(impl->RedoList(), argument);
                if (!target)
                    target = Find(impl->UndoList(), argument);
                ASSERT_NE(target, nullptr);
                result = manager->Redo(target);
            } else if (verb == "begin") {
                result = manager->BeginGroup(QString::fromStdString(argument));
            } else if (verb == "end") {
                result = manager->EndGroup();
            } else if (verb == "clear") {
                // Clear() reports no result, so the step counts as true and its rows say so.
                manager->Clear();
                result = true;
            } else {
                FAIL() << "unknown step";
            }
        } catch (const std::exception& e) {
            // Just standard exceptions are caught. The wide string thrown by one script's OnUndo
            // has to be dealt with inside the manager, since nothing here would stop it.
            thrown = e.what();
        }
        // None of the checks from here on is fatal, so a failing step lists all its differences
        // and the script continues.
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(thrown, step.thrown);
        EXPECT_EQ(Descriptions(impl->UndoList()), step.undoList);
        EXPECT_EQ(Descriptions(impl->RedoList()), step.redoList);
        EXPECT_EQ(manager->CanUndo(), step.canUndo);
        EXPECT_EQ(manager->CanRedo(), step.canRedo);
        // Follows from the two flags and not from the lists, so a manager with an open group
        // counts as empty even though its undo list has entries.
        EXPECT_EQ(manager->IsEmpty(), !step.canUndo && !step.canRedo);
        // Holds after failed and throwing steps as well. A busy state left behind would make the
        // manager refuse the commands that follow.
        EXPECT_FALSE(manager->IsBusy());
        EXPECT_EQ(manager->UndoDescription().toStdString(), step.undoDescription);
        EXPECT_EQ(manager->RedoDescription().toStdString(), step.redoDescription);
        EXPECT_EQ(journal, step.journal);
        EXPECT_EQ(debug.lines(), step.debug);
    }
}

// OnUndo runs and returns false. The manager then drops both lists, unlike after a throw, which
// leaves them as they were.
CommandScript UndoFails() {
    CommandScript script;
    script.undoResult = false;
    return script;
}
// The exception is turned into a debug line and a false result. The entry stays in the undo list,
// but the journal shows that its focus was taken away and not given back.
CommandScript UndoThrows() {
    CommandScript script;
    script.undoThrows = true;
    return script;
}
// Covers a thrown value that is not a std::exception. The outcome must match UndoThrows(), with
// the text of the wide string in the debug line.
CommandScript UndoThrowsWide() {
    CommandScript script;
    script.undoThrowsWide = true;
    return script;
}
// Executing a command already calls OnRedo, which uses up the one success. The first real redo is
// the second call and fails.
CommandScript RedoOnlyOnce() {
    CommandScript script;
    script.redoOnlyOnce = true;
    return script;
}
// Execution goes through OnRedo, so a false result there makes Execute() itself fail. The journal
// still shows "f redo", because the hook did run.
CommandScript ExecuteFails() {
    CommandScript script;
    script.redoResult = false;
    return script;
}
// Throws before the base class gets to OnRedo, so the journal has "t execute-throws" and no redo.
// Unlike an exception during undo, this one reaches the caller once the group has been rolled
// back.
CommandScript ExecuteThrows() {
    CommandScript script;
    script.executeThrows = true;
    return script;
}
// The command runs, but its entry holds nothing to reverse. Undo and redo both succeed and move
// the entry between the lists without calling a hook.
CommandScript NotUndoable() {
    CommandScript script;
    script.undoable = false;
    return script;
}
// Given to the earlier command, which is offered the next one and accepts it. The hooks of b do
// not run and the focus stays with a, yet the undo list still gains an entry "do b".
CommandScript Subsumes() {
    CommandScript script;
    script.subsumes = true;
    return script;
}

// A failed undo is reported twice, first by the group about the command inside it, which is this
// line, and then by the manager about the group.
const char* const kFailedA =
    "Warning: CommandGroup::OnUndo() : Command returned FALSE from Undo(): a";

// Each row gives the fields of Step in order, ending with the journal, the debug lines and, if
// needed, the exception text. With a and b executed, "undo" leaves "do a" to undo and "do b" to
// redo, and its journal reads "b focus-", "b undo", "a focus+": the focus leaves before the undo
// and then goes to the new last entry. A redo runs the command first and moves the focus
// afterwards. A group is undone backwards and redone forwards. The function at the end names each
// test after its script.
INSTANTIATE_TEST_SUITE_P(
    CommandManager, CommandManagerScript,
    ::testing::Values(
        Script{"NewManagerRefuses",
               {},
               {
                   {"undo", false, {}, {}, false, false, "", "", {}, {}},
                   {"redo", false, {}, {}, false, false, "", "", {}, {}},
                   {"end", false, {}, {}, false, false, "", "", {}, {}},
               }},
        Script{
            "ExecuteUndoRedo",
            {},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec b",
                 true,
                 {"do a", "do b"},
                 {},
                 true,
                 false,
                 "do b",
                 "",
                 {"b redo", "a focus-", "b focus+"},
                 {}},
                {"undo",
                 true,
                 {"do a"},
                 {"do b"},
                 true,
                 true,
                 "do a",
                 "do b",
                 {"b focus-", "b undo", "a focus+"},
                 {}},
                {"redo",
                 true,
                 {"do a", "do b"},
                 {},
                 true,
                 false,
                 "do b",
                 "",
                 {"b redo", "a focus-", "b focus+"},
                 {}},
                {"undo",
                 true,
                 {"do a"},
                 {"do b"},
                 true,
                 true,
                 "do a",
                 "do b",
                 {"b focus-", "b undo", "a focus+"},
                 {}},
                {"undo",
                 true,
                 {},
                 {"do a", "do b"},
                 false,
                 true,
                 "",
                 "do a",
                 {"a focus-", "a undo"},
                 {}},
                // A new command throws the undone entries away.
                {"exec c", true, {"do c"}, {}, true, false, "do c", "", {"c redo", "c focus+"}, {}},
                {"clear", true, {}, {}, false, false, "", "", {"c focus-"}, {}},
            }},
        Script{
            "ExplicitAndNestedGroups",
            {},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"begin G", true, {"do a", "G"}, {}, false, false, "", "", {}, {}},
                {"undo", false, {"do a", "G"}, {}, false, false, "", "", {}, {}},
                {"exec b",
                 true,
                 {"do a", "G"},
                 {},
                 false,
                 false,
                 "do b",
                 "",
                 {"b redo", "b focus+"},
                 {}},
                {"begin H", true, {"do a", "G"}, {}, false, false, "", "", {}, {}},
                {"exec c",
                 true,
                 {"do a", "G"},
                 {},
                 false,
                 false,
                 "do c",
                 "",
                 {"c redo", "c focus+"},
                 {}},
                {"end", true, {"do a", "G"}, {}, false, false, "H", "", {}, {}},
                {"end", true, {"do a", "G"}, {}, true, false, "G", "", {}, {}},
                {"end", false, {"do a", "G"}, {}, true, false, "G", "", {}, {}},
                {"undo",
                 true,
                 {"do a"},
                 {"G"},
                 true,
                 true,
                 "do a",
                 "G",
                 {"c focus-", "c undo", "b undo", "a focus+"},
                 {}},
                {"redo",
                 true,
                 {"do a", "G"},
                 {},
                 true,
                 false,
                 "G",
                 "",
                 {"b redo", "c redo", "a focus-", "c focus+"},
                 {}},
            }},
        Script{
            "UndoAndRedoToTarget",
            {},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec b",
                 true,
                 {"do a", "do b"},
                 {},
                 true,
                 false,
                 "do b",
                 "",
                 {"b redo", "a focus-", "b focus+"},
                 {}},
                {"exec c",
                 true,
                 {"do a", "do b", "do c"},
                 {},
                 true,
                 false,
                 "do c",
                 "",
                 {"c redo", "b focus-", "c focus+"},
                 {}},
                {"undo-to do a",
                 true,
                 {},
                 {"do a", "do b", "do c"},
                 false,
                 true,
                 "",
                 "do a",
                 {"c focus-", "c undo", "b focus+", "b focus-", "b undo", "a focus+", "a focus-",
                  "a undo"},
                 {}},
                {"redo-to do b",
                 true,
                 {"do a", "do b"},
                 {"do c"},
                 true,
                 true,
                 "do b",
                 "do c",
                 {"a redo", "a focus+", "b redo", "a focus-", "b focus+"},
                 {}},
                {"undo-to stray",
                 false,
                 {"do a", "do b"},
                 {"do c"},
                 true,
                 true,
                 "do b",
                 "do c",
                 {},
                 {"Warning: CommandManager::Undo() : Failed to find command : stray"}},
                {"undo-to do c",
                 false,
                 {"do a", "do b"},
                 {"do c"},
                 true,
                 true,
                 "do b",
                 "do c",
                 {},
                 {"Warning: CommandManager::Undo() : Failed to find command : CommandGroup"}},
                {"redo-to stray",
                 false,
                 {"do a", "do b"},
                 {"do c"},
                 true,
                 true,
                 "do b",
                 "do c",
                 {},
                 {"Warning: CommandManager::Redo() : Failed to find command: stray"}},
            }},
        Script{
            "UndoThatFailsClearsBothLists",
            {{"a", UndoFails()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec b",
                 true,
                 {"do a", "do b"},
                 {},
                 true,
                 false,
                 "do b",
                 "",
                 {"b redo", "a focus-", "b focus+"},
                 {}},
                {"undo",
                 true,
                 {"do a"},
                 {"do b"},
                 true,
                 true,
                 "do a",
                 "do b",
                 {"b focus-", "b undo", "a focus+"},
                 {}},
                {"undo",
                 false,
                 {},
                 {},
                 false,
                 false,
                 "",
                 "",
                 {"a focus-", "a undo", "a focus-"},
                 {kFailedA, "ERROR: CommandManager::Undo exception: Command returned FALSE from "
                            "Undo(): CommandGroup"}},
                // The busy depth is back: the manager takes commands again.
                {"exec c", true, {"do c"}, {}, true, false, "do c", "", {"c redo", "c focus+"}, {}},
            }},
        Script{
            "UndoThatThrowsKeepsTheHistory",
            {{"a", UndoThrows()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"undo",
                 false,
                 {"do a"},
                 {},
                 true,
                 false,
                 "do a",
                 "",
                 {"a focus-", "a undo"},
                 {"ERROR: CommandManager::Undo exception: undo broke"}},
            }},
        Script{
            "UndoThatThrowsAWideStringKeepsTheHistory",
            {{"a", UndoThrowsWide()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"undo",
                 false,
                 {"do a"},
                 {},
                 true,
                 false,
                 "do a",
                 "",
                 {"a focus-", "a undo"},
                 {"ERROR: CommandManager::Undo exception: undo broke wide"}},
            }},
        Script{
            "RedoThatFailsClearsBothLists",
            {{"b", RedoOnlyOnce()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec b",
                 true,
                 {"do a", "do b"},
                 {},
                 true,
                 false,
                 "do b",
                 "",
                 {"b redo", "a focus-", "b focus+"},
                 {}},
                {"undo-to do a",
                 true,
                 {},
                 {"do a", "do b"},
                 false,
                 true,
                 "",
                 "do a",
                 {"b focus-", "b undo", "a focus+", "a focus-", "a undo"},
                 {}},
                {"redo-to do b",
                 false,
                 {},
                 {},
                 false,
                 false,
                 "",
                 "",
                 {"a redo", "a focus+", "b redo", "a focus-"},
                 {"Warning: CommandGroup::OnRedo() : Command returned FALSE from Redo(): b",
                  "ERROR: CommandManager::Redo exception: Command returned FALSE from "
                  "Redo(): CommandGroup"}},
                {"exec c", true, {"do c"}, {}, true, false, "do c", "", {"c redo", "c focus+"}, {}},
            }},
        Script{
            "NotUndoableLeavesAnEmptyEntry",
            {{"n", NotUndoable()}},
            {
                {"exec n", true, {"do n"}, {}, true, false, "do n", "", {"n redo", "n focus+"}, {}},
                {"undo", true, {}, {"do n"}, false, true, "", "do n", {}, {}},
                {"redo", true, {"do n"}, {}, true, false, "do n", "", {}, {}},
            }},
        Script{
            "SubsumedCommandIsNeitherExecutedNorRecorded",
            {{"a", Subsumes()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec b",
                 true,
                 {"do a", "do b"},
                 {},
                 true,
                 false,
                 "do b",
                 "",
                 {"a subsume b"},
                 {}},
            }},
        // A command that fails leaves the history as it was before it.
        Script{
            "FalseExecuteRollsTheImplicitGroupBack",
            {{"f", ExecuteFails()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec f",
                 false,
                 {"do a"},
                 {},
                 true,
                 false,
                 "do a",
                 "",
                 {"f redo", "a focus+"},
                 {"CommandManager::Execute(f) : FAILED"}},
                {"undo", true, {}, {"do a"}, false, true, "", "do a", {"a focus-", "a undo"}, {}},
            }},
        Script{
            "ThrowingExecuteRollsTheImplicitGroupBackAndRethrows",
            {{"t", ExecuteThrows()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"exec t",
                 false,
                 {"do a"},
                 {},
                 true,
                 false,
                 "do a",
                 "",
                 {"t execute-throws", "a focus+"},
                 {},
                 "execute broke"},
                // Later commands get groups of their own.
                {"exec c",
                 true,
                 {"do a", "do c"},
                 {},
                 true,
                 false,
                 "do c",
                 "",
                 {"c redo", "a focus-", "c focus+"},
                 {}},
                {"undo",
                 true,
                 {"do a"},
                 {"do c"},
                 true,
                 true,
                 "do a",
                 "do c",
                 {"c focus-", "c undo", "a focus+"},
                 {}},
            }},
        Script{
            "FailingExecuteInsideAnExplicitGroupRollsItBack",
            {{"f", ExecuteFails()}},
            {
                {"exec a", true, {"do a"}, {}, true, false, "do a", "", {"a redo", "a focus+"}, {}},
                {"begin G", true, {"do a", "G"}, {}, false, false, "", "", {}, {}},
                {"exec b",
                 true,
                 {"do a", "G"},
                 {},
                 false,
                 false,
                 "do b",
                 "",
                 {"b redo", "b focus+"},
                 {}},
                {"exec f",
                 false,
                 {"do a"},
                 {},
                 true,
                 false,
                 "do a",
                 "",
                 {"f redo", "b undo", "a focus+"},
                 {"CommandManager::Execute(f) : FAILED"}},
                {"end", false, {"do a"}, {}, true, false, "do a", "", {}, {}},
            }}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// Calls the manager from inside a command's OnUndo, which the scripts cannot express because their
// steps run one after another.
TEST(CommandManager, RefusesEveryChangeWhileUndoing) {
    const std::shared_ptr<orv::CommandManager> manager = orv::CommandManager::Factory();
    Journal journal;
    auto a = std::make_shared<ScriptedCommand>("a", &journal);
    auto inner = std::make_shared<ScriptedCommand>("inner", &journal);
    ASSERT_TRUE(manager->Execute(a, nullptr));
    // Starts with every field false. If the hook did not run, the check that busy is true would
    // fail, so the expected refusals cannot pass by default.
    struct Seen {
        bool busy, execute, begin, end, canUndo, undo;
    } seen{};
    a->onUndo = [&] {
        // Values in a braced list are evaluated from left to right, so the calls are made in the
        // order written. The nested Undo() comes last and must return false instead of entering
        // this hook again.
        seen = {manager->IsBusy(),        manager->Execute(inner, nullptr),
                manager->BeginGroup("x"), manager->EndGroup(),
                manager->CanUndo(),       manager->Undo()};
    };
    // The refused calls must not disturb the undo they were made from, which still succeeds.
    EXPECT_TRUE(manager->Undo());
    EXPECT_TRUE(seen.busy);
    EXPECT_FALSE(seen.execute);
    EXPECT_FALSE(seen.begin);
    EXPECT_FALSE(seen.end);
    EXPECT_FALSE(seen.canUndo);
    EXPECT_FALSE(seen.undo);
    // Shows that the command was turned away before its hook ran, and not executed and then
    // reported as failed.
    EXPECT_EQ(inner->redoCalls, 0);
    EXPECT_FALSE(manager->IsBusy());
    // The undone command has reached the redo list, so the outer undo was completed in the normal
    // way.
    EXPECT_TRUE(manager->CanRedo());
}

TEST(CommandManager, ExecuteRefusesAnEmptyCommand) {
    const std::shared_ptr<orv::CommandManager> manager = orv::CommandManager::Factory();
    // A null command gives false and no exception, and the next check shows that it leaves nothing
    // behind to undo or redo.
    EXPECT_FALSE(manager->Execute(nullptr, nullptr));
    EXPECT_TRUE(manager->IsEmpty());
}

} // namespace

} // namespace command_manager_test
