/*
 * Computes camera moves that center, shift, zoom or turn the view toward a target, and the switch
 * between two projections. Begin captures the current camera and derives the end pose or
 * displacement from it. Update turns the elapsed time into a progress p and rebuilds the pose from
 * that captured start, not from the previous frame, so rounding does not build up. Begin therefore
 * has to run with a non-null operations object before the first Update. The result of Update tells
 * whether the shot is still running.
 */
#include "svnavui/Core/animation/FramingShots.h"

#include <algorithm>
#include <cmath>

#include "ShotMath.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

using namespace shotmath;

namespace {
const double kSqrtEpsilon = std::sqrt(kEpsilon);

double Tan(double degrees) {
    return std::tan(degrees * kDegreesToRadians);
}

// Expects the dot product of two unit vectors. Rounding can push it just past 1, where acos
// returns NaN, hence the clamp. Opposite vectors count as parallel too.
bool ParallelAngle(double cosine) {
    const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    return angle < kEpsilon || std::fabs(angle - kPi) < kEpsilon;
}
} // namespace

void CenterShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = m_target = operations->GetCurrentCamera();
    const CameraParameters& s = m_start;
    const Vector3 f = (s.center - s.eye).Normalized();
    const Vector3 r = f.Cross(s.up).Normalized();
    const Vector3 u = r.Cross(f).Normalized();
    const Vector3 offset = m_parameters.point - s.eye;
    // The forward part of the offset is left out, so the eye slides in its own image plane: for a
    // point 10 ahead, 3 right and 2 up it moves 3 right and 2 up, and the point ends 10 straight
    // ahead.
    m_target.eye = s.eye + r * offset.Dot(r) + u * offset.Dot(u);
    // In orthographic projection eye and center move by the same vector, so the distance between
    // them stays constant through the whole move.
    if (s.projection == 1)
        m_target.eye = s.eye + (m_parameters.point - s.center);
    m_target.center = m_target.pivot = m_parameters.point;
}

bool CenterShot::Update(double dt, CameraParameters& camera) {
    double p;
    const bool running =
        DelayedProgress(m_elapsed, m_parameters.duration, m_parameters.completeFraction, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    camera = s;
    camera.eye = Lerp(s.eye, m_target.eye, p);
    camera.center = Lerp(s.center, m_target.center, p);
    camera.pivot = Lerp(s.pivot, m_target.pivot, p);
    ScaleOrtho(s, (camera.center - camera.eye).Length(), (s.center - s.eye).Length(), camera);
    m_elapsed += dt;
    return running;
}

void PanZoomShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    const double length = (m_start.center - m_start.eye).Length();
    // Puts the center where the zoom will leave it: at distance 10 a zoom of 4 gives 6. A zoom of
    // 12 would give -2, behind the eye, so 1 is used. Exactly 0 is kept and makes Update stop at
    // once.
    double d = static_cast<float>(length - m_parameters.zoomDistance);
    if (d < 0.0)
        d = 1.0;
    m_start.center = m_start.eye + (m_start.center - m_start.eye).Normalized() * d;
}

bool PanZoomShot::Update(double dt, CameraParameters& camera) {
    const CameraParameters& s = m_start;
    const double length = (s.center - s.eye).Length();
    double g, p;
    if (length < kEpsilon || !Anchor(m_parameters.targetCameraPosition, g))
        return false;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const Vector3 v = (s.center - s.eye).Normalized();
    // All three offsets are zero where p equals g, so g marks the moment at which the eye passes
    // through the captured position.
    double z = m_parameters.zoomDistance * (p - g);
    // The projection is read from the caller's camera, before the copy below replaces it. The
    // limit holds the eye just short of the captured center.
    if (camera.projection == 1 && length <= z)
        z = length - kEpsilon;
    const Vector3 offset = v.Cross(s.up).Normalized() * (m_parameters.sideDistance * (p - g)) +
                           s.up.Normalized() * (m_parameters.verticalDistance * (p - g)) + v * z;
    camera = s;
    camera.eye = s.eye + offset;
    camera.center = s.center + offset;
    m_elapsed += dt;
    return running;
}

void ZoomRectShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    m_valid = true;
    m_zoomFactor = 1.0;
    Vector3 f = m_start.center - m_start.eye;
    if (f.Length() < kEpsilon)
        return;
    f.Normalize();
    const Vector3 u = m_start.up.Normalized();
    const Vector3 r = f.Cross(u).Normalized();
    m_displacement =
        r * m_parameters.rightOffset + u * m_parameters.upOffset + f * m_parameters.forwardOffset;
    // Extents this small leave nothing to scale. Update then does not write the caller's camera,
    // and the elapsed time jumps to the duration.
    if (m_start.projection == 1 &&
        (m_start.orthoWidth <= kSqrtEpsilon || m_start.orthoHeight <= kSqrtEpsilon)) {
        m_valid = false;
        m_elapsed = m_parameters.duration;
    }
}

bool ZoomRectShot::Update(double dt, CameraParameters& camera) {
    double p;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    if (m_valid) {
        const CameraParameters& s = m_start;
        const Vector3 f = (s.center - s.eye).Normalized();
        camera = s;
        camera.eye = s.eye + m_displacement * p;
        // Until the last frame the center sits one unit ahead of the eye. The last frame moves it
        // to the pivot's depth, and a gap that is tiny but not zero is stretched to unit length to
        // keep center and eye apart.
        if (p != 1.0) {
            camera.center = camera.eye + f;
        } else {
            Vector3 a = f * std::fabs((s.pivot - camera.eye).Dot(f));
            if (a.Length() < kSqrtEpsilon)
                a.Normalize();
            camera.center = camera.eye + a;
        }
        // An eye at the pivot's depth would divide by zero: the factor then stays as it was.
        const double depth = (s.pivot - camera.eye).Dot(f);
        if (std::fabs(depth) > kEpsilon)
            m_zoomFactor = (s.pivot - s.eye).Dot(f) / depth;
        // With the pivot 10 ahead and the eye moved 5 forward the factor is 2, so a width of 8
        // becomes 4. Past the pivot the factor is negative, and the lower bound keeps the size
        // positive.
        camera.orthoWidth = std::max(s.orthoWidth / m_zoomFactor, kSqrtEpsilon);
        camera.orthoHeight = std::max(s.orthoHeight / m_zoomFactor, kSqrtEpsilon);
    }
    m_elapsed += dt;
    return running;
}

// Splits the turn into a yaw about the world up axis followed by a pitch, so that Update can scale
// both angles by p. The end pose has the eye at the given distance from the point along the
// normal, looking back against the normal.
void LookAtShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_alongUp = false;
    m_start = operations->GetCurrentCamera();
    m_start.up.Normalize();
    const CameraParameters& s = m_start;
    m_worldUp = operations->GetUpVector().Normalized();
    const Vector3 n = m_parameters.normal.Normalized();
    m_displacement = m_parameters.point + n * m_parameters.distance - s.eye;
    Vector3 l = (s.center - s.eye).Normalized();
    const Vector3 q = -n;
    Vector3 w = q.Cross(m_worldUp).Normalized();
    const Vector3 lh = l - m_worldUp * m_worldUp.Dot(l);
    const Vector3 qh = q - m_worldUp * m_worldUp.Dot(q);
    // A target direction along the up axis has no horizontal part to measure a yaw against, and q
    // cross up vanishes, so the pitch axis comes from the start direction instead.
    if (ParallelAngle(m_worldUp.Dot(q))) {
        m_yaw = 0.0;
        w = l.Cross(m_worldUp).Normalized();
    } else if (ParallelAngle(m_worldUp.Dot(l))) {
        // When the camera looks straight down or up, its up vector stands in for the heading:
        // looking down it points along the heading, looking up it points against it.
        m_yaw = SignedAngle(s.up, m_worldUp.Dot(l) < 0.0 ? qh : -qh, m_worldUp);
        m_alongUp = true;
    } else {
        m_yaw = SignedAngle(lh, qh, m_worldUp);
        l = shotmath::Rot(m_worldUp, m_yaw, l).Normalized();
    }
    m_pitch = SignedAngle(l, q, w);
    // The visible extent at the target distance: 45 degrees on both sides at distance 10 gives 10
    // + 10 = 20.
    m_targetWidth = (Tan(s.leftAngle) + Tan(s.rightAngle)) * m_parameters.distance;
    m_targetHeight = (Tan(s.topAngle) + Tan(s.bottomAngle)) * m_parameters.distance;
    m_startViewDistance = (s.center - s.eye).Length();
    if (m_displacement.Length() < kEpsilon && std::fabs(m_yaw) < kEpsilon &&
        std::fabs(m_pitch) < kEpsilon)
        m_elapsed = m_parameters.duration;
}

bool LookAtShot::Update(double dt, CameraParameters& camera) {
    double p;
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    // The captured camera is not copied over here, so fields that are not written below, such as
    // the projection, stay as the caller passed them.
    camera.eye = s.eye + m_displacement * p;
    const double length = Lerp(m_startViewDistance, m_parameters.distance, p);
    const Vector3 f = s.center - s.eye;
    Vector3 direction;
    // The view direction cross world up would vanish here, so the pitch axis is built from the
    // turned up vector.
    if (m_alongUp) {
        const Quaternion f1(m_worldUp, m_yaw * p);
        const Vector3 u1 = f1.Rotate(s.up);
        const Vector3 r = f.Cross(u1).Normalized();
        const Quaternion f2(r, m_pitch * p);
        camera.up = f2.Rotate(u1).Normalized();
        direction = f2.Rotate(f1.Rotate(f)).Normalized();
    } else {
        const Quaternion g1(m_worldUp, m_yaw * p);
        const Vector3 f1 = g1.Rotate(f);
        const Vector3 r = f1.Cross(m_worldUp).Normalized();
        const Quaternion g2(r, m_pitch * p);
        direction = g2.Rotate(f1).Normalized();
        camera.up = g2.Rotate(g1.Rotate(s.up));
    }
    camera.center = camera.eye + direction * length;
    // A zero distance would drop the center onto the eye, so the normal supplies a direction. On
    // the last frame the exact point replaces either result.
    if ((camera.center - camera.eye).Length() < kEpsilon)
        camera.center = camera.eye - m_parameters.normal;
    if (p == 1.0)
        camera.center = m_parameters.point;
    camera.pivot = m_parameters.point;
    camera.orthoWidth = Lerp(s.orthoWidth, m_targetWidth, p);
    camera.orthoHeight = Lerp(s.orthoHeight, m_targetHeight, p);
    m_elapsed += dt;
    return running;
}

void ProjectionTransitionShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    // The camera is captured whatever happens, so that no update works on an empty record.
    m_start = m_target = operations->GetCurrentCamera();
    m_switching = false;
    if (!operations->GetApplicationParameters().animateProjection)
        return;
    const int current = m_start.projection;
    // Only a change between 0 and 1 can be animated. In other cases the duration becomes zero and
    // Update finishes on its first call.
    if (current == m_parameters.projection || (current != 0 && current != 1)) {
        m_parameters.duration = 0.0;
        return;
    }
    m_switching = true;
    if (current == 0) {
        m_start.orthoBlend = kEpsilon;
        m_target.projection = 1;
        m_target.orthoBlend = 1.0;
    } else {
        m_target.projection = 0;
        m_start.orthoBlend = 1.0 - kEpsilon;
        m_target.orthoBlend = 0.0;
    }
}

bool ProjectionTransitionShot::Update(double dt, CameraParameters& camera) {
    double p;
    if (!m_switching) {
        // Nothing to animate: the shot ends at once and leaves the camera as it is.
        m_progress = 1.0;
        return false;
    }
    const bool running =
        DelayedProgress(m_elapsed, m_parameters.duration, m_parameters.completeFraction, p);
    m_progress = p;
    const double b0 = m_start.orthoBlend;
    const double b1 = m_target.orthoBlend;
    camera = m_start;
    // The blend runs linearly with p, and the clamp absorbs the small start offset: from kEpsilon,
    // p = 1 gives 1 + kEpsilon, which is cut to 1. The projection field holds the target value
    // from the first frame on.
    camera.orthoBlend = b0 > b1 ? std::clamp(b0 - p, b1, 1.0) : std::clamp(b0 + p, 0.0, b1);
    camera.projection = m_target.projection;
    m_elapsed += dt;
    return running;
}

} // namespace Orbitra
