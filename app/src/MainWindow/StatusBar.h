#pragma once

#include <memory>

#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

class AtriumView;

// The view's status line on its canvas: the model coordinates under the mouse cursor in the
// lower-left corner and, on request, the smoothed frame rate in the lower-right corner. It
// updates itself every animation tick of the view while it is shown.
class StatusBar : public orv::CanvasGizmo {
public:
    explicit StatusBar(AtriumView* view);
    ~StatusBar() override;

    // Attaches or detaches the labels; the frame-rate label only while the rate is shown.
    void SetShown(bool shown);
    bool IsShown() const { return m_shown; }
    // Switches the frame-rate label, also while the bar itself is hidden.
    void ToggleFps();
    bool IsFpsShown() const { return m_fpsShown; }

    // Always true: the bar stays on the canvas.
    bool Update(float mouseX, float mouseY, double time) override;

    orv::LabelGizmo* CoordinateLabel() const { return m_coordinates.get(); }
    orv::LabelGizmo* FpsLabel() const { return m_fps.get(); }
    float SmoothedFps() const { return m_smoothedFps; }

protected:
    // The view's frame rate, 0 while it is hidden.
    virtual double FrameRate() const;

private:
    void CreateLabels();
    // Attaches or detaches the frame-rate label, each only once.
    void AttachFps(bool attached);

    AtriumView* m_view;
    std::unique_ptr<orv::LabelGizmo> m_coordinates;
    std::unique_ptr<orv::LabelGizmo> m_fps;
    float m_textSize = 14.0f;
    float m_smoothedFps = 0.0f;
    bool m_shown = true;
    bool m_fpsShown = false;
    bool m_fpsAttached = false;
};
