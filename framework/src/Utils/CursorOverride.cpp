/*
 * Shows an override cursor for the lifetime of an object; Qt stacks these cursors, so nested
 * objects must end in reverse order.
 */
#include "svframework/Utils/CursorOverride.h"

#include <QApplication>

namespace orv {

CursorOverride::CursorOverride(const QCursor& cursor) {
    QApplication::setOverrideCursor(cursor);
}

CursorOverride::~CursorOverride() {
    QApplication::restoreOverrideCursor();
}

BusyCursor::BusyCursor() : CursorOverride(QCursor(Qt::BusyCursor)) {}

WaitCursor::WaitCursor() : CursorOverride(QCursor(Qt::WaitCursor)) {}

} // namespace orv
