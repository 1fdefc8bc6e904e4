/*
 * Builds the strip with its single button and binds that button to the window's full-screen
 * action, found by object name. A click goes through the command mediator rather than straight to
 * the action.
 */
#include "MainWindow/WindowedToggleGizmo.h"

#include <QAction>
#include <QApplication>

#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/AtriumView.h"
#include "MainWindow/CanvasIcons.h"
#include "MainWindow/MainWindowActions.h"
#include "svcore/BBox.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/OrvApplication.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

WindowedToggleGizmo::ClickActionButton::ClickActionButton(orv::VeskGraphicsContext* gc,
                                                          const std::shared_ptr<orv::IImage>& icon,
                                                          QAction* action)
    : orv::ButtonGizmo(gc, 56.0f, 56.0f, icon, false, 0.6f), m_action(action) {}

void WindowedToggleGizmo::ClickActionButton::OnClick(const orv::MouseEvent&) {
    // The QPointer turns null when the action is destroyed, so a late click does nothing.
    if (m_action)
        orv::CommandActionMediator::Instance()->ExecuteCommandAction(m_action);
}

WindowedToggleGizmo::WindowedToggleGizmo(AtriumView* view)
    : orv::ButtonGroupGizmo(nullptr, view ? view->GetGC() : nullptr, 0.0f, 0.01f, false, false, -1),
      m_view(view) {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    // Stays null without an application or when its main window is of another type.
    QWidget* window = qobject_cast<AtriumMainWindow*>(app ? app->MainWindow() : nullptr);
    auto* button = new ClickActionButton(
        GC(), LoadCanvasIcon(GC(), L"/Visual_Assets/Icons/NavSelectToolbar/rib_vp_minimize_32.png"),
        FindOrMakeWindowAction(window, QStringLiteral("action_View_Full_Screen")));
    button->SetTooltip(QApplication::translate("QApplication", "Exit Full Screen").toStdWString());
    AddButton(button, false);

    m_backgroundMinOpacity = 0.0f;
    SetDock(1);
    Layout();
    // Strip, button and background each have their own active region, so all three get the same
    // band. With a device width of 1920 it runs from (0, -1) to (1920, 80).
    const float width = GC() ? float(GC()->DeviceWidth()) : 0.0f;
    const orv::BBox<2, float> band(orv::Vec<2, float>(0.0f, -1.0f),
                                   orv::Vec<2, float>(width, kActiveBand));
    SetActiveRegion(band);
    button->SetActiveRegion(band);
    if (Background())
        Background()->SetActiveRegion(band);
}

WindowedToggleGizmo::~WindowedToggleGizmo() = default;
