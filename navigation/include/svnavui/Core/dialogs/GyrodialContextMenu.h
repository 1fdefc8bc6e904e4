#pragma once

#include <QObject>

#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/SvNavUiExport.h"

class QWidget;

namespace Orbitra {

class ViewManager;

// The navigation wheel's pop-up menu: the wheel choices, camera shortcuts, walk speed, the
// properties dialog and closing the wheel. It runs through the prompt service.
class SVNAVUI_EXPORT GyrodialContextMenu : public QObject {
    Q_OBJECT

public:
    GyrodialContextMenu(ViewManager* manager, QObject* parent = nullptr);

    bool exec(QWidget* parent, MenuID id);

public slots:
    void miniFullNavigationWheel();
    void miniViewObjectWheel();
    void miniTourBuildingWheel();
    void fullNavigationWheel();
    void viewObjectWheel();
    void tourBuildingWheel();
    void goHome();
    void fitToView();
    void restoreCenter();
    void levelCamera();
    void increaseWalkSpeed();
    void decreaseWalkSpeed();
    void properties();
    void closeWheel();

private:
    void ShowWheel(int index);

    ViewManager* m_manager;
    QWidget* m_parent = nullptr;
};

} // namespace Orbitra
