// Geometry helpers: boxes in their two forms, screen quads, back faces and reversed windings,
// and a box drawn on llvmpipe.

#include <gtest/gtest.h>

#include "Vesk/Camera.h"
#include "VisualGL.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace geometry_util_test {

using orv::VeskGeometryUtil;
using Vesk::vec2;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
using Vesk::Objects::SharedMatrix;
namespace vd = Vesk::Devices;

namespace {

// The six coordinates all differ and the sides are 3, 4 and 5 long, so a swapped axis or a minimum
// taken for a maximum changes the values compared below.
const SBox3 kBox({1, 2, 3}, {4, 6, 8});

// Reads one float out of raw vertex data. The index counts 32-bit words, not bytes, and must lie
// inside the data. The memcpy keeps the bit pattern without breaking the aliasing rules.
float Word(const std::vector<uint32_t>& data, size_t i) {
    float f;
    std::memcpy(&f, &data[i], 4);
    return f;
}

// Finds a vertex field in a copy of the whole buffer. Stride and field offset are added straight
// to a word index, so both count 32-bit words here. The format must contain the usage, because the
// result of FindField is used unchecked.
vec3<float> Vec3At(const vd::AVertexBuffer& vb, unsigned vertex, uint32_t usage) {
    const std::vector<uint32_t> data = vb.CopyData();
    const int field = vb.Format().FindField(usage);
    const size_t at = size_t(vertex) * vb.Stride() + vb.Format().Field(unsigned(field)).offset;
    return {Word(data, at), Word(data, at + 1), Word(data, at + 2)};
}

vec2<float> UVAt(const vd::AVertexBuffer& vb, unsigned vertex) {
    const std::vector<uint32_t> data = vb.CopyData();
    const int field = vb.Format().FindField(vd::eUsageTexCoord);
    const size_t at = size_t(vertex) * vb.Stride() + vb.Format().Field(unsigned(field)).offset;
    return {Word(data, at), Word(data, at + 1)};
}

// Builds an indexed triangle list without needing the GL fixture. Callers pass a vertex count one
// above their largest index, so each index refers to a real vertex. The index count need not be a
// multiple of three.
AutoPtr<vd::SimpleMesh> Indexed(const std::vector<uint32_t>& indices, unsigned vertices) {
    vd::VertexBufferBuilder b(vd::eBitPosition);
    for (unsigned i = 0; i < vertices; ++i)
        b.AddPosition({float(i), float(i % 7), 0});
    vd::IndexBufferBuilder ib;
    ib.Add(indices.data(), unsigned(indices.size()));
    return AutoPtr<vd::SimpleMesh>(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), ib.Build(nullptr, false)));
}

// Widens each index to 32 bits, so expectations read the same for short and long index buffers.
// The mesh must have an index buffer.
std::vector<uint32_t> IndicesOf(const vd::SimpleMesh& m) {
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < m.IndexBuffer()->IndexCount(); ++i)
        out.push_back(m.IndexBuffer()->Index(i));
    return out;
}

// Fixture for the tests that need the device `dev`. The back-face and inversion tests work on
// meshes alone and use plain TEST.
class GeometryGL : public visualtest::GLTest {};

} // namespace

// A box with positions only shares its 8 corners through 6 * 2 * 3 = 36 indices. Asking for
// normals gives 36 loose vertices instead, since a corner meets three faces and cannot hold three
// normals.
TEST_F(GeometryGL, BoxForms) {
    AutoPtr<Vesk::Graphics::GeometryNode> plain =
        VeskGeometryUtil::CreateBox(kBox, dev, vd::eBitPosition, nullptr, false);
    vd::SimpleMesh* mesh = plain->RenderGeometry();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->VertexCount(), 8u);
    ASSERT_TRUE(mesh->IndexBuffer());
    EXPECT_EQ(mesh->IndexBuffer()->IndexCount(), 36u);
    // 5 is binary 101: the two set bits go with maximum x and z, the clear middle bit with minimum
    // y, which picks 4, 2 and 8 out of kBox.
    EXPECT_EQ(mesh->Position(5), vec3<float>(4, 2, 8)) << "corner 5: max x, min y, max z";
    EXPECT_EQ(IndicesOf(*mesh)[1], 2u) << "first triangle (c0, c2, c4)";
    EXPECT_EQ(mesh->ComputeBox(), kBox);
    auto* solid = dynamic_cast<orv::ORVSolidEffectInstance*>(plain->EffectInst());
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Opacity(), 1.0f);
    EXPECT_EQ(solid->Texture(), nullptr);
    ASSERT_NE(plain->WorldMatrix(), nullptr);
    // The box's place is held in its vertices, so the node's matrix stays the identity.
    EXPECT_EQ(plain->WorldMatrix()->Matrix(), ADevMatrix::Identity());

    AutoPtr<Vesk::Graphics::GeometryNode> lit =
        VeskGeometryUtil::CreateBox(kBox, dev, vd::eBitPosition | vd::eBitNormal, nullptr, true);
    vd::SimpleMesh* litMesh = lit->RenderGeometry();
    EXPECT_EQ(litMesh->VertexCount(), 36u);
    EXPECT_FALSE(litMesh->IndexBuffer());
    const vd::AVertexBuffer& vb = *litMesh->VertexBuffer();
    EXPECT_TRUE(vb.Format().HasField(orv::ObjectInfoManager::GetIDVertexFieldUsage()));
    // Each face takes six vertices in a row, minimum before maximum, axis by axis: x fills 0 to
    // 11, y 12 to 23, and z starts at 24. The expected normals point into the box, +x on the
    // minimum x face.
    for (unsigned v = 0; v < 6; ++v) {
        EXPECT_EQ(Vec3At(vb, v, vd::eUsageNormal), vec3<float>(1, 0, 0)) << "minimum x face";
        EXPECT_EQ(litMesh->Position(v).x, 1.0f);
        EXPECT_EQ(Vec3At(vb, 6 + v, vd::eUsageNormal), vec3<float>(-1, 0, 0)) << "maximum x face";
        EXPECT_EQ(litMesh->Position(6 + v).x, 4.0f);
        EXPECT_EQ(Vec3At(vb, 24 + v, vd::eUsageNormal), vec3<float>(0, 0, 1)) << "minimum z face";
    }
}

// A texture leads to the loose form even though only positions are requested, adds texture
// coordinates and lowers the opacity from 1 to 0.4.
TEST_F(GeometryGL, TexturedBox) {
    AutoPtr<vd::ASimpleTexture> tex(new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1));
    AutoPtr<Vesk::Graphics::GeometryNode> node =
        VeskGeometryUtil::CreateBox(kBox, dev, vd::eBitPosition, tex.Get(), false);
    vd::SimpleMesh* mesh = node->RenderGeometry();
    EXPECT_EQ(mesh->VertexCount(), 36u);
    const vd::AVertexBuffer& vb = *mesh->VertexBuffer();
    EXPECT_TRUE(vb.Format().FormatBits() & vd::eBitTexCoord0);
    // Two triangles that share the diagonal from (0, 0) to (1, 1) and together span the whole
    // texture.
    const vec2<float> minFace[6] = {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {1, 0}};
    for (unsigned face = 0; face < 3; ++face)
        for (unsigned v = 0; v < 6; ++v) {
            EXPECT_EQ(UVAt(vb, 12 * face + v), minFace[v]) << "minimum face " << face;
            // All six vertices of a maximum face hold the same coordinate, so the texture is not
            // spread over it. For face 1 these are vertices 18 to 23.
            EXPECT_EQ(UVAt(vb, 12 * face + 6 + v), vec2<float>(0, 1)) << "maximum face " << face;
        }
    auto* solid = dynamic_cast<orv::ORVSolidEffectInstance*>(node->EffectInst());
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Opacity(), 0.4f);
    EXPECT_TRUE(solid->TextureAlphaFlag());
    ASSERT_NE(solid->Texture(), nullptr);
    // Comparing pointers shows that the effect refers to the caller's texture and not to a copy.
    EXPECT_EQ(solid->Texture()->Raster().Get(), tex.Get());
}

TEST_F(GeometryGL, BoxIsDrawnInItsColour) {
    const unsigned side = 32;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(side, side);
    orv::VeskUtil::SetTargets(dev, color.Get(), depth.Get());
    dev->Clear(vd::eClearColor | vd::eClearDepth, vec4<float>(0, 0, 0, 1));
    const orv::VeskDefaultStates::Device d(dev);
    orv::VeskDefaultStates::Scope scope(d);
    // Without culling, the winding of the box faces cannot decide whether the centre pixel is
    // covered. With blending off, the effect's colour arrives unmixed.
    orv::VeskDefaultStates::FillNoCull(d);
    orv::VeskDefaultStates::ZLess(d);
    orv::VeskDefaultStates::BlendOff(d);
    AutoPtr<Vesk::Graphics::GeometryNode> node = VeskGeometryUtil::CreateBox(
        SBox3({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), dev, vd::eBitPosition, nullptr, false);
    static_cast<orv::ORVSolidEffectInstance*>(node->EffectInst())->Color({0.2f, 0.6f, 0.4f});
    vd::ADrawContext ctx(dev);
    // The camera stands 5 in front of the centre, so the box lies 4.5 to 5.5 away, inside the
    // depth range 1 to 10. The 2 by 2 projection shows x and y from -1 to 1.
    AutoPtr<vd::ARenderCamera> cam(new vd::ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -5}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 10))));
    ctx.ApplyCamera(cam.Get());
    ASSERT_TRUE(ctx.DrawGeometry(*node->RenderGeometry(), node->EffectInst()));
    const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
    const uint32_t centre = px[(side / 2) * side + side / 2];
    // The colour 0.2, 0.6, 0.4 times 255 gives 51, 153 and 102; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(visualtest::Channel(centre, 0), 51, 1);
    EXPECT_NEAR(visualtest::Channel(centre, 1), 153, 1);
    EXPECT_NEAR(visualtest::Channel(centre, 2), 102, 1);
    EXPECT_EQ(px[2 * side + 2] & 0xFFFFFF, 0u) << "outside the box: the background";
    // The box covers the middle half of the view: [-0.5, 0.5] of [-1, 1].
    EXPECT_NE(px[9 * side + 9] & 0xFFFFFF, 0u);
    // Pixel 6 has its centre at 6.5 / 16 - 1 = -0.594, just outside the box, while pixel 9 is at
    // -0.406, inside. The mask drops the alpha that the clear set to 1.
    EXPECT_EQ(px[6 * side + 6] & 0xFFFFFF, 0u);
}

TEST_F(GeometryGL, ScreenQuad) {
    AutoPtr<vd::SimpleMesh> quad =
        VeskGeometryUtil::CreateScreenQuadGeometry(dev, {0, 0}, {1, 1}, {0, 0}, {1, 1});
    ASSERT_EQ(quad->VertexCount(), 6u);
    EXPECT_FALSE(quad->IndexBuffer());
    EXPECT_EQ(quad->VertexBuffer()->Format().FormatBits(), 0x10001u);
    EXPECT_EQ(quad->Position(0), vec3<float>(0, 0, 0));
    // The v coordinate runs against y: the lowest y takes the largest v, and vertex 4 at the
    // highest y takes v = 0.
    EXPECT_EQ(UVAt(*quad->VertexBuffer(), 0), vec2<float>(0, 1));
    EXPECT_EQ(quad->Position(4), vec3<float>(1, 1, 0));
    EXPECT_EQ(UVAt(*quad->VertexBuffer(), 4), vec2<float>(1, 0));
    AutoPtr<vd::SimpleMesh> part = VeskGeometryUtil::CreateScreenQuadGeometry(
        dev, {0.25f, 0.5f}, {0.75f, 1}, {0, 0.5f}, {0.5f, 1});
    // Vertex 2 is the corner of maximum x and minimum y, so it pairs the largest u, 0.5, with the
    // largest v, 1.
    EXPECT_EQ(part->Position(2), vec3<float>(0.75f, 0.5f, 0));
    EXPECT_EQ(UVAt(*part->VertexBuffer(), 2), vec2<float>(0.5f, 1));
}

TEST(GeometryUtilTest, BackFaces) {
    // Five indices hold one whole triangle. The leftover 3 and 4 are dropped, and (0, 1, 2) is
    // followed by its reverse (0, 2, 1).
    AutoPtr<vd::SimpleMesh> five = Indexed({0, 1, 2, 3, 4}, 5);
    VeskGeometryUtil::AddBackFaces(*five);
    EXPECT_EQ(IndicesOf(*five), (std::vector<uint32_t>{0, 1, 2, 0, 2, 1}));
    EXPECT_TRUE(five->IndexBuffer()->Is16Bit());

    vd::VertexBufferBuilder b(vd::eBitPosition);
    for (int i = 0; i < 6; ++i)
        b.AddPosition({float(i), 0, 0});
    AutoPtr<vd::SimpleMesh> loose(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    // A mesh without indices gets an index buffer that numbers its vertices in order, each
    // triangle followed by its reverse.
    VeskGeometryUtil::AddBackFaces(*loose);
    ASSERT_TRUE(loose->IndexBuffer());
    EXPECT_EQ(IndicesOf(*loose), (std::vector<uint32_t>{0, 1, 2, 0, 2, 1, 3, 4, 5, 3, 5, 4}));

    // Short indices up to 16382 new indices, long ones from 16384 on.
    for (unsigned n : {8191u, 8192u}) {
        std::vector<uint32_t> idx(n);
        for (unsigned i = 0; i < n; ++i)
            idx[i] = i % 30;
        AutoPtr<vd::SimpleMesh> m = Indexed(idx, 30);
        VeskGeometryUtil::AddBackFaces(*m);
        EXPECT_EQ(m->IndexBuffer()->Is16Bit(), n == 8191u) << n;
        // Both counts hold 2730 whole triangles and end with 16380 indices. The width still
        // differs, because it follows twice the input count, 16382 against 16384, before the
        // leftover is dropped.
        EXPECT_EQ(m->IndexBuffer()->IndexCount(), 2 * (n / 3) * 3);
    }
    // An index past 16 bits keeps its value whatever the count.
    AutoPtr<vd::SimpleMesh> far = Indexed({0, 1, 70000}, 70001);
    VeskGeometryUtil::AddBackFaces(*far);
    EXPECT_FALSE(far->IndexBuffer()->Is16Bit());
    EXPECT_EQ(IndicesOf(*far), (std::vector<uint32_t>{0, 1, 70000, 0, 70000, 1}));

    // With neither vertices nor indices, both calls must return without creating an index buffer.
    vd::SimpleMesh empty(Vesk::Objects::eTriangleList, nullptr, nullptr);
    VeskGeometryUtil::AddBackFaces(empty);
    VeskGeometryUtil::InvertOrientation(empty);
    EXPECT_FALSE(empty.IndexBuffer());
}

// Inversion swaps the first two corners of each triangle, so (2, 1, 3) becomes (1, 2, 3), and a
// second pass undoes the first.
TEST(GeometryUtilTest, InvertOrientationTwiceRestores) {
    AutoPtr<vd::SimpleMesh> indexed = Indexed({0, 1, 2, 2, 1, 3}, 4);
    VeskGeometryUtil::InvertOrientation(*indexed);
    EXPECT_EQ(IndicesOf(*indexed), (std::vector<uint32_t>{1, 0, 2, 1, 2, 3}));
    VeskGeometryUtil::InvertOrientation(*indexed);
    EXPECT_EQ(IndicesOf(*indexed), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitNormal);
    for (int i = 0; i < 6; ++i) {
        b.AddPosition({float(i), float(2 * i), 0});
        b.Normal({0, 0, float(i)});
    }
    AutoPtr<vd::SimpleMesh> loose(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    // The raw words are kept so that the last check covers every field of every vertex, not just
    // the positions.
    const std::vector<uint32_t> before = loose->VertexBuffer()->CopyData();
    VeskGeometryUtil::InvertOrientation(*loose);
    EXPECT_EQ(loose->Position(0), vec3<float>(1, 2, 0));
    EXPECT_EQ(loose->Position(1), vec3<float>(0, 0, 0));
    // The second triangle starts at vertex 3, which now holds what vertex 4 had: (4, 2 * 4, 0).
    EXPECT_EQ(loose->Position(3), vec3<float>(4, 8, 0));
    EXPECT_EQ(Vec3At(*loose->VertexBuffer(), 0, vd::eUsageNormal), vec3<float>(0, 0, 1))
        << "whole vertices swap";
    VeskGeometryUtil::InvertOrientation(*loose);
    EXPECT_EQ(loose->VertexBuffer()->CopyData(), before);
}

TEST(GeometryUtilTest, CullingGroupNodeIsACell) {
    AutoPtr<orv::CullingGroupNode> node(new orv::CullingGroupNode(L"Scene 3"));
    EXPECT_TRUE(node->IsCell());
    EXPECT_EQ(node->Name(), L"Scene 3");
    // An ordinary group node is the contrast: being a cell comes from the culling type, not from
    // grouping.
    AutoPtr<Vesk::Graphics::GroupNode> plain(new Vesk::Graphics::GroupNode);
    EXPECT_FALSE(plain->IsCell());
}

} // namespace geometry_util_test
