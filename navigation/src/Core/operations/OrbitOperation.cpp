/*
 * Turns the camera about its pivot from pointer or six-axis input, with optional snapping to 26
 * cube directions. Begin captures the start camera and builds the directions; Update then takes
 * the upright path, which turns about a fixed axis, or the free path, which turns about the
 * camera's own axes. With snapping on, SnapAngles measures the angles left to the nearest
 * direction and releases latches, and Detent then turns the input step into an angle. Both paths
 * store their result in m_working, from which the next snap is measured.
 */
#include "svnavui/Core/operations/OrbitOperation.h"

#include <cmath>
#include <limits>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

namespace {

Vector3 Rotate(const Vector3& v, const Vector3& axis, double angle) {
    return Quaternion(axis, angle).Rotate(v);
}

// Faces, then edges per axis pair (first named axis slowest), then corners.
void CubeDirections(Vector3 out[26]) {
    // The six faces have to come first, because SnapTarget restricts itself to them by stopping at
    // index 6. Edges fill 6 to 17 and corners 18 to 25; both are longer than 1, so they need
    // normalising before their dot products can be compared.
    int n = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign : {-1, 1}) {
            double c[3] = {0, 0, 0};
            c[axis] = sign;
            out[n++] = Vector3(c[0], c[1], c[2]);
        }
    const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& pair : pairs)
        for (int first : {-1, 1})
            for (int second : {-1, 1}) {
                double c[3] = {0, 0, 0};
                c[pair[0]] = first;
                c[pair[1]] = second;
                out[n++] = Vector3(c[0], c[1], c[2]);
            }
    for (int i : {-1, 1})
        for (int j : {-1, 1})
            for (int k : {-1, 1})
                out[n++] = Vector3(i, j, k);
}

} // namespace

void OrbitOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    if (!operations)
        return;
    const ApplicationParameters& p = operations->GetApplicationParameters();
    m_start = operations->GetCurrentCamera();
    m_snapping = p.orbitSnapToViews;
    const Vector3 reference = p.orbitUseCustomFrame ? p.orbitFrameUp : operations->GetUpVector();
    if (p.keepSceneUpright && p.uprightConstraint) {
        const Vector3 r = reference.Normalized();
        m_start.up.Normalize();
        const Vector3 e = (m_start.center - m_start.eye).Normalized();
        const double k = m_start.up.Dot(r);
        const double l = std::fabs(e.Dot(r));
        // The up vector is rebuilt only when both it and the view are clearly neither parallel nor
        // perpendicular to the reference.
        if (1.0 - std::fabs(k) > kEpsilon && std::fabs(k) > kEpsilon && 1.0 - l > kEpsilon &&
            l > kEpsilon) {
            // This is the part of r perpendicular to the view, which takes out roll. With r = (0,
            // 1, 0) and e = (0.6, 0.8, 0) it is (-0.48, 0.36, 0), so its length is not 1.
            m_start.up = e.Cross(r).Cross(e);
            // A camera that starts upside down stays upside down instead of flipping over.
            if (k < 0.0)
                m_start.up = -m_start.up;
        }
    }
    m_working = m_start;

    // The scene frame pairs the local axes with the world frame flag set, and the world
    // axes otherwise.
    Vector3 front = p.useWorldFrame ? p.localFront : p.worldFront;
    Vector3 up = p.useWorldFrame ? p.localUp : p.worldUp;
    const Vector3 right = front.Cross(up).Normalized();
    front.Normalize();
    up.Normalize();
    Vector3 cube[26];
    CubeDirections(cube);
    for (int i = 0; i < 26; ++i)
        m_directions[i] = front * cube[i].x + up * cube[i].y + right * cube[i].z;

    // Angles and latches belong to one drag; leftovers would make the next one stick or jump.
    m_horizontal = Axis();
    m_vertical = Axis();
    m_lastTarget = Vector3();
}

Vector3 OrbitOperation::SnapTarget(const Vector3& view, bool facesOnly) const {
    const int count = facesOnly ? 6 : 26;
    int best = 0;
    double bestDot = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        // With candidates normalised, the largest dot product means the smallest angle. On an
        // exact tie the lower index wins, so a face beats an edge and an edge beats a corner.
        const double dot = view.Dot(-m_directions[i].Normalized());
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return -m_directions[best].Normalized();
}

// Finds the turn h about a, and then the turn v about the view's right, that would bring the
// working camera onto the nearest cube direction. It has to run before Detent, because a change of
// target releases latches here.
void OrbitOperation::SnapAngles(const Vector3& a, bool constrained, double& h, double& v) {
    h = v = 0.0;
    if (constrained) {
        Vector3 f = (m_working.center - m_working.eye).Normalized();
        const Vector3 b = SnapTarget(f, false);
        if (std::fabs(std::fabs(a.Dot(f)) - 1.0) < kEpsilon) {
            // Looking along the axis: turn the up to the nearest face direction.
            const Vector3 upTarget = SnapTarget(m_working.up, true);
            h = SignedAngle(m_working.up, upTarget, a);
        } else {
            // Removing the parts along a leaves the horizontal angle by itself. The view and its
            // right are then turned by h, so that v measures just the tilt that remains.
            const Vector3 q = f - a * a.Dot(f);
            const Vector3 bh = b - a * a.Dot(b);
            h = SignedAngle(q, bh, a);
            Vector3 right = f.Cross(m_working.up);
            f = Rotate(f, a, h);
            right = Rotate(right, a, h);
            v = SignedAngle(f, b, right);
        }
        // The vertical latch opens only when the new target has another height along a. With a =
        // (0, 1, 0), moving from (1, 0, 0) to (0, 0, 1) keeps it, as both heights are 0.
        if (b != m_lastTarget && std::fabs(a.Dot(b) - a.Dot(m_lastTarget)) > kEpsilon)
            m_vertical.latched = false;
        m_lastTarget = b;
        return;
    }
    Vector3 p = m_working.center - m_working.eye;
    const Vector3 b = SnapTarget(p, false);
    // UpdateFree builds a perpendicular to the view, so the target needs this projection but p
    // does not.
    const Vector3 bh = b - a * a.Dot(b);
    h = SignedAngle(p, bh, a);
    Vector3 right = p.Cross(m_working.up);
    p = Rotate(p, a, h);
    right = Rotate(right, a, h);
    v = SignedAngle(p, b, right);
    if (b != m_lastTarget) {
        m_horizontal.latched = false;
        m_vertical.latched = false;
    }
    m_lastTarget = b;
}

double OrbitOperation::Detent(Axis& axis, bool horizontal, double snap, double delta) {
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const double window = horizontal ? p.horizontalSnapAngle : p.verticalSnapAngle;
    const double outer = horizontal ? p.horizontalSnapFactor1 : p.verticalSnapFactor1;
    const double inner = horizontal ? p.horizontalSnapFactor2 : p.verticalSnapFactor2;
    const double share = horizontal ? p.horizontalSnapFactor3 : p.verticalSnapFactor3;
    // A latched axis holds still until the input gathered since latching passes snapRelease in
    // either direction. That threshold is in input units, whereas the snap window is an angle.
    if (axis.latched) {
        axis.accumulator += delta;
        double a;
        // Only the excess over the threshold turns the camera, which avoids a jump on release:
        // with snapRelease 0.10, a gathered 0.13 leaves 0.03.
        if (axis.accumulator < -p.snapRelease)
            a = axis.accumulator + p.snapRelease;
        else if (axis.accumulator > p.snapRelease)
            a = axis.accumulator - p.snapRelease;
        else
            return 0.0;
        axis.latched = false;
        return a / inner * p.orbitFactor;
    }
    const double g = std::fabs(snap);
    double a;
    if (g > window) {
        a = p.orbitFactor * delta;
    } else {
        // The window has two zones. With a window of 10 and a share of 0.4 the border is at 6, so
        // a gap of 8 uses the outer factor and a gap of 5 the inner one.
        const double factor = g > (1.0 - share) * window ? outer : inner;
        // Steps toward the target are multiplied by the factor and steps away are divided by it,
        // so a factor above 1 pulls the view in.
        a = snap * delta > 0.0 ? p.orbitFactor * factor * delta : p.orbitFactor / factor * delta;
    }
    // A step that would overshoot is cut to land on the target, and the axis latches. Both
    // accumulators restart, so a latch on the other axis also has to cover its release distance
    // anew.
    if (a * snap > 0.0 && std::fabs(a) > g) {
        m_horizontal.accumulator = 0.0;
        m_vertical.accumulator = 0.0;
        axis.latched = true;
        return snap;
    }
    return a;
}

void OrbitOperation::Update(double, CameraParameters& camera) {
    if (!m_operations)
        return;
    if (m_operations->GetApplicationParameters().keepSceneUpright)
        UpdateConstrained(camera);
    else
        UpdateFree(camera);
}

void OrbitOperation::UpdateConstrained(CameraParameters& c) {
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    double ox, oy, dx, dy;
    // ox and oy cover the whole drag, while dx and dy cover the latest step.
    NormalizeScreenDelta(m_currentX - m_startX, m_currentY - m_startY, ox, oy);
    if (m_sixAxis) {
        dx = m_inputs[4] - m_previousInputs[4];
        dy = m_inputs[3] - m_previousInputs[3];
    } else {
        NormalizeScreenDelta(m_currentX - m_previousX, m_currentY - m_previousY, dx, dy);
    }

    const Vector3 ua = p.orbitUseCustomFrame ? p.orbitFrameUp : m_operations->GetUpVector();
    const Vector3 m = p.orbitUseCustomFrame ? p.orbitFrameFront : m_operations->GetFrontVector();
    const Vector3 n = m.Cross(ua);
    // This is the reference up with its part along the front vector m removed.
    const Vector3 a = n.Cross(m).Normalized();

    // Outside incremental mode the total angle is applied to the start camera again on each
    // update, so rounding does not pile up. With snapping, that total is the stored angle plus the
    // step from Detent.
    const CameraParameters& source = m_incremental ? m_working : m_start;
    const Vector3 pivot = source.pivot;
    Vector3 f = (source.eye - pivot).Normalized();
    const double g = (source.eye - pivot).Length();
    Vector3 s = (source.eye - source.center).Normalized();
    const double h = (source.eye - source.center).Length();
    Vector3 right = (source.center - source.eye).Normalized().Cross(source.up);
    Vector3 up = source.up;

    double snapH = 0.0, snapV = 0.0;
    if (m_snapping)
        SnapAngles(a, true, snapH, snapV);

    if (!p.orbitLockHorizontal) {
        const double startUp = m_start.up.Dot(a);
        // An upside-down camera gets its horizontal drag reversed; if up is perpendicular to a,
        // looking along positive a decides instead. Testing the start camera keeps the sign from
        // changing in the middle of a drag.
        if (startUp < -kEpsilon || (std::fabs(startUp) < kEpsilon &&
                                    (m_start.center - m_start.eye).Normalized().Dot(a) > 0.0)) {
            ox = -ox;
            dx = -dx;
        }
        double angle;
        if (m_incremental)
            angle = p.orbitFactor * dx;
        else if (m_snapping)
            angle = m_horizontal.angle + Detent(m_horizontal, true, snapH, dx);
        else
            angle = p.orbitFactor * ox;
        m_horizontal.angle = angle;
        const Quaternion q(a, angle);
        f = q.Rotate(f);
        s = q.Rotate(s);
        right = q.Rotate(right);
        up = q.Rotate(up);
    }
    if (!p.orbitLockVertical) {
        // Keeping just the parts of right along n and m makes the tilt axis perpendicular to a, so
        // tilting adds no roll. right must already carry the horizontal turn, hence the order of
        // the two blocks.
        const Vector3 t = (n * n.Dot(right) + m * m.Dot(right)).Normalized();
        double angle;
        if (m_incremental)
            angle = p.orbitFactor * dy;
        else if (m_snapping)
            angle = m_vertical.angle + Detent(m_vertical, false, snapV, dy);
        else
            angle = p.orbitFactor * oy;
        m_vertical.angle = angle;
        const Quaternion q(t, angle);
        f = q.Rotate(f).Normalized();
        s = q.Rotate(s).Normalized();
        up = q.Rotate(up).Normalized();
    }
    // Putting the saved lengths back stops rotation rounding from changing the distances to pivot
    // and center.
    c.eye = pivot + f * g;
    c.center = c.eye - s * h;
    c.up = up;
    m_working = c;
}

void OrbitOperation::UpdateFree(CameraParameters& c) {
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    double dx, dy;
    if (m_sixAxis) {
        dx = m_inputs[4] - m_previousInputs[4];
        dy = m_inputs[3] - m_previousInputs[3];
    } else {
        NormalizeScreenDelta(m_currentX - m_previousX, m_currentY - m_previousY, dx, dy);
    }
    // The free path continues from the last result even outside incremental mode, because its axes
    // turn with the camera.
    Vector3 v = m_working.pivot - m_working.eye;
    Vector3 fv = m_working.center - m_working.eye;
    const Vector3 right = fv.Cross(m_working.up);
    Vector3 a = right.Cross(fv).Normalized();
    const double d = v.Length();
    const double length = fv.Length();

    double snapH = 0.0, snapV = 0.0;
    if (m_snapping)
        SnapAngles(a, false, snapH, snapV);

    if (!p.orbitLockHorizontal) {
        const double angle =
            m_snapping ? Detent(m_horizontal, true, snapH, dx) : p.orbitFactor * dx;
        const Quaternion q(a, angle);
        v = q.Rotate(v);
        fv = q.Rotate(fv);
    }
    if (!p.orbitLockVertical) {
        const double angle = m_snapping ? Detent(m_vertical, false, snapV, dy) : p.orbitFactor * dy;
        const Quaternion q(right.Normalized(), angle);
        v = q.Rotate(v);
        fv = q.Rotate(fv);
        // The up vector shares this turn with fv, so the two stay perpendicular. The horizontal
        // turn is about a itself and leaves it as it was.
        a = q.Rotate(a);
    }
    c.eye = c.pivot - v.Normalized() * d;
    c.center = c.eye + fv.Normalized() * length;
    c.up = a.Normalized();
    m_working = c;
}

} // namespace Orbitra
