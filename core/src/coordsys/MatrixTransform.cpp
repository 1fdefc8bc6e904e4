/*
 * Applies a 4x4 matrix to points taken as row vectors, so the translation sits in row 3 and the
 * divisor tw comes from column 3. The two-coordinate form works as if z were 0.
 */
#include "svcore/coordsys/MatrixTransform.h"

namespace orv {

bool MatrixTransform::Transform(double& x, double& y) const {
    const Mat<4, double>& m = m_matrix;
    double tx = x * m(0, 0) + y * m(1, 0) + m(3, 0);
    double ty = x * m(0, 1) + y * m(1, 1) + m(3, 1);
    double tw = x * m(0, 3) + y * m(1, 3) + m(3, 3);
    // Written only now because ty and tw still need the old x and y.
    x = tx / tw;
    y = ty / tw;
    return true;
}

bool MatrixTransform::Transform(double& x, double& y, double& z) const {
    const Mat<4, double>& m = m_matrix;
    double tx = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    double ty = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    double tz = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
    double tw = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3);
    x = tx / tw;
    y = ty / tw;
    z = tz / tw;
    return true;
}

bool MatrixTransform::Transform(Vec<3, double>& point) const {
    return Transform(point.x(), point.y(), point.z());
}

void MatrixTransform::getMatrix(Mat<4, double>& out) const {
    out = m_matrix;
}

} // namespace orv
