/*
 * Passes the drag and drop events of one widget along an ordered chain of handlers. The enter
 * event is offered from the front, and the first handler that answers true becomes the current
 * one; move, drop and leave then go to that handler alone. The current handler is a raw pointer
 * into the shared entries of the chain, so each way of removing entries also has to reset it. It
 * stays set after a drop or leave, until the next enter event.
 */
#include "svframework/DragDropEventHandlers.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "svframework/ADragDropEventHandler.h"

namespace orv {

DragDropEventHandlers::DragDropEventHandlers(QWidget* parentWidget)
    : QObject(nullptr), m_parentWidget(parentWidget) {}

DragDropEventHandlers::~DragDropEventHandlers() {
    clear();
}

QWidget* DragDropEventHandlers::parentWidget() const {
    return m_parentWidget;
}

void DragDropEventHandlers::setParentWidget(QWidget* widget) {
    m_parentWidget = widget;
}

bool DragDropEventHandlers::isDragDropDisabled() const {
    return m_disabled;
}

// The flag is read only when a drag enters: a drag that a handler has already taken still gets its
// moves and its drop.
void DragDropEventHandlers::setDragDropDisabled(bool disabled) {
    m_disabled = disabled;
}

void DragDropEventHandlers::append(const HandlerPtr& handler) {
    m_handlers.append(handler);
}

void DragDropEventHandlers::insert(int index, const HandlerPtr& handler) {
    // Out of range positions go to the nearest end: with two entries, -3 inserts at 0 and 99
    // inserts at 2, which appends.
    m_handlers.insert(std::clamp(index, 0, m_handlers.size()), handler);
}

// Handlers are compared by address and only the first match goes, so a handler listed twice stays
// in the chain once.
void DragDropEventHandlers::remove(const HandlerPtr& handler) {
    for (int i = 0; i < m_handlers.size(); ++i) {
        if (m_handlers.at(i).get() == handler.get()) {
            removeAt(i);
            return;
        }
    }
}

void DragDropEventHandlers::removeAt(int index) {
    if (index < 0 || index >= m_handlers.size())
        return;
    // The entry may hold the last share of the handler: it is released only after the chain
    // stopped pointing at it.
    const HandlerPtr removed = m_handlers.takeAt(index);
    forgetCurrentUnlessListed();
}

void DragDropEventHandlers::clear() {
    // The entries move to a local list and are released on return, when the chain is already empty
    // and has no current handler. A handler whose destructor reaches back into this object then
    // finds it consistent.
    const QList<HandlerPtr> removed = std::move(m_handlers);
    m_handlers.clear();
    m_current = nullptr;
}

DragDropEventHandlers::HandlerPtr DragDropEventHandlers::at(int index) const {
    return index >= 0 && index < m_handlers.size() ? m_handlers.at(index) : HandlerPtr();
}

bool DragDropEventHandlers::contains(const HandlerPtr& handler) const {
    return std::any_of(m_handlers.cbegin(), m_handlers.cend(),
                       [&](const HandlerPtr& entry) { return entry.get() == handler.get(); });
}

int DragDropEventHandlers::count() const {
    return m_handlers.size();
}

bool DragDropEventHandlers::isEmpty() const {
    return m_handlers.isEmpty();
}

void DragDropEventHandlers::dragEnterEvent(QDragEnterEvent* event) {
    m_current = nullptr;
    if (m_disabled)
        return;
    // A handler may change the chain while it is asked: the count is read at every step, and
    // the entry is held for the call.
    for (int i = 0; i < m_handlers.size(); ++i) {
        const HandlerPtr handler = m_handlers.at(i);
        if (handler && handler->dragEnterEvent(m_parentWidget, event)) {
            m_current = handler.get();
            // The handler may have taken itself out of the chain while it was asked. The local
            // share ends with this step, so keeping the pointer could leave it dangling; the event
            // is then not accepted, and no later handler is asked.
            forgetCurrentUnlessListed();
            if (m_current)
                event->accept();
            return;
        }
    }
}

void DragDropEventHandlers::dragMoveEvent(QDragMoveEvent* event) {
    if (m_current)
        m_current->dragMoveEvent(m_parentWidget, event);
}

void DragDropEventHandlers::dropEvent(QDropEvent* event) {
    if (m_current)
        m_current->dropEvent(m_parentWidget, event);
}

void DragDropEventHandlers::dragLeaveEvent(QDragLeaveEvent* event) {
    if (m_current)
        m_current->dragLeaveEvent(m_parentWidget, event);
}

void DragDropEventHandlers::forgetCurrentUnlessListed() {
    if (!m_current)
        return;
    const bool listed =
        std::any_of(m_handlers.cbegin(), m_handlers.cend(),
                    [this](const HandlerPtr& entry) { return entry.get() == m_current; });
    if (!listed)
        m_current = nullptr;
}

} // namespace orv
