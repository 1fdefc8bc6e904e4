#pragma once

#include <vector>

#include "svnavui/Core/operations/Operation.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {

class CameraOperations;
class Icon2D;
class Renderer;
class RewindShot;
class Storyboard;

// Collects the camera of every drawn frame of a walk recording with the time step of that
// frame (frames without camera movement are dropped) and draws the recording indicator.
class SVNAVUI_EXPORT WalkRecorder : public OperationObserver {
public:
    WalkRecorder() = default;
    ~WalkRecorder() override;

    void OnOperationBegin(int index, const CameraParameters& camera) override;
    void OnOperationUpdate(int index, double dt, const CameraParameters& camera) override;
    // The cursor goes back to the arrow.
    void OnOperationEnd(int index) override;

    void Render();
    // 8 (escape) discards the recording, 13 (enter) finishes it.
    bool KeyDown(int key);
    bool MouseMove(int, int) { return false; }
    bool ButtonDown(int, int) { return false; }
    bool ButtonUp(int, int) { return false; }
    bool MouseWheel(int, int, int) { return false; }

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    void SetRewindShot(RewindShot* rewind) { m_rewind = rewind; }
    void SetStoryboard(Storyboard* storyboard) { m_storyboard = storyboard; }
    void SetMessageIcons(Icon2D* first, Icon2D* second);
    void SetViewSize(int width, int height);

    const CameraParameters& StartCamera() const { return m_startCamera; }
    const std::vector<double>& TimeSteps() const { return m_timeSteps; }
    const std::vector<CameraParameters>& Cameras() const { return m_cameras; }

private:
    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    RewindShot* m_rewind = nullptr;
    Storyboard* m_storyboard = nullptr;
    Icon2D* m_firstMessage = nullptr;
    Icon2D* m_secondMessage = nullptr;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    CameraParameters m_startCamera;
    std::vector<double> m_timeSteps;
    std::vector<CameraParameters> m_cameras;
};

} // namespace Orbitra
