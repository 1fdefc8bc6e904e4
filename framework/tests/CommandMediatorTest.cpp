// The command factory and the command-action mediator: which targets a request reaches, when a
// command is posted instead, and which registrations the mediator keeps.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include "CommandFakes.h"
#include "CommandTargets.h"
#include "svframework/CommandEvent.h"
#include "svframework/Commands/CommandAction.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Commands/CommandFactory.h"
#include "svframework/Commands/CommandRegistrar.h"

namespace {

using fwtest::Claims;
using fwtest::Journal;
using fwtest::RunIsolated;
using orv::CommandActionMediator;
using orv::CommandFactory;

// Dereferences the singleton without a null check. Its registrations outlive a test body, which is
// why most tests below finish with UnregisterAllActions.
CommandActionMediator& Mediator() {
    return *CommandActionMediator::Instance();
}

// Registers a command whose execution writes "<name> executed" and the parameter count.
void RegisterJournalled(const QString& name, Journal* journal) {
    // The lambda copies the name but keeps only the raw journal pointer, and the factory holds the
    // lambda until the name is unregistered or registered again. The journal therefore has to be
    // alive whenever such a command is created or executed, including a posted one that runs later
    // than the request.
    CommandFactory::Instance()->RegisterCommand(name, [name, journal]() -> orv::Command* {
        // Inherits the base constructors unchanged, so the journal cannot be passed through them
        // and is set as a separate step after construction.
        struct Journalled : fwtest::ScriptedCommand {
            using ScriptedCommand::ScriptedCommand;
            Journal* out = nullptr;
            bool Execute(orv::CommandParameters* parameters) override {
                // The entry is written before the base class runs. A null parameter pointer is
                // recorded as -1, which keeps it apart from an empty parameter list: the "0
                // parameters" expected by the routing cases proves that a posted command receives
                // a real but empty list.
                out->push_back(m_name.toStdString() + " executed with " +
                               std::to_string(parameters ? parameters->size() : -1) +
                               " parameters");
                return ScriptedCommand::Execute(parameters);
            }
        };
        // The base gets a null journal, so the only journal that Execute above writes to is the
        // one in out.
        auto* command = new Journalled(name.toStdString(), nullptr);
        command->out = journal;
        return command;
    });
}

// ---------------------------------------------------------------------------------------------
// Routing of one request through the targets.

struct RouteCase {
    // Becomes the last part of the generated test name, so it has to be unique within the table
    // and made of characters gtest accepts there: letters, digits and underscores.
    const char* name;
    // Only 1 makes the mediator ask the targets in these cases; 0 and 7 both go straight to
    // posting.
    int routing;
    // "Test.Known" is the one id the test registers with the factory. An empty or unknown id can
    // still be claimed by a target, but it cannot be posted.
    const char* commandId;
    // Listed in the order in which the targets are asked, so the leftmost one that claims ends the
    // request.
    Claims view, document, window, app;
    // True sends the request through ExecuteCommandAction, false through UpdateCommandAction.
    bool execute;
    // What the mediator returns at once. For a posted command this is true before the command has
    // run.
    bool result;
    std::vector<std::string> journal; // requests, then executions of posted commands
};

// Adds no state of its own; each case builds its application, view and document inside the test
// body.
class MediatorRouting : public ::testing::TestWithParam<RouteCase> {};

// Sets up all four possible targets for every case and varies only their claims, the routing, the
// id and the kind of request. The expected journal therefore shows both who was asked and where
// the asking stopped.
TEST_P(MediatorRouting, AsksTargetsInOrderThenPosts) {
    const RouteCase& c = GetParam();
    RunIsolated([&] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        RegisterJournalled("Test.Known", &journal);
        fwtest::RecordingDocument document("document", &journal);
        fwtest::RecordingView view("view", &journal);
        // The document is reached through the active view, so both links are needed: document to
        // view here, and view to window on the next line.
        view.SetDocument(&document);
        started.window->SetActiveDocumentView(&view);
        view.claims = c.view;
        document.claims = c.document;
        started.window->claims = c.window;
        started.appClaims = c.app;
        QAction action(QStringLiteral("act"), nullptr);
        Mediator().RegisterAction(&action, QString::fromLatin1(c.commandId), false, c.routing);
        // Drops whatever setup and registration may have written, so that the comparison covers
        // the request alone.
        journal.clear();

        // The result is taken before posted events are delivered, so it reflects the mediator's
        // answer and not the outcome of the command.
        const bool result = c.execute ? Mediator().ExecuteCommandAction(&action)
                                      : Mediator().UpdateCommandAction(&action);
        EXPECT_EQ(result, c.result);
        // Delivers pending command events now, since no event loop runs here. Without this step
        // the posted cases would lack their "executed" entry, and the claimed cases could not show
        // that nothing was posted in addition.
        QCoreApplication::sendPostedEvents(&started.app, orv::CommandEvent::kType);
        EXPECT_EQ(journal, c.journal);
        EXPECT_EQ(action.text(), "act"); // the mediator itself never changes the action
        Mediator().UnregisterAllActions();
    });
}

// Claims has separate update and execute flags. With both off or both on, the same constant serves
// execute and update rows alike.
const Claims kNone{};
const Claims kAll{true, true};

// Columns follow the fields of RouteCase: name, routing, id, the four claims, execute, result,
// journal. In "DocumentAfterView" the view declines and the document claims, so the journal holds
// two entries and window and application are not asked. When nobody claims an execute request, a
// known id is posted and gives true, while an empty or unknown id gives false. An unclaimed update
// gives true whatever the id and posts nothing. The trailing lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Mediator, MediatorRouting,
    ::testing::Values(RouteCase{"ViewClaimsFirst",
                                1,
                                "Test.Known",
                                kAll,
                                kAll,
                                kAll,
                                kAll,
                                true,
                                true,
                                {"view execute act"}},
                      RouteCase{"DocumentAfterView",
                                1,
                                "Test.Known",
                                kNone,
                                kAll,
                                kAll,
                                kAll,
                                true,
                                true,
                                {"view execute act", "document execute act"}},
                      RouteCase{"MainWindowThird",
                                1,
                                "Test.Known",
                                kNone,
                                kNone,
                                kAll,
                                kAll,
                                true,
                                true,
                                {"view execute act", "document execute act", "window execute act"}},
                      RouteCase{"ApplicationLast",
                                1,
                                "Test.Known",
                                kNone,
                                kNone,
                                kNone,
                                kAll,
                                true,
                                true,
                                {"view execute act", "document execute act", "window execute act",
                                 "app execute act"}},
                      RouteCase{"UnclaimedKnownIdIsPostedWithoutParameters",
                                1,
                                "Test.Known",
                                kNone,
                                kNone,
                                kNone,
                                kNone,
                                true,
                                true,
                                {"view execute act", "document execute act", "window execute act",
                                 "app execute act", "Test.Known executed with 0 parameters"}},
                      RouteCase{"RoutingZeroAsksNoTarget",
                                0,
                                "Test.Known",
                                kAll,
                                kAll,
                                kAll,
                                kAll,
                                true,
                                true,
                                {"Test.Known executed with 0 parameters"}},
                      RouteCase{"OtherRoutingAsksNoTargetEither",
                                7,
                                "Test.Known",
                                kAll,
                                kAll,
                                kAll,
                                kAll,
                                true,
                                true,
                                {"Test.Known executed with 0 parameters"}},
                      RouteCase{"EmptyIdUnclaimedIsFalse",
                                1,
                                "",
                                kNone,
                                kNone,
                                kNone,
                                kNone,
                                true,
                                false,
                                {"view execute act", "document execute act", "window execute act",
                                 "app execute act"}},
                      RouteCase{"UnknownIdUnclaimedIsFalse",
                                1,
                                "Test.Unknown",
                                kNone,
                                kNone,
                                kNone,
                                kNone,
                                true,
                                false,
                                {"view execute act", "document execute act", "window execute act",
                                 "app execute act"}},
                      RouteCase{"UpdateClaimedByDocument",
                                1,
                                "Test.Known",
                                kNone,
                                kAll,
                                kAll,
                                kAll,
                                false,
                                true,
                                {"view update act", "document update act"}},
                      RouteCase{"UpdateUnclaimedIsTrueAndPostsNothing",
                                1,
                                "Test.Known",
                                kNone,
                                kNone,
                                kNone,
                                kNone,
                                false,
                                true,
                                {"view update act", "document update act", "window update act",
                                 "app update act"}},
                      RouteCase{"UpdateWithUnknownIdIsStillTrue",
                                1,
                                "Test.Unknown",
                                kNone,
                                kNone,
                                kNone,
                                kNone,
                                false,
                                true,
                                {"view update act", "document update act", "window update act",
                                 "app update act"}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// With no active view there is no document to reach either, so the chain shortens to window and
// application. The id is empty, so nothing can be posted after both decline and the answer is
// false.
TEST(Mediator, WithoutAnActiveViewTheWindowIsAskedFirst) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        QAction action(QStringLiteral("act"), nullptr);
        Mediator().RegisterAction(&action, QString(), false, 1);
        journal.clear();
        EXPECT_FALSE(Mediator().ExecuteCommandAction(&action));
        EXPECT_EQ(journal, (Journal{"window execute act", "app execute act"}));
        Mediator().UnregisterAllActions();
    });
}

TEST(Mediator, UnregisteredActionsAreAnsweredFalse) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        // The id is known to the factory on purpose: if a request for an unregistered action got
        // through, a command could really be posted and would show up in the journal.
        RegisterJournalled("Test.Known", &journal);
        QAction action(QStringLiteral("act"), nullptr);
        // A null action is answered like any unregistered one.
        EXPECT_FALSE(Mediator().IsRegistered(nullptr));
        EXPECT_FALSE(Mediator().IsRegistered(&action));
        EXPECT_FALSE(Mediator().UpdateCommandAction(&action));
        EXPECT_FALSE(Mediator().ExecuteCommandAction(&action));
        EXPECT_EQ(Mediator().CommandName(&action), QString());
        EXPECT_FALSE(Mediator().IsAutoUpdateStateEnabled(&action));
        // Unregistering keeps the connection, and a trigger is then answered as unregistered.
        Mediator().RegisterAction(&action, QStringLiteral("Test.Known"), true, 0);
        Mediator().UnregisterAction(&action);
        action.trigger();
        // With routing 0 and a known id, a trigger that still counted as registered would post the
        // command. Flushing the events before the check makes sure that such a command would be
        // seen.
        QCoreApplication::sendPostedEvents(&started.app, orv::CommandEvent::kType);
        EXPECT_TRUE(journal.empty());
    });
}

TEST(Mediator, TriggeringARegisteredActionExecutesItOnce) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        // The window claims execution, so each request ends there and leaves exactly one entry.
        // Two entries for the same action would mean that it ran twice.
        started.window->claims.execute = true;
        QAction plain(QStringLiteral("plain"), nullptr);
        Mediator().RegisterAction(&plain, QStringLiteral("Test.Any"), false, 1);
        // A command action forwards its trigger itself; registered as well, it must still
        // run only once.
        orv::CommandAction command(QStringLiteral("command"), nullptr, QStringLiteral("Test.Any"));
        Mediator().RegisterAction(&command, QStringLiteral("Test.Any"), false, 1);
        journal.clear();
        plain.trigger();
        command.trigger();
        // Two triggers, two entries. If the command action were executed both by its own
        // forwarding and by a connection made at registration, a third entry would follow.
        EXPECT_EQ(journal, (Journal{"window execute plain", "window execute command"}));
        Mediator().UnregisterAllActions();
    });
}

TEST(Mediator, CommandActionForwardsToTheMediator) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        orv::CommandAction action(QStringLiteral("command"), nullptr, QStringLiteral("Test.Any"));
        EXPECT_EQ(action.CommandName(), "Test.Any");
        // Not registered: both slots answer false and nobody is asked.
        EXPECT_FALSE(action.UpdateCommandAction());
        EXPECT_FALSE(action.ExecuteCommandAction());
        EXPECT_TRUE(journal.empty());
        Mediator().RegisterAction(&action, QStringLiteral("Test.Any"), false, 1);
        // Nobody claims the update, yet the answer is true, as in the unclaimed update rows of the
        // routing table.
        EXPECT_TRUE(action.UpdateCommandAction());
        // The journal was empty before the registration and is not cleared after it, so this also
        // shows that registering an action asks no target.
        EXPECT_EQ(journal, (Journal{"window update command", "app update command"}));
        Mediator().UnregisterAllActions();
    });
}

// ---------------------------------------------------------------------------------------------
// Registrations.

TEST(Mediator, SecondRegistrationKeepsTheFirstRecord) {
    // Registers one action three times with different settings and checks that the first record
    // survives unchanged, both when the id matches and when it does not.
    RunIsolated([] {
        fwtest::App();
        QAction action(QStringLiteral("act"), nullptr);
        fwtest::DebugCapture debug;
        Mediator().RegisterAction(&action, QStringLiteral("Test.First"), true, 1);
        // Same id: the call is silent, and its different auto-update flag and routing are ignored.
        Mediator().RegisterAction(&action, QStringLiteral("Test.First"), false, 0);
        EXPECT_TRUE(debug.lines().empty());
        // A different id is reported in the debug output, but the record is still not replaced.
        Mediator().RegisterAction(&action, QStringLiteral("Test.Second"), false, 0);
        EXPECT_EQ(debug.lines(),
                  (std::vector<std::string>{"Error: RegisterAction() : Action already registered "
                                            "but Command Ids do not match."}));
        EXPECT_EQ(Mediator().CommandName(&action), "Test.First");
        // Still true from the first call, although both later calls passed false.
        EXPECT_TRUE(Mediator().IsAutoUpdateStateEnabled(&action));
        EXPECT_EQ(Mediator().Actions(), QList<QAction*>{&action});
        // The setter does change the flag of an existing record, which registering again does not.
        Mediator().SetAutoUpdateStateEnabled(&action, false);
        EXPECT_FALSE(Mediator().IsAutoUpdateStateEnabled(&action));
        Mediator().UnregisterAllActions();
        EXPECT_TRUE(Mediator().Actions().isEmpty());
    });
}

TEST(Mediator, DestroyedActionIsForgotten) {
    RunIsolated([] {
        fwtest::App();
        // Allocated on the heap so that the test decides when it is destroyed, while the second
        // action stays alive and registered.
        auto* action = new QAction(QStringLiteral("act"), nullptr);
        QAction keep(QStringLiteral("keep"), nullptr);
        Mediator().RegisterAction(action, QStringLiteral("Test.A"), true, 1);
        Mediator().RegisterAction(&keep, QStringLiteral("Test.B"), true, 1);
        // Keeps the address as a lookup key for the check after the deletion.
        QAction* const old = action;
        delete action;
        EXPECT_FALSE(Mediator().IsRegistered(old));
        // Only the record of the destroyed action goes; the other one stays in place.
        EXPECT_EQ(Mediator().Actions(), QList<QAction*>{&keep});
        Mediator().UnregisterAllActions();
    });
}

TEST(Mediator, AutoUpdateAgainstForce) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        QAction automatic(QStringLiteral("auto"), nullptr);
        QAction manual(QStringLiteral("manual"), nullptr);
        // The two actions differ in both flag and routing. An update of the first leaves no entry
        // because routing 0 asks no target, while an update of the second is visible as window and
        // application entries.
        Mediator().RegisterAction(&automatic, QString(), true, 0);
        Mediator().RegisterAction(&manual, QString(), false, 1);
        journal.clear();
        // Without force only actions with auto-update enabled are refreshed. The manual action
        // would have left two entries, so the empty journal shows that it was skipped.
        Mediator().UpdateAllCommandActions(false);
        EXPECT_TRUE(journal.empty()); // routing 0 asks no target
        Mediator().SetAutoUpdateStateEnabled(&automatic, false);
        Mediator().SetAutoUpdateStateEnabled(&manual, true);
        // The flags are now swapped, so the action with routing 1 is the one refreshed and its
        // requests appear.
        Mediator().UpdateAllCommandActions(false);
        EXPECT_EQ(journal, (Journal{"window update manual", "app update manual"}));
        journal.clear();
        Mediator().RegisterAction(&automatic, QString(), true, 1); // kept as it was: routing 0
        Mediator().SetAutoUpdateStateEnabled(&manual, false);
        // Both flags are off by now, since the repeated registration did not turn the first one
        // back on. Force refreshes the manual action all the same. Had that registration replaced
        // the record, routing 1 would have added window and application entries for "auto".
        Mediator().UpdateAllCommandActions(true);
        EXPECT_EQ(journal, (Journal{"window update manual", "app update manual"}));
        Mediator().UnregisterAllActions();
    });
}

// A target that rebuilds the actions while an update pass runs: the pass goes on over the
// actions it started with and never asks about one that lost its registration.
TEST(Mediator, UpdatePassSkipsActionsUnregisteredOnTheWay) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        // Owned through pointers, so each action keeps its address while the vector shrinks, and
        // erasing an element destroys its action.
        std::vector<std::unique_ptr<QAction>> actions;
        for (const char* text : {"a", "b", "c", "d"}) {
            actions.emplace_back(new QAction(QString::fromLatin1(text), nullptr));
            Mediator().RegisterAction(actions.back().get(), QString(), false, 1);
        }
        int updates = 0;
        // Runs inside the update pass, while the window is being asked about one action. It
        // unregisters and then destroys the other three, and spares the one in use because the
        // request for it is still under way and goes on to the application.
        started.window->onUpdate = [&](QAction* asked) {
            ++updates;
            for (auto& action : actions) {
                if (action.get() != asked)
                    Mediator().UnregisterAction(action.get());
            }
            // The pass may still hold the addresses of the destroyed actions, so it has to check
            // that an action is registered before it uses it.
            actions.erase(std::remove_if(actions.begin(), actions.end(),
                                         [&](const std::unique_ptr<QAction>& action) {
                                             return action.get() != asked;
                                         }),
                          actions.end());
        };
        journal.clear();
        Mediator().UpdateAllCommandActions(true);
        // Holds whichever of the four actions comes first, so the test does not depend on the
        // order of the pass. Had all four been asked, there would be four updates and eight
        // entries.
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(journal.size(), 2u); // window and application, for the first action only
        Mediator().UnregisterAllActions();
    });
}

TEST(Mediator, MenusAreWalkedDepthFirst) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        // The window claims updates, so each visited action leaves a single entry and the journal
        // reads directly as the order of the walk.
        started.window->claims.update = true;
        // Menus are widgets, and Qt requires the application object to exist before any widget is
        // created, so they come after the started application.
        QMenu top(QStringLiteral("top"));
        QMenu middle(QStringLiteral("middle"));
        QMenu bottom(QStringLiteral("bottom"));
        QAction* first = top.addAction(QStringLiteral("first"));
        QAction* middleEntry = top.addMenu(&middle); // not registered, still walked
        QAction* second = middle.addAction(QStringLiteral("second"));
        middle.addMenu(&bottom);
        QAction* deepest = bottom.addAction(QStringLiteral("deepest"));
        QAction* last = top.addAction(QStringLiteral("last"));
        // The entries that open the submenus are left out. They must not produce journal lines,
        // yet their menus must still be entered.
        for (QAction* action : {first, second, deepest, last})
            Mediator().RegisterAction(action, QString(), false, 1);
        EXPECT_FALSE(Mediator().IsRegistered(middleEntry));
        journal.clear();
        Mediator().UpdateCommandActions(top.actions());
        // The submenu's contents come at the position of its entry, so "last" follows "deepest". A
        // walk level by level would give first, last, second, deepest.
        EXPECT_EQ(journal, (Journal{"window update first", "window update second",
                                    "window update deepest", "window update last"}));
        Mediator().UnregisterAllActions();
    });
}

TEST(Mediator, ActiveViewChangeRefreshesEveryAction) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        started.window->claims.update = true;
        QAction manual(QStringLiteral("manual"), nullptr);
        // Auto-update is off, so an entry for this action shows that the view change refreshes
        // actions regardless of that flag.
        Mediator().RegisterAction(&manual, QString(), false, 1);
        fwtest::RecordingView view("view", &journal);
        int changes = 0;
        QObject::connect(started.window, &orv::OrvMainWindow::ActiveDocumentViewChanged,
                         [&] { ++changes; });
        journal.clear();
        started.window->SetActiveDocumentView(&view);
        // Setting the same view again is no change: it neither emits the signal nor starts a
        // second refresh, so the counter stays at 1 and the journal holds one pass.
        started.window->SetActiveDocumentView(&view);
        EXPECT_EQ(changes, 1);
        // The new view is already active when the refresh runs, because it is asked first. It
        // declines, it has no document to ask, and the window then claims.
        EXPECT_EQ(journal, (Journal{"view update manual", "window update manual"}));
        EXPECT_EQ(started.app.ActiveDocumentView(), &view);
        // An active view without a document leaves the active document null.
        EXPECT_EQ(started.app.ActiveDocument(), nullptr);
        Mediator().UnregisterAllActions();
    });
}

// ---------------------------------------------------------------------------------------------
// The factory.

TEST(CommandFactory, CreatesRegisteredCommandsOnly) {
    // This body does not go through RunIsolated and works on the shared factory, so it removes the
    // ids it registered before it ends.
    Journal journal;
    CommandFactory& factory = *CommandFactory::Instance();
    // An unknown id yields null, so a caller has to check the result before using it.
    EXPECT_EQ(factory.CreateCommand(QStringLiteral("Test.Nobody")), nullptr);
    EXPECT_FALSE(factory.IsRegistered(QStringLiteral("Test.Nobody")));
    factory.RegisterCommand(QStringLiteral("Test.Made"),
                            [&] { return new fwtest::ScriptedCommand("first", &journal); });
    // The name given to the constructor tells which registered function was called.
    EXPECT_EQ(factory.CreateCommand(QStringLiteral("Test.Made"))->Name(), "first");
    // A second registration replaces the function.
    factory.RegisterCommand(QStringLiteral("Test.Made"),
                            [&] { return new fwtest::ScriptedCommand("second", &journal); });
    EXPECT_EQ(factory.CreateCommand(QStringLiteral("Test.Made"))->Name(), "second");
    {
        // Registers in its constructor. The inner block destroys the registrar before the check
        // that follows, which shows that the registration does not depend on the registrar's
        // lifetime.
        const orv::CommandRegistrar registrar(QStringLiteral("Test.Registrar"), [&] {
            return new fwtest::ScriptedCommand("registered", &journal);
        });
    }
    EXPECT_TRUE(factory.IsRegistered(QStringLiteral("Test.Registrar")));
    // The registered lambdas refer to the local journal, so they have to leave the factory before
    // this test returns.
    factory.UnregisterCommand(QStringLiteral("Test.Made"));
    factory.UnregisterCommand(QStringLiteral("Test.Registrar"));
    // Removing an id that was not registered is accepted and has no effect on the checks below.
    factory.UnregisterCommand(QStringLiteral("Test.Nobody"));
    EXPECT_FALSE(factory.IsRegistered(QStringLiteral("Test.Made")));
    EXPECT_EQ(factory.CreateCommand(QStringLiteral("Test.Registrar")), nullptr);
    // Creating commands does not execute them, so nothing has been written.
    EXPECT_TRUE(journal.empty());
}

} // namespace
