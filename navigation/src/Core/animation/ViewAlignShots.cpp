/*
 * Drives the camera through three kinds of shot, each set up by Begin and then stepped by Update
 * with the frame time. Two of them capture the current camera in Begin, store start and target
 * orientations, and let Update blend orientation, distance and position by a progress value. The
 * third builds 26 candidate directions in Begin, and its Update pulls whatever camera it is handed
 * toward the nearest one. Begin must therefore have run with a non-null operations object before
 * Update has meaningful state to work from.
 */
#include "svnavui/Core/animation/ViewAlignShots.h"

#include <cmath>
#include <limits>

#include "ShotMath.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

using namespace shotmath;

// Takes unit vectors. The half vector h gives the half-angle terms directly: for perpendicular a
// and b, w is cos 45 degrees, about 0.707, and the vector part has the same length.
Quaternion ShortestArc(const Vector3& a, const Vector3& b) {
    const Vector3 h = (a + b).Normalized();
    const double w = a.Dot(h);
    if (w != 0.0) {
        const Vector3 v = h.Cross(a);
        return Quaternion(w, v.x, v.y, v.z);
    }
    // Opposite vectors have no unique arc, so this picks a half turn about an axis perpendicular
    // to a. Using the larger of x and y keeps the square root away from zero; a = (1, 0, 0) gives
    // the axis (0, 0, 1).
    Vector3 v;
    if (std::fabs(a.x) >= std::fabs(a.y))
        v = Vector3(-a.z, 0.0, a.x) * (1.0 / std::sqrt(a.z * a.z + a.x * a.x));
    else
        v = Vector3(0.0, a.z, -a.y) * (1.0 / std::sqrt(a.y * a.y + a.z * a.z));
    return Quaternion(0.0, v.x, v.y, v.z);
}

void ViewAlignShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    const ApplicationParameters& p = operations->GetApplicationParameters();
    const ViewAlignShotParameters& a = m_parameters;
    m_start = m_target = operations->GetCurrentCamera();
    const CameraParameters& s = m_start;
    Vector3 m = p.worldFront.Normalized();
    Vector3 n = p.worldUp.Normalized();
    Vector3 w = p.worldFront.Cross(p.worldUp).Normalized();

    // g points from the scene toward the eye, so the camera ends up looking along -g. Front plus
    // up, for instance, puts it above the front side.
    Vector3 g;
    if (a.useExplicitFrame) {
        // The explicit direction is expressed in the application's axes, so g has to be computed
        // before m, n and w are replaced by the explicit frame.
        g = (m * a.explicitDirection.x + n * a.explicitDirection.y + w * a.explicitDirection.z)
                .Normalized();
        n = a.explicitUp;
        m = a.explicitFront;
        w = m.Cross(n).Normalized();
    } else {
        if (a.addFront)
            g += m;
        if (a.subtractFront)
            g -= m;
        if (a.addUp)
            g += n;
        if (a.subtractUp)
            g -= n;
        if (a.addRight)
            g += w;
        if (a.subtractRight)
            g -= w;
    }

    const Vector3 view = (s.center - s.eye).Normalized();
    Vector3 t = n;
    if (!a.keepUp) {
        // The small tilt against the view direction settles ties: when the camera's up lies midway
        // between two axes, the one pointing back toward the viewer wins.
        const Vector3 bias = s.up - view * kEpsilon;
        const Vector3 axes[6] = {m, -m, w, -w, n, -n};
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (axes[i].Dot(bias) > axes[best].Dot(bias))
                best = i;
        // The whole frame turns with the new up axis, so m and w stay perpendicular to n for the
        // axis choices below.
        const Quaternion turn = ShortestArc(n, axes[best]);
        m = turn.Rotate(m);
        w = turn.Rotate(w);
        n = axes[best];
        t = n;
    }

    const Vector3 gn = g.Normalized();
    if (1.0 - std::fabs(gn.Dot(t)) < kEpsilon) {
        // A top or bottom view: the screen's up becomes the horizontal axis nearest to where
        // the camera was looking.
        const double sign = gn.Dot(t) > 0.0 ? 1.0 : -1.0;
        // With a level camera, a top view gets the axis nearest the old view direction as its up,
        // and a bottom view gets the opposite of that axis. The sign is applied both here and to
        // the chosen axis.
        const Vector3 o = (view + s.up * sign).Normalized();
        const Vector3 axes[4] = {m, -m, w, -w};
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (axes[i].Dot(o) > axes[best].Dot(o))
                best = i;
        t = axes[best] * sign;
    } else if (!a.useExplicitFrame && std::fabs(1.0 - (-gn).Dot(view)) < kEpsilon) {
        // The camera already looks along the target direction. If its up matches one of the frame
        // axes, that up is kept, so a quarter-turn roll is not undone.
        const Vector3 axes[6] = {m, -m, n, -n, w, -w};
        for (const Vector3& axis : axes) {
            if (std::fabs(1.0 - axis.Dot(s.up)) < kEpsilon) {
                t = s.up;
                break;
            }
        }
    }

    if (a.fitScene) {
        operations->UpdateSceneBounds();
        if (p.sceneBoundsKind == 1)
            operations->ComputeBoxFitCamera(p.sceneCenter, p.sceneBox, -g, t, m_target);
        else
            operations->ComputeSphereFitCamera(p.sceneCenter, p.sceneRadius, -g, t, m_target);
        m_startDistance = (s.center - s.eye).Length();
        m_targetDistance = (m_target.center - m_target.eye).Length();
    } else {
        // Without fitting, the shot orbits the pivot at constant range, so both distances are eye
        // to pivot. The target eye is set only to give the final orientation its direction.
        m_startDistance = m_targetDistance = (s.pivot - s.eye).Length();
        m_target.eye = m_target.center + gn * (s.center - s.eye).Length();
    }
    m_target.up = t;
    m_startOrientation = Orientation(s);
    // Roll turns about the target view direction and spin about its true screen up, which is
    // rebuilt here because t need not be perpendicular to the view. Quaternion products do not
    // commute, so their order matters.
    const Vector3 tf = (m_target.center - m_target.eye).Normalized();
    const Vector3 tr = tf.Cross(m_target.up).Normalized();
    const Vector3 tu = tr.Cross(tf).Normalized();
    const Quaternion q = Orientation(m_target);
    const Quaternion roll(tf, -a.rollAngle * kDegreesToRadians);
    const Quaternion spin(tu, a.spinAngle * kDegreesToRadians);
    m_targetOrientation = q * roll * spin;
    m_targetOrientation.Normalize();
}

bool ViewAlignShot::Update(double dt, CameraParameters& camera) {
    double p;
    // Progress is taken from the time elapsed before this step, since dt is added at the end. The
    // first call thus shows the starting progress.
    const bool running = SineProgress(m_elapsed, m_parameters.duration, p);
    m_progress = p;
    const Quaternion q = Quaternion::Slerp(p, m_startOrientation, m_targetOrientation);
    const Matrix3 rows = q.ToMatrix();
    const Vector3 f = rows.Row(0);
    const Vector3 u = rows.Row(1);
    const double length = Lerp(m_startDistance, m_targetDistance, p);
    const CameraParameters& s = m_start;
    if (m_parameters.fitScene) {
        camera.center = Lerp(s.center, m_target.center, p);
        camera.eye = camera.center - f * length;
        camera.up = u;
        camera.pivot = camera.center;
    } else {
        // The turn made since the start is applied to the original eye-to-pivot direction, which
        // swings the eye around the pivot. At p = 0 the turn is the identity and the eye sits
        // exactly where it started.
        Quaternion relative = m_startOrientation.Inverse() * q;
        relative.Normalize();
        const Vector3 v = relative.Rotate(s.pivot - s.eye).Normalized();
        camera.pivot = Lerp(s.pivot, m_target.pivot, p);
        camera.eye = camera.pivot - v * length;
        camera.center = camera.eye + f * length;
        camera.up = u;
    }
    BlendLens(s, m_target, p, camera);
    m_elapsed += dt;
    return running;
}

void TransitionShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    m_startOrientation = Orientation(m_start);
    m_targetOrientation = Orientation(m_parameters.camera);
}

bool TransitionShot::Update(double dt, CameraParameters& camera) {
    double p;
    const bool running =
        DelayedProgress(m_elapsed, m_parameters.duration, m_parameters.completeFraction, p);
    m_progress = p;
    const CameraParameters& s = m_start;
    const CameraParameters& t = m_parameters.camera;
    // The eye is derived from the blended center, direction and distance. Blending the eye
    // directly would pull it through the center on a half turn; here a change from 10 to 20 is 15
    // at p = 0.5.
    const double length = Lerp((s.center - s.eye).Length(), (t.center - t.eye).Length(), p);
    const Matrix3 rows = Quaternion::Slerp(p, m_startOrientation, m_targetOrientation).ToMatrix();
    camera.center = Lerp(s.center, t.center, p);
    camera.eye = camera.center - rows.Row(0) * length;
    camera.up = rows.Row(1);
    camera.pivot = Lerp(s.pivot, t.pivot, p);
    // These two are not blended: they take the target's values from the first update on.
    camera.projection = t.projection;
    camera.autoOrthographic = t.autoOrthographic;
    BlendLens(s, t, p, camera);
    m_elapsed += dt;
    return running;
}

void ClosestViewAlignShot::Begin(CameraOperations* operations) {
    if (!operations)
        return;
    const ApplicationParameters& p = operations->GetApplicationParameters();
    m_front =
        (p.orbitUseCustomFrame ? p.orbitFrameFront : operations->GetFrontVector()).Normalized();
    m_up = (p.orbitUseCustomFrame ? p.orbitFrameUp : operations->GetUpVector()).Normalized();
    m_right = m_front.Cross(m_up).Normalized();
    // For perpendicular inputs this is the opposite of the given up. The sign does not matter,
    // because candidates come in both signs and Update flips m_up to the side of the live up.
    m_up = m_front.Cross(m_right).Normalized();
    int n = 0;
    auto add = [&](double x, double y, double z) {
        m_candidates[n++] = m_front * x + m_up * y + m_right * z;
    };
    // The six axis directions must come first, at indices 0 to 5: Update searches only those when
    // it snaps the up vector. Twelve edge and eight corner directions follow, filling 26 slots.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign : {-1, 1})
            add(axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0);
    const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& pair : pairs)
        for (int first : {-1, 1})
            for (int second : {-1, 1}) {
                double c[3] = {0, 0, 0};
                c[pair[0]] = first;
                c[pair[1]] = second;
                add(c[0], c[1], c[2]);
            }
    for (int i : {-1, 1})
        for (int j : {-1, 1})
            for (int k : {-1, 1})
                add(i, j, k);
}

namespace {

// Candidates point from the scene to the eye, so each is negated before it is compared with a view
// direction. On a tie the lower index wins.
int Closest(const Vector3* candidates, int count, const Vector3& direction) {
    int best = 0;
    double bestDot = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        const double dot = (-candidates[i].Normalized()).Dot(direction);
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

// A bell curve with a flat top: the weight is 1 up to x of about 0.38 and then falls off. The
// factor 4/3 makes it continuous at g = 0.75; x = 1 gives about 0.18.
double SmoothWeight(double x) {
    const double g = std::exp(-2.0 * x * x);
    if (g <= 0.0)
        return 0.0;
    if (g >= 0.75)
        return 1.0;
    return g * 4.0 / 3.0;
}

} // namespace

bool ClosestViewAlignShot::Update(double dt, CameraParameters& c) {
    const double sigma = m_parameters.tolerance;
    const Vector3 v = (c.center - c.eye).Normalized();
    const Vector3 s = -m_candidates[Closest(m_candidates, 26, v)].Normalized();
    c.up.Normalize();
    const Vector3 liveUp = c.up;
    const Vector3 t = -m_candidates[Closest(m_candidates, 6, liveUp)].Normalized();
    // Both are one minus a cosine, so 0 means aligned. With tolerance 0.1 and d1 = 0.03, the
    // smooth mode snaps fully while the hard mode, whose limit is 0.02, does not snap.
    const double d1 = std::fabs(1.0 - s.Dot(v));
    const double d2 = std::fabs(1.0 - t.Dot(liveUp));
    double w1, w2;
    if (m_parameters.smooth) {
        w1 = SmoothWeight(d1 / sigma);
        w2 = SmoothWeight(d2 / (4.0 * sigma));
    } else {
        w1 = d1 < 0.2 * sigma ? 1.0 : 0.0;
        w2 = d2 < 0.2 * sigma ? 1.0 : 0.0;
    }
    const Vector3 n = liveUp.Cross(v).Normalized();
    const Vector3 w = n.Cross(v).Normalized();
    // The center's offset from the pivot is measured in the old screen axes and reapplied in the
    // snapped ones, so the pivot keeps its place on screen.
    const double a = (c.center - c.pivot).Dot(w);
    const double b = (c.center - c.pivot).Dot(n);
    const Vector3 blendedUp = t * w2 + liveUp * (1.0 - w2);
    const Vector3 q = blendedUp.Cross(s).Normalized();
    const Vector3 r = q.Cross(s).Normalized();
    const Vector3 snappedCenter = c.pivot + q * b + r * a;
    const double h = (c.pivot - c.eye).Dot(v);
    const Vector3 snappedEye = snappedCenter - s * h;
    // The eye must be blended first, as the center is built from it at the pivot's depth h. With
    // w1 = 0 the eye and view direction stay unchanged.
    c.eye = snappedEye * w1 + c.eye * (1.0 - w1);
    c.center = c.eye + (s * w1 + v * (1.0 - w1)) * h;
    c.up = blendedUp;
    // Removes roll by projecting the frame's up onto the screen plane. It is skipped where the
    // snapped view runs along m_up, as that projection would vanish; an upside-down camera stays
    // upside down.
    if (m_parameters.keepUp && m_up.Cross(s).Length() > kEpsilon &&
        std::fabs(m_up.Dot(liveUp)) > kEpsilon) {
        const Vector3 a0 = m_up.Dot(liveUp) > 0.0 ? m_up : -m_up;
        const Vector3 view = c.center - c.eye;
        c.up = view.Cross(a0).Cross(view).Normalized();
    }
    m_elapsed += dt;
    // Snapping has no end of its own, so the shot always reports that it is still running.
    return true;
}

} // namespace Orbitra
