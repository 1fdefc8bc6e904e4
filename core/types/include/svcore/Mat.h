#pragma once

#include "svcore/Vec.h"

namespace orv {

// Square matrix of N rows, stored row by row: element (r, c) at position N * r + c.
// Points are row vectors, so a 4x4 transform keeps its translation in the fourth row.
template <int N, class T> class Mat {
public:
    // The identity.
    Mat() : Mat(T(1)) {}
    // s on the diagonal, 0 elsewhere.
    explicit Mat(T s) {
        for (int r = 0; r < N; ++r)
            m_rows[r][r] = s;
    }

    T& operator()(int r, int c) { return m_rows[r][c]; }
    const T& operator()(int r, int c) const { return m_rows[r][c]; }
    Vec<N, T>& row(int r) { return m_rows[r]; }
    const Vec<N, T>& row(int r) const { return m_rows[r]; }
    Vec<N, T> column(int c) const {
        Vec<N, T> v;
        for (int r = 0; r < N; ++r)
            v[r] = m_rows[r][c];
        return v;
    }
    // The N * N elements in storage order.
    T* data() { return m_rows[0].data(); }
    const T* data() const { return m_rows[0].data(); }

    Mat operator*(const Mat& b) const {
        Mat m(T(0));
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                T s = T(0);
                for (int k = 0; k < N; ++k)
                    s += m_rows[r][k] * b.m_rows[k][c];
                m.m_rows[r][c] = s;
            }
        return m;
    }

    bool operator==(const Mat& o) const {
        for (int r = 0; r < N; ++r)
            if (m_rows[r] != o.m_rows[r])
                return false;
        return true;
    }
    bool operator!=(const Mat& o) const { return !(*this == o); }

private:
    Vec<N, T> m_rows[N];
};

// Row vector times matrix: (v * M)(c) = sum over k of v(k) * M(k, c).
template <int N, class T> inline Vec<N, T> operator*(const Vec<N, T>& v, const Mat<N, T>& m) {
    Vec<N, T> r;
    for (int c = 0; c < N; ++c) {
        T s = T(0);
        for (int k = 0; k < N; ++k)
            s += v[k] * m(k, c);
        r[c] = s;
    }
    return r;
}

using Mat2d = Mat<2, double>;
using Mat3d = Mat<3, double>;
using Mat4d = Mat<4, double>;

} // namespace orv
