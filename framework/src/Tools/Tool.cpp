/*
 * Base of the interactive tools, holding the view, the suspended flag and the button and modifiers
 * that begin a drag. Attaching detaches from any former view, stores the new one and resumes the
 * tool; detaching suspends it and drops the view. The input handlers do nothing and return false,
 * so a subclass overrides just those it needs.
 */
#include "svframework/Tools/Tool.h"

namespace orv {

struct Tool::Private {
    // A tool starts out suspended and is resumed by its first attachView.
    bool suspended = true;
    IView* view = nullptr;
    Qt::MouseButton beginDragButton = Qt::LeftButton;
    Qt::KeyboardModifiers beginDragModifiers = Qt::NoModifier;
};

Tool::Tool(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

Tool::~Tool() = default;

bool Tool::attachView(IView* newView) {
    if (!newView)
        return false;
    // Attaching the same view again changes nothing and does not resume a suspended tool.
    if (newView != view()) {
        detachView();
        setView(newView);
        setSuspended(false);
    }
    return true;
}

void Tool::detachView() {
    if (!view())
        return;
    // Suspended while the view is still set, so overrides can use it; viewDetached follows when
    // view() is already null.
    setSuspended(true);
    setView(nullptr);
    emit viewDetached(this);
}

IView* Tool::view() const {
    return d->view;
}

bool Tool::suspended() const {
    return d->suspended;
}

void Tool::setSuspended(bool suspended) {
    d->suspended = suspended;
}

Qt::MouseButton Tool::beginDragButton() const {
    return d->beginDragButton;
}

void Tool::setBeginDragButton(Qt::MouseButton button) {
    d->beginDragButton = button;
}

Qt::KeyboardModifiers Tool::beginDragModifiers() const {
    return d->beginDragModifiers;
}

void Tool::setBeginDragModifiers(Qt::KeyboardModifiers modifiers) {
    d->beginDragModifiers = modifiers;
}

void Tool::animate(double) {}

bool Tool::isOneShot() {
    return false;
}

void Tool::setView(IView* view) {
    d->view = view;
}

bool Tool::OnMouseButtonDown(QMouseEvent*) {
    return false;
}
bool Tool::OnMouseButtonDoubleClick(QMouseEvent*) {
    return false;
}
bool Tool::OnMousePosition(QMouseEvent*) {
    return false;
}
bool Tool::OnMouseButtonUp(QMouseEvent*) {
    return false;
}
bool Tool::OnMouseWheel(QWheelEvent*) {
    return false;
}
bool Tool::OnKeyDown(QKeyEvent*) {
    return false;
}
bool Tool::OnKeyUp(QKeyEvent*) {
    return false;
}
bool Tool::OnTabletEvent(QTabletEvent*) {
    return false;
}
void Tool::OnViewHasFocus() {}
void Tool::OnViewLostFocus() {}
void Tool::OnViewShown() {}
void Tool::OnViewHidden() {}
void Tool::OnViewCursorEnter() {}
void Tool::OnViewCursorLeave() {}
bool Tool::OnMove3D(float[6]) {
    return false;
}

} // namespace orv
