/*
 * Shows the cube's context menu and carries out its entries through the ViewManager's camera
 * operations and Facetron. exec builds the menu, hands it to UiPrompt and returns when the choice
 * has been handled. The home and front slots look up their targets again when they run and do
 * nothing if those are gone.
 */
#include "svnavui/FacetronContextMenu.h"

#include <cstdint>

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "svcore/runtime/UiPrompt.h"
#include "svnavui/Core/dialogs/FacetronPropertiesDialog.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/OrvCameraOperations.h"

namespace Orbitra {

namespace {
constexpr MenuID kCubeMenuId = 4;
} // namespace

FacetronContextMenu::FacetronContextMenu(ViewManager* manager, QObject* parent)
    : QObject(parent), m_manager(manager) {}

// True means the menu was shown, even when nothing was chosen. A set m_widget means a menu is
// already open, so a nested call is refused.
bool FacetronContextMenu::exec(QWidget* widget, MenuID id) {
    if (!m_manager || !widget || !m_manager->GetCameraOperations() || !m_manager->GetFacetron() ||
        m_widget)
        return false;
    if (id != kCubeMenuId)
        return false;
    m_widget = widget;
    QMenu menu(widget);
    QAction* home = menu.addAction(tr("Home"));
    connect(home, &QAction::triggered, this, &FacetronContextMenu::goHome);
    QAction* asHome = menu.addAction(tr("Set Current View as Home"));
    connect(asHome, &QAction::triggered, this, &FacetronContextMenu::setCurrentViewAsHome);
    menu.addSeparator();
    QAction* properties = menu.addAction(tr("Properties..."));
    connect(properties, &QAction::triggered, this, &FacetronContextMenu::properties);

    // A prompt that runs the menu triggers the choice itself; one that only answers hands the
    // choice back, and it is triggered here.
    bool ran = false;
    connect(&menu, &QMenu::triggered, this, [&ran] { ran = true; });
    const QPoint at = QCursor::pos();
    const std::intptr_t chosen = orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&menu), "Orbitra::FacetronContextMenu", at.x(), at.y()});
    // The prompt's answer is the address of the chosen QAction, or 0 for none. The menu owns its
    // actions, so the trigger must happen before exec returns and destroys it.
    if (chosen && !ran)
        reinterpret_cast<QAction*>(chosen)->trigger();
    // Cleared after the trigger, because properties() uses m_widget as the parent of its dialog.
    m_widget = nullptr;
    return true;
}

void FacetronContextMenu::goHome() {
    if (Facetron* cube = m_manager ? m_manager->GetFacetron() : nullptr)
        cube->GoHome();
}

void FacetronContextMenu::setCurrentViewAsHome() {
    CameraOperations* operations = m_manager ? m_manager->GetCameraOperations() : nullptr;
    if (!operations)
        return;
    // The application's binding must also stop computing the home camera from the scene.
    if (auto* application = dynamic_cast<orv::OrvCameraOperations*>(operations)) {
        application->SetCurrentAsHome();
        return;
    }
    CameraParameters camera;
    operations->QueryCameraParameters(camera);
    operations->GetApplicationParameters().homeCamera = camera;
}

void FacetronContextMenu::setCurrentViewAsFront() {
    CameraOperations* operations = m_manager ? m_manager->GetCameraOperations() : nullptr;
    if (!operations)
        return;
    CameraParameters camera;
    operations->QueryCameraParameters(camera);
    ApplicationParameters& p = operations->GetApplicationParameters();
    // The direction of view, with its length kept: eye (0, -10, 0) and center (0, 0, 0) give (0,
    // 10, 0).
    p.worldFront = camera.center - camera.eye;
    p.worldUp = camera.up;
    operations->RequestApplicationUpdate();
}

void FacetronContextMenu::resetFront() {
    CameraOperations* operations = m_manager ? m_manager->GetCameraOperations() : nullptr;
    if (!operations)
        return;
    ApplicationParameters& p = operations->GetApplicationParameters();
    // Front along +y and up along +z, whatever the camera looks at.
    p.worldFront = Vector3(0, 1, 0);
    p.worldUp = Vector3(0, 0, 1);
    operations->RequestApplicationUpdate();
}

void FacetronContextMenu::properties() {
    FacetronPropertiesDialog dialog(m_manager, m_widget);
    orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&dialog), "Orbitra::FacetronPropertiesDialog", 0, 0});
}

void FacetronContextMenu::help() {}

} // namespace Orbitra
