/*
 * Declares the form as a plain holder of pointers that its two methods fill and label. The members
 * are public, so the window code that owns the form reaches actions and menus directly, without
 * accessors. All of them are null until setupUi has run, and the form deletes none of them: Qt's
 * parent links do that when the window goes, after which the pointers must not be used.
 */
#pragma once

// Forward declarations are enough for pointers; code that calls methods on these members includes
// the Qt headers itself.
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class QWidget;

// The main window's form: its central widget, the menu bar with its menus and the actions of
// those menus. Every action has the window as its Qt parent; the texts are translated in the
// window's context.
class Ui_AtriumMainWindow {
public:
    // File
    QAction* action_City_New = nullptr;
    QAction* action_City_Open = nullptr;
    QAction* action_City_Close = nullptr;
    QAction* action_City_Save_As = nullptr;
    QAction* action_City_ExportToFbx = nullptr;
    QAction* action_City_Camera_Snapshot = nullptr;
    QAction* action_City_Update_Project_Thumbnail = nullptr;
    QAction* action_City_Properties = nullptr;
    QAction* action_Exit = nullptr;
    // Edit
    QAction* action_Edit_Delete = nullptr;
    QAction* action_Edit_Select_All = nullptr;
    QAction* action_Edit_Select_All_Visible = nullptr;
    QAction* action_Edit_Unselect_All = nullptr;
    QAction* action_Edit_Invert_Selection = nullptr;
    QAction* action_Edit_AttributeFilter = nullptr;
    QAction* action_Edit_Zoom_to_Selected_Now = nullptr;
    // Checkable, in contrast to the one-time zoom command above it.
    QAction* action_Edit_Zoom_to_Selected_on_off = nullptr;
    QAction* action_Application_Preferences = nullptr;
    // View
    QAction* action_View_CreateSkyCubemap = nullptr;
    QAction* action_View_Links = nullptr;
    QAction* action_View_Tooltips = nullptr;
    QAction* action_View_Facetron = nullptr;
    QAction* action_View_Flythread = nullptr;
    QAction* action_View_Gyrodial = nullptr;
    QAction* action_View_ShowToolStrip = nullptr;
    QAction* action_View_ShowDrawStrip = nullptr;
    QAction* action_View_ShowToolbar = nullptr;
    QAction* action_View_ShowStatusbar = nullptr;
    QAction* action_View_Full_Screen = nullptr;
    QAction* action_View_Resume_Generation = nullptr;
    QAction* action_View_Generate = nullptr;
    // Window
    QAction* action_Window_Data_Sources = nullptr;
    QAction* action_Window_Inspector = nullptr;
    QAction* action_Window_Model_Explorer = nullptr;
    QAction* action_Window_Proposal = nullptr;
    QAction* action_Window_Theming = nullptr;
    QAction* action_Window_Style_Palettes = nullptr;
    QAction* action_Window_Style_Rules = nullptr;
    QAction* action_Window_VisualEffects = nullptr;
    QAction* action_Window_Data_Table = nullptr;
    QAction* action_Window_Scripting = nullptr;
    QAction* action_Window_Log = nullptr;
    // Help
    QAction* action_Help = nullptr;
    QAction* action_ProductPage = nullptr;
    QAction* action_Telly_Dialog = nullptr;
    QAction* action_About = nullptr;

    QWidget* centralwidget = nullptr;
    // Layout of centralwidget, without margins or spacing.
    QVBoxLayout* vboxLayout = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menu_File = nullptr;
    // Has no entries of its own after setupUi, like the recent, sky list and LOD menus below.
    QMenu* menu_File_SendTo = nullptr;
    QMenu* menu_Recent_Cities = nullptr;
    QMenu* menu_Edit = nullptr;
    QMenu* menu_View = nullptr;
    QMenu* menu_View_Sky_Settings = nullptr;
    QMenu* menu_View_Sky_Default = nullptr;
    QMenu* menu_View_Sky_User = nullptr;
    QMenu* menu_View_LOD = nullptr;
    QMenu* menu_View_Orbitra = nullptr;
    QMenu* menu_Window = nullptr;
    QMenu* menu_Help = nullptr;

    // Call it before reading any member; it ends by calling retranslateUi.
    void setupUi(QMainWindow* AtriumMainWindow);
    // Can be repeated at any time after setupUi, for instance when the language changes.
    void retranslateUi(QMainWindow* AtriumMainWindow);
};
