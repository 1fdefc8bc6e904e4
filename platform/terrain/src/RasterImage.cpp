/*
 * Allocates zeroed pixels, four bytes per cell, and leaves them empty when memory runs out.
 */
#include "terrain/RasterImage.h"

#include <new>

namespace orv {

RasterImage::RasterImage(std::uint32_t width, std::uint32_t height, Format format)
    : m_width(width), m_height(height), m_format(format) {
    try {
        // Widening first keeps the product out of 32-bit arithmetic.
        m_pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        m_pixels.clear();
    }
}

} // namespace orv
