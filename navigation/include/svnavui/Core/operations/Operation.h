#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;

// One interactive camera operation (pan, orbit, look, ...), alive from a button press to
// its release. The camera operations create it by index, feed it pointer positions,
// modifier keys and six-axis input and step it once per tick.
class SVNAVUI_EXPORT Operation {
public:
    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation();

    // Sets current, start and previous point and stores the camera operations.
    virtual void Begin(int x, int y, CameraOperations* operations);
    // Advances by dt seconds and changes the camera in place.
    virtual void Update(double dt, CameraParameters& camera) = 0;
    // Keeps the inputs as the previous inputs, then adds the six values.
    virtual void AddInput(double tx, double ty, double tz, double rx, double ry, double rz);
    virtual void SetInputMode(bool sixAxis);
    // World up with planar flying, else the current camera's up; normalised.
    virtual Vector3 GetUpVector() const;

    void SetPosition(int x, int y);
    // Key 3 (up arrow) drives modifier A, key 4 (down arrow) modifier B.
    void SetModifier(int key, bool down);
    void CommitPosition();
    // A pixel delta as fractions of the viewport; 0 in a view without pixels.
    void NormalizeScreenDelta(int dx, int dy, double& fx, double& fy) const;

    void SetIncremental(bool incremental) { m_incremental = incremental; }
    bool IsIncremental() const { return m_incremental; }
    bool IsSixAxis() const { return m_sixAxis; }
    CameraOperations* GetCameraOperations() const { return m_operations; }
    int CurrentX() const { return m_currentX; }
    int CurrentY() const { return m_currentY; }
    int StartX() const { return m_startX; }
    int StartY() const { return m_startY; }
    int PreviousX() const { return m_previousX; }
    int PreviousY() const { return m_previousY; }
    bool ModifierA() const { return m_modifierA; }
    bool ModifierB() const { return m_modifierB; }
    double Input(int i) const { return m_inputs[i]; }
    double PreviousInput(int i) const { return m_previousInputs[i]; }

protected:
    int m_currentX = 0, m_currentY = 0;
    int m_startX = 0, m_startY = 0;
    int m_previousX = 0, m_previousY = 0;
    bool m_modifierA = false;
    bool m_modifierB = false;
    double m_inputs[6] = {0, 0, 0, 0, 0, 0};
    double m_previousInputs[6] = {0, 0, 0, 0, 0, 0};
    CameraOperations* m_operations = nullptr;
    bool m_incremental = false;
    bool m_sixAxis = false;
};

// Told when operations begin, update and end; index is the operation index.
class SVNAVUI_EXPORT OperationObserver {
public:
    virtual ~OperationObserver();
    virtual void OnOperationBegin(int index, const CameraParameters& camera) = 0;
    virtual void OnOperationUpdate(int index, double dt, const CameraParameters& camera) = 0;
    virtual void OnOperationEnd(int index) = 0;
};

} // namespace Orbitra
