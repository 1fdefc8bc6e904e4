#pragma once

#include <memory>

#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/timing/Stopwatch.h"
#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

// Zooms about the point under the cursor while dragging; a click zooms in by a third (out
// by half with Shift) in a short shot.
class SVNAVUI_EXPORT ZoomTool : public Tool {
public:
    ZoomTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    void Render() override;
    virtual bool BeginZoom(int x, int y);
    virtual bool MoveZoom(int x, int y);
    virtual bool EndZoom();

    void SetClickZoom(bool on) { m_clickZoom = on; }
    void SetLimitToScene(bool on) { m_limitToScene = on; }
    void SetKeepPivot(bool on) { m_keepPivot = on; }
    bool ClickZoom() const { return m_clickZoom; }
    // The messages shown when zooming in or out reaches its limit; null for none.
    void SetLimitLabels(DynamicIcon2D* zoomIn, DynamicIcon2D* zoomOut) {
        m_zoomInLimitLabel = zoomIn;
        m_zoomOutLimitLabel = zoomOut;
    }
    int PressX() const { return m_pressX; }
    int PressY() const { return m_pressY; }

protected:
    bool m_clickZoom = true;
    bool m_limitToScene = false;
    bool m_keepPivot = false;
    DynamicIcon2D* m_zoomOutLimitLabel = nullptr;
    DynamicIcon2D* m_zoomInLimitLabel = nullptr;
    ApplicationParameters m_saved;
};

// Drags a rectangle and zooms so that it fills the view; Control draws it centred on the
// press point with the view's aspect.
class SVNAVUI_EXPORT RectZoomTool : public ZoomTool {
public:
    RectZoomTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    bool KeyDown(int key) override;
    bool KeyUp(int key) override;
    void Render() override;

    int Mode() const { return m_mode; }
    // Corners (x, y, z per corner) of the rectangle drawn.
    const float* InnerCorners() const { return m_inner; }
    const float* OuterCorners() const { return m_outer; }

private:
    void UpdateRectangle(int x, int y);
    void Clamp(int& x, int& y) const;

    int m_pressPointX = 0;
    int m_pressPointY = 0;
    int m_mode = 1; // 1 corner to corner, 0 centred
    float m_inner[12] = {};
    float m_outer[12] = {};
    float m_cross[12] = {};
    double m_left = 0, m_right = 0, m_bottom = 0, m_top = 0;
};

// The mouse wheel as a zoom drag: one notch (120 units) is 4 pixels of zoom travel, and
// the gesture ends half a second after the last notch.
class SVNAVUI_EXPORT MouseWheelZoomTool : public ZoomTool {
public:
    MouseWheelZoomTool();
    bool MouseWheel(int x, int y, int delta) override;
    bool MouseMove(int x, int y) override;
    bool ButtonDown(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    void Render() override;
    bool EndZoom() override;

private:
    int m_anchorX = 0;
    int m_anchorY = 0;
    int m_delta = 0;
    Stopwatch m_stopwatch;
};

} // namespace Orbitra
