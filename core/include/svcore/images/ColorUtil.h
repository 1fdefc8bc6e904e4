#pragma once

#include <cstdint>

#include "svcore/SvCoreExport.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

// Colour ramps and blending of byte colours, computed in single precision in RGBA or HSV.
class SVCORE_EXPORT ColorUtil {
public:
    enum EColorPaletteType : std::int32_t {
        RGBInterpolation = 0,
        HSVIncreasingHue = 1,
        HSVDecreasingHue = 2,
    };

    // Delivers up to count colours from `from` to `to`, first to last, stopping as soon as the
    // sink returns false. Channels are truncated, never rounded, on the way back to bytes.
    static void CreateProgressionPalette(IEnumerate<Color4B>& sink, const Color4B& from,
                                         const Color4B& to, unsigned int count,
                                         EColorPaletteType type);
    // Mixes two colours in HSV; a colour of four zero bytes counts as no colour.
    static Color4B HSVBlending(const Color4B& a, const Color4B& b);

    ColorUtil& operator=(const ColorUtil&) { return *this; }

private:
    ColorUtil() = default;
};

} // namespace orv
