#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// Turns the view direction about the eye: pitch about the camera's right, yaw about the
// scene up while the scene is kept upright (else about the camera's up).
class SVNAVUI_EXPORT LookOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

    const CameraParameters& StartCamera() const { return m_start; }

    // Turns the camera's up towards the scene up, keeping it perpendicular to the view.
    static void Straighten(CameraParameters& camera, const Vector3& sceneUp);

private:
    CameraParameters m_start;
    CameraParameters m_working;
};

} // namespace Orbitra
