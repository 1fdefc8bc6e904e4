/*
 * Checks how DDSFileUtil writes and reads DDS textures, in files and in memory. Test images are
 * saved, and the header words and pixel data are compared with worked-out values; loaded images
 * are compared with what ImageMagick decodes from the same file. Other tests patch or cut valid
 * files to see which input is refused and with what message. The file layout used throughout is a
 * 4-byte magic, a 124-byte header and then, from byte 128, the levels from large to small, for
 * cube maps face after face.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ImageTestTools.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/text/wexception.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace dds_file_util_test {

using orv::DDSFileUtil;
using orv::IImage;
using orv::ImageUtil;
using svtest::LogCapture;

namespace {

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty vector.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

// The stream is a temporary that is closed at the end of the statement, so the file is complete
// when the function returns.
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Header word at a header offset (the stream offset is 4 more).
std::uint32_t HeaderWord(const std::vector<unsigned char>& file, std::size_t offset) {
    // Puts the word together from single bytes, lowest first, so the result does not depend on the
    // byte order of the machine. The buffer has to hold at least offset + 8 bytes.
    const unsigned char* p = file.data() + 4 + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The inverse of HeaderWord, with the same offsets. The tests use it to turn a valid file into a
// special or a damaged one.
void SetHeaderWord(std::vector<unsigned char>& file, std::size_t offset, std::uint32_t v) {
    unsigned char* p = file.data() + 4 + offset;
    p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16),
    p[3] = std::uint8_t(v >> 24);
}

// Widens char by char, which is right for the plain ASCII paths used here.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Gives each channel its own gradient, so exchanged channels, rows or columns show up. Values wrap
// at a byte: red and green repeat every 64 pixels and blue every 128. Alpha falls from 255 at the
// left edge by one per column.
ImageUtil::ImagePtr Pattern(std::uint32_t w, std::uint32_t h, IImage::Format f = IImage::RGBA) {
    return svtest::MakeImage(w, h, f, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
        p[0] = std::uint8_t(x * 4), p[1] = std::uint8_t(y * 4), p[2] = std::uint8_t((x + y) * 2),
        p[3] = std::uint8_t(255 - x);
    });
}

std::vector<unsigned char> ToMemory(const ImageUtil::ConstImagePtr& image) {
    std::vector<unsigned char> out;
    DDSFileUtil::SaveTextureToMemory(out, image);
    return out;
}

// Returns the message of the wexception, or a fixed text if loading did not throw, so a test can
// compare both outcomes as strings. Other exception types pass through and fail the test.
std::string LoadError(const std::wstring& path) {
    try {
        DDSFileUtil::LoadTexture(path);
    } catch (const orv::wexception& e) {
        return e.what();
    }
    return "(no exception)";
}

std::string BufferError(const std::vector<unsigned char>& bytes) {
    try {
        DDSFileUtil::LoadTextureFromBuffer(bytes.data(), std::uint32_t(bytes.size()));
    } catch (const orv::wexception& e) {
        return e.what();
    }
    return "(no exception)";
}

// The largest difference between two bytes at the same place. Unequal sizes give 1000, more than
// any byte difference (at most 255), so they exceed every tolerance. The bytes go through uint8_t
// first because char may be signed: 0xFF against 0x01 must count as 254, not 2.
int MaxDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))));
    return worst;
}

} // namespace

TEST(DDSFile, CompressedHeaderValues) {
    auto mips = ImageUtil::CreateMipmaps(Pattern(256, 256), IImage::DXT1, false, nullptr);
    // The compressed chain ends at 4 x 4, a single block: 256, 128, 64, 32, 16, 8, 4 are seven
    // levels.
    ASSERT_EQ(mips->mipLevels(), 7u);
    svtest::TempDir dir;
    DDSFileUtil::SaveTexture(mips, dir.wsub("t.dds"));
    const auto file = ReadFile(dir.sub("t.dds"));
    // DXT1 takes 8 bytes per 4 x 4 block: 64 * 64 * 8 = 32768 for level 0, then 8192, 2048, 512,
    // 128, 32 and 8, together 43688.
    ASSERT_EQ(file.size(), 128u + 43688u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
    EXPECT_EQ(HeaderWord(file, 0), 124u);
    // The flags for caps, height, width and pixel format (0x1007) plus the one for linear size
    // (0x80000), which says how to read the word at 16.
    EXPECT_EQ(HeaderWord(file, 4), 0x81007u);
    EXPECT_EQ(HeaderWord(file, 8), 256u);
    EXPECT_EQ(HeaderWord(file, 12), 256u);
    // For compressed data this word is the byte size of level 0 alone, not of the whole chain.
    EXPECT_EQ(HeaderWord(file, 16), 32768u);
    EXPECT_EQ(HeaderWord(file, 20), 0u);
    EXPECT_EQ(HeaderWord(file, 24), 7u);
    for (std::size_t o = 28; o < 72; o += 4)
        EXPECT_EQ(HeaderWord(file, o), 0u);
    EXPECT_EQ(HeaderWord(file, 72), 32u);
    // The pixel format is given by a four-character code, which follows at header offset 80, byte
    // 84 of the file.
    EXPECT_EQ(HeaderWord(file, 76), 4u);
    EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), "DXT1");
    // Bits per pixel: 8 bytes for 16 pixels are 4 bits. DXT5 has 16 bytes per block and therefore
    // 8 further down.
    EXPECT_EQ(HeaderWord(file, 84), 4u);
    for (std::size_t o = 88; o < 104; o += 4)
        EXPECT_EQ(HeaderWord(file, o), 0u);
    EXPECT_EQ(HeaderWord(file, 104), 0x1000u);
    for (std::size_t o = 108; o < 124; o += 4)
        EXPECT_EQ(HeaderWord(file, o), 0u);
    // The levels of an image lie back to back in memory, so one comparison from the start of level
    // 0 covers all seven.
    EXPECT_EQ(std::memcmp(file.data() + 128, mips->lineData(0, 0), 43688), 0);
    // The memory form is byte for byte the file.
    EXPECT_EQ(ToMemory(mips), file);

    auto back = DDSFileUtil::LoadTexture(dir.wsub("t.dds"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), IImage::DXT1);
    EXPECT_EQ(back->mipLevels(), 7u);
    EXPECT_EQ(std::memcmp(back->lineData(0, 0), mips->lineData(0, 0), 43688), 0);
    EXPECT_EQ(DDSFileUtil::GetFormat(dir.wsub("t.dds")), IImage::DXT1);
    EXPECT_FALSE(DDSFileUtil::IsCubeMap(dir.wsub("t.dds")));

    auto dxt5 = ImageUtil::CompressImage(Pattern(16, 8), IImage::DXT5);
    const auto mem = ToMemory(dxt5);
    // 16 x 8 pixels are 4 x 2 blocks of 16 bytes, 128 in all.
    EXPECT_EQ(HeaderWord(mem, 16), 128u);
    EXPECT_EQ(std::string(mem.begin() + 84, mem.begin() + 88), "DXT5");
    EXPECT_EQ(HeaderWord(mem, 84), 8u);
    auto fromBuffer = DDSFileUtil::LoadTextureFromBuffer(mem.data(), std::uint32_t(mem.size()));
    EXPECT_EQ(fromBuffer->format(), IImage::DXT5);
    EXPECT_EQ(std::memcmp(fromBuffer->lineData(0, 0), dxt5->lineData(0, 0), 128), 0);
}

TEST(DDSFile, UncompressedHeaderValues) {
    auto bgra = Pattern(64, 32, IImage::BGRA);
    const auto mem = ToMemory(bgra);
    ASSERT_EQ(mem.size(), 128u + 64u * 32u * 4u);
    // Here the pitch flag (0x8) takes the place of the linear size flag, so the word at 16 holds
    // the bytes per row: 64 * 4 = 256.
    EXPECT_EQ(HeaderWord(mem, 4), 0x100Fu);
    EXPECT_EQ(HeaderWord(mem, 16), 256u);
    EXPECT_EQ(HeaderWord(mem, 24), 1u);
    // 0x40 stands for uncompressed RGB and 0x1 for a valid alpha channel; the four-character code
    // is therefore 0.
    EXPECT_EQ(HeaderWord(mem, 76), 0x41u);
    EXPECT_EQ(HeaderWord(mem, 80), 0u);
    EXPECT_EQ(HeaderWord(mem, 84), 32u);
    // The masks apply to a pixel read as a little-endian word. With the bytes stored as B, G, R,
    // A, blue is the lowest byte and red the third.
    EXPECT_EQ(HeaderWord(mem, 88), 0x00FF0000u);
    EXPECT_EQ(HeaderWord(mem, 92), 0x0000FF00u);
    EXPECT_EQ(HeaderWord(mem, 96), 0x000000FFu);
    EXPECT_EQ(HeaderWord(mem, 100), 0xFF000000u);
    auto back = DDSFileUtil::LoadTextureFromBuffer(mem.data(), std::uint32_t(mem.size()));
    EXPECT_EQ(back->format(), IImage::BGRA);
    EXPECT_EQ(svtest::RgbaBytes(*back), svtest::RgbaBytes(*bgra));

    const auto rgba = ToMemory(Pattern(4, 4));
    // With R first in memory the red and blue masks change places, which is how a reader tells
    // RGBA from BGRA.
    EXPECT_EQ(HeaderWord(rgba, 88), 0x000000FFu);
    EXPECT_EQ(HeaderWord(rgba, 96), 0x00FF0000u);

    // A format the header cannot describe is still written, with its 2 * 2 * 4 = 16 data bytes,
    // but all four masks stay 0 and one warning is logged.
    LogCapture capture(log4cplus::WARN_LOG_LEVEL);
    const auto floats = ToMemory(ImageUtil::CreateImage(2, 2, IImage::FLOAT32, 1));
    EXPECT_EQ(floats.size(), 128u + 16u);
    EXPECT_EQ(HeaderWord(floats, 88) | HeaderWord(floats, 92) | HeaderWord(floats, 96) |
                  HeaderWord(floats, 100),
              0u);
    ASSERT_EQ(capture.at(log4cplus::WARN_LOG_LEVEL).size(), 1u);
    EXPECT_EQ(capture.at(log4cplus::WARN_LOG_LEVEL)[0].message,
              "Unexpected image format. Can't create surface descriptor for dds.");
}

TEST(DDSFile, EmptyImagesAreNotSaved) {
    svtest::TempDir dir;
    LogCapture capture(log4cplus::WARN_LOG_LEVEL);
    // The buffer starts with some content to show that a refused image leaves it alone and does
    // not clear it.
    std::vector<unsigned char> out{1, 2, 3};
    DDSFileUtil::SaveTextureToMemory(out, nullptr);
    EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3}));
    // An image with a side of 0 is treated like a null one.
    DDSFileUtil::SaveTextureToMemory(out, ImageUtil::CreateImage(0, 4, IImage::RGBA, 1));
    EXPECT_EQ(out.size(), 3u);
    DDSFileUtil::SaveTexture(nullptr, dir.wsub("x.dds"));
    EXPECT_FALSE(std::ifstream(dir.sub("x.dds")).good());
    auto warns = capture.at(log4cplus::WARN_LOG_LEVEL);
    // One warning per refused call: null to memory, empty to memory, null to a file.
    ASSERT_EQ(warns.size(), 3u);
    EXPECT_EQ(warns[0].message, "image is null or empty. no buffer created.");
    EXPECT_EQ(warns[2].message, "image is null or empty. no file saved.");
    // A folder that does not exist cannot take the file.
    try {
        // An empty image is only logged, but a file that cannot be written is an exception whose
        // message names the full path.
        DDSFileUtil::SaveTexture(Pattern(4, 4), dir.wsub("no/such/x.dds"));
        ADD_FAILURE() << "no exception";
    } catch (const orv::wexception& e) {
        EXPECT_EQ(std::wstring(e.message()),
                  L"Failed to save DDS file: " + dir.wsub("no/such/x.dds"));
    }
}

TEST(DDSFile, FormatMappingAndLevelCount) {
    auto mem = ToMemory(Pattern(8, 8));
    SetHeaderWord(mem, 100, 0); // no alpha mask: unsupported
    EXPECT_EQ(BufferError(mem), "DDS buffer has unsupported image format. Only DXT1, DXT5, and "
                                "uncompressed RGBA/BGRA supported.");
    svtest::TempDir dir;
    WriteFile(dir.sub("noalpha.dds"), mem);
    EXPECT_EQ(LoadError(dir.wsub("noalpha.dds")),
              "DDS file has unsupported image format. Only DXT1, DXT5, and uncompressed "
              "RGBA/BGRA supported.");
    // GetFormat answers UNDEFINED for the same file that LoadTexture refuses with an exception.
    EXPECT_EQ(DDSFileUtil::GetFormat(dir.wsub("noalpha.dds")), IImage::UNDEFINED);

    auto dxt = ToMemory(ImageUtil::CompressImage(Pattern(8, 8), IImage::DXT1));
    SetHeaderWord(dxt, 80, 0x33545844); // "DXT3"
    EXPECT_NE(BufferError(dxt), "(no exception)");

    // A level count of 0 in the header is read as one level, the base image.
    auto zero = ToMemory(Pattern(8, 8));
    SetHeaderWord(zero, 24, 0);
    EXPECT_EQ(
        DDSFileUtil::LoadTextureFromBuffer(zero.data(), std::uint32_t(zero.size()))->mipLevels(),
        1u);
}

TEST(DDSFile, OpeningRules) {
    svtest::TempDir dir;
    dir.write("text.dds", "just some text, long enough to look like a header........");
    LogCapture capture;
    // A missing file is not an error: the three calls answer false, null and UNDEFINED and log
    // nothing. A file that exists but is not DDS gives an error in the log, and a bad buffer
    // throws.
    EXPECT_FALSE(DDSFileUtil::IsCubeMap(dir.wsub("missing.dds")));
    EXPECT_FALSE(DDSFileUtil::LoadTexture(dir.wsub("missing.dds")));
    EXPECT_EQ(DDSFileUtil::GetFormat(dir.wsub("missing.dds")), IImage::UNDEFINED);
    EXPECT_TRUE(capture.entries().empty());
    EXPECT_FALSE(DDSFileUtil::IsCubeMap(dir.wsub("text.dds")));
    auto errors = capture.at(log4cplus::ERROR_LOG_LEVEL);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Not a valid dds file: " + dir.sub("text.dds"));
    EXPECT_FALSE(DDSFileUtil::LoadTexture(dir.wsub("text.dds")));
    // 127 bytes are one short of the magic and header (4 + 124), whatever they contain.
    EXPECT_EQ(BufferError(std::vector<unsigned char>(127, 'D')), "No valid dds data in buffer");
    auto valid = ToMemory(Pattern(4, 4));
    // Here the size is right and only the magic is wrong; the message is the same.
    valid[0] = 'X';
    EXPECT_EQ(BufferError(valid), "No valid dds data in buffer");
}

TEST(DDSFile, CubeMapReadsAsItsFirstFace) {
    // Six 4 x 4 faces of one level, each its own colour.
    auto face = Pattern(4, 4);
    // The saved single image supplies the header and the data of the first face; the five others
    // are appended below.
    auto mem = ToMemory(face);
    SetHeaderWord(mem, 4, 0x100F);
    SetHeaderWord(mem, 104, 0x1008); // complex, texture
    SetHeaderWord(mem, 108, 0xFE00); // cube map with all six faces
    // Each face is 4 * 4 * 4 = 64 bytes with alpha 255 and a grey of f * 40, 40 to 200, so reading
    // a wrong face would change the pixels.
    for (int f = 1; f < 6; ++f)
        for (int i = 0; i < 64; ++i)
            mem.push_back(std::uint8_t(i % 4 == 3 ? 255 : f * 40));
    svtest::TempDir dir;
    WriteFile(dir.sub("cube.dds"), mem);
    EXPECT_TRUE(DDSFileUtil::IsCubeMap(dir.wsub("cube.dds")));
    auto image = DDSFileUtil::LoadTexture(dir.wsub("cube.dds"));
    ASSERT_TRUE(image);
    EXPECT_EQ(svtest::RgbaBytes(*image), svtest::RgbaBytes(*face));
    // ImageMagick sees the six faces.
    auto id = svtest::RunTool({"identify", "-format", "%w %h\n", dir.sub("cube.dds")});
    EXPECT_EQ(id.exitCode, 0);
    // Confirms with another reader that the hand-made file really is a cube map with six faces.
    EXPECT_EQ(id.out, "4 4\n4 4\n4 4\n4 4\n4 4\n4 4\n");
}

TEST(DDSFile, ImageMagickReadsOurFiles) {
    svtest::TempDir dir;
    struct Case {
        std::string name;
        ImageUtil::ImagePtr image;
        std::string compression;
        // Uncompressed pixels must match exactly. For DXT a small difference is allowed, because
        // decoders round the colours between the two end points of a block differently.
        int tolerance;
    };
    auto base = Pattern(64, 32);
    const std::vector<Case> cases = {
        {"mips.dds", ImageUtil::CreateMipmaps(base, IImage::RGBA, false, nullptr), "None", 0},
        {"bgra.dds", ImageUtil::ForceFormat(base, IImage::BGRA), "None", 0},
        {"dxt1.dds", ImageUtil::CreateMipmaps(base, IImage::DXT1, false, nullptr), "DXT1", 8},
        {"dxt5.dds", ImageUtil::CreateMipmaps(base, IImage::DXT5, false, nullptr), "DXT5", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.image);
        // Saves every case, then checks what ImageMagick reports, the size of the file, and the
        // pixels of level 0 as both sides decode them.
        DDSFileUtil::SaveTexture(c.image, dir.wsub(c.name));
        auto id = svtest::RunTool({"identify", "-format", "%m %w %h %C", dir.sub(c.name)});
        EXPECT_EQ(id.exitCode, 0);
        EXPECT_EQ(id.out, "DDS 64 32 " + c.compression);
        // Level count: the header carries it, and the file holds exactly those levels.
        const auto file = ReadFile(dir.sub(c.name));
        EXPECT_EQ(HeaderWord(file, 24), c.image->mipLevels());
        // The header is 128 bytes and the rest must be exactly the image data, with no padding.
        EXPECT_EQ(file.size(), 128 + c.image->sizeInBytes());
        // Level 0 as ImageMagick decodes it.
        ImageUtil::ImagePtr ours = c.image;
        // Only compressed images need decoding; the others are read directly by RgbaBytes.
        if (ours->isCompressed())
            ours = ImageUtil::DecompressImage(ours, IImage::RGBA);

        const std::string theirs = svtest::MagickRgba(dir.sub(c.name));
        std::string oursBytes = svtest::RgbaBytes(*ours);
        if (c.image->format() == IImage::RGBA) {
            // ImageMagick 6 ignores the channel masks of 32-bit files and always reads B, G,
            // R, A: an RGBA file comes out with red and blue exchanged.
            for (std::size_t i = 0; i + 3 < oursBytes.size(); i += 4)
                std::swap(oursBytes[i], oursBytes[i + 2]);
        }
        EXPECT_LE(MaxDifference(oursBytes, theirs), c.tolerance);
    }
    // The smaller side ends the chain: 32, 16, 8, 4, 2, 1 are six levels. For the compressed image
    // it stops at 4: 32, 16, 8, 4 are four.
    EXPECT_EQ(cases[0].image->mipLevels(), 6u);
    EXPECT_EQ(cases[2].image->mipLevels(), 4u);
}

TEST(DDSFile, WeReadImageMagickFiles) {
    svtest::TempDir dir;
    const std::string src = dir.sub("src.png");
    // Builds a source with random colours and an alpha gradient that never reaches 0, so the
    // formats with alpha have something to get wrong.
    ASSERT_EQ(svtest::RunTool({"convert", "-size", "32x16", "plasma:", "-seed", "5", "(", "-size",
                               "32x16", "gradient:white-gray20", ")", "-alpha", "off", "-compose",
                               "CopyOpacity", "-composite", src})
                  .exitCode,
              0);
    struct Case {
        std::string compression;
        // An uncompressed file from ImageMagick is stored as B, G, R, A and has to come back as
        // BGRA.
        IImage::Format format;
        int tolerance;
    };
    for (const Case& c : {Case{"dxt1", IImage::DXT1, 8}, Case{"dxt5", IImage::DXT5, 8},
                          Case{"none", IImage::BGRA, 0}}) {
        SCOPED_TRACE(c.compression);
        const std::string path = dir.sub(c.compression + ".dds");
        ASSERT_EQ(svtest::RunTool({"convert", src, "-define", "dds:compression=" + c.compression,
                                   "-define", "dds:mipmaps=3", path})
                      .exitCode,
                  0);
        auto image = DDSFileUtil::LoadTexture(Wide(path));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), c.format);
        EXPECT_EQ(image->width(), 32u);
        EXPECT_EQ(image->height(), 16u);
        // The three mipmaps asked for come on top of the base level.
        EXPECT_EQ(image->mipLevels(), 4u);
        EXPECT_EQ(DDSFileUtil::GetFormat(Wide(path)), c.format);
        ImageUtil::ImagePtr pixels = image;
        if (image->isCompressed())
            pixels = ImageUtil::DecompressImage(image, IImage::RGBA);
        std::string theirs = svtest::MagickRgba(path);
        if (c.format == IImage::DXT1) {
            // Transparent texels decode as black with alpha 0 here; compare opaque ones.
            std::string ours = svtest::RgbaBytes(*pixels);
            for (std::size_t i = 0; i + 3 < ours.size(); i += 4)
                if (ours[i + 3] == 0)
                    for (int k = 0; k < 3; ++k)
                        ours[i + k] = theirs[i + k];
            EXPECT_LE(MaxDifference(ours, theirs), c.tolerance);
        } else {
            EXPECT_LE(MaxDifference(svtest::RgbaBytes(*pixels), theirs), c.tolerance);
        }
        // The second level lies where the format puts it.
        const auto file = ReadFile(path);
        // The distance between the first lines of levels 0 and 1 is the byte size of level 0.
        // Level 1, here 16 x 8, must begin at that distance behind the 128 header bytes of the
        // file.
        const std::uint64_t level0 = image->lineData(0, 1) - image->lineData(0, 0);
        EXPECT_EQ(std::memcmp(image->lineData(0, 1), file.data() + 128 + level0,
                              std::size_t(IImage::SizeInBytes(16, 8, c.format, 1))),
                  0);
    }
}

TEST(DDSFile, HostileHeadersAreRefused) {
    svtest::TempDir dir;
    // An 8 x 8 DXT1 image with one level: 2 x 2 blocks, 32 bytes of data after the header.
    const auto valid = ToMemory(ImageUtil::CompressImage(Pattern(8, 8), IImage::DXT1));
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> corpus;
    // Adds a copy of the valid file with one header word replaced and, if `keep` is not 0, cut to
    // that many bytes.
    auto with = [&](const char* name, std::size_t offset, std::uint32_t value,
                    std::size_t keep = 0) {
        auto b = valid;
        SetHeaderWord(b, offset, value);
        if (keep)
            b.resize(keep);
        corpus.push_back({name, b});
    };
    with("huge width", 12, 0xFFFFFFFFu);
    with("huge height", 8, 0x40000000u);
    with("wrapping size", 12, 0x10000u);
    with("zero width", 12, 0);
    // Offset 12 is the width and 8 its true value, so the header stays correct and only the data
    // is short: 20 of 32 bytes.
    with("truncated data", 12, 8, 128 + 20);
    with("header cut short", 0, 124, 60);
    // The count is capped at the four levels an 8 x 8 image can have, but these need 32 + 8 + 8 +
    // 8 = 56 bytes and the file has 32, so it is refused as well.
    with("many levels", 24, 0xFFFFFFFFu);
    with("big claim, no data", 12, 65536, 128);
    {
        auto b = ToMemory(Pattern(4, 4));
        // 65536 * 65536 * 4 is 2^34, which becomes 0 in 32 bits. The size has to be worked out in
        // 64 bits, or the tiny buffer would look large enough.
        SetHeaderWord(b, 8, 65536);
        SetHeaderWord(b, 12, 65536);
        corpus.push_back({"16 GiB RGBA in 192 bytes", b});
    }
    for (const auto& c : corpus) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.sub("hostile.dds");
        WriteFile(path, c.bytes);
        EXPECT_NE(BufferError(c.bytes), "(no exception)");
        EXPECT_NE(LoadError(Wide(path)), "(no exception)");
        // These two may give any answer for damaged headers; the point is that they return without
        // throwing.
        DDSFileUtil::IsCubeMap(Wide(path));
        DDSFileUtil::GetFormat(Wide(path));
        EXPECT_THROW(ImageUtil::Load(Wide(path), IImage::RGBA), orv::wexception);
    }
    // Entry 4 is "truncated data". The index depends on the order of the entries above.
    EXPECT_EQ(BufferError(corpus[4].bytes), "DDS buffer is truncated");
    // A level count beyond the size is capped: 8 x 8 carries 4 levels; the buffer must hold
    // them all.
    auto many = valid;
    SetHeaderWord(many, 24, 1000);
    // Grows the buffer to the 56 bytes that four levels need, so the file with too high a count
    // now loads.
    many.resize(128 + IImage::SizeInBytes(8, 8, IImage::DXT1, 4));
    auto capped = DDSFileUtil::LoadTextureFromBuffer(many.data(), std::uint32_t(many.size()));
    EXPECT_EQ(capped->mipLevels(), 4u);
}

TEST(DDSFile, RandomHeaderDamageNeverReadsOutOfBounds) {
    const auto valid =
        ToMemory(ImageUtil::CreateMipmaps(Pattern(16, 16), IImage::DXT5, false, nullptr));
    // A fixed seed and a simple generator give the same sequence in each run, so a failing round
    // can be repeated. Unsigned overflow is well defined and simply wraps.
    std::uint32_t seed = 99;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        auto bytes = valid;
        const int edits = 1 + int(next() % 3);
        for (int e = 0; e < edits; ++e) {
            // Picks one of the 31 words of the header, file offsets 4 to 124. The magic before it
            // stays intact, as damage there would end the load at the first check.
            const std::size_t at = 4 + 4 * (next() % 31);
            // Either a full 32-bit value or one below 64; the small ones look more like real sizes
            // and counts and so have a better chance to get past the first checks.
            const std::uint32_t v = next() % 2 ? next() : next() % 64;
            SetHeaderWord(bytes, at - 4, v);
        }
        // Some rounds keep the full length, the others cut it anywhere from 0 bytes upward, also
        // inside the header.
        bytes.resize(next() % 2 ? bytes.size() : next() % bytes.size());
        try {
            auto image =
                DDSFileUtil::LoadTextureFromBuffer(bytes.data(), std::uint32_t(bytes.size()));
            ASSERT_TRUE(image);
            // Whatever is accepted must fit into the buffer it came from. A wexception is the only
            // other outcome allowed.
            ASSERT_LE(128 + image->sizeInBytes(), bytes.size());
            ++loaded;
        } catch (const orv::wexception&) {
        }
    }
    // Without this the test would also pass if every buffer were refused.
    EXPECT_GT(loaded, 0);
}

namespace {

// One level of an image seen as an image of its own, so that the decoder reads that level.
class LevelView : public IImage {
public:
    LevelView(ImageUtil::ImagePtr image, std::uint32_t level)
        : m_image(std::move(image)), m_level(level) {}
    // Halves the side once per level but never goes below 1: for a side of 5 level 2 gives 5 >> 2
    // = 1, and a further shift would give 0.
    std::uint32_t width() const override { return std::max(1u, m_image->width() >> m_level); }
    std::uint32_t height() const override { return std::max(1u, m_image->height() >> m_level); }
    Format format() const override { return m_image->format(); }
    std::uint32_t mipLevels() const override { return 1; }
    // The view has a single level, so the level asked for is ignored and the chosen one of the
    // wrapped image is used.
    unsigned char* lineData(std::uint32_t line, std::uint32_t) override {
        return m_image->lineData(line, m_level);
    }

private:
    // Shared ownership keeps the pixels alive as long as the view, whose lineData returns pointers
    // into them.
    ImageUtil::ImagePtr m_image;
    std::uint32_t m_level;
};

// Level k of an image as RGBA bytes.
std::string LevelRgba(const ImageUtil::ImagePtr& image, std::uint32_t level) {
    ImageUtil::ConstImagePtr view = std::make_shared<LevelView>(image, level);
    if (view->isCompressed())
        view = ImageUtil::DecompressImage(view, IImage::RGBA);
    // A failed decode gives an empty string, which MaxDifference reports as 1000 against the
    // expected pixels.
    if (!view)
        return std::string();
    return svtest::RgbaBytes(*view);
}

// Single-level DDS files that ImageMagick writes of a source scaled to each level's size.
struct MagickLevels {
    std::vector<std::string> files;               // one per level
    std::vector<std::vector<unsigned char>> data; // the same files' bytes
    std::vector<std::string> rgba;                // ImageMagick's decode of each
};

// Each level becomes a DDS file of its own, scaled from the source to max(1, side >> k). The
// result holds, per level, the path, the bytes and ImageMagick's decode, all in the same order.
MagickLevels WriteMagickLevels(const svtest::TempDir& dir, const std::string& source,
                               const std::string& name, std::uint32_t w, std::uint32_t h,
                               std::uint32_t levels, const std::string& compression) {
    // One run of ImageMagick writes every level.
    std::vector<std::string> args = {
        "convert", source, "-define", "dds:compression=" + compression, "-define", "dds:mipmaps=0"};
    MagickLevels out;
    for (std::uint32_t k = 0; k < levels; ++k) {
        // The "!" makes ImageMagick use exactly this size; otherwise it would keep the aspect
        // ratio and could choose another one.
        const std::string size =
            std::to_string(std::max(1u, w >> k)) + "x" + std::to_string(std::max(1u, h >> k)) + "!";
        const std::string path = dir.sub(name + "_" + std::to_string(k) + ".dds");
        // The group works on a clone and deletes it after writing, so each level is scaled from
        // the untouched source and not from the level before.
        args.insert(args.end(), {"(", "+clone", "-resize", size, "-write", path, "+delete", ")"});
        out.files.push_back(path);
    }
    // The source image is still left at the end and needs an output; null: discards it.
    args.push_back("null:");
    EXPECT_EQ(svtest::RunTool(args).exitCode, 0);
    for (const std::string& path : out.files)
        out.data.push_back(ReadFile(path));
    // One more run decodes them all, one after another.
    std::vector<std::string> decode = {"convert"};
    decode.insert(decode.end(), out.files.begin(), out.files.end());
    decode.insert(decode.end(), {"-depth", "8", "rgba:-"});
    // The output is the raw pixels of all files, one after another without separators. It is cut
    // apart by the known size of each level, width * height * 4 bytes.
    const std::string all = svtest::RunTool(decode).out;
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < levels; ++k) {
        const std::size_t bytes = std::size_t(std::max(1u, w >> k)) * std::max(1u, h >> k) * 4;
        // substr throws if the start lies behind the end. With the limit, too little output gives
        // short or empty strings, and the comparison of the pixels fails instead.
        out.rgba.push_back(all.substr(std::min(at, all.size()), bytes));
        at += bytes;
    }
    return out;
}

// The header of the first file with the level count and its flags set, then the bodies of
// the given files in order.
std::vector<unsigned char> Assemble(const std::vector<std::vector<unsigned char>>& files,
                                    std::uint32_t levels, std::uint32_t caps2) {
    // The first file must be level 0, as its header supplies the size and pixel format of the
    // whole. `levels` is the count per face, so for a cube map `files` holds six times as many
    // entries, face by face.
    std::vector<unsigned char> out(files[0].begin(), files[0].begin() + 128);
    SetHeaderWord(out, 4, HeaderWord(out, 4) | 0x20000); // mip-map count is valid
    SetHeaderWord(out, 24, levels);
    SetHeaderWord(out, 104, HeaderWord(out, 104) | 0x400008); // complex, mip-mapped
    // 0 makes a plain texture, 0xFE00 a cube map with all six faces.
    SetHeaderWord(out, 108, caps2);
    for (const auto& f : files)
        out.insert(out.end(), f.begin() + 128, f.end());
    return out;
}

} // namespace

// Every level of files whose sides are not powers of two, against ImageMagick's decode of the
// same blocks: levels lie where the standard layout puts them (max(1, side >> k) per side,
// whole blocks, rounded up) and partly covered blocks give the pixels that exist.
TEST(DDSFile, EveryLevelOfNonPowerOfTwoFilesMatchesImageMagick) {
    svtest::TempDir dir;
    const std::string opaque = dir.sub("opaque.png");
    // The DXT1 cases use an opaque source, so the differing decode of transparent texels plays no
    // part. The translucent one below is for the formats with a full alpha channel.
    ASSERT_EQ(
        svtest::RunTool({"convert", "-size", "1280x720", "plasma:", "-seed", "4", opaque}).exitCode,
        0);
    const std::string translucent = dir.sub("translucent.png");
    ASSERT_EQ(svtest::RunTool({"convert", "-size", "90x90", "plasma:", "-seed", "5", "(", "-size",
                               "90x90", "gradient:white-gray20", ")", "-alpha", "off", "-compose",
                               "CopyOpacity", "-composite", translucent})
                  .exitCode,
              0);
    struct Case {
        std::string name;
        std::string source;
        // The levels run down to 1 x 1: 90, 45, 22, 11, 5, 2, 1 are seven and 5, 2, 1 are three.
        std::uint32_t width, height, levels;
        std::string compression;
        IImage::Format format;
        int tolerance;
    };
    const Case cases[] = {
        // Level 2 is 80 x 45 pixels, 20 x 12 blocks; levels 5 to 8 are 10 x 5 down to 1 x 1.
        {"wide", opaque, 320, 180, 9, "dxt1", IImage::DXT1, 8},
        {"odd", opaque, 90, 90, 7, "dxt1", IImage::DXT1, 8},
        {"five", opaque, 5, 5, 3, "dxt1", IImage::DXT1, 8},
        {"alpha", translucent, 90, 90, 7, "dxt5", IImage::DXT5, 8},
        {"plain", translucent, 90, 90, 7, "none", IImage::BGRA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MagickLevels levels =
            WriteMagickLevels(dir, c.source, c.name, c.width, c.height, c.levels, c.compression);
        const std::string path = dir.sub(c.name + ".dds");
        // The blocks come straight from ImageMagick and only the header is changed, so both sides
        // decode the same data, and a difference points to the position or the decoding of a
        // level.
        WriteFile(path, Assemble(levels.data, c.levels, 0));
        const auto image = DDSFileUtil::LoadTexture(Wide(path));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->format(), c.format);
        ASSERT_EQ(image->mipLevels(), c.levels);
        // The levels as the loader counts them must fill the file exactly. If it rounded one
        // level's blocks differently, the totals would differ.
        EXPECT_EQ(ReadFile(path).size(), 128 + image->sizeInBytes());
        for (std::uint32_t k = 0; k < c.levels; ++k) {
            SCOPED_TRACE(testing::Message() << "level " << k);
            EXPECT_LE(MaxDifference(LevelRgba(image, k), levels.rgba[k]), c.tolerance);
        }
    }
}

// A DXT cube map reads as its first face with all of that face's levels, the 2 x 2 and 1 x 1
// levels (one block each) included.
TEST(DDSFile, EveryLevelOfTheFirstFaceOfADxtCubeMatchesImageMagick) {
    svtest::TempDir dir;
    std::vector<std::vector<unsigned char>> faces;
    MagickLevels first;
    // Each face has its own pair of colours, so data taken from another face would not match the
    // first one.
    const char* colours[] = {"red-yellow",  "blue-white", "green-black",
                             "orange-navy", "gray-pink",  "cyan-brown"};
    for (int f = 0; f < 6; ++f) {
        const std::string source = dir.sub("face" + std::to_string(f) + ".png");
        ASSERT_EQ(svtest::RunTool(
                      {"convert", "-size", "64x64", std::string("gradient:") + colours[f], source})
                      .exitCode,
                  0);
        MagickLevels levels =
            WriteMagickLevels(dir, source, "face" + std::to_string(f), 64, 64, 7, "dxt1");
        faces.insert(faces.end(), levels.data.begin(), levels.data.end());
        // Only the decode of face 0 is kept, since that is the face the loader returns.
        if (f == 0)
            first = levels;
    }
    const std::string path = dir.sub("cube.dds");
    WriteFile(path, Assemble(faces, 7, 0xFE00));
    // ImageMagick finds all six faces behind their levels.
    const auto id = svtest::RunTool({"identify", "-format", "%w %h\n", path});
    EXPECT_EQ(id.out, "64 64\n64 64\n64 64\n64 64\n64 64\n64 64\n");
    EXPECT_TRUE(DDSFileUtil::IsCubeMap(Wide(path)));
    const auto image = DDSFileUtil::LoadTexture(Wide(path));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->mipLevels(), 7u);
    // 64 x 64 is 16 * 16 blocks of 8 bytes, 2048. The sum covers one face only, so the data of the
    // other five must not be counted.
    EXPECT_EQ(image->sizeInBytes(), 2048u + 512u + 128u + 32u + 8u + 8u + 8u);
    for (std::uint32_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(testing::Message() << "level " << k);
        EXPECT_LE(MaxDifference(LevelRgba(image, k), first.rgba[k]), 8);
    }
}

// What we write of a side that is not a multiple of 4 is whole blocks, which ImageMagick reads.
TEST(DDSFile, CompressedImagesOfOddSidesAreWrittenAsWholeBlocks) {
    svtest::TempDir dir;
    for (const auto& size : {std::pair<std::uint32_t, std::uint32_t>{5, 5}, {10, 3}, {2, 2}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        const auto image = ImageUtil::CompressImage(Pattern(size.first, size.second), IImage::DXT1);
        ASSERT_TRUE(image);
        // Rounds each side up to whole blocks: 5 x 5 gives 2 * 2 = 4 blocks, 10 x 3 gives 3 * 1 =
        // 3, and 2 x 2 gives 1.
        const std::uint64_t blocks = ((size.first + 3) / 4) * ((size.second + 3) / 4);
        EXPECT_EQ(image->sizeInBytes(), 8 * blocks);
        const std::string path = dir.sub("odd.dds");
        DDSFileUtil::SaveTexture(image, Wide(path));
        const auto file = ReadFile(path);
        EXPECT_EQ(file.size(), 128 + 8 * blocks);
        EXPECT_EQ(HeaderWord(file, 16), 8 * blocks); // linear size
        const auto id = svtest::RunTool({"identify", "-format", "%w %h", path});
        // The header keeps the true size in pixels, not the size rounded up to blocks.
        EXPECT_EQ(id.out, std::to_string(size.first) + " " + std::to_string(size.second));
        // Opaque-only comparison, as DXT1 transparency decodes differently there.
        std::string ours = LevelRgba(image, 0);
        const std::string theirs = svtest::MagickRgba(path);
        // Must hold before the loop below, which reads both strings at the same index.
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i + 3 < ours.size(); i += 4)
            if (ours[i + 3] == 0)
                for (int k = 0; k < 3; ++k)
                    ours[i + k] = theirs[i + k];
        EXPECT_LE(MaxDifference(ours, theirs), 8);
    }
}

} // namespace dds_file_util_test
