/*
 * Turns a click on a surface into a shot that looks at it along its normal. The press starts the
 * renderer's mouseover component, and a release at the very same pixel asks it for the point and
 * normal, from which the shot's distance is worked out. Render then waits for the shot to go away
 * before it ends the capture and the mouseover and hides the pivot ball.
 */
#include "svnavui/Core/tools/LookAtTool.h"

#include <algorithm>

#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/PivotBall.h"

namespace Orbitra {

LookAtTool::LookAtTool() {
    m_cursor = 5;
    m_wrapCursor = false;
}

bool LookAtTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    // base is m_handled here, so a press is ignored while an earlier shot is still being finished.
    if (base || !m_operations || !m_renderer)
        return base;
    if (m_renderer->BeginMouseoverComponent(m_highlight)) {
        m_avoidGeometry = m_operations->GetApplicationParameters().lookAtAvoidGeometry;
        m_active = true;
    }
    return m_active;
}

bool LookAtTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    if (!m_active || !m_renderer)
        return base;
    if (m_highlight) {
        Vector3 position, normal;
        m_renderer->GetMouseoverComponent(Vector2(x, y), position, normal);
    }
    return true;
}

bool LookAtTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    if (!m_active || !m_operations || !m_renderer)
        return base;
    m_active = false;
    if (x != m_pressX || y != m_pressY)
        return true; // a drag is not a click
    CameraParameters camera = QueryCamera();
    Vector3 point, normal;
    if (!m_renderer->GetMouseoverComponent(Vector2(x, y), point, normal)) {
        m_renderer->EndMouseoverComponent();
        return true;
    }
    // A positive dot product means the normal points away from the eye. With the eye at (0,0,10),
    // the point at the origin and normal (0,0,-1), the product is 10 and the normal becomes
    // (0,0,1).
    if (m_faceCamera && (point - camera.eye).Dot(normal) > 0.0)
        normal = -normal;
    if (m_pivotBall) {
        m_pivotBall->SetPosition(point);
        m_pivotBall->SetVisible(true);
        m_pivotBall->UpdateSize(m_operations->GetCurrentCamera());
    }
    m_operations->ApplyCameraParameters(camera);
    double distance = (point - camera.eye).Length();
    Vector3 obstacle;
    // The ray runs from the surface along the normal, where the camera will end up. If the eye is
    // 10 away and something stands 4 out, the distance becomes 3.6; with an obstacle at 12 it
    // stays 10.
    if (m_avoidGeometry && m_renderer->QueryRaySceneIntersection(point, normal, obstacle) &&
        distance > (obstacle - point).Length())
        distance = 0.9 * (obstacle - point).Length();
    // Refreshes the bounds before globalRadius is read as the upper limit on the distance.
    m_operations->RecalculateGlobalBounds();
    distance = std::min(distance, m_operations->GetApplicationParameters().globalRadius);
    LookAtShotParameters shot;
    shot.reserved = 0;
    shot.duration = 0.75;
    shot.point = point;
    shot.normal = normal;
    shot.distance = distance;
    m_operations->StartLookAtShot(shot);
    m_handled = true;
    BeginCapture();
    return true;
}

bool LookAtTool::KeyDown(int key) {
    const bool base = Tool::KeyDown(key);
    // Key 8 cancels only between press and release; ButtonUp clears m_active, so a started shot is
    // not affected.
    if (key != 8 || !m_active)
        return base;
    m_active = false;
    if (m_renderer)
        m_renderer->EndMouseoverComponent();
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    return true;
}

void LookAtTool::Render() {
    Tool::Render();
    if (m_handled && m_operations && !m_operations->GetShot()) {
        EndCapture();
        if (m_renderer)
            m_renderer->EndMouseoverComponent();
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
        m_handled = false;
        m_operations->RequestApplicationUpdate();
    }
    if (m_pivotBall)
        m_pivotBall->Render();
}

} // namespace Orbitra
