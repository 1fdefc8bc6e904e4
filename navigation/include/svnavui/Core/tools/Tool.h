#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class PivotBall;
class Renderer;
class RewindShot;

// A mouse tool: receives the pointer, wheel and key events the view manager routes to it,
// drives operations or shots through the camera operations and, once per frame, places
// its labels and sets its cursor. Key codes: 0 shift, 1 control (view manager codes).
class SVNAVUI_EXPORT Tool {
public:
    Tool() = default;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;
    virtual ~Tool();

    virtual void SetCameraOperations(CameraOperations* operations);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetRewindHistory(RewindShot* history);
    virtual void Render();
    virtual bool MouseMove(int x, int y);
    virtual bool MouseWheel(int x, int y, int delta);
    virtual bool ButtonDown(int x, int y);
    virtual bool ButtonUp(int x, int y);
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    virtual void AcquireResources();
    virtual void ReleaseResources();

    bool IsActive() const { return m_active; }
    bool IsDragging() const { return m_buttonDown && m_dragged; }
    bool WantsCursorWrap() const { return m_wrapCursor && m_active; }
    void SetWrapCursor(bool wrap) { m_wrapCursor = wrap; }
    void SetPivotBall(PivotBall* ball) { m_pivotBall = ball; }
    void SetDragThreshold(int pixels) { m_dragThreshold = pixels; }
    int DragThreshold() const { return m_dragThreshold; }
    CursorID Cursor() const { return m_cursor; }
    bool IsShiftDown() const { return m_shiftDown; }
    bool IsControlDown() const { return m_controlDown; }
    DynamicIcon2D* CursorLabel() const { return m_cursorLabel; }
    // The label beside the cursor; its owner (who acquired it) sets and clears it.
    void SetCursorLabel(DynamicIcon2D* label) { m_cursorLabel = label; }
    DynamicIcon2D* ToolLabel() const { return m_toolLabel; }
    // The label drawn at the bottom of the view while the tool works; the wheel's regions
    // choose it by their settings.
    void SetToolLabel(DynamicIcon2D* label) { m_toolLabel = label; }
    // A shot the tool started at its release is still running.
    bool IsHandled() const { return m_handled; }

protected:
    // Helpers of the concrete tools.
    int ViewWidth() const;
    int ViewHeight() const;
    // The scene point under pixel (x, y) of the current camera; without a hit, the end of
    // the pick ray. Returns whether the renderer hit the scene.
    bool Pick(int x, int y, Vector3& point);
    // A rewind capture around the gesture, with the application's current camera.
    void BeginCapture();
    void EndCapture();
    CameraParameters QueryCamera() const;

    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    RewindShot* m_rewind = nullptr;
    CursorID m_cursor = kNoCursor;
    bool m_wrapCursor = true;
    DynamicIcon2D* m_cursorLabel = nullptr;
    DynamicIcon2D* m_toolLabel = nullptr;
    PivotBall* m_pivotBall = nullptr;
    int m_pointerX = -1, m_pointerY = -1;
    int m_pressX = 0, m_pressY = 0;
    bool m_buttonDown = false;
    bool m_dragged = false;
    int m_dragThreshold = 0;
    bool m_shiftDown = false;
    bool m_controlDown = false;
    bool m_active = false;
    bool m_handled = false;
    bool m_renderOnlyWhileActive = true;
    Vector2 m_toolLabelOffset;
};

} // namespace Orbitra
