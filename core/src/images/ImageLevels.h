#pragma once

#include <algorithm>
#include <cstdint>

#include "svcore/IImage.h"

namespace orv {

// The pixels of one level of a 32-bit image that lie inside that level's bytes. Levels that
// do not halve both sides exactly (a 64 x 16 image with seven levels) would need more bytes
// than the layout gives them; their excess rows and columns are left out rather than
// written into the next level or past the block.
struct PixelLevel {
    std::uint32_t width = 0; // pixels per row
    std::uint32_t rows = 0;  // rows that fit
    std::uint32_t pitch = 0; // bytes from one row to the next
};

inline PixelLevel LevelOf(const IImage& image, std::uint32_t level) {
    PixelLevel out;
    if (level >= image.mipLevels() || level >= 32)
        return out;
    const std::uint32_t w = std::max<std::uint32_t>(1, image.width() >> level);
    const std::uint32_t h = std::max<std::uint32_t>(1, image.height() >> level);
    out.pitch = image.rowPitch() >> level;
    const std::uint64_t bytes =
        IImage::SizeInBytes(image.width(), image.height(), image.format(), level + 1) -
        IImage::SizeInBytes(image.width(), image.height(), image.format(), level);
    if (image.width() == 0 || image.height() == 0 || out.pitch < 4)
        return out;
    out.width = std::min<std::uint32_t>(w, out.pitch / 4);
    const std::uint64_t rowBytes = std::uint64_t(out.width) * 4;
    out.rows = bytes < rowBytes
                   ? 0
                   : std::uint32_t(std::min<std::uint64_t>(h, (bytes - rowBytes) / out.pitch + 1));
    return out;
}

} // namespace orv
