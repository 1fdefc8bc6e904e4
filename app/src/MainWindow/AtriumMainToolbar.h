#pragma once

#include <memory>

#include <QPointer>

#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

class AtriumView;
class QAction;

namespace orv {
class OrvLookAtTool;
}

// A button that executes one of the main window's actions through the action mediator.
class ClickActionButton : public orv::ButtonGizmo {
public:
    ClickActionButton(orv::VeskGraphicsContext* gc, float width, float height,
                      const std::shared_ptr<orv::IImage>& icon, float minOpacity, QAction* action,
                      AtriumView* view);
    void OnClick(const orv::MouseEvent& e) override;
    QAction* Action() const { return m_action; }

private:
    QPointer<QAction> m_action;
    AtriumView* m_view;
};

// Executes its action when clicked but never becomes the active item of its group.
class FlythreadButton : public ClickActionButton {
public:
    using ClickActionButton::ClickActionButton;
    bool IsToggle() override { return false; }
};

// Executes one action when it becomes the active item and another when it stops being it.
class ToggleActionButton : public orv::ButtonGizmo {
public:
    ToggleActionButton(orv::VeskGraphicsContext* gc, float width, float height,
                       const std::shared_ptr<orv::IImage>& icon, float minOpacity,
                       QAction* onAction, QAction* offAction, AtriumView* view);
    void Activate(bool on) override;

private:
    QPointer<QAction> m_onAction;
    QPointer<QAction> m_offAction;
    AtriumView* m_view;
};

// Puts the view's look-at tool on its tool stack while active and takes it off again.
class OrbitraToolButton : public orv::ButtonGizmo {
public:
    OrbitraToolButton(orv::VeskGraphicsContext* gc, float width, float height,
                      const std::shared_ptr<orv::IImage>& icon, float minOpacity, AtriumView* view);
    ~OrbitraToolButton() override;
    void Activate(bool on) override;
    orv::OrvLookAtTool* Tool() const { return m_tool.get(); }

private:
    AtriumView* m_view;
    std::shared_ptr<orv::OrvLookAtTool> m_tool;
};

// The view's column of exploring and selecting buttons: the selection flyout, draw mode, the
// look-at tool and the camera-animation panel. It can be dragged by its grip; its position is
// kept in the user settings ("MainToolstripX", "MainToolstripY").
class AtriumMainToolbar : public orv::ButtonGroupGizmo {
public:
    explicit AtriumMainToolbar(AtriumView* view);
    ~AtriumMainToolbar() override;

    // The view entered (true) or left (false) draw mode.
    void SyncDrawMode(bool on);

    // The selection flyout of button 0.
    orv::ButtonGroupGizmo* SelectionFlyout() const;

private:
    AtriumView* m_view;
};
