#pragma once

#include <cmath>

#include "svcore/Mat.h"
#include "svcore/Vec.h"
#include "svmeshbase/TriangleMesh.h"

namespace Townweave {

// Appends faces to a triangle mesh: every face gets vertices of its own, so that each keeps
// its flat normal; the first texture channel is filled when the builder is textured.
class MeshBuilder {
public:
    using Vec2d = orv::Vec<2, double>;
    using Vec3d = orv::Vec<3, double>;

    MeshBuilder(orv::TriangleMesh& mesh, bool textured) : m_mesh(mesh), m_textured(textured) {}

    // Counter-clockwise as seen from the side the normal points to.
    void triangle(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
        triangle(a, b, c, Vec2d(0.0), Vec2d(0.0), Vec2d(0.0));
    }
    void triangle(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec2d& ta, const Vec2d& tb,
                  const Vec2d& tc) {
        const orv::Vec<3, float> n = FaceNormal(a, b, c);
        const unsigned first = m_mesh.positions.size();
        vertex(a, n, ta);
        vertex(b, n, tb);
        vertex(c, n, tc);
        m_mesh.indices.push_back(first);
        m_mesh.indices.push_back(first + 1);
        m_mesh.indices.push_back(first + 2);
    }
    // A planar quad a, b, c, d, counter-clockwise.
    void quad(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
        quad(a, b, c, d, Vec2d(0.0), Vec2d(0.0), Vec2d(0.0), Vec2d(0.0));
    }
    void quad(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, const Vec2d& ta,
              const Vec2d& tb, const Vec2d& tc, const Vec2d& td) {
        // Newell's normal: one for the whole quad, also when it is slightly warped.
        Vec3d sum(0.0);
        const Vec3d* p[4] = {&a, &b, &c, &d};
        for (int i = 0; i < 4; ++i) {
            const Vec3d& u = *p[i];
            const Vec3d& v = *p[(i + 1) % 4];
            sum[0] += (u[1] - v[1]) * (u[2] + v[2]);
            sum[1] += (u[2] - v[2]) * (u[0] + v[0]);
            sum[2] += (u[0] - v[0]) * (u[1] + v[1]);
        }
        const orv::Vec<3, float> n = Unit(sum);
        const unsigned first = m_mesh.positions.size();
        vertex(a, n, ta);
        vertex(b, n, tb);
        vertex(c, n, tc);
        vertex(d, n, td);
        for (unsigned k : {0u, 1u, 2u, 0u, 2u, 3u})
            m_mesh.indices.push_back(first + k);
    }

    static orv::Vec<3, float> FaceNormal(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
        return Unit(orv::cross(Vec3d(b - a), Vec3d(c - a)));
    }
    static orv::Vec<3, float> Unit(const Vec3d& n) {
        const double len = n.length();
        if (!(len > 0) || !std::isfinite(len))
            return orv::Vec<3, float>(0.0f, 0.0f, 1.0f);
        return orv::Vec<3, float>(static_cast<float>(n[0] / len), static_cast<float>(n[1] / len),
                                  static_cast<float>(n[2] / len));
    }

private:
    void vertex(const Vec3d& p, const orv::Vec<3, float>& n, const Vec2d& t) {
        m_mesh.positions.push_back(p);
        m_mesh.normals.push_back(n);
        if (m_textured)
            m_mesh.texCoords[0].push_back(t);
    }

    orv::TriangleMesh& m_mesh;
    bool m_textured;
};

// The row-vector placement of an instanced model: scaled, turned counter-clockwise about z by
// `degrees`, then moved to the position (the fourth row).
inline orv::Mat<4, double> Placement(const orv::Vec<3, double>& position, double degrees,
                                     const orv::Vec<3, double>& scale) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    orv::Mat<4, double> m;
    m(0, 0) = scale[0] * c;
    m(0, 1) = scale[0] * s;
    m(1, 0) = -scale[1] * s;
    m(1, 1) = scale[1] * c;
    m(2, 2) = scale[2];
    m(3, 0) = position[0];
    m(3, 1) = position[1];
    m(3, 2) = position[2];
    return m;
}

} // namespace Townweave
