// The main window's menus: the set-up of its actions, what they run and when they are
// enabled and checked, and the menus filled at run time (recent models, send-to targets,
// preferred level of detail, skies, navigation widgets).

#include "MainWindow/AtriumMainWindow.h"

#include <functional>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>
#include <QtConcurrent>

#include "Headless/Headless.h"
#include "MainWindow/DockWidget.h"
#include "MainWindow/ViewStrips.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/Async.h"
#include "svframework/Utils/CursorOverride.h"
#include "svframework/Widgets/ScreenShotDialog.h"
#include "svgenerator/CityGenerator.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvOrbitraManager.h"
#include "ui_AtriumMainWindow.h"

namespace {

// The object names below mark actions made at run time, which have no member in the form to
// compare a pointer with. ExecuteCommandAction and ExecuteViewAction recognise them by name, and
// the action's data or properties then say which entry of its kind was picked.
const QString kRecentName = QStringLiteral("Action.File.OpenRecent.Prefix");
const QString kSendSelectionName = QStringLiteral("Action.File.SendTo.Selection");
const QString kSendRegionName = QStringLiteral("Action.File.SendTo.Region");
const QString kLodName = QStringLiteral("Action.View.PreferredLOD");
const QString kSkyName = QStringLiteral("Action.View.SetSky");
// UpdateSkyMenu and FillSkyMenu write these two properties on each sky entry, and
// ExecuteViewAction reads them back for SetSky. A sky entry without them would pass on an empty
// file name and false.
const char* const kSkyFileProperty = "View.Sky.DDSFile";
const char* const kUserSkyProperty = "View.Sky.IsUserSky";

constexpr int kRecentCount = 5;
// Compared with the label after its "&" have been doubled, so each "&" in a path counts as two
// characters.
constexpr int kLabelLength = 50;
// The navigation wheel's type while none is shown, and the one the menu switches to.
constexpr int kNoWheel = 8;
constexpr int kDefaultWheel = 2;
// Waiting on generation: the busy cursor, all events processed.
constexpr int kWaitProcessingEvents = 16;

// The order is part of the contract: InitActions appends one action per name in this order, and
// SelectionToolAction takes the index in m_selectionToolActions as the index in this array.
const char* const kToolNames[] = {"Tool.Select", "Tool.SelectWindow", "Tool.SelectRectangle",
                                  "Tool.SelectPolygon", "Tool.SelectCircle"};

// Collects the names that getAvailableApplications hands out one at a time. Each is copied into a
// QString, so the list doesn't depend on the caller's buffer afterwards. A null name is skipped
// and still answered with true, like the others.
class NameList : public orv::IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& name) override {
        if (name)
            names.append(QString::fromWCharArray(name));
        return true;
    }
    QStringList names;
};

} // namespace

// The label is for display alone. UpdateCityMRUListMenuItems keeps the full path in the action's
// data, and that is what gets opened, so nothing has to turn a shortened label back into a path.
QString AtriumMainWindow::RecentModelLabel(const QString& path) {
    QString label = path;
    // A menu takes a single "&" as the mark of a shortcut letter and doesn't draw it. Doubling
    // comes before the length test and the split; the cuts fall on separators, so a doubled pair
    // is never torn apart.
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (label.length() <= kLabelLength)
        return label;
    // One backslash anywhere makes the backslash the separator. A path that mixes both kinds is
    // then split at its backslashes alone, and a "/" stays inside its part.
    const QString separator =
        label.contains(QLatin1Char('\\')) ? QStringLiteral("\\") : QStringLiteral("/");
    QStringList parts = label.split(separator);
    // Without a separator there is no folder to leave out.
    if (parts.size() < 2)
        return label;
    // A path that begins with the separator has an empty first part, so "/data/..." gets the head
    // "/..." and a drive path gets "C:\...".
    const QString head = parts.takeFirst() + separator + QStringLiteral("...");
    const QString tail = parts.takeLast();
    QString middle;
    // Folders go in from the end, and the length is tested before each one is added. For
    // "C:\Models\Harbour\Phase2\Survey\Drainage\Imports\Final\site.sqlite" (66 characters) the
    // head has 6 and the tail 11, which leaves 33. The middle grows through 6, 14, 23 and 30 to
    // 37, where the loop stops, and the label is
    // "C:\...\Phase2\Survey\Drainage\Imports\Final\site.sqlite".
    while (middle.length() < kLabelLength - head.length() - tail.length() && !parts.isEmpty())
        middle = separator + parts.takeLast() + middle;
    return head + middle + separator + tail;
}

// The loop is bounded by the actions that exist, not by the names, so a call before InitActions
// finds an empty list and returns null.
QAction* AtriumMainWindow::SelectionToolAction(const QString& commandName) const {
    for (int i = 0; i < m_selectionToolActions.size(); ++i)
        if (commandName == QLatin1String(kToolNames[i]))
            return m_selectionToolActions.at(i);
    return nullptr;
}

// Puts the action under the mediator, which then asks UpdateCommandAction for its state and
// ExecuteCommandAction to run it. With the default empty command an action is told apart by its
// pointer or its object name; Save As is the one registered with a command name here.
void AtriumMainWindow::RegisterAction(QAction* action, const QString& command) {
    orv::CommandActionMediator::Instance()->RegisterAction(
        action, command, false, orv::CommandActionMediator::kRouteThroughTargets);
}

// Null has two meanings here: there is no active view, or the active view is of another class.
// Callers have to test the result even when they know that a view is open.
ViewStrips* AtriumMainWindow::ActiveViewStrips() const {
    return dynamic_cast<ViewStrips*>(ActiveDocumentView());
}

// The group is the key without its last part: "MainWindow/Toolbar" is stored as
// "MainWindow/Toolbar/Visible". With no settings object the choice is not kept.
void AtriumMainWindow::SetVisibleSetting(const QString& group, bool visible) {
    if (m_settings)
        m_settings->setValue(group + QStringLiteral("/Visible"), visible);
}

// Needs the form's menus in place and must run once. A second run would append to
// m_selectionToolActions and m_recentActions again, and the tool list would grow past kToolNames,
// which SelectionToolAction indexes with the same counter. Actions are made first, then
// registered, and the menus' signals are connected after that.
void AtriumMainWindow::InitActions() {
    Ui_AtriumMainWindow& ui = *m_ui;
    m_fpsAction = new QAction(this);
    m_fpsAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Alt+F")));
    // Named after their commands and checkable: the program's view binds its selection tools
    // to them and checks the current one.
    for (const char* name : kToolNames) {
        // These actions are not put in a menu here, so the walk below doesn't meet them and they
        // are registered in a loop of their own.
        auto* tool = new QAction(this);
        tool->setObjectName(QLatin1String(name));
        tool->setCheckable(true);
        m_selectionToolActions.append(tool);
    }

    OnSelectionChanged();
    OnSelectableClassIDsHaveChanged();

    // Every action placed in a menu, walked through the menus so that none is left out. Save
    // As is the framework's command.
    std::function<void(QMenu*)> registerMenu = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // The entry that opens a submenu is not registered, only the entries inside it. The
            // mediator therefore has no such action to ask about, which is why UpdateCommandAction
            // and the Update...Menu methods set the enabled state of submenus through
            // menuAction().
            if (QMenu* sub = action->menu()) {
                registerMenu(sub);
                continue;
            }
            RegisterAction(action, action == ui.action_City_Save_As
                                       ? QStringLiteral("Command.File.SaveAs")
                                       : QString());
        }
    };
    // The walk sees what the form has put in the menus. Entries made at run time come later and
    // are registered where they are made, so code that adds an action after this point has to call
    // RegisterAction itself.
    for (QMenu* menu : {ui.menu_File, ui.menu_Edit, ui.menu_View, ui.menu_Window, ui.menu_Help})
        registerMenu(menu);
    // The frame-rate action has no menu entry here. Its shortcut works because it is registered at
    // this point and added to the window in the addActions list below.
    RegisterAction(m_fpsAction);
    for (QAction* tool : m_selectionToolActions)
        RegisterAction(tool);

    // The five entries are made once, hidden, and reused: UpdateCityMRUListMenuItems gives them
    // text, path and visibility. They share one object name, so the path in the data is what tells
    // them apart when one is picked.
    for (int i = 0; i < kRecentCount; ++i) {
        auto* recent = new QAction(ui.menu_Recent_Cities);
        recent->setObjectName(kRecentName);
        recent->setVisible(false);
        ui.menu_Recent_Cities->addAction(recent);
        RegisterAction(recent);
        m_recentActions.append(recent);
    }

    BuildSendToMenu();

    // Qt calls slots in the order they were connected. When the File menu opens, the general
    // update of its actions runs first and UpdateCityMRUListMenuItems second, so the recent
    // entries end with the enabled state that follows from the list of models.
    for (QMenu* menu : {ui.menu_File, ui.menu_Edit, ui.menu_View, ui.menu_Window, ui.menu_Help})
        connect(menu, &QMenu::aboutToShow, this, &AtriumMainWindow::UpdateCommandActionsInWidget);
    connect(ui.menu_File, &QMenu::aboutToShow, this, &AtriumMainWindow::UpdateCityMRUListMenuItems);
    // The levels and skies are built when their menu opens and not before, so they reflect the
    // view and document of that moment, and the sky folders are not listed until somebody looks.
    connect(ui.menu_View_LOD, &QMenu::aboutToShow, this, &AtriumMainWindow::UpdateLODMenu);
    connect(ui.menu_View_Orbitra, &QMenu::aboutToShow, this, &AtriumMainWindow::UpdateOrbitraMenu);
    connect(ui.menu_View_Sky_Settings, &QMenu::aboutToShow, this, &AtriumMainWindow::UpdateSkyMenu);

    // Shortcuts that work anywhere in the window.
    addActions({ui.action_City_New,
                ui.action_City_Open,
                ui.action_City_Close,
                ui.action_City_ExportToFbx,
                ui.action_City_Save_As,
                ui.action_City_Properties,
                ui.action_City_Camera_Snapshot,
                ui.action_City_Update_Project_Thumbnail,
                ui.action_Exit,
                ui.action_Edit_Delete,
                ui.action_Edit_Select_All,
                ui.action_Edit_Select_All_Visible,
                ui.action_Edit_Unselect_All,
                ui.action_Edit_AttributeFilter,
                ui.action_Edit_Zoom_to_Selected_Now,
                ui.action_Edit_Zoom_to_Selected_on_off,
                ui.action_Edit_Invert_Selection,
                ui.action_Application_Preferences,
                ui.action_View_Links,
                ui.action_View_Tooltips,
                ui.action_View_Facetron,
                ui.action_View_Flythread,
                ui.action_View_Gyrodial,
                ui.action_View_ShowToolStrip,
                ui.action_View_ShowDrawStrip,
                ui.action_View_ShowToolbar,
                ui.action_View_ShowStatusbar,
                ui.action_View_Full_Screen,
                ui.action_View_Generate,
                ui.action_View_Resume_Generation,
                ui.action_Window_Data_Sources,
                ui.action_Window_Inspector,
                ui.action_Window_Model_Explorer,
                ui.action_Window_Proposal,
                ui.action_Window_Theming,
                ui.action_Window_Style_Palettes,
                ui.action_Window_Style_Rules,
                ui.action_Window_VisualEffects,
                ui.action_Window_Data_Table,
                ui.action_Window_Scripting,
                ui.action_Window_Log,
                m_fpsAction,
                ui.action_Help,
                ui.action_About,
                ui.action_ProductPage});
}

// Runs once, from InitActions, so the menu holds the applications that were available then.
// Without an application object, a handler or a peer, the list stays empty and the menu is
// disabled.
void AtriumMainWindow::BuildSendToMenu() {
    QMenu* sendTo = m_ui->menu_File_SendTo;
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    orv::RelaylinkHandler* handler = app ? app->getRelaylinkHandler() : nullptr;
    NameList peers;
    if (handler)
        handler->getAvailableApplications(peers);
    for (const QString& peer : peers.names) {
        QMenu* sub = sendTo->addMenu(peer);
        auto* selection = new QAction(tr("Selection"), sub);
        selection->setObjectName(kSendSelectionName);
        auto* region = new QAction(tr("Region..."), sub);
        region->setObjectName(kSendRegionName);
        // The two actions have the same object names under each peer. The peer's name in the data
        // is what ExecuteCommandAction hands to SendToSelection or SendToRegion, so an entry
        // without it would have no target.
        for (QAction* action : {selection, region}) {
            action->setData(peer);
            action->setVisible(true);
            sub->addAction(action);
            RegisterAction(action);
        }
    }
    // The first call sets the menu itself, the second the entry that stands for it in the File
    // menu and that the user sees greyed out.
    sendTo->setEnabled(!peers.names.isEmpty());
    sendTo->menuAction()->setEnabled(!peers.names.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Run-time menus

void AtriumMainWindow::UpdateCityMRUListMenuItems() {
    orv::WaitCursor wait;
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    const QStringList models =
        app ? app->GetMRUStringList(QStringLiteral("Mru.Cities")) : QStringList();
    // Entries and models are matched by position. With two models, entries 0 and 1 are filled and
    // shown and 2 to 4 are hidden and disabled; with more than five, the models after the fifth
    // have no entry. A hidden entry keeps its old text and path, so its data must not be read as a
    // current model.
    for (int i = 0; i < m_recentActions.size(); ++i) {
        QAction* action = m_recentActions.at(i);
        const bool used = i < models.size();
        if (used) {
            action->setText(RecentModelLabel(models.at(i)));
            action->setData(models.at(i));
        }
        action->setVisible(used);
        action->setEnabled(used);
    }
    m_ui->menu_Recent_Cities->setEnabled(!models.isEmpty());
    m_ui->menu_Recent_Cities->menuAction()->setEnabled(!models.isEmpty());
}

// Built afresh at each opening of the submenu. The position in the list is the level itself: it is
// stored as the action's data and cast to GeneratorLOD in ExecuteViewAction, so the order Low,
// Medium, High has to agree with the values of that enumeration.
void AtriumMainWindow::UpdateLODMenu() {
    QMenu* menu = m_ui->menu_View_LOD;
    // The level actions belong to the group and not to the menu, so clear() takes them out of the
    // menu without destroying them. Deleting the group does that. On the first call the pointer is
    // null and the delete has no effect.
    menu->clear();
    // The previous levels go with their group (and leave the mediator as they go).
    delete m_lodGroup;
    m_lodGroup = new QActionGroup(menu);
    m_lodGroup->setExclusive(true);
    // QT_TR_NOOP marks the texts for translation and leaves them unchanged; tr() looks them up
    // when the actions are made, so a rebuild uses the language of that moment.
    const char* const levels[] = {QT_TR_NOOP("Low"), QT_TR_NOOP("Medium"), QT_TR_NOOP("High")};
    const int current = orv::CityGenerator::GetGeneratorLOD();
    const bool hasView = ActiveDocumentView() != nullptr;
    for (int level = 0; level < 3; ++level) {
        auto* action = new QAction(tr(levels[level]), m_lodGroup);
        action->setData(level);
        // With no view the three levels are still listed, but disabled, without a check mark, an
        // object name or a registration. The next opening builds them again, so nothing has to be
        // upgraded when a view appears.
        if (hasView) {
            action->setEnabled(true);
            action->setCheckable(true);
            action->setChecked(level == current);
            action->setObjectName(kLodName);
            RegisterAction(action);
        } else {
            action->setEnabled(false);
        }
    }
    menu->addActions(m_lodGroup->actions());
}

void AtriumMainWindow::UpdateOrbitraMenu() {
    orv::OrvView* view = ActiveDocumentView();
    if (!view)
        return;
    // Without a view the marks are left as they are, since UpdateCommandAction disables the whole
    // submenu in that case. The Facetron state comes from the view, the other two from its
    // manager, so a view without a manager still gets the first mark right.
    m_ui->action_View_Facetron->setChecked(view->isFacetronVisible());
    orv::OrvOrbitraManager* manager = view->orbitraManager();
    if (!manager)
        return;
    m_ui->action_View_Flythread->setChecked(manager->isFlythreadVisible());
    if (Orbitra::Gyrodial* wheel = manager->gyrodial())
        m_ui->action_View_Gyrodial->setChecked(wheel->CurrentWheelIndex() != kNoWheel);
}

// Both sky menus are the parents of their entries, so clear() also deletes the previous ones,
// unlike in UpdateLODMenu. Without a model the default menu keeps just an unchecked "No Sky" and
// the separator, and the user menu stays empty and is disabled.
void AtriumMainWindow::UpdateSkyMenu() {
    orv::OrvDocument* document = CurrentDocument();
    const std::shared_ptr<orv::ModelCity> city =
        document ? document->City() : std::shared_ptr<orv::ModelCity>();

    QMenu* defaults = m_ui->menu_View_Sky_Default;
    defaults->clear();
    auto* none = new QAction(tr("No Sky"), defaults);
    none->setCheckable(true);
    none->setChecked(city && city->getSkyType() == orv::SkyType::None);
    // "No Sky" carries the same two properties as the entries made from files, so
    // ExecuteViewAction needs no case of its own for it.
    none->setProperty(kSkyFileProperty, QString());
    none->setProperty(kUserSkyProperty, false);
    none->setObjectName(kSkyName);
    RegisterAction(none);
    defaults->addAction(none);
    defaults->addSeparator();
    FillSkyMenu(defaults, false);

    QMenu* user = m_ui->menu_View_Sky_User;
    user->clear();
    FillSkyMenu(user, true);
    // Decided after the fill: the user menu is enabled when at least one sky file was found for
    // it.
    user->setEnabled(!user->actions().isEmpty());
    user->menuAction()->setEnabled(user->isEnabled());
}

// Adds to the menu and doesn't clear it; UpdateSkyMenu does that beforehand, and puts "No Sky"
// ahead of the files. No model or no folder name means nothing is added, and a folder that doesn't
// exist gives an empty list.
void AtriumMainWindow::FillSkyMenu(QMenu* menu, bool userSkies) {
    orv::OrvDocument* document = CurrentDocument();
    const std::shared_ptr<orv::ModelCity> city =
        document ? document->City() : std::shared_ptr<orv::ModelCity>();
    if (!city)
        return;
    orv::WaitCursor wait;
    const QString folder = userSkies ? city->GetSkiesDataFolder() : city->SkyDirPathDefault();
    if (folder.isEmpty())
        return;
    // The model names its sky with a prefix in place of a folder. Once that is removed, the rest
    // is resolved against the folder being listed: with the folder "/skies",
    // ":/Resources/noon.dds" becomes "noon.dds" and then "/skies/noon.dds", which can be compared
    // with the absolute paths of the files.
    QString sky = city->GetSkyTex();
    if (sky.startsWith(QStringLiteral(":/Resources/")))
        sky.remove(QStringLiteral(":/Resources/"));
    else
        sky.remove(QStringLiteral(":/User/"));
    const QDir dir(folder);
    const QString current = QFileInfo(dir, sky).absoluteFilePath();
    // The filter ignores case, as QDir does unless told otherwise, so "Noon.DDS" is listed too.
    // Sorting ignores case as well.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.dds")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // The text stops at the first dot, so "noon.clear.dds" is shown as "noon". The property
        // below keeps the full file name, which is what SetSky receives.
        auto* action = new QAction(file.baseName(), menu);
        action->setCheckable(true);
        action->setChecked(!sky.isEmpty() && file.absoluteFilePath() == current);
        action->setProperty(kSkyFileProperty, file.fileName());
        action->setProperty(kUserSkyProperty, userSkies);
        action->setObjectName(kSkyName);
        menu->addAction(action);
        RegisterAction(action);
    }
}

// ---------------------------------------------------------------------------------------------
// Executing

bool AtriumMainWindow::ExecutePanelAction(QAction* action) {
    const Ui_AtriumMainWindow& ui = *m_ui;
    // A new panel needs an entry here and one in the table of UpdateCommandAction, which gives its
    // check mark, and a place in m_viewActions if it makes sense only with a view. Help is not in
    // the table; ExecuteCommandAction runs it directly.
    const struct {
        QAction* action;
        void (AtriumMainWindow::*slot)(bool);
    } panels[] = {
        {ui.action_Window_Style_Palettes, &AtriumMainWindow::ShowStylizationDock},
        {ui.action_Window_Style_Rules, &AtriumMainWindow::ShowRuleExplorerDock},
        {ui.action_Window_Log, &AtriumMainWindow::ShowLogViewDock},
        {ui.action_Window_Data_Sources, &AtriumMainWindow::ShowDataSourceExplorerDock},
        {ui.action_Window_Model_Explorer, &AtriumMainWindow::ShowModelExplorerDock},
        {ui.action_Window_Theming, &AtriumMainWindow::ShowThemingDock},
        {ui.action_Window_Inspector, &AtriumMainWindow::ShowPropertiesDock},
        {ui.action_Window_Proposal, &AtriumMainWindow::ShowProposalDock},
        {ui.action_Window_VisualEffects, &AtriumMainWindow::ShowVisualEffectsDock},
        {ui.action_Window_Scripting, &AtriumMainWindow::ShowScriptingDock},
        {ui.action_Window_Data_Table, &AtriumMainWindow::ShowDataTableDock},
    };
    // Qt flips the mark of a checkable action before it reports the trigger, so isChecked() is
    // already the state asked for: an unchecked panel that is clicked arrives here as true and is
    // shown. The slots are virtual, and a call through the member pointer still reaches an
    // override.
    for (const auto& panel : panels) {
        if (panel.action == action) {
            (this->*panel.slot)(action->isChecked());
            return true;
        }
    }
    return false;
}

void AtriumMainWindow::Regenerate(bool resume) {
    orv::OrvDocument* document = CurrentDocument();
    const std::shared_ptr<orv::ModelCity> city =
        document ? document->City() : std::shared_ptr<orv::ModelCity>();
    if (!city)
        return;
    // The worker holds its own shared pointer to the model. Events are processed during the wait,
    // so the document could let go of the model meanwhile; the copy keeps it alive until the work
    // ends.
    QFuture<void> work = QtConcurrent::run([city, resume] {
        if (resume)
            city->FinishGeneration();
        else
            city->Generate(nullptr, true, true);
    });
    orv::Async::WatchFuture(work, kWaitProcessingEvents, true, tr("Generating model"));
}

// Returns true for each action it knows, even when there was no view to act on, and false
// otherwise, so that the caller goes on looking. Most branches take the new check mark as the
// request; the ones for Flythread, the wheel, the draw strip and full screen turn round what is
// shown at present.
bool AtriumMainWindow::ExecuteViewAction(QAction* action) {
    const Ui_AtriumMainWindow& ui = *m_ui;
    orv::OrvView* view = ActiveDocumentView();
    ViewStrips* strips = ActiveViewStrips();
    const bool checked = action->isChecked();
    if (action == ui.action_View_Facetron) {
        if (view)
            view->setFacetronVisible(checked);
    } else if (action == ui.action_View_Flythread) {
        // Nothing is switched while the coordinate system is not valid, although the click has
        // already flipped the mark. UpdateOrbitraMenu and UpdateCommandAction set the mark from
        // the manager again.
        orv::OrvOrbitraManager* manager = view ? view->orbitraManager() : nullptr;
        if (manager && manager->isCoordinateSystemValid())
            manager->setFlythreadVisible(!manager->isFlythreadVisible());
    } else if (action == ui.action_View_Gyrodial) {
        orv::OrvOrbitraManager* manager = view ? view->orbitraManager() : nullptr;
        // From index 8 (no wheel) the entry goes to 2, and from any other index back to 8, so a
        // wheel chosen elsewhere, say 5, is hidden by it and the next click brings up 2.
        if (Orbitra::Gyrodial* wheel = manager ? manager->gyrodial() : nullptr)
            wheel->ShowWheel(wheel->CurrentWheelIndex() == kNoWheel ? kDefaultWheel : kNoWheel);
    } else if (action->objectName() == kSkyName) {
        if (view)
            view->SetSky(action->property(kSkyFileProperty).toString(),
                         action->property(kUserSkyProperty).toBool());
    } else if (action == ui.action_View_Links) {
        if (view)
            view->setLinksEnabled(checked);
        // Stored even when no view is open. UpdateCommandAction takes the mark from this setting
        // and not from the view, so leaving out the write would make the mark jump back at the
        // next update.
        if (m_settings)
            m_settings->setValue(QStringLiteral("View/ShowLinks"), checked);
    } else if (action == ui.action_View_Tooltips) {
        if (view)
            view->setToolTipsEnabled(checked);
        if (m_settings)
            m_settings->setValue(QStringLiteral("View/ShowToolTips"), checked);
    } else if (action == ui.action_View_Generate || action == ui.action_View_Resume_Generation) {
        Regenerate(action == ui.action_View_Resume_Generation);
    } else if (action == ui.action_View_ShowToolStrip) {
        if (strips)
            strips->ShowToolstrip(checked);
        SetVisibleSetting(QStringLiteral("MainWindow/Toolstrip"), checked);
    } else if (action == ui.action_View_ShowDrawStrip) {
        // From what the view shows, not from the check mark, which may be stale.
        const bool show = strips ? !strips->IsDrawstripShown() : checked;
        if (strips)
            strips->ShowDrawstrip(show);
        SetVisibleSetting(QStringLiteral("MainWindow/Drawstrip"), show);
        // Puts a stale mark right. Suppose the strip is hidden but the mark is on: the click turns
        // the mark off, the hidden strip makes show true, and this line turns the mark on again to
        // match the strip that now appears.
        action->setChecked(show);
    } else if (action == ui.action_View_ShowToolbar) {
        if (m_toolbar)
            m_toolbar->setVisible(checked);
        // Also needed for full screen: on leaving it, the toolbar's visibility is taken from this
        // setting.
        SetVisibleSetting(QStringLiteral("MainWindow/Toolbar"), checked);
    } else if (action == ui.action_View_ShowStatusbar) {
        if (strips)
            strips->ShowStatusBar(checked);
        SetVisibleSetting(QStringLiteral("MainWindow/Statusbar"), checked);
    } else if (action->objectName() == kLodName) {
        // An entry that was unchecked asks for no level. It still counts as handled, so the action
        // isn't offered to the branches after this one or to the base class.
        if (!checked)
            return true;
        const int level = action->data().toInt();
        if (m_settings)
            m_settings->setValue(QStringLiteral("View/LOD"), level);
        orv::CityGenerator::SetGeneratorLOD(static_cast<orv::TileSetInfo::GeneratorLOD>(level));
    } else if (action == ui.action_View_Full_Screen) {
        ShowFullScreen(!IsFullScreen());
        // Asked again after the switch, so that the bars and the toggle follow the state the
        // window is really in, not the one that was requested.
        const bool full = IsFullScreen();
        if (strips)
            strips->ShowWindowedToggle(full);
        // Going to full screen hides the bars without touching the settings. On the way back those
        // settings decide, so a toolbar that the user had switched off stays off.
        if (full) {
            menuBar()->hide();
            if (m_toolbar)
                m_toolbar->hide();
        } else {
            menuBar()->setVisible(VisibleSetting(QStringLiteral("MainWindow/Menubar"), true));
            if (m_toolbar)
                m_toolbar->setVisible(VisibleSetting(QStringLiteral("MainWindow/Toolbar"), true));
        }
    } else if (action == m_fpsAction) {
        if (strips)
            strips->ToggleFps();
    } else {
        return false;
    }
    return true;
}

// Branches are tried from top to bottom: the window's own commands, then ExecutePanelAction and
// ExecuteViewAction, which do their work inside the condition and leave that branch empty, then
// more commands and the entries known by object name, and last the base class. A command that
// belongs here returns true even if it found no document or view to work on.
bool AtriumMainWindow::ExecuteCommandAction(QAction* action) {
    if (!action)
        return false;
    const Ui_AtriumMainWindow& ui = *m_ui;
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    orv::OrvView* view = ActiveDocumentView();
    orv::OrvDocument* document = CurrentDocument();
    const std::shared_ptr<orv::SelectionSet> selection =
        document ? document->GetSelectionSet() : std::shared_ptr<orv::SelectionSet>();
    const QString name = action->objectName();

    if (action == ui.action_Telly_Dialog) {
        if (app)
            app->ShowTellyDialog();
    } else if (action == ui.action_City_Properties) {
        ShowCityProperties();
    } else if (action == ui.action_Application_Preferences) {
        ShowAppPreferences();
    } else if (action == ui.action_City_New) {
        ShowFileNew();
    } else if (action == ui.action_City_Open) {
        ShowFileOpen();
    } else if (action == ui.action_View_CreateSkyCubemap) {
        ShowCubeMapEditor();
    } else if (action == ui.action_Edit_Zoom_to_Selected_Now) {
        if (view)
            view->ZoomToSelection();
    } else if (action == ui.action_Edit_Zoom_to_Selected_on_off) {
        // Only the preference is stored here; the view is not moved.
        if (m_settings)
            m_settings->setValue(QStringLiteral("Edit/FitSelection"), action->isChecked());
    } else if (action == ui.action_City_ExportToFbx) {
        if (document)
            document->ExportToFBX();
    } else if (action == ui.action_Edit_Delete) {
        // The selection is cleared only after DeleteSelection has reported success, so a failed
        // delete leaves the objects selected.
        if (document && document->DeleteSelection() && selection)
            selection->clear(-1);
    } else if (action == ui.action_Edit_Select_All) {
        // The order matters: inverting an empty selection gives everything. With 3 of 10 objects
        // selected, clearing gives 0 and inverting 10; inverting alone would give the other 7.
        if (selection) {
            selection->clear(-1);
            selection->invert(-1);
        }
        OnSelectionChanged();
    } else if (action == ui.action_Edit_Select_All_Visible) {
        SelectAllVisible();
    } else if (action == ui.action_Edit_Unselect_All) {
        if (selection)
            selection->clear(-1);
    } else if (action == ui.action_Edit_Invert_Selection) {
        if (selection)
            selection->invert(-1);
        OnSelectionChanged();
    } else if (action == ui.action_Edit_AttributeFilter) {
        ShowFdoExpressionEditor();
    } else if (ExecutePanelAction(action) || ExecuteViewAction(action)) {
    } else if (action == ui.action_Help) {
        ShowHelpDock(action->isChecked());
    } else if (action == ui.action_ProductPage) {
        if (app)
            Headless::OpenUrl(app->GetProductPageUrl());
    } else if (name.startsWith(kRecentName)) {
        // The data holds the unshortened path that UpdateCityMRUListMenuItems put there; the text
        // may have been cut and has its "&" doubled.
        if (app)
            app->OpenDocument(action->data().toString(), QString());
    } else if (name.startsWith(kSendSelectionName)) {
        if (document)
            document->SendToSelection(action->data().toString());
    } else if (name.startsWith(kSendRegionName)) {
        if (document)
            document->SendToRegion(action->data().toString());
    } else if (action == ui.action_City_Close) {
        // The message appears only when there was a document to close and the application returned
        // false. With no document the command ends quietly.
        if (document && app && !app->CloseDocument(document)) {
            orv::UiPrompt::Message box;
            box.icon = orv::UiPrompt::Icon::Information;
            box.title = tr("Close Model").toStdWString();
            box.text = tr("The current model can not be closed.").toStdWString();
            box.buttons = orv::UiPrompt::Close;
            box.parent = this;
            orv::UiPrompt::Ask(box);
        }
    } else if (action == ui.action_Exit) {
        if (app)
            app->AppExit();
    } else if (action == ui.action_About) {
        if (app)
            app->AppAbout();
    } else if (action == ui.action_City_Camera_Snapshot) {
        if (view)
            orv::ScreenShotDialog::SaveScreenShot(view);
    } else if (action == ui.action_City_Update_Project_Thumbnail) {
        if (view)
            orv::ScreenShotDialog::UpdateProjectThumbnail(view, true);
    } else {
        return orv::OrvMainWindow::ExecuteCommandAction(action);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Updating

bool AtriumMainWindow::UpdateCommandAction(QAction* action) {
    // An action first gets its enabled state from the presence of a view, then its check mark.
    // True means that its state was settled here. One branch does more than set states: the status
    // bar entry is triggered when its mark differs from the setting, which flips the mark to
    // match, so the next update finds them equal and doesn't trigger again.
    if (!action)
        return false;
    const Ui_AtriumMainWindow& ui = *m_ui;
    orv::OrvView* view = ActiveDocumentView();
    const bool hasView = view != nullptr;
    // Filled on the first call and then kept. The quick-search action is included only if it
    // exists by then, so the toolbar has to be made before the first update. Scripting and Log are
    // left out of the set, so this step doesn't disable them when no view is open.
    if (m_viewActions.isEmpty()) {
        m_viewActions = {ui.action_City_Close,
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
                         ui.action_Window_VisualEffects};
        if (m_quickSearchAction)
            m_viewActions.insert(m_quickSearchAction);
    }
    // Remembers that the enabled state was set, for actions with no branch of their own further
    // down. Close, for example, returns true at the end through this flag, and the base class is
    // not asked.
    bool handled = false;
    if (m_viewActions.contains(action)) {
        action->setEnabled(hasView);
        handled = true;
    }
    // Done on each call, whichever action is being updated, because the entries that open these
    // submenus are not registered and get no update of their own.
    for (QMenu* menu : {ui.menu_View_Sky_Settings, ui.menu_View_LOD, ui.menu_View_Orbitra}) {
        menu->setEnabled(hasView);
        menu->menuAction()->setEnabled(hasView);
    }

    const struct {
        QAction* action;
        DockWidget* dock;
    } panels[] = {
        {ui.action_Window_Data_Sources, m_dataSourceDock},
        {ui.action_Window_Inspector, m_propertiesDock},
        {ui.action_Window_Model_Explorer, m_modelExplorerDock},
        {ui.action_Window_Proposal, m_proposalDock},
        {ui.action_Window_Theming, m_themesDock},
        {ui.action_Window_Style_Palettes, m_styleDock},
        {ui.action_Window_Style_Rules, m_ruleDock},
        {ui.action_Window_VisualEffects, m_visualEffectsDock},
        {ui.action_Window_Data_Table, m_dataTableDock},
        {ui.action_Window_Scripting, m_scriptingDock},
        {ui.action_Window_Log, m_logDock},
    };
    for (const auto& panel : panels) {
        if (panel.action == action) {
            // The dock pointer is null until the panel is first shown, which counts as unchecked.
            // The table is built anew on each call, so it holds the pointers of the moment.
            action->setChecked(panel.dock && panel.dock->isVisible());
            return true;
        }
    }

    orv::OrvOrbitraManager* manager = view ? view->orbitraManager() : nullptr;
    ViewStrips* strips = ActiveViewStrips();
    // The default is used both when there is no settings object and when the key has never been
    // written, so links start off and tooltips start on.
    auto setting = [this](const char* key, bool byDefault) {
        return m_settings ? m_settings->value(QString::fromLatin1(key), byDefault).toBool()
                          : byDefault;
    };
    if (action == ui.action_View_Facetron) {
        // Without a view the entry is made uncheckable, so it can't go on showing a mark that
        // belonged to a view now closed. The next two branches do the same.
        action->setCheckable(hasView);
        if (hasView)
            action->setChecked(view->isFacetronVisible());
    } else if (action == ui.action_View_Flythread) {
        action->setCheckable(hasView);
        if (hasView)
            action->setChecked(manager && manager->isFlythreadVisible());
    } else if (action == ui.action_View_Gyrodial) {
        action->setCheckable(hasView);
        if (hasView) {
            Orbitra::Gyrodial* wheel = manager ? manager->gyrodial() : nullptr;
            action->setChecked(wheel && wheel->CurrentWheelIndex() != kNoWheel);
        }
    } else if (action == ui.action_View_ShowToolStrip) {
        // With no such view active the mark stays as it was, as there is no strip to read it from.
        if (strips)
            action->setChecked(strips->IsToolstripShown());
    } else if (action == ui.action_View_ShowDrawStrip) {
        if (strips)
            action->setChecked(strips->IsDrawstripShown());
    } else if (action == ui.action_View_ShowToolbar) {
        // isVisibleTo(this) asks whether the toolbar would show if the window did. isVisible()
        // would be false while the window itself is hidden and would clear the mark of a toolbar
        // that is switched on.
        action->setChecked(m_toolbar && m_toolbar->isVisibleTo(this));
    } else if (action == ui.action_View_Links) {
        action->setChecked(setting("View/ShowLinks", false));
    } else if (action == ui.action_View_Tooltips) {
        action->setChecked(setting("View/ShowToolTips", true));
    } else if (action == ui.action_View_ShowStatusbar) {
        // Triggering also shows or hides the status bar, so that it follows a setting that
        // changed elsewhere.
        if (VisibleSetting(QStringLiteral("MainWindow/Statusbar"), true) != action->isChecked())
            action->trigger();
    } else if (action == ui.action_View_Generate || action == ui.action_View_Resume_Generation ||
               action == ui.action_City_Properties) {
        action->setCheckable(false);
        orv::OrvDocument* document = view ? view->Document() : nullptr;
        // A view alone is not enough for these three: its document must also have a model. For
        // Generate and Resume this replaces the state set from hasView above, so with a view whose
        // document has no model they are first enabled and then disabled here.
        action->setEnabled(document && document->City());
    } else if (action == ui.action_Edit_Zoom_to_Selected_on_off) {
        action->setChecked(setting("Edit/FitSelection", false));
    } else if (action == ui.action_View_Full_Screen) {
        action->setChecked(IsFullScreen());
    } else {
        return handled || orv::OrvMainWindow::UpdateCommandAction(action);
    }
    return true;
}
