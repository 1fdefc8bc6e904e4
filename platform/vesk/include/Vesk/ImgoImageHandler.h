#pragma once
// The stock image handler: PNG, JPEG, BMP, TGA, TIFF and the other formats of
// the installed Qt image readers, and uncompressed DDS files through the
// installed DDS codec (Sys::DdsCodec).

#include <string>
#include <vector>

#include "Vesk/Device.h"

namespace Vesk {
namespace Devices {

class VESK_EXPORT ImgoImageHandler : public IImageHandler {
public:
    // The flag is accepted for the callers' sake (they pass true).
    explicit ImgoImageHandler(bool = true) {}
    bool Load(const std::wstring& path, uint32_t format, unsigned* width, unsigned* height,
              std::vector<uint8_t>* pixels) override;
    // The file type follows the extension; ".dds" writes a DDS file.
    bool Save(const std::wstring& path, unsigned width, unsigned height, uint32_t format,
              const void* data, unsigned pitch) override;
    bool GetImageSize(const std::wstring& path, unsigned* width, unsigned* height) override;
    uint32_t FileFormat(const std::wstring& path) override;
    bool Resize(const void* data, uint32_t format, unsigned width, unsigned height,
                unsigned newWidth, unsigned newHeight, std::vector<uint8_t>* out) override;
};

} // namespace Devices
} // namespace Vesk
