#pragma once

#include "terrain/TerrainExport.h"

#include <cstdint>
#include <vector>

namespace orv {

// Pixels read from a raster: rows from the top, each `width` cells of 4 bytes, either red,
// green, blue and alpha (`Rgba`) or one native 32-bit float (`Float32`). The format numbers
// are those of the core's images, so that callers can hand them on unchanged.
class TERRAIN_EXPORT RasterImage {
public:
    enum Format : std::int32_t { Rgba = 0, Float32 = 4 };

    // Zero-filled; an image that cannot be had keeps no pixels (`empty`).
    RasterImage(std::uint32_t width, std::uint32_t height, Format format);

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    Format format() const { return m_format; }
    bool empty() const { return m_pixels.empty(); }

    unsigned char* line(std::uint32_t row) { return m_pixels.data() + rowBytes() * row; }
    const unsigned char* line(std::uint32_t row) const {
        return m_pixels.data() + rowBytes() * row;
    }
    float* floatLine(std::uint32_t row) { return reinterpret_cast<float*>(line(row)); }
    const float* floatLine(std::uint32_t row) const {
        return reinterpret_cast<const float*>(line(row));
    }
    std::size_t rowBytes() const { return static_cast<std::size_t>(m_width) * 4; }

private:
    std::uint32_t m_width;
    std::uint32_t m_height;
    Format m_format;
    std::vector<unsigned char> m_pixels;
};

} // namespace orv
