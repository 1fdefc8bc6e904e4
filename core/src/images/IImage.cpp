#include "svcore/IImage.h"

namespace orv {

IImage::~IImage() = default;

const unsigned char* IImage::lineData(std::uint32_t line, std::uint32_t level) const {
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

std::uint32_t IImage::RowPitch(std::uint32_t width, std::uint32_t, Format format) {
    switch (format) {
    case RGBA:
    case BGRA:
    case FLOAT32:
        return 4 * width;
    case DXT1:
        return (width / 4) * 8;
    case DXT5:
        return (width / 4) * 16;
    default:
        return 0;
    }
}

bool IImage::IsCompressed(Format format) {
    return format == DXT1 || format == DXT5;
}

std::uint64_t IImage::SizeInBytes(std::uint32_t width, std::uint32_t height, Format format,
                                  std::uint32_t levels) {
    // Two 32-bit sides times 32 bits per pixel need 69 bits; the sum saturates instead of
    // wrapping, so no side can make a level look small.
    const unsigned __int128 b = (unsigned __int128)width * height * BitsPerPixel(format) / 8;
    unsigned __int128 sum = 0;
    // Past 64 levels every further term is 0.
    for (std::uint32_t k = 0; k < levels && k < 64; ++k)
        sum += b >> (2 * k);
    const unsigned __int128 limit = ~std::uint64_t(0);
    return sum > limit ? ~std::uint64_t(0) : std::uint64_t(sum);
}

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
