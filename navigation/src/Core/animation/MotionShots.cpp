/*
 * Moves the camera along a line or an arc, or turns it on the spot, relative to the pose captured
 * in Begin. Update computes p from the elapsed time and g from the chosen camera position, and the
 * difference between them scales the travel or the angle, so g decides whether the captured pose
 * is the start, the end or a point between. Parameters that are out of range end the shot before
 * the camera is written. Begin must have run first, since the poses are built from its capture.
 */
#include "svnavui/Core/animation/MotionShots.h"

#include <cmath>

#include "ShotMath.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

using namespace shotmath;

void TrackShot::Begin(CameraOperations* operations) {
    if (operations)
        m_start = operations->GetCurrentCamera();
}

bool TrackShot::Update(double dt, CameraParameters& camera) {
    double g, p;
    if (m_parameters.direction < 0 || m_parameters.direction > 3 ||
        !Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    camera = s;
    const Vector3 f = s.center - s.eye;
    const Vector3 side = f.Cross(s.up).Normalized();
    const Vector3 moves[4] = {side, -side, f.Normalized(), -f.Normalized()};
    // With g = 0.5 and a distance of 10, the eye travels from -5 to +5 around the captured
    // position as p goes from 0 to 1.
    camera.eye = s.eye + moves[m_parameters.direction] * ((p - g) * m_parameters.distance);
    // f keeps its full length, so a center that travels along stays at the captured distance.
    camera.center = m_parameters.lookAtCenter ? s.center : camera.eye + f;
    m_elapsed += dt;
    return running;
}

void ZoomShot::Begin(CameraOperations* operations) {
    if (operations)
        m_start = operations->GetCurrentCamera();
}

bool ZoomShot::Update(double dt, CameraParameters& camera) {
    double g, p;
    if (m_parameters.direction < 0 || m_parameters.direction > 1 ||
        !Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    double k = m_parameters.direction == 0 ? m_parameters.fraction : -m_parameters.fraction;
    double h = k * g;
    if (camera.projection == 1) {
        // An orthographic camera must not reach or pass the pivot.
        const int position = m_parameters.targetCameraPosition;
        // At p = 1 the eye has covered k - h of the way to the pivot, and 1 would land on it. The
        // replacements end at 1 - kEpsilon, starting from 0 for position 0 and from -1 for
        // position 1.
        if (k - h >= 1.0) {
            if (position == 0) {
                k = 1.0 - kEpsilon;
                h = 0.0;
            } else if (position == 1) {
                k = 2.0 - kEpsilon;
                h = 1.0;
            }
        } else if (h <= -1.0) {
            // When zooming out, the move starts at -h, so this keeps the start short of the pivot.
            // Position 1 then runs from 1 - kEpsilon to about -1, and position 2 from the same
            // start to about 0.
            h = -(1.0 - kEpsilon);
            if (position == 1)
                k = -2.0;
            else if (position == 2)
                k = -1.0;
        }
    }
    const CameraParameters& s = m_start;
    camera = s;
    const Vector3 v = (s.center - s.eye).Normalized();
    camera.eye = s.eye + (s.pivot - s.eye) * (k * p - h);
    // The pivot is projected onto the view axis, so the camera does not turn toward a pivot that
    // lies off that axis.
    camera.center = camera.eye + v * (s.pivot - camera.eye).Dot(v);
    camera.pivot = s.pivot;
    // A center on the eye would leave no view direction, so it is held slightly ahead.
    if ((camera.center - camera.eye).Length() <= kEpsilon)
        camera.center = camera.eye + v * kEpsilon;
    ScaleOrtho(s, (camera.pivot - camera.eye).Length(), (s.pivot - s.eye).Length(), camera);
    m_elapsed += dt;
    return running;
}

void OrbitShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    m_worldUp = operations->GetUpVector();
}

bool OrbitShot::Update(double dt, CameraParameters& camera) {
    double g, p;
    if (!Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    const double a =
        (p * m_parameters.horizontalAngle - g * m_parameters.horizontalAngle) * kDegreesToRadians;
    const double b =
        (p * m_parameters.verticalAngle - g * m_parameters.verticalAngle) * kDegreesToRadians;
    const Vector3 f = s.center - s.eye;
    Vector3 axis = m_worldUp;
    // Looking along the up axis, the cross product for the tilt axis would vanish, so the camera's
    // own up vector steps in.
    if (f.Cross(axis).Length() < kEpsilon)
        axis = s.up;
    // The turn about the axis comes first, then the tilt about the side vector of the turned view.
    // Both swing the eye around the center, so the radius stays the same.
    const Vector3 e1 = s.center - Rot(axis, a, f);
    const Vector3 r = (s.center - e1).Cross(axis).Normalized();
    camera = s;
    camera.eye = s.center - Rot(r, b, s.center - e1);
    // Built from the axis and not from the captured up vector, so a roll in the captured camera is
    // dropped unless that vector is itself the axis.
    camera.up = Rot(r, b, axis);
    camera.center = s.center;
    camera.pivot = s.center;
    m_elapsed += dt;
    return running;
}

void CraneShot::Begin(CameraOperations* operations) {
    if (operations)
        m_start = operations->GetCurrentCamera();
}

bool CraneShot::Update(double dt, CameraParameters& camera) {
    double g, p;
    if (m_parameters.direction < 0 || m_parameters.direction > 1 ||
        !Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    const Vector3 f = (s.center - s.eye).Normalized();
    const Vector3 r = f.Cross(s.up).Normalized();
    const Vector3& u = s.up;
    const double v = std::fabs(m_parameters.verticalDistance);
    const double side = m_parameters.sideDistance;
    const double z = m_parameters.depthRatio * v;
    Vector3 base;
    double theta;
    // The eye follows a quarter ellipse. With v = 4, z = 8, no side distance and g = 0, direction
    // 0 ends 8 forward and 4 lower, while direction 1 ends 8 back and 4 higher. For g = 0 or 1 and
    // a depth ratio that is not negative, the base makes the curve pass through the captured eye
    // at p = g.
    if (m_parameters.direction == 0) {
        base = s.eye - f * (g * z) - u * ((1.0 - g) * v) - r * (side * g);
        theta = p * 90.0;
    } else {
        base = s.eye - f * ((1.0 - g) * z) - u * (g * v) - r * (side * g);
        theta = 90.0 - p * 90.0;
    }
    theta *= kDegreesToRadians;
    camera = s;
    camera.eye = base + f * ((1.0 - std::cos(theta)) * std::fabs(z)) +
                 u * ((1.0 - std::sin(theta)) * v) + r * (p * side);
    camera.up = s.up;
    // Without a fixed center the view stays parallel to the captured one, with center and pivot
    // straight ahead at the new eye's distance from the old center.
    if (!m_parameters.lookAtCenter) {
        camera.center = camera.eye + f * (s.center - camera.eye).Length();
        camera.pivot = camera.center;
    }
    ScaleOrtho(s, (camera.center - camera.eye).Length(), (s.center - s.eye).Length(), camera);
    m_elapsed += dt;
    return running;
}

void SpinShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    m_worldUp = operations->GetUpVector();
}

bool SpinShot::Update(double dt, CameraParameters& camera) {
    double g, p;
    if (m_parameters.axis < 0 || m_parameters.axis > 1 ||
        !Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    const Vector3 f = (s.center - s.eye).Normalized();
    const Vector3 axis = m_parameters.axis == 0 ? m_worldUp : f.Cross(m_worldUp).Normalized();
    const double phi = (p * m_parameters.angle - g * m_parameters.angle) * kDegreesToRadians;
    camera = s;
    // f has unit length here, so the center ends one unit from the eye whatever the captured
    // distance was.
    camera.center = s.eye + Rot(axis, phi, f);
    camera.up = m_worldUp;
    camera.pivot = camera.center;
    m_elapsed += dt;
    return running;
}

void LookShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    m_worldFront = operations->GetFrontVector();
    m_worldUp = operations->GetUpVector();
    m_worldRight = m_worldFront.Cross(m_worldUp);
}

bool LookShot::Update(double dt, CameraParameters& camera) {
    double g, p;
    if (!Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    const Vector3 f = s.center - s.eye;
    const Vector3 r0 = f.Cross(s.up);
    double a =
        (p * m_parameters.horizontalAngle - g * m_parameters.horizontalAngle) * kDegreesToRadians;
    const double b =
        (p * m_parameters.verticalAngle - g * m_parameters.verticalAngle) * kDegreesToRadians;
    const double upright = m_worldUp.Dot(s.up);
    // To an upside-down camera a turn about the world up axis looks reversed, so the sign is
    // flipped. An up vector at right angles to world up counts as upside down when the view points
    // upward.
    if (upright < -kEpsilon || (std::fabs(upright) < kEpsilon && m_worldUp.Dot(f) > kEpsilon))
        a = -a;
    m_worldUp.Normalize();
    const Quaternion q1(m_worldUp, a);
    const Vector3 f1 = q1.Rotate(f);
    const Vector3 r1 = q1.Rotate(r0).Normalized();
    const Vector3 u1 = q1.Rotate(s.up);
    // Only the parts along world front and right enter the tilt axis, so a rolled camera still
    // tilts about a level line.
    const Vector3 rh =
        (m_worldFront * r1.Dot(m_worldFront) + m_worldRight * r1.Dot(m_worldRight)).Normalized();
    const Quaternion q2(rh, b);
    camera = s;
    // The eye stays where it was, and f1 keeps the captured length, so the center moves on a
    // sphere around the eye.
    camera.center = s.eye + q2.Rotate(f1);
    camera.up = q2.Rotate(u1).Normalized();
    m_elapsed += dt;
    return running;
}

} // namespace Orbitra
