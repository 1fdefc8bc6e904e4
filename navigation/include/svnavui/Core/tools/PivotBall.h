#pragma once

#include <memory>

#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/timing/IntervalTimer.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class PivotBall;
class Renderer;

// Hides its pivot ball when it expires.
class SVNAVUI_EXPORT PivotBallHideTimer : public IntervalTimer {
public:
    explicit PivotBallHideTimer(PivotBall* ball) : m_ball(ball) {}
    void OnTimer() override;

private:
    PivotBall* m_ball;
};

// The small 3D marker at the camera's pivot shown while a navigation gesture runs, with a
// text label above it ("PIVOT", "CENTER", ...). It fades out when the camera comes much
// closer than its size was computed for.
class SVNAVUI_EXPORT PivotBall {
public:
    PivotBall();
    PivotBall(const PivotBall&) = delete;
    PivotBall& operator=(const PivotBall&) = delete;
    virtual ~PivotBall();

    virtual bool Create();
    virtual bool Destroy();
    virtual void SetPosition(Vector3 position);
    virtual Vector3 GetPosition();
    virtual double GetSize();
    virtual void SetVisible(bool visible);
    virtual bool HideAfter(double seconds);
    virtual void UpdateSize(const CameraParameters& camera);
    virtual void Render();
    virtual void PlaceLabel(const CameraParameters& camera, int width, int height);
    virtual const float* UpdateOpacity(const CameraParameters& camera);

    void SetLabelString(int id);
    bool IsVisible() const { return m_ball.visible; }
    int LabelString() const { return m_labelId; }
    DynamicIcon2D* Label() const { return m_label; }
    bool IsHideTimerRunning() const { return m_hideTimer->IsRunning(); }

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    CameraOperations* GetCameraOperations() const { return m_operations; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    ResourceIcon3D& BallIcon() { return m_ball; }
    ResourceIcon3D& RingIcon() { return m_ring; }

private:
    double VisibleExtent(const CameraParameters& camera) const;

    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    ResourceIcon3D m_ball{0};
    ResourceIcon3D m_ring{1};
    int m_labelId = 42;
    DynamicIcon2D* m_label = nullptr;
    std::unique_ptr<PivotBallHideTimer> m_hideTimer;
};

} // namespace Orbitra
