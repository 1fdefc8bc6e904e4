#pragma once
// Text drawn into textures (DejaVu fonts through Qt's painter). Needs the
// process's Qt GUI application object.

#include <string>

#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}

namespace Text {

class VESK_EXPORT TextSystem {
public:
    enum Style { Bold = 1, Italic = 2, Underline = 4 };
    // False (with a warning) without a device or without a Qt GUI application.
    static bool Initialize(Devices::AVirtualDevice* device);
    static void ShutDown();
    static bool IsInitialized();
    // The text in DejaVu Sans, pixelSize pixels high, in colour on
    // transparent pixels: an RGBA texture just large enough, row 0 at the
    // top. Null (with a warning) before Initialize or for an empty text.
    static Objects::AutoPtr<Devices::ASimpleTexture> CreateTextTexture(const std::wstring& text,
                                                                       float pixelSize,
                                                                       const vec4<float>& color,
                                                                       int style = 0);
};

} // namespace Text
} // namespace Vesk
