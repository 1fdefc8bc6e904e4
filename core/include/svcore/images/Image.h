#pragma once

#include <cstdint>

#include "svcore/SvCoreExport.h"
#include "svcore/images/IImage.h"

namespace orv {

// The image of the system: one 16-byte aligned pixel block holding every level. The pixels
// are not initialised. The constructor throws std::bad_alloc when the block cannot be had and
// std::invalid_argument for a level count the size cannot carry; ImageUtil::CreateImage turns
// both into an empty pointer.
class SVCORE_EXPORT Image : public IImage {
public:
    Image(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t mipLevels);
    ~Image() override;

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    std::uint32_t width() const override { return m_width; }
    std::uint32_t height() const override { return m_height; }
    Format format() const override { return m_format; }
    std::uint32_t mipLevels() const override { return m_mipLevels; }
    unsigned char* lineData(std::uint32_t line, std::uint32_t level) override;
    const unsigned char* lineData(std::uint32_t line, std::uint32_t level) const override;

private:
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_mipLevels;
    Format m_format;
    unsigned char* m_pixels = nullptr;
};

} // namespace orv
