/*
 * Provides a fixed-size vector template with component-wise arithmetic that is evaluated lazily.
 * An operator returns a small node that refers to its operands; constructing or assigning a Vec
 * then walks the node tree once per component through eval. Vec itself derives from the same
 * expression base, so vectors and nodes mix freely as operands as long as size and element type
 * agree. Geometry functions such as dot, length and cross take finished vectors instead, so an
 * expression must be stored or converted to a Vec first.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace orv {

// The vector floor below overloads the scalar one; keep the scalar one visible to unqualified
// calls inside this namespace. (Scalar min and max are called as std::min and std::max.)
using std::floor;

// Declared early because OperandStore is specialised for it before the class is defined.
template <int N, class T> class Vec;

namespace detail {

// Conversion of one component to another element type. Integer targets get non-finite
// values as 0 and out-of-range values clamped, so that no conversion is undefined.
template <class To, class From> inline To ConvertComponent(From v) {
    if constexpr (std::is_integral<To>::value && std::is_floating_point<From>::value) {
        // Must come before the clamping below: infinity is meant to give 0, not the largest value.
        if (!(v == v) || !std::isfinite(v))
            return To(0);
        // For a 64-bit target the largest value may round up to 2^63 where long double is no wider
        // than double. Testing with >= still clamps 2^63 then, which the cast could not represent.
        const long double lv = v;
        if (lv <= static_cast<long double>(std::numeric_limits<To>::lowest()))
            return std::numeric_limits<To>::lowest();
        if (lv >= static_cast<long double>(std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
        return static_cast<To>(v);
    } else {
        // Conversions between integers are plain casts without clamping: 300 becomes 44 in an
        // unsigned char.
        return static_cast<To>(v);
    }
}

// Lazy vector expressions: nodes refer to their operands and compute component i only
// when assigned, so compound expressions build no intermediate vectors and a vector may
// appear on both sides of an assignment.
template <class E, int N, class T> struct VecExpr {
    // The base knows its derived type E at compile time, so this reaches the right eval without a
    // virtual call. It requires that E really is the class deriving from this base.
    T operator[](int i) const { return static_cast<const E&>(*this).eval(i); }
};

// Vectors are held by reference (they outlive the full expression); nodes by value.
template <class E> struct OperandStore { using type = const E; };
// The reference is why a node should not be kept in an auto variable: in a + Vec2d(1, 1) the
// temporary vector dies at the end of the statement and the stored node would still refer to it.
template <int N, class T> struct OperandStore<Vec<N, T>> { using type = const Vec<N, T>&; };

// Computes one component by asking both operands for the same component, recursing down to the
// vectors. Because component i depends on nothing but components i, a target can be overwritten
// while it is being read.
template <class A, class B, int N, class T, class Op>
struct VecBinary : VecExpr<VecBinary<A, B, N, T, Op>, N, T> {
    typename OperandStore<A>::type a;
    typename OperandStore<B>::type b;
    VecBinary(const A& a_, const B& b_) : a(a_), b(b_) {}
    T eval(int i) const { return Op::apply(a.eval(i), b.eval(i)); }
};

template <class A, int N, class T, class Op>
struct VecScalar : VecExpr<VecScalar<A, N, T, Op>, N, T> {
    typename OperandStore<A>::type a;
    // Held by value, so a scalar computed on the fly, such as the reciprocal in operator/, stays
    // valid with the node.
    T s;
    VecScalar(const A& a_, T s_) : a(a_), s(s_) {}
    T eval(int i) const { return Op::apply(a.eval(i), s); }
};

template <class A, int N, class T, class Op>
struct VecUnary : VecExpr<VecUnary<A, N, T, Op>, N, T> {
    typename OperandStore<A>::type a;
    explicit VecUnary(const A& a_) : a(a_) {}
    T eval(int i) const { return Op::apply(a.eval(i)); }
};

struct OpAdd {
    // Small integers are promoted to int for the sum and the cast brings them back at every node:
    // 200 + 100 in unsigned char gives 44, before any outer operation sees it.
    template <class T> static T apply(T x, T y) { return static_cast<T>(x + y); }
};
struct OpSub {
    template <class T> static T apply(T x, T y) { return static_cast<T>(x - y); }
};
struct OpMul {
    template <class T> static T apply(T x, T y) { return static_cast<T>(x * y); }
};
struct OpDiv {
    // For integers a zero divisor is undefined behaviour and must be excluded by the caller; IEEE
    // floating point gives an infinity or NaN.
    template <class T> static T apply(T x, T y) { return static_cast<T>(x / y); }
};
struct OpMin {
    template <class T> static T apply(T x, T y) { return y < x ? y : x; }
};
struct OpMax {
    template <class T> static T apply(T x, T y) { return y > x ? y : x; }
};
struct OpFloor {
    template <class T> static T apply(T x) {
        // Integers are already whole; returning them directly avoids a detour through double that
        // could lose digits of large 64-bit values.
        if constexpr (std::is_floating_point<T>::value)
            return std::floor(x);
        else
            return x;
    }
};

} // namespace detail

// Fixed-size vector of N components of type T, stored consecutively as x, y, z, w.
template <int N, class T> class Vec : public detail::VecExpr<Vec<N, T>, N, T> {
    static_assert(N >= 1, "a vector has at least one component");

public:
    using value_type = T;
    enum { Size = N };

    Vec() {
        for (int i = 0; i < N; ++i)
            m_v[i] = T(0);
    }
    explicit Vec(T s) {
        for (int i = 0; i < N; ++i)
            m_v[i] = s;
    }
    // Takes exactly N arguments and casts each one, so Vec2d(1, 5) works with ints. Excluding N =
    // 1 leaves a single argument to the explicit constructor above.
    template <class... Args, class = std::enable_if_t<sizeof...(Args) == N && (N > 1)>>
    Vec(Args... args) : m_v{static_cast<T>(args)...} {}
    // Component-wise conversion from another element type (no scaling; to integers the
    // value is truncated toward zero).
    template <class U, class = std::enable_if_t<!std::is_same<U, T>::value>>
    explicit Vec(const Vec<N, U>& o) {
        for (int i = 0; i < N; ++i)
            m_v[i] = detail::ConvertComponent<T>(o[i]);
    }
    // This is where a lazy expression is computed. It is implicit so that a node can initialise or
    // be passed as a Vec of the same size and element type; changing the element type needs a Vec
    // as its source.
    template <class E> Vec(const detail::VecExpr<E, N, T>& e) {
        for (int i = 0; i < N; ++i)
            m_v[i] = e[i];
    }
    // A constructor or assignment template never counts as a copy operation, so the plain copies
    // are declared separately.
    Vec(const Vec&) = default;
    Vec& operator=(const Vec&) = default;
    template <class E> Vec& operator=(const detail::VecExpr<E, N, T>& e) {
        // Writes straight into the target without a temporary; component i is finished before i +
        // 1 is read, and no later component needs the old value.
        for (int i = 0; i < N; ++i)
            m_v[i] = e[i];
        return *this;
    }
    template <class E> Vec& operator+=(const detail::VecExpr<E, N, T>& e) {
        for (int i = 0; i < N; ++i)
            m_v[i] = static_cast<T>(m_v[i] + e[i]);
        return *this;
    }
    template <class E> Vec& operator-=(const detail::VecExpr<E, N, T>& e) {
        for (int i = 0; i < N; ++i)
            m_v[i] = static_cast<T>(m_v[i] - e[i]);
        return *this;
    }

    void setZero() {
        for (int i = 0; i < N; ++i)
            m_v[i] = T(0);
    }

    // The index is not checked and must lie in 0 to N - 1.
    T& operator[](int i) { return m_v[i]; }
    const T& operator[](int i) const { return m_v[i]; }
    // Lets a vector stand as a leaf in an expression tree, where nodes call eval on their
    // operands.
    T eval(int i) const { return m_v[i]; }

    T& x() { return m_v[0]; }
    const T& x() const { return m_v[0]; }
    T& y() {
        // Checked only when the accessor is actually used, since member functions of a template
        // are instantiated on demand. A shorter vector therefore compiles until someone calls
        // this.
        static_assert(N >= 2, "no y component");
        return m_v[1];
    }
    const T& y() const {
        static_assert(N >= 2, "no y component");
        return m_v[1];
    }
    T& z() {
        static_assert(N >= 3, "no z component");
        return m_v[2];
    }
    const T& z() const {
        static_assert(N >= 3, "no z component");
        return m_v[2];
    }
    T& w() {
        static_assert(N >= 4, "no w component");
        return m_v[3];
    }
    const T& w() const {
        static_assert(N >= 4, "no w component");
        return m_v[3];
    }

    T* data() { return m_v; }
    const T* data() const { return m_v; }

    T dot(const Vec& o) const {
        // Starting from the first product relies on N being at least 1. The running sum stays in
        // T, so small integer types wrap: 16 * 16 in unsigned char is 0.
        T r = m_v[0] * o.m_v[0];
        for (int i = 1; i < N; ++i)
            r += m_v[i] * o.m_v[i];
        return r;
    }
    T sum() const {
        T r = m_v[0];
        for (int i = 1; i < N; ++i)
            r += m_v[i];
        return r;
    }
    T lengthSquared() const { return dot(*this); }
    // The squares are formed first, so double components beyond roughly 1e154 give infinity. For
    // integer vectors the root is truncated: (1, 1) has length 1.
    T length() const { return static_cast<T>(std::sqrt(lengthSquared())); }
    T distanceSquared(const Vec& o) const {
        T r = T(0);
        for (int i = 0; i < N; ++i) {
            const T d = m_v[i] - o.m_v[i];
            r += d * d;
        }
        return r;
    }
    T distance(const Vec& o) const { return static_cast<T>(std::sqrt(distanceSquared(o))); }
    // Multiplies by 1/length; a zero vector gives non-finite components.
    void normalize() {
        // Needs a floating-point T, as 1 / 5 is 0 in integers. Multiplying by the rounded
        // reciprocal can differ from a true division in the last digit.
        const T r = T(1) / length();
        for (int i = 0; i < N; ++i)
            m_v[i] *= r;
    }
    Vec normalized() const {
        Vec v(*this);
        v.normalize();
        return v;
    }

    bool operator==(const Vec& o) const {
        // Exact comparison without tolerance. Any NaN component makes the vectors unequal, even a
        // vector compared with itself, while 0.0 and -0.0 count as equal.
        for (int i = 0; i < N; ++i)
            if (!(m_v[i] == o.m_v[i]))
                return false;
        return true;
    }
    bool operator!=(const Vec& o) const { return !(*this == o); }

private:
    // The sole data member, so the components lie back to back and data() can be read as an array
    // of N values.
    T m_v[N];
};

template <class EA, class EB, int N, class T>
inline detail::VecBinary<EA, EB, N, T, detail::OpAdd>
operator+(const detail::VecExpr<EA, N, T>& a, const detail::VecExpr<EB, N, T>& b) {
    // The casts recover the concrete operand types from the base, so that the node stores vectors
    // by reference and nested nodes by value.
    return {static_cast<const EA&>(a), static_cast<const EB&>(b)};
}
template <class EA, class EB, int N, class T>
inline detail::VecBinary<EA, EB, N, T, detail::OpSub>
operator-(const detail::VecExpr<EA, N, T>& a, const detail::VecExpr<EB, N, T>& b) {
    return {static_cast<const EA&>(a), static_cast<const EB&>(b)};
}
template <class EA, class EB, int N, class T>
inline detail::VecBinary<EA, EB, N, T, detail::OpMul>
operator*(const detail::VecExpr<EA, N, T>& a, const detail::VecExpr<EB, N, T>& b) {
    // Multiplies component by component; use dot for the scalar product.
    return {static_cast<const EA&>(a), static_cast<const EB&>(b)};
}
template <class EA, class EB, int N, class T>
inline detail::VecBinary<EA, EB, N, T, detail::OpDiv>
operator/(const detail::VecExpr<EA, N, T>& a, const detail::VecExpr<EB, N, T>& b) {
    // Divides each component directly, without the reciprocal used for a scalar divisor: 3 / 10
    // gives 0.3 here, not 0.30000000000000004.
    return {static_cast<const EA&>(a), static_cast<const EB&>(b)};
}
template <class EA, int N, class T>
inline detail::VecScalar<EA, N, T, detail::OpMul> operator*(const detail::VecExpr<EA, N, T>& a,
                                                            typename std::common_type<T>::type s) {
    // Wrapping T in common_type keeps the scalar out of template deduction, so T comes from the
    // vector alone and an int or float is converted. With a plain T, Vec2d * 2 would fail to
    // compile because double and int conflict.
    return {static_cast<const EA&>(a), s};
}
template <class EA, int N, class T>
inline detail::VecScalar<EA, N, T, detail::OpMul> operator*(typename std::common_type<T>::type s,
                                                            const detail::VecExpr<EA, N, T>& a) {
    return {static_cast<const EA&>(a), s};
}
// Floating point: multiplies by 1/s formed once (so (3, 1) / 10 is (3 * 0.1, 0.1)).
// Integers: divides each component, as 1/s would be 0 in the element type.
template <class EA, int N, class T>
inline auto operator/(const detail::VecExpr<EA, N, T>& a, typename std::common_type<T>::type s) {
    // The branches return different node types, which works because only the chosen one is
    // compiled. A floating-point s of 0 makes the factor infinite, and components that are 0 then
    // become NaN.
    if constexpr (std::is_floating_point<T>::value)
        return detail::VecScalar<EA, N, T, detail::OpMul>(static_cast<const EA&>(a), T(1) / s);
    else
        return detail::VecScalar<EA, N, T, detail::OpDiv>(static_cast<const EA&>(a), s);
}

template <class EA, int N, class T>
inline detail::VecUnary<EA, N, T, detail::OpFloor> floor(const detail::VecExpr<EA, N, T>& a) {
    return detail::VecUnary<EA, N, T, detail::OpFloor>(static_cast<const EA&>(a));
}
// Per component, b's value only where it is strictly smaller (larger); otherwise a's,
// also where a comparison involves a NaN.
template <class EA, class EB, int N, class T>
inline detail::VecBinary<EA, EB, N, T, detail::OpMin> min(const detail::VecExpr<EA, N, T>& a,
                                                          const detail::VecExpr<EB, N, T>& b) {
    return {static_cast<const EA&>(a), static_cast<const EB&>(b)};
}
template <class EA, class EB, int N, class T>
inline detail::VecBinary<EA, EB, N, T, detail::OpMax> max(const detail::VecExpr<EA, N, T>& a,
                                                          const detail::VecExpr<EB, N, T>& b) {
    return {static_cast<const EA&>(a), static_cast<const EB&>(b)};
}

// Deduction needs an actual Vec here: dot(a - b, c) does not compile, dot(Vec2d(a - b), c) does.
// The same holds for the wrappers that follow.
template <int N, class T> inline T dot(const Vec<N, T>& a, const Vec<N, T>& b) {
    return a.dot(b);
}
template <int N, class T> inline T length(const Vec<N, T>& a) {
    return a.length();
}
template <int N, class T> inline T lengthSquared(const Vec<N, T>& a) {
    return a.lengthSquared();
}
template <int N, class T> inline T distance(const Vec<N, T>& a, const Vec<N, T>& b) {
    return a.distance(b);
}
template <int N, class T> inline T distanceSquared(const Vec<N, T>& a, const Vec<N, T>& b) {
    return a.distanceSquared(b);
}
template <int N, class T> inline Vec<N, T> normalize(const Vec<N, T>& a) {
    return a.normalized();
}

template <class T> inline Vec<3, T> cross(const Vec<3, T>& u, const Vec<3, T>& v) {
    // Follows the right-hand rule: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the
    // arguments flips the sign.
    return Vec<3, T>(u.y() * v.z() - u.z() * v.y(), u.z() * v.x() - u.x() * v.z(),
                     u.x() * v.y() - u.y() * v.x());
}

// (1 - t) * a + t * b, component by component.
template <int N, class T>
inline Vec<N, T> lerp(const Vec<N, T>& a, const Vec<N, T>& b,
                      typename std::common_type<T>::type t) {
    Vec<N, T> r;
    // t is not limited to 0 to 1; 2 extrapolates, taking 0 and 10 to 20. For finite input this
    // form returns exactly a at 0 and exactly b at 1. With integer vectors t itself is truncated
    // to an integer.
    for (int i = 0; i < N; ++i)
        r[i] = static_cast<T>((T(1) - t) * a[i] + t * b[i]);
    return r;
}

// Fractional part x - floor(x): 0.75 for -0.25, 0 for whole numbers.
inline double frac(double x) {
    // Lies between 0 and 1, where a tiny negative x such as -1e-20 rounds up to exactly 1.
    return x - std::floor(x);
}

using Vec2d = Vec<2, double>;
using Vec3d = Vec<3, double>;
using Vec4d = Vec<4, double>;
using Vec2f = Vec<2, float>;
using Vec3f = Vec<3, float>;
using Vec4f = Vec<4, float>;
using Vec2i = Vec<2, int>;
using Vec3i = Vec<3, int>;
using Vec2ui = Vec<2, unsigned int>;
using Vec4ui = Vec<4, unsigned int>;
using Vec4ub = Vec<4, unsigned char>;

} // namespace orv
