/*
 * Moves the camera's pivot to the point of the model under the cursor. A press saves the old
 * pivot, and the press, each move and the release all go through CenterAt, which picks and applies
 * the pivot at once. A release on the model starts a centering shot, while a release off it puts
 * the saved pivot back. The shot outlives the button, so m_handled stays set until Render sees
 * that the shot has ended and closes the rewind capture.
 */
#include "svnavui/Core/tools/CenterTool.h"

#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/PivotBall.h"

namespace Orbitra {

namespace {
constexpr int kHintString = 32; // "Click or drag on model to set Pivot"
}

CenterTool::CenterTool(int labelId) : m_labelId(labelId) {
    m_cursor = kArrowCursor;
}

void CenterTool::AcquireResources() {
    if (!m_renderer)
        return;
    m_hint = m_renderer->AcquireStringIcon(kHintString);
    // Tool::Render already places the label at its own height, so this doubles it: a hint 30 high
    // is put at 60.
    m_toolLabelOffset = Vector2(0.0, m_hint ? m_hint->Height() : 0.0);
    m_renderOnlyWhileActive = false;
}

void CenterTool::ReleaseResources() {
    if (m_renderer && m_hint)
        m_hint = m_renderer->ReleaseStringIcon(kHintString);
}

void CenterTool::CenterAt(int x, int y) {
    if (!m_operations)
        return;
    CameraParameters camera = QueryCamera();
    if (x < 0 || x > ViewWidth() || y < 0 || y > ViewHeight()) {
        m_hit = false;
    } else {
        // Pick writes a fallback point even on a miss, so it gets a local and the pivot changes
        // only on a hit.
        Vector3 point;
        m_hit = Pick(x, y, point);
        if (m_hit)
            camera.pivot = point;
    }
    if (m_pivotBall) {
        m_pivotBall->SetPosition(camera.pivot);
        m_pivotBall->SetVisible(m_hit);
        m_pivotBall->UpdateSize(camera);
    }
    m_operations->ApplyCameraParameters(camera);
    m_operations->RequestApplicationUpdate();
}

bool CenterTool::ButtonDown(int x, int y) {
    Tool::ButtonDown(x, y);
    if (!m_operations)
        return false;
    m_active = true;
    // Must come before CenterAt, which may overwrite the pivot.
    m_savedPivot = QueryCamera().pivot;
    if (m_pivotBall)
        m_pivotBall->SetLabelString(m_labelId);
    CenterAt(x, y);
    return true;
}

bool CenterTool::MouseMove(int x, int y) {
    if (m_active && !m_handled)
        CenterAt(x, y);
    return true;
}

bool CenterTool::ButtonUp(int x, int y) {
    Tool::ButtonUp(x, y);
    if (!m_operations)
        return false;
    // Picks once more, so the release point and not the last move decides between shot and
    // restore.
    CenterAt(x, y);
    if (m_active) {
        m_cursor = kArrowCursor;
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
        if (m_hit) {
            // Opened before the shot starts, so the capture begins with the camera as it was
            // before the flight.
            BeginCapture();
            CenterShotParameters shot;
            shot.point = QueryCamera().pivot;
            shot.completeFraction = 1.0;
            shot.duration = 0.5;
            m_operations->StartCenterShot(shot);
            if (m_pivotBall) {
                m_pivotBall->SetLabelString(m_labelId);
                m_pivotBall->SetVisible(true);
            }
            m_handled = true;
        } else {
            // An earlier move of the same drag may have hit the model and moved the pivot, hence
            // the restore.
            CameraParameters camera = QueryCamera();
            camera.pivot = m_savedPivot;
            m_operations->ApplyCameraParameters(camera);
        }
    }
    m_hit = false;
    m_operations->RequestApplicationUpdate();
    m_active = false;
    return true;
}

void CenterTool::Render() {
    if (m_hint && !m_hit && !m_handled)
        m_toolLabel = m_hint;
    if (m_active) {
        if (m_hit) {
            m_cursor = kArrowCursor;
            m_toolLabel = nullptr;
        } else {
            m_cursor = 23;
            m_toolLabel = m_hint;
        }
    }
    if (m_handled && m_operations && !m_operations->IsShotActive()) {
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
        EndCapture();
        m_handled = false;
    }
    // Runs last because it draws the label and requests the cursor chosen above.
    Tool::Render();
}

} // namespace Orbitra
