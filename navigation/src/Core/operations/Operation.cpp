/*
 * Keeps the pointer positions, device inputs and modifier state that the navigation gestures build
 * on. Begin has to come first, since it stores the operations pointer through which screen deltas
 * are scaled. SetPosition or AddInput then supplies new input, and CommitPosition closes a step so
 * that the next pointer delta starts from zero.
 */
#include "svnavui/Core/operations/Operation.h"

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

Operation::~Operation() = default;

OperationObserver::~OperationObserver() = default;

void Operation::Begin(int x, int y, CameraOperations* operations) {
    m_currentX = m_startX = m_previousX = x;
    m_currentY = m_startY = m_previousY = y;
    m_operations = operations;
}

void Operation::AddInput(double tx, double ty, double tz, double rx, double ry, double rz) {
    const double add[6] = {tx, ty, tz, rx, ry, rz};
    for (int i = 0; i < 6; ++i) {
        // Saving the old total first makes m_inputs minus m_previousInputs equal the latest
        // addition. A second call before that difference is read drops the first addition from it.
        m_previousInputs[i] = m_inputs[i];
        m_inputs[i] += add[i];
    }
}

void Operation::SetInputMode(bool sixAxis) {
    m_sixAxis = sixAxis;
}

Vector3 Operation::GetUpVector() const {
    if (!m_operations)
        return Vector3(0, 1, 0);
    Vector3 up = m_operations->GetApplicationParameters().flyPlanarMotion
                     ? m_operations->GetUpVector()
                     : m_operations->GetCurrentCamera().up;
    up.Normalize();
    return up;
}

void Operation::SetPosition(int x, int y) {
    m_currentX = x;
    m_currentY = y;
}

void Operation::SetModifier(int key, bool down) {
    if (key == 3)
        m_modifierA = down;
    else if (key == 4)
        m_modifierB = down;
}

void Operation::CommitPosition() {
    m_previousX = m_currentX;
    m_previousY = m_currentY;
}

// Turns pixels into fractions of the viewport: 50 pixels across a width of 200 give 0.25. A
// viewport side of zero or less leaves its fraction at 0.
void Operation::NormalizeScreenDelta(int dx, int dy, double& fx, double& fy) const {
    fx = fy = 0.0;
    if (!m_operations)
        return;
    const ApplicationParameters& parameters = m_operations->GetApplicationParameters();
    if (parameters.viewportWidth > 0)
        fx = static_cast<double>(dx) / parameters.viewportWidth;
    if (parameters.viewportHeight > 0)
        fy = static_cast<double>(dy) / parameters.viewportHeight;
}

} // namespace Orbitra
