#pragma once

#include <memory>

#include <QObject>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/EventHandlers.h"

namespace orv {

class IView;

// The base of every interaction tool of a view. A tool is suspended until it is attached to a
// view; the handlers of the base take nothing. Whoever creates a tool deletes it.
class SVFRAMEWORK_EXPORT Tool : public QObject,
                                public IMouseEventHandler,
                                public IKeyEventHandler,
                                public ITabletEventHandler,
                                public IViewEventHandler,
                                public I3DEventHandler {
    Q_OBJECT
public:
    explicit Tool(QObject* parent = nullptr);
    ~Tool() override;

    // False for null. Another view than the current one detaches first and resumes the tool.
    virtual bool attachView(IView* view);
    virtual void detachView();
    virtual IView* view() const;
    virtual bool suspended() const;
    // Overrides call the base, which keeps the flag.
    virtual void setSuspended(bool suspended);
    virtual Qt::MouseButton beginDragButton() const;
    virtual void setBeginDragButton(Qt::MouseButton button);
    virtual Qt::KeyboardModifiers beginDragModifiers() const;
    virtual void setBeginDragModifiers(Qt::KeyboardModifiers modifiers);
    // One animation step of dt seconds, from the view's frame loop.
    virtual void animate(double dt);
    // A one-shot tool leaves the stack when it emits actionFinished or actionCanceled.
    virtual bool isOneShot();

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnMouseWheel(QWheelEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;
    bool OnKeyUp(QKeyEvent* event) override;
    bool OnTabletEvent(QTabletEvent* event) override;
    void OnViewHasFocus() override;
    void OnViewLostFocus() override;
    void OnViewShown() override;
    void OnViewHidden() override;
    void OnViewCursorEnter() override;
    void OnViewCursorLeave() override;
    bool OnMove3D(float values[6]) override;

signals:
    void actionFinished(Tool* tool);
    void actionCanceled(Tool* tool);
    void viewDetached(Tool* tool);

protected:
    // Overrides call the base, which keeps the view.
    virtual void setView(IView* view);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
