#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// Rolls the camera about its view direction, turning eye and centre about the pivot.
class SVNAVUI_EXPORT RollOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

    const Vector3& StartUp() const { return m_start.up; }
    double RollAngle() const { return m_angle; }

private:
    CameraParameters m_start;
    double m_angle = 0.0;
};

} // namespace Orbitra
