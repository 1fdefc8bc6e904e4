#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// Moves eye and centre by the pointer travel scaled to the visible extent at the pivot,
// so that the scene point at the pivot follows the pointer.
class SVNAVUI_EXPORT PanOperation : public Operation {
public:
    void Update(double dt, CameraParameters& camera) override;
};

} // namespace Orbitra
