/*
 * Draws a line of text with Qt into an RGBA image and returns the pixels as a one-level 2D
 * texture. Initialize has to succeed first, since a shared atomic flag gates the drawing; ShutDown
 * clears the flag. The device is only checked for null and not kept.
 */
#include "Vesk/Text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <cstring>

#include "Vesk/Device.h"

namespace Vesk {
namespace Text {

using Objects::AutoPtr;
using Objects::ObjModel;

namespace {
std::atomic<bool> g_initialized{false};
} // namespace

bool TextSystem::Initialize(Devices::AVirtualDevice* device) {
    if (!device) {
        ObjModel::Warning(L"text system needs a device");
        return false;
    }
    // Qt needs a QGuiApplication before fonts can be used; a plain QCoreApplication fails this
    // cast.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        ObjModel::Warning(L"text system needs the Qt GUI application object");
        return false;
    }
    g_initialized = true;
    return true;
}

void TextSystem::ShutDown() {
    g_initialized = false;
}

bool TextSystem::IsInitialized() {
    return g_initialized;
}

AutoPtr<Devices::ASimpleTexture> TextSystem::CreateTextTexture(const std::wstring& text,
                                                               float pixelSize,
                                                               const vec4<float>& color,
                                                               int style) {
    if (!g_initialized) {
        ObjModel::Warning(L"text drawn before the text system was initialised");
        return {};
    }
    // Written as a negated test so that a NaN size is refused as well.
    if (text.empty() || !(pixelSize >= 1.0f)) {
        ObjModel::Warning(L"no text to draw, or a font size below one pixel");
        return {};
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setBold(style & Bold);
    font.setItalic(style & Italic);
    font.setUnderline(style & Underline);
    const QString s = QString::fromStdWString(text);
    QFontMetricsF metrics(font);
    // The 2 extra pixels leave one on each side, as the text is drawn from x = 1. An advance of
    // 40.3 gives 41 + 2 = 43.
    const int width = std::max(1, int(std::ceil(metrics.horizontalAdvance(s))) + 2);
    const int height = std::max(1, int(std::ceil(metrics.height())));
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        // Clamped before scaling, as QColor takes 0..255 only: 1.5 becomes 255 and 0.5 becomes
        // 128.
        auto channel = [](float v) {
            return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255));
        };
        painter.setPen(
            QColor(channel(color.x), channel(color.y), channel(color.z), channel(color.w)));
        painter.drawText(QPointF(1, metrics.ascent()), s);
    }
    std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * std::size_t(width) * 4, image.constScanLine(y),
                    std::size_t(width) * 4);
    return AutoPtr<Devices::ASimpleTexture>(
        new Devices::ASimpleTexture(unsigned(width), unsigned(height), 1, Devices::eFormatRGBA8, 1,
                                    Devices::eTexture2D, pixels.data()));
}

} // namespace Text
} // namespace Vesk
