/*
 * Derives the sizes of an image from its width, height, format and level count. The member
 * functions forward to the static ones, which also work without an image; Image uses them to check
 * and size its memory before it allocates.
 */
#include "svcore/images/IImage.h"

#include <algorithm>

#include "ImageLevels.h"

namespace orv {

IImage::~IImage() = default;

const unsigned char* IImage::lineData(std::uint32_t line, std::uint32_t level) const {
    // The cast selects the non-const overload; without it the call would pick this one again and
    // recurse without end.
    return const_cast<IImage*>(this)->lineData(line, level);
}

std::uint64_t IImage::sizeInBytes() const {
    return SizeInBytes(width(), height(), format(), mipLevels());
}

std::uint32_t IImage::bitsPerPixel() const {
    return BitsPerPixel(format());
}

std::uint32_t IImage::rowPitch() const {
    return RowPitch(width(), height(), format());
}

bool IImage::isCompressed() const {
    return IsCompressed(format());
}

// DXT1 spends 8 bytes on 16 pixels, which is 4 bits each, and DXT5 spends 16 bytes. Unlisted
// formats give 0.
std::uint32_t IImage::BitsPerPixel(Format format) {
    switch (format) {
    case DXT1:
        return 4;
    case DXT5:
        return 8;
    case RGBA:
    case BGRA:
    case FLOAT32:
        return 32;
    default:
        return 0;
    }
}

std::uint32_t IImage::RowPitch(std::uint32_t width, std::uint32_t height, Format format) {
    // Level 0 of an image of any height has the same lines.
    return std::uint32_t(ShapeOf(width, height == 0 ? 1 : height, format, 0).pitch);
}

bool IImage::IsCompressed(Format format) {
    return format == DXT1 || format == DXT5;
}

// Image::lineData passes a level number as the count, so the sum is also that level's byte offset.
std::uint64_t IImage::SizeInBytes(std::uint32_t width, std::uint32_t height, Format format,
                                  std::uint32_t levels) {
    // Levels past the 1 x 1 level do not exist; the sum saturates instead of wrapping, so no
    // side can make an image look small.
    const std::uint32_t count = std::min(levels, MaxMipLevels(width, height));
    std::uint64_t sum = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint64_t bytes = ShapeOf(width, height, format, k).bytes;
        sum = bytes > ~std::uint64_t(0) - sum ? ~std::uint64_t(0) : sum + bytes;
    }
    return sum;
}

// Halves the longer side, rounding down: 5 x 3 goes 5, 2, 1 and has 3 levels. An empty size still
// gives 1.
std::uint32_t IImage::MaxMipLevels(std::uint32_t width, std::uint32_t height) {
    std::uint32_t side = width > height ? width : height;
    std::uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace orv
