// The stock image handler: common image files in and out, sizes, resizing.

#include "Vesk/ImgoImageHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeDdsCodec.h"
#include "GLFixture.h"
#include "svtest/TempDir.h"

namespace imgo_image_handler_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

// A file in a folder of this test program's own, removed when it ends.
std::wstring TempPath(const std::string& name) {
    static const svtest::TempDir dir;
    return dir.wsub(name);
}

// 4x2 pixels, bytes R, G, B, A: a red and a green column pair, opaque.
std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t c[4] = {uint8_t(x < 2 ? 255 : 0), uint8_t(x < 2 ? 0 : 255), 0, 255};
            px.insert(px.end(), c, c + 4);
        }
    return px;
}

} // namespace

TEST(ImgoImageHandlerTest, LosslessFilesRoundTripInBothByteOrders) {
    FakeDdsCodec codec; // DDS files go through the installed codec
    ImgoImageHandler h;
    for (const char* ext : {"png", "bmp", "tiff", "dds"}) {
        const std::wstring path = TempPath(std::string("pattern.") + ext);
        std::vector<uint8_t> src = Pattern();
        ASSERT_TRUE(h.Save(path, 4, 2, eFormatRGBA8, src.data(), 16)) << ext;
        unsigned w = 0, hgt = 0;
        ASSERT_TRUE(h.GetImageSize(path, &w, &hgt)) << ext;
        EXPECT_EQ(w, 4u);
        EXPECT_EQ(hgt, 2u);
        EXPECT_EQ(h.FileFormat(path), uint32_t(eFormatRGBA8)) << ext;
        std::vector<uint8_t> rgba, bgra;
        ASSERT_TRUE(h.Load(path, eFormatRGBA8, &w, &hgt, &rgba)) << ext;
        EXPECT_EQ(rgba, src) << ext;
        ASSERT_TRUE(h.Load(path, eFormatBGRA8, &w, &hgt, &bgra)) << ext;
        ASSERT_EQ(bgra.size(), src.size());
        EXPECT_EQ(bgra[0], 0);   // blue first
        EXPECT_EQ(bgra[2], 255); // then green, red
        std::remove(Vesk::Objects::ToUtf8(path).c_str());
    }
}

TEST(ImgoImageHandlerTest, ReadsTargaFiles) {
    // An uncompressed 32-bit TGA, 2x1 (one row, so the origin does not matter),
    // pixels stored B, G, R, A: red then blue.
    // clang-format off
    const uint8_t file[] = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28,  // header
        0, 0, 255, 255, 255, 0, 0, 255,                            // pixels
        0, 0, 0, 0, 0, 0, 0, 0,                                    // version 2 footer
        'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
    // clang-format on
    const std::wstring path = TempPath("two.tga");
    {
        std::FILE* f = std::fopen(Vesk::Objects::ToUtf8(path).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(file, 1, sizeof file, f), sizeof file);
        std::fclose(f);
    }
    ImgoImageHandler h;
    unsigned w = 0, hgt = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(h.Load(path, eFormatRGBA8, &w, &hgt, &px));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(hgt, 1u);
    EXPECT_EQ(px, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    std::remove(Vesk::Objects::ToUtf8(path).c_str());
}

TEST(ImgoImageHandlerTest, JpegKeepsSizeAndRoughColour) {
    ImgoImageHandler h;
    std::vector<uint8_t> src(16 * 16 * 4);
    for (std::size_t i = 0; i < src.size(); i += 4) {
        src[i] = 200;
        src[i + 1] = 40;
        src[i + 2] = 40;
        src[i + 3] = 255;
    }
    const std::wstring path = TempPath("flat.jpg");
    ASSERT_TRUE(h.Save(path, 16, 16, eFormatRGBA8, src.data(), 64));
    unsigned w = 0, hgt = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(h.Load(path, eFormatRGBA8, &w, &hgt, &back));
    EXPECT_EQ(w, 16u);
    EXPECT_NEAR(back[4 * 17], 200, 8);
    EXPECT_NEAR(back[4 * 17 + 1], 40, 8);
    std::remove(Vesk::Objects::ToUtf8(path).c_str());
}

TEST(ImgoImageHandlerTest, BadInputIsRefused) {
    ImgoImageHandler h;
    unsigned w = 0, hgt = 0;
    std::vector<uint8_t> px;
    EXPECT_FALSE(h.Load(L"/nonexistent/photo.png", eFormatRGBA8, &w, &hgt, &px));
    EXPECT_FALSE(h.GetImageSize(L"/nonexistent/photo.png", &w, &hgt));
    EXPECT_EQ(h.FileFormat(L"/nonexistent/photo.png"), uint32_t(eFormatUnknown));
    std::vector<uint8_t> src = Pattern();
    EXPECT_FALSE(h.Save(TempPath("x.png"), 4, 2, eFormatDXT1, src.data(), 16));
    EXPECT_FALSE(h.Save(TempPath("x.png"), 4, 2, eFormatRGBA8, src.data(), 8)); // pitch too short
    EXPECT_FALSE(h.Save(L"/nonexistent/dir/x.png", 4, 2, eFormatRGBA8, src.data(), 16));
}

TEST(ImgoImageHandlerTest, ResizeScalesPixels) {
    ImgoImageHandler h;
    std::vector<uint8_t> src = Pattern(), out;
    ASSERT_TRUE(h.Resize(src.data(), eFormatRGBA8, 4, 2, 8, 4, &out));
    ASSERT_EQ(out.size(), 8u * 4u * 4u);
    EXPECT_EQ(out[0], 255);         // left stays red
    EXPECT_EQ(out[4 * 7 + 1], 255); // right stays green
    EXPECT_FALSE(h.Resize(src.data(), eFormatRGBA8, 4, 2, 0, 4, &out));
}

TEST_F(GLTest, TextureCacheDecodesImagesThroughTheStockHandler) {
    ImgoImageHandler h(true); // as the graphics share installs it
    std::vector<uint8_t> src = Pattern();
    const std::wstring path = TempPath("cached.png");
    ASSERT_TRUE(h.Save(path, 4, 2, eFormatRGBA8, src.data(), 16));
    Sys::ImageHandler(&h);
    AutoPtr<ASimpleTexture> t =
        dev->Caches().Textures().Acquire(Intern(path), 0, -1, 0, eFormatRGBA8);
    Sys::ImageHandler(nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(), 4u);
    EXPECT_EQ(t->LevelData(0, 0), src);
    std::remove(Vesk::Objects::ToUtf8(path).c_str());
}

} // namespace imgo_image_handler_test
