// The graphics layer's DDS files through the core runtime's DDS code: 2D textures with their
// levels and cube maps written, checked by ImageMagick and read back; broken files refused.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Vesk/Device.h"
#include "Vesk/ImgoImageHandler.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svvisual/VisualizationUtils/VeskDdsCodec.h"

namespace vesk_dds_codec_test {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// ImageMagick's description of a file.
std::string Identify(const std::string& path) {
    // Every outcome comes back as text, so a tool that did not start or that rejected the file
    // fails the caller's search for "DDS 8x8" and is printed with it.
    const svtest::ProcessResult id = svtest::RunProcess({"identify", path});
    if (id.exitCode < 0)
        return "spawn failed";
    return id.exitCode == 0 ? id.out : "identify failed: " + id.out;
}

class VeskDdsCodecTest : public ::testing::Test {
protected:
    // The codec is registered through a static function, not on an object of this fixture, so
    // TearDown passes null to keep it from staying in place for later tests.
    void SetUp() override { orv::VeskDdsCodec::Install(); }
    void TearDown() override { vd::Sys::DdsCodec(nullptr); }
    svtest::TempDir dir{"svvisual-dds"};
};

} // namespace

TEST_F(VeskDdsCodecTest, TexturesWithTheirLevelsRoundTrip) {
    // Block-compressed chains stop at 4x4 here: the smaller levels' layout is the core
    // runtime's to settle (they are whole blocks too).
    struct Case {
        const char* name;
        uint32_t format;
        // With 3 levels a side of 16 gives 16, 8 and 4. The checks below go by Levels() instead of
        // this number, because 0 is passed too.
        unsigned side, levels;
        const char* identified;
    };
    const Case cases[] = {{"rgba.dds", vd::eFormatRGBA8, 8, 0, "DDS 8x8"},
                          {"bgra.dds", vd::eFormatBGRA8, 16, 0, "DDS 16x16"},
                          {"dxt1.dds", vd::eFormatDXT1, 16, 3, "DDS 16x16"},
                          {"dxt5.dds", vd::eFormatDXT5, 8, 2, "DDS 8x8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<vd::ASimpleTexture> t(
            new vd::ASimpleTexture(c.side, c.side, 1, c.format, c.levels, vd::eTexture2D, nullptr));
        // Every level gets bytes of its own.
        for (unsigned l = 0; l < t->Levels(); ++l) {
            std::vector<uint8_t> bytes = t->LevelData(0, l);
            // Level 0 starts 1, 8, 15 and level 1 starts 32, 39, so a level stored in another's
            // place is noticed. Values wrap at 256, and since 7 is odd they repeat only after 256
            // bytes.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 7 + l * 31 + 1);
            ASSERT_TRUE(t->SetLevelData(0, l, bytes.data(), bytes.size()));
        }
        const std::string path = dir.sub(c.name);
        ASSERT_TRUE(t->Save(svtest::WidenUtf8(path)));
        const std::string id = Identify(path);
        EXPECT_NE(id.find(c.identified), std::string::npos) << id;
        AutoPtr<vd::ASimpleTexture> back = vd::ASimpleTexture::Load(svtest::WidenUtf8(path));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Format(), c.format);
        // This has to stop the test on a mismatch, because the loop below reads the same level
        // numbers from both textures.
        ASSERT_EQ(back->Levels(), t->Levels());
        for (unsigned l = 0; l < t->Levels(); ++l)
            EXPECT_EQ(back->LevelData(0, l), t->LevelData(0, l)) << "level " << l;
    }
}

TEST_F(VeskDdsCodecTest, CubeMapsKeepTheirSixFaces) {
    std::vector<uint8_t> faces;
    for (uint16_t c : {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F})
        for (int block = 0; block < 4; ++block) { // 8x8: four DXT1 blocks a face
            // A DXT1 block begins with two 16-bit colours, low byte first, so 0xF800 is stored as
            // 00 F8. The block number goes into the last index byte, which makes the four blocks
            // of a face differ as well as the faces.
            const uint8_t b[8] = {uint8_t(c & 0xFF), uint8_t(c >> 8), 0, 0, 0, 0, 0,
                                  uint8_t(block)};
            faces.insert(faces.end(), b, b + 8);
        }
    // The faces lie one after another in a single array: 6 faces of 4 blocks of 8 bytes, 192 bytes
    // in all.
    AutoPtr<vd::ASimpleTexture> cube(
        new vd::ASimpleTexture(8, 8, 1, vd::eFormatDXT1, 1, vd::eTextureCube, faces.data()));
    const std::string path = dir.sub("cube.dds");
    ASSERT_TRUE(cube->Save(svtest::WidenUtf8(path)));
    EXPECT_NE(Identify(path).find("DDS 8x8"), std::string::npos) << Identify(path);
    AutoPtr<vd::ASimpleTexture> back = vd::ASimpleTexture::Load(svtest::WidenUtf8(path));
    ASSERT_TRUE(back);
    // Without this check a file read back as a plain 2D texture would only be noticed through its
    // missing faces.
    EXPECT_EQ(back->Type(), uint32_t(vd::eTextureCube));
    for (unsigned f = 0; f < 6; ++f)
        EXPECT_EQ(back->LevelData(f, 0), cube->LevelData(f, 0)) << "face " << f;
}

TEST_F(VeskDdsCodecTest, BrokenFilesAreRefused) {
    const std::string path = dir.sub("broken.dds");
    // Each call replaces the whole file. The stream is a temporary that closes at the end of the
    // statement, so the bytes are on disk before the next Load.
    auto write = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    };
    // The right first four characters, but far fewer bytes than a header takes.
    write("DDS |not really a header");
    EXPECT_FALSE(vd::ASimpleTexture::Load(svtest::WidenUtf8(path)));
    write("PNG not a DDS file at all, but long enough to hold a header of one hundred and "
          "twenty-eight bytes ......................................");
    EXPECT_FALSE(vd::ASimpleTexture::Load(svtest::WidenUtf8(path)));
    EXPECT_FALSE(vd::ASimpleTexture::Load(dir.wsub("missing.dds")));
    // A valid file cut in half.
    AutoPtr<vd::ASimpleTexture> t(new vd::ASimpleTexture(16, 16, 1, vd::eFormatRGBA8, 1));
    ASSERT_TRUE(t->Save(svtest::WidenUtf8(path)));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The pixels take 16 * 16 * 4 = 1024 bytes after a 128-byte header, 1152 in all. Half of that
    // is 576, so the header survives intact and only the pixel data is short.
    write(bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(vd::ASimpleTexture::Load(svtest::WidenUtf8(path)));
    // A cube map whose last face is cut short, and one that ends after its header.
    AutoPtr<vd::ASimpleTexture> cube(
        new vd::ASimpleTexture(8, 8, 1, vd::eFormatRGBA8, 1, vd::eTextureCube, nullptr));
    ASSERT_TRUE(cube->Save(svtest::WidenUtf8(path)));
    std::ifstream cubeIn(path, std::ios::binary);
    std::string cubeBytes((std::istreambuf_iterator<char>(cubeIn)),
                          std::istreambuf_iterator<char>());
    cubeIn.close();
    // Six faces of 256 bytes after the header make 1664. Fixing the size here ensures that the
    // cuts below fall where they are meant to: one byte off the last face, then everything behind
    // the header.
    ASSERT_EQ(cubeBytes.size(), 128u + 6u * 8u * 8u * 4u);
    write(cubeBytes.substr(0, cubeBytes.size() - 1));
    EXPECT_FALSE(vd::ASimpleTexture::Load(svtest::WidenUtf8(path)));
    write(cubeBytes.substr(0, 128));
    EXPECT_FALSE(vd::ASimpleTexture::Load(svtest::WidenUtf8(path)));
    // Formats DDS files of the program do not hold are not written.
    AutoPtr<vd::ASimpleTexture> depth(new vd::ASimpleTexture(4, 4, 1, vd::eFormatR32F, 1));
    EXPECT_FALSE(depth->Save(dir.wsub("float.dds")));
}

TEST_F(VeskDdsCodecTest, TheStockImageHandlerReadsDdsThroughTheCodec) {
    vd::ImgoImageHandler h;
    std::vector<uint8_t> px;
    // Red climbs by 30 a pixel and blue falls from 255, so swapped channels or misplaced pixels
    // change the result. A row is 4 pixels of 4 bytes, the 16 passed to Save.
    for (int i = 0; i < 4 * 2; ++i)
        px.insert(px.end(), {uint8_t(i * 30), 0, uint8_t(255 - i), 255});
    const std::wstring path = dir.wsub("handler.dds");
    ASSERT_TRUE(h.Save(path, 4, 2, vd::eFormatRGBA8, px.data(), 16));
    unsigned w = 0, hgt = 0;
    std::vector<uint8_t> rgba, bgra;
    ASSERT_TRUE(h.Load(path, vd::eFormatRGBA8, &w, &hgt, &rgba));
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(hgt, 2u);
    EXPECT_EQ(rgba, px);
    ASSERT_TRUE(h.Load(path, vd::eFormatBGRA8, &w, &hgt, &bgra));
    // In BGRA order red is the third byte. The first pixel has red 0 and blue 255, so a load that
    // left the channels unswapped would give 255 here.
    EXPECT_EQ(bgra[2], px[0]);
}

} // namespace vesk_dds_codec_test
