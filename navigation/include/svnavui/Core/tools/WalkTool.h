#pragma once

#include "svnavui/Core/timing/Stopwatch.h"
#include "svnavui/Core/tools/Tool.h"

namespace Orbitra {

class FlyOperation;

// Walks through the model: the pointer's offset from a fixed start point low in the view
// sets the speed and the turn. Only a perspective camera walks.
class SVNAVUI_EXPORT WalkTool : public Tool {
public:
    WalkTool();
    bool ButtonDown(int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool ButtonUp(int x, int y) override;
    bool KeyDown(int key) override;
    bool KeyUp(int key) override;
    void Render() override;

    // Seconds after which a long walk is cut into rewind entries; below 1, never.
    void SetCaptureInterval(double seconds) { m_captureInterval = seconds; }
    bool IsWalking() const { return m_walking; }
    // The walk hint, the warning shown for a camera that cannot walk, and the height hint.
    void SetHints(DynamicIcon2D* walk, DynamicIcon2D* warning, DynamicIcon2D* height) {
        m_walkHint = walk;
        m_warningLabel = warning;
        m_heightHint = height;
    }

protected:
    FlyOperation* Fly() const;

    bool m_walking = false;
    DynamicIcon2D* m_walkHint = nullptr;
    DynamicIcon2D* m_warningLabel = nullptr;
    DynamicIcon2D* m_heightHint = nullptr;
    double m_captureInterval = 0.0;
    Stopwatch m_stopwatch;
};

} // namespace Orbitra
