#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "PeerDirectory.h"
#include "ScriptTestApp.h"
#include "svframework/OrvDocument.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svtest/WidgetApp.h"

namespace application_test {

using scripttest::App;
using scripttest::RecordedEngine;

// Scripts connect once to "app" and hear the document that is active now.
TEST(ApplicationRelay, FollowsTheActiveDocument) {
    RecordedEngine r;
    r.Run("app.SelectionChanged.connect(function (c) { print('sel ', c); });\n"
          "app.SelectionWillChange.connect(function (c) { print('will ', c); });\n"
          "app.SelectableClassIDsHaveChanged.connect(function () { print('ids'); });\n"
          "app.FeaturesChanged.connect(function (c) { print('features ', c); });\n"
          "app.FeatureChanged.connect(function (c, f) { print('feature ', c, ' ', f, ' ', typeof "
          "f); });");
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();

    orv::OrvDocument first;
    orv::OrvDocument second;
    emit first.SelectionChanged(1);
    EXPECT_TRUE(r.printed.isEmpty());

    emit App().DocumentActivated(&first);
    emit first.SelectionWillChange(2);
    emit first.SelectionChanged(3);
    emit first.SelectableClassIDsHaveChanged();
    emit first.FeaturesChanged(4);
    emit first.FeatureChanged(5, 9007199254740992LL);
    EXPECT_EQ(r.printed, (QStringList{"will 2", "sel 3", "ids", "features 4",
                                      "feature 5 9007199254740992 number"}));

    r.printed.clear();
    emit App().DocumentActivated(&second);
    emit first.SelectionChanged(6);
    emit second.SelectionChanged(7);
    EXPECT_EQ(r.printed, QStringList{"sel 7"});

    r.printed.clear();
    emit App().DocumentActivated(nullptr);
    emit second.SelectionChanged(8);
    EXPECT_TRUE(r.printed.isEmpty());
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
}

// Scripts see the peers of the messaging hub that the "Send to" menu lists: those of the
// running program's major version, names compared exactly; none without a messaging handler.
TEST(ApplicationRelay, RemoteAppsAreThePeersOfTheMessagingHub) {
    RecordedEngine r;
    EXPECT_EQ(r.Run("app.RemoteApps.length").toInt32(), 0);
    EXPECT_FALSE(r.Run("app.IsRemoteAppAvailable('Orlith')").toBool());

    fwtest::PeerDirectory peers("scripthub");
    peers.local("2012.0.1.0.0", "x86_64");
    peers.peer("a.cflcfg", "Orlith", "2012.0.0.0", "x86_64");
    peers.peer("c.cflcfg", "Pacetor", "2013.0.0.0", "x86_64");
    std::unique_ptr<orv::RelaylinkHandler> handler = orv::RelaylinkHandler::create();
    ASSERT_NE(handler, nullptr);
    App().relaylink = handler.get();
    EXPECT_EQ(r.Run("app.RemoteApps.join(',')").toString(), "Orlith");
    EXPECT_TRUE(r.Run("app.IsRemoteAppAvailable('Orlith')").toBool());
    for (const char* other : {"orlith", "Pacetor", "Stratavo", ""})
        EXPECT_FALSE(r.Run(QStringLiteral("app.IsRemoteAppAvailable('%1')").arg(other)).toBool())
            << other;
    App().relaylink = nullptr;
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
}

struct CountedDocument : orv::OrvDocument {
    using QObject::receivers;
};

// The engine deletes its "app", and with it the relays: a document outliving the engine
// signals into nothing.
TEST(ApplicationRelay, GoesWithTheEngine) {
    CountedDocument document;
    {
        RecordedEngine r;
        emit App().DocumentActivated(&document);
        EXPECT_GT(document.receivers(SIGNAL(SelectionChanged(int))), 0);
    }
    EXPECT_EQ(document.receivers(SIGNAL(SelectionChanged(int))), 0);
    emit document.SelectionChanged(1);
    emit App().DocumentActivated(nullptr);
}

// Without an application object no engine can be made; the failure reaches the maker as a
// standard exception (no script runs that could receive a script error). The body runs in a
// forked child that gives the test program's application object up first.
TEST(ApplicationRelay, NoApplicationObjectMeansNoEngine) {
    // The child ends the application object, whose end waits for the shared thread pool: a
    // task an earlier case left running there at the fork would be waited for forever (the
    // child has none of the parent's threads).
    QThreadPool::globalInstance()->waitForDone();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        svtest::DestroyWidgetApp();
        int argc = 1;
        char name[] = "svscript_tests";
        char* argv[] = {name, nullptr};
        std::string outcome = "made";
        {
            QCoreApplication core(argc, argv);
            try {
                velm::js::Engine engine(true, nullptr);
            } catch (const std::runtime_error& e) {
                outcome = e.what();
            }
        }
        const ssize_t written = write(fds[1], outcome.data(), outcome.size());
        _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string outcome;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        outcome.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(outcome, "Failed to open the application instance");
}

} // namespace application_test
