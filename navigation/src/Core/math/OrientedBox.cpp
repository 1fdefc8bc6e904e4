/*
 * Keeps a box with its own axes together with its eight corners; the constructors and setters end
 * in UpdateCorners, so the corners match centre, half sizes and axes.
 */
#include "svnavui/Core/math/OrientedBox.h"

namespace Orbitra {

OrientedBox::OrientedBox() : OrientedBox(Vector3(0, 0, 0), Vector3(1, 1, 1)) {}

OrientedBox::OrientedBox(const Vector3& center, const Vector3& halfSizes)
    : m_center(center), m_halfSizes(halfSizes) {
    m_axes[0] = Vector3(1, 0, 0);
    m_axes[1] = Vector3(0, 1, 0);
    m_axes[2] = Vector3(0, 0, 1);
    UpdateCorners();
}

void OrientedBox::SetCenter(const Vector3& center) {
    m_center = center;
    UpdateCorners();
}

void OrientedBox::SetHalfSizes(const Vector3& halfSizes) {
    m_halfSizes = halfSizes;
    UpdateCorners();
}

void OrientedBox::SetAxes(const Vector3& axis1, const Vector3& axis2, const Vector3& axis3) {
    m_axes[0] = axis1;
    m_axes[1] = axis2;
    m_axes[2] = axis3;
    UpdateCorners();
}

// Axes are normalised first, so the half sizes alone set the extent. The bits of i pick the signs:
// i = 5 (binary 101) gives +a, -b, +c.
void OrientedBox::UpdateCorners() {
    for (Vector3& axis : m_axes)
        axis.Normalize();
    const Vector3 a = m_axes[0] * m_halfSizes.x;
    const Vector3 b = m_axes[1] * m_halfSizes.y;
    const Vector3 c = m_axes[2] * m_halfSizes.z;
    for (int i = 0; i < 8; ++i) {
        const double sa = (i & 4) ? 1.0 : -1.0;
        const double sb = (i & 2) ? 1.0 : -1.0;
        const double sc = (i & 1) ? 1.0 : -1.0;
        m_corners[i] = m_center + a * sa + b * sb + c * sc;
    }
}

} // namespace Orbitra
