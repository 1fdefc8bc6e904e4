/*
 * Turns the view about a fixed eye, pitching around the right axis and then yawing around scene up
 * or the camera's own up. Orientation carries over between updates in m_working, while the eye
 * comes from the camera passed in, so a caller may move the eye between calls.
 */
#include "svnavui/Core/operations/LookOperation.h"

#include <cmath>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

void LookOperation::Straighten(CameraParameters& camera, const Vector3& sceneUp) {
    const Vector3 s = sceneUp.Normalized();
    camera.up.Normalize();
    const Vector3 u = camera.up;
    const Vector3 d = (camera.center - camera.eye).Normalized();
    const double w = u.Dot(s);
    const double b = std::fabs(d.Dot(s));
    // Up and view are both level, so neither way of righting the camera is preferred and the roll
    // is left alone.
    if (std::fabs(w) < kEpsilon && b < kEpsilon)
        return;
    if (1.0 - std::fabs(w) > kEpsilon && 1.0 - b > kEpsilon) {
        // Takes the part of scene up perpendicular to the view; the sign test below keeps an
        // upside-down camera upside down.
        camera.up = d.Cross(s).Cross(d);
        if (w < 0.0)
            camera.up = -camera.up;
    }
}

void LookOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    const ApplicationParameters& p = operations->GetApplicationParameters();
    if (p.keepSceneUpright && p.uprightConstraint)
        Straighten(m_start, operations->GetUpVector());
    m_working = m_start;
}

void LookOperation::Update(double, CameraParameters& camera) {
    if (!m_operations)
        return;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    double h, v;
    if (m_sixAxis) {
        h = m_inputs[4] - m_previousInputs[4];
        v = m_inputs[3] - m_previousInputs[3];
    } else {
        NormalizeScreenDelta(m_currentX - m_previousX, m_currentY - m_previousY, h, v);
    }
    const double k = p.lookFactor;
    if (p.invertLookVertical)
        v = -v;
    Vector3 f = m_working.center - m_working.eye;
    Vector3 u = m_working.up;
    const Vector3 r = f.Cross(u).Normalized();

    const Quaternion pitch(r, k * v);
    f = pitch.Rotate(f);
    u = pitch.Rotate(u).Normalized();

    const bool upright = p.keepSceneUpright && p.uprightConstraint;
    const Vector3 sceneUp = m_operations->GetUpVector();
    double a = k * h;
    // Checked after the pitch, so yaw reverses as soon as the camera tips past vertical by more
    // than the margin.
    if (upright && sceneUp.Dot(u) < std::cos((p.lookVerticalMargin + 90.0) * kDegreesToRadians))
        a = -a;
    const Vector3 axis = upright ? sceneUp.Normalized() : u;
    const Quaternion yaw(axis, a);
    f = yaw.Rotate(f);
    u = yaw.Rotate(u);

    camera.center = camera.eye + f;
    camera.up = u;
    m_working = camera;
}

} // namespace Orbitra
