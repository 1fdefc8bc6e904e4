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

    // Inline: the simplifier sums and evaluates quadrics millions of times per mesh.
    Quadric operator+(const Quadric& other) const {
        Quadric sum(*this);
        sum += other;
        return sum;
    }
    Quadric& operator+=(const Quadric& other) {
        for (int i = 0; i < 10; ++i)
            m_a[i] += other.m_a[i];
        return *this;
    }
    Quadric& operator*=(double factor);

    double evaluate(const Vec<3, double>& v) const {
        const double x = v.x(), y = v.y(), z = v.z();
        return m_a[0] * x * x + 2 * m_a[1] * x * y + 2 * m_a[2] * x * z + 2 * m_a[3] * x +
               m_a[4] * y * y + 2 * m_a[5] * y * z + 2 * m_a[6] * y + m_a[7] * z * z +
               2 * m_a[8] * z + m_a[9];
    }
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
