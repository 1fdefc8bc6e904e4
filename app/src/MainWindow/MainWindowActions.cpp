/*
 * Finds a window's action by object name, or creates and registers it on first request.
 */
#include "MainWindow/MainWindowActions.h"

#include <QAction>
#include <QWidget>

#include "svframework/Commands/CommandActionMediator.h"

QAction* FindOrMakeWindowAction(QWidget* window, const QString& objectName) {
    if (!window)
        return nullptr;
    if (auto* action = window->findChild<QAction*>(objectName))
        return action;
    // The window as parent owns the action and lets the next findChild find it.
    auto* action = new QAction(window);
    action->setObjectName(objectName);
    action->setCheckable(true);
    orv::CommandActionMediator::Instance()->RegisterAction(
        action, QString(), false, orv::CommandActionMediator::kRouteThroughTargets);
    return action;
}
