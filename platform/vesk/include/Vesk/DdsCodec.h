#pragma once
// DDS files. The layer reads and writes them through the codec the
// application installs (Sys::DdsCodec); it has no DDS code of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "Vesk/Formats.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

// A texture as a DDS file holds it: level i is max(1, side >> i) per side,
// block-compressed levels whole 4x4 blocks rounded up (FormatInfo); data
// holds every level of the first face, then of the next.
struct VESK_EXPORT DdsImage {
    unsigned width = 0, height = 0, levels = 1;
    unsigned faces = 1; // 6 for a cube map
    uint32_t format = eFormatUnknown;
    std::vector<uint8_t> data;
    // Bytes data must hold for the description.
    std::size_t ExpectedBytes() const;
};

class VESK_EXPORT IDdsCodec {
public:
    virtual ~IDdsCodec();
    // False with a reason for a file that cannot be read or that holds
    // nothing the layer takes (RGBA8, BGRA8, DXT1, DXT5).
    virtual bool Read(const std::wstring& path, DdsImage* image, std::wstring* error) = 0;
    virtual bool Write(const std::wstring& path, const DdsImage& image, std::wstring* error) = 0;
};

} // namespace Devices
} // namespace Vesk
