/*
 * Shifts eye and center together across the view plane, leaving the pivot and the view direction
 * alone. It adds the latest step to the camera passed in, so positions must be committed between
 * updates or the same step is applied twice.
 */
#include "svnavui/Core/operations/PanOperation.h"

#include <cmath>

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

void PanOperation::Update(double, CameraParameters& camera) {
    double dx, dy;
    if (m_sixAxis) {
        dx = (m_inputs[0] - m_previousInputs[0]) * 0.5;
        dy = (m_inputs[1] - m_previousInputs[1]) * -0.5;
    } else {
        NormalizeScreenDelta(m_currentX - m_previousX, m_currentY - m_previousY, dx, dy);
    }
    const Vector3 v = camera.center - camera.eye;
    const Vector3 side = camera.up.Cross(v);
    const Vector3 left = side.Normalized();
    const Vector3 up = v.Cross(side).Normalized();
    const Vector3 d = v.Normalized();
    const double depth = (camera.pivot - camera.eye).Dot(d);
    double w, h;
    if (camera.projection == 1) {
        w = camera.orthoWidth;
        h = camera.orthoHeight;
    } else {
        // The visible width at the pivot's depth lets points there keep up with the pointer at
        // factor 1. With both angles at 45 degrees and depth 10 it is 20, so a dx of 0.1 moves 2
        // units.
        w = (std::tan(camera.rightAngle * kDegreesToRadians) +
             std::tan(camera.leftAngle * kDegreesToRadians)) *
            depth;
        h = (std::tan(camera.bottomAngle * kDegreesToRadians) +
             std::tan(camera.topAngle * kDegreesToRadians)) *
            depth;
    }
    double factor = 1.0;
    if (m_operations)
        factor = m_operations->GetApplicationParameters().panFactor;
    // The absolute values keep the drag direction when the pivot is behind the eye and depth is
    // negative.
    const Vector3 step = (left * (std::fabs(w) * dx) + up * (std::fabs(h) * dy)) * factor;
    camera.eye += step;
    camera.center += step;
}

} // namespace Orbitra
