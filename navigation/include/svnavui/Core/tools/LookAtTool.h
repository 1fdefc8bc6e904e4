#pragma once

#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

// A click on a surface flies the camera to look at it from along its normal.
class SVNAVUI_EXPORT LookAtTool : public Tool {
public:
    LookAtTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    bool KeyDown(int key) override;
    void Render() override;

    virtual void EnableHighlight() { m_highlight = true; }
    virtual void DisableHighlight() { m_highlight = false; }
    virtual void SetAvoidGeometry() { m_avoidGeometry = true; }
    virtual void ClearAvoidGeometry() { m_avoidGeometry = false; }
    virtual void EnableFaceCamera() { m_faceCamera = true; }
    virtual void DisableFaceCamera() { m_faceCamera = false; }

private:
    bool m_highlight = true;
    bool m_avoidGeometry = false;
    bool m_faceCamera = true;
};

} // namespace Orbitra
