/*
 * Orbits the camera around its pivot while the button is held, with the pivot ball shown there.
 * The press centers the pivot, saves the upright settings, replaces them for the chosen mode and
 * begins the operation; the release undoes this once the operation has ended.
 */
#include "svnavui/Core/tools/OrbitTool.h"

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/tools/PivotBall.h"

namespace Orbitra {

OrbitTool::OrbitTool() {
    m_cursor = 1;
}

bool OrbitTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    if (base || !m_operations)
        return base;
    m_active = true;
    // Done before the camera is read, so the ball is placed at the centered pivot.
    m_operations->CenterPivotInView();
    const CameraParameters& camera = m_operations->GetCurrentCamera();
    if (m_pivotBall) {
        m_pivotBall->SetPosition(camera.pivot);
        m_pivotBall->SetVisible(true);
        m_pivotBall->UpdateSize(camera);
    }
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    m_savedKeepUpright = p.keepSceneUpright;
    m_savedUprightConstraint = p.uprightConstraint;
    // Turntable mode orbits in a frame built from the current front and up vectors, and turns off
    // uprightConstraint in favour of keepSceneUpright.
    if (m_turntable) {
        p.orbitUseCustomFrame = true;
        p.orbitFrameFront = m_operations->GetFrontVector();
        p.orbitFrameUp = m_operations->GetUpVector();
        p.keepSceneUpright = true;
        p.uprightConstraint = false;
    } else {
        p.keepSceneUpright = p.uprightConstraint = m_upright;
    }
    m_operations->BeginOperation(1, x, ViewHeight() - y - 1);
    BeginCapture();
    return true;
}

bool OrbitTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    if (!m_active || !m_operations)
        return base;
    // A turntable ignores vertical motion: after a press at row 200, a move to row 350 still
    // reports row 200.
    const int row = m_turntable ? m_pressY : y;
    m_operations->SetOperationPosition(x, ViewHeight() - row - 1, 1);
    return true;
}

bool OrbitTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    if (!m_active || !m_operations)
        return base;
    m_active = false;
    m_operations->EndOperation(1);
    if (m_pivotBall)
        m_pivotBall->SetVisible(false);
    EndCapture();
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    p.keepSceneUpright = m_savedKeepUpright;
    p.uprightConstraint = m_savedUprightConstraint;
    if (m_turntable)
        p.orbitUseCustomFrame = false;
    return true;
}

} // namespace Orbitra
