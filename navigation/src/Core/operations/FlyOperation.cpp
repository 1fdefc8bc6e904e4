/*
 * Flies the camera continuously while the pointer is held away from where the gesture began: the
 * horizontal offset turns, the vertical offset moves, and two modifiers raise or lower the camera.
 * Nothing happens inside a dead zone around the start point, and speed ramps up smoothly beyond
 * it. The pointer position may run past the view, so whole view widths and heights are recorded as
 * wrap offsets each time it comes back to the dead zone. Those offsets feed both the motion and
 * the choice of cursor.
 */
#include "svnavui/Core/operations/FlyOperation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCos065 = 0.7960837985490559;

// Shared by all instances, so fast mode outlives a single gesture.
std::atomic<bool> s_fast{false};

double Ease(double b) {
    if (b <= 0.0)
        return 0.0;
    if (b < 1.0)
        return (std::sin((b - 0.5) * kPi) + 1.0) / 2.0;
    return b;
}

// (x - start) split into whole view widths and the remainder within one.
void Split(int value, int start, int size, int& wraps, int& rest) {
    // Integer division truncates toward zero, so a pointer 300 left of the start in a view 1000
    // wide has 0 wraps and a rest of start - 300.
    wraps = size > 0 ? (value - start) / size : 0;
    rest = size > 0 ? start + (value - start) % size : value;
}

} // namespace

int FlyOperation::Width() const {
    return m_operations ? m_operations->GetApplicationParameters().viewportWidth : 0;
}

int FlyOperation::Height() const {
    return m_operations ? m_operations->GetApplicationParameters().viewportHeight : 0;
}

void FlyOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    if (operations)
        m_start = operations->GetCurrentCamera();
    m_wrapX = m_wrapY = 0;
    m_inDeadZone = true;
}

static int DeadZone(CameraOperations* operations) {
    return operations ? operations->GetApplicationParameters().walkDeadZone : 30;
}

bool FlyOperation::IsForward() const {
    return WrappedY() < m_startY - DeadZone(m_operations);
}

bool FlyOperation::IsBackward() const {
    return WrappedY() > m_startY + DeadZone(m_operations);
}

bool FlyOperation::IsRight() const {
    return WrappedX() > m_startX + DeadZone(m_operations);
}

bool FlyOperation::IsLeft() const {
    return WrappedX() < m_startX - DeadZone(m_operations);
}

bool FlyOperation::GetFast() const {
    return s_fast.load();
}

void FlyOperation::SetFast(bool fast) {
    s_fast.store(fast);
}

bool FlyOperation::PointerInDeadZone() const {
    const int w = Width(), h = Height();
    const int z = DeadZone(m_operations);
    // Folds the position into 1..w, since it may lie outside the view: with a width of 800, -50
    // becomes 750.
    int cx = w > 0 ? m_currentX % w : m_currentX;
    if (w > 0 && cx <= 0)
        cx += w;
    int cy = h > 0 ? m_currentY % h : m_currentY;
    if (h > 0 && cy <= 0)
        cy += h;
    return std::abs(cx - m_startX) < z && std::abs(cy - m_startY) < z;
}

void FlyOperation::SetWrapping(bool on) {
    // Offsets are recomputed only on entering the dead zone, not while the pointer stays in it.
    if (m_inDeadZone && on)
        return;
    if (on) {
        const int w = Width(), h = Height();
        const int z = DeadZone(m_operations);
        int wraps, restX, restY;
        Split(m_currentX, m_startX, w, wraps, restX);
        Split(m_currentY, m_startY, h, wraps, restY);
        // Pushing the position away from the start by two dead zones makes one just short of a
        // full view count as full. With start 400, width 800 and dead zone 30, position 1190
        // becomes 1250, which is 850 from the start, so m_wrapX is 800 rather than 0.
        const int x = restX < m_startX ? m_currentX - 2 * z : m_currentX + 2 * z;
        const int y = restY < m_startY ? m_currentY - 2 * z : m_currentY + 2 * z;
        int nx, ny, rest;
        Split(x, m_startX, w, nx, rest);
        Split(y, m_startY, h, ny, rest);
        m_wrapX = w * nx;
        m_wrapY = h * ny;
    }
    m_inDeadZone = on;
}

CursorID FlyOperation::DirectionCursor() const {
    if (m_inDeadZone)
        return 6;
    const bool f = IsForward(), b = IsBackward(), r = IsRight(), l = IsLeft();
    CursorID id = 6;
    if (f && r)
        id = 11;
    else if (f && l)
        id = 12;
    else if (f)
        id = 7;
    else if (b && r)
        id = 13;
    else if (b && l)
        id = 14;
    else if (b)
        id = 8;
    else if (r)
        id = 9;
    else if (l)
        id = 10;
    // The table is indexed by the normal cursor id and maps 7..14 to 15..22. Id 6 has no fast
    // counterpart and must be kept out, as its entry is 0.
    if (GetFast() && id != 6) {
        static const CursorID fast[] = {0, 0, 0, 0, 0, 0, 0, 15, 16, 17, 18, 19, 20, 21, 22};
        id = fast[id];
    }
    return id;
}

void FlyOperation::Update(double dt, CameraParameters& c) {
    if (!m_operations)
        return;
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    if (PointerInDeadZone())
        SetWrapping(true);
    else
        m_inDeadZone = false;

    double ox, oy;
    NormalizeScreenDelta(WrappedX() - m_startX, WrappedY() - m_startY, ox, oy);
    const double sx = ox > 0.0 ? -1.0 : 1.0;
    const double sy = oy > 0.0 ? -1.0 : 1.0;
    const double zx =
        p.viewportWidth > 0 ? static_cast<double>(p.walkDeadZone) / p.viewportWidth : 0.0;
    const double zy =
        p.viewportHeight > 0 ? static_cast<double>(p.walkDeadZone) / p.viewportHeight : 0.0;
    // Subtracting the dead zone makes speed start from zero at its edge. An offset of 0.3 with a
    // zone of 0.05 leaves 0.25, and a ramp width of 0.5 turns that into 0.5 for Ease.
    const double ax = std::max(std::fabs(ox) - zx, 0.0);
    const double ay = std::max(std::fabs(oy) - zy, 0.0);
    const double bx = ax / p.walkRampWidth;
    const double by = ay / p.walkRampWidth;
    double turn = Ease(bx) * dt;
    double move = Ease(by) * dt;
    turn = turn > 0.0 ? turn * sx : 0.0;
    move = move > 0.0 ? move * sy : 0.0;

    Vector3 f = (c.center - c.eye).Normalized();
    const double length = (c.center - c.eye).Length();
    const Vector3 front = m_operations->GetFrontVector().Normalized();
    const Vector3 side =
        m_operations->GetFrontVector().Cross(m_operations->GetUpVector()).Normalized();
    Vector3 h = (front * f.Dot(front) + side * f.Dot(side)).Normalized();
    // Looking straight along scene up leaves no horizontal heading. The negated comparison also
    // catches NaN.
    if (!(h.Length() > kEpsilon))
        h = c.up;

    double step = p.sceneScale * p.GetWalkSpeed() * move;
    Vector3 direction = p.flyPlanarMotion ? h : f;
    const Vector3 s = m_operations->GetUpVector();
    if (p.flyPlanarMotion) {
        // The limit is the cosine of 0.65 radians, about 37 degrees, so the reversal applies only
        // to views close to the vertical.
        const double k = c.up.Dot(s);
        if ((k < -kEpsilon && s.Dot(f) < -kCos065) || (k > kEpsilon && s.Dot(f) > kCos065))
            direction = -direction;
    }

    double t = -(p.walkTurnFactor * turn);
    Vector3 axis = c.up;
    if (p.flyPlanarMotion) {
        axis = s;
        const double k = c.up.Dot(s);
        // Reverses the turn when the camera is upside down relative to scene up, or when its up is
        // level while it looks upward.
        if (k < -kEpsilon || (std::fabs(k) < kEpsilon && s.Dot(f) > kEpsilon))
            t = -t;
    }
    Quaternion q(axis, t);
    q.Normalize();
    f = q.Rotate(f).Normalized();
    c.up = q.Rotate(c.up).Normalized();

    // The direction was fixed before the turn, so this step still follows the old heading.
    c.eye += direction * step;
    c.center = c.eye + f * length;

    const Vector3 vertical = p.flyPlanarMotion ? s.Normalized() : c.up.Normalized();
    // Lets the modifiers raise or lower the camera even when there is no forward motion to take a
    // speed from.
    if (step == 0.0)
        step = p.flyVerticalStep;
    const double k = (m_modifierA && !m_modifierB)   ? 1.0
                     : (m_modifierB && !m_modifierA) ? -1.0
                                                     : 0.0;
    const Vector3 lift = vertical * (std::fabs(step) * k);
    c.eye += lift;
    c.center += lift;
}

} // namespace Orbitra
