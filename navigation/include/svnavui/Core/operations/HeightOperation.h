#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// Raises and lowers the eye along the up vector between limits taken from the scene
// bounds (widened to include the start eye). Moving the pointer down lowers the eye.
class SVNAVUI_EXPORT HeightOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

    // Where the camera's eye lies between the limits, 0..1.
    double HeightFraction(const CameraParameters& camera) const;
    double Lower() const { return m_lower; }
    double Upper() const { return m_upper; }

private:
    double Step(int dy);

    CameraParameters m_start;
    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_accumulated = 0.0;
    bool m_atUpper = false;
    bool m_atLower = false;
};

} // namespace Orbitra
