/*
 * Checks the DXT1 and DXT5 code of ImageUtil on single 4 x 4 blocks and on whole images. Encode
 * turns 16 pixels into raw block bytes, which the tests take apart with Word or bit shifts, and
 * Decode turns such bytes back into pixels. The squish library serves as an independent second
 * codec. Later tests cover channel order, refused input, sides that are not multiples of four, and
 * the batch calls, which must match the single-image ones.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <squish.h>

#include "ImageTestTools.h"
#include "svcore/images/ImageUtil.h"

namespace dxt_test {

using orv::IImage;
using orv::ImageUtil;
using Pixel = std::array<std::uint8_t, 4>;

namespace {

// Pixels are numbered row by row, so number i sits at x = i % 4, y = i / 4. Decode and the index
// bits of a block use the same order.
ImageUtil::ImagePtr BlockImage(const std::array<Pixel, 16>& pixels) {
    return svtest::MakeImage(4, 4, IImage::RGBA,
                             [&](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                                 std::memcpy(p, pixels[y * 4 + x].data(), 4);
                             });
}

// A DXT5 block holds alpha in bytes 0 to 7 and colour in bytes 8 to 15; DXT1 has the colour half
// alone. The bytes are copied because b points into out, which goes away on return.
std::vector<std::uint8_t> Encode(const std::array<Pixel, 16>& pixels, IImage::Format format) {
    auto out = ImageUtil::CompressImage(BlockImage(pixels), format);
    const std::uint8_t* b = out->lineData(0, 0);
    return std::vector<std::uint8_t>(b, b + (format == IImage::DXT1 ? 8 : 16));
}

// Reads low byte first, whatever the host order. In a colour block, offset 0 gives color0 in the
// low half and color1 in the high half, and offset 4 gives the 2-bit indices. For DXT5 add 8 to
// both.
std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::array<Pixel, 16> Filled(Pixel p) {
    std::array<Pixel, 16> pixels;
    pixels.fill(p);
    return pixels;
}

// Decodes one block with our decoder into 16 RGBA pixels.
std::array<Pixel, 16> Decode(const std::uint8_t* block, IImage::Format format) {
    auto image = ImageUtil::CreateImage(4, 4, format, 1);
    std::memcpy(image->lineData(0, 0), block, format == IImage::DXT1 ? 8 : 16);
    auto rgba = ImageUtil::DecompressImage(image, IImage::RGBA);
    std::array<Pixel, 16> out;
    for (int i = 0; i < 16; ++i)
        std::memcpy(out[i].data(), svtest::PixelAt(*rgba, i % 4, i / 4), 4);
    return out;
}

// Deterministic pseudo-random blocks: smooth gradients, noise and alpha mixes.
std::vector<std::array<Pixel, 16>> SampleBlocks() {
    std::vector<std::array<Pixel, 16>> blocks;
    // The fixed seed makes a failure repeatable. Bits 16 to 23 are taken because the low bits of
    // such a generator repeat after short cycles.
    std::uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return std::uint8_t(seed >> 16);
    };
    for (int b = 0; b < 300; ++b) {
        std::array<Pixel, 16> block;
        const Pixel c0{next(), next(), next(), next()}, c1{next(), next(), next(), next()};
        for (int i = 0; i < 16; ++i) {
            for (int ch = 0; ch < 4; ++ch) {
                if (b % 3 == 0) // noise
                    block[i][ch] = next();
                else // gradient between two colours
                    block[i][ch] = std::uint8_t((c0[ch] * (15 - i) + c1[ch] * i) / 15);
            }
            if (b % 5 == 1)
                block[i][3] = 255;
            // Comes after the opaque case and wins when both apply, as for b = 16: pixels 0, 3, 6,
            // 9, 12 and 15 become transparent, the rest opaque.
            if (b % 7 == 2)
                block[i][3] = (i % 3 == 0) ? 0 : 255;
        }
        blocks.push_back(block);
    }
    return blocks;
}

// Gives the largest gap in a single channel, not a sum. With alpha false, channel 3 is left out.
int MaxDifference(const std::array<Pixel, 16>& a, const std::array<Pixel, 16>& b, bool alpha) {
    int worst = 0;
    for (int i = 0; i < 16; ++i)
        for (int ch = 0; ch < (alpha ? 4 : 3); ++ch)
            worst = std::max(worst, std::abs(int(a[i][ch]) - int(b[i][ch])));
    return worst;
}

} // namespace

// The fields are 200 >> 3 = 25, 100 >> 2 = 25 and 50 >> 3 = 6, packed as 25 << 11 | 25 << 5 | 6 =
// 0xCB26. Index 0 gives color0 in either mode.
TEST(Dxt, OneOpaqueColourUsesThreeColourModeWithEqualEndpoints) {
    auto b = Encode(Filled({200, 100, 50, 255}), IImage::DXT1);
    EXPECT_EQ(Word(b, 0), 0xCB26u | 0xCB26u << 16);
    EXPECT_EQ(Word(b, 4), 0u);
    auto decoded = Decode(b.data(), IImage::DXT1);
    // 200 quantises to 200 (field 25, odd: low bits filled), 100 to field 25 -> 103, 48 -> 48.
    EXPECT_EQ(decoded[0], (Pixel{207, 103, 48, 255}));
}

TEST(Dxt, AllTransparentBlockGetsIndexThreeEverywhere) {
    auto b = Encode(Filled({10, 20, 30, 0}), IImage::DXT1);
    // 10, 20 and 30 reduce to fields 1, 5 and 3, so packed is 0x08A3. Equal endpoints select
    // three-colour mode, where index 3 is transparent black.
    const std::uint32_t packed = (8u << 8) | (20u << 3) | (24u >> 3);
    EXPECT_EQ(Word(b, 0), packed | packed << 16);
    EXPECT_EQ(Word(b, 4), 0xFFFFFFFFu);
    for (const auto& p : Decode(b.data(), IImage::DXT1))
        EXPECT_EQ(p, (Pixel{0, 0, 0, 0}));
}

TEST(Dxt, FourColourIndicesFollowTheRuleNotNearest) {
    auto pixels = Filled({255, 255, 255, 255});
    pixels[1] = {0, 0, 0, 255};
    pixels[2] = {128, 128, 128, 255};
    auto b = Encode(pixels, IImage::DXT1);
    // color0 above color1 selects four-colour mode. Pixel k has its index at bit 2k, so black and
    // grey give 1 << 2 | 2 << 4 = 0x24; index 2 is two thirds white, 170.
    EXPECT_EQ(Word(b, 0), 0x0000FFFFu);
    EXPECT_EQ(Word(b, 4), 0x24u); // white 0, black 1, grey 2
}

TEST(Dxt, SemiTransparentPixelSelectsModePerFormat) {
    auto pixels = Filled({255, 255, 255, 255});
    pixels[1] = {0, 0, 0, 255};
    pixels[5] = {255, 255, 255, 127};
    auto dxt1 = Encode(pixels, IImage::DXT1);
    // Three-colour mode: color0 is the smaller packed value; the pale pixel is transparent.
    EXPECT_EQ(Word(dxt1, 0), 0xFFFF0000u);
    // Alpha 127 counts as transparent in DXT1. Pixel 5 has bits 10 and 11, and with the endpoints
    // swapped black is index 0 and white index 1.
    EXPECT_EQ((Word(dxt1, 4) >> 10) & 3, 3u);
    EXPECT_EQ((Word(dxt1, 4) >> 2) & 3, 0u);
    EXPECT_EQ(Word(dxt1, 4) & 3, 1u);
    // DXT5 keeps alpha in its own half, so the colours need no transparent index.
    auto dxt5 = Encode(pixels, IImage::DXT5);
    EXPECT_EQ(Word(dxt5, 8), 0x0000FFFFu); // four-colour: color0 > color1
}

TEST(Dxt, AlphaBlockOfOnlyExtremes) {
    auto pixels = Filled({1, 2, 3, 0});
    for (int i = 0; i < 16; i += 2)
        pixels[i][3] = 255;
    auto b = Encode(pixels, IImage::DXT5);
    // alpha0 not above alpha1 selects the mode in which codes 6 and 7 are fixed at 0 and 255. Here
    // the extremes are the endpoints themselves, so codes 0 and 1 are enough.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 255);
    // Bytes 2 to 7 form one 48-bit number, low byte first, with 3 bits per pixel.
    std::uint64_t field = 0;
    for (int k = 0; k < 6; ++k)
        field |= std::uint64_t(b[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((field >> (3 * i)) & 7, i % 2 == 0 ? 1u : 0u) << "pixel " << i;
    auto decoded = Decode(b.data(), IImage::DXT5);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(decoded[i][3], i % 2 == 0 ? 255 : 0);
}

TEST(Dxt, AlphaBlockOfOneValueAndZero) {
    auto pixels = Filled({0, 0, 0, 128});
    pixels[3][3] = 0;
    auto b = Encode(pixels, IImage::DXT5);
    // Zero does not become an endpoint: both are 128, and pixel 3 takes the fixed code 6, placed
    // at bit 3 * 3 = 9.
    EXPECT_EQ(b[0], 128);
    EXPECT_EQ(b[1], 128);
    auto decoded = Decode(b.data(), IImage::DXT5);
    EXPECT_EQ(decoded[0][3], 128);
    EXPECT_EQ(decoded[3][3], 0);
    std::uint64_t field = 0;
    for (int k = 0; k < 6; ++k)
        field |= std::uint64_t(b[2 + k]) << (8 * k);
    EXPECT_EQ(field, std::uint64_t(6) << 9);

    auto flat = Encode(Filled({0, 0, 0, 77}), IImage::DXT5);
    EXPECT_EQ(std::vector<std::uint8_t>(flat.begin(), flat.begin() + 8),
              (std::vector<std::uint8_t>{77, 77, 0, 0, 0, 0, 0, 0}));
}

TEST(Dxt, EightAlphaMode) {
    auto pixels = Filled({0, 0, 0, 200});
    pixels[1][3] = 50;
    pixels[2][3] = 100;
    auto b = Encode(pixels, IImage::DXT5);
    // alpha0 above alpha1 selects eight interpolated levels. Pixel 1 has code 1 at bit 3 and pixel
    // 2 code 6 at bit 6: 8 + 384 = 0x188. Code 6 decodes to (2 * 200 + 5 * 50) / 7 = 92,
    // truncated.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 8),
              (std::vector<std::uint8_t>{200, 50, 0x88, 0x01, 0, 0, 0, 0}));
    auto decoded = Decode(b.data(), IImage::DXT5);
    EXPECT_EQ(decoded[0][3], 200);
    EXPECT_EQ(decoded[1][3], 50);
    EXPECT_EQ(decoded[2][3], 92);
}

TEST(Dxt, DecoderExpandsOddFieldsAndHandlesThreeColourBlocks) {
    // color0 is below color1, so this is three-colour mode: 0xE4 is binary 11 10 01 00, and index
    // 2 is the middle, 255 / 2 = 127.
    const std::uint8_t whiteBlack[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0, 0, 0}; // 0,1,2,3
    auto d = Decode(whiteBlack, IImage::DXT1);
    EXPECT_EQ(d[0], (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(d[1], (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(d[2], (Pixel{127, 127, 127, 255}));
    EXPECT_EQ(d[3], (Pixel{0, 0, 0, 0}));

    // An odd field gets its low bits set, an even one gets zeros: 17 becomes 17 * 8 + 7 = 143,
    // green 1 becomes 1 * 4 + 3 = 7, and 16 becomes 128.
    const std::uint32_t c0 = (17u << 11) | (1u << 5) | 16u;
    const std::uint8_t odd[8] = {std::uint8_t(c0), std::uint8_t(c0 >> 8), 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Decode(odd, IImage::DXT1)[0], (Pixel{143, 7, 128, 255}));
    const std::uint32_t c1 = (31u << 11) | (16u);
    const std::uint8_t full[8] = {std::uint8_t(c1), std::uint8_t(c1 >> 8), 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Decode(full, IImage::DXT1)[0], (Pixel{255, 0, 128, 255}));
}

TEST(Dxt, RoundTripKeepsSizeAndChannelOrder) {
    auto rgba =
        svtest::MakeImage(8, 8, IImage::RGBA, [](std::uint32_t, std::uint32_t, std::uint8_t* p) {
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        });
    for (auto format : {IImage::DXT1, IImage::DXT5}) {
        auto packed = ImageUtil::CompressImage(rgba, format);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->width(), 8u);
        EXPECT_EQ(packed->height(), 8u);
        EXPECT_EQ(packed->mipLevels(), 1u);
        EXPECT_EQ(packed->format(), format);
        auto back = ImageUtil::DecompressImage(packed, IImage::BGRA);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->format(), IImage::BGRA);
        EXPECT_EQ(back->mipLevels(), 1u);
        const std::uint8_t* p = svtest::PixelAt(*back, 7, 7);
        EXPECT_EQ(p[0], 0);   // blue
        EXPECT_EQ(p[2], 255); // red
        EXPECT_EQ(p[3], 255);
    }
    // Reading a BGRA source takes red from byte 2.
    auto bgra = ImageUtil::SwizzleRBChannels(rgba);
    // Both sources show the same red, so the blocks must be equal. Ignoring the source order would
    // store blue, 0x001F instead of 0xF800.
    auto a = ImageUtil::CompressImage(rgba, IImage::DXT1);
    auto b = ImageUtil::CompressImage(bgra, IImage::DXT1);
    EXPECT_EQ(0, std::memcmp(a->lineData(0, 0), b->lineData(0, 0), a->sizeInBytes()));
}

// Refusal is an empty pointer, which callers have to test. It covers a source that is not
// compressed, a target that is not DXT, and a FLOAT32 source.
TEST(Dxt, WrongFormatsAndEmptyPointersAreRefused) {
    EXPECT_FALSE(ImageUtil::CompressImage(nullptr, IImage::DXT1));
    EXPECT_FALSE(ImageUtil::DecompressImage(nullptr, IImage::RGBA));
    auto rgba = ImageUtil::CreateImage(4, 4, IImage::RGBA, 1);
    EXPECT_FALSE(ImageUtil::DecompressImage(rgba, IImage::RGBA));
    EXPECT_FALSE(ImageUtil::CompressImage(rgba, IImage::BGRA));
    EXPECT_FALSE(
        ImageUtil::CompressImage(ImageUtil::CreateImage(4, 4, IImage::FLOAT32, 1), IImage::DXT5));
}

TEST(Dxt, SidesThatAreNotMultiplesOfFourStayInsideTheImages) {
    for (std::uint32_t side : {1u, 2u, 3u, 6u, 7u}) {
        auto rgba = svtest::MakeImage(
            side, side + 1, IImage::RGBA, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                p[0] = std::uint8_t(x * 30), p[1] = std::uint8_t(y * 30), p[2] = 90, p[3] = 255;
            });
        for (auto format : {IImage::DXT1, IImage::DXT5}) {
            auto packed = ImageUtil::CompressImage(rgba, format);
            ASSERT_TRUE(packed);
            // Block counts round up: 7 x 8 pixels give 10 / 4 = 2 by 11 / 4 = 2 blocks, so 32
            // bytes in DXT1 and 64 in DXT5.
            EXPECT_EQ(packed->sizeInBytes(),
                      ((side + 3) / 4) * ((side + 4) / 4) * (format == IImage::DXT1 ? 8u : 16u));
            auto back = ImageUtil::DecompressImage(packed, IImage::RGBA);
            ASSERT_TRUE(back);
            // Partly covered blocks give the pixels that exist.
            const std::uint8_t* corner = svtest::PixelAt(*back, side - 1, side);
            EXPECT_EQ(corner[3], 255);
            // The limit is wide because red varies with x and green with y, while the colours of
            // one block lie on a line between two endpoints.
            EXPECT_NEAR(corner[0], (side - 1) * 30, 48);
            EXPECT_NEAR(corner[1], side * 30, 48);
        }
    }
}

// A block that reaches past the edge repeats the last column and row: a 5 x 5 image whose last
// row and column are one colour has three blocks of that colour alone, which decode to it
// exactly (R 200, G 100, B 50 quantise to 5:6:5 fields 25, 25, 6, which expand to 207, 103, 48).
TEST(Dxt, PartialBlocksArePaddedFromTheEdgePixels) {
    auto rgba = svtest::MakeImage(
        5, 5, IImage::RGBA, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
            // Of the 2 x 2 blocks, the first holds the blue interior and the other three take in
            // edge pixels alone. Padding them with zeros would bring in a second colour.
            const bool edge = x == 4 || y == 4;
            p[0] = edge ? 200 : 0, p[1] = edge ? 100 : 0, p[2] = edge ? 50 : 255, p[3] = 255;
        });
    for (auto format : {IImage::DXT1, IImage::DXT5}) {
        auto back =
            ImageUtil::DecompressImage(ImageUtil::CompressImage(rgba, format), IImage::RGBA);
        ASSERT_TRUE(back);
        for (std::uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(Pixel(*reinterpret_cast<const Pixel*>(svtest::PixelAt(*back, 4, i))),
                      (Pixel{207, 103, 48, 255}))
                << "column 4, row " << i;
            EXPECT_EQ(Pixel(*reinterpret_cast<const Pixel*>(svtest::PixelAt(*back, i, 4))),
                      (Pixel{207, 103, 48, 255}))
                << "row 4, column " << i;
        }
    }
}

TEST(Dxt, OurBlocksDecodeWithSquishAndTheirsWithOurs) {
    for (const auto& block : SampleBlocks()) {
        for (auto format : {IImage::DXT1, IImage::DXT5}) {
            const int flags = format == IImage::DXT1 ? squish::kDxt1 : squish::kDxt5;
            const bool alpha = format == IImage::DXT5;
            // Ours -> both decoders.
            auto ours = Encode(block, format);
            auto oursDecoded = Decode(ours.data(), format);
            std::array<Pixel, 16> theirsDecoded;
            squish::Decompress(theirsDecoded[0].data(), ours.data(), flags);
            // Equality would be too strict: squish repeats the top bits when it expands a field,
            // so 16 becomes 132 there and 128 here.
            ASSERT_LE(MaxDifference(oursDecoded, theirsDecoded, alpha), 8);
            if (!alpha) {
                for (int i = 0; i < 16; ++i)
                    ASSERT_EQ(oursDecoded[i][3], theirsDecoded[i][3]);
            }
            // Squish -> both decoders.
            std::uint8_t theirs[16];
            // The quick range fit is enough, as the two decoders are compared with each other and
            // not with the source pixels.
            squish::Compress(block[0].data(), theirs, flags | squish::kColourRangeFit);
            std::array<Pixel, 16> a;
            squish::Decompress(a[0].data(), theirs, flags);
            auto b = Decode(theirs, format);
            ASSERT_LE(MaxDifference(a, b, alpha), 8);
        }
    }
}

TEST(Dxt, ParallelFormsMatchOneByOne) {
    std::vector<ImageUtil::ConstImagePtr> images;
    // Nine different widths, 16 to 48, make a result in the wrong slot show up. The null added
    // after them must stay null.
    for (std::uint32_t i = 0; i < 9; ++i)
        images.push_back(svtest::MakeImage(
            16 + 4 * i, 8, IImage::RGBA, [i](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
                p[0] = std::uint8_t(x * 9 + i), p[1] = std::uint8_t(y * 17),
                p[2] = std::uint8_t(x ^ y), p[3] = std::uint8_t(x * 40);
            }));
    images.push_back(nullptr);
    // The batch call replaces the entries of images in place, so the sources are kept for the
    // one-by-one comparison.
    const auto originals = images;
    ImageUtil::CompressImages(orv::IDataArray<ImageUtil::ConstImagePtr>(images), IImage::DXT5);
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto expected = ImageUtil::CompressImage(originals[i], IImage::DXT5);
        if (!expected) {
            EXPECT_FALSE(images[i]);
            continue;
        }
        ASSERT_TRUE(images[i]);
        ASSERT_EQ(images[i]->format(), IImage::DXT5);
        EXPECT_EQ(0, std::memcmp(images[i]->lineData(0, 0), expected->lineData(0, 0),
                                 expected->sizeInBytes()));
    }
    const auto packed = images;
    ImageUtil::DecompressImages(orv::IDataArray<ImageUtil::ConstImagePtr>(images), IImage::BGRA);
    for (std::size_t i = 0; i + 1 < images.size(); ++i) {
        auto expected = ImageUtil::DecompressImage(packed[i], IImage::BGRA);
        ASSERT_TRUE(images[i]);
        EXPECT_EQ(svtest::RgbaBytes(*images[i]), svtest::RgbaBytes(*expected));
    }
}

} // namespace dxt_test
