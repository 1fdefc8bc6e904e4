#include "svcore/images/Image.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "ImageLevels.h"
#include "svcore/runtime/MemLog.h"

namespace orv {

Image::Image(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t mipLevels)
    : m_width(width), m_height(height), m_mipLevels(mipLevels), m_format(format) {
    // Level addressing shifts by the level number; more levels than halvings of the longer
    // side would shift past the width of the numbers.
    if (mipLevels > MaxMipLevels(width, height))
        throw std::invalid_argument("mip level count exceeds the image size");
    const std::uint64_t size = SizeInBytes(width, height, format, mipLevels);
    // aligned_alloc wants a multiple of the alignment and at least one block.
    const std::uint64_t allocSize = size == 0 ? 16 : (size + 15) & ~std::uint64_t(15);
    if (allocSize > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::bad_alloc();
    m_pixels = static_cast<unsigned char*>(std::aligned_alloc(16, std::size_t(allocSize)));
    if (!m_pixels)
        throw std::bad_alloc();
    MemLog::Alloc(m_pixels, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(size));
}

Image::~Image() {
    MemLog::Dealloc(m_pixels);
    std::free(m_pixels);
}

unsigned char* Image::lineData(std::uint32_t line, std::uint32_t level) {
    const std::uint64_t pitch = ShapeOf(m_width, m_height, m_format, level).pitch;
    return m_pixels + SizeInBytes(m_width, m_height, m_format, level) + line * pitch;
}

const unsigned char* Image::lineData(std::uint32_t line, std::uint32_t level) const {
    return const_cast<Image*>(this)->lineData(line, level);
}

} // namespace orv
