#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/images/IImage.h"

namespace orv {

// DDS files and buffers of 2D textures in DXT1, DXT5, RGBA or BGRA with their mip levels.
class SVCORE_EXPORT DDSFileUtil {
public:
    // Throws orv::wexception when writing fails.
    static void SaveTexture(std::shared_ptr<const IImage> image, const std::wstring& path);
    static void SaveTextureToMemory(std::vector<unsigned char>& output,
                                    std::shared_ptr<const IImage> image);
    // Empty pointer when the file cannot be opened or is not DDS; throws orv::wexception for an
    // unsupported pixel format and for a header the file's data cannot back.
    static std::shared_ptr<IImage> LoadTexture(const std::wstring& path);
    // Throws orv::wexception for bad, short or unsupported data.
    static std::shared_ptr<IImage> LoadTextureFromBuffer(const unsigned char* data,
                                                         std::uint32_t size);
    static bool IsCubeMap(const std::wstring& path);
    static IImage::Format GetFormat(const std::wstring& path);
};

} // namespace orv
