// Graphics-system image utilities: format mapping, files, mip chains, read-back, cube maps and
// the size and texture-coordinate helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Vesk/ImgoImageHandler.h"
#include "VisualGL.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svtest/TempDir.h"
#include "svvisual/VisualizationUtils/VeskDdsCodec.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace vesk_image_util_test {

namespace {
namespace vd = Vesk::Devices;
using orv::IImage;
using orv::ImageUtil;
using orv::VeskImageUtil;
using Vesk::Objects::AutoPtr;

// The multiplier 7 and the prime 251 share no factor, so the byte values run through 251 different
// numbers before repeating: 3, 10, 17, 24 and so on. That period matches no power-of-two row or
// block size, so a line or level taken from the wrong offset shows up in a memcmp.
std::shared_ptr<IImage> Pattern(unsigned w, unsigned h, IImage::Format f, unsigned levels) {
    std::shared_ptr<IImage> image = ImageUtil::CreateImage(w, h, f, levels);
    unsigned char* data = image->lineData(0, 0);
    for (std::uint64_t i = 0; i < image->sizeInBytes(); ++i)
        data[i] = static_cast<unsigned char>((i * 7 + 3) % 251);
    return image;
}

TEST(VeskImageUtil, FormatTableAndSizes) {
    // Each pair is checked in both directions, so the two lookups have to stay inverse to one
    // another.
    const std::pair<IImage::Format, std::uint32_t> table[] = {
        {IImage::RGBA, 46}, {IImage::BGRA, 52}, {IImage::DXT1, 6}, {IImage::DXT5, 13}};
    for (const auto& row : table) {
        EXPECT_EQ(VeskImageUtil::GetVeskFormat(row.first), row.second);
        EXPECT_EQ(VeskImageUtil::GetImageFormat(row.second), row.first);
    }
    // Neither direction throws for something it cannot map: a format without a counterpart gives
    // 0, and 0 gives UNDEFINED.
    EXPECT_EQ(VeskImageUtil::GetVeskFormat(IImage::FLOAT32), 0u);
    EXPECT_EQ(VeskImageUtil::GetImageFormat(0), IImage::UNDEFINED);

    // Sides grow to the next power of two and to at least 4: 3 becomes 4, 600 becomes 1024, and 1
    // becomes 4 rather than staying at 1.
    ImageUtil::Size s(3, 600);
    VeskImageUtil::AdjustSize(s);
    EXPECT_EQ(s, ImageUtil::Size(4, 1024));
    s = ImageUtil::Size(1, 1);
    VeskImageUtil::AdjustSize(s);
    EXPECT_EQ(s, ImageUtil::Size(4, 4));
    // Compression works on blocks of 4 by 4 texels, so 2 and 6 are refused, and one bad side is
    // enough to refuse 8 by 6.
    EXPECT_TRUE(VeskImageUtil::SuitableForCompression(4));
    EXPECT_FALSE(VeskImageUtil::SuitableForCompression(2));
    EXPECT_FALSE(VeskImageUtil::SuitableForCompression(6));
    EXPECT_FALSE(VeskImageUtil::SuitableForCompression(ImageUtil::Size(8, 6)));
    // With mip levels the sum is 16*16*4 + 8*8*4 + 4*4*4 = 1024 + 256 + 64 = 1344. The chain ends
    // at 4 by 4; going down to 1 by 1 would give 1364.
    EXPECT_EQ(VeskImageUtil::ComputeImageMemorySize(ImageUtil::Size(16, 16), IImage::RGBA, true),
              1344u);
    EXPECT_EQ(VeskImageUtil::ComputeImageMemorySize(ImageUtil::Size(16, 16), IImage::RGBA, false),
              1024u);

    // Atlas transform: 0 maps to the first texel's centre, 1 to the last one's.
    orv::TextureAtlasUtil::Region region(10, 20, 11, 5);
    vd::AVertexFormat format(vd::eBitPosition | vd::eBitTexCoord0);
    // Two vertices of five floats, three for position and two for the texture coordinate, so the
    // coordinates sit at indices 3 and 4, then 8 and 9.
    const float source[10] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    float target[10];
    VeskImageUtil::TransformTexCoords(format, format, 2, source, target, region, 100, 50);
    // The region starts at (10, 20) in a 100 by 50 texture: (10 + 0.5) / 100 = 0.105 and (20 +
    // 0.5) / 50 = 0.41.
    EXPECT_FLOAT_EQ(target[3], 0.105f);
    EXPECT_FLOAT_EQ(target[4], 0.41f);
    // The far end is half a texel inside the region's 11 by 5 extent: (10 + 11 - 0.5) / 100 =
    // 0.205 and (20 + 5 - 0.5) / 50 = 0.49.
    EXPECT_FLOAT_EQ(target[8], 0.205f);
    EXPECT_FLOAT_EQ(target[9], 0.49f);
    // The matrix has to agree with the per-vertex path, so coordinate (1, 1) must land on the same
    // 0.205 and 0.49.
    Vesk::mat4<float> m;
    VeskImageUtil::Region2TexCoordMatrix(m, region, 100, 50);
    const Vesk::vec3<float> uv = m.TransformPoint(Vesk::vec3<float>(1, 1, 1));
    EXPECT_FLOAT_EQ(uv.x, 0.205f);
    EXPECT_FLOAT_EQ(uv.y, 0.49f);
}

class VeskImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a directory to write
        // to.
        ASSERT_FALSE(dir.path().empty());
        orv::VeskDdsCodec::Install();
        // Read before the swap on the next line, otherwise the fixture would remember its own
        // handler.
        previousHandler = vd::Sys::ImageHandler();
        vd::Sys::ImageHandler(&handler);
    }
    // The handler an earlier test's graphics share installed serves the later tests.
    void TearDown() override { vd::Sys::ImageHandler(previousHandler); }
    // Not owned. The fixture's handler dies with the fixture, so the process-wide setting must not
    // go on pointing at it.
    vd::IImageHandler* previousHandler = nullptr;
    std::wstring Path(const char* name) const {
        return dir.wpath() + L"/" + svtest::WidenUtf8(name);
    }
    svtest::TempDir dir;
    vd::ImgoImageHandler handler;
};

TEST_F(VeskImageFiles, LoadingByDeviceMode) {
    std::shared_ptr<IImage> rgba = Pattern(8, 4, IImage::RGBA, 1);
    orv::DDSFileUtil::SaveTexture(rgba, Path("rgba.dds"));
    // DX9 mode asks for BGRA order, so the RGBA file comes back with red and blue exchanged.
    std::shared_ptr<IImage> dx9 = VeskImageUtil::LoadImageW(Path("rgba.dds"), VeskImageUtil::DX9);
    ASSERT_TRUE(dx9);
    EXPECT_EQ(dx9->format(), IImage::BGRA);
    // The first source pixel is 3, 10, 17, 24. After the exchange byte 0 holds 17, while alpha,
    // 24, stays at byte 3.
    EXPECT_EQ(dx9->lineData(0, 0)[0], rgba->lineData(0, 0)[2]);
    EXPECT_EQ(dx9->lineData(0, 0)[3], rgba->lineData(0, 0)[3]);
    std::shared_ptr<IImage> dxt = Pattern(8, 8, IImage::DXT1, 1);
    orv::DDSFileUtil::SaveTexture(dxt, Path("dxt1.dds"));
    std::shared_ptr<IImage> same = VeskImageUtil::LoadImageW(Path("dxt1.dds"), VeskImageUtil::DX9);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->format(), IImage::DXT1);
    // 8 by 8 texels are four DXT1 blocks of 8 bytes, 32 in all. Compressed data passes through
    // without any reordering.
    EXPECT_EQ(std::memcmp(same->lineData(0, 0), dxt->lineData(0, 0), 32), 0);

    // A PNG through the image handler, in the mode's order.
    ASSERT_TRUE(handler.Save(Path("p.png"), 8, 4, vd::eFormatRGBA8, rgba->lineData(0, 0), 32));
    std::shared_ptr<IImage> png = VeskImageUtil::LoadImageW(Path("p.png"), VeskImageUtil::DX10);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->format(), IImage::RGBA);
    EXPECT_EQ(std::memcmp(png->lineData(0, 0), rgba->lineData(0, 0), 128), 0);
    // A missing file gives an empty pointer. The second argument here is a pixel format instead of
    // a device mode.
    EXPECT_FALSE(VeskImageUtil::LoadImageW(Path("none.png"), IImage::RGBA));

    orv::ImageUtil::Size size;
    EXPECT_TRUE(VeskImageUtil::GetImageSize(size, Path("rgba.dds")));
    EXPECT_EQ(size, ImageUtil::Size(8, 4));
    EXPECT_TRUE(VeskImageUtil::GetImageSize(size, Path("p.png")));
    EXPECT_EQ(size, ImageUtil::Size(8, 4));
    // These 14 bytes begin like a DDS file but end long before its header would.
    svtest::WriteText(dir.path() + "/short.DDS", "DDS 0123456789");
    EXPECT_FALSE(VeskImageUtil::GetImageSize(size, Path("short.DDS")));
    // Failure resets the size, so the 8 by 4 of the previous call does not linger as a plausible
    // answer.
    EXPECT_EQ(size, ImageUtil::Size(0, 0));
}

class VeskImageGL : public visualtest::GLTest {};

// Every level comes from its own place in the image: sides that are not powers of two and the
// one-block tail of a compressed chain included.
TEST_F(VeskImageGL, MipChainsKeepEveryLevel) {
    // 5 by 3 shrinks to 2 by 1 and 1 by 1. The 8 by 8 DXT1 chain has 4, 1, 1 and 1 blocks, and 12
    // by 4 DXT5 has 3, 2, 1 and 1.
    struct Case {
        unsigned w, h, levels;
        IImage::Format format;
    } cases[] = {{5, 3, 3, IImage::RGBA}, {8, 8, 4, IImage::DXT1}, {12, 4, 4, IImage::DXT5}};
    for (const Case& c : cases) {
        // Labels a failure with its case: 503, 804 or 1204.
        SCOPED_TRACE(c.w * 100 + c.levels);
        std::shared_ptr<IImage> image = Pattern(c.w, c.h, c.format, c.levels);
        AutoPtr<vd::ASimpleTexture> t = VeskImageUtil::UploadMipmapTexture(*dev, image);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->Levels(), c.levels);
        for (unsigned level = 0; level < c.levels; ++level) {
            const std::vector<uint8_t> got = t->LevelData(0, level);
            // Shifting can reach zero, as 3 >> 2 does, so a side is held at 1.
            const unsigned lh = std::max(1u, c.h >> level);
            // A line of a compressed image is a row of blocks, rounded up: height 8 gives 2 lines,
            // while heights 4, 2 and 1 give one.
            const unsigned lines = image->isCompressed() ? (lh + 3) / 4 : lh;
            const std::size_t pitch =
                IImage::RowPitch(std::max(1u, c.w >> level), lh, image->format());
            // Fatal on purpose, since the loop below indexes got by line * pitch and would read
            // past a shorter buffer.
            ASSERT_EQ(got.size(), pitch * lines) << level;
            for (unsigned line = 0; line < lines; ++line)
                EXPECT_EQ(std::memcmp(&got[line * pitch], image->lineData(line, level), pitch), 0)
                    << "level " << level << " line " << line;
        }
    }
    // A width of -1, and the format number 38, which is not in the table of the first test, both
    // give an empty pointer.
    EXPECT_FALSE(VeskImageUtil::UploadMipmapTexture(*dev, -1, 4, 1, 46, nullptr));
    EXPECT_FALSE(VeskImageUtil::UploadMipmapTexture(*dev, 4, 4, 1, 38, nullptr));

    // Read back: level 0 of a texture as it was given.
    std::shared_ptr<IImage> image = Pattern(6, 5, IImage::BGRA, 1);
    AutoPtr<vd::ASimpleTexture> t = VeskImageUtil::GetVeskTexture(image, *dev);
    ASSERT_TRUE(t);
    std::shared_ptr<IImage> back = VeskImageUtil::TextureReadBack(t.Get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), IImage::BGRA);
    // Comparing 120 bytes in one go relies on the 24-byte lines following each other without
    // padding in both images.
    EXPECT_EQ(std::memcmp(back->lineData(0, 0), image->lineData(0, 0), 6 * 5 * 4), 0);
}

TEST_F(VeskImageGL, CubeMaps) {
    svtest::TempDir dir;
    vd::ImgoImageHandler handler;
    vd::IImageHandler* const previousHandler = vd::Sys::ImageHandler();
    vd::Sys::ImageHandler(&handler);
    orv::VeskDdsCodec::Install();
    VeskImageUtil::CubeMapPlaneImages planes;
    for (int i = 0; i < 6; ++i) {
        // Face 3 is 4 by 4 among 8 by 8 faces, which makes the set unusable as a cube.
        const unsigned side = i == 3 ? 4 : 8;
        std::shared_ptr<IImage> face = Pattern(side, side, IImage::RGBA, 1);
        planes[i] = dir.wpath() + L"/face" + std::to_wstring(i) + L".png";
        ASSERT_TRUE(handler.Save(planes[i], side, side, 46, face->lineData(0, 0), side * 4));
    }
    // Starts as true so that the false checked below must have been written by the call.
    bool ok = true;
    EXPECT_FALSE(VeskImageUtil::CreateCubeMap(planes, dev, ok));
    EXPECT_FALSE(ok);
    const std::wstring cube = dir.wpath() + L"/sky.dds";
    EXPECT_FALSE(VeskImageUtil::createAndStoreCubeMapAsDDS(planes, dev, cube, true));
    // The refusal must come before anything is stored, so no partial file is left.
    EXPECT_FALSE(std::filesystem::exists(cube));

    std::shared_ptr<IImage> face = Pattern(8, 8, IImage::RGBA, 1);
    // Overwrites face 3 with a matching size; the same six paths now form a valid cube.
    ASSERT_TRUE(handler.Save(planes[3], 8, 8, 46, face->lineData(0, 0), 32));
    AutoPtr<vd::ASimpleTexture> t = VeskImageUtil::CreateCubeMap(planes, dev, ok);
    ASSERT_TRUE(t);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t->Type(), vd::eTextureCube);
    EXPECT_TRUE(VeskImageUtil::createAndStoreCubeMapAsDDS(planes, dev, cube, true));
    EXPECT_TRUE(orv::DDSFileUtil::IsCubeMap(cube));
    // The cube file exists by now, and with false as the last argument the call refuses where true
    // succeeded.
    EXPECT_FALSE(VeskImageUtil::createAndStoreCubeMapAsDDS(planes, dev, cube, false));
    vd::Sys::ImageHandler(previousHandler);
}

} // namespace

} // namespace vesk_image_util_test
