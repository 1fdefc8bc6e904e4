#include <stdexcept>
#include <string>

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Application/DwgHost.h"
#include "Application/Program.h"
#include "MainWindow/AtriumMainWindow.h"
#include "svcore/runtime/Log.h"
#include "svscript/Engine.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace atrium_app_test {

using apptest::App;

AtriumMainWindow* Window() {
    auto& app = App();
    if (!app.MainWindow()) {
        svtest::ScopedPrompt prompt;
        app.CreateMainWindow();
    }
    return qobject_cast<AtriumMainWindow*>(app.MainWindow());
}

std::vector<std::string> Outputs(const QSignalSpy& spy) {
    std::vector<std::string> out;
    for (const QList<QVariant>& call : spy)
        out.push_back(call.at(0).toString().toStdString());
    return out;
}

TEST(AtriumApp, NamesTheProgramAndItsWindow) {
    auto& app = App();
    EXPECT_EQ(app.GetName(), "Stratavo 2012");
    EXPECT_EQ(app.GetOrganizationName(), "Stratavo");
    EXPECT_EQ(app.GetBuildBits(), 64);
    EXPECT_EQ(QCoreApplication::organizationName(), "Stratavo");
    EXPECT_EQ(QCoreApplication::applicationName(), "Stratavo 2012");
    AtriumMainWindow* window = Window();
    ASSERT_NE(window, nullptr);
    // One product name, and the version the About box shows (no model is open).
    EXPECT_EQ(window->windowTitle(), "Stratavo 2012: Build " + app.GetVersion() + " (64-bit)");
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
                    .match(app.GetVersion())
                    .hasMatch())
        << app.GetVersion().toStdString();
}

// A new engine forgets every global, but whoever listens to the application's relays keeps
// hearing the scripts, and the log gets each line too.
TEST(AtriumApp, RelaysSurviveANewEngine) {
    auto& app = App();
    svtest::LogCapture log;
    QSignalSpy output(&app, &AtriumApp::ScriptPrintOutput);
    QSignalSpy errors(&app, &AtriumApp::ScriptError);
    QSignalSpy made(&app, &AtriumApp::ScriptEngineInitialized);
    app.EvaluateScript("var kept = 5; print('first ' + kept)", QString());
    app.CreateScriptEngine();
    EXPECT_EQ(made.count(), 1);
    app.EvaluateScript("print(typeof kept + ' ' + typeof application)", QString());
    app.EvaluateScript("throw new Error('boom')", QString());
    EXPECT_EQ(Outputs(output), (std::vector<std::string>{"first 5", "undefined object"}));
    ASSERT_EQ(errors.count(), 1);
    const auto infos = log.messages(log4cplus::INFO_LOG_LEVEL);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "JavaScript output: undefined object"),
              infos.end());
    const auto failures = log.errors();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("JavaScript error: line: 1 : Error: boom", 0), 0u) << failures[0];
}

// Command-line entries: a ".js" file gets "args" with the empty pieces in the middle kept;
// ".JS" is script text; the first failing entry ends the run, later ones do not run; empty
// entries are skipped.
TEST(AtriumApp, RunsCommandLineEntriesEachInANewEngine) {
    auto& app = App();
    svtest::TempDir dir("atrium-args");
    dir.write("args.js", "print(JSON.stringify(args)); var fromFile = 1;");
    QSignalSpy output(&app, &AtriumApp::ScriptPrintOutput);
    EXPECT_TRUE(app.RunCommandLineScripts({QString::fromStdString(dir.sub("args.js")) + " a  b ",
                                           "", "print(typeof fromFile) ",
                                           QString::fromStdString(dir.sub("args.js")) + " "}));
    EXPECT_EQ(Outputs(output), (std::vector<std::string>{"[\"a\",\"\",\"b\"]", "undefined", "[]"}));
    output.clear();
    EXPECT_FALSE(
        app.RunCommandLineScripts({"var x = {}; print('text') ", "x.JS ", "print('late') "}));
    EXPECT_EQ(Outputs(output), (std::vector<std::string>{"text"}));
    // No file of that name: the engine reports it and the rest is skipped.
    output.clear();
    EXPECT_FALSE(app.RunCommandLineScripts({"missing.js ", "print('late') "}));
    EXPECT_TRUE(Outputs(output).empty());
}

// F1 anywhere opens the help through the main window; a headless run logs the address.
TEST(AtriumApp, F1LogsTheWikiAddress) {
    auto& app = App();
    AtriumMainWindow* window = Window();
    ASSERT_NE(window, nullptr);
    svtest::ScopedEnv headless("STRATAVO_HEADLESS", "1");
    svtest::LogCapture log;
    QWidget other;
    QTest::keyClick(&other, Qt::Key_F1);
    const auto infos = log.messages(log4cplus::INFO_LOG_LEVEL);
    const std::string expected = "URL: " + app.GetWikiPageUrl().toString().toStdString();
    EXPECT_EQ(std::count(infos.begin(), infos.end(), expected), 1) << expected;
}

// The start-up step with a DWG set-up that refuses: its text in the "Exception: %1" box, the
// scripts skipped, the window kept.
TEST(AtriumApp, RefusedDwgSetUpSkipsTheScriptsAndKeepsTheWindow) {
    auto& app = App();
    Window();
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    QSignalSpy output(&app, &AtriumApp::ScriptPrintOutput);
    ScriptsOutcome outcome = ScriptsOutcome::AllRan;
    orv::OrvMainWindow* window = OpenMainWindow(
        app, [] { throw std::runtime_error("Failed to setup host application services."); },
        {"print('ran') "}, outcome);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(outcome, ScriptsOutcome::NotRun);
    EXPECT_EQ(output.count(), 0);
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].title, L"Stratavo 2012");
    EXPECT_EQ(prompt->requests()[0].text, L"Exception: Failed to setup host application services.");
    EXPECT_EQ(prompt->requests()[0].icon, orv::UiPrompt::Icon::Critical);

    // The real set-up never refuses; the entries then run.
    outcome = ScriptsOutcome::NotRun;
    OpenMainWindow(app, SetUpDwgHost, {"print('ran') "}, outcome);
    EXPECT_EQ(outcome, ScriptsOutcome::AllRan);
    EXPECT_EQ(Outputs(output), (std::vector<std::string>{"ran"}));
    CleanUpDwgHost();
}

} // namespace atrium_app_test
