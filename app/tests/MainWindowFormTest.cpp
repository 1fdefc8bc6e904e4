/*
 * Compares a freshly built main window with a written table of its actions and written lists of
 * its menus. The test finds the action of each table row by object name and compares its
 * properties, while Layout turns a menu into a list of names, so that one comparison covers order,
 * separators and submenus. The rest covers what hangs on the actions: the toolbar, the
 * registration with the command mediator, the selection tools and the recent model entries. No
 * view is attached and no action is refreshed, so the expected states are those that construction
 * leaves.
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

// The actions of a menu in order: object names, "-" for a separator, "menu:" and the name for
// a submenu.
std::vector<std::string> Layout(const QMenu* menu) {
    // Plain strings let a failed comparison print both lists in full. An action without an object
    // name comes out as an empty string, so it still takes its place in the list and breaks the
    // comparison.
    std::vector<std::string> out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            out.push_back("-");
        else if (action->menu())
            out.push_back("menu:" + action->menu()->objectName().toStdString());
        else
            out.push_back(action->objectName().toStdString());
    }
    return out;
}

// What one action has to look like. The pointers that may be null do not all mean the same: a null
// toolTip or iconText skips the check, a null icon demands that the action has no icon.
struct ActionRow {
    const char* name;
    const char* text;
    // Read by QKeySequence; an empty string stands for no shortcut.
    const char* shortcut;
    const char* toolTip; // null: not checked
    // Compared for each row, so an empty string demands an empty status tip.
    const char* statusTip;
    // Null: not checked. When none is set, Qt derives it from the text without mnemonic and dots,
    // so "&New..." reads "New".
    const char* iconText;
    // The states before the first UpdateCommandAction. Close is expected to be enabled here,
    // although a refresh without a view turns it off.
    bool checkable, checked, enabled;
    const char* icon;
    // True for Qt::WidgetShortcut: the key works only while a widget that holds the action has the
    // focus. False for Qt::WindowShortcut.
    bool widgetShortcut;
};

// The rows are looked up by name, so their order is free; the place of an action in its menu is
// checked by the Layout lists of the test. A new menu action therefore needs a row here and an
// entry in the list of its menu. The texts are compared letter for letter, so changing one in the
// form means changing it here too.
const ActionRow kForm[] = {
    {"action_City_New", "&New...", "Ctrl+N", "Create a new model", "Creates a new model", "New",
     false, false, true, ":/Icons/FileMenu/file_new_16.png", false},
    {"action_City_Open", "&Open...", "Ctrl+O", "Open an existing model", "Opens an existing model",
     "Open", false, false, true, ":/Icons/FileMenu/file_open_16.png", false},
    {"action_City_Close", "&Close", "", nullptr, "Close the current model", nullptr, false, false,
     true, ":/Icons/FileMenu/file_close_16.png", false},
    {"action_City_Save_As", "Save &As...", "", "Duplicate current model", "", nullptr, false, false,
     true, nullptr, false},
    {"action_City_ExportToFbx", "Export to Fbx...", "", nullptr, "", nullptr, false, false, true,
     nullptr, false},
    {"action_City_Camera_Snapshot", "Camera Snapshot...", "Ctrl+Shift+L",
     "Save a snapshot of the curent view", "", nullptr, false, false, true,
     ":/resources/camera.png", false},
    {"action_City_Update_Project_Thumbnail", "Update Model Thumbnail", "",
     "Save a snapshot of the curent view as new model thumbnail", "", nullptr, false, false, true,
     nullptr, false},
    {"action_City_Properties", "Model Properties...", "", "View and edit model properties", "",
     "Model Properties", false, false, true, nullptr, false},
    {"action_Exit", "E&xit", "Alt+F4", nullptr, "Exit the application", nullptr, false, false, true,
     ":/resources/fileclose.png", false},
    {"action_Edit_Delete", "&Delete", "Del", nullptr, "", nullptr, false, false, false,
     ":/Icons/EditMenu/delete_16.png", true},
    // Select All and Select All Visible: off until a view shows a model with features.
    {"action_Edit_Select_All", "Select &All", "Ctrl+A", nullptr, "", nullptr, false, false, false,
     nullptr, true},
    {"action_Edit_Select_All_Visible", "Select All Visible", "", nullptr, "", nullptr, false, false,
     false, nullptr, false},
    {"action_Edit_Unselect_All", "&Clear Selection", "", nullptr, "", nullptr, false, false, false,
     nullptr, true},
    {"action_Edit_Invert_Selection", "Invert Selection", "Alt+I", nullptr, "", nullptr, false,
     false, false, nullptr, false},
    {"action_Edit_AttributeFilter", "&Select by Filter ...", "",
     "Selection by attribute and geoemtry", "", nullptr, false, false, false, nullptr, false},
    {"action_Edit_Zoom_to_Selected_Now", "Zoom to Selected", "Alt+Z", nullptr, "", nullptr, false,
     false, false, nullptr, false},
    {"action_Edit_Zoom_to_Selected_on_off", "Automatic Zoom to Selection", "",
     "Toogle fit and center of selection result", "Toogle fit and center of selection result",
     nullptr, true, false, true, nullptr, false},
    {"action_Application_Preferences", "P&references...", "",
     "View and Edit Application Preferences", "", "View and Edit Application Preferences", false,
     false, true, nullptr, false},
    {"action_View_CreateSkyCubemap", "Create Sky Cubemap...", "", nullptr, "", nullptr, false,
     false, true, nullptr, false},
    {"action_View_Links", "Links", "Ctrl+L", "Enable/Disable Links", "", nullptr, true, false, true,
     nullptr, false},
    {"action_View_Tooltips", "Tooltips", "Ctrl+T", "Enable/Disable Tooltips", "", nullptr, true,
     false, true, nullptr, false},
    {"action_View_Facetron", "Facetron", "", "Toggle the Facetron visibility",
     "Toggle the Facetron visibility", nullptr, true, false, true, nullptr, false},
    {"action_View_Flythread", "Flythread", "", "Toggle the Flythread visibility",
     "Toggle the Flythread visibility", nullptr, true, false, true, nullptr, false},
    {"action_View_Gyrodial", "Gyrodial", "", "Toggle the Gyrodial visibility",
     "Toggle the Gyrodial visibility", nullptr, true, false, true, nullptr, false},
    {"action_View_ShowToolStrip", "Tool Strip", "Alt+Shift+N", nullptr, "", nullptr, true, true,
     true, nullptr, false},
    {"action_View_ShowDrawStrip", "Draw Strip", "Alt+Shift+D", nullptr, "", nullptr, true, false,
     true, nullptr, false},
    {"action_View_ShowToolbar", "Toolbar", "Alt+Shift+T", nullptr, "", nullptr, true, true, true,
     nullptr, false},
    {"action_View_ShowStatusbar", "Statusbar", "Alt+Shift+S", nullptr, "", nullptr, true, true,
     true, nullptr, false},
    {"action_View_Full_Screen", "Full Screen", "F11",
     "Toggle the application window between Full Screen and Normal", "", nullptr, true, false, true,
     nullptr, false},
    {"action_View_Resume_Generation", "&Resume Generation", "F6",
     "Continues generation in a faster batch processing mode.", "", nullptr, false, false, true,
     nullptr, false},
    {"action_View_Generate", "&Regenerate", "F5",
     "Regenerates the entire model in a faster batch processing mode.", "", nullptr, false, false,
     true, ":/Icons/ViewMenu/regenerateModel_16.png", false},
    {"action_Window_Data_Sources", "&Data Sources", "Alt+1", "View Data Sources", "",
     "Data Sources", true, false, true, ":/Icons/MainMenu/data_sources_32.png", false},
    {"action_Window_Inspector", "&Properties", "Alt+2", "View the Property Inspector", "",
     "Properties", true, false, true, ":/Icons/MainMenu/inspector_32.png", false},
    {"action_Window_Model_Explorer", "&Model Explorer", "Alt+3", "View the Model Explorer", "",
     "Model Explorer", true, false, true, ":/Icons/MainMenu/model_explorer_32.png", false},
    {"action_Window_Proposal", "P&roposals", "Alt+4", "View Proposals", "", "Proposals", true,
     false, true, ":/Icons/MainMenu/proposals_32.png", false},
    {"action_Window_Theming", "&Themes", "Alt+5", "View Themes", "", "Themes", true, false, true,
     ":/Icons/MainMenu/theme_32.png", false},
    {"action_Window_Style_Palettes", "&Style Palette", "Alt+6", "View the Style Palette", "",
     "Style Palette", true, false, true, ":/Icons/MainMenu/style_palette_32.png", false},
    {"action_Window_Style_Rules", "Style &Rules", "Alt+7", "View Style Rules", "", "Style Rules",
     true, false, true, ":/Icons/MainMenu/style_rules_32.png", false},
    {"action_Window_VisualEffects", "&Visual Effects", "Alt+8", "View Visual Effects", "",
     "Visual Effects", true, false, true, ":/Icons/MainMenu/visual_effects_32.png", false},
    {"action_Window_Data_Table", "D&ata Table", "Ctrl+1", "View source data in a table", "",
     "Data Table", true, false, true, ":/resources/editclear.png", false},
    {"action_Window_Scripting", "S&cripting Window", "Ctrl+2", "View the Scripting Window", "",
     "Scripting", true, false, true, ":/resources/scripting.png", false},
    {"action_Window_Log", "&Log", "Ctrl+3", nullptr, "", "Log", true, false, true,
     ":/resources/log_16.png", false},
    {"action_Help", "&Help Wiki", "F1", nullptr, "Displays Help page", nullptr, true, false, true,
     ":/Icons/HelpMenu/help_16.png", false},
    {"action_ProductPage", "Product Page", "", nullptr, "", nullptr, false, false, true, nullptr,
     false},
    {"action_Telly_Dialog", "Telly...", "", "Opens the \"Telly Program\" opt-in dialog", "",
     nullptr, false, false, true, nullptr, false},
    {"action_About", "&About...", "", "Displays information about the application.", "", "About",
     false, false, true, nullptr, false},
};

TEST(MainWindowForm, ActionsAndMenusAreAsTheTableSays) {
    // Qt needs the application object before the first widget is built.
    App();
    AtriumMainWindow window;
    for (const ActionRow& row : kForm) {
        // Puts the action's name into each failure message, as all rows run through the same
        // expectations.
        SCOPED_TRACE(row.name);
        auto* action = window.findChild<QAction*>(row.name);
        // A row whose action is not found ends the test here, because the checks below use the
        // pointer.
        ASSERT_NE(action, nullptr);
        // findChild also searches deeper levels, so finding the action does not yet show that the
        // window itself is its parent.
        EXPECT_EQ(action->parent(), &window);
        EXPECT_EQ(action->text(), row.text);
        // For a row with "" this compares with an empty key sequence, so a shortcut that was added
        // by accident fails as well.
        EXPECT_EQ(action->shortcut(), QKeySequence(row.shortcut));
        if (row.toolTip)
            EXPECT_EQ(action->toolTip(), row.toolTip);
        EXPECT_EQ(action->statusTip(), row.statusTip);
        if (row.iconText)
            EXPECT_EQ(action->iconText(), row.iconText);
        EXPECT_EQ(action->isCheckable(), row.checkable);
        EXPECT_EQ(action->isChecked(), row.checked);
        EXPECT_EQ(action->isEnabled(), row.enabled);
        EXPECT_EQ(action->shortcutContext(),
                  row.widgetShortcut ? Qt::WidgetShortcut : Qt::WindowShortcut);
        if (row.icon) {
            // Two QIcon objects cannot be compared by content, so both are drawn at 16 pixels and
            // compared as images.
            const QImage expected = QIcon(row.icon).pixmap(16).toImage();
            // QIcon also accepts a path with nothing behind it and then gives an empty picture.
            // Without this check a mistyped path in the table would match an action that has no
            // picture either.
            ASSERT_FALSE(expected.isNull()) << "no picture under " << row.icon;
            EXPECT_EQ(action->icon().pixmap(16).toImage(), expected);
        } else {
            EXPECT_TRUE(action->icon().isNull());
        }
    }
    // Exit has an icon, as its row says, but the menu must not draw it. Qt shows icons in menus
    // unless told otherwise.
    EXPECT_FALSE(window.findChild<QAction*>("action_Exit")->isIconVisibleInMenu());

    const Ui_AtriumMainWindow& ui = window.Form();
    // menuBar() makes a new, empty bar when the window has none, so only the comparison with the
    // form's bar shows that the right one is installed.
    EXPECT_EQ(window.menuBar(), ui.menubar);
    EXPECT_EQ(ui.menubar->objectName(), "menubar");
    std::vector<std::string> bar;
    // Name and text go into one string, as in "menu_File &File", so the mnemonic letter of each
    // menu is fixed together with the order of the bar.
    for (QAction* menu : ui.menubar->actions())
        bar.push_back(menu->menu()->objectName().toStdString() + " " + menu->text().toStdString());
    EXPECT_EQ(bar,
              (std::vector<std::string>{"menu_File &File", "menu_Edit &Edit", "menu_View &View",
                                        "menu_Window &Window", "menu_Help &Help"}));
    // A submenu counts as one entry, whatever it holds. The entries of menu_Recent_Cities are
    // checked further down through RecentModelActions().
    EXPECT_EQ(Layout(ui.menu_File),
              (std::vector<std::string>{
                  "action_City_New", "action_City_Open", "action_City_Close", "-",
                  "action_City_Save_As", "-", "action_City_ExportToFbx", "menu:menu_File_SendTo",
                  "-", "action_City_Camera_Snapshot", "action_City_Update_Project_Thumbnail", "-",
                  "menu:menu_Recent_Cities", "-", "action_City_Properties", "-", "action_Exit"}));
    // Qt keeps a leading separator in the list of actions even where it does not draw it, so the
    // lists of Edit and View begin with "-".
    EXPECT_EQ(Layout(ui.menu_Edit),
              (std::vector<std::string>{
                  "-", "action_Edit_Delete", "-", "action_Edit_Select_All",
                  "action_Edit_Select_All_Visible", "action_Edit_Unselect_All",
                  "action_Edit_Invert_Selection", "action_Edit_AttributeFilter", "-",
                  "action_Edit_Zoom_to_Selected_Now", "action_Edit_Zoom_to_Selected_on_off", "-",
                  "action_Application_Preferences"}));
    // The levels below menu_View_LOD and the entries of the two sky menus get no list here: they
    // depend on the view and the model, and MainWindowMenusTest.cpp checks them after their
    // update.
    EXPECT_EQ(Layout(ui.menu_View),
              (std::vector<std::string>{
                  "-", "menu:menu_View_Sky_Settings", "-", "menu:menu_View_LOD", "-",
                  "action_View_Links", "action_View_Tooltips", "menu:menu_View_Orbitra", "-",
                  "action_View_ShowToolStrip", "action_View_ShowDrawStrip",
                  "action_View_ShowToolbar", "action_View_ShowStatusbar", "action_View_Full_Screen",
                  "-", "action_View_Resume_Generation", "action_View_Generate"}));
    EXPECT_EQ(Layout(ui.menu_View_Sky_Settings),
              (std::vector<std::string>{"menu:menu_View_Sky_Default", "menu:menu_View_Sky_User",
                                        "-", "action_View_CreateSkyCubemap"}));
    EXPECT_EQ(Layout(ui.menu_View_Orbitra),
              (std::vector<std::string>{"action_View_Facetron", "action_View_Flythread",
                                        "action_View_Gyrodial"}));
    // The order counts twice: the first eight entries also have to lead the main toolbar, which is
    // compared further down. Moving a panel in this menu alone breaks that second check.
    EXPECT_EQ(Layout(ui.menu_Window),
              (std::vector<std::string>{"action_Window_Data_Sources", "action_Window_Inspector",
                                        "action_Window_Model_Explorer", "action_Window_Proposal",
                                        "action_Window_Theming", "action_Window_Style_Palettes",
                                        "action_Window_Style_Rules", "action_Window_VisualEffects",
                                        "action_Window_Data_Table", "action_Window_Scripting",
                                        "action_Window_Log"}));
    EXPECT_EQ(Layout(ui.menu_Help),
              (std::vector<std::string>{"action_Help", "action_ProductPage", "-",
                                        "action_Telly_Dialog", "-", "action_About"}));
    // Layout gives the object name of a submenu but not the title the user reads, so the titles
    // are compared on their own. The five menus of the bar had theirs checked above.
    struct Title {
        QMenu* menu;
        const char* title;
    };
    for (const Title& t :
         {Title{ui.menu_File_SendTo, "Send to"}, Title{ui.menu_Recent_Cities, "&Recent Models"},
          Title{ui.menu_View_Sky_Settings, "Sky Settings"},
          Title{ui.menu_View_Sky_Default, "Default Skies"},
          Title{ui.menu_View_Sky_User, "User Skies"}, Title{ui.menu_View_LOD, "Preferred LOD"},
          Title{ui.menu_View_Orbitra, "Orbitra"}})
        EXPECT_EQ(t.menu->title(), t.title);

    // The main toolbar holds the first eight panel actions; the menus' actions are registered,
    // Save As under the framework's command; without a messaging handler "Send to" is off.
    QList<QAction*> toolbar = window.MainToolBar()->actions();
    // Eight is the lower limit, and what follows the eight on the toolbar is left open. They run
    // from Data Sources to Visual Effects.
    ASSERT_GE(toolbar.size(), 8);
    // The comparison is by pointer: menu and toolbar share the same QAction objects, so a check
    // mark set in one place shows in the other.
    EXPECT_EQ(toolbar.mid(0, 8), ui.menu_Window->actions().mid(0, 8));
    auto* mediator = orv::CommandActionMediator::Instance();
    EXPECT_TRUE(mediator->IsRegistered(ui.action_Window_Log));
    EXPECT_TRUE(mediator->IsRegistered(ui.action_View_Facetron));
    EXPECT_TRUE(mediator->IsRegistered(window.FrameRateAction()));
    // CommandName tells which framework command stands behind an action. The empty answer for
    // Close means that there is none; the window carries Close out itself in ExecuteCommandAction.
    EXPECT_EQ(mediator->CommandName(ui.action_City_Save_As), "Command.File.SaveAs");
    EXPECT_EQ(mediator->CommandName(ui.action_City_Close), "");
    EXPECT_FALSE(ui.menu_File_SendTo->isEnabled());
    // The frame rate action is in none of the menu lists above and has no row in kForm, so its
    // shortcut is checked here.
    EXPECT_EQ(window.FrameRateAction()->shortcut(), QKeySequence("Ctrl+Shift+Alt+F"));
    for (const char* tool : {"Tool.Select", "Tool.SelectWindow", "Tool.SelectRectangle",
                             "Tool.SelectPolygon", "Tool.SelectCircle"}) {
        ASSERT_NE(window.SelectionToolAction(tool), nullptr) << tool;
        EXPECT_TRUE(mediator->IsRegistered(window.SelectionToolAction(tool))) << tool;
    }
    // A name that is no selection tool gives null, so a caller has to check the result before
    // using it.
    EXPECT_EQ(window.SelectionToolAction("Tool.Other"), nullptr);
    // Five entries exist whatever the recent list holds. UpdateCityMRUListMenuItems fills as many
    // as there are models and hides the others.
    ASSERT_EQ(window.RecentModelActions().size(), 5);
    // The entries share one object name, so the name cannot tell them apart; the path of a model
    // is kept in the data() of its entry.
    for (QAction* recent : window.RecentModelActions())
        EXPECT_EQ(recent->objectName(), "Action.File.OpenRecent.Prefix");
}

} // namespace main_window_menus_test
