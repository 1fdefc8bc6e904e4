// Culling, instancing and the null device's trace against the GL device's.

#include <gtest/gtest.h>

#include "GLFixture.h"

namespace drawing_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

// A box from -1 to 1; each face's triangles are counter-clockwise seen from outside. The faces'
// colours in the order +x, -x, +y, -y, +z, -z.
AutoPtr<SimpleMesh> Box(const std::vector<uint32_t>& argb) {
    VertexBufferBuilder vb(eBitPosition | eBitColor);
    IndexBufferBuilder ib(36);
    const vec3<float> normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                    {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    uint32_t base = 0;
    for (int face = 0; face < 6; ++face) {
        const vec3<float>& n = normals[face];
        // Two axes spanning the face.
        vec3<float> u = std::fabs(n.x) > 0 ? vec3<float>(0, 1, 0) : vec3<float>(1, 0, 0);
        vec3<float> v = n.Cross(u);
        const vec3<float> c[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
        for (const auto& p : c) {
            vb.AddPosition(p);
            vb.Color(argb[std::size_t(face)]);
        }
        // Front faces have (b - a) x (c - a) pointing at the viewer outside.
        bool outward = (c[1] - c[0]).Cross(c[2] - c[0]).Dot(n) > 0;
        if (outward) {
            ib.AddTriangle(base, base + 1, base + 2);
            ib.AddTriangle(base, base + 2, base + 3);
        } else {
            ib.AddTriangle(base, base + 2, base + 1);
            ib.AddTriangle(base, base + 3, base + 2);
        }
        base += 4;
    }
    return AutoPtr<SimpleMesh>(
        new SimpleMesh(Vesk::Objects::eTriangleList, vb.Build(), ib.Build(nullptr, true)));
}

AutoPtr<SimpleMesh> Box(uint32_t argb) {
    return Box(std::vector<uint32_t>(6, argb));
}

class DrawingTest : public GLTest {};

} // namespace

TEST_F(DrawingTest, BackFacesAreCulledFromOutsideAndInsideTheBox) {
    struct Case {
        const wchar_t* state;
        vec3<float> eye;
        bool seen;
    };
    const Case cases[] = {
        {L"FillCullBack", {0, 0, -5}, true},     {L"FillCullBack", {0, 0, 0}, false},
        {L"FillNoCull", {0, 0, 0}, true},        {L"FillCullFront", {0, 0, 0}, true},
        {L"FillCullFront", {0, 0, -5}, true}, // the far inside faces show through
        {L"MSAAFillCullBack", {3, 2, -5}, true},
    };
    AutoPtr<SimpleMesh> box = Box(kRedARGB);
    AutoPtr<ATarget> t = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> d = dev->CreateDepthTarget(32, 32);
    for (const auto& c : cases) {
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, d.Get()));
        dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1));
        dev->PushRasterizerState();
        dev->BindRasterizerState(
            dynamic_cast<ARasterizerState*>(AcquireRenderState(Intern(c.state)).Get()));
        ADrawContext ctx(dev);
        ctx.View = ADevMatrix::LookAtMatrix(c.eye, {0, 0, 0.01f}, {0, 1, 0});
        ctx.Projection = ADevMatrix::ComputeFOVProjection(1.2f, 1.0f, 0.05f, 50.0f);
        ASSERT_TRUE(box->Draw(ctx, 0));
        dev->PopRasterizerState();
        std::vector<uint32_t> px = ReadPixels(t.Get());
        EXPECT_EQ(px[16 * 32 + 16] == kRedRGBA, c.seen)
            << Vesk::Objects::ToUtf8(c.state) << " eye z " << c.eye.z;
    }
    EXPECT_EQ(dev->RasterizerState()->CullMode(), uint32_t(eCullBack));
}

// A model turned over by its world matrix (one axis flipped, or three) still shows the faces
// that face the camera and culls those that face away; two flips are a turn and nothing more.
TEST_F(DrawingTest, AWorldMatrixThatFlipsAnAxisKeepsTheFacesTowardsTheCamera) {
    // The -z face, nearest to the camera, red; the +z face green; the others black.
    const std::vector<uint32_t> colours = {kBlackARGB, kBlackARGB, kBlackARGB,
                                           kBlackARGB, kGreenARGB, kRedARGB};
    struct Case {
        vec3<float> scale;
        uint32_t seen;
    };
    const Case cases[] = {
        {{1, 1, 1}, kRedRGBA},      {{-1, 1, 1}, kRedRGBA},  {{1, -1, 1}, kRedRGBA},
        {{1, 1, -1}, kGreenRGBA},   {{-1, -1, 1}, kRedRGBA}, {{-1, 1, -1}, kGreenRGBA},
        {{-1, -1, -1}, kGreenRGBA},
    };
    AutoPtr<SimpleMesh> box = Box(colours);
    AutoPtr<ATarget> t = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> d = dev->CreateDepthTarget(32, 32);
    for (const auto& c : cases) {
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, d.Get()));
        dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1));
        dev->PushRasterizerState();
        dev->BindRasterizerState(
            dynamic_cast<ARasterizerState*>(AcquireRenderState(Intern(L"FillCullBack")).Get()));
        ADrawContext ctx(dev);
        ctx.World = ADevMatrix::Scaling(c.scale.x, c.scale.y, c.scale.z);
        ctx.View = ADevMatrix::LookAtMatrix({0, 0, -5}, {0, 0, 0.01f}, {0, 1, 0});
        ctx.Projection = ADevMatrix::ComputeFOVProjection(1.2f, 1.0f, 0.05f, 50.0f);
        ASSERT_TRUE(box->Draw(ctx, 0));
        dev->PopRasterizerState();
        const std::vector<uint32_t> px = ReadPixels(t.Get());
        EXPECT_EQ(px[16 * 32 + 16], c.seen)
            << "scale " << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(DrawingTest, LookingNorthWithZUpShowsEastOnTheRightAndCullsBackFaces) {
    // A triangle east of the line of sight; front-facing when (b - a) x (c - a) points at the
    // camera, which stands south of it.
    const vec3<float> a(1, 0, -0.5f), b(2, 0, -0.5f), c(1.5f, 0, 0.5f);
    struct Case {
        std::vector<vec3<float>> corners;
        bool seen;
    };
    const Case cases[] = {{{a, b, c}, true}, {{a, c, b}, false}};
    AutoPtr<ATarget> t = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> d = dev->CreateDepthTarget(32, 32);
    for (const auto& k : cases) {
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, d.Get()));
        dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1));
        dev->PushRasterizerState();
        dev->BindRasterizerState(
            dynamic_cast<ARasterizerState*>(AcquireRenderState(Intern(L"FillCullBack")).Get()));
        ADrawContext ctx(dev);
        ctx.View = ADevMatrix::LookAtMatrix({0, -5, 0}, {0, 0, 0}, {0, 0, 1});
        ctx.Projection = ADevMatrix::ComputeFOVProjection(1.2f, 1.0f, 0.05f, 50.0f);
        ASSERT_TRUE(ColoredTriangles(k.corners, kRedARGB)->Draw(ctx, 0));
        dev->PopRasterizerState();
        const std::vector<uint32_t> px = ReadPixels(t.Get());
        int left = 0, right = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (px[y * 32 + x] == kRedRGBA)
                    ++(x < 16 ? left : right);
        SCOPED_TRACE(k.seen ? "front face" : "back face");
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right > 0, k.seen) << right;
    }
}

TEST_F(DrawingTest, InstancesCarryTheirMatrixAndObjectCode) {
    AutoPtr<AVertexFormat> inst(new AVertexFormat());
    for (uint32_t i = 0; i < 4; ++i)
        inst->AddField(eFloat4, 0x205 + 0x100 * i, i + 2, 0, 0, 4 * i);
    inst->AddField(eColor32, eUsageObjectID, 7, 0, 0, 16);
    EXPECT_EQ(inst->Stride(), 17u);
    // Two instances: the triangle as is, and moved down one half of the target.
    std::vector<uint32_t> words(17 * 2);
    const ADevMatrix mats[2] = {ADevMatrix::Identity(), ADevMatrix::Translation(0, -1, 0)};
    for (int k = 0; k < 2; ++k) {
        // The stream holds each placement transposed (one column per field).
        std::memcpy(&words[17 * k], mats[k].Transposed().Data(), 64);
        words[17 * k + 16] = 0xA0000001u + uint32_t(k);
    }
    AutoPtr<AVertexBuffer> instances(new AVertexBuffer(inst, 2, 2, words.data()));
    AutoPtr<SimpleMesh> tri =
        ColoredTriangles({{-1, 1, 0.5f}, {0, 1, 0.5f}, {-1, 0, 0.5f}}, kRedARGB);
    InstancedMesh mesh(Vesk::Objects::eTriangleList, tri->VertexBuffer(), nullptr, instances);
    EXPECT_EQ(mesh.InstanceCount(), 2u);

    AutoPtr<ATarget> color = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> ids = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    ATarget* targets[] = {color.Get(), ids.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(2, targets, nullptr));
    dev->Clear(eClearColor, vec4<float>(0, 0, 0, 0));
    ADrawContext ctx(dev);
    ASSERT_TRUE(mesh.Draw(ctx, 0));
    std::vector<uint32_t> px = ReadPixels(ids.Get());
    EXPECT_EQ(px[2 * 32 + 2], 0xA0000001u);
    EXPECT_EQ(px[18 * 32 + 2], 0xA0000002u);
    EXPECT_EQ(px[30 * 32 + 30], 0u);

    // A run of the instance buffer: start at the second instance only.
    dev->Clear(eClearColor, vec4<float>(0, 0, 0, 0));
    instances->StartOffset(instances->Stride() * 1);
    mesh.InstanceCount(1);
    ASSERT_TRUE(mesh.Draw(ctx, 0));
    px = ReadPixels(ids.Get());
    EXPECT_EQ(px[2 * 32 + 2], 0u);
    EXPECT_EQ(px[18 * 32 + 2], 0xA0000002u);
}

namespace {

// One small frame; what the back end was asked to do, line by line.
std::vector<std::string> SmallFrame(AVirtualDevice* d) {
    d->SetRenderTargets(0, nullptr, nullptr);
    d->StartFrame(0);
    d->SetTracing(true);
    d->TakeTrace();
    {
        AutoPtr<ATarget> color = d->CreateRenderTarget(16, 16, 1, eFormatRGBA8);
        AutoPtr<ATarget> copy = d->CreateRenderTarget(16, 16, 1, eFormatRGBA8);
        AutoPtr<ATarget> depth = d->CreateDepthTarget(16, 16);
        AutoPtr<SimpleMesh> mesh = ColoredTriangles(TopLeftHalf(), kRedARGB);
        std::vector<uint32_t> texels(4, kGreenRGBA);
        AutoPtr<ASimpleTexture> tex =
            d->Caches().Textures().Acquire(2, 2, 1, eFormatRGBA8, 1, eTexture2D, texels.data());
        d->StartFrame(0);
        d->PrepareDrawing();
        d->BeginDrawing();
        ATarget* targets[] = {color.Get()};
        d->SetRenderTargets(1, targets, depth.Get());
        d->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1));
        ADrawContext ctx(d);
        mesh->Draw(ctx, 0);
        d->PushDepthStencilState();
        d->BindDepthStencilState(
            dynamic_cast<ADepthStencilState*>(AcquireRenderState(L"ZOff").Get()));
        ctx.Texture = new TextureInstance(AutoPtr<IBaseRaster>(tex.Get()));
        mesh->Draw(ctx, 0, 0, 1);
        d->PopDepthStencilState();
        AutoPtr<ADeviceQuery> q = d->Caches().Queries().Acquire();
        q->Begin();
        mesh->Draw(ctx, 0);
        q->End();
        uint64_t samples = 0;
        q->GetResult(&samples, true);
        q->Complete();
        d->EndDrawing();
        d->CopyTarget(copy.Get(), color.Get());
        ReadPixels(copy.Get());
        d->SetRenderTargets(0, nullptr, nullptr);
    }
    d->StartFrame(0); // the frame's resources are gone: their deletions run now
    std::vector<std::string> trace = d->TakeTrace();
    d->SetTracing(false);
    return trace;
}

} // namespace

TEST_F(DrawingTest, NullDeviceRecordsTheCallsTheGLDeviceMakes) {
    AutoPtr<AVirtualDevice> null = Sys::CreateNullDevice();
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->IsNull());
    EXPECT_EQ(null->APIName(), L"VirtualDeviceDx10");
    std::vector<std::string> gl = SmallFrame(dev);
    std::vector<std::string> recorded = SmallFrame(null.Get());
    EXPECT_EQ(recorded, gl);
    EXPECT_GT(gl.size(), 15u);
    // Only the query the cache keeps for reuse and the default effect's
    // program are left.
    EXPECT_EQ(null->LiveGpuObjects(), int64_t(null->Caches().Queries().Size()) + 1);
}

} // namespace drawing_test
