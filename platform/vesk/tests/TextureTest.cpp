// Textures: compressed upload and sampling, DDS files through the codec, the
// texture cache.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "FakeDdsCodec.h"
#include "GLFixture.h"
#include "svtest/TempDir.h"

namespace texture_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

// Turns each byte into one wide character without decoding, so it is right for ASCII paths only.
std::wstring Widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// One 4x4 DXT1 block of one RGB565 colour, and a DXT5 block with opaque alpha.
std::vector<uint8_t> Dxt1Block(uint16_t c565) {
    // The first colour is stored low byte first, then a second colour of 0, then four bytes of
    // 2-bit indices. Index 0 picks the first colour for all 16 texels: 0xF800 becomes 00 F8 and
    // six zero bytes.
    return {uint8_t(c565 & 0xFF), uint8_t(c565 >> 8), 0, 0, 0, 0, 0, 0};
}
std::vector<uint8_t> Dxt5Block(uint16_t c565) {
    // The alpha half comes first: end points 255 and 0, then six bytes of 3-bit indices, where 0
    // picks the 255. The colour half follows, so the block is 16 bytes.
    std::vector<uint8_t> b = {255, 0, 0, 0, 0, 0, 0, 0};
    auto c = Dxt1Block(c565);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

class TextureTest : public GLTest {
protected:
    // Draws a full-target quad sampling tex into a fresh 16x16 target.
    std::vector<uint32_t> SampleFullTarget(const AutoPtr<ASimpleTexture>& tex,
                                           unsigned textureLevel = kFullTextureLevel) {
        // A new target for each call, so no result can be left over from an earlier one. It gives
        // 256 pixels with row 0 at the top.
        AutoPtr<ATarget> t = dev->CreateRenderTarget(16, 16, 1, eFormatRGBA8);
        ATarget* targets[] = {t.Get()};
        // The checks here are EXPECT and not ASSERT because a fatal gtest assertion can't be used
        // in a function that returns a value.
        EXPECT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1));
        VertexBufferBuilder b(eBitPosition | eBitTexCoord0);
        // A triangle strip over the whole of clip space; no camera is applied. u and v are 0 at
        // the top left, so row 0 of the result shows the first row of the texture. Pixel 17 is
        // column 1 of row 1, at u = v = 1.5 / 16.
        const vec3<float> corners[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        const vec2<float> uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            b.AddPosition(corners[i]);
            b.TexCoord(uvs[i]);
        }
        SimpleMesh quad(Vesk::Objects::eTriangleStrip, b.Build(), nullptr);
        ADrawContext ctx(dev);
        ctx.TextureLevel(textureLevel);
        // Point filtering makes the pixels exact texel values, so the tests can compare whole
        // words.
        ctx.Texture =
            new TextureInstance(AutoPtr<IBaseRaster>(tex.Get()),
                                dev->Caches().SamplerStates().Acquire(
                                    eFilterPoint, eAddressClamp, eAddressClamp, eAddressClamp));
        EXPECT_TRUE(quad.Draw(ctx, 0));
        return ReadPixels(t.Get());
    }
};

} // namespace

TEST_F(TextureTest, CompressedTexturesUploadAndSample) {
    struct Case {
        uint32_t format;
        std::vector<uint8_t> block;
        uint32_t expect;
    };
    // 0xF800 has all five red bits set and 0x07E0 all six green bits. Full fields expand to
    // exactly 255, so no tolerance is needed.
    const Case cases[] = {{eFormatDXT1, Dxt1Block(0xF800), kRedRGBA},
                          {eFormatDXT5, Dxt5Block(0x07E0), kGreenRGBA}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data;
        // An 8 x 8 texture is 2 x 2 blocks: 32 bytes of DXT1 or 64 of DXT5.
        for (int i = 0; i < 4; ++i)
            data.insert(data.end(), c.block.begin(), c.block.end()); // 8x8 texels
        AutoPtr<ASimpleTexture> tex =
            dev->Caches().Textures().Acquire(8, 8, 1, c.format, 1, eTexture2D, data.data());
        ASSERT_TRUE(tex);
        std::vector<uint32_t> px = SampleFullTarget(tex);
        ASSERT_EQ(px.size(), 256u);
        // The first and last pixels lie in opposite corner blocks, so an upload with a wrong block
        // size or one that stops short shows up.
        EXPECT_EQ(px[0], c.expect) << "format " << c.format;
        EXPECT_EQ(px[255], c.expect) << "format " << c.format;
    }
}

TEST_F(TextureTest, WritesThroughAMappedLevelReachTheGpu) {
    std::vector<uint32_t> red(4 * 4, kRedRGBA);
    AutoPtr<ASimpleTexture> tex =
        dev->Caches().Textures().Acquire(4, 4, 1, eFormatRGBA8, 1, eTexture2D, red.data());
    // Sampling once before the write puts the red texels to use on the GPU, so the second sample
    // passes only if the change is uploaded again.
    EXPECT_EQ(SampleFullTarget(tex)[17], kRedRGBA);
    AutoPtr<IMappableRaster> level = tex->SubRaster(0);
    void* data = nullptr;
    unsigned pitch = 0;
    ASSERT_TRUE(level->Map(eMapWrite, &data, &pitch));
    // Four texels of 4 bytes with no padding between rows, which is what lets the loop below write
    // 16 texels in one run.
    EXPECT_EQ(pitch, 16u);
    for (unsigned i = 0; i < 16; ++i)
        static_cast<uint32_t*>(data)[i] = kGreenRGBA;
    // The write has to be closed before the texture is sampled; data is not to be used after this.
    level->Unmap();
    EXPECT_EQ(SampleFullTarget(tex)[17], kGreenRGBA);
}

TEST_F(TextureTest, DdsFilesGoThroughTheInstalledCodec) {
    svtest::TempDir tmp;
    const std::wstring path = tmp.wsub("flat.dds");
    std::vector<uint32_t> pixels(8 * 8);
    // Red runs from 0 to 252 in steps of 4, so no two texels are alike and a swapped row or column
    // would be noticed. With 64 texels the value stays within the red byte.
    for (unsigned i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (i * 4);
    // A level count of 0 asks for the full chain, 8, 4, 2 and 1 texels wide, hence the 4 levels
    // checked below.
    AutoPtr<ASimpleTexture> flat(
        new ASimpleTexture(8, 8, 1, eFormatRGBA8, 0, eTexture2D, pixels.data()));
    // Without a codec nothing is written or read.
    EXPECT_FALSE(flat->Save(path));
    EXPECT_FALSE(ASimpleTexture::Load(path));

    // Constructing the codec is what installs it: the same Save that failed above succeeds now.
    // codec.last then describes what was last handed over for writing.
    FakeDdsCodec codec;
    ASSERT_TRUE(flat->Save(path));
    EXPECT_EQ(codec.last.width, 8u);
    EXPECT_EQ(codec.last.levels, 4u);
    EXPECT_EQ(codec.last.faces, 1u);
    EXPECT_EQ(codec.last.format, uint32_t(eFormatRGBA8));
    // The data must cover the whole chain, 64 + 16 + 4 + 1 texels of 4 bytes, and not just the
    // first level.
    EXPECT_EQ(codec.last.data.size(), codec.last.ExpectedBytes());
    AutoPtr<ASimpleTexture> back = ASimpleTexture::Load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Levels(), 4u);
    EXPECT_EQ(back->LevelData(0, 0), flat->LevelData(0, 0));
    EXPECT_EQ(SampleFullTarget(back)[0], pixels[0]);

    // A cube map of six 4x4 DXT1 faces, each one colour.
    std::vector<uint8_t> faces;
    // Red, green, blue, yellow, cyan and magenta. As each face has its own colour, faces stored in
    // the wrong order fail the comparison below.
    for (uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F}) {
        auto blk = Dxt1Block(c);
        faces.insert(faces.end(), blk.begin(), blk.end());
    }
    AutoPtr<ASimpleTexture> cube =
        dev->Caches().Textures().Acquire(4, 4, 1, eFormatDXT1, 1, eTextureCube, faces.data());
    ASSERT_TRUE(cube);
    const std::wstring cubePath = tmp.wsub("cube.dds");
    ASSERT_TRUE(cube->Save(cubePath));
    EXPECT_EQ(codec.last.faces, 6u);
    AutoPtr<ASimpleTexture> cubeBack = ASimpleTexture::Load(cubePath);
    ASSERT_TRUE(cubeBack);
    EXPECT_EQ(cubeBack->Type(), uint32_t(eTextureCube));
    for (unsigned f = 0; f < 6; ++f)
        EXPECT_EQ(cubeBack->LevelData(f, 0), cube->LevelData(f, 0)) << "face " << f;

    // What the codec gives must match its description.
    codec.shortenNextRead = true;
    EXPECT_FALSE(ASimpleTexture::Load(path));
    EXPECT_FALSE(ASimpleTexture::Load(tmp.wsub("missing.dds")));

    // Faces of a cube must be square; an unknown format is refused.
    EXPECT_FALSE(dev->Caches().Textures().Acquire(8, 4, 1, eFormatRGBA8, 1, eTextureCube, nullptr));
    EXPECT_FALSE(dev->Caches().Textures().Acquire(8, 8, 1, 12345, 1, eTexture2D, nullptr));
}

TEST_F(TextureTest, TextureCacheFindsFilesByInternedName) {
    FakeDdsCodec codec;
    svtest::TempDir tmp;
    const std::string dir = tmp.sub("vesk_images");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::vector<uint32_t> px(4 * 4, kRedRGBA);
    AutoPtr<ASimpleTexture> src(
        new ASimpleTexture(4, 4, 1, eFormatRGBA8, 1, eTexture2D, px.data()));
    ASSERT_TRUE(src->Save(Widen(dir + "/waves2.dds")));
    // From here on the bare file name is enough: the lookup goes through the registered directory.
    Sys::FileHandler().AddImagePath(Widen(dir));
    AutoPtr<ASimpleTexture> a =
        dev->Caches().Textures().Acquire(Intern(L"waves2.dds"), 0, -1, 0, 1);
    AutoPtr<ASimpleTexture> b =
        dev->Caches().Textures().Acquire(Intern(L"waves2.dds"), 0, -1, 0, 1);
    ASSERT_TRUE(a);
    // Compares the pointers, so both calls must give the same object and not two equal textures.
    EXPECT_EQ(a, b);
    // The texture keeps the name it was asked for, not the full path where the file was found.
    EXPECT_EQ(a->FileName(), Intern(L"waves2.dds"));
    EXPECT_EQ(SampleFullTarget(a)[5], kRedRGBA);
    EXPECT_FALSE(dev->Caches().Textures().Acquire(Intern(L"missing.dds")));
    // Without an image handler other files are not decoded.
    EXPECT_FALSE(dev->Caches().Textures().Acquire(Intern(L"photo.png")));
    // The cache lets go of a texture only when nobody else holds it, so both references are
    // dropped before the tick. src was made with new and doesn't count in the size.
    a.Reset();
    b.Reset();
    dev->Caches().Tick(1.0f);
    EXPECT_EQ(dev->Caches().Textures().Size(), 0u);
    // The file handler is global; without this, later tests would go on searching the temporary
    // directory.
    Sys::FileHandler().Clear();
}

namespace {

// Decodes any file into a 2x2 image of one colour, as an installed handler would.
class OneColourHandler : public IImageHandler {
public:
    // Never opens the file: any path succeeds and gives four red texels in the byte order asked
    // for.
    bool Load(const std::wstring& path, uint32_t format, unsigned* w, unsigned* h,
              std::vector<uint8_t>* pixels) override {
        seen = path;
        *w = 2;
        *h = 2;
        // Both words mean opaque red. In BGRA8 red is the third byte, so 0xFFFF0000 is red there,
        // though it would be blue in RGBA8.
        const uint32_t c = format == eFormatBGRA8 ? 0xFFFF0000u : kRedRGBA;
        pixels->resize(16);
        for (int i = 0; i < 4; ++i)
            std::memcpy(pixels->data() + 4 * i, &c, 4);
        return true;
    }
    bool Save(const std::wstring&, unsigned, unsigned, uint32_t, const void*, unsigned) override {
        return false;
    }
    std::wstring seen;
};

} // namespace

TEST_F(TextureTest, OtherImageFilesGoThroughTheInstalledHandler) {
    svtest::TempDir tmp;
    const std::string path = tmp.sub("vesk_photo.png");
    {
        // The inner scope closes the stream, so the text is on disk before the texture is loaded.
        // As it is no image, the red texels can only come from the handler.
        std::ofstream f(path, std::ios::binary);
        f << "not decoded by the layer itself";
    }
    OneColourHandler handler;
    // The handler is a local object known by its address. It is taken out again right after the
    // load and ahead of the assertions, which could leave the test early with the address still
    // installed.
    Sys::ImageHandler(&handler);
    AutoPtr<ASimpleTexture> t =
        dev->Caches().Textures().Acquire(Intern(Widen(path)), 0, -1, 0, eFormatRGBA8);
    Sys::ImageHandler(nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(handler.seen, Widen(path));
    EXPECT_EQ(t->Width(), 2u);
    EXPECT_EQ(SampleFullTarget(t)[0], kRedRGBA);
}

TEST_F(TextureTest, AddressModesAndBorderColourReachTheSampler) {
    // A 2x2 texture: left column red, right column green. The quad maps
    // u from -1 to 2, so the left third of the target samples u < 0.
    const uint32_t texels[4] = {kRedRGBA, kGreenRGBA, kRedRGBA, kGreenRGBA};
    AutoPtr<ASimpleTexture> tex =
        dev->Caches().Textures().Acquire(2, 2, 1, eFormatRGBA8, 1, eTexture2D, texels);
    struct Case {
        uint32_t address;
        uint32_t farLeft; // what x = 1 of a 30-wide target shows (u = -0.85)
    };
    // Column 1 of 30 has its centre at 1.5 / 30, so u is 3 * 0.05 - 1 = -0.85. MirrorOnce reflects
    // about 0 just as Mirror does, so both read u = 0.85, the green column.
    const Case cases[] = {{eAddressWrap, kRedRGBA},      // -0.85 wraps to 0.15
                          {eAddressMirror, kGreenRGBA},  // -0.85 mirrors to 0.85
                          {eAddressClamp, kRedRGBA},     // the edge texel
                          {eAddressBorder, 0xFFFF0000u}, // the border colour, blue
                          {eAddressMirrorOnce, kGreenRGBA}};
    for (const auto& c : cases) {
        // The width is a multiple of 3, so each unit of u covers ten whole pixels.
        AutoPtr<ATarget> t = dev->CreateRenderTarget(30, 4, 1, eFormatRGBA8);
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1));
        VertexBufferBuilder b(eBitPosition | eBitTexCoord0);
        const vec3<float> corners[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        const vec2<float> uvs[] = {{-1, 0}, {2, 0}, {-1, 1}, {2, 1}};
        for (int i = 0; i < 4; ++i) {
            b.AddPosition(corners[i]);
            b.TexCoord(uvs[i]);
        }
        SimpleMesh quad(Vesk::Objects::eTriangleStrip, b.Build(), nullptr);
        // A sampler of its own for each case. One acquired from the cache is shared, and setting
        // the border colour on it would reach its other holders.
        AutoPtr<ASamplerState> s(new ASamplerState(eFilterPoint, c.address, c.address, c.address));
        s->BorderColor(vec4<float>(0, 0, 1, 1));
        ADrawContext ctx(dev);
        ctx.Texture = new TextureInstance(AutoPtr<IBaseRaster>(tex.Get()), s);
        ASSERT_TRUE(quad.Draw(ctx, 0));
        std::vector<uint32_t> px = ReadPixels(t.Get());
        EXPECT_EQ(px[30 + 1], c.farLeft) << "address mode " << c.address;
        // Column 12 is u = 3 * 12.5 / 30 - 1 = 0.25, inside the texture, where the address mode
        // must make no difference.
        EXPECT_EQ(px[30 + 12], kRedRGBA) << "address mode " << c.address; // inside: u about 0.3
    }
}

TEST_F(TextureTest, SamplerStatesAndRenderStatesAreShared) {
    auto& samplers = dev->Caches().SamplerStates();
    AutoPtr<ASamplerState> a = samplers.Acquire(eFilterLinear, 1, 3, 1);
    AutoPtr<ASamplerState> b = samplers.Acquire(eFilterLinear, 1, 3, 1);
    AutoPtr<ASamplerState> c = samplers.Acquire(eFilterAnisotropic, 1, 3, 1);
    // Equal parameters give the same object, and a different filter gives another.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The literal pins the number behind eFilterAnisotropic, so renumbering the enumerator fails
    // here.
    EXPECT_EQ(c->Filter(), 85u);
    EXPECT_EQ(AcquireRenderState(L"FillCullBack"), AcquireRenderState(L"FillCullBack"));
    // Named states come back through a common base; the casts here and below check that a name
    // yields the right kind of state.
    auto* r = dynamic_cast<ARasterizerState*>(AcquireRenderState(L"WireNoCull").Get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->CullMode(), uint32_t(eCullNone));
    EXPECT_EQ(r->FillMode(), uint32_t(eFillWire));
    EXPECT_NE(dynamic_cast<ADepthStencilState*>(AcquireRenderState(L"ZLessNoW").Get()), nullptr);
    EXPECT_NE(dynamic_cast<ABlendState*>(AcquireRenderState(L"BlendMultOver").Get()), nullptr);
    // An unknown name gives null and not some default state.
    EXPECT_FALSE(AcquireRenderState(L"NoSuchState"));
}

TEST_F(TextureTest, SizeToTextureLevelTakesTheLargestPowerOfTwoNotAbove) {
    // The level is the whole part of log2(size), held at 15 from 32768 upwards. Size 0 has no
    // logarithm and gives 0, the same as size 1.
    struct Case {
        unsigned size, level;
    };
    // 2 * S - 1 for icons shown S pixels wide: 16 -> 31 -> 4, 17 -> 33 -> 5.
    const Case cases[] = {{0, 0},      {1, 0},      {2, 1},         {3, 1},
                          {4, 2},      {31, 4},     {32, 5},        {33, 5},
                          {63, 5},     {64, 6},     {1023, 9},      {32767, 14},
                          {32768, 15}, {65533, 15}, {1u << 20, 15}, {0xFFFFFFFFu, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(SizeToTextureLevel(c.size), c.level) << "size " << c.size;
}

TEST_F(TextureTest, TheDrawContextsTextureLevelPicksTheMipLevel) {
    // 32 x 32 with six levels, each of its own colour, drawn over a 16 x 16
    // target: the sampler alone takes level 1 (16 texels over 16 pixels).
    const uint32_t colours[] = {kRedRGBA,    kGreenRGBA,  0xFFFF0000u,
                                0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    // Allocated without data; the loop below fills the levels one by one.
    AutoPtr<ASimpleTexture> tex =
        dev->Caches().Textures().Acquire(32, 32, 1, eFormatRGBA8, 6, eTexture2D, nullptr);
    ASSERT_EQ(tex->Levels(), 6u);
    for (unsigned l = 0; l < 6; ++l) {
        // Level l is 32 >> l texels on a side, from 32 down to 1, and SetLevelData is told the
        // size in bytes.
        std::vector<uint32_t> level(std::size_t(32 >> l) * (32 >> l), colours[l]);
        ASSERT_TRUE(tex->SetLevelData(0, l, level.data(), level.size() * 4));
    }
    struct Case {
        unsigned textureLevel;
        uint32_t expect;
    };
    // Level L keeps to the coarsest mip with 2^L texels: 5 -> mip 0, 4 -> 1, 3 -> 2, 0 -> 5.
    const Case cases[] = {{kFullTextureLevel, colours[1]},
                          {5, colours[0]},
                          {4, colours[1]},
                          {3, colours[2]},
                          {1, colours[4]},
                          {0, colours[5]},
                          {kFullTextureLevel, colours[1]}};
    for (const auto& c : cases) {
        std::vector<uint32_t> px = SampleFullTarget(tex, c.textureLevel);
        EXPECT_EQ(px[17], c.expect) << "texture level " << c.textureLevel;
        EXPECT_EQ(px[16 * 16 - 1], c.expect) << "texture level " << c.textureLevel;
    }
}

} // namespace texture_test
