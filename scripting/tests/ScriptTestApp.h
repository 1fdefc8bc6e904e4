#pragma once

// The scripting tests' application (a test subclass of the framework's application object made
// once per process by the shared widget helper), and an engine made on it whose output and
// errors are recorded.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QScriptValue>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "svcore/BBox.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svscript/Engine.h"
#include "svtest/WidgetApp.h"

namespace scripttest {

class TestApp : public orv::OrvApplication {
public:
    using OrvApplication::OrvApplication;

    QString GetName() const override { return QStringLiteral("Stratavo Test"); }
    QString GetVersion() const override { return QStringLiteral("0.1"); }
    int GetReleaseYear() const override { return 2012; }
    int GetBuildNumber() const override { return 7; }
    int GetBuildBits() const override { return 64; }
    QString GetOrganizationName() const override { return QStringLiteral("Stratavo"); }
    QString GetOrganizationDomain() const override { return QStringLiteral("stratavo.test"); }
    QWidget* ToolTipFactory(const QString&, int, QWidget*) override { return nullptr; }

    // Stands in for the main window without starting the application, when set: documents
    // then get views and the active view is that window's.
    orv::OrvMainWindow* window = nullptr;
    orv::OrvMainWindow* MainWindow() const override {
        return window ? window : OrvApplication::MainWindow();
    }

    // While set, the models the application opens record the regions they are asked to
    // generate (into generatedRegions) instead of generating. Out of line: the framework's
    // model header cannot meet the scripting headers in one source.
    bool recordGeneration = false;
    using Regions = std::map<short, orv::BBox<2, double>>;
    mutable std::vector<Regions> generatedRegions;
    orv::ModelCity* createModelCityInstance() const override;

    // The messaging handler the application hands out, when set (the test owns it).
    orv::RelaylinkHandler* relaylink = nullptr;
    orv::RelaylinkHandler* getRelaylinkHandler() const override {
        return relaylink ? relaylink : OrvApplication::getRelaylinkHandler();
    }

protected:
    orv::OrvMainWindow* MainWindowFactory() override { return nullptr; }
    // The identity file a test writes lies in the test environment's program folder.
    QString ProgramFolder() const override {
        return QString::fromStdString(svtest::WidgetEnvironment::Get().programFolder());
    }
};

// Destroys the application when the tests end instead of from its exit handler: Qt makes the
// font cache's per-thread store when text is first drawn (a progress window), after the
// application, and by the time that handler ran the store would be gone and the cache the
// application frees with it would be reported as leaked.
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

// An engine with everything it says recorded, in order.
struct RecordedEngine {
    explicit RecordedEngine(bool withAbortAgent = true) {
        App();
        engine = std::make_unique<velm::js::Engine>(withAbortAgent, nullptr);
        QObject::connect(engine.get(), &velm::js::Engine::PrintOutput,
                         [this](const QString& text) { printed << text; });
        QObject::connect(engine.get(), &velm::js::Engine::ScriptError,
                         [this](const QString& text) { errors << text; });
        QObject::connect(engine.get(), &velm::js::Engine::ScriptIsRunning,
                         [this](bool running) { runningStates.push_back(running); });
    }

    QScriptValue Run(const QString& script, const QString& folder = QString()) {
        return engine->evaluateScript(script, folder);
    }

    std::unique_ptr<velm::js::Engine> engine;
    QStringList printed;
    QStringList errors;
    std::vector<bool> runningStates;
};

} // namespace scripttest
