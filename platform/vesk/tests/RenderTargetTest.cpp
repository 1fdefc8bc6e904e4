// Drawing into targets and reading them back on llvmpipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GLFixture.h"

namespace render_target_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;

namespace {

// The device behind dev is one static object for the whole program, so bound targets and other
// state carry over from test to test. Each test that draws therefore binds and clears targets of
// its own first.
class RenderTargetTest : public GLTest {};

} // namespace

TEST_F(RenderTargetTest, DeviceReportsDirect3D10Conventions) {
    EXPECT_EQ(dev->APIName(), L"VirtualDeviceDx10");
    EXPECT_EQ(dev->APIVersion(), 10.0f);
    EXPECT_TRUE(dev->IsUsable());
    const auto& modes = dev->DeviceCaps().MultiSampleModes;
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front(), (MultiSampleMode{1, 0}));
    // The window target and multisampling tests rely on formats and modes like these; four samples
    // without extra quality is the mode the resolve test asks for.
    EXPECT_NE(std::find(modes.begin(), modes.end(), MultiSampleMode{4, 0}), modes.end());
    EXPECT_GE(dev->NumberOfTargets(), 2u);
    EXPECT_TRUE(dev->DeviceCaps().FormatSupported(eFormatDXT1));
    EXPECT_EQ(dev->DeviceCaps().CompatibleFormat(eFormatRGBA8), uint32_t(eFormatRGBA8));
    // A number that is no known format must map to the unknown format, not to some default.
    EXPECT_EQ(dev->DeviceCaps().CompatibleFormat(12345), uint32_t(eFormatUnknown));
    // Software rendering has no video memory of its own to report.
    if (dev->DeviceCaps().Renderer.find(L"llvmpipe") != std::wstring::npos) {
        EXPECT_EQ(dev->DeviceCaps().DedicatedVideoMemory, -1);
    }
}

// In a 64x64 target the triangle covers the pixels whose centres satisfy (x + 0.5) + (y + 0.5) <
// 64. Column 60 of row 2 gives 63 and is inside, while (40, 40) gives 81 and is outside. If the
// rows came back bottom first, the corner at (60, 60) would be red instead of black.
TEST_F(RenderTargetTest, TriangleReadsBackTopRowFirst) {
    AutoPtr<ATarget> color = dev->CreateRenderTarget(64, 64, 1, eFormatRGBA8);
    ASSERT_TRUE(color);
    ASSERT_TRUE(dev->StartFrame(0));
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    ASSERT_TRUE(dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1)));
    ADrawContext ctx(dev);
    ASSERT_TRUE(ColoredTriangles(TopLeftHalf(), kRedARGB)->Draw(ctx, 0));
    dev->EndDrawing();
    std::vector<uint32_t> px = ReadPixels(color.Get());
    ASSERT_EQ(px.size(), 64u * 64u);
    EXPECT_EQ(px[2 * 64 + 2], kRedRGBA);     // near the top-left corner
    EXPECT_EQ(px[2 * 64 + 60], kRedRGBA);    // top row, right: still above the diagonal
    EXPECT_EQ(px[60 * 64 + 60], kBlackRGBA); // bottom-right is empty
    EXPECT_EQ(px[60 * 64 + 2], kRedRGBA);    // bottom-left corner inside
    EXPECT_EQ(px[40 * 64 + 40], kBlackRGBA);
}

TEST_F(RenderTargetTest, ReadsIntoTheCallersBlockRowsApartAsAsked) {
    const unsigned w = 64, h = 64, row = w * 4;
    AutoPtr<ATarget> color = dev->CreateRenderTarget(w, h, 1, eFormatRGBA8);
    ASSERT_TRUE(dev->StartFrame(0));
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    ASSERT_TRUE(dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1)));
    ADrawContext ctx(dev);
    ASSERT_TRUE(ColoredTriangles(TopLeftHalf(), kRedARGB)->Draw(ctx, 0));
    dev->EndDrawing();

    // Rows 12 bytes apart more than a row: the gaps keep their filler.
    const unsigned pitch = row + 12;
    const uint8_t filler = 0xAB;
    std::vector<uint8_t> block(std::size_t(pitch) * h, filler);
    ASSERT_TRUE(dev->ReadTarget(color.Get(), block.data(), block.size(), pitch));
    auto at = [&](unsigned x, unsigned y) {
        uint32_t v;
        std::memcpy(&v, &block[std::size_t(y) * pitch + x * 4], 4);
        return v;
    };
    EXPECT_EQ(at(2, 2), kRedRGBA) << "top row first, as the device's own block";
    EXPECT_EQ(at(60, 60), kBlackRGBA);
    EXPECT_EQ(at(2, 60), kRedRGBA);
    // Changed gap bytes are counted and checked once, so an overrun gives one failure instead of
    // up to 768.
    int gapBytesChanged = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned k = row; k < pitch; ++k)
            gapBytesChanged += block[std::size_t(y) * pitch + k] != filler;
    EXPECT_EQ(gapBytesChanged, 0);

    // Tightly packed: the same pixels as the device's own block.
    std::vector<uint8_t> tight(std::size_t(row) * h, filler);
    ASSERT_TRUE(dev->ReadTarget(color.Get(), tight.data(), tight.size(), row));
    // This overload fills a vector and reports the pitch it used, so the two blocks can be
    // compared byte for byte.
    std::vector<uint8_t> own;
    unsigned ownPitch = 0;
    ASSERT_TRUE(dev->ReadTarget(color.Get(), &own, &ownPitch));
    EXPECT_EQ(ownPitch, row);
    EXPECT_EQ(tight, own);

    // Refused, the block untouched: too small by a byte, a pitch shorter than a row, a pitch
    // that is not a whole number of pixels, no block.
    const struct {
        // A row is 256 bytes and the target needs 16384. The cases offer 16383 bytes, then a pitch
        // of 252, then a pitch of 258, which is long enough for a row but not divisible by 4.
        const char* name;
        std::size_t bytes;
        unsigned pitch;
    } refused[] = {{"one byte short", std::size_t(row) * h - 1, row},
                   {"pitch below a row", std::size_t(row) * h, row - 4},
                   {"pitch of a partial pixel", std::size_t(row + 2) * h, row + 2}};
    for (const auto& c : refused) {
        // The buffer is as large as the biggest case needs, whatever size the call is told. A call
        // that wrongly went ahead would thus show up as changed filler and not as a write past the
        // end.
        std::vector<uint8_t> small(std::size_t(row + 2) * h, filler);
        EXPECT_FALSE(dev->ReadTarget(color.Get(), small.data(), c.bytes, c.pitch)) << c.name;
        EXPECT_EQ(std::count(small.begin(), small.end(), filler), std::ptrdiff_t(small.size()))
            << c.name;
    }
    EXPECT_FALSE(dev->ReadTarget(color.Get(), nullptr, std::size_t(row) * h, row));
}

TEST_F(RenderTargetTest, BgraTargetStoresBlueFirst) {
    AutoPtr<ATarget> color = dev->CreateRenderTarget(16, 16, 1, eFormatBGRA8);
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    // Red is the test colour because it tells the two byte orders apart: an RGBA8 target would
    // give 0xFF0000FF for the same clear.
    ASSERT_TRUE(dev->Clear(eClearColor, vec4<float>(1, 0, 0, 1)));
    std::vector<uint32_t> px = ReadPixels(color.Get());
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(px[0], 0xFFFF0000u); // bytes B, G, R, A = 0, 0, FF, FF
}

// The first triangle covers the top-left half at depth 0.25 and the second the top-right half at
// 0.75, so the target splits into four regions: both, near one, far one and neither. In 32x32
// pixels the near one holds where x + y + 1 < 32 and the far one where x > y.
TEST_F(RenderTargetTest, DepthReadsBackBetweenZeroAndOne) {
    AutoPtr<ATarget> color = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> depth = dev->CreateDepthTarget(32, 32);
    ASSERT_TRUE(color && depth);
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    ASSERT_TRUE(
        dev->Clear(eClearColor | eClearDepth | eClearStencil, vec4<float>(0, 0, 0, 1), 1.0f, 0));
    ADrawContext ctx(dev);
    ASSERT_TRUE(ColoredTriangles(TopLeftHalf(0.25f), kRedARGB)->Draw(ctx, 0));
    // Behind the first: fails the depth test where they overlap.
    ASSERT_TRUE(ColoredTriangles({{-1, 1, 0.75f}, {1, 1, 0.75f}, {1, -1, 0.75f}}, kGreenARGB)
                    ->Draw(ctx, 0));
    AutoPtr<IMappableRaster> r = depth->MappableRaster();
    ASSERT_TRUE(r);
    // Depth is handed out as one 32-bit float per pixel, which is why the reader below steps 4
    // bytes along a row and copies into a float.
    EXPECT_EQ(r->Format(), uint32_t(eFormatR32F));
    void* data = nullptr;
    unsigned pitch = 0;
    ASSERT_TRUE(r->Map(eMapRead, &data, &pitch));
    auto at = [&](unsigned x, unsigned y) {
        float f;
        std::memcpy(&f, static_cast<uint8_t*>(data) + std::size_t(y) * pitch + x * 4, 4);
        return f;
    };
    EXPECT_NEAR(at(2, 2), 0.25f, 1e-5f);
    EXPECT_NEAR(at(20, 5), 0.25f, 1e-5f);  // both cover it; the nearer wins
    EXPECT_NEAR(at(30, 28), 0.75f, 1e-5f); // only the far one
    // At (2, 25) the sum 28 is inside the near triangle, and 2 < 25 keeps it out of the far one.
    EXPECT_FLOAT_EQ(at(2, 25), 0.25f);
    EXPECT_FLOAT_EQ(at(2, 31), 1.0f); // neither covers it: the cleared depth
    r->Unmap();
    // The colours must agree with the depths: red where the near triangle won, green where the far
    // one stands alone.
    std::vector<uint32_t> px = ReadPixels(color.Get());
    EXPECT_EQ(px[5 * 32 + 20], kRedRGBA);
    EXPECT_EQ(px[28 * 32 + 30], kGreenRGBA);
}

TEST_F(RenderTargetTest, SecondTargetCarriesExactObjectCodes) {
    AutoPtr<ATarget> color = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> ids = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    ATarget* targets[] = {color.Get(), ids.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(2, targets, nullptr));
    ASSERT_TRUE(dev->Clear(eClearColor, vec4<float>(0, 0, 0, 0)));

    // Per-vertex codes in the object-id field, and a code from the context.
    AutoPtr<AVertexFormat> fmt(new AVertexFormat(eBitPosition | eBitColor));
    // The field is placed at the current stride, which is the end of the vertex, so position and
    // colour keep their offsets.
    fmt->AddField(eColor32, eUsageObjectID, 7, 0, 0, fmt->Stride());
    VertexBufferBuilder b(fmt);
    // The codes must survive bit for bit. The four bytes of 0x12345678 differ from one another, so
    // a swapped channel would show, and neither it nor 0xFFFFFFFE fits a 32-bit float exactly.
    const uint32_t codes[] = {0x12345678u, 0xFFFFFFFEu, 0x00800001u};
    for (const auto& p : TopLeftHalf()) {
        b.AddPosition(p);
        b.Color(kRedARGB);
        b.Field(eUsageObjectID, &codes[0], 1);
    }
    SimpleMesh withIds(Vesk::Objects::eTriangleList, b.Build(), nullptr);
    ADrawContext ctx(dev);
    ASSERT_TRUE(withIds.Draw(ctx, 0));
    // These meshes have no object-id field, so their code comes from the context. They fill the
    // bottom-right half, and with no depth target bound the second pass replaces the code of the
    // first, while the top-left half keeps the per-vertex code.
    for (uint32_t code : {codes[1], codes[2]}) {
        ctx.ObjectID = code;
        auto m = ColoredTriangles({{1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}}, kGreenARGB);
        ASSERT_TRUE(m->Draw(ctx, 0));
        std::vector<uint32_t> px = ReadPixels(ids.Get());
        EXPECT_EQ(px[2 * 32 + 2], codes[0]);
        EXPECT_EQ(px[30 * 32 + 30], code);
    }
    std::vector<uint32_t> colors = ReadPixels(color.Get());
    EXPECT_EQ(colors[2 * 32 + 2], kRedRGBA);
    EXPECT_EQ(colors[30 * 32 + 30], kGreenRGBA);
}

TEST_F(RenderTargetTest, MultisampledTargetResolvesOnCopyMapAndSampling) {
    // The last two arguments are the sample count and quality. The depth target gets the same four
    // samples, since the two are bound together below.
    AutoPtr<ATarget> ms = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8, 1, 0, 0, 4, 0);
    AutoPtr<ATarget> msDepth = dev->CreateDepthTarget(32, 32, 1, 4, 0);
    AutoPtr<ATarget> single = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> sampled = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    ASSERT_TRUE(ms && msDepth && single && sampled);
    EXPECT_EQ(ms->SampleCount(), 4u);
    // Three samples is refused with an empty pointer, not rounded to a supported count.
    EXPECT_FALSE(dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8, 1, 0, 0, 3, 0));

    ATarget* targets[] = {ms.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, msDepth.Get()));
    ASSERT_TRUE(dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1)));
    ADrawContext ctx(dev);
    ASSERT_TRUE(ColoredTriangles(TopLeftHalf(), kRedARGB)->Draw(ctx, 0));

    // On copy.
    ASSERT_TRUE(dev->CopyTarget(single.Get(), ms.Get()));
    std::vector<uint32_t> copied = ReadPixels(single.Get());
    EXPECT_EQ(copied[2 * 32 + 2], kRedRGBA);
    EXPECT_EQ(copied[30 * 32 + 30], kBlackRGBA);
    // The diagonal is blended from four samples: neither pure colour.
    uint32_t edge = copied[16 * 32 + 15];
    // The pixel in column 15 of row 16 has its centre exactly on the diagonal, as 15.5 + 16.5 =
    // 32, so some of its samples are covered and some are not. Red is the low byte of the word.
    uint32_t red = edge & 0xFF;
    EXPECT_GT(red, 0u);
    EXPECT_LT(red, 255u);

    // On map.
    std::vector<uint32_t> mapped = ReadPixels(ms.Get());
    EXPECT_EQ(mapped, copied);

    // When sampled as a texture by a full-target quad.
    ATarget* second[] = {sampled.Get()};
    // The multisampled target has to be unbound before it is sampled, because reading a texture
    // while drawing into it is undefined in GL.
    ASSERT_TRUE(dev->SetRenderTargets(1, second, nullptr));
    // Blue occurs nowhere in the source, so a pixel the quad missed could not pass for a copied
    // one.
    ASSERT_TRUE(dev->Clear(eClearColor, vec4<float>(0, 0, 1, 1)));
    VertexBufferBuilder qb(eBitPosition | eBitTexCoord0);
    // The top-left corner takes texture coordinate (0, 0), so row 0 of the texture is the top row,
    // in line with the read-back order.
    const vec3<float> corners[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const vec2<float> uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        qb.AddPosition(corners[i]);
        qb.TexCoord(uvs[i]);
    }
    SimpleMesh quad(Vesk::Objects::eTriangleStrip, qb.Build(), nullptr);
    ADrawContext tctx(dev);
    // Source and destination are both 32x32 and the filter is point, so each pixel takes one texel
    // unblended. That is what allows an exact comparison with the copy.
    tctx.Texture =
        new TextureInstance(AutoPtr<IBaseRaster>(ms.Get()),
                            AutoPtr<ASamplerState>(new ASamplerState(
                                eFilterPoint, eAddressClamp, eAddressClamp, eAddressClamp)));
    ASSERT_TRUE(quad.Draw(tctx, 0));
    std::vector<uint32_t> viaTexture = ReadPixels(sampled.Get());
    EXPECT_EQ(viaTexture, copied);
}

TEST_F(RenderTargetTest, MismatchedTargetsAreRefused) {
    AutoPtr<ATarget> a = dev->CreateRenderTarget(32, 32, 1, eFormatRGBA8);
    AutoPtr<ATarget> b = dev->CreateRenderTarget(16, 16, 1, eFormatRGBA8);
    AutoPtr<ATarget> d = dev->CreateDepthTarget(16, 16);
    ATarget* both[] = {a.Get(), b.Get()};
    // Targets bound together must match in size, and the next check holds the depth target to the
    // same rule.
    EXPECT_FALSE(dev->SetRenderTargets(2, both, nullptr));
    ATarget* one[] = {a.Get()};
    EXPECT_FALSE(dev->SetRenderTargets(1, one, d.Get()));
    EXPECT_FALSE(dev->CopyTarget(a.Get(), b.Get()));
    EXPECT_FALSE(dev->CreateRenderTarget(0, 16, 1, eFormatRGBA8));
    // DXT1 is a block-compressed format, which cannot be drawn into.
    EXPECT_FALSE(dev->CreateRenderTarget(16, 16, 1, eFormatDXT1));
    // Any subset: a depth target alone.
    EXPECT_TRUE(dev->SetRenderTargets(0, nullptr, d.Get()));
    EXPECT_TRUE(dev->Clear(eClearDepth));
}

TEST_F(RenderTargetTest, WindowTargetPresentsIntoMemory) {
    // There is no window handle here; the presented picture is read from memory through
    // PresentedPixels.
    AutoPtr<ATarget> win = dev->CreateWindowTarget(nullptr, 24, 16, eFormatRGBA8);
    ASSERT_TRUE(win);
    EXPECT_TRUE(win->IsWindow());
    EXPECT_EQ(dev->WindowTarget(0), win.Get());
    dev->StartFrame(0);
    dev->PrepareDrawing();
    dev->BeginDrawing();
    ATarget* targets[] = {win.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    dev->Clear(eClearColor, vec4<float>(0, 1, 0, 1));
    dev->EndDrawing();
    ASSERT_TRUE(dev->WindowTarget(0)->Present());
    dev->Caches().Tick(1.0f);
    EXPECT_EQ(win->PresentCount(), 1u);
    ASSERT_EQ(win->PresentedPixels().size(), 24u * 16u * 4u);
    uint32_t first;
    std::memcpy(&first, win->PresentedPixels().data(), 4);
    EXPECT_EQ(first, kGreenRGBA);

    // Later frames reuse the blocks of earlier ones: each presents its own picture, whole, and
    // a mapped read of the target follows the target too.
    const struct {
        vec4<float> colour;
        uint32_t pixel;
    } frames[] = {{vec4<float>(1, 0, 0, 1), kRedRGBA},
                  {vec4<float>(0, 1, 0, 1), kGreenRGBA},
                  {vec4<float>(1, 0, 0, 1), kRedRGBA}};
    // The raster is fetched once, before the frames, and mapped anew in each. It must therefore
    // show the target's current contents and not those from when it was made.
    AutoPtr<IMappableRaster> raster = win->MappableRaster(0);
    ASSERT_TRUE(raster);
    // One present has already been counted above, so the three frames bring the count to 2, 3 and
    // 4.
    unsigned n = 1;
    for (const auto& f : frames) {
        dev->StartFrame(0);
        dev->PrepareDrawing();
        dev->BeginDrawing();
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        dev->Clear(eClearColor, f.colour);
        dev->EndDrawing();
        ASSERT_TRUE(win->Present());
        EXPECT_EQ(win->PresentCount(), ++n);
        const std::vector<uint8_t>& shown = win->PresentedPixels();
        ASSERT_EQ(shown.size(), 24u * 16u * 4u);
        // The assertion stops at the first wrong pixel, which avoids up to 384 failures for one
        // bad frame.
        for (std::size_t i = 0; i < shown.size(); i += 4) {
            uint32_t px;
            std::memcpy(&px, shown.data() + i, 4);
            ASSERT_EQ(px, f.pixel) << "frame " << n << ", pixel " << i / 4;
        }
        void* data = nullptr;
        unsigned pitch = 0;
        ASSERT_TRUE(raster->Map(eMapRead, &data, &pitch));
        uint32_t last;
        // Row 15, column 23 is the last pixel of the 24x16 target, reached through the pitch
        // because mapped rows may be padded.
        std::memcpy(&last, static_cast<uint8_t*>(data) + 15 * pitch + 23 * 4, 4);
        EXPECT_EQ(last, f.pixel) << "frame " << n;
        raster->Unmap();
    }
}

TEST_F(RenderTargetTest, OcclusionQueryCountsVisibleSamples) {
    AutoPtr<ATarget> color = dev->CreateRenderTarget(16, 16, 1, eFormatRGBA8);
    AutoPtr<ATarget> depth = dev->CreateDepthTarget(16, 16);
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    dev->Clear(eClearColor | eClearDepth);
    ADrawContext ctx(dev);
    // This oversized triangle covers the whole target: its long edge passes through the
    // bottom-right corner (1, -1). At depth 0.1 it hides whatever is drawn later at 0.9.
    ASSERT_TRUE(
        ColoredTriangles({{-1, 1, 0.1f}, {3, 1, 0.1f}, {-1, -3, 0.1f}}, kRedARGB)->Draw(ctx, 0));
    AutoPtr<ADeviceQuery> q = dev->Caches().Queries().Acquire();
    ASSERT_TRUE(q->Begin());
    ColoredTriangles(TopLeftHalf(0.9f), kGreenARGB)->Draw(ctx, 0); // hidden behind the first
    ASSERT_TRUE(q->End());
    // Starts at a value the query should not return, so the 0 checked below must have been written
    // by GetResult.
    uint64_t hidden = 99;
    ASSERT_TRUE(q->GetResult(&hidden, true));
    EXPECT_EQ(hidden, 0u);
    // With the depth cleared, the same triangle at 0.9 passes the test and its samples count.
    dev->Clear(eClearDepth);
    ASSERT_TRUE(q->Begin());
    ColoredTriangles(TopLeftHalf(0.9f), kGreenARGB)->Draw(ctx, 0);
    ASSERT_TRUE(q->End());
    uint64_t visible = 0;
    ASSERT_TRUE(q->GetResult(&visible, true));
    // Half of the 16x16 target is 128 pixels, but how many on the diagonal count depends on the
    // fill rule, so the test sets a lower bound and no exact number.
    EXPECT_GT(visible, 100u);
    uint32_t low = 0;
    ASSERT_EQ(q->ResultSize(), 8u);
    // The full result has 8 bytes; asking for 4 gives its low half, which is enough for a count
    // this small.
    ASSERT_TRUE(q->GetData(&low, 4, 0));
    EXPECT_EQ(low, uint32_t(visible));

    // A completed query goes back to the cache; one in use is never handed out twice.
    AutoPtr<ADeviceQuery> other = dev->Caches().Queries().Acquire();
    EXPECT_NE(other, q);
    // Both queries are held at this point. Once q is completed, the next request must return that
    // same object and leave the pool at this size.
    const std::size_t pooled = dev->Caches().Queries().Size();
    q->Complete();
    EXPECT_EQ(dev->Caches().Queries().Acquire(), q);
    EXPECT_EQ(dev->Caches().Queries().Size(), pooled);
}

TEST_F(RenderTargetTest, AcquireTargetMakesColourOrDepthTargets) {
    AutoPtr<ATarget> c = AcquireTarget(dev, 20, 10, eFormatR32F, 1, 0, 1, false, 3);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsDepth());
    EXPECT_EQ(c->Format(), uint32_t(eFormatR32F));
    // The format decides the kind of target: the shadow map format yields a depth target, R32F a
    // colour one.
    AutoPtr<ATarget> d = AcquireTarget(dev, 20, 10, eFormatShadowMap);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsDepth());
    ATarget* targets[] = {c.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, d.Get()));
    ASSERT_TRUE(dev->Clear(eClearColor | eClearDepth, vec4<float>(0.5f, 0, 0, 0), 0.5f));
    // ReadPixels copies 4 bytes per pixel, which also fits R32F, so each word holds the bits of
    // one float. The value 0.5 is exact in binary and can be compared without a tolerance.
    std::vector<uint32_t> px = ReadPixels(c.Get());
    float f;
    std::memcpy(&f, &px[9 * 20 + 19], 4);
    EXPECT_EQ(f, 0.5f);
    // Asking twice for the same vertex layout must give equal results, not a new format each time.
    EXPECT_EQ(AcquireFormat(dev, 0x10001), AcquireFormat(dev, 0x10001));
    EXPECT_EQ(AcquireFormat(dev, 0x10001)->Stride(), 5u);
    EXPECT_FALSE(AcquireTarget(nullptr, 4, 4, eFormatRGBA8));
}

TEST_F(RenderTargetTest, ViewportLimitsDrawsToItsRectangle) {
    AutoPtr<ATarget> color = dev->CreateRenderTarget(64, 64, 1, eFormatRGBA8);
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    EXPECT_EQ(dev->Viewport(), vec4<int>(0, 0, 64, 64));
    ASSERT_TRUE(dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1)));
    EXPECT_FALSE(dev->SetViewport(8, 4, 8, 20)); // empty
    // Columns 8-23 and rows 4-19 counted from the top.
    ASSERT_TRUE(dev->SetViewport(8, 4, 24, 20));
    EXPECT_EQ(dev->Viewport(), vec4<int>(8, 4, 24, 20));
    ADrawContext ctx(dev);
    // Two triangles fill all of clip space, so any pixel left black was kept out by the viewport
    // and not by the shape.
    ASSERT_TRUE(ColoredTriangles({{-1, 1, 0.5f},
                                  {1, 1, 0.5f},
                                  {-1, -1, 0.5f},
                                  {1, 1, 0.5f},
                                  {1, -1, 0.5f},
                                  {-1, -1, 0.5f}},
                                 kRedARGB)
                    ->Draw(ctx, 0));
    std::vector<uint32_t> px = ReadPixels(color.Get());
    // The first two points are the opposite corner pixels inside the rectangle. The other four lie
    // one pixel beyond its left, right, top and bottom edges, so a shift by one or a flipped y
    // fails.
    const struct {
        int x, y;
        uint32_t expected;
    } cases[] = {{8, 4, kRedRGBA},     {23, 19, kRedRGBA},  {7, 10, kBlackRGBA},
                 {24, 10, kBlackRGBA}, {15, 3, kBlackRGBA}, {15, 20, kBlackRGBA}};
    for (const auto& c : cases)
        EXPECT_EQ(px[c.y * 64 + c.x], c.expected) << c.x << "," << c.y;
    // Binding targets again gives the whole target back.
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    EXPECT_EQ(dev->Viewport(), vec4<int>(0, 0, 64, 64));
}

} // namespace render_target_test
