#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// A joystick: eye, centre and pivot move with a speed that follows the pointer's offset
// from where the operation began.
class SVNAVUI_EXPORT SlideOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

private:
    CameraParameters m_start;
};

} // namespace Orbitra
