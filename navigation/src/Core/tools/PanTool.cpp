/*
 * Pans the camera by a drag, using the picked point as a temporary pivot. The old pivot is saved
 * on the press and returned on the release.
 */
#include "svnavui/Core/tools/PanTool.h"

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

PanTool::PanTool() {
    m_cursor = 3;
}

bool PanTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    if (base || !m_operations)
        return base;
    m_active = true;
    CameraParameters camera = QueryCamera();
    m_savedPivot = camera.pivot;
    // The result can be ignored because Pick also fills in a point along the ray on a miss.
    Pick(x, y, camera.pivot);
    m_operations->ApplyCameraParameters(camera);
    m_operations->BeginOperation(0, x, ViewHeight() - y - 1);
    BeginCapture();
    return true;
}

bool PanTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    if (!m_active || !m_operations)
        return base;
    m_operations->SetOperationPosition(x, ViewHeight() - y - 1, 0);
    return true;
}

bool PanTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    if (!m_active || !m_operations)
        return base;
    m_active = false;
    m_operations->EndOperation(0);
    // Reads the camera afresh so that the panned view is kept and only the pivot goes back.
    CameraParameters camera = QueryCamera();
    camera.pivot = m_savedPivot;
    m_operations->ApplyCameraParameters(camera);
    EndCapture();
    return true;
}

} // namespace Orbitra
