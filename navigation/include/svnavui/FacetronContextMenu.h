#pragma once

#include <QObject>

#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/SvNavUiExport.h"

class QWidget;

namespace Orbitra {

class ViewManager;

// The orientation cube's pop-up menu: home, the current view as home, the properties. It runs
// through the prompt service.
class SVNAVUI_EXPORT FacetronContextMenu : public QObject {
    Q_OBJECT

public:
    FacetronContextMenu(ViewManager* manager, QObject* parent = nullptr);

    // False without a view manager, widget, camera operations or cube, for a menu id other
    // than the cube's, or while a menu is open.
    bool exec(QWidget* widget, MenuID id);

public slots:
    void goHome();
    void setCurrentViewAsHome();
    void setCurrentViewAsFront();
    void resetFront();
    void properties();
    void help();

private:
    ViewManager* m_manager;
    QWidget* m_widget = nullptr;
};

} // namespace Orbitra
