#pragma once

#include "svframework/SvFrameworkExport.h"

class QKeyEvent;
class QMouseEvent;
class QTabletEvent;
class QWheelEvent;

namespace orv {

// The input a view routes to its handlers (canvas toolbars, tool manager, tools). Every
// operation that answers returns true when it consumed the event, which ends the view's chain.

class SVFRAMEWORK_EXPORT IMouseEventHandler {
public:
    virtual ~IMouseEventHandler();
    virtual bool OnMouseButtonDown(QMouseEvent* event) = 0;
    virtual bool OnMouseButtonDoubleClick(QMouseEvent* event) = 0;
    virtual bool OnMousePosition(QMouseEvent* event) = 0;
    virtual bool OnMouseButtonUp(QMouseEvent* event) = 0;
    virtual bool OnMouseWheel(QWheelEvent* event) = 0;
};

class SVFRAMEWORK_EXPORT IKeyEventHandler {
public:
    virtual ~IKeyEventHandler();
    virtual bool OnKeyDown(QKeyEvent* event) = 0;
    virtual bool OnKeyUp(QKeyEvent* event) = 0;
};

class SVFRAMEWORK_EXPORT ITabletEventHandler {
public:
    virtual ~ITabletEventHandler();
    virtual bool OnTabletEvent(QTabletEvent* event) = 0;
};

// What happens to the view's window; nothing to consume.
class SVFRAMEWORK_EXPORT IViewEventHandler {
public:
    virtual ~IViewEventHandler();
    virtual void OnViewHasFocus() = 0;
    virtual void OnViewLostFocus() = 0;
    virtual void OnViewShown() = 0;
    virtual void OnViewHidden() = 0;
    virtual void OnViewCursorEnter() = 0;
    virtual void OnViewCursorLeave() = 0;
};

// The six axes of a 3D mouse.
class SVFRAMEWORK_EXPORT I3DEventHandler {
public:
    virtual ~I3DEventHandler();
    virtual bool OnMove3D(float values[6]) = 0;
};

} // namespace orv
