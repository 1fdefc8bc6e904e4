#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A box with its own three axes. The eight corners are derived data, recomputed whenever
// centre, half sizes or axes change: corner 4a + 2b + c lies at
// centre +/- axis1 * h1 +/- axis2 * h2 +/- axis3 * h3, the sign of each term set by its bit.
class SVNAVUI_EXPORT OrientedBox {
public:
    // The unit box: centre at the origin, half sizes 1, the coordinate axes.
    OrientedBox();
    OrientedBox(const Vector3& center, const Vector3& halfSizes);

    const Vector3& Center() const { return m_center; }
    const Vector3& HalfSizes() const { return m_halfSizes; }
    const Vector3& Axis(int i) const { return m_axes[i]; }
    const Vector3& Corner(int i) const { return m_corners[i]; }
    const Vector3* Corners() const { return m_corners; }

    void SetCenter(const Vector3& center);
    void SetHalfSizes(const Vector3& halfSizes);
    void SetAxes(const Vector3& axis1, const Vector3& axis2, const Vector3& axis3);

    // Normalises the axes, then recomputes the corners.
    void UpdateCorners();

private:
    Vector3 m_center;
    Vector3 m_halfSizes;
    Vector3 m_axes[3];
    Vector3 m_corners[8];
};

} // namespace Orbitra
