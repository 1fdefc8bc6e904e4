#pragma once

#include <memory>

#include <QList>
#include <QObject>

#include "svframework/SvFrameworkExport.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;

namespace orv {

class ADragDropEventHandler;

// The ordered handlers of the drags onto one widget, which forwards its four drag events here.
// A drag entering the widget is offered to the handlers in order; the first that takes it gets
// the rest of that drag. An empty or disabled chain leaves the drag unaccepted, which is how
// the widget refuses it. GUI thread only.
class SVFRAMEWORK_EXPORT DragDropEventHandlers : public QObject {
    Q_OBJECT

public:
    using HandlerPtr = std::shared_ptr<ADragDropEventHandler>;

    explicit DragDropEventHandlers(QWidget* parentWidget = nullptr);
    ~DragDropEventHandlers() override;

    QWidget* parentWidget() const;
    void setParentWidget(QWidget* widget);

    // Takes effect at the next drag enter; a drag already taken still reaches its handler.
    bool isDragDropDisabled() const;
    void setDragDropDisabled(bool disabled);

    // The same handler may be listed more than once; each entry is offered on its own.
    void append(const HandlerPtr& handler);
    // Before the entry at index (0 to count); out-of-range indexes are clamped to the ends.
    void insert(int index, const HandlerPtr& handler);
    // The first entry holding the same handler object; nothing when there is none.
    void remove(const HandlerPtr& handler);
    // An index outside 0 to count - 1 does nothing.
    void removeAt(int index);
    void clear();
    // Index 0 to count - 1; null outside.
    HandlerPtr at(int index) const;
    bool contains(const HandlerPtr& handler) const;
    int count() const;
    bool isEmpty() const;

    virtual void dragEnterEvent(QDragEnterEvent* event);
    virtual void dragMoveEvent(QDragMoveEvent* event);
    virtual void dropEvent(QDropEvent* event);
    virtual void dragLeaveEvent(QDragLeaveEvent* event);

private:
    // A drag in progress ends for the chain when its handler leaves the list, so that no later
    // event of it reaches a handler the chain no longer keeps alive.
    void forgetCurrentUnlessListed();

    QWidget* m_parentWidget;
    QList<HandlerPtr> m_handlers;
    ADragDropEventHandler* m_current = nullptr;
    bool m_disabled = false;
};

} // namespace orv
