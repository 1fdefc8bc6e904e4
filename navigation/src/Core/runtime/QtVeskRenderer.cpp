/*
 * Turns Qt images, pixmaps and label texts into textures and icons of the Vesk layer, and reads
 * icon textures back into Qt images. Loading by id goes through AcquireImages and then to one of
 * two texture builders, for a single image or for a size chain. Labels go from text to a painted
 * pixmap, to an image, to a texture, and end in CreateDynamicIcon of the base class. Pixels are
 * premultiplied along the whole texture path. A step that fails hands null or an empty image up
 * the chain.
 */
#include "svnavui/Core/runtime/QtVeskRenderer.h"

#include <cstring>

#include "Vesk/Formats.h"
#include "svnavui/Core/runtime/LabelPainters.h"

namespace Orbitra {

using namespace Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// Pixels as premultiplied 32-bit words: blue, green, red, alpha in memory.
QImage PremultipliedCopy(const QImage& image) {
    // Colour is scaled by alpha here: half-transparent red (255, 0, 0) with alpha 128 is stored as
    // (128, 0, 0) with alpha 128.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Premultiplied images of a size chain drawn through one sampler with mipmaps.
AutoPtr<ASamplerState> IconSampler() {
    return AutoPtr<ASamplerState>(
        new ASamplerState(eFilterLinear, eAddressClamp, eAddressClamp, eAddressClamp));
}

} // namespace

// The true tells the base class that textures hold premultiplied colour. It has to stay in step
// with PremultipliedCopy, because the base class picks the blend state and scales material colours
// by it.
QtVeskRenderer::QtVeskRenderer(AVirtualDevice* device) : VeskRenderer(device, true) {}

VeskRenderer::TexturePtr QtVeskRenderer::AcquireTexture(TextureID id) {
    const QList<QImage> images = AcquireImages(id);
    if (images.isEmpty())
        return nullptr;
    // A single image goes through the device's texture cache; a chain gets a texture of its own
    // with one level per image.
    if (images.size() == 1)
        return GenerateTextureFromImage(images.front());
    return GenerateTextureFromImages(images);
}

// Uses only the first image of the id and keeps its alpha unmultiplied, unlike the texture path.
// The caller owns the returned icon.
PixelIcon2D* QtVeskRenderer::CreateImageData(TextureID id) {
    const QList<QImage> images = AcquireImages(id);
    if (images.isEmpty())
        return nullptr;
    // 32-bit ARGB keeps blue, green, red, alpha in memory: channel order 1.
    const QImage image = images.front().convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> bytes(size_t(image.width()) * image.height() * 4);
    // Rows are copied one at a time into a tightly packed buffer, so the result does not depend on
    // the row length that QImage uses.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + size_t(y) * image.width() * 4, image.constScanLine(y),
                    size_t(image.width()) * 4);
    return new PixelIcon2D(image.width(), image.height(), bytes.data(), 1);
}

// Gives null without a device or for a null image, so callers need no check of their own before
// calling.
AutoPtr<ASimpleTexture> QtVeskRenderer::CreateSimpleTextureFromImage(const QImage& source) {
    if (!Device() || source.isNull())
        return nullptr;
    QImage image = PremultipliedCopy(source);
    uint32_t format = Device()->DeviceCaps().CompatibleFormat(eFormatRGBA8);
    // The image is in blue, green, red order at this point, which matches only eFormatBGRA8. For
    // another answer red and blue are swapped, and 0, meaning no compatible format, falls back to
    // eFormatRGBA8, which the swapped bytes fit.
    if (format != eFormatBGRA8) {
        image = image.rgbSwapped();
        if (format == 0)
            format = eFormatRGBA8;
    }
    std::vector<uint8_t> bytes(size_t(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.data() + size_t(y) * image.width() * 4, image.constScanLine(y),
                    size_t(image.width()) * 4);
    return Device()->Caches().Textures().Acquire(unsigned(image.width()), unsigned(image.height()),
                                                 1, format, 1, eTexture2D, bytes.data());
}

VeskRenderer::TexturePtr QtVeskRenderer::GenerateTextureFromImage(const QImage& image) {
    AutoPtr<ASimpleTexture> texture = CreateSimpleTextureFromImage(image);
    if (!texture)
        return nullptr;
    return TexturePtr(new TextureInstance(AutoPtr<IBaseRaster>(texture.Get()), IconSampler()));
}

// Builds the texture directly instead of through the cache, since the levels come from separate
// images and are uploaded one by one.
VeskRenderer::TexturePtr QtVeskRenderer::GenerateTextureFromImages(const QList<QImage>& images) {
    if (!Device() || images.isEmpty() || images.front().isNull())
        return nullptr;
    // One texture whose levels are the chain's images: the sampler then takes the level that
    // matches the size an icon is shown at. Images that do not have their level's size are left
    // out, and the chain ends there.
    const unsigned width = unsigned(images.front().width());
    const unsigned height = unsigned(images.front().height());
    std::vector<QImage> levels;
    for (const QImage& image : images) {
        const unsigned level = unsigned(levels.size());
        // Each level halves the size and stops at 1 in either direction: a 64 by 16 chain
        // continues with 32 by 8, 16 by 4, 8 by 2, 4 by 1, 2 by 1 and 1 by 1. The first image
        // always fits level 0, so there is at least one level.
        const unsigned w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        if (image.isNull() || unsigned(image.width()) != w || unsigned(image.height()) != h)
            break;
        levels.push_back(PremultipliedCopy(image));
    }
    uint32_t format = Device()->DeviceCaps().CompatibleFormat(eFormatRGBA8);
    // Decided before the fallback below replaces a format of 0; both cases need red and blue
    // swapped.
    const bool swap = format != eFormatBGRA8;
    if (format == 0)
        format = eFormatRGBA8;
    AutoPtr<ASimpleTexture> texture(
        new ASimpleTexture(width, height, 1, format, unsigned(levels.size()), eTexture2D));
    for (unsigned level = 0; level < levels.size(); ++level) {
        const QImage image = swap ? levels[level].rgbSwapped() : levels[level];
        std::vector<uint8_t> bytes(size_t(image.width()) * image.height() * 4);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(bytes.data() + size_t(y) * image.width() * 4, image.constScanLine(y),
                        size_t(image.width()) * 4);
        // One level that cannot be stored discards the whole texture, so a chain with a hole never
        // reaches the sampler.
        if (!texture->SetLevelData(0, level, bytes.data(), bytes.size()))
            return nullptr;
    }
    return TexturePtr(new TextureInstance(AutoPtr<IBaseRaster>(texture.Get()), IconSampler()));
}

VeskRenderer::TexturePtr QtVeskRenderer::GenerateTextureFromPixmap(const QPixmap& pixmap) {
    if (pixmap.isNull())
        return nullptr;
    return GenerateTextureFromImage(pixmap.toImage());
}

// The icon is created unflipped, because the rows were uploaded in QImage order, top row first.
DynamicIcon2D* QtVeskRenderer::CreateDynamicIconFromImage(const QImage& image) {
    TexturePtr texture = GenerateTextureFromImage(image);
    return texture ? CreateDynamicIcon(texture, false) : nullptr;
}

DynamicIcon2D* QtVeskRenderer::CreateDynamicIconFromPixmap(const QPixmap& pixmap) {
    if (pixmap.isNull())
        return nullptr;
    return CreateDynamicIconFromImage(pixmap.toImage());
}

// Null text is painted as an empty string, here and in the other label methods below.
DynamicIcon2D* QtVeskRenderer::CreateTextLabel(const wchar_t* text, float pixelSize, int width,
                                               int height) {
    return CreateDynamicIconFromPixmap(
        PaintTextLabel(WStringToQString(text ? text : L""), pixelSize, width, height));
}

DynamicIcon2D* QtVeskRenderer::CreateTooltip(const wchar_t* text) {
    return CreateDynamicIconFromPixmap(PaintTooltip(WStringToQString(text ? text : L"")));
}

DynamicIcon2D* QtVeskRenderer::CreateTooltipHUD(const wchar_t* text) {
    return CreateDynamicIconFromPixmap(
        PaintHUD(WStringToQString(text ? text : L""), 14, 128, 24, 256, 0, 4));
}

DynamicIcon2D* QtVeskRenderer::CreateMessageHUD(const wchar_t* text) {
    return CreateDynamicIconFromPixmap(
        PaintHUD(WStringToQString(text ? text : L""), 13, 32, 8, 512, 0, 6));
}

DynamicIcon2D* QtVeskRenderer::CreatePivotLabel(const wchar_t* text) {
    return CreateDynamicIconFromPixmap(PaintPivotLabel(WStringToQString(text ? text : L"")));
}

DynamicIcon2D* QtVeskRenderer::CreateMiniWheelLabel(const wchar_t* text) {
    return CreateDynamicIconFromPixmap(PaintMiniWheelLabel(WStringToQString(text ? text : L"")));
}

DynamicIcon2D* QtVeskRenderer::CreateUCSMenuLabel(const wchar_t* text, const wchar_t* badge,
                                                  bool highlighted, int width) {
    // The painter gets nine tenths of the requested width in integer arithmetic: 200 becomes 180,
    // and 15 becomes 13.
    return CreateDynamicIconFromPixmap(PaintUCSMenuLabel(WStringToQString(text ? text : L""),
                                                         WStringToQString(badge ? badge : L""),
                                                         highlighted, width * 9 / 10));
}

// Copies the raster into out as packed rows of width * 4 bytes, so out must hold width * height *
// 4 bytes. The mapped rows lie pitch bytes apart, which can be more than that. No channels are
// swapped; the caller does that from the format.
bool QtVeskRenderer::GetPixels(IMappableRaster* raster, uint32_t format, unsigned width,
                               unsigned height, uint8_t* out) {
    if (!raster)
        return false;
    void* data = nullptr;
    unsigned pitch = 0;
    if (!raster->Map(eMapRead, &data, &pitch)) {
        // Unmap is called even after a failed Map, so both ways out leave through it.
        raster->Unmap();
        return false;
    }
    // Only the two 4-byte formats are copied. For others out stays untouched and the result is
    // false, but the raster is still unmapped.
    const bool known = format == eFormatRGBA8 || format == eFormatBGRA8;
    if (known)
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(out + size_t(y) * width * 4,
                        static_cast<uint8_t*>(data) + size_t(y) * pitch, size_t(width) * 4);
    raster->Unmap();
    return known;
}

QImage QtVeskRenderer::GenerateImageFromDynamicIcon(const DynamicIcon2D* icon) {
    if (!icon)
        return QImage();
    TextureInstance* texture = LookupDynamicTexture(icon->textureIndex);
    if (!texture || !texture->Raster())
        return QImage();
    // The raster is either a render target, which supplies a mappable raster itself, or a plain
    // texture, of which the full-size level 0 is read. Other kinds give an empty image.
    IBaseRaster* raster = texture->Raster().Get();
    AutoPtr<IMappableRaster> mappable;
    if (auto* target = dynamic_cast<ATarget*>(raster))
        mappable = target->MappableRaster();
    else if (auto* simple = dynamic_cast<ASimpleTexture*>(raster); simple && simple->Levels() > 0)
        mappable = simple->SubRaster(0);
    if (!mappable)
        return QImage();
    // A 32-bit QImage has no padding between rows, which lets GetPixels fill bits() as one packed
    // block.
    QImage image(int(mappable->Width()), int(mappable->Height()),
                 QImage::Format_ARGB32_Premultiplied);
    const uint32_t format = mappable->Format();
    if (!GetPixels(mappable.Get(), format, mappable->Width(), mappable->Height(), image.bits()))
        return QImage();
    // Undoes the red and blue swap of the upload path, since the QImage format expects blue first.
    return format == eFormatRGBA8 ? image.rgbSwapped() : image;
}

QPixmap QtVeskRenderer::GeneratePixmapFromDynamicIcon(const DynamicIcon2D* icon) {
    if (!icon)
        return QPixmap(0, 0);
    return QPixmap::fromImage(GenerateImageFromDynamicIcon(icon));
}

} // namespace Orbitra
