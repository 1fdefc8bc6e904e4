#pragma once

#include "svcore/Mat.h"
#include "svcore/SvCoreExport.h"
#include "svcore/coordsys/ITransform.h"

namespace orv {

// Affine or projective transform by one 4x4 matrix; points are row vectors (x, y, z, 1) * M,
// divided by the resulting w (not tested for 0). Never fails.
class SVCORE_EXPORT MatrixTransform final : public ITransform {
public:
    explicit MatrixTransform(const Mat<4, double>& m) : m_matrix(m) {}
    MatrixTransform(const MatrixTransform&) = default;

    using ITransform::Transform;
    bool Transform(Vec<3, double>& point) const override;
    bool Transform(double& x, double& y, double& z) const override;
    bool Transform(double& x, double& y) const override;
    virtual void getMatrix(Mat<4, double>& out) const;

private:
    Mat<4, double> m_matrix;
};

} // namespace orv
