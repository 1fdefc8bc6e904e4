/*
 * Provides three zoom gestures: a drag that feeds operation 5, a drawn rectangle, and the mouse
 * wheel. Drag and wheel share BeginZoom, MoveZoom and EndZoom, which have to run in that order
 * because BeginZoom saves the application parameters and EndZoom puts them back. m_active marks a
 * gesture in progress, while m_handled marks a shot that outlives the gesture. Render clears
 * m_handled and closes the history capture once that shot is gone, so frames must keep coming
 * after the button is released.
 */
#include "svnavui/Core/tools/ZoomTool.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/MotionShots.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/ZoomOperation.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/PivotBall.h"

namespace Orbitra {

ZoomTool::ZoomTool() {
    m_cursor = 2;
}

bool ZoomTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    if (base)
        return base;
    return BeginZoom(x, y);
}

bool ZoomTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    if (!m_active)
        return base;
    // Only a drag zooms by travel: a click stays a click.
    if (m_dragged)
        MoveZoom(x, y);
    return true;
}

bool ZoomTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    if (!m_active)
        return base;
    return EndZoom();
}

bool ZoomTool::BeginZoom(int x, int y) {
    // A running gesture refuses a second start. MouseWheel relies on this result to tell the first
    // wheel event of a gesture from later ones.
    if (m_active || !m_operations || !m_renderer)
        return false;
    m_active = true;
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    // The whole struct is saved, so EndZoom also undoes any other change made to the application
    // parameters during the gesture.
    m_saved = p;
    if (m_limitToScene) {
        const CameraParameters c = QueryCamera();
        const Vector3 d = (c.center - c.eye).Normalized();
        const double r4 = 4.0 * p.sceneRadius;
        double length;
        if (c.projection == 1) {
            length = 2.0 * r4;
        } else {
            auto tan = [](double degrees) { return std::tan(degrees * kDegreesToRadians); };
            // Angles are in degrees and kept per side, so an off-centre view works too. Each
            // quotient is the distance at which the view spans four scene radii along one axis;
            // the larger one satisfies both axes.
            length = std::max(r4 / (tan(c.rightAngle) + tan(c.leftAngle)),
                              r4 / (tan(c.bottomAngle) + tan(c.topAngle)));
        }
        // The room left is that distance minus how far ahead the scene centre already lies. With
        // radius 10 and all four angles at 45, length is 40 / (1 + 1) = 20, and a centre 15 ahead
        // leaves 5. A centre farther away than length gives 0 rather than a negative limit.
        p.zoomMaxDistance = std::max(length - (p.sceneCenter - c.eye).Dot(d), 0.0);
        p.zoomThrough = false;
    }
    if (m_keepPivot) {
        m_operations->CenterPivotInView();
        if (m_pivotBall)
            m_pivotBall->SetPosition(m_operations->GetCurrentCamera().pivot);
    } else {
        // Without m_keepPivot the zoom works around the point picked under the pointer, so the new
        // pivot has to be applied before BeginOperation.
        CameraParameters camera = QueryCamera();
        Pick(x, y, camera.pivot);
        m_operations->ApplyCameraParameters(camera);
        if (m_pivotBall)
            m_pivotBall->SetPosition(camera.pivot);
    }
    if (m_pivotBall) {
        m_pivotBall->SetVisible(true);
        m_pivotBall->UpdateSize(QueryCamera());
    }
    // Tool and operation count y in opposite directions: in a view 600 high, y = 0 becomes 599.
    // MoveZoom makes the same conversion, and the two must agree or the zoom would jump on the
    // first move.
    m_operations->BeginOperation(5, x, ViewHeight() - y - 1);
    BeginCapture();
    return true;
}

bool ZoomTool::MoveZoom(int x, int y) {
    if (!m_active || !m_operations)
        return false;
    m_operations->SetOperationPosition(x, ViewHeight() - y - 1, 5);
    return true;
}

bool ZoomTool::EndZoom() {
    if (!m_active || !m_operations)
        return false;
    m_active = false;
    // Restored before a click shot can start, so the temporary distance limit covers the drag
    // alone.
    m_operations->GetApplicationParameters() = m_saved;
    m_operations->EndOperation(5);
    // A drag, or a tool without click zoom, is finished here. A click goes on to start a shot and
    // leaves the capture open and the pivot ball visible until Render sees that the shot has
    // ended.
    if (m_dragged || !m_clickZoom) {
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
        EndCapture();
        return true;
    }
    ZoomShotParameters shot;
    shot.direction = m_shiftDown ? 1 : 0;
    shot.fraction = m_shiftDown ? 0.5 : 0.3333333333333333;
    shot.targetCameraPosition = 0;
    shot.duration = 0.5;
    m_operations->StartZoomShot(shot);
    m_handled = true;
    return true;
}

void ZoomTool::Render() {
    if (!m_active && !m_handled) {
        Tool::Render();
        return;
    }
    // The click shot has ended once GetShot returns null; this does the clean-up that EndZoom put
    // off.
    if (m_handled && m_operations && !m_operations->GetShot()) {
        m_handled = false;
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
        EndCapture();
        Tool::Render();
        return;
    }
    if (m_active && m_limitToScene && m_operations) {
        const auto* zoom = dynamic_cast<const ZoomOperation*>(m_operations->GetOperation(5));
        const double progress = zoom ? zoom->GetProgress() : 0.0;
        const double limit = m_operations->GetApplicationParameters().zoomMaxDistance;
        // A limit of 0 leaves no room to zoom out, so progress 0 already counts as being at the
        // outer limit. With room left, only -1 does.
        if ((progress == -1.0 && limit > 0.0) || (progress == 0.0 && limit <= 0.0))
            m_toolLabel = m_zoomOutLimitLabel;
        else if (progress == 1.0)
            m_toolLabel = m_zoomInLimitLabel;
        else
            m_toolLabel = nullptr;
    }
    Tool::Render();
}

RectZoomTool::RectZoomTool() {
    m_wrapCursor = false;
}

void RectZoomTool::Clamp(int& x, int& y) const {
    // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when the
    // upper bound is below the lower one. The far edge itself is allowed: x may equal the view
    // width.
    x = std::clamp(x, 0, std::max(ViewWidth(), 0));
    y = std::clamp(y, 0, std::max(ViewHeight(), 0));
}

bool RectZoomTool::ButtonDown(int x, int y) {
    Tool::ButtonDown(x, y);
    m_pressPointX = x;
    m_pressPointY = y;
    // A press while the previous shot still runs is consumed but starts nothing, so the rectangle
    // that Render is animating stays as it was.
    if (!m_active && !m_handled) {
        m_active = true;
        // Both outlines start collapsed on the press point. The z values are set only here,
        // because UpdateRectangle writes just x and y.
        for (int i = 0; i < 4; ++i) {
            float* corners[2] = {m_inner + 3 * i, m_outer + 3 * i};
            for (float* c : corners) {
                c[0] = static_cast<float>(x);
                c[1] = static_cast<float>(y);
                c[2] = 0.0f;
            }
        }
        // Two crossing segments, 20 pixels long and 6 floats each; Render draws them as m_cross
        // and m_cross + 6.
        const float cross[12] = {float(x),      float(y + 10), 0, float(x),      float(y - 10), 0,
                                 float(x - 10), float(y),      0, float(x + 10), float(y),      0};
        std::copy(cross, cross + 12, m_cross);
        m_left = m_right = x;
        m_bottom = m_top = y;
        BeginCapture();
    }
    return true;
}

// Mode 1 spans the rectangle from the press point to the pointer. Otherwise the press point is the
// centre and the rectangle keeps the proportions of the view.
void RectZoomTool::UpdateRectangle(int x, int y) {
    const double w = ViewWidth(), h = ViewHeight();
    if (m_mode == 1) {
        m_left = std::min(m_pressPointX, x);
        m_right = std::max(m_pressPointX, x);
        m_bottom = std::min(m_pressPointY, y);
        m_top = std::max(m_pressPointY, y);
    } else {
        double a = std::abs(x - m_pressPointX);
        double b = std::abs(y - m_pressPointY);
        const double aspect = h > 0.0 ? w / h : 1.0;
        // The shorter side is widened to match the view. With aspect 2, a = 100 and b = 80 give a
        // ratio of 1.25, so a becomes 160. A purely horizontal drag divides by zero, which yields
        // infinity and takes the first branch; with no travel at all the comparison is false and
        // both sides stay 0.
        if (a / b > aspect)
            b = a / aspect;
        else
            a = b * aspect;
        // Limits the size to the full view but not the position, so a centred rectangle can still
        // reach past an edge.
        if (w < 2.0 * a || h < 2.0 * b) {
            a = w / 2.0;
            b = h / 2.0;
        }
        m_left = m_pressPointX - a;
        m_right = m_pressPointX + a;
        m_bottom = m_pressPointY - b;
        m_top = m_pressPointY + b;
    }
    const double inner[8] = {m_left, m_top, m_right, m_top, m_right, m_bottom, m_left, m_bottom};
    const double outer[8] = {m_left - 1,  m_top + 1,    m_right + 1, m_top + 1,
                             m_right + 1, m_bottom - 1, m_left - 1,  m_bottom - 1};
    for (int i = 0; i < 4; ++i) {
        m_inner[3 * i] = static_cast<float>(inner[2 * i]);
        m_inner[3 * i + 1] = static_cast<float>(inner[2 * i + 1]);
        m_outer[3 * i] = static_cast<float>(outer[2 * i]);
        m_outer[3 * i + 1] = static_cast<float>(outer[2 * i + 1]);
    }
    if (m_operations)
        m_operations->RequestApplicationUpdate();
}

bool RectZoomTool::MouseMove(int x, int y) {
    Tool::MouseMove(x, y);
    // Corner mode keeps the pointer inside the view; centred mode takes it unclamped and limits
    // the size in UpdateRectangle instead.
    if (m_mode == 1)
        Clamp(x, y);
    if (m_active)
        UpdateRectangle(x, y);
    return true;
}

bool RectZoomTool::KeyDown(int key) {
    Tool::KeyDown(key);
    if (key == 1) {
        // Holding key 1 selects the centred mode and KeyUp returns to corner mode. Both rebuild
        // the outline from the last pointer position, so the switch shows without a mouse move.
        m_mode = 0;
        if (m_active)
            UpdateRectangle(m_pointerX, m_pointerY);
    } else if (key == 8) {
        m_active = false;
        if (m_operations)
            m_operations->RequestApplicationUpdate();
    }
    return true;
}

bool RectZoomTool::KeyUp(int key) {
    Tool::KeyUp(key);
    if (key == 1) {
        m_mode = 1;
        if (m_active) {
            int x = m_pointerX, y = m_pointerY;
            Clamp(x, y);
            UpdateRectangle(x, y);
        }
    }
    return true;
}

bool RectZoomTool::ButtonUp(int x, int y) {
    Tool::ButtonUp(x, y);
    if (m_mode == 1)
        Clamp(x, y);
    bool started = false;
    const double w = m_right - m_left;
    const double h = m_top - m_bottom;
    // Requires a real drag with extent on both axes, because the zoom factor below divides by w
    // and h.
    if (!m_handled && m_dragged && m_active && w > 0.0 && h > 0.0 && m_operations && m_renderer) {
        CameraParameters camera = QueryCamera();
        Vector3 pivot;
        // If the query over the whole rectangle fails, the point picked at its centre becomes the
        // pivot.
        if (!m_renderer->ReservedQuery(static_cast<int>(m_left), static_cast<int>(m_bottom),
                                       static_cast<int>(m_right), static_cast<int>(m_top), pivot))
            Pick(static_cast<int>((m_left + m_right) * 0.5),
                 static_cast<int>((m_bottom + m_top) * 0.5), pivot);
        camera.pivot = pivot;
        m_operations->ApplyCameraParameters(camera);
        if (m_pivotBall) {
            m_pivotBall->SetPosition(pivot);
            m_pivotBall->SetVisible(false);
            m_pivotBall->UpdateSize(camera);
        }
        const double vw = ViewWidth(), vh = ViewHeight();
        const Vector3 d = (camera.center - camera.eye).Normalized();
        const Vector3 u = camera.up.Normalized();
        const Vector3 r = d.Cross(u).Normalized();
        const Vector3 v = pivot - camera.eye;
        // Takes the smaller of the two enlargements so the whole rectangle still fits. For a 500
        // by 200 rectangle in a 1000 by 800 view, 2.5 > 1.25 selects 1000 / 500 = 2, not 800 / 200
        // = 4.
        const double k = w / h > vw / vh ? vw / w : vh / h;
        ZoomRectShotParameters shot;
        shot.reserved = 0;
        shot.duration = 0.75;
        shot.rightOffset = v.Dot(r);
        shot.upOffset = v.Dot(u);
        // Enlarging by k means ending at 1 / k of the depth: with k = 2 and the pivot 40 ahead,
        // the camera moves 20 forward. The right and up offsets bring the pivot onto the view
        // axis.
        shot.forwardOffset = v.Dot(d) * (1.0 - 1.0 / k);
        m_operations->StartZoomRectShot(shot);
        // From here Render owns the end of the gesture: m_handled blocks new presses and keeps the
        // capture open until the shot is gone.
        m_handled = started = true;
    }
    // A gesture that starts no shot ends its capture here (a shot's ends with the shot).
    if (m_active && !started)
        EndCapture();
    m_active = false;
    return true;
}

void RectZoomTool::Render() {
    if (m_operations && m_renderer && (m_active || m_handled)) {
        const int w = ViewWidth(), h = ViewHeight();
        const Box2 view(Vector2(0.5 * w, 0.5 * h), Vector2(0.5 * w, 0.5 * h));
        // Null both when no shot runs and when the running shot is of another kind; either way the
        // handled state ends below.
        const auto* shot = dynamic_cast<const ZoomRectShot*>(m_operations->GetShot());
        if (m_renderer->BeginRender(view, m_operations->GetCurrentCamera(),
                                    Renderer::RenderModeScreen)) {
            Renderer::MaterialParams white, black;
            white.drawMode = black.drawMode = Renderer::DrawWireOnTop;
            // The black outline lies one pixel outside the other, so the rectangle stands out
            // against both light and dark scenes.
            black.color[0] = black.color[1] = black.color[2] = 0.0f;
            if (m_active) {
                m_renderer->RenderGeometry(4, m_inner, nullptr, &white);
                m_renderer->RenderGeometry(4, m_outer, nullptr, &black);
                if (m_mode == 0) {
                    m_renderer->RenderGeometry(2, m_cross, nullptr, &white);
                    m_renderer->RenderGeometry(2, m_cross + 6, nullptr, &white);
                }
            } else if (m_handled && shot) {
                // The rectangle grows into the view while the shot runs.
                Vector2 p;
                m_renderer->ProjectToScreen(m_operations->GetCurrentCamera().pivot, p);
                const double t = shot->Progress();
                const double s = shot->ZoomFactor();
                const double mx = (m_left + m_right) * 0.5, my = (m_bottom + m_top) * 0.5;
                float inner[12], outer[12];
                for (int i = 0; i < 12; i += 3) {
                    for (const auto& [from, to] :
                         {std::pair<const float*, float*>(m_inner, inner), {m_outer, outer}}) {
                        // Blends from the drawn corner at t = 0 to the corner scaled by s about
                        // the rectangle's centre and moved to the projected pivot at t = 1. With
                        // from = 400, mx = 300, s = 2 and p.x = 500 the target is 700, and t = 0.5
                        // gives 550.
                        to[i] =
                            static_cast<float>(((from[i] - mx) * s + p.x) * t + (1 - t) * from[i]);
                        to[i + 1] = static_cast<float>(((from[i + 1] - my) * s + p.y) * t +
                                                       (1 - t) * from[i + 1]);
                        to[i + 2] = from[i + 2];
                    }
                }
                m_renderer->RenderGeometry(4, inner, nullptr, &white);
                m_renderer->RenderGeometry(4, outer, nullptr, &black);
            }
            m_renderer->EndRender();
        }
        if (m_handled && !shot) {
            m_handled = false;
            EndCapture();
        }
    }
    Tool::Render();
}

MouseWheelZoomTool::MouseWheelZoomTool() {
    // A wheel gesture never presses a button, so it is never a click.
    m_clickZoom = false;
}

bool MouseWheelZoomTool::MouseWheel(int x, int y, int delta) {
    Tool::MouseWheel(x, y, delta);
    // Succeeds only for the first event of a gesture, so the anchor stays fixed and m_delta adds
    // up over the events that follow.
    if (BeginZoom(x, y)) {
        m_anchorX = x;
        m_anchorY = y;
        m_delta = 0;
    }
    if (!m_active)
        return m_handled;
    // Each wheel event restarts the timer, so the half second in Render counts from the last
    // event, not the first.
    m_stopwatch.Reset();
    m_stopwatch.Start();
    m_delta += delta;
    // The wheel imitates a vertical drag from the anchor: a total of 120 is 4 pixels. Dividing the
    // running total rather than each delta lets small steps add up, so three deltas of 10 make one
    // pixel.
    MoveZoom(m_anchorX, m_anchorY + m_delta / 30);
    return true;
}

// Goes to Tool rather than ZoomTool, so pointer movement cannot steer a wheel zoom; it is merely
// consumed while one is active. The two button handlers follow the same pattern.
bool MouseWheelZoomTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    return m_active ? true : base;
}

bool MouseWheelZoomTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    return m_active ? true : base;
}

bool MouseWheelZoomTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    return m_active ? true : base;
}

void MouseWheelZoomTool::Render() {
    if (m_active) {
        // No event marks the end of a wheel gesture, so the pause is detected here, when a frame
        // is drawn.
        m_stopwatch.Stop();
        if (m_stopwatch.Lap() >= 0.5)
            EndZoom();
    }
    Tool::Render();
}

bool MouseWheelZoomTool::EndZoom() {
    const bool ended = ZoomTool::EndZoom();
    m_stopwatch.Reset();
    return ended;
}

} // namespace Orbitra
