#pragma once
// Value types of the graphics system. Matrices use row vectors (p' = p * M)
// with the translation in row 4, as Direct3D does; they are uploaded as stored.

#include <cmath>
#include <vector>

#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {

template <class T> struct vec2 {
    T x{}, y{};
    vec2() = default;
    vec2(T x_, T y_) : x(x_), y(y_) {}
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }
    bool operator==(const vec2& o) const { return x == o.x && y == o.y; }
};

template <class T> struct vec3 {
    T x{}, y{}, z{};
    vec3() = default;
    vec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }
    vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vec3 operator*(T s) const { return {x * s, y * s, z * s}; }
    bool operator==(const vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    T Dot(const vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    vec3 Cross(const vec3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    T Length() const { return std::sqrt(Dot(*this)); }
    vec3 Normalized() const {
        T l = Length();
        return l > T(0) ? vec3(x / l, y / l, z / l) : *this;
    }
};

template <class T> struct vec4 {
    T x{}, y{}, z{}, w{};
    vec4() = default;
    vec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    T& operator[](int i) { return (&x)[i]; }
    const T& operator[](int i) const { return (&x)[i]; }
    bool operator==(const vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// 4x4 matrix, m[row][column].
template <class T> struct mat4 {
    T m[4][4];
    mat4() { SetIdentity(); }
    void SetIdentity() {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = r == c ? T(1) : T(0);
    }
    T* operator[](int r) { return m[r]; }
    const T* operator[](int r) const { return m[r]; }
    const T* Data() const { return &m[0][0]; }
    mat4 operator*(const mat4& o) const {
        mat4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                T s = 0;
                for (int k = 0; k < 4; ++k)
                    s += m[i][k] * o.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }
    bool operator==(const mat4& o) const {
        for (int i = 0; i < 16; ++i)
            if ((&m[0][0])[i] != (&o.m[0][0])[i])
                return false;
        return true;
    }
    // Point as row vector with w = 1, divided by the resulting w when not 0.
    vec3<T> TransformPoint(const vec3<T>& p) const {
        T v[4];
        for (int c = 0; c < 4; ++c)
            v[c] = p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c];
        if (v[3] != T(0) && v[3] != T(1))
            return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
        return {v[0], v[1], v[2]};
    }
    vec3<T> TransformVector(const vec3<T>& p) const {
        return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0],
                p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1],
                p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2]};
    }
};

namespace Objects {

enum EPrimitiveType {
    ePointList = 1,
    eLineList = 2,
    eLineStrip = 3,
    eTriangleList = 4,
    eTriangleStrip = 5
};

// Single-precision axis-aligned box; empty by default.
class VESK_EXPORT SBox3 {
public:
    SBox3();
    SBox3(const vec3<float>& mn, const vec3<float>& mx);
    bool IsEmpty() const;
    void SetEmpty();
    void Add(const vec3<float>& p);
    void Add(const SBox3& b);
    const vec3<float>& Min() const { return m_min; }
    const vec3<float>& Max() const { return m_max; }
    vec3<float> Center() const;
    bool Intersects(const SBox3& b) const;
    bool Contains(const vec3<float>& p) const;
    // The box of the eight corners transformed by m.
    SBox3 TransformAndRebox(const mat4<float>& m) const;
    bool operator==(const SBox3& o) const;

private:
    vec3<float> m_min, m_max;
};

class VESK_EXPORT ADevMatrix : public mat4<float> {
public:
    ADevMatrix() = default;
    ADevMatrix(const mat4<float>& m) : mat4<float>(m) {} // NOLINT
    static ADevMatrix Identity() { return ADevMatrix(); }
    static ADevMatrix Translation(float x, float y, float z);
    static ADevMatrix Scaling(float x, float y, float z);
    // Rotation by angle (radians) about a unit axis, for row vectors.
    static ADevMatrix Rotation(const vec3<float>& axis, float angle);
    // Left-handed view matrix looking along dir from eye. False (matrix left
    // alone) when up is parallel to dir.
    static bool ComputeViewMatrix(const vec3<float>& eye, const vec3<float>& dir,
                                  const vec3<float>& up, ADevMatrix& out);
    static ADevMatrix LookAtMatrix(const vec3<float>& eye, const vec3<float>& target,
                                   const vec3<float>& up);
    // Left-handed projections with depth 0 at the near and 1 at the far plane.
    // The trailing flag is false for views of the model world (x turned over,
    // so that the picture is not mirrored) and true for screen-space cameras.
    static ADevMatrix ComputeFOVProjection(float fovY, float aspect, float zNear, float zFar,
                                           bool flag = false);
    static ADevMatrix ComputeOrthoProjection(float width, float height, float zNear, float zFar,
                                             bool flag = false);
    // General inverse; false (out untouched) when singular.
    bool Inverse(ADevMatrix& out) const;
    ADevMatrix Transposed() const;
};

// Reference-counted matrix shared between cameras and nodes.
class VESK_EXPORT SharedMatrix : public IBaseInterface {
public:
    SharedMatrix() = default;
    explicit SharedMatrix(const ADevMatrix& m) : m_matrix(m) {}
    const ADevMatrix& Matrix() const { return m_matrix; }
    void SetMatrix(const ADevMatrix& m) { m_matrix = m; }
    bool SetInverse(const ADevMatrix& m) { return m.Inverse(m_matrix); }

private:
    ADevMatrix m_matrix;
};

// A set of planes (a, b, c, d) with a point p inside when a*x + b*y + c*z + d >= 0
// for every enabled plane.
template <class T> class XPlaneSet : public IBaseInterface {
public:
    explicit XPlaneSet(int count = 6) : m_planes(count), m_enabled(count, true) {}
    int Count() const { return int(m_planes.size()); }
    vec4<T>& Plane(int i) { return m_planes[i]; }
    const vec4<T>& Plane(int i) const { return m_planes[i]; }
    bool Enabled(int i) const { return m_enabled[i]; }
    void Enable(int i, bool on) { m_enabled[i] = on; }
    bool AnyEnabled() const {
        for (bool b : m_enabled)
            if (b)
                return true;
        return false;
    }
    bool Contains(const vec3<T>& p) const {
        for (int i = 0; i < Count(); ++i)
            if (m_enabled[i] && Distance(i, p) < T(0))
                return false;
        return true;
    }
    T Distance(int i, const vec3<T>& p) const {
        const vec4<T>& q = m_planes[i];
        return q.x * p.x + q.y * p.y + q.z * p.z + q.w;
    }
    // False only when the box lies wholly outside one plane.
    bool Intersects(const SBox3& b) const {
        if (b.IsEmpty())
            return false;
        for (int i = 0; i < Count(); ++i) {
            if (!m_enabled[i])
                continue;
            const vec4<T>& q = m_planes[i];
            vec3<T> p(q.x >= 0 ? b.Max().x : b.Min().x, q.y >= 0 ? b.Max().y : b.Min().y,
                      q.z >= 0 ? b.Max().z : b.Min().z);
            if (Distance(i, p) < T(0))
                return false;
        }
        return true;
    }
    // The six planes (near, left, right, bottom, top, far) of a view-projection
    // matrix with depth 0..1, normalised. Near first and far last, so that
    // planes 1 to 4 are the four sides (a test against the sides alone).
    void FromViewProjection(const mat4<T>& vp) {
        m_planes.assign(6, vec4<T>());
        m_enabled.assign(6, true);
        auto col = [&](int c) { return vec4<T>(vp.m[0][c], vp.m[1][c], vp.m[2][c], vp.m[3][c]); };
        vec4<T> c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3);
        auto add = [](const vec4<T>& a, const vec4<T>& b, T s) {
            return vec4<T>(a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w);
        };
        m_planes[0] = c2;
        m_planes[1] = add(c3, c0, 1);
        m_planes[2] = add(c3, c0, -1);
        m_planes[3] = add(c3, c1, 1);
        m_planes[4] = add(c3, c1, -1);
        m_planes[5] = add(c3, c2, -1);
        for (auto& q : m_planes) {
            T l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            if (l > T(0))
                q = vec4<T>(q.x / l, q.y / l, q.z / l, q.w / l);
        }
    }

private:
    std::vector<vec4<T>> m_planes;
    std::vector<bool> m_enabled;
};

} // namespace Objects
} // namespace Vesk
