// The application's event-loop services: posted and direct command execution, the idle tick
// and the events the application handles itself.

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QThread>
#include <QTimerEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include "CommandFakes.h"
#include "CommandTargets.h"
#include "Fdo/FdoException.h"
#include "svcore/text/wexception.h"
#include "svframework/CommandEvent.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Commands/CommandFactory.h"
#include "svframework/Commands/CommandManager.h"
#include "svframework/Utils/Async.h"
#include "svtest/LogCapture.h"

namespace {

using fwtest::Journal;
using fwtest::RunIsolated;
using orv::CommandFactory;

// A command that writes where and with how many parameters it ran, and throws what it is
// told to.
class ProbeCommand : public fwtest::ScriptedCommand {
public:
    // Each value selects one case of the switch in Execute, and so one C++ type for the handler to
    // catch; Nothing lets the run go on to the base class.
    enum class Throw { Nothing, Standard, CoreException, WideString, WideText, Fdo, Other };

    // The base class gets null as its second argument, and the journal goes to m_out instead. The
    // pointer is not owned, so the journal must outlive the command.
    ProbeCommand(const std::string& name, Journal* journal, Throw what)
        : ScriptedCommand(name, nullptr), m_out(journal), m_throw(what) {}

    // The thread and the journal line are recorded before the switch, so a command that throws
    // still leaves proof that it ran.
    bool Execute(orv::CommandParameters* parameters) override {
        ranOn = QThread::currentThread();
        // A null pointer is written as -1, which keeps it apart from an empty map, written as 0.
        // Tests that pass nullptr expect "with 0", so the application has to turn null into an
        // empty map before the command runs.
        m_out->push_back(m_name.toStdString() + " with " +
                         std::to_string(parameters ? parameters->size() : -1));
        switch (m_throw) {
        case Throw::Nothing:
            break;
        case Throw::Standard:
            throw std::runtime_error("disk full");
        case Throw::CoreException:
            throw orv::wexception(L"no such model");
        case Throw::WideString:
            throw std::wstring(L"wide trouble");
        case Throw::WideText:
            // This throws a const wchar_t pointer, a different type from the std::wstring above,
            // so a handler for one does not catch the other.
            throw L"wide text trouble";
        case Throw::Fdo:
            // FDO exceptions are thrown as pointers to reference-counted objects, so they are
            // caught as FdoException*, not by reference.
            throw FdoException::Create(L"no such table");
        case Throw::Other:
            // An int carries no text, which is why the expected message for this case ends in
            // "unknown".
            throw 42;
        }
        return ScriptedCommand::Execute(parameters);
    }

    // Static because the tests never hold the command object, which is made by the registered
    // function; it keeps the thread of the latest run.
    static QThread* ranOn;

private:
    Journal* m_out;
    Throw m_throw;
};

QThread* ProbeCommand::ranOn = nullptr;

// Registers a function that makes a new ProbeCommand on every call and hands it out as a raw
// pointer. A test can therefore run the same name several times and get a fresh command each time.
void Register(const QString& name, Journal* journal,
              ProbeCommand::Throw what = ProbeCommand::Throw::Nothing) {
    // Everything is captured by value because the function stays in the factory after this call
    // has returned. What is copied of the journal is its address, so the journal itself must still
    // exist when a command runs.
    CommandFactory::Instance()->RegisterCommand(name, [name, journal, what] {
        return new ProbeCommand(name.toStdString(), journal, what);
    });
}

TEST(EventLoop, PostedCommandsRunInPostingOrderWithCopiedParameters) {
    RunIsolated([] {
        Journal journal;
        fwtest::TestApp& app = fwtest::App();
        Register("Test.A", &journal);
        Register("Test.B", &journal);
        svtest::LogCapture log;
        orv::CommandParameters parameters{{"x", 1}};
        EXPECT_TRUE(app.PostExecuteCommand(QStringLiteral("Test.A"), &parameters));
        parameters.insert("y", 2); // the posted command keeps the map it was given
        EXPECT_TRUE(app.PostExecuteCommand(QStringLiteral("Test.B"), nullptr));
        EXPECT_TRUE(app.PostExecuteCommand(QStringLiteral("Test.A"), &parameters));
        EXPECT_TRUE(journal.empty()); // nothing runs before the event loop delivers it
        // Delivers the waiting command events synchronously, without running an event loop. The
        // receiver and type arguments leave other posted events in the queue.
        QCoreApplication::sendPostedEvents(&app, orv::CommandEvent::kType);
        // Both Test.A entries come from the same map object: the first post saw only x, giving 1,
        // and the last saw x and y, giving 2. Had the event kept the pointer, both would show 2.
        EXPECT_EQ(journal, (Journal{"Test.A with 1", "Test.B with 0", "Test.A with 2"}));
        const auto debug = log.messages(log4cplus::DEBUG_LOG_LEVEL);
        // The line is searched for instead of comparing the whole list, so other debug lines do
        // not matter.
        EXPECT_NE(std::find(debug.begin(), debug.end(), "PostExecuteCommand name=\"Test.B\""),
                  debug.end());
    });
}

// Posting reports true because the event was queued, not because a command was found. The missing
// name shows up only as false from the direct call, and neither way logs a warning or an error.
TEST(EventLoop, UnregisteredNameDoesNothing) {
    RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        svtest::LogCapture log;
        EXPECT_TRUE(app.PostExecuteCommand(QStringLiteral("Test.Nobody"), nullptr));
        QCoreApplication::sendPostedEvents(&app, orv::CommandEvent::kType);
        EXPECT_FALSE(app.ExecuteCommand(QStringLiteral("Test.Nobody"), orv::CommandParameters()));
        EXPECT_TRUE(log.errors().empty());
        EXPECT_TRUE(log.messages(log4cplus::WARN_LOG_LEVEL).empty());
    });
}

// One row of the table below: name becomes the suffix of the test's name, and error is the
// complete text of the one expected ERROR line.
struct ThrowCase {
    const char* name;
    ProbeCommand::Throw what;
    const char* error;
};

class ExecuteCommandThrows : public ::testing::TestWithParam<ThrowCase> {};

// What the command throws becomes false and one ERROR line, with or without a history; the
// history is left as it was before the command.
TEST_P(ExecuteCommandThrows, FalseAndOneErrorLine) {
    const ThrowCase& c = GetParam();
    RunIsolated([&] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        Register("Test.Fine", &journal);
        Register("Test.Throws", &journal, c.what);
        // The first pass has no active document, so the command runs outside any history. The
        // second has one whose history already holds an entry that must survive the failure.
        for (bool withDocument : {false, true}) {
            SCOPED_TRACE(withDocument);
            fwtest::RecordingDocument document("document", &journal);
            fwtest::RecordingView view("view", &journal);
            if (withDocument) {
                view.SetDocument(&document);
                started.window->SetActiveDocumentView(&view);
                // Puts one entry, "do Test.Fine", into the history, so the checks after the
                // failure have something to compare with.
                EXPECT_TRUE(started.app.ExecuteCommand(QStringLiteral("Test.Fine"),
                                                       orv::CommandParameters()));
            }
            // Capture starts after the setup, so only what the throwing command logs is counted.
            svtest::LogCapture log;
            EXPECT_FALSE(started.app.ExecuteCommand(QStringLiteral("Test.Throws"),
                                                    orv::CommandParameters()));
            // Comparing the whole vector fails on a second error line as well as on a wrong text.
            EXPECT_EQ(log.errors(), (std::vector<std::string>{c.error}));
            if (withDocument) {
                const auto manager = document.GetCommandManager();
                EXPECT_TRUE(manager->CanUndo());
                // The top entry is still the one made before the failure, so the throwing command
                // left nothing in the history.
                EXPECT_EQ(manager->UndoDescription(), "do Test.Fine");
                // No group was left open: the next command is an undo entry of its own.
                EXPECT_TRUE(started.app.ExecuteCommand(QStringLiteral("Test.Fine"),
                                                       orv::CommandParameters()));
                // The history now holds two Test.Fine entries. One undo takes back the second and
                // leaves the first, so CanUndo stays true; if both had been merged into one group,
                // it would be false.
                EXPECT_TRUE(manager->Undo());
                EXPECT_TRUE(manager->CanUndo());
            }
            // The document and the view are locals of the loop body, so the window must let go of
            // them before they are destroyed at the end of the pass.
            started.window->SetActiveDocumentView(nullptr);
        }
    });
}

// The expected texts share the prefix "ExecuteCommand exception: " followed by the thrown text.
// The final lambda turns each row's name into the test's suffix, as in
// FalseAndOneErrorLine/Standard.
INSTANTIATE_TEST_SUITE_P(
    EventLoop, ExecuteCommandThrows,
    ::testing::Values(
        ThrowCase{"Standard", ProbeCommand::Throw::Standard, "ExecuteCommand exception: disk full"},
        ThrowCase{"CoreException", ProbeCommand::Throw::CoreException,
                  "ExecuteCommand exception: no such model"},
        ThrowCase{"WideString", ProbeCommand::Throw::WideString,
                  "ExecuteCommand exception: wide trouble"},
        ThrowCase{"WideText", ProbeCommand::Throw::WideText,
                  "ExecuteCommand exception: wide text trouble"},
        ThrowCase{"Fdo", ProbeCommand::Throw::Fdo, "ExecuteCommand exception: no such table"},
        ThrowCase{"Other", ProbeCommand::Throw::Other, "ExecuteCommand exception: unknown"}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

// Three routes are tried in turn: no document at all, the active document's manager when none is
// given, and a manager passed in, which wins over the active document's.
TEST(EventLoop, CommandsEnterTheHistoryOfTheActiveDocumentOrOfTheManagerGiven) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal);
        Register("Test.A", &journal);
        // No document: the command runs on its own.
        EXPECT_TRUE(started.app.ExecuteCommand(QStringLiteral("Test.A"), orv::CommandParameters()));
        EXPECT_EQ(journal, Journal{"Test.A with 0"});
        fwtest::RecordingDocument document("document", &journal);
        fwtest::RecordingView view("view", &journal);
        view.SetDocument(&document);
        started.window->SetActiveDocumentView(&view);
        orv::CommandParameters parameters{{"x", 1}};
        // With null as the manager, the command goes to the history of the active view's document.
        EXPECT_TRUE(started.app.ExecuteCommand(QStringLiteral("Test.A"), &parameters, nullptr));
        EXPECT_TRUE(document.GetCommandManager()->CanUndo());
        EXPECT_EQ(document.GetCommandManager()->UndoDescription(), "do Test.A");
        const auto other = orv::CommandManager::Factory();
        // Emptied before the next run, so that CanUndo being false afterwards shows that the
        // command went to the other manager alone.
        document.GetCommandManager()->Clear();
        EXPECT_TRUE(started.app.ExecuteCommand(QStringLiteral("Test.A"), nullptr, other.get()));
        EXPECT_TRUE(other->CanUndo());
        EXPECT_FALSE(document.GetCommandManager()->CanUndo());
        started.window->SetActiveDocumentView(nullptr);
    });
}

// An exception from making the command is treated differently from one thrown while it executes:
// it is not turned into false but reaches whoever called ExecuteCommand.
TEST(EventLoop, CreationFailurePassesToTheCaller) {
    RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        // The return type is spelled out because the body only throws; without it the lambda would
        // be deduced to return void and would not fit the factory.
        CommandFactory::Instance()->RegisterCommand(
            QStringLiteral("Test.Unmakeable"),
            []() -> orv::Command* { throw std::runtime_error("cannot make"); });
        EXPECT_THROW(app.ExecuteCommand(QStringLiteral("Test.Unmakeable"), nullptr, nullptr),
                     std::runtime_error);
    });
}

// From another thread the command still runs on the GUI thread (while the caller waits), after
// the warning line; what its creation throws reaches the calling thread.
TEST(EventLoop, ExecuteCommandFromAnotherThreadRunsOnTheGuiThread) {
    RunIsolated([] {
        Journal journal;
        fwtest::TestApp& app = fwtest::App();
        Register("Test.Where", &journal);
        CommandFactory::Instance()->RegisterCommand(
            QStringLiteral("Test.Unmakeable"),
            []() -> orv::Command* { throw std::runtime_error("cannot make"); });
        svtest::LogCapture log;
        // Atomic because the worker thread writes it and the GUI thread reads it.
        std::atomic<bool> creationFailureArrived{false};
        // Capturing by reference works because the test does not leave this scope before
        // WatchFuture has returned the worker's result.
        const QFuture<bool> work = QtConcurrent::run([&] {
            try {
                app.ExecuteCommand(QStringLiteral("Test.Unmakeable"), nullptr, nullptr);
            } catch (const std::runtime_error&) {
                creationFailureArrived = true;
            }
            return app.ExecuteCommand(QStringLiteral("Test.Where"), orv::CommandParameters());
        });
        // The wait has to keep the GUI thread handling calls. The worker blocks until its command
        // has run here, so a plain waitForFinished would leave both threads waiting for each
        // other.
        EXPECT_TRUE(orv::Async::WatchFuture<bool>(work, 16, false, QString()));
        // The test body itself runs on the GUI thread, so its current thread is the expected one.
        EXPECT_EQ(ProbeCommand::ranOn, QThread::currentThread());
        EXPECT_TRUE(creationFailureArrived);
        // One entry only: the command that could not be made never ran.
        EXPECT_EQ(journal, Journal{"Test.Where with 0"});
        const auto warnings = log.messages(log4cplus::WARN_LOG_LEVEL);
        EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                            "ExecuteCommand(\"Test.Where\") - called in non-GUI thread"),
                  warnings.end());
    });
}

TEST(EventLoop, IdleTickEmitsIdleAndRefreshesAutoUpdatedActions) {
    RunIsolated([] {
        Journal journal;
        fwtest::StartedApp started(&journal, true);
        auto& mediator = *orv::CommandActionMediator::Instance();
        QAction automatic(QStringLiteral("auto"), nullptr);
        QAction manual(QStringLiteral("manual"), nullptr);
        // The two actions differ in the third argument, the automatic refresh; the journal after
        // the tick must name "auto" and not "manual".
        mediator.RegisterAction(&automatic, QString(), true, 1);
        mediator.RegisterAction(&manual, QString(), false, 1);
        int idles = 0;
        QObject::connect(&started.app, &orv::OrvApplication::Idle, [&] { ++idles; });
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&started.app);
        // An assertion, since timers[0] is read right below; it also shows that the application
        // runs a single timer of its own.
        ASSERT_EQ(timers.size(), 1);
        EXPECT_EQ(timers[0].interval, 250);
        // The tick is driven by hand: a timer event of the idle timer's id.
        journal.clear();
        QTimerEvent tick(timers[0].timerId);
        QCoreApplication::sendEvent(&started.app, &tick);
        EXPECT_EQ(idles, 1);
        // The window is asked to update the action before the application is, and the order in the
        // journal is part of the check.
        EXPECT_EQ(journal, (Journal{"window update auto", "app update auto"}));
        journal.clear();
        // An id other than the idle timer's must neither emit Idle nor refresh anything, so the
        // count stays at 1.
        QTimerEvent other(timers[0].timerId + 1000);
        QCoreApplication::sendEvent(&started.app, &other);
        EXPECT_EQ(idles, 1);
        EXPECT_TRUE(journal.empty());
        // The mediator is a singleton, while the actions are locals of this body; they are
        // unregistered before they are destroyed.
        mediator.UnregisterAllActions();
    });
}

TEST(EventLoop, OtherEventsReachTheBaseUnchanged) {
    RunIsolated([] {
        Journal journal;
        fwtest::TestApp& app = fwtest::App();
        Register("Test.A", &journal);
        // The base answers false for a type it does not know below the user range, and true
        // (a custom event) inside it.
        QEvent unknownType(static_cast<QEvent::Type>(999));
        EXPECT_FALSE(QCoreApplication::sendEvent(&app, &unknownType));
        // QEvent::User is 1000, so 999 above lies just below the user range and 1101 lies inside
        // it.
        QEvent user(static_cast<QEvent::Type>(1101));
        EXPECT_TRUE(QCoreApplication::sendEvent(&app, &user));
        // The dispatch event is taken even without a messaging handler.
        QEvent dispatch(static_cast<QEvent::Type>(1000));
        EXPECT_TRUE(QCoreApplication::sendEvent(&app, &dispatch));
        app.postRelaylinkMessageDispatchEvent();
        // Delivers the event posted on the line before; it has the same type, 1000, as the one
        // sent directly.
        QCoreApplication::sendPostedEvents(&app, 1000);
        // A command event is taken whatever the command's result.
        orv::CommandEvent unknown(QStringLiteral("Test.Nobody"), nullptr);
        // No command has this name, yet the event counts as handled; the result of the command is
        // not passed on through sendEvent.
        EXPECT_TRUE(QCoreApplication::sendEvent(&app, &unknown));
        orv::CommandEvent known(QStringLiteral("Test.A"), nullptr);
        EXPECT_TRUE(QCoreApplication::sendEvent(&app, &known));
        // Of the two command events only the registered name left an entry, and its null
        // parameters arrived as an empty map.
        EXPECT_EQ(journal, Journal{"Test.A with 0"});
    });
}

} // namespace
