#pragma once

#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

// Orbits about the pivot, brought into view first. The turntable option turns only about
// the scene's up axis.
class SVNAVUI_EXPORT OrbitTool : public Tool {
public:
    OrbitTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;

    void SetUpright(bool upright) { m_upright = upright; }
    void SetTurntable(bool turntable) { m_turntable = turntable; }
    bool IsTurntable() const { return m_turntable; }

private:
    bool m_upright = true;
    bool m_turntable = false;
    bool m_savedKeepUpright = true;
    bool m_savedUprightConstraint = true;
};

} // namespace Orbitra
