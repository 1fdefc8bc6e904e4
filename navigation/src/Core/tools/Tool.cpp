/*
 * Holds what the camera tools share: pointer and button state, modifier keys, label and cursor
 * drawing, picking and rewind capture. Derived tools call these handlers first, then act if
 * m_operations is set. The mouse handlers return m_handled, which a tool sets while it is still
 * busy after the release, so a tool can turn away a new press by testing that result.
 */
#include "svnavui/Core/tools/Tool.h"

#include <cstdlib>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

namespace {

int NonNegativeRemainder(int value, int modulus) {
    // Avoids dividing by zero when the viewport has no size.
    if (modulus <= 0)
        return value;
    const int r = value % modulus;
    // In C++ the remainder takes the sign of the value: -10 % 800 is -10, which becomes 790.
    return r < 0 ? r + modulus : r;
}

} // namespace

Tool::~Tool() = default;

void Tool::SetCameraOperations(CameraOperations* operations) {
    m_operations = operations;
}

void Tool::SetRenderer(Renderer* renderer) {
    m_renderer = renderer;
}

void Tool::SetRewindHistory(RewindShot* history) {
    m_rewind = history;
}

void Tool::Render() {
    // An inactive tool draws nothing and requests no cursor unless m_renderOnlyWhileActive has
    // been cleared.
    if (!m_active && m_renderOnlyWhileActive)
        return;
    if ((m_cursorLabel || m_toolLabel) && m_operations && m_renderer) {
        const ApplicationParameters& parameters = m_operations->GetApplicationParameters();
        const int w = parameters.viewportWidth;
        const int h = parameters.viewportHeight;
        // The pointer is wrapped into the viewport, so the label stays with it when its
        // coordinates run past an edge.
        if (m_cursorLabel)
            m_cursorLabel->SetPosition(Vector2(NonNegativeRemainder(m_pointerX, w),
                                               NonNegativeRemainder(m_pointerY, h) - 64));
        if (m_toolLabel)
            m_toolLabel->SetPosition(Vector2(0.5 * w, m_toolLabel->Height()) + m_toolLabelOffset);
        const Box2 view(Vector2(0.5 * w, 0.5 * h), Vector2(0.5 * w, 0.5 * h));
        if (m_renderer->BeginRender(view, m_operations->GetCurrentCamera(),
                                    Renderer::RenderModeScreen)) {
            if (m_cursorLabel)
                m_renderer->Render(m_cursorLabel);
            if (m_toolLabel)
                m_renderer->Render(m_toolLabel);
            m_renderer->EndRender();
        }
    }
    // Through SetCursor, so that a cursor hold of the view manager sees the request.
    if (m_cursor != kNoCursor && m_renderer)
        m_renderer->SetCursor(m_cursor);
}

bool Tool::MouseMove(int x, int y) {
    m_pointerX = x;
    m_pointerY = y;
    // Once set, m_dragged lasts until the next press, even if the pointer comes back. The limit is
    // exclusive: with a threshold of 4, a move of 4 is no drag and a move of 5 is.
    if (m_buttonDown && !m_dragged &&
        (std::abs(x - m_pressX) > m_dragThreshold || std::abs(y - m_pressY) > m_dragThreshold))
        m_dragged = true;
    return m_handled;
}

bool Tool::MouseWheel(int x, int y, int) {
    m_pointerX = x;
    m_pointerY = y;
    return m_handled;
}

bool Tool::ButtonDown(int x, int y) {
    // Press state is recorded whatever the return value, so it is up to date even when the derived
    // tool declines the press.
    m_pointerX = m_pressX = x;
    m_pointerY = m_pressY = y;
    m_buttonDown = true;
    m_dragged = false;
    return m_handled;
}

bool Tool::ButtonUp(int x, int y) {
    m_pointerX = x;
    m_pointerY = y;
    m_buttonDown = false;
    return m_handled;
}

bool Tool::KeyDown(int key) {
    if (key == 0)
        m_shiftDown = true;
    else if (key == 1)
        m_controlDown = true;
    return false;
}

bool Tool::KeyUp(int key) {
    if (key == 0)
        m_shiftDown = false;
    else if (key == 1)
        m_controlDown = false;
    return false;
}

// Without operations the size is 0, as for the height below.
int Tool::ViewWidth() const {
    return m_operations ? m_operations->GetApplicationParameters().viewportWidth : 0;
}

int Tool::ViewHeight() const {
    return m_operations ? m_operations->GetApplicationParameters().viewportHeight : 0;
}

// Without operations the caller gets a default-constructed camera.
CameraParameters Tool::QueryCamera() const {
    CameraParameters camera;
    if (m_operations)
        m_operations->QueryCameraParameters(camera);
    return camera;
}

bool Tool::Pick(int x, int y, Vector3& point) {
    const CameraParameters camera = QueryCamera();
    Vector3 origin, direction;
    ComputeScreenRay(x, y, ViewWidth(), ViewHeight(), camera, origin, direction);
    if (m_renderer && m_renderer->QueryMouseRaySceneIntersection(x, y, origin, direction, point))
        return true;
    // point is written on a miss as well, one direction vector along the ray from its origin.
    // Callers that need a real surface point must test the result.
    point = origin + direction;
    return false;
}

// Does nothing without both a history and operations. Tools pair it with EndCapture, so the
// history gets the camera from before and after the move.
void Tool::BeginCapture() {
    if (m_rewind && m_operations)
        m_rewind->BeginCapture(QueryCamera());
}

void Tool::EndCapture() {
    if (m_rewind && m_operations)
        m_rewind->EndCapture(QueryCamera());
}

void Tool::AcquireResources() {}

void Tool::ReleaseResources() {}

} // namespace Orbitra
