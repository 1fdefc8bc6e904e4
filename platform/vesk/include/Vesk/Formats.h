#pragma once
// Numeric codes of the graphics system that callers pass through unchanged.

#include <cstddef>
#include <cstdint>

#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

enum EFormat : uint32_t {
    eFormatUnknown = 0,
    eFormatDXT1 = 6,
    eFormatDXT5 = 13,
    eFormatR32F = 38,
    eFormatRGBA8 = 46,
    eFormatBGRA8 = 52,
    eFormatShadowMap = 66, // 32-bit float depth, sampled with comparison
    eFormatD24S8 = 70,     // depth-stencil targets
};

enum ETextureType : uint32_t { eTexture2D = 2, eTextureCube = 3 };

// Clear flags.
enum EClearFlags : uint32_t { eClearColor = 1, eClearDepth = 2, eClearStencil = 4 };

// Sampler filters and address modes.
enum EFilter : uint32_t { eFilterPoint = 0, eFilterLinear = 0x15, eFilterAnisotropic = 0x55 };
enum EAddress : uint32_t {
    eAddressWrap = 1,
    eAddressMirror = 2,
    eAddressClamp = 3,
    eAddressBorder = 4,
    eAddressMirrorOnce = 5
};

// Mapping modes.
enum EMapMode : uint32_t { eMapRead = 1, eMapWrite = 2, eMapReadWrite = 3 };

struct VESK_EXPORT FormatInfo {
    static bool IsCompressed(uint32_t format);
    static bool IsDepth(uint32_t format);
    static bool IsKnown(uint32_t format);
    // Bytes of one pixel (uncompressed) or of one 4x4 block (compressed).
    static unsigned ElementBytes(uint32_t format);
    static std::size_t RowPitch(uint32_t format, unsigned width);
    static unsigned RowCount(uint32_t format, unsigned height);
    static std::size_t LevelBytes(uint32_t format, unsigned width, unsigned height);
};

} // namespace Devices
} // namespace Vesk
