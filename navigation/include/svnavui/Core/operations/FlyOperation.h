#pragma once

#include "svnavui/Core/operations/Operation.h"
#include "svnavui/Core/runtime/ResourceIds.h"

namespace Orbitra {

// Walks or flies with a speed set by how far the pointer is from where the drag began;
// within the dead zone around that point nothing moves. The host warps the cursor around
// the view edges; the wrap offsets keep the walk continuous when it comes back.
class SVNAVUI_EXPORT FlyOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

    virtual bool IsForward() const;
    virtual bool IsBackward() const;
    virtual bool IsRight() const;
    virtual bool IsLeft() const;
    // One fast flag serves every fly operation of the process.
    virtual bool GetFast() const;
    virtual void SetFast(bool fast);

    bool IsInDeadZone() const { return m_inDeadZone; }
    // The direction cursor for the pointer's position.
    CursorID DirectionCursor() const;

private:
    bool PointerInDeadZone() const;
    void SetWrapping(bool on);
    int Width() const;
    int Height() const;
    int WrappedX() const { return m_currentX - m_wrapX; }
    int WrappedY() const { return m_currentY - m_wrapY; }

    CameraParameters m_start;
    int m_wrapX = 0;
    int m_wrapY = 0;
    bool m_inDeadZone = true;
};

} // namespace Orbitra
