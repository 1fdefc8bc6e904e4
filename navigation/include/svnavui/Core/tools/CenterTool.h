#pragma once

#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

// Sets the pivot by clicking or dragging on the model, then centres the view on it.
class SVNAVUI_EXPORT CenterTool : public Tool {
public:
    explicit CenterTool(int labelId);
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    void Render() override;
    void AcquireResources() override;
    void ReleaseResources() override;
    virtual void CenterAt(int x, int y);

private:
    bool m_hit = false;
    Vector3 m_savedPivot;
    int m_labelId;
    DynamicIcon2D* m_hint = nullptr;
};

} // namespace Orbitra
