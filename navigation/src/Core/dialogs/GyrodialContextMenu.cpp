/*
 * Shows a popup menu for the navigation wheel at the cursor and carries out what the user picks.
 * exec fills the menu according to the menu id and hands it to the current prompt; each entry is
 * wired to a slot, and the slots forward to the wheel, the cube or the view manager. The wheel
 * entries meet in ShowWheel, which also has the layout updated. The properties slot runs a second
 * dialog while exec is still active, using the parent widget that exec keeps in m_parent for that
 * time.
 */
#include "svnavui/Core/dialogs/GyrodialContextMenu.h"

#include <cstdint>

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>

#include "svcore/runtime/UiPrompt.h"
#include "svnavui/Core/dialogs/GyrodialPropertiesDialog.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"

namespace Orbitra {

GyrodialContextMenu::GyrodialContextMenu(ViewManager* manager, QObject* parent)
    : QObject(parent), m_manager(manager) {}

// Returns false without showing a menu when the manager, parent, wheel or camera operations are
// missing; true means that the menu ran, not that an entry was picked. The id shapes the menu: 3
// leaves out the wheel choices, 0 and 1 leave out Level Camera and the walk speed entries, and
// other values get both sets.
bool GyrodialContextMenu::exec(QWidget* parent, MenuID id) {
    if (!m_manager || !parent || !m_manager->GetGyrodial() || !m_manager->GetCameraOperations())
        return false;
    m_parent = parent;
    const int k = m_manager->GetGyrodial()->CurrentWheelIndex();
    QMenu menu(parent);
    auto add = [&](const char* text, void (GyrodialContextMenu::*slot)()) {
        QAction* action = menu.addAction(tr(text));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    if (id != 3) {
        // Owned by the menu, so it goes when exec returns. One group spans both sides of the
        // separator, which keeps the six wheel entries mutually exclusive; if the current index
        // matches none of them, as with 3, no entry is checked.
        auto* group = new QActionGroup(&menu);
        group->setExclusive(true);
        auto choice = [&](const char* text, void (GyrodialContextMenu::*slot)(), int index) {
            QAction* action = add(text, slot);
            action->setCheckable(true);
            action->setChecked(k == index);
            group->addAction(action);
        };
        choice("Full Navigation Wheel", &GyrodialContextMenu::fullNavigationWheel, 2);
        choice("Mini View Object Wheel", &GyrodialContextMenu::miniViewObjectWheel, 4);
        choice("Mini Tour Building Wheel", &GyrodialContextMenu::miniTourBuildingWheel, 5);
        choice("Mini Full Navigation Wheel", &GyrodialContextMenu::miniFullNavigationWheel, 6);
        menu.addSeparator();
        choice("View Object Wheel", &GyrodialContextMenu::viewObjectWheel, 0);
        choice("Tour Building Wheel", &GyrodialContextMenu::tourBuildingWheel, 1);
        menu.addSeparator();
    }
    add("Go Home", &GyrodialContextMenu::goHome)->setEnabled(m_manager->GetFacetron() != nullptr);
    add("Fit to Window", &GyrodialContextMenu::fitToView);
    if (id != 0 && id != 1) {
        menu.addSeparator();
        add("Restore Original Center", &GyrodialContextMenu::restoreCenter);
        add("Level Camera", &GyrodialContextMenu::levelCamera);
        add("Increase Walk Speed", &GyrodialContextMenu::increaseWalkSpeed);
        add("Decrease Walk Speed", &GyrodialContextMenu::decreaseWalkSpeed);
    } else {
        add("Restore Original Center", &GyrodialContextMenu::restoreCenter);
    }
    menu.addSeparator();
    add("Properties...", &GyrodialContextMenu::properties);
    menu.addSeparator();
    add("Close Wheel", &GyrodialContextMenu::closeWheel);

    // A prompt that runs the menu triggers the choice itself; one that only answers hands the
    // choice back, and it is triggered here.
    bool ran = false;
    connect(&menu, &QMenu::triggered, this, [&ran] { ran = true; });
    const QPoint at = QCursor::pos();
    const std::intptr_t chosen = orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&menu), "Orbitra::GyrodialContextMenu", at.x(), at.y()});
    // The action pointer comes back as an integer and is still valid here because the menu, which
    // owns its actions, lives until exec returns. The ran flag keeps the slot from running twice.
    if (chosen && !ran)
        reinterpret_cast<QAction*>(chosen)->trigger();
    // Cleared last, since triggering Properties above uses m_parent as the dialog's parent.
    m_parent = nullptr;
    return true;
}

void GyrodialContextMenu::ShowWheel(int index) {
    if (Gyrodial* wheel = m_manager ? m_manager->GetGyrodial() : nullptr) {
        wheel->ShowWheel(index);
        m_manager->UpdateLayout();
    }
}

void GyrodialContextMenu::fullNavigationWheel() {
    ShowWheel(2);
}
void GyrodialContextMenu::miniViewObjectWheel() {
    ShowWheel(4);
}
void GyrodialContextMenu::miniTourBuildingWheel() {
    ShowWheel(5);
}
void GyrodialContextMenu::miniFullNavigationWheel() {
    ShowWheel(6);
}
void GyrodialContextMenu::viewObjectWheel() {
    ShowWheel(0);
}
void GyrodialContextMenu::tourBuildingWheel() {
    ShowWheel(1);
}
void GyrodialContextMenu::closeWheel() {
    ShowWheel(Gyrodial::kClosed);
}

void GyrodialContextMenu::goHome() {
    if (Facetron* cube = m_manager ? m_manager->GetFacetron() : nullptr)
        cube->GoHome();
}

void GyrodialContextMenu::fitToView() {
    if (m_manager)
        m_manager->FitToView();
}

// Takes the centre of sceneBox when sceneBoundsKind is 1 and the stored sceneCenter for every
// other kind.
void GyrodialContextMenu::restoreCenter() {
    if (!m_manager)
        return;
    Vector3 point;
    if (CameraOperations* operations = m_manager->GetCameraOperations()) {
        const ApplicationParameters& p = operations->GetApplicationParameters();
        point = p.sceneBoundsKind == 1 ? p.sceneBox.Center() : p.sceneCenter;
    }
    m_manager->CenterOn(point);
}

void GyrodialContextMenu::levelCamera() {
    if (m_manager)
        m_manager->LevelCamera();
}

void GyrodialContextMenu::increaseWalkSpeed() {
    if (Gyrodial* wheel = m_manager ? m_manager->GetGyrodial() : nullptr)
        wheel->IncreaseWalkSpeed();
}

void GyrodialContextMenu::decreaseWalkSpeed() {
    if (Gyrodial* wheel = m_manager ? m_manager->GetGyrodial() : nullptr)
        wheel->DecreaseWalkSpeed();
}

// The dialog writes its values into the live parameters in its own accept, so ApplyParameters has
// to come after the prompt returns, and the layout update after that. On Cancel neither call is
// made.
void GyrodialContextMenu::properties() {
    if (!m_manager)
        return;
    GyrodialPropertiesDialog dialog(m_manager, m_parent);
    const std::intptr_t result = orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&dialog), "Orbitra::GyrodialPropertiesDialog", 0, 0});
    if (result == QDialog::Accepted) {
        if (Gyrodial* wheel = m_manager->GetGyrodial())
            wheel->ApplyParameters();
        m_manager->UpdateLayout();
    }
}

} // namespace Orbitra
