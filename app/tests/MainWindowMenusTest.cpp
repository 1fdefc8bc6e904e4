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
#include "svcore/runtime/EnumerateAdapters.h"
#include "svdata/CityObject.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/ExpressionEditorDialog.h"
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

using apptest::App;

QSettings* Settings() {
    return App().UserSettings();
}

// The actions of a menu in order: object names, "-" for a separator, "menu:" and the name for
// a submenu.
std::vector<std::string> Layout(const QMenu* menu) {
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

struct ActionRow {
    const char* name;
    const char* text;
    const char* shortcut;
    const char* toolTip; // null: not checked
    const char* statusTip;
    const char* iconText;
    bool checkable, checked, enabled;
    const char* icon;
    bool widgetShortcut;
};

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
    App();
    AtriumMainWindow window;
    for (const ActionRow& row : kForm) {
        SCOPED_TRACE(row.name);
        auto* action = window.findChild<QAction*>(row.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->parent(), &window);
        EXPECT_EQ(action->text(), row.text);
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
            const QImage expected = QIcon(row.icon).pixmap(16).toImage();
            ASSERT_FALSE(expected.isNull()) << "no picture under " << row.icon;
            EXPECT_EQ(action->icon().pixmap(16).toImage(), expected);
        } else {
            EXPECT_TRUE(action->icon().isNull());
        }
    }
    EXPECT_FALSE(window.findChild<QAction*>("action_Exit")->isIconVisibleInMenu());

    const Ui_AtriumMainWindow& ui = window.Form();
    EXPECT_EQ(window.menuBar(), ui.menubar);
    EXPECT_EQ(ui.menubar->objectName(), "menubar");
    std::vector<std::string> bar;
    for (QAction* menu : ui.menubar->actions())
        bar.push_back(menu->menu()->objectName().toStdString() + " " + menu->text().toStdString());
    EXPECT_EQ(bar,
              (std::vector<std::string>{"menu_File &File", "menu_Edit &Edit", "menu_View &View",
                                        "menu_Window &Window", "menu_Help &Help"}));
    EXPECT_EQ(Layout(ui.menu_File),
              (std::vector<std::string>{
                  "action_City_New", "action_City_Open", "action_City_Close", "-",
                  "action_City_Save_As", "-", "action_City_ExportToFbx", "menu:menu_File_SendTo",
                  "-", "action_City_Camera_Snapshot", "action_City_Update_Project_Thumbnail", "-",
                  "menu:menu_Recent_Cities", "-", "action_City_Properties", "-", "action_Exit"}));
    EXPECT_EQ(Layout(ui.menu_Edit),
              (std::vector<std::string>{
                  "-", "action_Edit_Delete", "-", "action_Edit_Select_All",
                  "action_Edit_Select_All_Visible", "action_Edit_Unselect_All",
                  "action_Edit_Invert_Selection", "action_Edit_AttributeFilter", "-",
                  "action_Edit_Zoom_to_Selected_Now", "action_Edit_Zoom_to_Selected_on_off", "-",
                  "action_Application_Preferences"}));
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
    ASSERT_GE(toolbar.size(), 8);
    EXPECT_EQ(toolbar.mid(0, 8), ui.menu_Window->actions().mid(0, 8));
    auto* mediator = orv::CommandActionMediator::Instance();
    EXPECT_TRUE(mediator->IsRegistered(ui.action_Window_Log));
    EXPECT_TRUE(mediator->IsRegistered(ui.action_View_Facetron));
    EXPECT_TRUE(mediator->IsRegistered(window.FrameRateAction()));
    EXPECT_EQ(mediator->CommandName(ui.action_City_Save_As), "Command.File.SaveAs");
    EXPECT_EQ(mediator->CommandName(ui.action_City_Close), "");
    EXPECT_FALSE(ui.menu_File_SendTo->isEnabled());
    EXPECT_EQ(window.FrameRateAction()->shortcut(), QKeySequence("Ctrl+Shift+Alt+F"));
    for (const char* tool : {"Tool.Select", "Tool.SelectWindow", "Tool.SelectRectangle",
                             "Tool.SelectPolygon", "Tool.SelectCircle"}) {
        ASSERT_NE(window.SelectionToolAction(tool), nullptr) << tool;
        EXPECT_TRUE(mediator->IsRegistered(window.SelectionToolAction(tool))) << tool;
    }
    EXPECT_EQ(window.SelectionToolAction("Tool.Other"), nullptr);
    ASSERT_EQ(window.RecentModelActions().size(), 5);
    for (QAction* recent : window.RecentModelActions())
        EXPECT_EQ(recent->objectName(), "Action.File.OpenRecent.Prefix");
}

// ---------------------------------------------------------------------------------------------
// A window with a view over a copy of the sample city.

const std::string kSample = std::string(SV_BIN_DIR) + "/SampleProjects/VavuDora";

std::int64_t Count(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return n;
}

void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The program's view as the window sees it, recording what it is told.
class StripView : public orv::OrvView, public ViewStrips {
public:
    orv::OrvDocument* document = nullptr;
    orv::OrvDocument* Document() const override { return document; }

    bool toolstrip = true, drawstrip = false, windowed = false, statusBar = true;
    int fpsToggles = 0, zooms = 0;
    QString sky;
    bool userSky = false;
    void ShowToolstrip(bool on) override { toolstrip = on; }
    bool IsToolstripShown() const override { return toolstrip; }
    void ShowDrawstrip(bool on) override { drawstrip = on; }
    bool IsDrawstripShown() const override { return drawstrip; }
    void ShowWindowedToggle(bool on) override { windowed = on; }
    void ShowStatusBar(bool on) override { statusBar = on; }
    void ToggleFps() override { ++fpsToggles; }
    void ZoomToSelection() override { ++zooms; }
    void SetSky(const QString& file, bool user) override {
        sky = file;
        userSky = user;
    }
};

// A model whose generation waits until the test lets it go (at most five seconds).
class BlockingCity : public fwtest::RecordingCity {
public:
    QSemaphore release;

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>& context, bool wait) override {
        release.tryAcquire(1, 5000);
        RecordingCity::generateCity(context, wait);
    }
};

struct Scene {
    explicit Scene(const std::function<void(const std::string&)>& prepare = {}) {
        App();
        std::filesystem::copy(kSample, dir.sub("VavuDora"),
                              std::filesystem::copy_options::recursive);
        path = dir.sub("VavuDora/VavuDora.sqlite");
        if (prepare)
            prepare(path);
        document.model = std::make_shared<fwtest::RecordingCity>();
        EXPECT_TRUE(document.model->OpenAt(svtest::WidenUtf8(path)));
        document.city = document.model;
        document.selection = std::make_shared<orv::SelectionSet>(document.model->Db());
        QObject::connect(document.selection.get(), &orv::SelectionSet::SelectionChanged, &document,
                         &orv::OrvDocument::SelectionChanged, Qt::DirectConnection);
        QObject::connect(document.selection.get(),
                         &orv::SelectionSet::SelectableClassIDsHaveChanged, &document,
                         &orv::OrvDocument::SelectableClassIDsHaveChanged, Qt::DirectConnection);
        window = std::make_unique<AtriumMainWindow>();
        view.document = &document;
    }
    ~Scene() {
        Settings()->remove("Edit");
        Settings()->remove("View");
        Settings()->remove("MainWindow");
        view.setParent(nullptr);
    }
    void attach() { window->SetActiveDocumentView(&view); }
    const Ui_AtriumMainWindow& ui() const { return window->Form(); }
    // Every action of the menus refreshed, as opening them does.
    void refresh() {
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->menu())
                    walk(action->menu());
                else if (!action->isSeparator())
                    window->UpdateCommandAction(action);
            }
        };
        for (QAction* top : ui().menubar->actions())
            walk(top->menu());
    }
    std::int64_t selected() const { return document.selection->queryCount(-1, -1); }
    std::vector<std::int16_t> selectable() const {
        std::vector<std::int16_t> ids;
        orv::EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&ids);
        document.selection->getSelectableClassIDs(sink);
        return ids;
    }
    void onlySelectable(const std::vector<const wchar_t*>& classes) {
        for (std::int16_t id : selectable())
            document.selection->setSelectableClassID(id, false);
        for (const wchar_t* name : classes)
            document.selection->setSelectableClassID(document.classId(name), true);
    }

    // The application comes before any widget member.
    bool withApp = (App(), true);
    svtest::TempDir dir{"menus"};
    std::string path;
    fwtest::FeatureDocument document;
    std::unique_ptr<AtriumMainWindow> window;
    StripView view;
};

TEST(MainWindowMenus, UpdateTableWithAndWithoutAView) {
    Scene s;
    s.refresh();
    const Ui_AtriumMainWindow& ui = s.ui();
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

TEST(MainWindowMenus, RecentModels) {
    App();
    AtriumMainWindow window;
    const Ui_AtriumMainWindow& ui = window.Form();
    App().RemoveMRUList("Mru.Cities");
    window.UpdateCityMRUListMenuItems();
    EXPECT_FALSE(ui.menu_Recent_Cities->isEnabled());
    for (QAction* recent : window.RecentModelActions())
        EXPECT_FALSE(recent->isVisible() || recent->isEnabled());

    const QString fifty = "/srv/models/north/district-seven/centre/Tow.sqlite";
    const QString fiftyOne = "/srv/models/north/district-seven/centre/Town.sqlite";
    ASSERT_EQ(fifty.size(), 50);
    ASSERT_EQ(fiftyOne.size(), 51);
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(fifty), fifty);
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(fiftyOne),
              "/.../models/north/district-seven/centre/Town.sqlite");
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(
                  "/home/anna/a-very-long-folder-name-indeed/models/x/City.sqlite"),
              "/.../a-very-long-folder-name-indeed/models/x/City.sqlite");
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel("/m/R&D/Town.sqlite"), "/m/R&&D/Town.sqlite");
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(
                  "C:\\Users\\anna\\Documents\\Stratavo\\Models\\Big\\Harbour.sqlite"),
              "C:\\...\\Documents\\Stratavo\\Models\\Big\\Harbour.sqlite");
    // A long name without any folder stays whole.
    const QString bare(60, QChar('a'));
    EXPECT_EQ(AtriumMainWindow::RecentModelLabel(bare), bare);

    // The list keeps existing models only, newest first.
    svtest::TempDir dir("mru");
    const std::string deep = "a-very-long-folder-name/second-level-folder/x";
    dir.mkdir(deep);
    const QString ampersand = QString::fromStdString(dir.sub("R&D.sqlite"));
    const QString longPath = QString::fromStdString(dir.sub(deep + "/City.sqlite"));
    ASSERT_LE(ampersand.size(), 50);
    ASSERT_GT(longPath.size(), 50);
    for (const QString& path : {ampersand, longPath}) {
        svtest::WriteText(path.toStdString(), "model");
        App().UpdateMRUList("Mru.Cities", path, 5, false);
    }
    window.UpdateCityMRUListMenuItems();
    const QList<QAction*>& recent = window.RecentModelActions();
    EXPECT_TRUE(ui.menu_Recent_Cities->isEnabled());
    EXPECT_TRUE(recent[0]->text().startsWith("/..."));
    EXPECT_TRUE(recent[0]->text().endsWith("/x/City.sqlite"));
    EXPECT_LT(recent[0]->text().size(), longPath.size());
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
    App().onOpen = [&](const QString& uri) { opened = uri; };
    EXPECT_TRUE(window.ExecuteCommandAction(recent[0]));
    App().onOpen = nullptr;
    EXPECT_EQ(opened, three.last());
    App().RemoveMRUList("Mru.Cities");
}

// The generator's level starts the process-wide tile update thread, which a forked test body
// could not carry: the case runs in a process of its own.
TEST(MainWindowMenus, PreferredLevelOfDetail) {
    fwtest::RunIsolated([] {
        Scene s;
        const orv::TileSetInfo::GeneratorLOD before = orv::CityGenerator::GetGeneratorLOD();
        orv::CityGenerator::SetGeneratorLOD(orv::TileSetInfo::LOD_Medium);
        QMenu* menu = s.ui().menu_View_LOD;
        s.window->UpdateLODMenu();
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
        EXPECT_EQ(levels[1]->data().toInt(), 1);
        EXPECT_FALSE(levels[0]->isChecked());
        EXPECT_TRUE(levels[1]->isChecked());
        EXPECT_FALSE(levels[2]->isChecked());

        levels[2]->setChecked(true);
        EXPECT_TRUE(s.window->ExecuteCommandAction(levels[2]));
        EXPECT_EQ(Settings()->value("View/LOD").toInt(), 2);
        EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_High);
        // An unchecked level does nothing.
        EXPECT_FALSE(levels[0]->isChecked());
        EXPECT_TRUE(s.window->ExecuteCommandAction(levels[0]));
        EXPECT_EQ(Settings()->value("View/LOD").toInt(), 2);
        EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_High);
        orv::CityGenerator::SetGeneratorLOD(before);
    });
}

TEST(MainWindowMenus, SkiesOfTheModelAndOfTheProgram) {
    Scene s;
    const QString resources = App().GetResourceDataPath();
    s.dir.mkdir("res/materials/Sky");
    for (const char* file : {"beta.dds", "Alpha.dds", "gamma.dds", "notes.txt"})
        s.dir.write(std::string("res/materials/Sky/") + file, "dds");
    s.dir.mkdir("res/materials/Sky/folder.dds");
    App().SetResourceDataPath(QString::fromStdString(s.dir.sub("res")));
    s.document.model->SetSkyTex(":/Resources/beta.dds");
    s.document.model->setSkyType(orv::SkyType::Box);
    s.attach();

    const Ui_AtriumMainWindow& ui = s.ui();
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? "-"
                                          : action->text() + (action->isChecked() ? "*" : ""));
        return out;
    };
    s.window->findChild<QMenu*>("menu_View_Sky_Settings")->aboutToShow();
    EXPECT_EQ(texts(ui.menu_View_Sky_Default),
              (QStringList{"No Sky", "-", "Alpha", "beta*", "gamma"}));
    EXPECT_TRUE(ui.menu_View_Sky_User->actions().isEmpty());
    EXPECT_FALSE(ui.menu_View_Sky_User->isEnabled());

    // Choosing a sky hands its file and kind to the view.
    QAction* gamma = ui.menu_View_Sky_Default->actions().at(4);
    EXPECT_EQ(gamma->objectName(), "Action.View.SetSky");
    EXPECT_TRUE(s.window->ExecuteCommandAction(gamma));
    EXPECT_EQ(s.view.sky, "gamma.dds");
    EXPECT_FALSE(s.view.userSky);

    // User skies, none current; "No Sky" when the model has none.
    const std::string skies = s.document.model->GetSkiesDataFolder().toStdString();
    std::filesystem::create_directories(skies);
    for (const char* file : {"Zeta.dds", "eta.dds"})
        svtest::WriteText(skies + "/" + file, "dds");
    s.document.model->setSkyType(orv::SkyType::None);
    emit s.ui().menu_View_Sky_Settings->aboutToShow();
    EXPECT_EQ(texts(ui.menu_View_Sky_Default),
              (QStringList{"No Sky*", "-", "Alpha", "beta*", "gamma"}));
    EXPECT_EQ(texts(ui.menu_View_Sky_User), (QStringList{"eta", "Zeta"}));
    EXPECT_TRUE(ui.menu_View_Sky_User->isEnabled());
    QAction* eta = ui.menu_View_Sky_User->actions().at(0);
    EXPECT_TRUE(s.window->ExecuteCommandAction(eta));
    EXPECT_EQ(s.view.sky, "eta.dds");
    EXPECT_TRUE(s.view.userSky);
    App().SetResourceDataPath(resources);
}

TEST(MainWindowMenus, ViewCommands) {
    Scene s;
    const Ui_AtriumMainWindow& ui = s.ui();
    s.window->show();
    // F11 on the start page switches full-screen mode alone.
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_TRUE(s.window->IsFullScreen());
    EXPECT_FALSE(ui.menubar->isVisibleTo(s.window.get()));
    EXPECT_FALSE(s.window->MainToolBar()->isVisibleTo(s.window.get()));
    s.window->UpdateCommandAction(ui.action_View_Full_Screen);
    EXPECT_TRUE(ui.action_View_Full_Screen->isChecked());
    // Leaving restores each bar per its setting, not per its state before.
    Settings()->setValue("MainWindow/Menubar/Visible", false);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_FALSE(s.window->IsFullScreen());
    EXPECT_FALSE(ui.menubar->isVisibleTo(s.window.get()));
    EXPECT_TRUE(s.window->MainToolBar()->isVisibleTo(s.window.get()));
    Settings()->setValue("MainWindow/Menubar/Visible", true);

    s.attach();
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_TRUE(s.view.windowed);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Full_Screen));
    EXPECT_FALSE(s.view.windowed);
    EXPECT_TRUE(ui.menubar->isVisibleTo(s.window.get()));

    // Draw Strip follows what the view shows, whatever the check mark says.
    ui.action_View_ShowDrawStrip->setChecked(false);
    s.view.drawstrip = false;
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowDrawStrip));
    EXPECT_TRUE(s.view.drawstrip);
    EXPECT_TRUE(ui.action_View_ShowDrawStrip->isChecked());
    EXPECT_TRUE(Settings()->value("MainWindow/Drawstrip/Visible").toBool());
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_ShowDrawStrip));
    EXPECT_FALSE(s.view.drawstrip);
    EXPECT_FALSE(ui.action_View_ShowDrawStrip->isChecked());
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
        if (!shown.isEmpty())
            blocking->release.release();
    });
    look.start(10);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_View_Generate));
    look.stop();
    EXPECT_EQ(shown, "Generating model");
    EXPECT_EQ(blocking->generated, 1);
    s.document.city = s.document.model;

    // An action of no one's is not the window's.
    QAction stranger;
    EXPECT_FALSE(s.window->ExecuteCommandAction(&stranger));
    EXPECT_FALSE(s.window->UpdateCommandAction(&stranger));
    EXPECT_FALSE(s.window->ExecuteCommandAction(nullptr));
}

// The panel actions open and close their panels and are checked while they are shown.
TEST(MainWindowMenus, PanelActionsShowTheirPanels) {
    Scene s;
    s.window->show();
    const Ui_AtriumMainWindow& ui = s.ui();
    struct Panel {
        QAction* action;
        const char* dock;
    };
    for (const Panel& p : {Panel{ui.action_Window_Log, "LogViewDock"},
                           Panel{ui.action_Window_Inspector, "PropertiesDock"},
                           Panel{ui.action_Window_Data_Table, "DataTableDock"},
                           Panel{ui.action_Window_Style_Rules, "RuleExplorerDock"}}) {
        p.action->setChecked(true);
        EXPECT_TRUE(s.window->ExecuteCommandAction(p.action)) << p.dock;
        auto* dock = s.window->findChild<QDockWidget*>(p.dock);
        ASSERT_NE(dock, nullptr) << p.dock;
        EXPECT_TRUE(dock->isVisible()) << p.dock;
        p.action->setChecked(false);
        s.window->UpdateCommandAction(p.action);
        EXPECT_TRUE(p.action->isChecked()) << p.dock;
        p.action->setChecked(false); // as a click on it leaves it
        EXPECT_TRUE(s.window->ExecuteCommandAction(p.action)) << p.dock;
        EXPECT_FALSE(dock->isVisible()) << p.dock;
    }
}

TEST(MainWindowMenus, CloseRefusedIsSaid) {
    Scene s;
    s.attach();
    App().onClose = [](orv::OrvDocument*) { return false; };
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Close);
    EXPECT_TRUE(s.window->ExecuteCommandAction(s.ui().action_City_Close));
    App().onClose = nullptr;
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].title, L"Close Model");
    EXPECT_EQ(prompt->requests()[0].text, L"The current model can not be closed.");
}

// ---------------------------------------------------------------------------------------------
// Selection, quick search and data table

std::int64_t SelectableRows(const Scene& s) {
    std::int64_t rows = 0;
    for (std::int16_t id : s.selectable())
        rows += Count(
            s.path, std::string("SELECT count(*) FROM \"") +
                        QString::fromWCharArray(s.document.db()->GetDBClassName(id)).toStdString() +
                        "\"");
    return rows;
}

TEST(MainWindowSelection, CommandsFollowTheSelection) {
    Scene s([](const std::string& path) { Exec(path, "DELETE FROM Water"); });
    const Ui_AtriumMainWindow& ui = s.ui();
    s.attach();
    QAction* const needSelection[] = {ui.action_Edit_Delete, ui.action_Edit_Invert_Selection,
                                      ui.action_Edit_Unselect_All,
                                      ui.action_Edit_Zoom_to_Selected_Now};
    for (QAction* action : needSelection)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(ui.action_Edit_Select_All->isEnabled());
    EXPECT_TRUE(ui.action_Edit_AttributeFilter->isEnabled());

    // Select All: every feature of every selectable class, as sqlite3 counts them; with
    // "Edit/FitSelection" every change that leaves a selection zooms the view to it.
    Settings()->setValue("Edit/FitSelection", true);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Select_All));
    EXPECT_EQ(s.selected(), SelectableRows(s));
    EXPECT_GT(s.selected(), 333);
    for (QAction* action : needSelection)
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_GT(s.view.zooms, 0);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Zoom_to_Selected_Now));
    const int zooms = s.view.zooms;
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Unselect_All));
    EXPECT_EQ(s.selected(), 0);
    EXPECT_EQ(s.view.zooms, zooms); // nothing left to zoom to
    for (QAction* action : needSelection)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    s.document.select(L"Roads", {1, 2});
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Invert_Selection));
    EXPECT_EQ(s.selected(), SelectableRows(s) - 2);
    EXPECT_FALSE(s.document.selection->queryContains(s.document.classId(L"Roads"), 1));

    // Classes that are empty or no feature kind (markups, 104) offer nothing to select.
    s.onlySelectable({L"Markups", L"Water"});
    for (QAction* action : {ui.action_Edit_Select_All, ui.action_Edit_Select_All_Visible,
                            ui.action_Edit_AttributeFilter})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    s.onlySelectable({L"Water", L"Buildings"});
    EXPECT_TRUE(ui.action_Edit_Select_All->isEnabled());
    EXPECT_TRUE(ui.action_Edit_AttributeFilter->isEnabled());
    // Features that go take the commands with them.
    Exec(s.path, "DELETE FROM Buildings");
    s.window->OnFeaturesChanged(s.document.classId(L"Buildings"));
    EXPECT_FALSE(ui.action_Edit_Select_All->isEnabled());
    EXPECT_FALSE(ui.action_Edit_AttributeFilter->isEnabled());
}

TEST(MainWindowSelection, AttributeFilterAndQuickSearch) {
    Scene s;
    // The framework's own document: the quick search runs its filter selection.
    orv::OrvDocument document;
    document.setDeleteOnClose(false);
    ASSERT_TRUE(document.Open(QString::fromStdString(s.path), QString()));
    const std::shared_ptr<orv::SelectionSet> selection = document.GetSelectionSet();
    ASSERT_TRUE(selection);
    s.view.document = &document;
    s.attach();
    const std::shared_ptr<orv::Database>& db = document.City()->Db();
    const short buildings = db->GetClassID(L"Buildings");
    const short markups = db->GetClassID(L"Markups");
    const std::int64_t tall = Count(s.path, "SELECT count(*) FROM Buildings WHERE _Height > 30");
    ASSERT_GT(tall, 0);
    selection->combineFeature(orv::api::FeatureSet::Add, markups, 1);

    auto filter = [&](const char* text, bool accept) {
        svtest::ScopedPrompt prompt;
        prompt->answerDialog(accept ? 1 : 0, [text](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::ExpressionEditorDialog");
            auto* dialog =
                qobject_cast<orv::ExpressionEditorDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Create an attribute filter");
            dialog->Editor()->setPlainText(text);
        });
        EXPECT_TRUE(s.window->ExecuteCommandAction(s.ui().action_Edit_AttributeFilter));
        EXPECT_EQ(prompt->pending(), 0u);
    };
    filter("_Height > 30", false); // cancelled: the selection stays
    EXPECT_EQ(selection->queryCount(-1, -1), 1);
    filter("", true); // an empty filter clears and selects nothing
    EXPECT_EQ(selection->queryCount(-1, -1), 0);
    EXPECT_FALSE(s.ui().action_Edit_Unselect_All->isEnabled());
    selection->combineFeature(orv::api::FeatureSet::Add, markups, 1);
    filter("_Height > 30", true);
    EXPECT_EQ(selection->queryCount(buildings, -1), tall);
    EXPECT_EQ(selection->queryCount(markups, -1), 0);
    EXPECT_EQ(selection->queryCount(-1, -1), tall);
    EXPECT_TRUE(s.ui().action_Edit_Unselect_All->isEnabled());

    // The quick search selects by the same text; a text the parser rejects shows its message
    // in the field's balloon.
    s.window->show();
    selection->clear(-1);
    orv::QuickSearchWidget* field = s.window->QuickSearch();
    ASSERT_NE(field, nullptr);
    emit field->search("_Height > 30", "Feature");
    EXPECT_EQ(selection->queryCount(buildings, -1), tall);
    EXPECT_TRUE(s.ui().action_Edit_Unselect_All->isEnabled());
    QToolTip::hideText();
    emit field->search("_Height >>> (", "Feature");
    QCoreApplication::processEvents();
    EXPECT_TRUE(QToolTip::text().startsWith("Invalid FDO expression: "))
        << QToolTip::text().toStdString();
    s.view.document = nullptr;
    s.window->SetActiveDocumentView(nullptr);
    document.CloseDocument();
}

// The field's completions as its completer holds them: names without a dot at the top, and
// "Class.Property" as a class item with its properties below.
QStringList Completions(orv::QuickSearchWidget* field, QStringList* qualified) {
    QStringList plain;
    auto* completer = field->findChild<QCompleter*>();
    QAbstractItemModel* model = completer ? completer->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex top = model->index(row, 0);
        if (model->rowCount(top) == 0)
            plain << top.data().toString();
        for (int child = 0; child < model->rowCount(top); ++child)
            *qualified << top.data().toString() + "." +
                              model->index(child, 0, top).data().toString();
    }
    plain.sort();
    qualified->sort();
    return plain;
}

QStringList Columns(const std::string& path, const char* table) {
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, (std::string("PRAGMA table_info(\"") + table + "\")").c_str(), -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

TEST(MainWindowSelection, QuickSearchCompletions) {
    Scene s;
    s.attach();
    s.window->DocumentAdded(&s.document);
    orv::QuickSearchWidget* field = s.window->QuickSearch();
    const QStringList buildings = Columns(s.path, "Buildings");
    const QStringList roads = Columns(s.path, "Roads");
    ASSERT_FALSE(buildings.isEmpty());

    // One class: its columns.
    s.onlySelectable({L"Buildings"});
    QStringList qualified;
    QStringList expected = buildings;
    expected.sort();
    EXPECT_EQ(Completions(field, &qualified), expected);
    EXPECT_TRUE(qualified.isEmpty());

    // Two: the common columns, and "table.column" of every column of each class.
    s.onlySelectable({L"Roads", L"Buildings"});
    QStringList common;
    for (const QString& column : buildings)
        if (roads.contains(column))
            common << column;
    common.sort();
    ASSERT_FALSE(common.isEmpty());
    ASSERT_LT(common.size(), buildings.size());
    QStringList all;
    for (const char* table : {"Buildings", "Roads"})
        for (const QString& column : Columns(s.path, table))
            all << QString("%1.%2").arg(table, column);
    all.sort();
    qualified.clear();
    EXPECT_EQ(Completions(field, &qualified), common);
    EXPECT_EQ(qualified, all);
}

TEST(MainWindowSelection, DataTableTitleAndFilling) {
    Scene s;
    s.attach();
    App().active = &s.document;
    s.window->show();
    const std::int64_t rows = Count(s.path, "SELECT count(*) FROM Buildings");

    // One active explorer item fills the table as it comes into sight.
    const std::shared_ptr<orv::ModelExplorerModel> explorer = s.document.GetModelExplorerModel();
    ASSERT_TRUE(explorer);
    auto* item = new orv::FeatureTypeItem("Buildings", orv::MxFeatureTypeKind, QString());
    item->setData("Buildings", orv::MxClassNameRole);
    explorer->appendRow(item);
    explorer->setActiveItems({item->index()});
    s.window->ShowModelExplorerDock(true);
    s.window->ShowDataTableDock(true);
    QDockWidget* dock = s.window->findChild<QDockWidget*>("DataTableDock");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QString("Data Table: Buildings (%1)").arg(rows));
    EXPECT_TRUE(s.window->IsDataTableVisible());

    // A second request while shown keeps the rows it has.
    Exec(s.path, "DELETE FROM Buildings WHERE _ID IN (SELECT _ID FROM Buildings LIMIT 5)");
    s.window->ShowDataTableDock(true);
    EXPECT_EQ(dock->windowTitle(), QString("Data Table: Buildings (%1)").arg(rows));
    s.window->SetDataTableVisible(false);
    EXPECT_FALSE(s.window->IsDataTableVisible());
    s.window->SetDataTableVisible(true);
    EXPECT_EQ(dock->windowTitle(), QString("Data Table: Buildings (%1)").arg(rows - 5));

    // Titles: no name, a name without rows.
    const std::shared_ptr<orv::FdoTableModel> model = s.window->GetDataTableModel();
    ASSERT_TRUE(model);
    model->resetModel();
    model->setDisplayName(QString());
    s.window->UpdateDataTableTitle();
    EXPECT_EQ(dock->windowTitle(), "Data Table");
    Exec(s.path, "DELETE FROM Buildings");
    s.window->SetDataTableVisible(false);
    s.window->SetDataTableVisible(true);
    EXPECT_EQ(dock->windowTitle(), "Data Table: Buildings (empty)");
    App().active = nullptr;
}

// A row clicked in the data table is the selected feature everywhere: in the document's
// selection (which the view highlights), in the Properties panel, and for the commands that
// need a selection; Escape in the table clears it again.
TEST(MainWindowSelection, ATableRowClickSelectsItsFeatureEverywhere) {
    Scene s;
    s.attach();
    App().active = &s.document;
    s.window->show();
    const std::shared_ptr<orv::ModelExplorerModel> explorer = s.document.GetModelExplorerModel();
    ASSERT_TRUE(explorer);
    auto* item = new orv::FeatureTypeItem("Buildings", orv::MxFeatureTypeKind, QString());
    item->setData("Buildings", orv::MxClassNameRole);
    explorer->appendRow(item);
    explorer->setActiveItems({item->index()});
    s.window->ShowModelExplorerDock(true);
    s.window->ShowPropertiesDock(true);
    s.window->ShowDataTableDock(true);
    auto* table = s.window->findChild<orv::FdoTableView*>("DataTableView");
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->model()->rowCount(), 3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.ui().action_Edit_Zoom_to_Selected_Now->isEnabled());

    // The third row in the table's own order is the third building sqlite3 lists.
    const std::int64_t third =
        Count(s.path, "SELECT _ID FROM Buildings ORDER BY _ID LIMIT 1 OFFSET 2");
    const QRect row = table->visualRect(table->model()->index(2, 0));
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(s.selected(), 1);
    EXPECT_TRUE(s.document.selection->queryContains(s.document.classId(L"Buildings"), third));
    EXPECT_TRUE(s.ui().action_Edit_Zoom_to_Selected_Now->isEnabled());
    auto* caption = s.window->findChild<QLabel*>("nameLabel");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(svtest::Eventually([&] {
        QCoreApplication::processEvents();
        return caption->text() == "Buildings (1)";
    })) << caption->text().toStdString();

    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_EQ(s.selected(), 0);
    App().active = nullptr;
}

} // namespace main_window_menus_test
