/*
 * Loads, saves, measures and resizes images of four bytes per pixel in RGBA or BGRA order. Each
 * file operation branches on the extension: .dds paths go through ASimpleTexture, others through
 * Qt's reader and writer. Nothing is kept between calls, and failure is reported by a false result
 * or, for the file format query, by the unknown format.
 */
#include "Vesk/ImgoImageHandler.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {

namespace {

bool IsDds(const std::wstring& path) {
    // On a shorter path size() - 4 would wrap round and substr would throw.
    if (path.size() < 4)
        return false;
    std::wstring ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](wchar_t c) { return wchar_t(towlower(c)); });
    return ext == L".dds";
}

QString ToQString(const std::wstring& path) {
    std::wstring p = path;
    // Qt expects forward slashes on every platform, so Windows separators are turned over first.
    std::replace(p.begin(), p.end(), L'\\', L'/');
    return QString::fromStdWString(p);
}

// RGBA8888 stores bytes R, G, B, A; ARGB32 on this little-endian machine
// stores B, G, R, A: the two pixel formats of the device.
QImage::Format QtFormat(uint32_t format) {
    return format == eFormatBGRA8 ? QImage::Format_ARGB32 : QImage::Format_RGBA8888;
}

// Exchanges bytes 0 and 2 of each pixel, so the same call converts in both directions; green and
// alpha stay put. Trailing bytes that do not fill a pixel are left alone.
void SwapRedBlue(std::vector<uint8_t>* px) {
    for (std::size_t i = 0; i + 3 < px->size(); i += 4)
        std::swap((*px)[i], (*px)[i + 2]);
}

} // namespace

// The outputs are written only after the file has been decoded, so a failed load leaves the
// caller's values as they were.
bool ImgoImageHandler::Load(const std::wstring& path, uint32_t format, unsigned* width,
                            unsigned* height, std::vector<uint8_t>* pixels) {
    if (format != eFormatRGBA8 && format != eFormatBGRA8)
        return false;
    if (IsDds(path)) {
        Objects::AutoPtr<ASimpleTexture> t = ASimpleTexture::Load(path);
        if (!t || (t->Format() != eFormatRGBA8 && t->Format() != eFormatBGRA8))
            return false;
        *pixels = t->LevelData(0, 0);
        // The texture keeps the channel order of its own format, so a swap is needed only when the
        // caller asked for the other one.
        if (t->Format() != format)
            SwapRedBlue(pixels);
        *width = t->Width();
        *height = t->Height();
        return true;
    }
    QImageReader reader(ToQString(path));
    QImage img = reader.read();
    if (img.isNull()) {
        Objects::ObjModel::Warning(L"image file could not be read",
                                   path + L": " + reader.errorString().toStdWString());
        return false;
    }
    // After this every pixel takes four bytes whatever the file held, which the row size below
    // depends on.
    img = img.convertToFormat(QtFormat(format));
    *width = unsigned(img.width());
    *height = unsigned(img.height());
    const std::size_t row = std::size_t(img.width()) * 4;
    pixels->resize(row * std::size_t(img.height()));
    // Rows are fetched through constScanLine, so the packed output does not depend on the stride
    // QImage uses.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(pixels->data() + row * std::size_t(y), img.constScanLine(y), row);
    return true;
}

bool ImgoImageHandler::Save(const std::wstring& path, unsigned width, unsigned height,
                            uint32_t format, const void* data, unsigned pitch) {
    if (!data || width == 0 || height == 0 || (format != eFormatRGBA8 && format != eFormatBGRA8))
        return false;
    const unsigned row = width * 4;
    // Zero stands for packed rows; any other pitch must cover at least one full row.
    if (pitch == 0)
        pitch = row;
    if (pitch < row)
        return false;
    if (IsDds(path)) {
        Objects::AutoPtr<ASimpleTexture> t(new ASimpleTexture(width, height, 1, format, 1));
        // Row padding is dropped before the data goes to the texture: with width 10 and pitch 64,
        // the first 40 bytes of every 64 are kept.
        std::vector<uint8_t> packed(std::size_t(row) * height);
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(packed.data() + std::size_t(row) * y,
                        static_cast<const uint8_t*>(data) + std::size_t(pitch) * y, row);
        return t->SetLevelData(0, 0, packed.data(), packed.size()) && t->Save(path);
    }
    // This constructor wraps the caller's memory without copying it, so data must stay valid until
    // the write has finished.
    QImage img(static_cast<const uchar*>(data), int(width), int(height), int(pitch),
               QtFormat(format));
    QImageWriter writer(ToQString(path));
    if (!writer.write(img)) {
        Objects::ObjModel::Warning(L"image file could not be written", path);
        return false;
    }
    return true;
}

bool ImgoImageHandler::GetImageSize(const std::wstring& path, unsigned* width, unsigned* height) {
    if (IsDds(path)) {
        Objects::AutoPtr<ASimpleTexture> t = ASimpleTexture::Load(path);
        if (!t)
            return false;
        *width = t->Width();
        *height = t->Height();
        return true;
    }
    QImageReader reader(ToQString(path));
    // Asks the reader for the size without decoding the pixels here; a format that cannot tell its
    // size gives an invalid QSize and the call fails.
    QSize s = reader.size();
    if (!s.isValid())
        return false;
    *width = unsigned(s.width());
    *height = unsigned(s.height());
    return true;
}

// A .dds file reports the format of its texture. For the rest, a readable file answers RGBA8
// whatever its own pixel layout, because Load converts it anyway.
uint32_t ImgoImageHandler::FileFormat(const std::wstring& path) {
    if (IsDds(path)) {
        Objects::AutoPtr<ASimpleTexture> t = ASimpleTexture::Load(path);
        return t ? t->Format() : uint32_t(eFormatUnknown);
    }
    return QImageReader(ToQString(path)).canRead() ? uint32_t(eFormatRGBA8)
                                                   : uint32_t(eFormatUnknown);
}

bool ImgoImageHandler::Resize(const void* data, uint32_t format, unsigned width, unsigned height,
                              unsigned newWidth, unsigned newHeight, std::vector<uint8_t>* out) {
    if (!data || !width || !height || !newWidth || !newHeight ||
        (format != eFormatRGBA8 && format != eFormatBGRA8))
        return false;
    // There is no pitch parameter: source rows must be packed, width times 4 bytes each.
    QImage src(static_cast<const uchar*>(data), int(width), int(height), int(width * 4),
               QtFormat(format));
    // Ignoring the aspect ratio yields exactly the requested size, which the copy loop relies on.
    // Smooth scaling may return another pixel format, hence the conversion back.
    QImage scaled =
        src.scaled(int(newWidth), int(newHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QtFormat(format));
    const std::size_t row = std::size_t(newWidth) * 4;
    out->resize(row * newHeight);
    for (unsigned y = 0; y < newHeight; ++y)
        std::memcpy(out->data() + row * y, scaled.constScanLine(int(y)), row);
    return true;
}

} // namespace Devices
} // namespace Vesk
