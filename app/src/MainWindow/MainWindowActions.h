#pragma once

#include <QString>

class QAction;
class QWidget;

// The main window's action of that object name, which the in-view strips bind to or execute.
// A window that does not have it yet gets it here: without text, checkable, and registered with
// the action mediator so that its requests go to the command-action targets. Null without a
// window.
QAction* FindOrMakeWindowAction(QWidget* window, const QString& objectName);
