/*
 * Builds the main window's widgets, menus and actions in code and then puts the visible texts on
 * them. setupUi creates the actions first, then the central widget and the menu bar, links actions
 * and submenus into the menus, and ends with retranslateUi, which dereferences those members and
 * so cannot run earlier. Enabled and checked states, icons and shortcut contexts belong to
 * setupUi. Texts, tips and shortcuts come from a table in retranslateUi, which can therefore run
 * again after a change of language without rebuilding anything. No signals are connected here.
 */
#include "MainWindow/Ui_AtriumMainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The window owns the action through Qt's parent link and deletes it along with itself, so the
// caller keeps a plain pointer. The object name lets code find the action by string, so it has to
// match the name such code asks for. The text stays empty until retranslateUi fills it in.
QAction* MakeAction(QMainWindow* window, const char* name, const char* icon = nullptr,
                    bool checkable = false) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    // Without a path the action keeps a null icon, and menus show its text alone.
    if (icon)
        action->setIcon(QIcon(QString::fromLatin1(icon)));
    // This has to come before any setChecked(true) in setupUi, since an action that is not
    // checkable does not become checked.
    action->setCheckable(checkable);
    return action;
}

// The parent settles ownership only. A menu becomes reachable when its menuAction() is added to
// the menu bar or to another menu, which setupUi does after all menus exist.
QMenu* MakeMenu(QWidget* parent, const char* name) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// The context string is part of the key by which Qt finds a translation: another spelling would
// find none. Where no translation is loaded, translate() returns the source text itself, so the
// English literals double as the fallback.
QString FormText(const char* text) {
    return QCoreApplication::translate("AtriumMainWindow", text);
}

} // namespace

// Meant to run once for a form: a second call would create a second set of objects and overwrite
// the pointers, while the first set stayed alive as children of the window.
void Ui_AtriumMainWindow::setupUi(QMainWindow* window) {
    // A name that the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("AtriumMainWindow"));
    // A starting size only; a later resize or a restored geometry replaces it.
    window->resize(800, 600);
    // Lets drag and drop events reach the window; what happens with a drop is decided by the
    // window's own event handlers.
    window->setAcceptDrops(true);
    window->setWindowIcon(QIcon(QStringLiteral(":/Icons/DesktopIcons/icon.png")));

    // From here on each action is created with the same string for its object name as for its
    // member. Keep the two equal when adding one, because lookups by name cannot be checked by the
    // compiler. A new action also needs a place in a menu below and a row in the table of
    // retranslateUi, or it stays invisible or without text.
    action_City_New = MakeAction(window, "action_City_New", ":/Icons/FileMenu/file_new_16.png");
    action_City_Open = MakeAction(window, "action_City_Open", ":/Icons/FileMenu/file_open_16.png");
    action_City_Close =
        MakeAction(window, "action_City_Close", ":/Icons/FileMenu/file_close_16.png");
    action_City_Save_As = MakeAction(window, "action_City_Save_As");
    action_City_ExportToFbx = MakeAction(window, "action_City_ExportToFbx");
    action_City_Camera_Snapshot =
        MakeAction(window, "action_City_Camera_Snapshot", ":/resources/camera.png");
    action_City_Update_Project_Thumbnail =
        MakeAction(window, "action_City_Update_Project_Thumbnail");
    action_City_Properties = MakeAction(window, "action_City_Properties");
    action_Exit = MakeAction(window, "action_Exit", ":/resources/fileclose.png");
    // Hides the icon in menus only; a tool bar that holds the action would still show it.
    action_Exit->setIconVisibleInMenu(false);

    action_Edit_Delete = MakeAction(window, "action_Edit_Delete", ":/Icons/EditMenu/delete_16.png");
    // Starts disabled, as do the other commands below that are switched off right after creation.
    // A disabled action ignores its shortcut as well as clicks, so nothing happens until other
    // code enables it.
    action_Edit_Delete->setEnabled(false);
    // Narrows the shortcut from the default, the whole window, to the widget that has the focus.
    // Otherwise Del, set in retranslateUi, would compete with the same key in text fields and
    // lists elsewhere in the window.
    action_Edit_Delete->setShortcutContext(Qt::WidgetShortcut);
    action_Edit_Select_All = MakeAction(window, "action_Edit_Select_All");
    // The same narrowing for Ctrl+A, which editors and lists use for their own contents. Unlike
    // its neighbours this action stays enabled from the start.
    action_Edit_Select_All->setShortcutContext(Qt::WidgetShortcut);
    action_Edit_Select_All_Visible = MakeAction(window, "action_Edit_Select_All_Visible");
    action_Edit_Unselect_All = MakeAction(window, "action_Edit_Unselect_All");
    action_Edit_Unselect_All->setEnabled(false);
    action_Edit_Unselect_All->setShortcutContext(Qt::WidgetShortcut);
    action_Edit_Invert_Selection = MakeAction(window, "action_Edit_Invert_Selection");
    action_Edit_Invert_Selection->setEnabled(false);
    action_Edit_AttributeFilter = MakeAction(window, "action_Edit_AttributeFilter");
    action_Edit_AttributeFilter->setEnabled(false);
    action_Edit_Zoom_to_Selected_Now = MakeAction(window, "action_Edit_Zoom_to_Selected_Now");
    action_Edit_Zoom_to_Selected_Now->setEnabled(false);
    // The null pointer stands for "no icon" and is needed only to reach the checkable argument
    // after it. This one keeps an on/off state, whereas the action before it fires once for each
    // trigger.
    action_Edit_Zoom_to_Selected_on_off =
        MakeAction(window, "action_Edit_Zoom_to_Selected_on_off", nullptr, true);
    action_Application_Preferences = MakeAction(window, "action_Application_Preferences");

    action_View_CreateSkyCubemap = MakeAction(window, "action_View_CreateSkyCubemap");
    // The toggles in this group start unchecked unless a setChecked(true) follows, so the initial
    // marks in the View menu are decided here.
    action_View_Links = MakeAction(window, "action_View_Links", nullptr, true);
    action_View_Tooltips = MakeAction(window, "action_View_Tooltips", nullptr, true);
    action_View_Facetron = MakeAction(window, "action_View_Facetron", nullptr, true);
    action_View_Flythread = MakeAction(window, "action_View_Flythread", nullptr, true);
    action_View_Gyrodial = MakeAction(window, "action_View_Gyrodial", nullptr, true);
    action_View_ShowToolStrip = MakeAction(window, "action_View_ShowToolStrip", nullptr, true);
    // The check mark is only the action's own state and shows or hides nothing by itself.
    // setChecked emits toggled, but the action was created one line earlier and nobody is
    // connected yet, so whoever wires it up has to bring the strip in line with the mark.
    action_View_ShowToolStrip->setChecked(true);
    // Left unchecked, unlike the tool strip, the tool bar and the status bar.
    action_View_ShowDrawStrip = MakeAction(window, "action_View_ShowDrawStrip", nullptr, true);
    action_View_ShowToolbar = MakeAction(window, "action_View_ShowToolbar", nullptr, true);
    action_View_ShowToolbar->setChecked(true);
    action_View_ShowStatusbar = MakeAction(window, "action_View_ShowStatusbar", nullptr, true);
    action_View_ShowStatusbar->setChecked(true);
    // WindowedToggleGizmo asks for this action by its object name, so renaming it here means
    // changing the string there too.
    action_View_Full_Screen = MakeAction(window, "action_View_Full_Screen", nullptr, true);
    action_View_Resume_Generation = MakeAction(window, "action_View_Resume_Generation");
    action_View_Generate =
        MakeAction(window, "action_View_Generate", ":/Icons/ViewMenu/regenerateModel_16.png");

    // The panel actions are all checkable and start unchecked. They are not put in a QActionGroup,
    // so several can be checked at the same time.
    action_Window_Data_Sources = MakeAction(window, "action_Window_Data_Sources",
                                            ":/Icons/MainMenu/data_sources_32.png", true);
    action_Window_Inspector =
        MakeAction(window, "action_Window_Inspector", ":/Icons/MainMenu/inspector_32.png", true);
    action_Window_Model_Explorer = MakeAction(window, "action_Window_Model_Explorer",
                                              ":/Icons/MainMenu/model_explorer_32.png", true);
    action_Window_Proposal =
        MakeAction(window, "action_Window_Proposal", ":/Icons/MainMenu/proposals_32.png", true);
    action_Window_Theming =
        MakeAction(window, "action_Window_Theming", ":/Icons/MainMenu/theme_32.png", true);
    action_Window_Style_Palettes = MakeAction(window, "action_Window_Style_Palettes",
                                              ":/Icons/MainMenu/style_palette_32.png", true);
    action_Window_Style_Rules = MakeAction(window, "action_Window_Style_Rules",
                                           ":/Icons/MainMenu/style_rules_32.png", true);
    action_Window_VisualEffects = MakeAction(window, "action_Window_VisualEffects",
                                             ":/Icons/MainMenu/visual_effects_32.png", true);
    action_Window_Data_Table =
        MakeAction(window, "action_Window_Data_Table", ":/resources/editclear.png", true);
    action_Window_Scripting =
        MakeAction(window, "action_Window_Scripting", "://resources/scripting.png", true);
    action_Window_Log = MakeAction(window, "action_Window_Log", ":/resources/log_16.png", true);

    action_Help = MakeAction(window, "action_Help", ":/Icons/HelpMenu/help_16.png", true);
    action_ProductPage = MakeAction(window, "action_ProductPage");
    action_Telly_Dialog = MakeAction(window, "action_Telly_Dialog");
    action_About = MakeAction(window, "action_About");

    // The central widget is a bare container: its layout receives no content here and is left for
    // other code to fill through vboxLayout.
    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // Passing the widget to the constructor installs the layout on it, so no setLayout call is
    // needed.
    vboxLayout = new QVBoxLayout(centralwidget);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    // Zero spacing and margins let the content reach the edges of the central area; Qt would
    // otherwise take both from the style and leave a border.
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);
    // The window takes ownership of the widget and would delete it if another central widget were
    // set later.
    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    // The width repeats the 800 of the resize above. It is only a first value, as the main
    // window's own layout places the bar once it is installed.
    menubar->setGeometry(QRect(0, 0, 800, 21));
    menu_File = MakeMenu(menubar, "menu_File");
    // Submenus are children of the menu that shows them, so the parents have to be created first.
    // Send To, Recent Cities, both sky lists and LOD get no entries in this method; they are
    // linked in empty and filled through their members.
    menu_File_SendTo = MakeMenu(menu_File, "menu_File_SendTo");
    menu_Recent_Cities = MakeMenu(menu_File, "menu_Recent_Cities");
    menu_Edit = MakeMenu(menubar, "menu_Edit");
    menu_View = MakeMenu(menubar, "menu_View");
    menu_View_Sky_Settings = MakeMenu(menu_View, "menu_View_Sky_Settings");
    menu_View_Sky_Default = MakeMenu(menu_View_Sky_Settings, "menu_View_Sky_Default");
    menu_View_Sky_User = MakeMenu(menu_View_Sky_Settings, "menu_View_Sky_User");
    menu_View_LOD = MakeMenu(menu_View, "menu_View_LOD");
    menu_View_Orbitra = MakeMenu(menu_View, "menu_View_Orbitra");
    menu_Window = MakeMenu(menubar, "menu_Window");
    menu_Help = MakeMenu(menubar, "menu_Help");
    // Installs the bar in the window's layout and hands its ownership to the window.
    window->setMenuBar(menubar);

    // The order of these calls is the order of the menus from left to right.
    menubar->addAction(menu_File->menuAction());
    menubar->addAction(menu_Edit->menuAction());
    menubar->addAction(menu_View->menuAction());
    menubar->addAction(menu_Window->menuAction());
    menubar->addAction(menu_Help->menuAction());

    // Entries appear in the order in which they are added, so a new one has to be placed by its
    // position here. Being in a menu of the window's bar is also what makes a shortcut work: Qt
    // matches keys only for actions that have been added to a widget.
    menu_File->addAction(action_City_New);
    menu_File->addAction(action_City_Open);
    menu_File->addAction(action_City_Close);
    menu_File->addSeparator();
    menu_File->addAction(action_City_Save_As);
    menu_File->addSeparator();
    menu_File->addAction(action_City_ExportToFbx);
    // A submenu goes in as its menuAction(), and that action carries the title which retranslateUi
    // sets on the menu.
    menu_File->addAction(menu_File_SendTo->menuAction());
    menu_File->addSeparator();
    menu_File->addAction(action_City_Camera_Snapshot);
    menu_File->addAction(action_City_Update_Project_Thumbnail);
    menu_File->addSeparator();
    menu_File->addAction(menu_Recent_Cities->menuAction());
    menu_File->addSeparator();
    menu_File->addAction(action_City_Properties);
    menu_File->addSeparator();
    menu_File->addAction(action_Exit);

    // QMenu collapses separators by default and hides one at the very top, so this line draws
    // nothing unless an entry is inserted before it.
    menu_Edit->addSeparator();
    menu_Edit->addAction(action_Edit_Delete);
    menu_Edit->addSeparator();
    menu_Edit->addAction(action_Edit_Select_All);
    menu_Edit->addAction(action_Edit_Select_All_Visible);
    menu_Edit->addAction(action_Edit_Unselect_All);
    menu_Edit->addAction(action_Edit_Invert_Selection);
    menu_Edit->addAction(action_Edit_AttributeFilter);
    menu_Edit->addSeparator();
    menu_Edit->addAction(action_Edit_Zoom_to_Selected_Now);
    menu_Edit->addAction(action_Edit_Zoom_to_Selected_on_off);
    menu_Edit->addSeparator();
    menu_Edit->addAction(action_Application_Preferences);

    menu_View->addSeparator();
    menu_View->addAction(menu_View_Sky_Settings->menuAction());
    menu_View->addSeparator();
    menu_View->addAction(menu_View_LOD->menuAction());
    menu_View->addSeparator();
    menu_View->addAction(action_View_Links);
    menu_View->addAction(action_View_Tooltips);
    menu_View->addAction(menu_View_Orbitra->menuAction());
    menu_View->addSeparator();
    menu_View->addAction(action_View_ShowToolStrip);
    menu_View->addAction(action_View_ShowDrawStrip);
    menu_View->addAction(action_View_ShowToolbar);
    menu_View->addAction(action_View_ShowStatusbar);
    menu_View->addAction(action_View_Full_Screen);
    menu_View->addSeparator();
    menu_View->addAction(action_View_Resume_Generation);
    menu_View->addAction(action_View_Generate);

    // Linking the sky menu's entries after the menu itself was added to View is fine, because View
    // refers to the menu object and not to a copy of its contents.
    menu_View_Sky_Settings->addAction(menu_View_Sky_Default->menuAction());
    menu_View_Sky_Settings->addAction(menu_View_Sky_User->menuAction());
    menu_View_Sky_Settings->addSeparator();
    menu_View_Sky_Settings->addAction(action_View_CreateSkyCubemap);

    menu_View_Orbitra->addAction(action_View_Facetron);
    menu_View_Orbitra->addAction(action_View_Flythread);
    menu_View_Orbitra->addAction(action_View_Gyrodial);

    // The list is in the order of the shortcuts in retranslateUi, Alt+1 to Alt+8 and then Ctrl+1
    // to Ctrl+3, so the keys read in sequence down the menu. Moving a panel here without changing
    // its key breaks that sequence. The braces copy the pointers, so every member must already be
    // set.
    for (QAction* panel :
         {action_Window_Data_Sources, action_Window_Inspector, action_Window_Model_Explorer,
          action_Window_Proposal, action_Window_Theming, action_Window_Style_Palettes,
          action_Window_Style_Rules, action_Window_VisualEffects, action_Window_Data_Table,
          action_Window_Scripting, action_Window_Log})
        menu_Window->addAction(panel);

    menu_Help->addAction(action_Help);
    menu_Help->addAction(action_ProductPage);
    menu_Help->addSeparator();
    menu_Help->addAction(action_Telly_Dialog);
    menu_Help->addSeparator();
    menu_Help->addAction(action_About);

    // Has to stay last: it goes through all actions and menus without testing for null.
    retranslateUi(window);
}

// Sets texts, tips and shortcuts from one table and then the menu titles. Running it again
// replaces them but leaves checked and enabled states alone. The window argument is not used,
// since everything is reached through the members.
void Ui_AtriumMainWindow::retranslateUi(QMainWindow*) {
    // One row for each action. The five strings share a type, so the compiler does not notice two
    // swapped columns; keep to the order text, shortcut, tool tip, status tip, icon text. A null
    // means "leave unset".
    struct Texts {
        QAction* action;
        const char* text;
        const char* shortcut;
        const char* toolTip;
        const char* statusTip;
        const char* iconText;
    };
    // Built anew on each call because it holds the current values of the members. Made static, it
    // would keep the actions of the first form even when a second one is translated.
    const Texts texts[] = {
        {action_City_New, "&New...", "Ctrl+N", "Create a new model", "Creates a new model", "New"},
        {action_City_Open, "&Open...", "Ctrl+O", "Open an existing model",
         "Opens an existing model", "Open"},
        {action_City_Close, "&Close", nullptr, nullptr, "Close the current model", nullptr},
        {action_City_Save_As, "Save &As...", nullptr, "Duplicate current model", nullptr, nullptr},
        {action_City_ExportToFbx, "Export to Fbx...", nullptr, nullptr, nullptr, nullptr},
        {action_City_Camera_Snapshot, "Camera Snapshot...", "Ctrl+Shift+L",
         "Save a snapshot of the curent view", nullptr, nullptr},
        {action_City_Update_Project_Thumbnail, "Update Model Thumbnail", nullptr,
         "Save a snapshot of the curent view as new model thumbnail", nullptr, nullptr},
        {action_City_Properties, "Model Properties...", nullptr, "View and edit model properties",
         nullptr, "Model Properties"},
        {action_Exit, "E&xit", "Alt+F4", nullptr, "Exit the application", nullptr},
        {action_Edit_Delete, "&Delete", "Del", nullptr, nullptr, nullptr},
        {action_Edit_Select_All, "Select &All", "Ctrl+A", nullptr, nullptr, nullptr},
        {action_Edit_Select_All_Visible, "Select All Visible", nullptr, nullptr, nullptr, nullptr},
        {action_Edit_Unselect_All, "&Clear Selection", nullptr, nullptr, nullptr, nullptr},
        {action_Edit_Invert_Selection, "Invert Selection", "Alt+I", nullptr, nullptr, nullptr},
        {action_Edit_AttributeFilter, "&Select by Filter ...", nullptr,
         "Selection by attribute and geoemtry", nullptr, nullptr},
        {action_Edit_Zoom_to_Selected_Now, "Zoom to Selected", "Alt+Z", nullptr, nullptr, nullptr},
        {action_Edit_Zoom_to_Selected_on_off, "Automatic Zoom to Selection", nullptr,
         "Toogle fit and center of selection result", "Toogle fit and center of selection result",
         nullptr},
        {action_Application_Preferences, "P&references...", nullptr,
         "View and Edit Application Preferences", nullptr, "View and Edit Application Preferences"},
        {action_View_CreateSkyCubemap, "Create Sky Cubemap...", nullptr, nullptr, nullptr, nullptr},
        {action_View_Links, "Links", "Ctrl+L", "Enable/Disable Links", nullptr, nullptr},
        {action_View_Tooltips, "Tooltips", "Ctrl+T", "Enable/Disable Tooltips", nullptr, nullptr},
        {action_View_Facetron, "Facetron", nullptr, "Toggle the Facetron visibility",
         "Toggle the Facetron visibility", nullptr},
        {action_View_Flythread, "Flythread", nullptr, "Toggle the Flythread visibility",
         "Toggle the Flythread visibility", nullptr},
        {action_View_Gyrodial, "Gyrodial", nullptr, "Toggle the Gyrodial visibility",
         "Toggle the Gyrodial visibility", nullptr},
        {action_View_ShowToolStrip, "Tool Strip", "Alt+Shift+N", nullptr, nullptr, nullptr},
        {action_View_ShowDrawStrip, "Draw Strip", "Alt+Shift+D", nullptr, nullptr, nullptr},
        {action_View_ShowToolbar, "Toolbar", "Alt+Shift+T", nullptr, nullptr, nullptr},
        {action_View_ShowStatusbar, "Statusbar", "Alt+Shift+S", nullptr, nullptr, nullptr},
        {action_View_Full_Screen, "Full Screen", "F11",
         "Toggle the application window between Full Screen and Normal", nullptr, nullptr},
        {action_View_Resume_Generation, "&Resume Generation", "F6",
         "Continues generation in a faster batch processing mode.", nullptr, nullptr},
        {action_View_Generate, "&Regenerate", "F5",
         "Regenerates the entire model in a faster batch processing mode.", nullptr, nullptr},
        {action_Window_Data_Sources, "&Data Sources", "Alt+1", "View Data Sources", nullptr,
         nullptr},
        {action_Window_Inspector, "&Properties", "Alt+2", "View the Property Inspector", nullptr,
         "Properties"},
        {action_Window_Model_Explorer, "&Model Explorer", "Alt+3", "View the Model Explorer",
         nullptr, nullptr},
        {action_Window_Proposal, "P&roposals", "Alt+4", "View Proposals", nullptr, "Proposals"},
        {action_Window_Theming, "&Themes", "Alt+5", "View Themes", nullptr, nullptr},
        {action_Window_Style_Palettes, "&Style Palette", "Alt+6", "View the Style Palette", nullptr,
         "Style Palette"},
        {action_Window_Style_Rules, "Style &Rules", "Alt+7", "View Style Rules", nullptr, nullptr},
        {action_Window_VisualEffects, "&Visual Effects", "Alt+8", "View Visual Effects", nullptr,
         nullptr},
        {action_Window_Data_Table, "D&ata Table", "Ctrl+1", "View source data in a table", nullptr,
         nullptr},
        {action_Window_Scripting, "S&cripting Window", "Ctrl+2", "View the Scripting Window",
         nullptr, "Scripting"},
        {action_Window_Log, "&Log", "Ctrl+3", nullptr, nullptr, nullptr},
        {action_Help, "&Help Wiki", "F1", nullptr, "Displays Help page", nullptr},
        {action_ProductPage, "Product Page", nullptr, nullptr, nullptr, nullptr},
        {action_Telly_Dialog, "Telly...", nullptr, "Opens the \"Telly Program\" opt-in dialog",
         nullptr, nullptr},
        {action_About, "&About...", nullptr, "Displays information about the application.", nullptr,
         "About"},
    };
    // Row order has no effect on the menus, which setupUi has arranged already.
    for (const Texts& t : texts) {
        // An ampersand marks the mnemonic: "E&xit" shows as Exit with x as its key.
        t.action->setText(FormText(t.text));
        // Without an icon text Qt derives one from the text by dropping the mnemonic mark and the
        // trailing dots, so "Save &As..." gives "Save As". The rows that set one do so where a
        // tool button should read differently or be fixed explicitly.
        if (t.iconText)
            t.action->setIconText(FormText(t.iconText));
        // Without a tool tip Qt falls back on the action's text, stripped in the same way:
        // "&Close" gives "Close".
        if (t.toolTip)
            t.action->setToolTip(FormText(t.toolTip));
        // Nothing stands in for a missing status tip; the status bar then shows no hint for the
        // action.
        if (t.statusTip)
            t.action->setStatusTip(FormText(t.statusTip));
        // The key goes through translation too, so a language can choose another one. A second run
        // also overwrites a shortcut that was changed in the meantime, but only for rows that name
        // a key.
        if (t.shortcut)
            t.action->setShortcut(QKeySequence(FormText(t.shortcut)));
    }

    // Menus are not in the table, because their text is set with setTitle on the QMenu, which
    // passes it on to the menu's action.
    menu_File->setTitle(FormText("&File"));
    menu_File_SendTo->setTitle(FormText("Send to"));
    menu_Recent_Cities->setTitle(FormText("&Recent Models"));
    menu_Edit->setTitle(FormText("&Edit"));
    menu_View->setTitle(FormText("&View"));
    menu_View_Sky_Settings->setTitle(FormText("Sky Settings"));
    menu_View_Sky_Default->setTitle(FormText("Default Skies"));
    menu_View_Sky_User->setTitle(FormText("User Skies"));
    menu_View_LOD->setTitle(FormText("Preferred LOD"));
    menu_View_Orbitra->setTitle(FormText("Orbitra"));
    menu_Window->setTitle(FormText("&Window"));
    menu_Help->setTitle(FormText("&Help"));
}
