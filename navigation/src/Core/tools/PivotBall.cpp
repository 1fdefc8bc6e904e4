/*
 * Draws the ball, ring and label that mark the camera's pivot. UpdateSize fixes the ball's size in
 * scene units from what the camera sees at that moment, and Render later compares that size with
 * the current view to fade the ball out as the camera closes in. The label is a shared string icon
 * held under m_labelId, placed by projecting the ball's position to the screen. A timer can hide
 * the ball after a delay.
 */
#include "svnavui/Core/tools/PivotBall.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetGrey(ResourceIcon3D& icon, float alpha) {
    float* c = icon.Material().color;
    c[0] = c[1] = c[2] = 0.168f;
    c[3] = alpha;
}

double Tan(double degrees) {
    return std::tan(degrees * kDegreesToRadians);
}

} // namespace

void PivotBallHideTimer::OnTimer() {
    if (!m_ball)
        return;
    m_ball->SetVisible(false);
    if (CameraOperations* operations = m_ball->GetCameraOperations())
        operations->RequestApplicationUpdate();
}

PivotBall::PivotBall() : m_hideTimer(new PivotBallHideTimer(this)) {
    m_ball.visible = false;
    m_ring.visible = false;
    SetGrey(m_ball, 1.0f);
    SetGrey(m_ring, 0.5f);
}

PivotBall::~PivotBall() {
    // The timer goes first: an expiry must never reach a ball that is gone.
    m_hideTimer.reset();
}

bool PivotBall::Create() {
    if (!m_renderer)
        return false;
    if (!m_label)
        m_label = m_renderer->AcquireStringIcon(m_labelId);
    return true;
}

bool PivotBall::Destroy() {
    // Stopped before the renderer check, so no hide stays pending even when there is no renderer.
    m_hideTimer->Stop();
    if (!m_renderer)
        return false;
    if (m_label) {
        m_label = m_renderer->ReleaseStringIcon(m_labelId);
        m_renderer->UpdateResources();
    }
    return true;
}

void PivotBall::SetPosition(Vector3 position) {
    m_ball.SetPosition(position);
}

Vector3 PivotBall::GetPosition() {
    return m_ball.Position();
}

double PivotBall::GetSize() {
    return m_ball.Size();
}

void PivotBall::SetVisible(bool visible) {
    // Drops any pending hide, so an old timer cannot hide a ball that has just been shown again.
    m_hideTimer->Stop();
    m_ball.visible = visible;
}

// Returns false if the ball is already hidden. A delay of zero or less hides it at once.
bool PivotBall::HideAfter(double seconds) {
    if (!m_ball.visible)
        return false;
    if (seconds > 0.0)
        m_hideTimer->Start(seconds, false);
    else
        SetVisible(false);
    return true;
}

// Gives the larger side of the view at the ball's depth. With all four angles at 45 degrees and a
// depth of 10, both sides are (1 + 1) * 10 = 20, so UpdateSize makes the ball 0.5. An orthographic
// view does not depend on depth; in perspective a ball behind the eye gives a negative extent.
double PivotBall::VisibleExtent(const CameraParameters& c) const {
    if (c.projection == 1)
        return std::max(c.orthoWidth, c.orthoHeight);
    const Vector3 d = (c.center - c.eye).Normalized();
    const double depth = (m_ball.Position() - c.eye).Dot(d);
    const double horizontal = (Tan(c.leftAngle) + Tan(c.rightAngle)) * depth;
    const double vertical = (Tan(c.topAngle) + Tan(c.bottomAngle)) * depth;
    return std::max(horizontal, vertical);
}

void PivotBall::UpdateSize(const CameraParameters& camera) {
    m_ball.SetSize(VisibleExtent(camera) * 0.025);
}

const float* PivotBall::UpdateOpacity(const CameraParameters& camera) {
    double alpha = 0.0;
    if (m_ball.Size() > kEpsilon) {
        // w is the size the ball would get now over the size it has. It is 1 right after
        // UpdateSize and shrinks as the camera nears: from 0.25 up the ball is opaque, at 0.125
        // alpha is 0.5, and at zero or below, as behind the eye, it vanishes. The check on Size()
        // keeps the division from a zero size.
        const double w = VisibleExtent(camera) * 0.025 / m_ball.Size();
        if (w <= 0.0)
            alpha = 0.0;
        else if (w >= 0.25)
            alpha = 1.0;
        else
            alpha = (std::sin((4.0 * w - 0.5) * kPi) + 1.0) * 0.5;
    }
    m_ball.Material().color[3] = static_cast<float>(alpha);
    return m_ball.Color();
}

void PivotBall::PlaceLabel(const CameraParameters& c, int width, int height) {
    if (!m_label)
        return;
    const Vector3 v = m_ball.Position() - c.eye;
    const Vector3 d = (c.center - c.eye).Normalized();
    const Vector3 s = c.up.Cross(d).Normalized();
    const Vector3 u = d.Cross(s).Normalized();
    const double depth = v.Dot(d);
    // A point behind the eye has no usable projection, so the label is parked off the screen.
    if (depth <= 0.0) {
        m_label->SetPosition(Vector2(-m_label->Width(), -m_label->Height()));
        return;
    }
    const double l = Tan(c.leftAngle) * depth, r = Tan(c.rightAngle) * depth;
    const double t = Tan(c.topAngle) * depth, b = Tan(c.bottomAngle) * depth;
    double hw, hh;
    if (c.projection == 1) {
        hw = c.orthoWidth / 2.0;
        hh = c.orthoHeight / 2.0;
    } else {
        hw = std::max(l, r);
        hh = std::max(t, b);
    }
    // fx is the share of the width on the left of the view axis, and s points left, hence the
    // minus. With equal angles, hw = 10 and width 800, a ball 5 along s lands at (0.5 - 0.25) *
    // 800 = 200.
    const double fx = l / (l + r);
    const double x = (fx - (v.Dot(s) / hw) * fx) * width;
    const double y = b / (b + t) * (v.Dot(u) / hh + 1.0) * height;
    m_label->SetPosition(
        Vector2(x, y + (m_ball.Size() / hh) * 0.25 * height + m_label->Height() * 0.25));
}

void PivotBall::Render() {
    if (!m_ball.visible || !m_operations || !m_renderer)
        return;
    const CameraParameters c = m_operations->GetCurrentCamera();
    // The ball follows the camera's pivot, so a position given to SetPosition is replaced at the
    // next draw.
    m_ball.SetPosition(c.pivot);
    m_ring.SetPosition(c.pivot);
    m_ring.SetSize(m_ball.Size());
    const float* colour = UpdateOpacity(c);
    m_ring.Material().color[3] = colour[3] * 0.5f;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const int width = p.viewportWidth, height = p.viewportHeight;
    if (m_label)
        PlaceLabel(c, width, height);
    const Box2 view(Vector2(width / 2.0, height / 2.0), Vector2(width / 2.0, height / 2.0));
    if (m_renderer->BeginRender(view, c, Renderer::RenderModeScene)) {
        // The first pass ignores depth so that the ring shows through geometry in front of it; the
        // second adds to it where it is not hidden.
        m_ring.Material().drawMode = Renderer::DrawFilledNoDepth;
        m_renderer->Render(&m_ring);
        m_ring.Material().drawMode = Renderer::DrawFilled;
        m_renderer->Render(&m_ring);
        m_renderer->Render(&m_ball);
        m_renderer->EndRender();
    }
    if (m_label && m_renderer->BeginRender(view, c, Renderer::RenderModeScreen)) {
        m_renderer->Render(m_label);
        m_renderer->EndRender();
    }
}

void PivotBall::SetLabelString(int id) {
    if (id == m_labelId)
        return;
    // Released under the old id before m_labelId changes, since the id has to match the icon held.
    if (m_label && m_renderer)
        m_label = m_renderer->ReleaseStringIcon(m_labelId);
    m_labelId = id;
    if (m_renderer)
        m_label = m_renderer->AcquireStringIcon(id);
}

} // namespace Orbitra
