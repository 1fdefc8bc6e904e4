/*
 * Steers camera operation 3 with a press, drag and release. ButtonDown sets m_active and, if the
 * view can be put into perspective, m_walking as well; the other handlers add nothing to the base
 * tool without m_active, and only m_walking feeds or ends the operation. The history capture
 * opened by the press can be cut into slices, which Render closes and reopens while the walk
 * lasts.
 */
#include "svnavui/Core/tools/WalkTool.h"

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/FlyOperation.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

WalkTool::WalkTool() {
    m_cursor = 6;
}

FlyOperation* WalkTool::Fly() const {
    return m_operations ? dynamic_cast<FlyOperation*>(m_operations->GetOperation(3)) : nullptr;
}

bool WalkTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    if (base || !m_operations)
        return base;
    m_active = true;
    // m_active stays set even when this fails, so the warning label is shown and the release is
    // still consumed, but no operation or capture is opened.
    m_walking = m_operations->RestorePerspective();
    if (m_walking) {
        // The start point is the centre of the marker that Render draws. The operation's y runs
        // the other way from the cursor's: in a 1000 by 800 view sx is 500 and sy 160, and the
        // operation gets y = 800 - 160 - 1 = 639.
        const int sx = static_cast<int>(ViewWidth() * 0.5);
        const int sy = static_cast<int>(ViewHeight() * 0.2);
        if (m_renderer)
            m_renderer->SetCursorPosition(sx, sy);
        m_operations->BeginOperation(3, sx, ViewHeight() - sy - 1);
        BeginCapture();
        if (m_captureInterval >= 1.0) {
            m_stopwatch.Reset();
            m_stopwatch.Start();
        }
    } else {
        m_toolLabel = m_warningLabel;
    }
    return true;
}

bool WalkTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    if (!m_active || !m_operations)
        return base;
    if (m_walking)
        m_operations->SetOperationPosition(x, ViewHeight() - y - 1, 3);
    return true;
}

bool WalkTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    if (!m_active || !m_operations)
        return base;
    m_active = false;
    // Only a press that started walking opened operation 3 and a capture, so only that case closes
    // them.
    if (m_walking) {
        m_walking = false;
        m_operations->EndOperation(3);
        EndCapture();
    }
    return true;
}

bool WalkTool::KeyDown(int key) {
    const bool base = Tool::KeyDown(key);
    if (!m_active || !m_operations)
        return base;
    if (key == 3 || key == 4) {
        m_operations->SetOperationModifier(key, true, CameraOperations::kAllOperations);
        return true;
    }
    if (key == 11) {
        if (FlyOperation* fly = Fly())
            fly->SetFast(true);
        return true;
    }
    return base;
}

bool WalkTool::KeyUp(int key) {
    const bool base = Tool::KeyUp(key);
    if (!m_active || !m_operations)
        return base;
    if (key == 3 || key == 4) {
        m_operations->SetOperationModifier(key, false, CameraOperations::kAllOperations);
        return true;
    }
    if (key == 11) {
        if (FlyOperation* fly = Fly())
            fly->SetFast(false);
        return true;
    }
    return base;
}

void WalkTool::Render() {
    if (m_active && m_operations && m_renderer) {
        const int w = ViewWidth(), h = ViewHeight();
        const FlyOperation* fly = Fly();
        const Box2 view(Vector2(0.5 * w, 0.5 * h), Vector2(0.5 * w, 0.5 * h));
        if (m_renderer->BeginRender(view, m_operations->GetCurrentCamera(),
                                    Renderer::RenderModeScreen)) {
            ResourceIcon2D marker(m_walking ? 94 : 93);
            // The dead zone is a half-extent: a walkDeadZone of 20 gives a marker 40 wide.
            const double side = 2.0 * m_operations->GetApplicationParameters().walkDeadZone;
            marker.SetSize(side, side);
            marker.SetPosition(Vector2(w * 0.5, h * 0.2));
            marker.SetOpacity(fly && fly->IsInDeadZone() ? 1.0 : 0.4);
            m_renderer->Render(&marker);
            m_renderer->EndRender();
        }
        m_cursor = m_walking && fly ? fly->DirectionCursor() : 6;
        // Intervals below 1.0 turn slicing off, as in ButtonDown. Otherwise the first frame whose
        // lap reaches the interval ends one capture and starts the next, so a long walk leaves
        // several history entries.
        if (m_walking && m_captureInterval >= 1.0) {
            m_stopwatch.Stop();
            if (m_stopwatch.Lap() >= m_captureInterval) {
                EndCapture();
                BeginCapture();
                m_stopwatch.Reset();
                m_stopwatch.Start();
            }
        }
    }
    Tool::Render();
}

} // namespace Orbitra
