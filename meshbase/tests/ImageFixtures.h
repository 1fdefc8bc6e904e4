/*
 * Fills an image row by row with one colour, given as r, g, b, a whatever the channel order of the
 * format, and can pass an RGBA one straight on to the DDS writer.
 */
#pragma once

// Images for the texture tests: filled with one colour and written as DDS files by the
// program's own writer.

#include <cstdint>
#include <memory>
#include <string>

#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"

namespace meshtest {

inline std::shared_ptr<orv::IImage> FilledImage(std::uint32_t w, std::uint32_t h,
                                                orv::IImage::Format format, unsigned char r,
                                                unsigned char g, unsigned char b,
                                                unsigned char a = 255) {
    auto image = orv::ImageUtil::CreateImage(w, h, format, 1);
    const bool bgra = format == orv::IImage::BGRA;
    for (std::uint32_t y = 0; y < h; ++y) {
        // The pointer moves 4 bytes per pixel, so the format must have four one-byte channels;
        // each row start is asked for anew, so no row pitch is assumed.
        unsigned char* p = image->lineData(y, 0);
        for (std::uint32_t x = 0; x < w; ++x, p += 4) {
            p[0] = bgra ? b : r;
            p[1] = g;
            p[2] = bgra ? r : b;
            p[3] = a;
        }
    }
    return image;
}

inline void WriteDds(const std::string& path, std::uint32_t w, std::uint32_t h, unsigned char r,
                     unsigned char g, unsigned char b, unsigned char a = 255) {
    // Each char is widened on its own, so paths should be plain ASCII.
    orv::DDSFileUtil::SaveTexture(FilledImage(w, h, orv::IImage::RGBA, r, g, b, a),
                                  std::wstring(path.begin(), path.end()));
}

} // namespace meshtest
