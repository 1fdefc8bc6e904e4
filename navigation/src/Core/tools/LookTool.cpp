/*
 * Drives the camera's look operation from a mouse drag, and in LookMoveTool a second operation
 * from the arrow keys held during that drag. The tool's own invert and upright settings are
 * written into the shared application parameters on the press and put back on the release.
 * LookMoveTool wraps the base handlers, and both operations live only while m_active is set.
 */
#include "svnavui/Core/tools/LookTool.h"

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

LookTool::LookTool() {
    m_cursor = 4;
}

bool LookTool::ButtonDown(int x, int y) {
    const bool base = Tool::ButtonDown(x, y);
    if (base || !m_operations)
        return base;
    m_active = true;
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    m_savedInvert = p.invertLookVertical;
    m_savedUprightConstraint = p.uprightConstraint;
    // Set before the operation begins and restored only after it ends, so the whole drag runs
    // under the tool's settings.
    p.invertLookVertical = m_invert;
    p.uprightConstraint = m_upright;
    // Flips the row to count from the opposite edge: in a view 600 high, row 0 becomes 599 and row
    // 599 becomes 0.
    m_operations->BeginOperation(2, x, ViewHeight() - y - 1);
    BeginCapture();
    return true;
}

bool LookTool::MouseMove(int x, int y) {
    const bool base = Tool::MouseMove(x, y);
    if (!m_active || !m_operations)
        return base;
    m_operations->SetOperationPosition(x, ViewHeight() - y - 1, 2);
    return true;
}

bool LookTool::ButtonUp(int x, int y) {
    const bool base = Tool::ButtonUp(x, y);
    if (!m_active || !m_operations)
        return base;
    m_active = false;
    m_operations->EndOperation(2);
    EndCapture();
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    p.invertLookVertical = m_savedInvert;
    p.uprightConstraint = m_savedUprightConstraint;
    return true;
}

bool LookMoveTool::ButtonDown(int x, int y) {
    const bool result = LookTool::ButtonDown(x, y);
    // Key changes outside a drag never reach SetKey, so a key let go after the last drag could
    // otherwise still count as held.
    m_right = m_left = m_up = m_down = false;
    if (m_active && m_operations)
        m_operations->BeginOperation(8, 0, 0);
    return result;
}

bool LookMoveTool::ButtonUp(int x, int y) {
    // Has to precede the base call, which clears m_active.
    if (m_active && m_operations)
        m_operations->EndOperation(8);
    return LookTool::ButtonUp(x, y);
}

// Callers must have checked m_operations. Opposite keys cancel out: with m_arrowSpeed 0.5, right
// alone gives x = 500, right and left together 0.
bool LookMoveTool::SetKey(int key, bool down) {
    switch (key) {
    case 3:
        m_up = down;
        break;
    case 4:
        m_down = down;
        break;
    case 5:
        m_right = down;
        break;
    case 6:
        m_left = down;
        break;
    default:
        return false;
    }
    const double scale = m_arrowSpeed * 1000.0;
    const int x = static_cast<int>((int(m_right) - int(m_left)) * scale);
    const int y = static_cast<int>((int(m_up) - int(m_down)) * scale);
    m_operations->SetOperationPosition(x, y, 8);
    return true;
}

bool LookMoveTool::KeyDown(int key) {
    const bool base = LookTool::KeyDown(key);
    if (!m_active || !m_operations)
        return base;
    return SetKey(key, true);
}

bool LookMoveTool::KeyUp(int key) {
    const bool base = LookTool::KeyUp(key);
    if (!m_active || !m_operations)
        return base;
    return SetKey(key, false);
}

} // namespace Orbitra
