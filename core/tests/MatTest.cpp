/*
 * Checks the small matrix types: a default matrix is the identity, a scalar fills the diagonal,
 * and elements are stored row by row. Vectors multiply from the left, so a translation sits in the
 * last row.
 */
#include <gtest/gtest.h>

#include "svcore/Mat.h"

namespace mat_test {

using namespace orv;

TEST(Mat, IdentityAndScalar) {
    EXPECT_EQ(Mat3d(), Mat3d(1.0));
    const Mat2d zero(0.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0, zero.data()[i]);
    Mat3d m;
    m(1, 2) = 7;
    EXPECT_EQ(7.0, m.data()[1 * 3 + 2]) << "row by row storage";
    EXPECT_EQ(Vec3d(0, 7, 1), m.column(2));
    EXPECT_EQ(Vec3d(0, 1, 7), m.row(1));
}

TEST(Mat, ProductsAndTranslation) {
    Mat4d a;
    for (int i = 0; i < 16; ++i)
        a.data()[i] = i * 0.5 - 3;
    EXPECT_EQ(a, Mat4d(1.0) * a);
    EXPECT_EQ(a, a * Mat4d(1.0));

    Mat4d t;
    t(3, 0) = 10;
    t(3, 1) = -20;
    t(3, 2) = 0.5;
    // The last row is added to the point: 1 + 10, 2 - 20, 3 + 0.5.
    EXPECT_EQ(Vec4d(11, -18, 3.5, 1), Vec4d(1, 2, 3, 1) * t);

    Mat2d p, q;
    p(0, 0) = 1, p(0, 1) = 2, p(1, 0) = 3, p(1, 1) = 4;
    q(0, 0) = 0, q(0, 1) = 1, q(1, 0) = 1, q(1, 1) = 0;
    Mat2d pq;
    pq(0, 0) = 2, pq(0, 1) = 1, pq(1, 0) = 4, pq(1, 1) = 3;
    EXPECT_EQ(pq, p * q);
    EXPECT_NE(pq, q * p);
}

} // namespace mat_test
