#pragma once

#include <QPointer>

#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

class AtriumView;
class QAction;

// The full-screen strip: one "Exit Full Screen" button at the top of the view, which executes
// the main window's full-screen action. It reacts only while the mouse is within the top 80
// pixels of the view.
class WindowedToggleGizmo : public orv::ButtonGroupGizmo {
public:
    explicit WindowedToggleGizmo(AtriumView* view);
    ~WindowedToggleGizmo() override;

    // The height of the band at the top of the view in which the strip reacts.
    static constexpr float kActiveBand = 80.0f;

private:
    // The strip's button: executes the full-screen action.
    class ClickActionButton : public orv::ButtonGizmo {
    public:
        ClickActionButton(orv::VeskGraphicsContext* gc, const std::shared_ptr<orv::IImage>& icon,
                          QAction* action);
        void OnClick(const orv::MouseEvent& e) override;

    private:
        QPointer<QAction> m_action;
    };

    AtriumView* m_view;
};
