/*
 * Drives the commands and menu updates of the main window and checks what arrives at the view, the
 * settings, the recent list and the generator. UpdateCommandAction brings the state of an action
 * in line with view, model and settings, and ExecuteCommandAction carries the action out. Some
 * commands read the check mark as the wanted state, so a case sets the mark first, as a click
 * would. The cases use the Scene of the fixture, except RecentModels, which needs no model and
 * builds a bare window. Application hooks, the resource path and the generator's level outlive a
 * case and are put back by the case that changes them.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "AppFixture.h"
#include "FeatureDocument.h"
#include "FrameworkTestApp.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/ViewStrips.h"
#include "MainWindowMenusFixture.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svdata/CityObject.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"
#include "svframework/Widgets/FdoTableView.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "svgenerator/CityGenerator.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"
#include "ui_AtriumMainWindow.h"

namespace main_window_menus_test {

// Takes one window through three states: no view, a view with a model, and a view whose document
// has lost its model. The log panel at the end shows that a check mark follows its dock.
TEST(MainWindowMenus, UpdateTableWithAndWithoutAView) {
    Scene s;
    // Until this first refresh the actions still have the states of the form, in which Close, for
    // example, is enabled.
    s.refresh();
    const Ui_AtriumMainWindow& ui = s.ui();
    // One list serves both passes: its actions have to be off without a view and on once a view
    // with a model is attached. An action that needs more than that, such as a selection, does not
    // belong here.
    QAction* const viewOnly[] = {ui.action_City_Close,
                                 ui.action_City_Camera_Snapshot,
                                 ui.action_City_ExportToFbx,
                                 ui.action_City_Save_As,
                                 ui.action_City_Update_Project_Thumbnail,
                                 ui.action_Edit_Zoom_to_Selected_on_off,
                                 ui.action_View_CreateSkyCubemap,
                                 ui.action_View_Flythread,
                                 ui.action_View_ShowToolStrip,
                                 ui.action_View_ShowDrawStrip,
                                 ui.action_View_Gyrodial,
                                 ui.action_View_Facetron,
                                 ui.action_View_Links,
                                 ui.action_View_Tooltips,
                                 ui.action_View_Generate,
                                 ui.action_View_Resume_Generation,
                                 ui.action_Window_Data_Sources,
                                 ui.action_Window_Data_Table,
                                 ui.action_Window_Inspector,
                                 ui.action_Window_Model_Explorer,
                                 ui.action_Window_Theming,
                                 ui.action_Window_Proposal,
                                 ui.action_Window_Style_Palettes,
                                 ui.action_Window_Style_Rules,
                                 ui.action_Window_VisualEffects,
                                 ui.action_City_Properties};
    for (QAction* action : viewOnly)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // The state is read from menuAction(), the entry that stands for the submenu in its parent
    // menu.
    for (QMenu* menu : {ui.menu_View_Sky_Settings, ui.menu_View_LOD, ui.menu_View_Orbitra})
        EXPECT_FALSE(menu->menuAction()->isEnabled()) << menu->objectName().toStdString();
    for (QAction* action :
         {ui.action_City_New, ui.action_City_Open, ui.action_Exit, ui.action_Window_Log,
          ui.action_Window_Scripting, ui.action_View_Full_Screen, ui.action_Help})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    // Without a view the navigation widgets cannot be checked.
    EXPECT_FALSE(ui.action_View_Facetron->isCheckable());
    EXPECT_FALSE(ui.action_View_Generate->isCheckable());
    EXPECT_TRUE(ui.action_View_Tooltips->isChecked()); // "View/ShowToolTips" defaults to true

    // A view the window takes gets the shortcuts of Delete, Select All and Clear Selection.
    EXPECT_TRUE(s.window->AddDocumentView(&s.document, &s.view));
    // These three are the actions with Qt::WidgetShortcut in the form's table. Their keys work
    // only while a widget that holds them has the focus, which is why the view needs them in its
    // own list of actions.
    EXPECT_EQ(s.view.actions(), (QList<QAction*>{ui.action_Edit_Delete, ui.action_Edit_Select_All,
                                                 ui.action_Edit_Unselect_All}));
    s.attach();
    s.refresh();
    for (QAction* action : viewOnly)
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    for (QMenu* menu : {ui.menu_View_Sky_Settings, ui.menu_View_LOD, ui.menu_View_Orbitra})
        EXPECT_TRUE(menu->menuAction()->isEnabled()) << menu->objectName().toStdString();
    EXPECT_TRUE(ui.action_View_Facetron->isCheckable());

    // Regenerate, Resume Generation and Model Properties need the view's document's model.
    s.document.city.reset();
    s.refresh();
    EXPECT_FALSE(ui.action_View_Generate->isEnabled());
    EXPECT_FALSE(ui.action_View_Resume_Generation->isEnabled());
    EXPECT_FALSE(ui.action_City_Properties->isEnabled());
    // Close needs a view but no model, so it stays enabled.
    EXPECT_TRUE(ui.action_City_Close->isEnabled());
    s.document.city = s.document.model;

    // Panels are checked while their dock is shown.
    s.window->show();
    s.window->ShowLogViewDock(true);
    s.refresh();
    EXPECT_TRUE(ui.action_Window_Log->isChecked());
    s.window->ShowLogViewDock(false);
    s.refresh();
    EXPECT_FALSE(ui.action_Window_Log->isChecked());
}

// The application keeps the list under "Mru.Cities" for the whole process, so the case empties it
// before it starts and again at its end.
TEST(MainWindowMenus, RecentModels) {
    App();
    AtriumMainWindow window;
    const Ui_AtriumMainWindow& ui = window.Form();
    App().RemoveMRUList("Mru.Cities");
    window.UpdateCityMRUListMenuItems();
    EXPECT_FALSE(ui.menu_Recent_Cities->isEnabled());
    for (QAction* recent : window.RecentModelActions())
        EXPECT_FALSE(recent->isVisible() || recent->isEnabled());

    // The two paths differ by one letter and lie on both sides of the limit: 50 characters are
    // shown whole, 51 are shortened.
    const QString fifty = "/srv/models/north/district-seven/centre/Tow.sqlite";
    const QString fiftyOne = "/srv/models/north/district-seven/centre/Town.sqlite";
    ASSERT_EQ(fifty.size(), 50);
    ASSERT_EQ(fiftyOne.size(), 51);
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(fifty), fifty);
    // Whole folders give way from the front, and "..." stands for them after the root. Here only
    // "srv" goes, so the label still has 51 characters: the limit decides whether a path is
    // shortened, not how long the label becomes.
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(fiftyOne),
              "/.../models/north/district-seven/centre/Town.sqlite");
    // Here the first two folders go, which takes the label from 62 characters to 56.
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(
                  "/home/anna/a-very-long-folder-name-indeed/models/x/City.sqlite"),
              "/.../a-very-long-folder-name-indeed/models/x/City.sqlite");
    // Qt reads a single ampersand in an action's text as the mark of a mnemonic, so the label
    // doubles it. At this length nothing is shortened.
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel("/m/R&D/Town.sqlite"), "/m/R&&D/Town.sqlite");
    // With backslashes the drive stays in front of the dots and the separators keep their kind; 58
    // characters become 51.
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(
                  "C:\\Users\\anna\\Documents\\Stratavo\\Models\\Big\\Harbour.sqlite"),
              "C:\\...\\Documents\\Stratavo\\Models\\Big\\Harbour.sqlite");
    // A long name without any folder stays whole.
    const QString bare(60, QChar('a'));
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(bare), bare);

    // The list keeps existing models only, newest first.
    svtest::TempDir dir("mru");
    // Together with "/City.sqlite" this is 57 characters, so the path is over the limit wherever
    // the temporary folder lies.
    const std::string deep = "a-very-long-folder-name/second-level-folder/x";
    dir.mkdir(deep);
    const QString ampersand = QString::fromStdString(dir.sub("R&D.sqlite"));
    const QString longPath = QString::fromStdString(dir.sub(deep + "/City.sqlite"));
    // The short path depends on where the temporary folder lies. If it went over 50 characters,
    // its label would be shortened and the comparison with the whole path below would not hold, so
    // the case stops here.
    ASSERT_LE(ampersand.size(), 50);
    ASSERT_GT(longPath.size(), 50);
    for (const QString& path : {ampersand, longPath}) {
        svtest::WriteText(path.toStdString(), "model");
        App().UpdateMRUList("Mru.Cities", path, 5, false);
    }
    window.UpdateCityMRUListMenuItems();
    const QList<QAction*>& recent = window.RecentModelActions();
    EXPECT_TRUE(ui.menu_Recent_Cities->isEnabled());
    // The long path was added last and therefore comes first. Only the two ends of its label are
    // compared, since the middle depends on the temporary folder.
    EXPECT_TRUE(recent[0]->text().startsWith("/..."));
    EXPECT_TRUE(recent[0]->text().endsWith("/x/City.sqlite"));
    EXPECT_LT(recent[0]->text().size(), longPath.size());
    // The label is for reading only. The full path, without dots or doubled ampersands, is in
    // data(), and opening has to use that.
    EXPECT_EQ(recent[0]->data().toString(), longPath);
    EXPECT_EQ(recent[1]->text(), QString(ampersand).replace("&", "&&"));
    EXPECT_EQ(recent[1]->data().toString(), ampersand);
    EXPECT_TRUE(recent[1]->isVisible() && recent[1]->isEnabled());
    EXPECT_FALSE(recent[2]->isVisible() || recent[2]->isEnabled());

    // Three models: two entries hidden and disabled. Executing an entry opens its path.
    App().RemoveMRUList("Mru.Cities");
    QStringList three;
    for (const char* name : {"1.sqlite", "2.sqlite", "3.sqlite"}) {
        three << QString::fromStdString(dir.sub(name));
        svtest::WriteText(three.last().toStdString(), "model");
        App().UpdateMRUList("Mru.Cities", three.last(), 5, false);
    }
    window.UpdateCityMRUListMenuItems();
    int shown = 0;
    for (QAction* action : recent)
        shown += action->isVisible() && action->isEnabled();
    EXPECT_EQ(shown, 3);
    QString opened;
    // The hook takes the place of really opening a model. It refers to the local string, so it is
    // cleared again right after the command.
    App().onOpen = [&](const QString& uri) { opened = uri; };
    EXPECT_TRUE(window.ExecuteCommandAction(recent[0]));
    App().onOpen = nullptr;
    // The first entry is the newest one, so 3.sqlite is expected.
    EXPECT_EQ(opened, three.last());
    App().RemoveMRUList("Mru.Cities");
}

// The generator's level starts the process-wide tile update thread, which a forked test body
// could not carry: the case runs in a process of its own.
TEST(MainWindowMenus, PreferredLevelOfDetail) {
    fwtest::RunIsolated([] {
        Scene s;
        const orv::TileSetInfo::GeneratorLOD before = orv::CityGenerator::GetGeneratorLOD();
        // Gives the check mark a known place: Medium has the number 1, so the second entry has to
        // be checked further down.
        orv::CityGenerator::SetGeneratorLOD(orv::TileSetInfo::LOD_Medium);
        QMenu* menu = s.ui().menu_View_LOD;
        s.window->UpdateLODMenu();
        // The three levels are listed even without a view, but disabled.
        ASSERT_EQ(menu->actions().size(), 3);
        for (QAction* level : menu->actions())
            EXPECT_FALSE(level->isEnabled());

        s.attach();
        s.window->UpdateLODMenu();
        const QList<QAction*> levels = menu->actions();
        ASSERT_EQ(levels.size(), 3);
        QStringList texts;
        for (QAction* level : levels) {
            texts << level->text();
            EXPECT_TRUE(level->isEnabled());
            EXPECT_EQ(level->objectName(), "Action.View.PreferredLOD");
            EXPECT_TRUE(orv::CommandActionMediator::Instance()->IsRegistered(level));
        }
        EXPECT_EQ(texts, (QStringList{"Low", "Medium", "High"}));
        // data() holds the number of the level. The same number goes to the settings, so High, the
        // third entry, is stored as 2 below.
        EXPECT_EQ(levels[1]->data().toInt(), 1);
        EXPECT_FALSE(levels[0]->isChecked());
        EXPECT_TRUE(levels[1]->isChecked());
        EXPECT_FALSE(levels[2]->isChecked());

        // A click on a checkable action sets the mark before the command runs, and the command
        // reads it, so the test sets it by hand.
        levels[2]->setChecked(true);
        EXPECT_TRUE(s.window->ExecuteCommandAction(levels[2]));
        EXPECT_EQ(Settings()->value("View/LOD").toInt(), 2);
        EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_High);
        // An unchecked level does nothing.
        EXPECT_FALSE(levels[0]->isChecked());
        // The result is true although nothing changes: it tells that the action belongs to the
        // window, not that it had an effect. Setting and generator therefore stay at High.
        EXPECT_TRUE(s.window->ExecuteCommandAction(levels[0]));
        EXPECT_EQ(Settings()->value("View/LOD").toInt(), 2);
        EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_High);
        orv::CityGenerator::SetGeneratorLOD(before);
    });
}

// The default skies come from the folder materials/Sky of the resource path, the user skies from a
// folder that the model names. Both menus are filled when the Sky Settings menu is about to show.
TEST(MainWindowMenus, SkiesOfTheModelAndOfTheProgram) {
    Scene s;
    // Kept for the last line, because the application and its resource path live longer than this
    // case.
    const QString resources = App().GetResourceDataPath();
    s.dir.mkdir("res/materials/Sky");
    // notes.txt is there to be left out: only .dds files become entries.
    for (const char* file : {"beta.dds", "Alpha.dds", "gamma.dds", "notes.txt"})
        s.dir.write(std::string("res/materials/Sky/") + file, "dds");
    // A folder with a fitting name, which must not be listed as a sky.
    s.dir.mkdir("res/materials/Sky/folder.dds");
    App().SetResourceDataPath(QString::fromStdString(s.dir.sub("res")));
    // The texture of the model comes with a folder in front, while the entries are plain file
    // names; "beta" still has to be the one that is checked.
    s.document.model->SetSkyTex(":/Resources/beta.dds");
    s.document.model->setSkyType(orv::SkyType::Box);
    s.attach();

    const Ui_AtriumMainWindow& ui = s.ui();
    // Writes a menu as texts, with "-" for a separator and "*" after a checked entry, so that one
    // comparison covers order and marks.
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? "-"
                                          : action->text() + (action->isChecked() ? "*" : ""));
        return out;
    };
    // Sending the signal stands for opening the menu.
    s.window->findChild<QMenu*>("menu_View_Sky_Settings")->aboutToShow();
    EXPECT_EQ(texts(ui.menu_View_Sky_Default),
              (QStringList{"No Sky", "-", "Alpha", "beta*", "gamma"}));
    EXPECT_TRUE(ui.menu_View_Sky_User->actions().isEmpty());
    EXPECT_FALSE(ui.menu_View_Sky_User->isEnabled());

    // Choosing a sky hands its file and kind to the view.
    QAction* gamma = ui.menu_View_Sky_Default->actions().at(4);
    EXPECT_EQ(gamma->objectName(), "Action.View.SetSky");
    EXPECT_TRUE(s.window->ExecuteCommandAction(gamma));
    // The view gets the file name with its extension, which the menu text leaves off, and no
    // folder.
    EXPECT_EQ(s.view.sky, "gamma.dds");
    EXPECT_FALSE(s.view.userSky);

    // User skies, none current; "No Sky" when the model has none.
    const std::string skies = s.document.model->GetSkiesDataFolder().toStdString();
    std::filesystem::create_directories(skies);
    // The pair shows that sorting ignores case: by character codes "Zeta" would come before "eta".
    for (const char* file : {"Zeta.dds", "eta.dds"})
        svtest::WriteText(skies + "/" + file, "dds");
    // Only the kind of sky changes and the texture stays beta.dds, so after the next opening both
    // "No Sky" and "beta" carry a mark.
    s.document.model->setSkyType(orv::SkyType::None);
    emit s.ui().menu_View_Sky_Settings->aboutToShow();
    EXPECT_EQ(texts(ui.menu_View_Sky_Default),
              (QStringList{"No Sky*", "-", "Alpha", "beta*", "gamma"}));
    EXPECT_EQ(texts(ui.menu_View_Sky_User), (QStringList{"eta", "Zeta"}));
    EXPECT_TRUE(ui.menu_View_Sky_User->isEnabled());
    QAction* eta = ui.menu_View_Sky_User->actions().at(0);
    EXPECT_TRUE(s.window->ExecuteCommandAction(eta));
    EXPECT_EQ(s.view.sky, "eta.dds");
    // The file name alone does not say which of the two folders it is from, so the view needs this
    // flag as well.
    EXPECT_TRUE(s.view.userSky);
    App().SetResourceDataPath(resources);
}

// The commands fall into two groups. Full Screen and Draw Strip turn round what is shown at the
// moment, whatever their mark says. Tool Strip, Toolbar, Statusbar, Links and Tooltips take the
// mark as the wanted state, so the mark is set before each of them runs.
TEST(MainWindowMenus, ViewCommands) {
    Scene s;
    const Ui_AtriumMainWindow& ui = s.ui();
    s.window->show();
    // F11 on the start page switches full-screen mode alone.
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_TRUE(s.window->IsFullScreen());
    // isVisibleTo asks about the bar within its window, so the answer does not depend on the
    // window being on the screen.
    EXPECT_FALSE(ui.menubar->isVisibleTo(s.window.get()));
    EXPECT_FALSE(s.window->MainToolBar()->isVisibleTo(s.window.get()));
    s.window->UpdateCommandAction(ui.action_View_Full_Screen);
    EXPECT_TRUE(ui.action_View_Full_Screen->isChecked());
    // Leaving restores each bar per its setting, not per its state before.
    Settings()->setValue("MainWindow/Menubar/Visible", false);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_FALSE(s.window->IsFullScreen());
    // The menu bar was visible before full screen and stays hidden now, because its setting was
    // switched off in between.
    EXPECT_FALSE(ui.menubar->isVisibleTo(s.window.get()));
    EXPECT_TRUE(s.window->MainToolBar()->isVisibleTo(s.window.get()));
    // Put back so that the next way out of full screen brings the menu bar back, as is checked
    // below.
    Settings()->setValue("MainWindow/Menubar/Visible", true);

    s.attach();
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    // With a view attached the view is told as well: it shows its windowed toggle during full
    // screen and drops it afterwards.
    EXPECT_TRUE(s.view.windowed);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_FALSE(s.view.windowed);
    EXPECT_TRUE(ui.menubar->isVisibleTo(s.window.get()));

    // Draw Strip follows what the view shows, whatever the check mark says.
    ui.action_View_ShowDrawStrip->setChecked(false);
    s.view.drawstrip = false;
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowDrawStrip));
    EXPECT_TRUE(s.view.drawstrip);
    // No refresh lies between, so the command itself has set the mark to match the view.
    EXPECT_TRUE(ui.action_View_ShowDrawStrip->isChecked());
    EXPECT_TRUE(Settings()->value("MainWindow/Drawstrip/Visible").toBool());
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowDrawStrip));
    EXPECT_FALSE(s.view.drawstrip);
    EXPECT_FALSE(ui.action_View_ShowDrawStrip->isChecked());
    // Plays a strip that the view has changed by itself; the next refresh has to pick it up.
    s.view.drawstrip = true;
    s.window->UpdateCommandAction(ui.action_View_ShowDrawStrip);
    EXPECT_TRUE(ui.action_View_ShowDrawStrip->isChecked());

    // Tool Strip and Toolbar go by the check mark and keep it in their settings.
    ui.action_View_ShowToolStrip->setChecked(false);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowToolStrip));
    EXPECT_FALSE(s.view.toolstrip);
    EXPECT_FALSE(Settings()->value("MainWindow/Toolstrip/Visible").toBool());
    ui.action_View_ShowToolbar->setChecked(false);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowToolbar));
    EXPECT_FALSE(s.window->MainToolBar()->isVisibleTo(s.window.get()));
    EXPECT_FALSE(Settings()->value("MainWindow/Toolbar/Visible").toBool());
    // A refresh must not undo the choice: the mark stays off, in line with the hidden bar and the
    // stored setting.
    s.window->UpdateCommandAction(ui.action_View_ShowToolbar);
    EXPECT_FALSE(ui.action_View_ShowToolbar->isChecked());

    // Statusbar follows its setting on every refresh, also a setting changed elsewhere.
    Settings()->setValue("MainWindow/Statusbar/Visible", false);
    s.window->UpdateCommandAction(ui.action_View_ShowStatusbar);
    EXPECT_FALSE(ui.action_View_ShowStatusbar->isChecked());
    Settings()->setValue("MainWindow/Statusbar/Visible", true);
    s.window->UpdateCommandAction(ui.action_View_ShowStatusbar);
    EXPECT_TRUE(ui.action_View_ShowStatusbar->isChecked());
    ui.action_View_ShowStatusbar->setChecked(false);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowStatusbar));
    EXPECT_FALSE(s.view.statusBar);
    EXPECT_FALSE(Settings()->value("MainWindow/Statusbar/Visible").toBool());

    // Links and Tooltips write their keys and tell the view.
    ui.action_View_Links->setChecked(true);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Links));
    EXPECT_TRUE(Settings()->value("View/ShowLinks").toBool());
    // StripView does not record this one; the state is kept by its base class OrvView.
    EXPECT_TRUE(s.view.linksEnabled());
    ui.action_View_Tooltips->setChecked(false);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Tooltips));
    EXPECT_FALSE(Settings()->value("View/ShowToolTips").toBool());
    EXPECT_FALSE(s.view.toolTipsEnabled());
    s.window->UpdateCommandAction(ui.action_View_Links);
    EXPECT_TRUE(ui.action_View_Links->isChecked());

    EXPECT_TRUE(s.window->ExecuteCommandAction(s.window->FrameRateAction()));
    EXPECT_EQ(s.view.fpsToggles, 1);
    ui.action_Edit_Zoom_to_Selected_on_off->setChecked(true);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Zoom_to_Selected_on_off));
    EXPECT_TRUE(Settings()->value("Edit/FitSelection").toBool());

    // Regenerate runs on the pool while the window waits for it under "Generating model".
    auto blocking = std::make_shared<BlockingCity>();
    ASSERT_TRUE(blocking->OpenAt(svtest::WidenUtf8(s.path)));
    s.document.city = blocking;
    QString shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<orv::ProgressDialogEx*>(top))
                if (progress->isVisible())
                    shown = progress->progressTitle();
        // Nothing is released before a title has been read. Later ticks may add permits, which
        // does no harm, as one generation takes one permit.
        if (!shown.isEmpty())
            blocking->release.release();
    });
    // A look every 10 milliseconds leaves many tries before the model stops waiting after five
    // seconds.
    look.start(10);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Generate));
    look.stop();
    EXPECT_EQ(shown, "Generating model");
    // The count is kept by RecordingCity, which BlockingCity calls after its wait; one command
    // makes one run.
    EXPECT_EQ(blocking->generated, 1);
    s.document.city = s.document.model;

    // An action of no one's is not the window's.
    QAction stranger;
    EXPECT_FALSE(s.window->ExecuteCommandAction(&stranger));
    EXPECT_FALSE(s.window->UpdateCommandAction(&stranger));
    // Null gets the same answer as a foreign action.
    EXPECT_FALSE(s.window->ExecuteCommandAction(nullptr));
}

// The panel actions open and close their panels and are checked while they are shown.
TEST(MainWindowMenus, PanelActionsShowTheirPanels) {
    Scene s;
    s.window->show();
    const Ui_AtriumMainWindow& ui = s.ui();
    // Pairs an action with the object name of the dock it governs.
    struct Panel {
        QAction* action;
        const char* dock;
    };
    for (const Panel& p : {Panel{ui.action_Window_Log, "LogViewDock"},
                           Panel{ui.action_Window_Inspector, "PropertiesDock"},
                           Panel{ui.action_Window_Data_Table, "DataTableDock"},
                           Panel{ui.action_Window_Style_Rules, "RuleExplorerDock"}}) {
        // The mark is the wanted state, as after a click: on opens the panel, off closes it
        // further down.
        p.action->setChecked(true);
        EXPECT_TRUE(s.window->ExecuteCommandAction(p.action)) << p.dock;
        // Looked up after the command has run, so a dock that is only made on first use is found
        // too.
        auto* dock = s.window->findChild<QDockWidget*>(p.dock);
        ASSERT_NE(dock, nullptr) << p.dock;
        EXPECT_TRUE(dock->isVisible()) << p.dock;
        // Deliberately wrong while the dock is open: the refresh has to take the mark from the
        // dock and set it again.
        p.action->setChecked(false);
        s.window->UpdateCommandAction(p.action);
        EXPECT_TRUE(p.action->isChecked()) << p.dock;
        p.action->setChecked(false); // as a click on it leaves it
        EXPECT_TRUE(s.window->ExecuteCommandAction(p.action)) << p.dock;
        EXPECT_FALSE(dock->isVisible()) << p.dock;
    }
}

// When the application refuses to close the model, the window has to tell the user with a message
// of its own.
TEST(MainWindowMenus, CloseRefusedIsSaid) {
    Scene s;
    s.attach();
    // Returning false plays the refusal.
    App().onClose = [](orv::OrvDocument*) { return false; };
    svtest::ScopedPrompt prompt;
    // Answers the message box in advance, so that the case does not wait for a user.
    prompt->answerMessage(orv::UiPrompt::Close);
    // True although the model stays open: the window knew the command and dealt with it.
    EXPECT_TRUE(s.window->ExecuteCommandAction(s.ui().action_City_Close));
    App().onClose = nullptr;
    // Exactly one message, and the count has to be right before the first request is read.
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].title, L"Close Model");
    EXPECT_EQ(prompt->requests()[0].text, L"The current model can not be closed.");
}

} // namespace main_window_menus_test
