/*
 * Translates colours and images between Qt's types and the packed integers, Color4B and IImage
 * used elsewhere. The colour functions come in opposite pairs, and an invalid QColor is written as
 * zero. The image functions work pixel by pixel on four-byte pixels and put the channels in order
 * explicitly.
 */
#include "svframework/Utils/ColorConversion.h"

#include "svcore/images/ImageUtil.h"
#include "svcore/text/wexception.h"

namespace orv {

void ColorConversion::ARGB2QColor(unsigned argb, QColor& color) {
    // Alpha sits in the top byte: 0x80FF4000 gives alpha 128, red 255, green 64 and blue 0.
    color.setAlpha((argb >> 24) & 0xFF);
    color.setRed((argb >> 16) & 0xFF);
    color.setGreen((argb >> 8) & 0xFF);
    color.setBlue(argb & 0xFF);
}

unsigned ColorConversion::QColor2ARGB(const QColor& color) {
    // Zero is also the value of transparent black, so an invalid colour does not survive a round
    // trip: ARGB2QColor turns 0 into a valid, fully transparent colour.
    if (!color.isValid())
        return 0;
    return (unsigned(color.alpha()) << 24) | (unsigned(color.red()) << 16) |
           (unsigned(color.green()) << 8) | unsigned(color.blue());
}

void ColorConversion::RGBA2QColor(unsigned rgba, QColor& color) {
    // Here alpha sits in the lowest byte, so the same number means another colour than in
    // ARGB2QColor: 0xFF400080 is red 255, green 64, blue 0, alpha 128.
    color.setRed((rgba >> 24) & 0xFF);
    color.setGreen((rgba >> 16) & 0xFF);
    color.setBlue((rgba >> 8) & 0xFF);
    color.setAlpha(rgba & 0xFF);
}

unsigned ColorConversion::QColor2RGBA(const QColor& color) {
    if (!color.isValid())
        return 0;
    return (unsigned(color.red()) << 24) | (unsigned(color.green()) << 16) |
           (unsigned(color.blue()) << 8) | unsigned(color.alpha());
}

void ColorConversion::QColor2Color4B(const QColor& color, Color4B& out) {
    if (!color.isValid()) {
        out = Color4B(0, 0, 0, 0);
        return;
    }
    out = Color4B(
        static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
        static_cast<unsigned char>(color.blue()), static_cast<unsigned char>(color.alpha()));
}

void ColorConversion::Color4B2QColor(const Color4B& in, QColor& color) {
    // All four zeros stand for "no colour", matching QColor2Color4B. A valid transparent black
    // therefore comes back invalid, while opaque black (0, 0, 0, 255) is kept.
    if (in.r() == 0 && in.g() == 0 && in.b() == 0 && in.a() == 0) {
        color = QColor();
        return;
    }
    color = QColor(in.r(), in.g(), in.b(), in.a());
}

QImage ColorConversion::ConvertToQImage(const std::shared_ptr<const IImage>& image) {
    // A null image is reported with the same exception as a wrong format.
    if (!image || (image->format() != IImage::RGBA && image->format() != IImage::BGRA))
        throw wexception(L"IImage format not supported");
    const bool bgra = image->format() == IImage::BGRA;
    const int width = static_cast<int>(image->width());
    const int height = static_cast<int>(image->height());
    QImage out(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = image->lineData(static_cast<std::uint32_t>(y), 0);
        for (int x = 0; x < width; ++x, p += 4) {
            // Only red and blue trade places between the two formats. The bytes 10 20 30 FF
            // (hexadecimal) become 0xFF102030 from RGBA and 0xFF302010 from BGRA.
            const unsigned r = bgra ? p[2] : p[0];
            const unsigned b = bgra ? p[0] : p[2];
            out.setPixel(x, y, (unsigned(p[3]) << 24) | (r << 16) | (unsigned(p[1]) << 8) | b);
        }
    }
    return out;
}

std::shared_ptr<IImage> ColorConversion::ConvertToOrvImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    std::shared_ptr<IImage> out =
        ImageUtil::CreateImage(static_cast<std::uint32_t>(image.width()),
                               static_cast<std::uint32_t>(image.height()), IImage::RGBA, 1);
    if (!out)
        return nullptr;
    // The new image declares RGBA, so its bytes go in that order; writing QRgb words as they
    // lie in memory would store blue where red belongs.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        unsigned char* p = out->lineData(static_cast<std::uint32_t>(y), 0);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<unsigned char>(qRed(in[x]));
            p[1] = static_cast<unsigned char>(qGreen(in[x]));
            p[2] = static_cast<unsigned char>(qBlue(in[x]));
            p[3] = static_cast<unsigned char>(qAlpha(in[x]));
        }
    }
    return out;
}

} // namespace orv
