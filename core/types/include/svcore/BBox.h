#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "svcore/Vec.h"

namespace orv {

// Axis-aligned box: a minimum corner followed by a maximum corner. The default box is
// empty (minimum +infinity, maximum -infinity) so that extending it by anything yields that
// thing. Integer boxes have no infinity; they use the largest and lowest values instead.
template <int N, class T> class BBox {
public:
    BBox() : m_min(EmptyMin()), m_max(EmptyMax()) {}
    // The corners may be given in any order.
    BBox(const Vec<N, T>& a, const Vec<N, T>& b) {
        for (int i = 0; i < N; ++i) {
            const bool swap = b[i] < a[i];
            m_min[i] = swap ? b[i] : a[i];
            m_max[i] = swap ? a[i] : b[i];
        }
    }

    Vec<N, T>& minimum() { return m_min; }
    const Vec<N, T>& minimum() const { return m_min; }
    Vec<N, T>& maximum() { return m_max; }
    const Vec<N, T>& maximum() const { return m_max; }

    void extend(const Vec<N, T>& p) {
        m_min = orv::min(m_min, p);
        m_max = orv::max(m_max, p);
    }
    void extend(const BBox& b) {
        m_min = orv::min(m_min, b.m_min);
        m_max = orv::max(m_max, b.m_max);
    }
    // A NaN comparison does not make a box invalid.
    bool isValid() const {
        for (int i = 0; i < N; ++i)
            if (m_min[i] > m_max[i])
                return false;
        return true;
    }
    bool contains(const Vec<N, T>& p) const {
        for (int i = 0; i < N; ++i)
            if (!(m_min[i] <= p[i] && p[i] <= m_max[i]))
                return false;
        return true;
    }
    Vec<N, T> size() const { return m_max - m_min; }
    Vec<N, T> center() const {
        Vec<N, T> c;
        for (int i = 0; i < N; ++i) {
            if constexpr (std::is_floating_point<T>::value)
                c[i] = (m_min[i] + m_max[i]) * T(0.5);
            else
                c[i] = static_cast<T>((m_min[i] + m_max[i]) / 2);
        }
        return c;
    }

    bool operator==(const BBox& o) const { return m_min == o.m_min && m_max == o.m_max; }
    bool operator!=(const BBox& o) const { return !(*this == o); }

private:
    static Vec<N, T> EmptyMin() {
        if constexpr (std::numeric_limits<T>::has_infinity)
            return Vec<N, T>(std::numeric_limits<T>::infinity());
        else
            return Vec<N, T>(std::numeric_limits<T>::max());
    }
    static Vec<N, T> EmptyMax() {
        if constexpr (std::numeric_limits<T>::has_infinity)
            return Vec<N, T>(-std::numeric_limits<T>::infinity());
        else
            return Vec<N, T>(std::numeric_limits<T>::lowest());
    }

    Vec<N, T> m_min;
    Vec<N, T> m_max;
};

using BBox2d = BBox<2, double>;
using BBox3d = BBox<3, double>;
using BBox2f = BBox<2, float>;
using BBox3f = BBox<3, float>;
using BBox2i = BBox<2, int>;
using BBox2i64 = BBox<2, int64_t>;

} // namespace orv
