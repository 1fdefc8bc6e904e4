/*
 * Implements an axis-aligned box and a 4x4 matrix that acts on row vectors, with the translation
 * in row 3. An empty box is stored with min above max, so growing it needs no special case for the
 * first point. The matrix factories overwrite only some elements of a default-constructed matrix
 * and count on the others being those of the identity.
 */
#include "Vesk/Math.h"

#include <algorithm>
#include <limits>

namespace Vesk {
namespace Objects {

SBox3::SBox3() {
    SetEmpty();
}
SBox3::SBox3(const vec3<float>& mn, const vec3<float>& mx) : m_min(mn), m_max(mx) {}

// One inverted axis is enough to make the box empty. A flat box or a single point, where min
// equals max, is not empty.
bool SBox3::IsEmpty() const {
    return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z;
}

void SBox3::SetEmpty() {
    // With these limits the first point added becomes both min and max, since min(inf, p) and
    // max(-inf, p) are both p.
    const float inf = std::numeric_limits<float>::infinity();
    m_min = {inf, inf, inf};
    m_max = {-inf, -inf, -inf};
}

void SBox3::Add(const vec3<float>& p) {
    for (int i = 0; i < 3; ++i) {
        m_min[i] = std::min(m_min[i], p[i]);
        m_max[i] = std::max(m_max[i], p[i]);
    }
}

void SBox3::Add(const SBox3& b) {
    // The corners of an empty box are infinite after SetEmpty; adding them would stretch this box
    // over all space.
    if (b.IsEmpty())
        return;
    Add(b.m_min);
    Add(b.m_max);
}

// After SetEmpty this adds inf and -inf and gives NaN, so test IsEmpty before using the result.
vec3<float> SBox3::Center() const {
    return {(m_min.x + m_max.x) * 0.5f, (m_min.y + m_max.y) * 0.5f, (m_min.z + m_max.z) * 0.5f};
}

bool SBox3::Intersects(const SBox3& b) const {
    if (IsEmpty() || b.IsEmpty())
        return false;
    // The comparisons are strict, so boxes that only touch count as intersecting: 0 to 1 and 1 to
    // 2 on an axis overlap at 1.
    for (int i = 0; i < 3; ++i)
        if (m_max[i] < b.m_min[i] || b.m_max[i] < m_min[i])
            return false;
    return true;
}

bool SBox3::Contains(const vec3<float>& p) const {
    for (int i = 0; i < 3; ++i)
        if (p[i] < m_min[i] || p[i] > m_max[i])
            return false;
    return true;
}

SBox3 SBox3::TransformAndRebox(const mat4<float>& m) const {
    SBox3 r;
    if (IsEmpty())
        return r;
    // The bits of i pick a corner: 5 is binary 101 and takes max x, min y, max z. All eight are
    // needed because a rotation can make any of them an extreme.
    for (int i = 0; i < 8; ++i) {
        vec3<float> c((i & 1) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y,
                      (i & 4) ? m_max.z : m_min.z);
        r.Add(m.TransformPoint(c));
    }
    return r;
}

bool SBox3::operator==(const SBox3& o) const {
    // Two empty boxes are equal whatever limits they store.
    if (IsEmpty() || o.IsEmpty())
        return IsEmpty() == o.IsEmpty();
    return m_min == o.m_min && m_max == o.m_max;
}

ADevMatrix ADevMatrix::Translation(float x, float y, float z) {
    ADevMatrix m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

ADevMatrix ADevMatrix::Scaling(float x, float y, float z) {
    ADevMatrix m;
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

// The angle is in radians. A quarter turn about z makes row 0 equal to (0, 1, 0), so the x axis
// goes to the y axis.
ADevMatrix ADevMatrix::Rotation(const vec3<float>& axis, float angle) {
    vec3<float> a = axis.Normalized();
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    ADevMatrix m;
    m.m[0][0] = t * a.x * a.x + c;
    m.m[0][1] = t * a.x * a.y + s * a.z;
    m.m[0][2] = t * a.x * a.z - s * a.y;
    m.m[1][0] = t * a.x * a.y - s * a.z;
    m.m[1][1] = t * a.y * a.y + c;
    m.m[1][2] = t * a.y * a.z + s * a.x;
    m.m[2][0] = t * a.x * a.z + s * a.y;
    m.m[2][1] = t * a.y * a.z - s * a.x;
    m.m[2][2] = t * a.z * a.z + c;
    return m;
}

bool ADevMatrix::ComputeViewMatrix(const vec3<float>& eye, const vec3<float>& dir,
                                   const vec3<float>& up, ADevMatrix& out) {
    vec3<float> f = dir.Normalized();
    vec3<float> s = up.Cross(f);
    // The cross product vanishes when up is parallel to dir, which leaves no side axis to
    // normalise. out is untouched in that case.
    if (std::fabs(s.x) < 1e-6f && std::fabs(s.y) < 1e-6f && std::fabs(s.z) < 1e-6f)
        return false;
    s = s.Normalized();
    vec3<float> v = f.Cross(s);
    ADevMatrix m;
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = s[r];
        m.m[r][1] = v[r];
        m.m[r][2] = f[r];
        m.m[r][3] = 0;
    }
    // The last row moves the eye to the origin: an eye at (0, 0, 5) looking along +z gets -5 here,
    // so its own z maps to 0.
    m.m[3][0] = -s.Dot(eye);
    m.m[3][1] = -v.Dot(eye);
    m.m[3][2] = -f.Dot(eye);
    m.m[3][3] = 1;
    out = m;
    return true;
}

ADevMatrix ADevMatrix::LookAtMatrix(const vec3<float>& eye, const vec3<float>& target,
                                    const vec3<float>& up) {
    ADevMatrix m;
    // If the view cannot be built, m keeps its default value and is returned; a caller who must
    // notice that case needs ComputeViewMatrix itself.
    ComputeViewMatrix(eye, target - eye, up, m);
    return m;
}

// The trailing flag of both projections tells what the camera shows. False: the right-handed,
// z-up model world seen through the left-handed view matrix; x is turned over so that the picture
// is not mirrored (looking north with z up, east lies right), and the device takes front faces
// the other way round for such cameras. True: a space already laid out as the screen is (pixels,
// a unit square), kept as it is.
ADevMatrix ADevMatrix::ComputeFOVProjection(float fovY, float aspect, float zn, float zf,
                                            bool screenSpace) {
    ADevMatrix m;
    float ys = 1.0f / std::tan(fovY * 0.5f);
    float xs = ys / aspect;
    m.m[0][0] = screenSpace ? xs : -xs;
    m.m[1][1] = ys;
    // Depth runs from 0 at zn to 1 at zf after the division by w, which is the input z. With zn 1
    // and zf 101 the terms are 1.01 and -1.01: z 1 gives 0, z 101 gives 101 / 101.
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1;
    m.m[3][2] = -zn * zf / (zf - zn);
    m.m[3][3] = 0;
    return m;
}

ADevMatrix ADevMatrix::ComputeOrthoProjection(float w, float h, float zn, float zf,
                                              bool screenSpace) {
    ADevMatrix m;
    m.m[0][0] = screenSpace ? 2.0f / w : -2.0f / w;
    m.m[1][1] = 2.0f / h;
    // Depth is linear here, as w stays 1: with zn 1 and zf 11 the terms are 0.1 and -0.1, so z 1
    // gives 0 and z 11 gives 1.
    m.m[2][2] = 1.0f / (zf - zn);
    m.m[3][2] = zn / (zn - zf);
    return m;
}

ADevMatrix ADevMatrix::Transposed() const {
    ADevMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m[c][r];
    return t;
}

// Gauss-Jordan elimination on the matrix with the identity appended at its right. It works on a
// copy in doubles, so out may be this matrix, and out is written only on success.
bool ADevMatrix::Inverse(ADevMatrix& out) const {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // The largest remaining entry of the column becomes the pivot, so a zero on the diagonal
        // alone does not stop the inversion. If even that entry is below 1e-12, the matrix counts
        // as singular.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (std::fabs(a[p][c]) < 1e-12)
            return false;
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        // The column is cleared above and below the pivot, so no back substitution is needed and
        // the right half ends up as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = float(a[r][c + 4]);
    return true;
}

} // namespace Objects
} // namespace Vesk
