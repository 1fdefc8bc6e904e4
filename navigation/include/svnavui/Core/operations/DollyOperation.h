#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// Moves eye and centre along the view direction.
class SVNAVUI_EXPORT DollyOperation : public Operation {
public:
    void Update(double dt, CameraParameters& camera) override;
};

} // namespace Orbitra
