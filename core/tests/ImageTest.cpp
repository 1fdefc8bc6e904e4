/*
 * Pins the arithmetic of image storage: bits per pixel, total size, row pitch and the address of a
 * line within a mip level. The early tests ask the static functions of IImage, which need no
 * image; later ones build an Image and compare lineData offsets with sums worked out by hand. The
 * two views must agree, since a level starts where the sizes of the levels before it end. Surplus
 * levels are treated differently: SizeInBytes ignores them, while the Image constructor throws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "svcore/images/Image.h"

namespace image_test {

using orv::IImage;
using orv::Image;

namespace {

// The first four fields are the input and the last two the expected results. The pitch is that of
// level 0, so it does not depend on levels.
struct SizeCase {
    IImage::Format format;
    std::uint32_t width, height, levels;
    std::uint64_t size;
    std::uint32_t pitch;
};

} // namespace

TEST(Image, FormatProperties) {
    EXPECT_EQ(IImage::BitsPerPixel(IImage::RGBA), 32u);
    EXPECT_EQ(IImage::BitsPerPixel(IImage::BGRA), 32u);
    EXPECT_EQ(IImage::BitsPerPixel(IImage::FLOAT32), 32u);
    EXPECT_EQ(IImage::BitsPerPixel(IImage::DXT1), 4u);
    EXPECT_EQ(IImage::BitsPerPixel(IImage::DXT5), 8u);
    EXPECT_EQ(IImage::BitsPerPixel(IImage::UNDEFINED), 0u);
    // A value outside the enumerators gives 0, just as UNDEFINED does.
    EXPECT_EQ(IImage::BitsPerPixel(IImage::Format(42)), 0u);
    for (auto f : {IImage::RGBA, IImage::BGRA, IImage::FLOAT32, IImage::UNDEFINED})
        EXPECT_FALSE(IImage::IsCompressed(f));
    EXPECT_TRUE(IImage::IsCompressed(IImage::DXT1));
    EXPECT_TRUE(IImage::IsCompressed(IImage::DXT5));
}

TEST(Image, SizeAndPitchTable) {
    // The 256 x 256 DXT1 row worked out: 64 x 64 blocks of 8 bytes give a pitch of 512, and seven
    // levels hold 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461 blocks, or 43688 bytes.
    const SizeCase cases[] = {
        {IImage::RGBA, 256, 256, 9, 349524, 1024},
        {IImage::BGRA, 256, 256, 1, 262144, 1024},
        {IImage::FLOAT32, 256, 256, 9, 349524, 1024},
        {IImage::DXT1, 256, 256, 7, 43688, 512},
        {IImage::DXT5, 256, 256, 7, 87376, 1024},
        {IImage::RGBA, 256, 256, 0, 0, 1024},
        {IImage::UNDEFINED, 256, 256, 3, 0, 0},
        // Partly covered blocks are whole blocks: a 2 x 2 DXT1 level is one block, a 10 pixels
        // wide DXT5 line three.
        {IImage::DXT1, 2, 2, 1, 8, 8},
        {IImage::DXT5, 10, 8, 1, 96, 48},
        {IImage::DXT1, 5, 5, 1, 32, 16},
        {IImage::DXT1, 1, 1, 1, 8, 8},
        {IImage::RGBA, 100, 60, 1, 24000, 400},
        {IImage::DXT5, 16, 16, 3, 256 + 64 + 16, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x"
                                        << c.height << " levels " << c.levels);
        EXPECT_EQ(IImage::SizeInBytes(c.width, c.height, c.format, c.levels), c.size);
        EXPECT_EQ(IImage::RowPitch(c.width, c.height, c.format), c.pitch);
    }
}

TEST(Image, SizesDoNotWrapAt32Bits) {
    // 65536 x 65536 RGBA is 16 GiB: a 32-bit size would wrap to 0.
    EXPECT_EQ(IImage::SizeInBytes(65536, 65536, IImage::RGBA, 1), std::uint64_t(1) << 34);
    // 2^30 x 2^30 blocks of 8 bytes.
    EXPECT_EQ(IImage::SizeInBytes(0xFFFFFFFFu, 0xFFFFFFFFu, IImage::DXT1, 1), std::uint64_t(1)
                                                                                  << 63);
    // Nearly 2^64 pixels of 4 bytes need about 2^66 bytes, more than 64 bits can count, so the
    // result stops at the largest value instead of wrapping.
    EXPECT_EQ(IImage::SizeInBytes(0xFFFFFFFFu, 0xFFFFFFFFu, IImage::RGBA, 3), ~std::uint64_t(0));
    // Levels past the 1 x 1 level add nothing, however many are asked for.
    EXPECT_EQ(IImage::SizeInBytes(4, 4, IImage::RGBA, 0xFFFFFFFFu), 64u + 16u + 4u);
    // The 4 x 4, 2 x 2 and 1 x 1 levels take one whole block of 8 bytes apiece.
    EXPECT_EQ(IImage::SizeInBytes(4, 4, IImage::DXT1, 0xFFFFFFFFu), 8u + 8u + 8u);
}

TEST(Image, LevelLayout) {
    Image bgra(64, 64, IImage::BGRA, 2);
    const unsigned char* base = bgra.lineData(0, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % 16, 0u);
    EXPECT_EQ(bgra.lineData(3, 1), base + 16384 + 3 * 128);
    EXPECT_EQ(bgra.sizeInBytes(), 16384u + 4096u);
    const Image& constRef = bgra;
    EXPECT_EQ(constRef.lineData(3, 1), bgra.lineData(3, 1));

    Image dxt5(16, 16, IImage::DXT5, 1);
    EXPECT_EQ(dxt5.lineData(1, 0), dxt5.lineData(0, 0) + 64);
    EXPECT_EQ(dxt5.rowPitch(), 64u);
    EXPECT_TRUE(dxt5.isCompressed());
    EXPECT_EQ(dxt5.bitsPerPixel(), 8u);

    Image dxt1(256, 256, IImage::DXT1, 7);
    const unsigned char* d = dxt1.lineData(0, 0);
    const std::uint64_t starts[] = {0, 32768, 40960, 43008, 43520, 43648, 43680};
    for (std::uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(dxt1.lineData(0, k), d + starts[k]) << "level " << k;
        EXPECT_EQ(dxt1.lineData(1, k), d + starts[k] + (512u >> k)) << "level " << k;
    }
}

// Sides that do not halve evenly: every level is max(1, side >> k) per side, and compressed
// levels are whole blocks, as in DDS files.
TEST(Image, LevelsOfSidesThatAreNotPowersOfTwo) {
    struct Level {
        std::uint32_t level;
        std::uint64_t start;
        std::uint64_t pitch;
    };
    // 1280 x 720 DXT1: 320 x 180, 160 x 90, 80 x 45, 40 x 23 blocks, then 20 x 12 (80 x 45
    // pixels) ... down to one block for 2 x 1 and 1 x 1.
    Image dxt1(1280, 720, IImage::DXT1, 11);
    const unsigned char* d = dxt1.lineData(0, 0);
    // Blocks must be counted from the pixel sides of the level itself. Level 3 is 90 pixels high
    // and takes 23 rows of blocks, where halving the 45 rows of level 2 would give 22 and shift
    // the levels after it.
    for (const Level& l : {Level{1, 460800, 1280}, Level{2, 576000, 640}, Level{3, 604800, 320},
                           Level{4, 612160, 160}, Level{9, 614744, 8}, Level{10, 614752, 8}}) {
        EXPECT_EQ(dxt1.lineData(0, l.level), d + l.start) << "level " << l.level;
        EXPECT_EQ(dxt1.lineData(1, l.level), d + l.start + l.pitch) << "level " << l.level;
    }
    EXPECT_EQ(dxt1.sizeInBytes(), 614760u);

    // 90 x 90 BGRA: 90, 45, 22, 11, 5, 2, 1 pixels a side.
    Image bgra(90, 90, IImage::BGRA, 7);
    const unsigned char* b = bgra.lineData(0, 0);
    EXPECT_EQ(bgra.lineData(1, 1), b + 32400 + 180);
    EXPECT_EQ(bgra.lineData(1, 2), b + 32400 + 8100 + 88);
    EXPECT_EQ(bgra.lineData(0, 6), b + 32400 + 8100 + 1936 + 484 + 100 + 16);
    EXPECT_EQ(bgra.sizeInBytes(), 32400u + 8100u + 1936u + 484u + 100u + 16u + 4u);

    // 64 x 16 RGBA with seven levels: 64 x 16 ... 4 x 1, 2 x 1, 1 x 1.
    EXPECT_EQ(IImage::SizeInBytes(64, 16, IImage::RGBA, 7),
              4096u + 1024u + 256u + 64u + 16u + 8u + 4u);
}

TEST(Image, LevelCountBeyondTheSizeIsRefused) {
    // The longer side sets the limit: 64 halves down to 1 in seven levels, so an eighth is
    // refused.
    EXPECT_THROW(Image(64, 16, IImage::RGBA, 8), std::invalid_argument);
    EXPECT_NO_THROW(Image(64, 16, IImage::RGBA, 7));
    EXPECT_THROW(Image(1, 1, IImage::RGBA, 2), std::invalid_argument);
    EXPECT_THROW(Image(4, 4, IImage::DXT1, 40), std::invalid_argument);
    EXPECT_EQ(IImage::MaxMipLevels(256, 64), 9u);
    EXPECT_EQ(IImage::MaxMipLevels(0, 0), 1u);
    EXPECT_EQ(IImage::MaxMipLevels(1, 1), 1u);
    EXPECT_EQ(IImage::MaxMipLevels(100, 60), 7u);
}

} // namespace image_test
