#pragma once

#include <QObject>

#include "svframework/SvFrameworkExport.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;

namespace orv {

// One purpose that accepts drags onto a widget (files to import, content items, styles), as a
// link of the widget's chain. A handler that takes a drag in dragEnterEvent accepts or ignores
// the later moves and the drop itself and acts on the drop.
//
// Derived across library boundaries: the order of the virtual operations is part of the
// contract.
class SVFRAMEWORK_EXPORT ADragDropEventHandler : public QObject {
    Q_OBJECT

public:
    ADragDropEventHandler();
    ~ADragDropEventHandler() override;

    // True takes the drag: the rest of it (moves, leave, drop) comes to this handler alone.
    virtual bool dragEnterEvent(QWidget* widget, QDragEnterEvent* event) = 0;
    virtual void dragMoveEvent(QWidget* widget, QDragMoveEvent* event);
    virtual void dropEvent(QWidget* widget, QDropEvent* event);
    virtual void dragLeaveEvent(QWidget* widget, QDragLeaveEvent* event);
};

} // namespace orv
