/*
 * Moves the camera at a speed set by how far the pointer is from where the drag began, so a
 * pointer held still keeps it moving. Eye, center and pivot shift together.
 */
#include "svnavui/Core/operations/SlideOperation.h"

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

void SlideOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    if (operations)
        m_start = operations->GetCurrentCamera();
}

void SlideOperation::Update(double dt, CameraParameters& camera) {
    if (!m_operations)
        return;
    double dx, dy;
    NormalizeScreenDelta(m_currentX - m_startX, m_currentY - m_startY, dx, dy);
    // An offset of 0.1 over a dt of 0.5 gives 0.05 before slideFactor. The minus is needed because
    // r points left.
    const double sx = -dx * dt;
    const double sy = dy * dt;
    const Vector3 v = camera.center - camera.eye;
    const Vector3 r = camera.up.Cross(v).Normalized();
    const Vector3 f = v.Normalized();
    const Vector3 step = (f * sy + r * sx) * m_operations->GetApplicationParameters().slideFactor;
    camera.eye += step;
    camera.center += step;
    camera.pivot += step;
}

} // namespace Orbitra
