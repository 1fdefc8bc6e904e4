/*
 * Builds Qt mouse and key events and passes them straight to a tool's handlers, with no widget or
 * event loop between. Gesture chains the mouse builders into one sequence, while Key sends a
 * single press or release and expects the tool to consume it.
 */
#pragma once

// Mouse and key input handed to a view tool directly, as the view's routing hands it on.

#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>

#include <gtest/gtest.h>

#include "svframework/Tools/NavToolBase.h"

namespace fwtest {

inline QMouseEvent Press(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return QMouseEvent(QEvent::MouseButtonPress, p, b, b, m);
}
inline QMouseEvent Move(QPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // No button causes a move, so the held ones show only in buttons().
    return QMouseEvent(QEvent::MouseMove, p, Qt::NoButton, held, m);
}
inline QMouseEvent Release(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // buttons() is the state after the event, so the released button is already gone from it.
    return QMouseEvent(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
}
inline QMouseEvent DoubleClick(QPoint p, Qt::MouseButton b,
                               Qt::KeyboardModifiers m = Qt::NoModifier) {
    return QMouseEvent(QEvent::MouseButtonDblClick, p, b, b, m);
}

// A press, moves through the offsets (from the press point) and a release where it began.
inline void Gesture(orv::NavToolBase& tool, QPoint at, Qt::MouseButton b,
                    std::vector<QPoint> path = {}, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent press = Press(at, b, m);
    tool.OnMouseButtonDown(&press);
    for (const QPoint& offset : path) {
        // Offsets don't add up: from (10,10), the path {(5,0), (8,0)} moves to (15,10), then
        // (18,10).
        QMouseEvent move = Move(at + offset, b, m);
        tool.OnMousePosition(&move);
    }
    QMouseEvent release = Release(at, b, m);
    tool.OnMouseButtonUp(&release);
}

inline void Click(orv::NavToolBase& tool, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Gesture(tool, at, Qt::LeftButton, {}, m);
}

inline void Key(orv::NavToolBase& tool, bool down, int key,
                Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, m);
    if (down)
        EXPECT_TRUE(tool.OnKeyDown(&event)) << key;
    else
        EXPECT_TRUE(tool.OnKeyUp(&event)) << key;
}

} // namespace fwtest
