#pragma once

#include "svcore/Mat.h"
#include "svcore/Vec.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// Symmetric 4 x 4 error form, stored as its upper triangle A00 A01 A02 A03 A11 A12 A13 A22
// A23 A33. Its value at v is (v, 1) A (v, 1)^T.
class SVMESHBASE_EXPORT Quadric {
public:
    Quadric();
    // The area-weighted plane quadric of the triangle; zero for a triangle without area.
    Quadric(const Vec<3, double>& p1, const Vec<3, double>& p2, const Vec<3, double>& p3);

    Quadric operator+(const Quadric& other) const;
    Quadric& operator+=(const Quadric& other);
    Quadric& operator*=(double factor);

    double evaluate(const Vec<3, double>& v) const;
    double computeFitError(const Vec<3, double>& v, double) const { return evaluate(v); }

    // (p, 1)(p, 1)^T: summed over points and evaluated at a plane's coefficients n, the
    // least-squares error of the plane n . v + 1 = 0.
    static Quadric ComputeFitQuadric(const Vec<3, double>& p);
    static Quadric ComputeOrientationBiasQuadric(const Vec<3, double>& n, double weight);

    void getMatrix(Mat<3, double>& m) const;
    void getVector(Vec<3, double>& v) const;
    double getScalar() const { return m_a[9]; }

private:
    double m_a[10];
};

} // namespace orv
