// Vertex formats, builders, buffers and mesh queries: no GL involved.

#include <gtest/gtest.h>

#include <cstring>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Mesh.h"

namespace buffers_test {

using namespace Vesk::Devices;
using Vesk::vec2;
using Vesk::vec3;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
using Vesk::Objects::XPlaneSet;

// Each case builds a format from bits, then looks up one field by usage and type and checks where
// it landed. Offsets and strides are in 32-bit words.
TEST(BuffersTest, FormatsFromComponentBitsLayFieldsInOrder) {
    struct Case {
        uint32_t bits;
        unsigned stride;
        uint32_t usage;
        int type;
        unsigned offset;
    };
    // In the fourth and fifth cases position takes words 0 to 2, the colour word 3 and the texture
    // coordinates words 4 and 5, hence stride 6. The last case has set 1 without set 0: it follows
    // the position directly, with no gap for the absent set.
    const Case cases[] = {
        {eBitPosition, 3, eUsagePosition, eFloat3, 0},
        {9, 6, eUsageNormal, eFloat3, 3}, // position and normal
        {eBitPosition | eBitNormal | eBitTexCoord0, 8, eUsageTexCoord, eFloat2, 6},
        {eBitPosition | eBitColor | eBitTexCoord0, 6, eUsageColor, eColor32, 3},
        {eBitPosition | eBitColor | eBitTexCoord0, 6, eUsageTexCoord, eFloat2, 4},
        {eBitPosition | (eBitTexCoord0 << 1), 5, eUsageTexCoord | 0x100, eFloat2, 3},
    };
    for (const auto& c : cases) {
        AVertexFormat f(c.bits);
        EXPECT_EQ(f.Stride(), c.stride) << std::hex << c.bits;
        int i = f.FindField(c.usage, c.type);
        ASSERT_GE(i, 0) << std::hex << c.bits;
        EXPECT_EQ(f.Field(unsigned(i)).offset, c.offset) << std::hex << c.bits;
        EXPECT_EQ(f.FormatBits(), c.bits);
    }
    AVertexFormat f(eBitPosition);
    EXPECT_LT(f.FindField(eUsagePosition, eFloat2), 0); // right usage, other type
    EXPECT_FALSE(f.HasField(eUsageNormal));
    // The new field starts at the current stride, word 3, and its colour fills one word, so the
    // stride becomes 4.
    f.AddField(eColor32, eUsageObjectID, 7, 0, 0, f.Stride());
    EXPECT_EQ(f.Stride(), 4u);
}

// The vertex is nine words: position at 0, normal at 3, colour at 6, texture coordinates at 7. The
// raw word indices below depend on this layout.
TEST(BuffersTest, BuilderFillsFieldsAndMappingSeesTheCopy) {
    VertexBufferBuilder b(eBitPosition | eBitNormal | eBitColor | eBitTexCoord0, 2);
    b.AddPosition({1, 2, 3});
    b.Normal({0, 0, 1});
    b.Color(0x280A141E);
    b.TexCoord({0.5f, 0.25f});
    b.AddPosition({4, 5, 6}); // fields left unset stay zero
    AutoPtr<AVertexBuffer> vb = b.Build(nullptr, 0, 3, 2);
    EXPECT_EQ(vb->VertexCount(), 2u);
    EXPECT_EQ(vb->Stride(), 9u);
    EXPECT_FALSE(vb->HasGpuObject());
    const auto* w = static_cast<const uint32_t*>(vb->Map(eMapRead));
    ASSERT_NE(w, nullptr);
    float f[3];
    std::memcpy(f, w, 12);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(w[6], 0x280A141Eu);
    std::memcpy(f, w + 7, 8);
    EXPECT_EQ(f[1], 0.25f);
    // The colour of the second vertex, one stride further on.
    EXPECT_EQ(w[9 + 6], 0u);
    vb->Unmap();
    const uint64_t v = vb->ContentVersion();
    vb->Map(eMapRead);
    vb->Unmap();
    EXPECT_EQ(vb->ContentVersion(), v); // reading does not ask for an upload
    // The lock starts at vertex 1, so its word 6 is word 15 of the whole buffer, as the copy below
    // confirms. Writing must change the content version, where the read-only mapping above left it
    // alone.
    auto* lock = static_cast<uint32_t*>(vb->Lock(eMapWrite, 1));
    lock[6] = 7;
    vb->Unlock();
    EXPECT_NE(vb->ContentVersion(), v);
    EXPECT_EQ(vb->CopyData()[9 + 6], 7u);
    // A mapping that asks for neither reading nor writing yields no pointer.
    EXPECT_EQ(vb->Map(0), nullptr);
}

// Building does not empty the builder: the same six indices feed both the narrow and the wide
// buffer, and the index added later becomes the seventh.
TEST(BuffersTest, IndexBuffersOf16And32Bits) {
    IndexBufferBuilder b(6);
    b.AddTriangle(0, 1, 2);
    b.AddTriangle(2, 1, 3);
    AutoPtr<AIndexBuffer> small = b.Build(nullptr, true);
    EXPECT_TRUE(small->Is16Bit());
    EXPECT_EQ(small->IndexCount(), 6u);
    EXPECT_EQ(small->Index(5), 3u);
    AutoPtr<AIndexBuffer> wide = b.Build(nullptr, false);
    EXPECT_FALSE(wide->Is16Bit());
    EXPECT_EQ(wide->Index(3), 2u);
    // An index that does not fit 16 bits is kept whole.
    b.Add(70000);
    AutoPtr<AIndexBuffer> kept = b.Build(nullptr, true);
    EXPECT_FALSE(kept->Is16Bit());
    EXPECT_EQ(kept->Index(6), 70000u);
    auto* p = static_cast<uint16_t*>(small->Map(eMapReadWrite));
    p[0] = 9;
    small->Unmap();
    EXPECT_EQ(small->Index(0), 9u);
}

// Two parallel triangles, one at z = 0 and one at z = 5, let the picks below show which one a ray
// meets first.
TEST(BuffersTest, MeshCountsPicksAndIntersects) {
    VertexBufferBuilder b(eBitPosition | eBitTexCoord0);
    const vec3<float> pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    const vec2<float> uv[] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}};
    b.SetPositions(pts, 6);
    b.SetTexCoords(0, uv, 6);
    SimpleMesh mesh(Vesk::Objects::eTriangleList, b.Build(), nullptr);
    EXPECT_EQ(mesh.PrimitiveCount(), 2u);
    SBox3 box = mesh.ComputeBox();
    EXPECT_EQ(box.Max().z, 5.0f);
    // Computing the box returns it without storing it as the mesh's own model box.
    EXPECT_TRUE(mesh.ModelBox().IsEmpty());

    float t = 0;
    // Starts at a value that is no valid primitive here, so the check for 0 passes only if the
    // pick writes it.
    unsigned prim = 9;
    ASSERT_TRUE(mesh.SelectTest({0.2f, 0.2f, -3}, {0, 0, 1}, &t, &prim));
    EXPECT_NEAR(t, 3.0f, 1e-5f);
    EXPECT_EQ(prim, 0u);
    // From z = 10 looking down, the triangle at z = 5 is 5 away and the one at z = 0 is 10 away.
    ASSERT_TRUE(mesh.SelectTest({0.2f, 0.2f, 10}, {0, 0, -1}, &t, &prim));
    EXPECT_EQ(prim, 1u);                                            // the nearer one from this side
    EXPECT_FALSE(mesh.SelectTest({0.8f, 0.8f, -3}, {0, 0, 1}, &t)); // beside both
    EXPECT_FALSE(mesh.SelectTest({0.2f, 0.2f, 10}, {0, 0, 1}, &t)); // pointing away

    // A plane (a, b, c, d) keeps the points where ax + by + cz + d >= 0. The upper triangle at z =
    // 5 lies between the two.
    XPlaneSet<float> slab(2);
    slab.Plane(0) = {0, 0, 1, -4}; // z >= 4
    slab.Plane(1) = {0, 0, -1, 6}; // z <= 6
    EXPECT_TRUE(mesh.IntersectTest(slab));
    // Now z must be at least 6, beyond the whole mesh.
    slab.Plane(0) = {0, 0, 1, -6};
    EXPECT_FALSE(mesh.IntersectTest(slab));

    IndexBufferBuilder ib;
    ib.Add(0);
    ib.Add(1);
    ib.Add(2);
    ib.Add(3);
    // Four strip indices make two triangles. The second covers 1, 2, 3 and comes back with its
    // first two swapped, starting 2, 1, so that it faces the same way as the first.
    SimpleMesh strip(Vesk::Objects::eTriangleStrip, mesh.VertexBuffer(), ib.Build(nullptr, true));
    EXPECT_EQ(strip.PrimitiveCount(), 2u);
    uint32_t idx[3];
    ASSERT_TRUE(strip.Triangle(1, idx));
    EXPECT_EQ(idx[0], 2u); // strips alternate winding
    EXPECT_EQ(idx[1], 1u);
    // Six vertices joined in a strip give five segments. The ray that hit a triangle above finds
    // nothing here, as lines are not picked.
    SimpleMesh lines(Vesk::Objects::eLineStrip, mesh.VertexBuffer(), nullptr);
    EXPECT_EQ(lines.PrimitiveCount(), 5u);
    EXPECT_FALSE(lines.SelectTest({0.2f, 0.2f, -3}, {0, 0, 1}, &t));
}

// The edges from the first corner are (0, 1, 0) and (1, 0, 0); their cross product is (0, 0, -1),
// the normal expected below.
TEST(BuffersTest, SupplementDerivesNormalsAndTangents) {
    VertexBufferBuilder b(eBitPosition | eBitTexCoord0);
    // Clockwise seen from -z: the front faces the viewer at negative z.
    const vec3<float> pts[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    const vec2<float> uv[] = {{0, 1}, {0, 0}, {1, 1}};
    b.SetPositions(pts, 3);
    b.SetTexCoords(0, uv, 3);
    SimpleMesh mesh(Vesk::Objects::eTriangleList, b.Build(), nullptr);
    MeshSupplement s(mesh);
    ASSERT_TRUE(s.Buffer());
    EXPECT_TRUE(s.HasTangents());
    std::vector<uint32_t> w = s.Buffer()->CopyData();
    // Three vertices of nine words each, with the normal at word 0 and the tangent at word 3.
    ASSERT_EQ(w.size(), 27u);
    float n[3], tan[3];
    std::memcpy(n, &w[0], 12);
    std::memcpy(tan, &w[3], 12);
    EXPECT_NEAR(n[2], -1.0f, 1e-6f);
    EXPECT_NEAR(tan[0], 1.0f, 1e-6f); // u grows along +x
}

// Without GL the device must still hand out targets, map them and keep track of its bindings, so
// that code written against the interface runs unchanged.
TEST(BuffersTest, NullDeviceKeepsTheInterface) {
    AutoPtr<AVirtualDevice> d = Sys::CreateNullDevice();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsUsable());
    EXPECT_EQ(d->APIVersion(), 10.0f);
    AutoPtr<ATarget> t = d->CreateRenderTarget(8, 8, 1, eFormatRGBA8, 1, 0, 0, 4, 0);
    ASSERT_TRUE(t);
    ATarget* targets[] = {t.Get()};
    EXPECT_TRUE(d->SetRenderTargets(1, targets, nullptr));
    EXPECT_TRUE(d->Clear(eClearColor));
    AutoPtr<IMappableRaster> r = t->MappableRaster();
    void* data = nullptr;
    unsigned pitch = 0;
    ASSERT_TRUE(r->Map(eMapRead, &data, &pitch));
    // Eight pixels of four bytes each.
    EXPECT_EQ(pitch, 32u);
    // The read mapping is still open, so a second one is refused until Unmap.
    EXPECT_FALSE(r->Map(eMapWrite, &data, &pitch));
    r->Unmap();
    int stamp = d->SceneStamp();
    d->IncrementSceneStamp();
    EXPECT_EQ(d->SceneStamp(), stamp + 1);
    // Asking twice for the same bits gives the same cached format, not an equal copy.
    EXPECT_EQ(d->Caches().VertexFormats().Acquire(9), d->Caches().VertexFormats().Acquire(9));
    TextureInstance* none = nullptr;
    AutoPtr<TextureInstance> ti(new TextureInstance());
    d->BindTexture(0, ti.Get());
    d->BindTexture(3, ti.Get());
    d->BindTexture(1, none);
    // Counts the slots that hold a texture, here 0 and 3. Binding null to slot 1 adds nothing, and
    // the gap at slot 2 is not counted.
    EXPECT_EQ(d->BoundTextureCount(), 2u);
    AutoPtr<ASamplerState> s(new ASamplerState());
    // The three kinds are bound out of order to the same slot. Each keeps its own binding, so the
    // count is 3 and none replaces another.
    for (unsigned kind : {3u, 1u, 2u})
        d->BindSamplerState(kind, 15, s.Get());
    EXPECT_EQ(d->BoundSamplerCount(), 3u);
    EXPECT_EQ(d->SamplerState(1, 15), s.Get());
    // The range takes in slots 0 to 15, so it reaches the samplers in slot 15, and it clears
    // textures as well as samplers.
    d->UnbindSamplers(0, 16);
    EXPECT_EQ(d->BoundTextureCount(), 0u);
    EXPECT_EQ(d->BoundSamplerCount(), 0u);
    d->PopBlendState(); // an empty stack warns and keeps the state
    EXPECT_NE(d->BlendState(), nullptr);
}

} // namespace buffers_test
