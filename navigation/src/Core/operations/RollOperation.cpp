/*
 * Rolls the camera about an axis that runs along its line of sight and passes through the pivot.
 * The total angle is applied to the camera saved in Begin, or to the camera passed in when
 * incremental mode is on.
 */
#include "svnavui/Core/operations/RollOperation.h"

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

void RollOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    if (operations)
        m_start = operations->GetCurrentCamera();
}

void RollOperation::Update(double, CameraParameters& c) {
    if (!m_operations)
        return;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    if (m_sixAxis) {
        m_angle = p.orbitFactor * m_inputs[5];
    } else {
        double dx, dy;
        NormalizeScreenDelta(m_currentX - m_startX, 0, dx, dy);
        m_angle = p.orbitFactor * dx;
    }
    const CameraParameters s = m_incremental ? c : m_start;
    const Quaternion q((s.center - s.eye).Normalized(), m_angle);
    c.up = q.Rotate(s.up);
    // In this mode only the up vector turns; eye and center keep their places even if the pivot
    // lies off the line of sight.
    if (m_sixAxis && p.cam3DNavigationMode != 0)
        return;
    c.center = s.pivot + q.Rotate(s.center - s.pivot);
    c.eye = s.pivot + q.Rotate(s.eye - s.pivot);
}

} // namespace Orbitra
