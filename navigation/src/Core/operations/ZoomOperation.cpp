/*
 * Zooms by recomputing the camera from the one saved in Begin and the total pointer travel, or, in
 * the 2D variant, by scaling the orthographic size alone. The travel becomes a power of zoomBase
 * that scales the eye's distance to the pivot, and its sign, the projection and the minimum pick
 * the branch. m_progress runs below 0 for positive travel, from 0 to 1 toward the minimum and
 * above 1 beyond it.
 */
#include "svnavui/Core/operations/ZoomOperation.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

// With bounds 0.1 and 1.0, an x of 0.55 gives 0.5. Equal bounds are caught by the early returns
// before the division.
double LinearRamp(double x, double start, double end) {
    if (x <= start)
        return 0.0;
    if (x >= end)
        return 1.0;
    return (x - start) / (end - start);
}

void ZoomOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    m_progress = 0.0;
    if (!operations)
        return;
    m_start = operations->GetCurrentCamera();
    const Vector3 d = (m_start.center - m_start.eye).Normalized();
    // Measures how far the center lies beyond the pivot's depth along the view. Tiny values are
    // treated as rounding and set to 0.
    m_centerOffset = (m_start.center - m_start.eye).Length() - (m_start.pivot - m_start.eye).Dot(d);
    if (std::fabs(m_centerOffset) < 1e-5)
        m_centerOffset = 0.0;
}

void ZoomOperation::Update(double, CameraParameters& c) {
    if (!m_operations)
        return;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const double huge = std::numeric_limits<double>::max();
    const CameraParameters& s = m_start;
    const Vector3 pivot = s.pivot;
    const Vector3 d = (s.center - s.eye).Normalized();
    const Vector3 entryEye = c.eye;
    const Vector3 entryCenter = c.center;

    double n = (m_startX - m_currentX) + (m_currentY - m_startY);
    if (p.invertZoom)
        n = -n;
    const double m = std::pow(p.zoomBase, n);
    // Written as a negation so that NaN is turned away along with infinity.
    if (!(m < huge))
        return;
    const double minimum = p.zoomMinDistance;
    const bool ortho = c.projection == 1;

    if (n > 0.0) {
        const double k = p.zoomThroughStart;
        const double mx = p.zoomMaxDistance;
        if (k > n) {
            m_progress = 0.0;
            return;
        }
        // Subtracting k makes the scale start from 1 where the dead zone ends, so the view does
        // not jump. With base 2, k = 3 and n = 5 the eye ends up 4 times as far away.
        const double mPrime = std::pow(p.zoomBase, n - k);
        c.eye = pivot - (pivot - s.eye) * mPrime;
        const Vector3 g = (pivot - s.eye).Normalized();
        // t is the distance backed away from the start eye, which is what zoomMaxDistance limits.
        const double t = (-g).Dot(c.eye - s.eye);
        if (t > mx) {
            c.eye = s.eye - g * mx;
            m_progress = mx > 0.0 ? -1.0 : 0.0;
        } else {
            m_progress = -(t / mx);
        }
        c.center = c.eye + d * (pivot - c.eye).Dot(d);
        if (ortho)
            c.center += d * (m_centerOffset * mPrime);
    } else if (ortho) {
        if ((c.center - c.eye).Length() < minimum || m < minimum) {
            m_progress = 1.0;
            return;
        }
        c.eye = pivot - (pivot - s.eye) * m;
        c.center = c.eye + d * (pivot - c.eye).Dot(d) + d * (m_centerOffset * m);
        // A scale of 1 maps to 0 and the minimum to 1; with a minimum of 0.1, m = 0.55 gives 0.5.
        m_progress = 1.0 - LinearRamp(m, minimum, 1.0);
    } else if (m < minimum) {
        // x is the travel made after the scale reached the minimum. With base 2 and minimum 0.25
        // that happens at 2 pixels, so n = -12 leaves 10.
        const double x = std::fabs(n) - std::fabs(std::log(minimum) / std::log(p.zoomBase));
        if (!p.zoomThrough || !(x > p.zoomThroughPixels)) {
            m_progress = 1.0;
            return;
        }
        const double through = std::trunc(x - p.zoomThroughPixels);
        const double steps = p.viewportHeight > 0 ? through / p.viewportHeight : 0.0;
        const Vector3 q = pivot - (pivot - s.eye) * minimum;
        c.eye = q + (pivot - s.eye) * (steps * p.orthoZoomFactor);
        c.center = c.eye + d * minimum;
        m_progress = 1.0 + steps;
    } else {
        c.eye = pivot - (pivot - s.eye) * m;
        c.center = c.eye + d * (pivot - c.eye).Dot(d);
        m_progress = 1.0 - LinearRamp(m, minimum, 1.0);
    }

    const double view = (c.center - c.eye).Length();
    // A collapsed, infinite or NaN view length would spoil later normalising, so the eye and
    // center from entry are put back.
    if (!(view > kEpsilon) || !(view < huge)) {
        c.eye = entryEye;
        c.center = entryCenter;
    }
    // The orthographic volume follows the view length; a start camera without one keeps its
    // size rather than dividing by zero.
    const double startView = (s.center - s.eye).Length();
    if (startView > kEpsilon) {
        const double ratio = (c.center - c.eye).Length() / startView;
        c.orthoWidth = s.orthoWidth * ratio;
        c.orthoHeight = s.orthoHeight * ratio;
    }
}

void Zoom2DOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    m_axis = 0;
    if (!operations)
        return;
    m_width = operations->GetCurrentCamera().orthoWidth;
    m_height = operations->GetCurrentCamera().orthoHeight;
}

void Zoom2DOperation::Update(double, CameraParameters& camera) {
    if (m_axis == 0) {
        const int ax = std::abs(m_currentX - m_startX);
        const int ay = std::abs(m_currentY - m_startY);
        // Up to 10 pixels of combined travel nothing zooms. Then the longer axis wins, vertical on
        // a tie, and holds until the next Begin. Anchoring at the current position makes the
        // factor start at 1.
        if (ax + ay > 10) {
            if (ax > ay) {
                m_axis = 1;
                m_anchor = m_currentX;
            } else {
                m_axis = 2;
                m_anchor = m_currentY;
            }
        }
    }
    if (m_axis == 0)
        return;
    const int coordinate = m_axis == 1 ? m_currentX : m_currentY;
    // Each pixel multiplies the size by about 1.005, so 100 pixels past the anchor give roughly
    // 1.65.
    const double f = std::pow(1.0049999952316284, coordinate - m_anchor);
    camera.orthoWidth = m_width * f;
    camera.orthoHeight = m_height * f;
}

} // namespace Orbitra
