#pragma once

// Test helpers for images: running ImageMagick, and building small images pixel by pixel.

#include <cstdint>
#include <string>
#include <vector>

#include "svcore/images/ImageUtil.h"
#include "svtest/Process.h"

namespace svtest {

// Runs an image tool found on PATH (no shell), collecting stdout; its chatter on stderr is
// dropped.
inline ProcessResult RunTool(const std::vector<std::string>& args) {
    return RunProcess(args, ProcessOptions().QuietStderr());
}

// Raw RGBA bytes of an image file as ImageMagick decodes it (8 bits per channel).
inline std::string MagickRgba(const std::string& path) {
    return RunTool({"convert", path, "-depth", "8", "rgba:-"}).out;
}

// A one-level image filled by fn(x, y, pixel bytes).
template <class Fn>
orv::ImageUtil::ImagePtr MakeImage(std::uint32_t w, std::uint32_t h, orv::IImage::Format format,
                                   Fn fn) {
    auto image = orv::ImageUtil::CreateImage(w, h, format, 1);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            fn(x, y, image->lineData(y, 0) + 4 * x);
    return image;
}

inline const std::uint8_t* PixelAt(const orv::IImage& image, std::uint32_t x, std::uint32_t y,
                                   std::uint32_t level = 0) {
    return image.lineData(y, level) + 4 * x;
}

// Level 0 of a 32-bit image as tightly packed RGBA bytes.
inline std::string RgbaBytes(const orv::IImage& image) {
    std::string out;
    const bool bgra = image.format() == orv::IImage::BGRA;
    for (std::uint32_t y = 0; y < image.height(); ++y)
        for (std::uint32_t x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = PixelAt(image, x, y);
            out.push_back(char(p[bgra ? 2 : 0]));
            out.push_back(char(p[1]));
            out.push_back(char(p[bgra ? 0 : 2]));
            out.push_back(char(p[3]));
        }
    return out;
}

} // namespace svtest
