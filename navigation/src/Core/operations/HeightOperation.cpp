/*
 * Raises and lowers the eye along the up vector without changing the view direction. Begin fixes
 * the allowed height range, Step turns pointer movement into a signed offset, and Update applies
 * the running total to the start camera and clamps the eye to the range.
 */
#include "svnavui/Core/operations/HeightOperation.h"

#include <algorithm>
#include <cstdlib>

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

void HeightOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    m_accumulated = 0.0;
    m_atUpper = m_atLower = false;
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    operations->UpdateSceneBounds();
    const ApplicationParameters& p = operations->GetApplicationParameters();
    const Vector3 u = GetUpVector();
    const double g = u.Dot(p.sceneCenter);
    const double e = u.Dot(m_start.eye);
    // The range is widened to include the starting eye, so the gesture never begins with a jump:
    // center 0, radius 10 and eye 15 give -10 to 15.
    m_lower = std::min(g - p.sceneRadius, e);
    m_upper = std::max(g + p.sceneRadius, e);
}

double HeightOperation::Step(int dy) {
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const double range = m_upper - m_lower;
    // Squares the movement but keeps its sign, so fast drags count for more: 10 gives 100 and -3
    // gives -9.
    const double a = static_cast<double>(dy) * std::abs(dy);
    const double x =
        p.viewportHeight > 0 ? a / p.viewportHeight * range * 0.01 * p.heightFactor : 0.0;
    const Vector3 u = GetUpVector();
    double next = u.Dot(m_start.eye - u * (m_accumulated + x));
    const double now = u.Dot(m_start.eye - u * m_accumulated);
    // Moving back from a limit places next just inside the range, so the checks below let the step
    // through.
    if (m_atUpper && dy > 0) {
        m_atUpper = false;
        next = m_upper - 0.001 * range;
    } else if (m_atLower && dy < 0) {
        m_atLower = false;
        next = m_lower + 0.001 * range;
    }
    if (next < m_lower) {
        if (now < m_lower) {
            m_atLower = true;
            return 0.0;
        }
        // The step that first crosses the limit is still accepted; Update clamps the eye.
        return x;
    }
    if (next > m_upper && now > m_upper) {
        m_atUpper = true;
        return 0.0;
    }
    return x;
}

void HeightOperation::Update(double, CameraParameters& c) {
    if (!m_operations)
        return;
    m_accumulated += Step(m_currentY - m_previousY);
    const Vector3 u = GetUpVector();
    Vector3 eye = m_start.eye - u * m_accumulated;
    const double h = u.Dot(eye);
    if (h < m_lower)
        eye += u * (m_lower - h);
    if (h > m_upper)
        eye += u * (m_upper - h);
    c.eye = eye;
    c.center = eye + (m_start.center - m_start.eye);
}

double HeightOperation::HeightFraction(const CameraParameters& camera) const {
    const double e = GetUpVector().Dot(camera.eye);
    // An empty range also gives 0, which avoids a division by zero. For a range of -10 to 15,
    // height 0 gives 0.4.
    if (e <= m_lower || !(m_upper > m_lower))
        return 0.0;
    if (e >= m_upper)
        return 1.0;
    return (e - m_lower) / (m_upper - m_lower);
}

} // namespace Orbitra
