/*
 * Moves the eye and center together along the view direction, by an amount taken from the 3D mouse
 * or from pointer movement since the previous position.
 */
#include "svnavui/Core/operations/DollyOperation.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

void DollyOperation::Update(double, CameraParameters& camera) {
    if (!m_operations)
        return;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    double a;
    if (m_sixAxis) {
        a = (m_inputs[2] - m_previousInputs[2]) * -0.5;
    } else {
        double dx, dy;
        NormalizeScreenDelta(m_currentX - m_previousX, m_currentY - m_previousY, dx, dy);
        // The axis with the larger movement decides, sign included: 0.02 and -0.05 give -0.05.
        a = std::fabs(dx) > std::fabs(dy) ? dx : dy;
    }
    const Vector3 d = (camera.center - camera.eye).Normalized();
    double g = a;
    if (m_sixAxis) {
        // The 3D mouse slows down as the pivot comes close, never below a fifth of full speed.
        const double view = (camera.center - camera.eye).Length();
        // Pivot depth along the view, relative to the eye-to-center distance: depth 4 of 10 gives
        // 0.4, while depth 1 gives 0.1, which is raised to 0.2.
        const double near = view > 0.0 ? std::fabs((camera.pivot - camera.eye).Dot(d)) / view : 0.0;
        g = std::max(near, 0.2) * a;
    }
    const Vector3 step = d * (p.dollyFactor * p.sceneScale * g);
    camera.eye += step;
    camera.center += step;
}

} // namespace Orbitra
