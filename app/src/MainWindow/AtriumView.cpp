#include "MainWindow/AtriumView.h"

#include <QAction>

#include "Headless/Headless.h"
#include "MainWindow/AtriumMainToolbar.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/DrawToolbar.h"
#include "MainWindow/MainWindowActions.h"
#include "MainWindow/StatusBar.h"
#include "MainWindow/WindowedToggleGizmo.h"
#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/RectSelectionManipulator.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Tools/ToolManager.h"

const char* const AtriumView::kSelect = "Tool.Select";
const char* const AtriumView::kSelectWindow = "Tool.SelectWindow";
const char* const AtriumView::kSelectRectangle = "Tool.SelectRectangle";
const char* const AtriumView::kSelectPolygon = "Tool.SelectPolygon";
const char* const AtriumView::kSelectCircle = "Tool.SelectCircle";

namespace {

std::unique_ptr<orv::Tool> ViewSpatialTool(orv::SelectionUtil::SpatialShape shape) {
    auto tool = std::make_unique<orv::SpatialSelectionManipulator>(nullptr);
    tool->SetAllowSelectionSetChange(true);
    tool->SetShape(shape);
    return tool;
}

// Stops at the first class: one is enough to know there is any.
class ViewAnyClass : public orv::IEnumerate<std::int16_t> {
public:
    bool Enumerate(const std::int16_t&) override {
        found = true;
        return false;
    }
    bool found = false;
};

} // namespace

AtriumView::AtriumView(QWidget* parent) : orv::OrvView(parent) {
    m_tools[kSelect] = std::make_unique<orv::NavToolBase>(nullptr);
    m_tools[kSelectWindow] = std::make_unique<orv::RectSelectionManipulator>(nullptr);
    m_tools[kSelectRectangle] = ViewSpatialTool(orv::SelectionUtil::Rectangle);
    m_tools[kSelectPolygon] = ViewSpatialTool(orv::SelectionUtil::Polygon);
    m_tools[kSelectCircle] = ViewSpatialTool(orv::SelectionUtil::Circle);
    // A headless run has no window manager to give the activation back to the main window when a
    // window of its own closes (the progress of a long tile generation): its view, no longer in
    // the active window, would draw only twice a second, as a view behind the user's work does,
    // and a script waiting for it to settle would wait that much longer. Nobody works in front
    // of a headless run, so its views draw at full rate throughout.
    if (Headless::Enabled())
        setSlowDownEnabled(false);
}

AtriumView::~AtriumView() {
    // Off the canvas first: the canvas outlives this part of the view and must not keep them.
    DropGizmos();
    m_tools.clear();
}

void AtriumView::DropGizmos() {
    if (m_toolstrip) {
        RemoveCanvasGizmo(m_toolstrip);
        delete m_toolstrip;
        m_toolstrip = nullptr;
    }
    if (m_drawstrip) {
        RemoveCanvasGizmo(m_drawstrip);
        delete m_drawstrip;
        m_drawstrip = nullptr;
    }
    if (m_statusBar) {
        RemoveCanvasGizmo(m_statusBar);
        delete m_statusBar;
        m_statusBar = nullptr;
    }
    if (m_windowedToggle) {
        RemoveCanvasGizmo(m_windowedToggle);
        delete m_windowedToggle;
        m_windowedToggle = nullptr;
    }
    m_toolstripShown = m_drawstripShown = m_windowedToggleShown = false;
}

orv::Tool* AtriumView::CommandTool(const QString& command) const {
    const auto it = m_tools.find(command);
    return it == m_tools.end() ? nullptr : it->second.get();
}

QAction* AtriumView::CommandAction(const QString& command) const {
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second.data();
}

void AtriumView::PostInitialize() {
    orv::OrvView::PostInitialize();
    readFlythreadState();

    orv::OrvApplication* app = orv::OrvApplication::Instance();
    auto* window = qobject_cast<AtriumMainWindow*>(app ? app->MainWindow() : nullptr);
    m_actions.clear();
    for (const auto& tool : m_tools) {
        QAction* action = window ? window->SelectionToolAction(tool.first) : nullptr;
        m_actions[tool.first] = action ? action : FindOrMakeWindowAction(window, tool.first);
    }

    if (orv::ToolManager* tools = GetToolManager())
        tools->SetDefaultTool(CommandTool(kSelect));

    if (m_drawstrip) {
        RemoveCanvasGizmo(m_drawstrip);
        delete m_drawstrip;
        m_drawstrip = nullptr;
    }
    m_drawstripShown = false;

    if (m_toolstrip) {
        RemoveCanvasGizmo(m_toolstrip);
        delete m_toolstrip;
        m_toolstrip = nullptr;
    }
    m_toolstrip = new AtriumMainToolbar(this);
    AddCanvasGizmo(m_toolstrip);
    m_toolstripShown = true;

    if (m_statusBar) {
        RemoveCanvasGizmo(m_statusBar);
        delete m_statusBar;
        m_statusBar = nullptr;
    }
    m_statusBar = new StatusBar(this);
    AddCanvasGizmo(m_statusBar);
}

void AtriumView::UnInitialize() {
    writeFlythreadState();
    EmptyToolManager();
    DropGizmos();
    orv::OrvView::UnInitialize();
}

bool AtriumView::IsActiveView() const {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app && app->ActiveDocumentView() == this;
}

bool AtriumView::UpdateCommandAction(QAction* action) {
    if (!action || !IsActiveView())
        return orv::OrvView::UpdateCommandAction(action);
    orv::ToolManager* tools = GetToolManager();
    orv::Tool* current = tools ? tools->CurrentTool() : nullptr;
    for (const auto& entry : m_tools) {
        if (CommandAction(entry.first) != action)
            continue;
        // The check mark follows the current tool both ways: nothing else clears it.
        action->setChecked(current && current == entry.second.get());
        if (entry.first != QLatin1String(kSelect)) {
            ViewAnyClass any;
            if (orv::OrvDocument* document = Document())
                if (const auto selection = document->GetSelectionSet())
                    selection->getSelectableClassIDs(any);
            if (!any.found) {
                // Disabled, not just left alone: it may have been enabled for another model.
                action->setEnabled(false);
                return true;
            }
        }
        action->setEnabled(true);
        return true;
    }
    return orv::OrvView::UpdateCommandAction(action);
}

bool AtriumView::ExecuteCommandAction(QAction* action) {
    if (!action || !IsActiveView())
        return orv::OrvView::ExecuteCommandAction(action);
    for (const auto& entry : m_tools) {
        if (CommandAction(entry.first) != action)
            continue;
        if (orv::ToolManager* tools = GetToolManager())
            tools->ActivateTool(entry.second.get());
        Update();
        return true;
    }
    return orv::OrvView::ExecuteCommandAction(action);
}

void AtriumView::ShowToolstrip(bool on) {
    if (on && !m_toolstripShown && m_toolstrip) {
        AddCanvasGizmo(m_toolstrip);
        m_toolstripShown = true;
    } else if (!on && m_toolstripShown) {
        RemoveCanvasGizmo(m_toolstrip);
        m_toolstripShown = false;
    }
}

void AtriumView::ShowDrawstrip(bool on) {
    if (on) {
        // Before the graphics are set up there is nothing to draw on (set-up drops it anyway).
        if (m_drawstripShown || !GetGC())
            return;
        if (!m_drawstrip)
            m_drawstrip = new orv::DrawToolbar(this);
        AddCanvasGizmo(m_drawstrip);
        // The tool strip first: its look-at tool must leave the stack while it is on top, not
        // stay buried under the editing tool.
        if (m_toolstrip)
            m_toolstrip->SyncDrawMode(true);
        m_drawstrip->ActivateFirstButton();
        m_drawstripShown = true;
        return;
    }
    if (!m_toolstrip)
        return;
    if (m_drawstrip) {
        RemoveCanvasGizmo(m_drawstrip);
        m_drawstrip->DeactivateButtons();
    }
    m_drawstripShown = false;
    m_toolstrip->SyncDrawMode(false);
}

void AtriumView::ShowWindowedToggle(bool on) {
    if (on) {
        if (m_windowedToggleShown || !GetGC())
            return;
        if (m_windowedToggle)
            m_windowedToggle->ActivateItem(nullptr);
        else
            m_windowedToggle = new WindowedToggleGizmo(this);
        AddCanvasGizmo(m_windowedToggle);
        m_windowedToggleShown = true;
    } else if (m_windowedToggle) {
        RemoveCanvasGizmo(m_windowedToggle);
        m_windowedToggleShown = false;
    }
}

void AtriumView::ShowStatusBar(bool on) {
    if (m_statusBar)
        m_statusBar->SetShown(on);
}

void AtriumView::ToggleFps() {
    if (m_statusBar)
        m_statusBar->ToggleFps();
}
