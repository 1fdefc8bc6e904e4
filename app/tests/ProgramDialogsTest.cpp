/*
 * Checks the program's About box, its Testing menu and two docks against the application object
 * that App() returns. The two Testing tests are opposites: one expects no suite, script global or
 * menu, the other writes the setting first and expects all three. Both compare menu titles
 * gathered by one helper. The dialog test answers through a scripted prompt and then reads what
 * was requested.
 */
#include <memory>
#include <string>

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/DataSourceExplorer.h"
#include "FrameworkTestApp.h"
#include "MainWindow/AtriumMainWindow.h"
#include "Panels/VisualEffectsWidget.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svframework/OrvDocument.h"
#include "svtest/ScriptedPrompt.h"

namespace program_dialogs_test {

using apptest::App;

// Lists the titles of the top-level menus, skipping bar actions that open none. Callers compare
// whole titles, so "Testing" does not match "&Testing".
QStringList MenuTitles(const QMainWindow& window) {
    QStringList titles;
    for (QAction* top : window.menuBar()->actions())
        if (top->menu())
            titles << top->menu()->title();
    return titles;
}

TEST(AtriumApp, AboutShowsTheAboutBox) {
    App();
    svtest::ScopedPrompt prompt;
    prompt->answerDialog(QDialog::Accepted);
    App().AppAbout();
    const auto requests = prompt->requests();
    // Fatal on a mismatch, because the next line indexes the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].className, "orv::AboutDialog");
}

// Without "ShowTestingMenu" there is no suite, no "testsuite" for scripts and no Testing menu.
TEST(AtriumApp, NoTestSuiteWithoutTheSetting) {
    App();
    EXPECT_EQ(App().TestSuite(), nullptr);
    App().CreateScriptEngine();
    // typeof gives "undefined" for an undeclared name instead of throwing.
    EXPECT_EQ(App().EvaluateScript("typeof testsuite", QString()).toString(), "undefined");
    // Shows that the engine does evaluate globals, so the "undefined" above means a missing name.
    EXPECT_EQ(App().EvaluateScript("typeof application", QString()).toString(), "object");
    AtriumMainWindow window;
    EXPECT_FALSE(MenuTitles(window).contains("Testing"));
}

TEST(AtriumApp, TheTestSuiteComesWithTheSetting) {
    fwtest::RunIsolated([] {
        // Written before the body's application reads its settings.
        fwtest::WriteSetting(QSettings::UserScope, "ShowTestingMenu", true, "Stratavo",
                             "Stratavo 2012");
        apptest::TestAtriumApp& app = App();
        ASSERT_NE(app.TestSuite(), nullptr);
        app.CreateScriptEngine();
        EXPECT_EQ(app.EvaluateScript("typeof testsuite", QString()).toString(), "object");
        EXPECT_EQ(app.EvaluateScript("typeof testsuite.AppExit", QString()).toString(), "function");
        AtriumMainWindow window;
        EXPECT_TRUE(MenuTitles(window).contains("Testing"))
            << MenuTitles(window).join(',').toStdString();
        app.UserSettings()->remove("ShowTestingMenu");
    });
}

// The Data Sources dock holds the data-source panel, the Visual Effects dock a visual-effects
// panel.
TEST(MainWindow, DataSourceAndVisualEffectsDocksHoldTheirPanels) {
    App();
    AtriumMainWindow window;
    window.show();
    orv::OrvDocument document;
    App().active = &document;
    window.ShowDataSourceExplorerDock(true);
    // The cast gives null for a missing widget as well as for one of another type.
    EXPECT_NE(qobject_cast<orv::DataSourceExplorer*>(window.GetDataSourceExplorer()), nullptr);
    window.ShowVisualEffectsDock(true);
    auto* effects = window.findChild<QDockWidget*>("VisualEffectsDock");
    ASSERT_NE(effects, nullptr);
    EXPECT_NE(qobject_cast<orv::VisualEffectsWidget*>(effects->widget()), nullptr);
    // The document is a local destroyed before the window, so the pointer to it is cleared while
    // both still exist.
    App().active = nullptr;
}

} // namespace program_dialogs_test
