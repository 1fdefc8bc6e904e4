#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class PivotBall;
class Renderer;
class RewindShot;

// Turns the samples and buttons of a six-axis 3D mouse, handed in by its host, into camera
// motion. The view manager attaches it, pauses it while a mouse button is down and draws its
// head-up message after the other overlays.
class SVNAVUI_EXPORT Cam3DController {
public:
    Cam3DController() = default;
    Cam3DController(const Cam3DController&) = delete;
    Cam3DController& operator=(const Cam3DController&) = delete;
    virtual ~Cam3DController();

    virtual void SetPivotBall(PivotBall* ball) { m_pivotBall = ball; }
    virtual PivotBall* GetPivotBall() { return m_pivotBall; }
    virtual void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    virtual Renderer* GetRenderer() { return m_renderer; }
    // False without a renderer; takes the walk and fly warning texts.
    virtual bool Initialize();
    // False without a renderer; gives the warning texts back.
    virtual bool Shutdown();
    // Draws the head-up message, when one is shown, centred at the bottom of the view.
    virtual bool Render();
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool IsEnabled() const { return m_enabled; }

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    void SetRewindHistory(RewindShot* history) { m_rewind = history; }
    CameraOperations* GetCameraOperations() const { return m_operations; }
    RewindShot* GetRewindHistory() const { return m_rewind; }

protected:
    CameraOperations* m_operations = nullptr;
    RewindShot* m_rewind = nullptr;
    PivotBall* m_pivotBall = nullptr;
    Renderer* m_renderer = nullptr;
    bool m_enabled = true;
    DynamicIcon2D* m_walkWarning = nullptr;
    DynamicIcon2D* m_flyWarning = nullptr;
    DynamicIcon2D* m_hud = nullptr;
};

} // namespace Orbitra
