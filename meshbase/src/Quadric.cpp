/*
 * Builds symmetric 4x4 quadrics from a triangle's plane, a point or a direction, and scales them
 * or reads parts of them back. Only the upper triangle is stored, row by row in ten numbers: 0 to
 * 3, 4 to 6, 7 to 8, and 9. The constructors and accessors all depend on this layout.
 */
#include "svmeshbase/Quadric.h"

#include <cmath>

namespace orv {

Quadric::Quadric() {
    for (double& a : m_a)
        a = 0.0;
}

Quadric::Quadric(const Vec<3, double>& p1, const Vec<3, double>& p2, const Vec<3, double>& p3) {
    const Vec<3, double> u = p2 - p1, w = p3 - p1;
    Vec<3, double> n(u.y() * w.z() - u.z() * w.y(), u.z() * w.x() - u.x() * w.z(),
                     u.x() * w.y() - u.y() * w.x());
    double length = std::sqrt(n.dot(n));
    // A zero cross product stays zero when divided by 1e-10, where 0/0 would give NaN, and the
    // whole quadric becomes zero.
    if (length == 0.0)
        length = 1e-10;
    n = Vec<3, double>(n.x() / length, n.y() / length, n.z() / length);
    // The cross product is twice the triangle's area long. For (0,0,0), (2,0,0), (0,2,0) the
    // length is 4 and the area 2, and only m_a[7] = 2 is not zero.
    const double area = length / 2.0;
    const double d = -n.dot(p1);
    const double q[4] = {n.x(), n.y(), n.z(), d};
    int k = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = r; c < 4; ++c)
            m_a[k++] = area * q[r] * q[c];
}

Quadric& Quadric::operator*=(double factor) {
    for (double& a : m_a)
        a *= factor;
    return *this;
}

// The product of (x, y, z, 1) with itself: (1,2,3) gives 1, 2, 3, 1, 4, 6, 2, 9, 3, 1.
Quadric Quadric::ComputeFitQuadric(const Vec<3, double>& p) {
    Quadric q;
    const double v[4] = {p.x(), p.y(), p.z(), 1.0};
    int k = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = r; c < 4; ++c)
            q.m_a[k++] = v[r] * v[c];
    return q;
}

Quadric Quadric::ComputeOrientationBiasQuadric(const Vec<3, double>& n, double w) {
    Quadric q;
    const double x = n.x(), y = n.y(), z = n.z();
    q.m_a[0] = w * x * x;
    q.m_a[1] = w * x * y;
    q.m_a[2] = w * x * z;
    q.m_a[3] = -w * x;
    q.m_a[4] = w * y * y;
    q.m_a[5] = w * y * z;
    q.m_a[6] = -w * y;
    q.m_a[7] = w * z * z;
    q.m_a[8] = -w * z;
    q.m_a[9] = 1.0;
    return q;
}

void Quadric::getMatrix(Mat<3, double>& m) const {
    m(0, 0) = m_a[0];
    m(0, 1) = m_a[1];
    m(0, 2) = m_a[2];
    m(1, 0) = m_a[1];
    m(1, 1) = m_a[4];
    m(1, 2) = m_a[5];
    m(2, 0) = m_a[2];
    m(2, 1) = m_a[5];
    m(2, 2) = m_a[7];
}

void Quadric::getVector(Vec<3, double>& v) const {
    v = Vec<3, double>(m_a[3], m_a[6], m_a[8]);
}

} // namespace orv
