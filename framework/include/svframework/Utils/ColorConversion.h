#pragma once

#include <memory>

#include <QColor>
#include <QImage>

#include "svcore/images/Color4B.h"
#include "svcore/images/IImage.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// Colours and images between the core's types and Qt's. Packed ARGB keeps alpha in the top
// byte, packed RGBA red; an all-zero Color4B and an invalid QColor both mean "no colour".
class SVFRAMEWORK_EXPORT ColorConversion {
public:
    static void ARGB2QColor(unsigned argb, QColor& color);
    static unsigned QColor2ARGB(const QColor& color);
    static void RGBA2QColor(unsigned rgba, QColor& color);
    static unsigned QColor2RGBA(const QColor& color);
    static void QColor2Color4B(const QColor& color, Color4B& out);
    static void Color4B2QColor(const Color4B& in, QColor& color);

    // Uncompressed RGBA or BGRA images only; throws orv::wexception otherwise.
    static QImage ConvertToQImage(const std::shared_ptr<const IImage>& image);
    // An RGBA image (one level) holding the pixels in RGBA byte order; empty for a null
    // QImage.
    static std::shared_ptr<IImage> ConvertToOrvImage(const QImage& image);

private:
    ColorConversion() = delete;
};

} // namespace orv
