#pragma once

#include <cstdint>

#include "svcore/images/IImage.h"

namespace orv {
namespace dxt {

// Pixels of one 4x4 block in pixel order (pixel i at column i % 4, row i / 4), channels
// R, G, B, A.
struct BlockPixels {
    std::uint8_t rgba[16][4];
};

// 8-byte colour block; opaqueOnly treats every pixel as opaque (the colour half of DXT5).
void EncodeColorBlock(const BlockPixels& pixels, bool opaqueOnly, std::uint8_t out[8]);
// 8-byte alpha block of DXT5.
void EncodeAlphaBlock(const BlockPixels& pixels, std::uint8_t out[8]);
// Decodes a colour block into pixels; dxt1 selects the three-colour rule and the DXT1 alpha.
void DecodeColorBlock(const std::uint8_t in[8], bool dxt1, BlockPixels& pixels);
// Decodes an alpha block into the alpha channel of pixels.
void DecodeAlphaBlock(const std::uint8_t in[8], BlockPixels& pixels);

// Compresses width x height pixels of a level of a 32-bit image (red at byte 2 when bgra) into
// the blocks that cover them at dst, block rows dstPitch bytes apart. A block that reaches past
// the right or bottom edge repeats the last column and row.
void CompressPixels(const IImage& src, std::uint32_t level, std::uint32_t width,
                    std::uint32_t height, IImage::Format target, std::uint8_t* dst,
                    std::uint64_t dstPitch);

// Decompresses level 0 of a DXT image into a 32-bit image of the same size; partly covered
// blocks give the pixels that exist.
void DecompressPixels(const IImage& src, IImage& dst);

} // namespace dxt
} // namespace orv
