#pragma once

#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

// Drags the scene point under the cursor along with the pointer.
class SVNAVUI_EXPORT PanTool : public Tool {
public:
    PanTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;

private:
    Vector3 m_savedPivot;
};

} // namespace Orbitra
