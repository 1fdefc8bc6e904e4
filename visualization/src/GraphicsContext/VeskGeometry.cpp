/*
 * Builds simple shapes as render nodes: cubes, cones, cylinders, torus arcs, lines and flat
 * patches. Each builder fills a vertex and an index buffer, wraps them in a mesh and joins that
 * with a coloured effect instance through Node. Cubes and cones are unit shapes placed by a world
 * matrix, while the other shapes have their final coordinates written into the vertices and carry
 * no matrix. Shapes that run along a direction are modelled along +z and turned by
 * DirectionRotation.
 */
#include "svvisual/GraphicsContext/VeskGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Vesk/Buffers.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
using Vesk::Objects::SharedMatrix;
using V3 = Vesk::vec3<float>;

namespace orv {

namespace {

constexpr uint32_t kPositionNormal = vd::eBitPosition | vd::eBitNormal;

V3 ToVesk(const Vec<3, float>& v) {
    return V3(v[0], v[1], v[2]);
}

V3 Rgb(const Vec<4, float>& c) {
    return V3(c[0], c[1], c[2]);
}

// One step of a ring of n points closing on itself, in single precision as the rings are summed.
float RingStep(int n) {
    // With n = 10 the step is a ninth of a full turn, 40 degrees: nine steps lead from point 0 to
    // point 9, which falls on point 0 again. The doubled seam point lets n - 1 segments close the
    // ring without wrapping an index.
    const float inverse = 1.0f / float(n - 1);
    return float(inverse * 6.283185307179586);
}

AutoPtr<vd::AVertexFormat> Format(vd::AVirtualDevice& device, uint32_t bits) {
    return device.Caches().VertexFormats().Acquire(bits);
}

vd::SimpleMesh* MakeTriangleMesh(vd::AVirtualDevice& device,
                                 const vd::VertexBufferBuilder& vertices,
                                 const vd::IndexBufferBuilder& indices) {
    AutoPtr<vd::AVertexBuffer> vb = vertices.Build(&device, 0, 0, 2);
    AutoPtr<vd::AIndexBuffer> ib = indices.Build(&device, true, 0, 0, 2);
    auto* mesh = new vd::SimpleMesh(Vesk::Objects::eTriangleList, vb, ib);
    // The box is computed from the finished buffers, so all vertices must have been added before
    // this call.
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

// Side walls of a ring of n vertex pairs (bottom 2i, top 2i + 1).
void AddSideTriangles(vd::IndexBufferBuilder& indices, int n) {
    // Each pass joins two neighbouring pairs with two triangles. For n = 3 they are (0, 2, 1), (1,
    // 2, 3), (2, 4, 3) and (3, 4, 5); for n below 2 nothing is added.
    for (int b = 2; b <= 2 * (n - 1); b += 2) {
        indices.AddTriangle(b - 2, b, b - 1);
        indices.AddTriangle(b - 1, b, b + 1);
    }
}

vd::EffectInstance* MaterialInstance(vd::IRenderEffect* effect, const Vec<4, float>& colour,
                                     float ambientFactor) {
    vd::EffectInstance* instance = effect->NewInstance();
    // The cast is unchecked: the effect passed in must be one that makes
    // ORVBasicMaterialEffectInstance objects.
    auto* m = static_cast<ORVBasicMaterialEffectInstance*>(instance);
    const V3 c = Rgb(colour);
    // The ambient part is the colour scaled by the factor, so a higher factor gives flatter
    // shading. Black specular leaves out highlights, and the fourth colour component becomes the
    // opacity.
    m->AmbientColor(c * ambientFactor);
    m->DiffuseColor(c);
    m->SpecularColor(V3(0, 0, 0));
    m->Opacity(colour[3]);
    return instance;
}

vd::EffectInstance* SolidInstance(vd::AVirtualDevice& device, const Vec<4, float>& colour) {
    AutoPtr<ORVSolidEffect> effect(new ORVSolidEffect(&device, false));
    vd::EffectInstance* instance = effect->NewInstance();
    static_cast<ORVSolidEffectInstance*>(instance)->Color(Rgb(colour));
    return instance;
}

vg::GeometryNode* Node(vd::SimpleMesh* mesh, vd::EffectInstance* instance) {
    // These two hold a reference to the mesh and the instance while the node is being given them.
    // The mesh may be one that others share, as the context's cube is.
    AutoPtr<vd::SimpleMesh> keepMesh(mesh);
    AutoPtr<vd::EffectInstance> keepInstance(instance);
    auto* node = new vg::GeometryNode;
    node->RenderGeometry(mesh);
    node->EffectInst(instance);
    return node;
}

} // namespace

// Turns +z onto d about the axis z x d, which is (-y, x, 0). For d = (2, 0, 0) the axis is +y and
// the cosine 0, so the turn is 90 degrees. A zero vector has no axis and yields the identity,
// without reaching the division by its length.
ADevMatrix VeskGeometry::DirectionRotation(const Vec<3, float>& d) {
    const V3 dir = ToVesk(d);
    const V3 axis(-dir.y, dir.x, 0.0f);
    if (axis.x != 0.0f || axis.y != 0.0f) {
        // Rounding can push the quotient just past 1, where acos would return NaN.
        const float cosine = std::max(-1.0f, std::min(dir.z / dir.Length(), 1.0f));
        return ADevMatrix::Rotation(axis.Normalized(), std::acos(cosine));
    }
    ADevMatrix r;
    // Straight down: no axis to turn about, yet the shape must reach its end point.
    if (dir.z < 0.0f) {
        // A half turn about x: y and z both change sign, so the shape is rotated and not mirrored,
        // and its triangles keep their winding.
        r.m[1][1] = -1.0f;
        r.m[2][2] = -1.0f;
    }
    return r;
}

// A cube from (0, 0, 0) to (1, 1, 1). Every face has four corners of its own, 24 in all, because a
// corner shared by three faces could hold only one normal.
vd::SimpleMesh* VeskGeometry::CreateCubeMesh(vd::AVirtualDevice& device) {
    static const float kNormals[6][3] = {{0, 0, -1}, {0, 0, 1},  {-1, 0, 0},
                                         {1, 0, 0},  {0, -1, 0}, {0, 1, 0}};
    static const float kCorners[6][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}};
    vd::VertexBufferBuilder vertices(Format(device, kPositionNormal), 24);
    vd::IndexBufferBuilder indices(64);
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            vertices.AddPosition(V3(kCorners[f][k][0], kCorners[f][k][1], kCorners[f][k][2]));
            vertices.Normal(V3(kNormals[f][0], kNormals[f][1], kNormals[f][2]));
        }
        // Cuts the face along its diagonal from corner 0 to corner 2: face 1 gives (4, 5, 6) and
        // (4, 6, 7).
        indices.AddTriangle(4 * f, 4 * f + 1, 4 * f + 2);
        indices.AddTriangle(4 * f, 4 * f + 2, 4 * f + 3);
    }
    return MakeTriangleMesh(device, vertices, indices);
}

// A cone with its base of radius 1 at z = 0 and its tip at (0, 0, 1). For 10 segments there are 20
// wall vertices and 10 for the base, which needs its own because its normals point down.
vd::SimpleMesh* VeskGeometry::CreateConeMesh(vd::AVirtualDevice& device, int segments) {
    const int n = std::max(segments, 0);
    const float step = RingStep(n);
    vd::VertexBufferBuilder vertices(Format(device, kPositionNormal), unsigned(3 * n));
    vd::IndexBufferBuilder indices(64);
    float angle = 0.0f;
    for (int i = 0; i < n; ++i, angle += step) {
        const float c = std::cos(angle), s = std::sin(angle);
        vertices.AddPosition(V3(c, s, 0.0f));
        vertices.Normal(V3(c, s, 1.0f));
        // The tip is repeated for each ring point, so that it can carry the normal of its side.
        // That normal, (c, s, 1), is at right angles to the wall line from (c, s, 0) to the tip.
        vertices.AddPosition(V3(0.0f, 0.0f, 1.0f));
        vertices.Normal(V3(c, s, 1.0f));
    }
    AddSideTriangles(indices, n);
    angle = 0.0f;
    for (int i = 0; i < n; ++i, angle += step) {
        vertices.AddPosition(V3(std::cos(angle), std::sin(angle), 0.0f));
        vertices.Normal(V3(0.0f, 0.0f, -1.0f));
    }
    // A fan from the first base vertex. For n = 10 the base is 20 to 29, and the triangles run
    // from (20, 21, 22) to (20, 28, 29).
    for (int i = 1; i <= n - 2; ++i)
        indices.AddTriangle(2 * n, 2 * n + i, 2 * n + i + 1);
    return MakeTriangleMesh(device, vertices, indices);
}

vg::ARenderNode* VeskGeometry::CreateCubeNode(VeskGraphicsContext* context,
                                              const Vec<3, float>& position,
                                              const Vec<3, float>& size,
                                              const Vec<4, float>& colour) {
    vg::GeometryNode* node =
        Node(context->GetCubeMesh(), MaterialInstance(context->GetGizmoEffect(), colour, 0.5f));
    // With the sizes put on its diagonal, the matrix scales first and then shifts: corner (1, 1,
    // 1) lands on position + size. The position is therefore where the cube's (0, 0, 0) corner
    // goes, not its centre.
    ADevMatrix m = ADevMatrix::Translation(position[0], position[1], position[2]);
    m.m[0][0] = size[0];
    m.m[1][1] = size[1];
    m.m[2][2] = size[2];
    node->WorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(m)).Get());
    return node;
}

vg::ARenderNode* VeskGeometry::CreateConeNode(VeskGraphicsContext* context,
                                              const Vec<3, float>& base, const Vec<3, float>& tip,
                                              float radius, const Vec<4, float>& colour,
                                              int segments) {
    const Vec<3, float> d = tip - base;
    vg::GeometryNode* node = Node(CreateConeMesh(*context->Device(), segments),
                                  MaterialInstance(context->GetGizmoEffect(), colour, 0.65f));
    // Applied from left to right: the unit cone is stretched to radius and length, turned and then
    // moved. The tip (0, 0, 1) becomes (0, 0, length), then d, then base + d. Another order would
    // skew the cone or swing it about the wrong point.
    const ADevMatrix m = ADevMatrix::Scaling(radius, radius, d.length()) * DirectionRotation(d) *
                         ADevMatrix::Translation(base[0], base[1], base[2]);
    node->WorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(m)).Get());
    return node;
}

vg::ARenderNode* VeskGeometry::CreateCylinderNode(vd::AVirtualDevice& device,
                                                  const Vec<3, float>& from,
                                                  const Vec<3, float>& to, float radius,
                                                  const Vec<4, float>& colour, int segments) {
    const int n = std::max(segments, 0);
    const Vec<3, float> d = to - from;
    const float length = d.length();
    const ADevMatrix r = DirectionRotation(d);
    const V3 origin = ToVesk(from);
    const float step = RingStep(n);

    // Two vertices per ring point for the wall and two more for the caps, whose normals run along
    // the axis instead of outwards.
    vd::VertexBufferBuilder vertices(Format(device, kPositionNormal), unsigned(4 * n));
    vd::IndexBufferBuilder indices(64);
    float angle = 0.0f;
    for (int i = 0; i < n; ++i, angle += step) {
        const float c = radius * std::cos(angle), s = radius * std::sin(angle);
        const V3 normal = r.TransformVector(V3(c, s, 0.0f));
        vertices.AddPosition(origin + r.TransformVector(V3(c, s, 0.0f)));
        vertices.Normal(normal);
        vertices.AddPosition(origin + r.TransformVector(V3(c, s, length)));
        vertices.Normal(normal);
    }
    AddSideTriangles(indices, n);
    const V3 down = r.TransformVector(V3(0.0f, 0.0f, -1.0f));
    const V3 up = r.TransformVector(V3(0.0f, 0.0f, 1.0f));
    angle = 0.0f;
    for (int i = 0; i < n; ++i, angle += step) {
        const float c = radius * std::cos(angle), s = radius * std::sin(angle);
        vertices.AddPosition(origin + r.TransformVector(V3(c, s, 0.0f)));
        vertices.Normal(down);
        vertices.AddPosition(origin + r.TransformVector(V3(c, s, length)));
        vertices.Normal(up);
    }
    // Cap vertices alternate between bottom and top, so each fan steps by 2. For n = 4 the first
    // pass gives (8, 10, 12) for the bottom and (9, 11, 13) for the top.
    for (int k = 1; k <= n - 2; ++k) {
        indices.AddTriangle(2 * n, 2 * n + 2 * k, 2 * n + 2 * k + 2);
        indices.AddTriangle(2 * n + 1, 2 * n + 2 * k + 1, 2 * n + 2 * k + 3);
    }
    AutoPtr<ORVBasicMaterialEffect> effect(new ORVBasicMaterialEffect(&device, false));
    return Node(MakeTriangleMesh(device, vertices, indices),
                MaterialInstance(effect.Get(), colour, 0.5f));
}

vg::ARenderNode* VeskGeometry::CreateTorusArc(vd::AVirtualDevice& device,
                                              const Vec<4, float>& colour, float majorRadius,
                                              float minorRadius, float startAngle, float endAngle,
                                              int segments) {
    const int n = std::max(segments, 0);
    const float tube = RingStep(n);
    // Both ends of the arc are included: from 0 to 90 degrees with n = 10 the step is 10 degrees.
    const float arc = (endAngle - startAngle) / float(n - 1);
    vd::VertexBufferBuilder vertices(Format(device, kPositionNormal), unsigned(n * n));
    vd::IndexBufferBuilder indices(64);
    float phi = startAngle;
    for (int j = 0; j < n; ++j, phi += arc) {
        const float cp = std::cos(phi), sp = std::sin(phi);
        float theta = tube;
        for (int k = 0; k < n; ++k, theta += tube) {
            const float ct = std::cos(theta), st = std::sin(theta);
            // Distance from the z axis: with radii 10 and 1 it runs from 11 on the outside of the
            // tube to 9 on the inside.
            const float ring = minorRadius * ct + majorRadius;
            vertices.AddPosition(V3(ring * cp, ring * sp, minorRadius * st));
            // The outward normal of the tube at this point.
            vertices.Normal(V3(ct * cp, ct * sp, st));
        }
    }
    for (int j = 1; j < n; ++j)
        for (int k = 1; k < n; ++k) {
            // Each cell looks back one row and one column, hence the start at 1. For n = 10 the
            // first l is 11, and its cell has the corners 0, 1, 11 and 10.
            const int l = j * n + k;
            indices.AddTriangle(l - n - 1, l - n, l);
            indices.AddTriangle(l - n - 1, l, l - 1);
        }
    AutoPtr<ORVBasicMaterialEffect> effect(new ORVBasicMaterialEffect(&device, false));
    return Node(MakeTriangleMesh(device, vertices, indices),
                MaterialInstance(effect.Get(), colour, 1.0f));
}

vg::ARenderNode* VeskGeometry::CreateLineNode(vd::AVirtualDevice& device, const Vec<3, float>& from,
                                              const Vec<3, float>& to,
                                              const Vec<4, float>& colour) {
    vd::VertexBufferBuilder vertices(Format(device, kPositionNormal), 2);
    vertices.AddPosition(ToVesk(from));
    vertices.AddPosition(ToVesk(to));
    // The two vertices are drawn in their own order, so an empty pointer takes the place of the
    // index buffer.
    auto* mesh = new vd::SimpleMesh(Vesk::Objects::eLineList, vertices.Build(&device, 0, 3, 2),
                                    AutoPtr<vd::AIndexBuffer>());
    return Node(mesh, SolidInstance(device, colour));
}

vg::ARenderNode* VeskGeometry::CreateBoundedPlaneNode(vd::AVirtualDevice& device,
                                                      const Vec<3, float>& origin,
                                                      const Vec<3, float>& u,
                                                      const Vec<3, float>& v,
                                                      const Vec<4, float>& colour) {
    const V3 o = ToVesk(origin), a = ToVesk(u), b = ToVesk(v);
    // u and v must not be parallel, or their cross product is zero and gives no normal.
    const V3 normal = a.Cross(b).Normalized();
    vd::VertexBufferBuilder vertices(Format(device, kPositionNormal), 4);
    for (const V3& p : {o, o + a, o + a + b, o + b}) {
        vertices.AddPosition(p);
        vertices.Normal(normal);
    }
    vd::IndexBufferBuilder indices(64);
    // Both windings: the handle shows from above and below.
    indices.AddTriangle(0, 1, 2);
    indices.AddTriangle(0, 2, 3);
    indices.AddTriangle(0, 2, 1);
    indices.AddTriangle(0, 3, 2);
    return Node(MakeTriangleMesh(device, vertices, indices), SolidInstance(device, colour));
}

} // namespace orv
