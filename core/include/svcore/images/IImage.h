#pragma once

#include <cstdint>

#include "svcore/SvCoreExport.h"

namespace orv {

// A raster in memory: width, height, pixel format and a chain of mip levels stored one after
// another in one block, in the layout DDS files use: level k is max(1, side >> k) pixels per
// side, and a block-compressed level is whole 4 x 4 blocks, rounded up (a 5 x 5 DXT1 level is
// 2 x 2 blocks; a 2 x 2 or 1 x 1 level one block). A line is one row of pixels, or one row of
// blocks. Sizes are 64-bit so that no header value can wrap them.
class SVCORE_EXPORT IImage {
public:
    enum Format : std::int32_t {
        RGBA = 0,
        BGRA = 1,
        DXT1 = 2,
        DXT5 = 3,
        FLOAT32 = 4,
        UNDEFINED = 5,
    };

    IImage() = default;
    IImage(const IImage&) {}
    IImage& operator=(const IImage&) { return *this; }
    virtual ~IImage();

    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual Format format() const = 0;
    virtual std::uint32_t mipLevels() const = 0;
    virtual unsigned char* lineData(std::uint32_t line, std::uint32_t level) = 0;
    virtual const unsigned char* lineData(std::uint32_t line, std::uint32_t level) const;
    virtual std::uint64_t sizeInBytes() const;
    virtual std::uint32_t bitsPerPixel() const;
    virtual std::uint32_t rowPitch() const;
    virtual bool isCompressed() const;

    static std::uint32_t BitsPerPixel(Format format);
    // Bytes of one line of level 0 (one row of pixels, or one row of 4x4 blocks, a partly
    // covered block included).
    static std::uint32_t RowPitch(std::uint32_t width, std::uint32_t height, Format format);
    static bool IsCompressed(Format format);
    // Bytes of the first `levels` levels (levels past the 1 x 1 level add nothing).
    static std::uint64_t SizeInBytes(std::uint32_t width, std::uint32_t height, Format format,
                                     std::uint32_t levels);
    // Largest level count an image of this size can carry: log2 of the longer side, plus 1.
    static std::uint32_t MaxMipLevels(std::uint32_t width, std::uint32_t height);
};

} // namespace orv
