/*
 * Classifies texture format codes and derives their memory sizes. Sizes build on ElementBytes, the
 * bytes of one pixel or one 4x4 block: RowPitch and RowCount count in those units and LevelBytes
 * multiplies them. An unlisted code has element size 0, so its byte sizes come out as 0.
 */
#include "Vesk/Formats.h"

#include <algorithm>

namespace Vesk {
namespace Devices {

bool FormatInfo::IsCompressed(uint32_t f) {
    return f == eFormatDXT1 || f == eFormatDXT5;
}
bool FormatInfo::IsDepth(uint32_t f) {
    return f == eFormatShadowMap || f == eFormatD24S8;
}
bool FormatInfo::IsKnown(uint32_t f) {
    switch (f) {
    case eFormatDXT1:
    case eFormatDXT5:
    case eFormatR32F:
    case eFormatRGBA8:
    case eFormatBGRA8:
    case eFormatShadowMap:
    case eFormatD24S8:
        return true;
    default:
        return false;
    }
}

unsigned FormatInfo::ElementBytes(uint32_t f) {
    switch (f) {
    case eFormatDXT1:
        return 8;
    case eFormatDXT5:
        return 16;
    case eFormatR32F:
    case eFormatRGBA8:
    case eFormatBGRA8:
    case eFormatShadowMap:
    case eFormatD24S8:
        return 4;
    default:
        return 0;
    }
}

std::size_t FormatInfo::RowPitch(uint32_t f, unsigned width) {
    // Partial blocks count whole: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, 16 bytes.
    if (IsCompressed(f))
        return std::size_t(std::max(1u, (width + 3) / 4)) * ElementBytes(f);
    return std::size_t(width) * ElementBytes(f);
}

unsigned FormatInfo::RowCount(uint32_t f, unsigned height) {
    return IsCompressed(f) ? std::max(1u, (height + 3) / 4) : height;
}

std::size_t FormatInfo::LevelBytes(uint32_t f, unsigned width, unsigned height) {
    return RowPitch(f, width) * RowCount(f, height);
}

} // namespace Devices
} // namespace Vesk
