#pragma once

#include <algorithm>
#include <cstdint>

#include "svcore/images/IImage.h"

namespace orv {

// The shape of one level in the standard mip layout (the one DDS files use): level k is
// max(1, side >> k) pixels per side; a block-compressed level is whole 4 x 4 blocks, rounded
// up, so a 2 x 2 or 1 x 1 level still takes one block. A line is one row of pixels, or one
// row of blocks.
struct LevelShape {
    std::uint32_t width = 0;  // pixels
    std::uint32_t height = 0; // pixels
    std::uint32_t lines = 0;  // rows of pixels, or of blocks
    std::uint64_t pitch = 0;  // bytes from one line to the next
    std::uint64_t bytes = 0;  // bytes of the level, saturated
};

inline std::uint32_t LevelSide(std::uint32_t side, std::uint32_t level) {
    return level >= 32 ? 1 : std::max<std::uint32_t>(1, side >> level);
}

inline LevelShape ShapeOf(std::uint32_t width, std::uint32_t height, IImage::Format format,
                          std::uint32_t level) {
    LevelShape out;
    if (width == 0 || height == 0)
        return out;
    out.width = LevelSide(width, level);
    out.height = LevelSide(height, level);
    std::uint64_t perLine = 0;
    switch (format) {
    case IImage::RGBA:
    case IImage::BGRA:
    case IImage::FLOAT32:
        out.lines = out.height;
        perLine = 4 * std::uint64_t(out.width);
        break;
    case IImage::DXT1:
    case IImage::DXT5:
        out.lines = std::uint32_t((std::uint64_t(out.height) + 3) / 4);
        perLine = ((std::uint64_t(out.width) + 3) / 4) * (format == IImage::DXT1 ? 8 : 16);
        break;
    default:
        return out;
    }
    out.pitch = perLine;
    const unsigned __int128 bytes = (unsigned __int128)perLine * out.lines;
    out.bytes = bytes > ~std::uint64_t(0) ? ~std::uint64_t(0) : std::uint64_t(bytes);
    return out;
}

// The pixels of one level of a 32-bit image.
struct PixelLevel {
    std::uint32_t width = 0; // pixels per row
    std::uint32_t rows = 0;  // rows
    std::uint32_t pitch = 0; // bytes from one row to the next
};

inline PixelLevel LevelOf(const IImage& image, std::uint32_t level) {
    PixelLevel out;
    if (level >= image.mipLevels())
        return out;
    const LevelShape shape = ShapeOf(image.width(), image.height(), image.format(), level);
    out.width = shape.width;
    out.rows = shape.lines;
    out.pitch = std::uint32_t(shape.pitch);
    return out;
}

} // namespace orv
