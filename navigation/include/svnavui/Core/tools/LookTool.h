#pragma once

#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

// Looks around from the eye while the button is held.
class SVNAVUI_EXPORT LookTool : public Tool {
public:
    LookTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;

    void SetInvert(bool invert) { m_invert = invert; }
    void SetUpright(bool upright) { m_upright = upright; }

private:
    bool m_invert = false;
    bool m_savedInvert = false;
    bool m_upright = true;
    bool m_savedUprightConstraint = true;
};

// Looks with the pointer and slides with the arrow keys (3 up, 4 down, 5 right, 6 left).
class SVNAVUI_EXPORT LookMoveTool : public LookTool {
public:
    bool ButtonDown(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    bool KeyDown(int key) override;
    bool KeyUp(int key) override;

    void SetArrowSpeed(double speed) { m_arrowSpeed = speed; }

private:
    bool SetKey(int key, bool down);

    double m_arrowSpeed = 1.0;
    bool m_right = false;
    bool m_left = false;
    bool m_up = false;
    bool m_down = false;
};

} // namespace Orbitra
