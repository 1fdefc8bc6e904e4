#pragma once

#include <memory>
#include <vector>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/EventHandlers.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace orv {

class AGizmo2D;
class LabelGizmo;
class VeskView;

// The on-canvas toolbars of one 3D view and its single hint label: the first handler of the
// view's input. Mouse presses, moves, releases and double clicks, and key releases, are offered
// to the toolbar gizmos in list order until one consumes them; the wheel and key presses never
// reach them. Once per animation step every gizmo updates itself, finished ones are hidden and
// deleted, and the hint label goes after 3 seconds.
//
// Gizmos are not owned while listed: one leaves the list through RemoveGizmo (its caller keeps
// it) or by finishing in an animation step, which deletes it.
class SVFRAMEWORK_EXPORT CanvasToolbars : public IMouseEventHandler, public IKeyEventHandler {
public:
    // The view gives the graphics context of the hint label; it may be null (no context).
    explicit CanvasToolbars(VeskView* view);
    ~CanvasToolbars() override;
    CanvasToolbars(const CanvasToolbars&) = delete;
    CanvasToolbars& operator=(const CanvasToolbars&) = delete;

    // Each answers whether a gizmo consumed the event.
    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnMouseWheel(QWheelEvent* event) override;

    // The step reads the process clock's last known time; the argument is not used.
    virtual void animate(double dt);
    // Appends (no duplicate test) and shows the gizmo.
    virtual void AddGizmo(AGizmo2D* gizmo);
    // Removes the last entry of the gizmo and hides it, also when it was not listed; the gizmo
    // is not deleted.
    virtual void RemoveGizmo(AGizmo2D* gizmo);

    bool OnKeyDown(QKeyEvent* event) override;
    // Offers the Qt key code to the gizmos' key tests.
    bool OnKeyUp(QKeyEvent* event) override;

    // Replaces the hint label by one with the text, its bottom-left corner at (x, y).
    void ShowTooltip(int x, int y, const wchar_t* text);
    void HideTooltip();

    // The view sets (-1, -1) when the cursor leaves it.
    void SetCursorPosition(float x, float y);
    float CursorX() const;
    float CursorY() const;
    const std::vector<AGizmo2D*>& Gizmos() const;
    LabelGizmo* HintLabel() const;
    // Seconds of the process clock at the last animation step that had gizmos.
    double CurrentTime() const;

private:
    void StoreCursor(QMouseEvent* event);
    template <class Offer> bool OfferMouse(QMouseEvent* event, Offer offer);

    std::vector<AGizmo2D*> m_gizmos;
    VeskView* m_view;
    std::unique_ptr<LabelGizmo> m_hintLabel;
    double m_hintShownAt = 0.0;
    float m_cursorX = 0.0f;
    float m_cursorY = 0.0f;
    double m_currentTime = 0.0;
};

} // namespace orv
