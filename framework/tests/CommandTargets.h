#pragma once

// Command-action targets for the mediator and event-loop tests: a view, a document and a main
// window that write each request to a shared journal and claim it when told to, and an
// initialised test application whose main window is such a window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QString>

#include <gtest/gtest.h>

#include "CommandFakes.h"
#include "FrameworkTestApp.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace fwtest {

// Which requests a target claims, and where it writes what it was asked.
struct Claims {
    bool update = false;
    bool execute = false;
};

inline std::string Request(const std::string& who, QAction* action, bool execute) {
    return who + (execute ? " execute " : " update ") + action->text().toStdString();
}

template <class Base> class RecordingTarget : public Base {
public:
    template <class... Args>
    RecordingTarget(std::string who, Journal* journal, Args&&... args)
        : Base(std::forward<Args>(args)...), m_who(std::move(who)), m_journal(journal) {}

    Claims claims;
    std::function<void(QAction*)> onUpdate; // runs inside an update request

    bool UpdateCommandAction(QAction* action) override {
        m_journal->push_back(Request(m_who, action, false));
        if (onUpdate)
            onUpdate(action);
        return claims.update;
    }
    bool ExecuteCommandAction(QAction* action) override {
        m_journal->push_back(Request(m_who, action, true));
        return claims.execute;
    }

private:
    std::string m_who;
    Journal* m_journal;
};

using RecordingView = RecordingTarget<orv::OrvView>;
using RecordingDocument = RecordingTarget<orv::OrvDocument>;
using RecordingWindow = RecordingTarget<orv::OrvMainWindow>;

// The application with a recording main window, and the application's own requests recorded
// in the same journal. Started as the program starts it (settings, initialize, CreateMainWindow)
// when asked; otherwise the window only stands in as the main window, which is much quicker.
struct StartedApp {
    explicit StartedApp(Journal* journal, bool start = false) : app(App()) {
        app.onCommandAction = [this, journal](QAction* action, bool execute) {
            journal->push_back(Request("app", action, execute));
            return execute ? appClaims.execute : appClaims.update;
        };
        if (!start) {
            window = new RecordingWindow("window", journal);
            app.window = window;
            return;
        }
        Env().writeIdentity(kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
        prompt->answerMessage(orv::UiPrompt::No);
        app.makeWindow = [this, journal] {
            window = new RecordingWindow("window", journal);
            return window;
        };
        EXPECT_TRUE(app.initialize());
        EXPECT_NE(app.CreateMainWindow(), nullptr);
    }
    ~StartedApp() {
        app.onCommandAction = nullptr;
        app.window = nullptr;
        delete window;
    }

    svtest::ScopedPrompt prompt;
    TestApp& app;
    RecordingWindow* window = nullptr;
    Claims appClaims;
};

} // namespace fwtest
