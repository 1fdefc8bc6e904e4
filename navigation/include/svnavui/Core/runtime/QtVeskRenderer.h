#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>

#include "svnavui/Core/runtime/VeskRenderer.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Completes the graphics-layer renderer with what needs Qt: device textures from the images of
// a texture id (single images and size chains), the painted text labels as dynamic icons, CPU
// pixel copies for colour hit tests and dynamic icons read back as images. The host derives from
// it and supplies the images, strings, cursors, menus and scene queries.
class SVNAVUI_EXPORT QtVeskRenderer : public VeskRenderer {
public:
    TexturePtr AcquireTexture(TextureID id) override;
    PixelIcon2D* CreateImageData(TextureID id) override;
    DynamicIcon2D* CreateTextLabel(const wchar_t* text, float pixelSize, int width,
                                   int height) override;
    DynamicIcon2D* CreateTooltip(const wchar_t* text) override;
    DynamicIcon2D* CreateTooltipHUD(const wchar_t* text) override;
    DynamicIcon2D* CreateMessageHUD(const wchar_t* text) override;
    DynamicIcon2D* CreatePivotLabel(const wchar_t* text) override;
    DynamicIcon2D* CreateMiniWheelLabel(const wchar_t* text) override;
    DynamicIcon2D* CreateUCSMenuLabel(const wchar_t* text, const wchar_t* badge, bool highlighted,
                                      int width) override;
    using Renderer::CreateMessageHUD;
    using Renderer::CreateMiniWheelLabel;
    using Renderer::CreatePivotLabel;
    using Renderer::CreateTooltip;
    using Renderer::CreateTooltipHUD;

    // The image of a dynamic icon as a pixmap; 0 x 0 for a null icon.
    QPixmap GeneratePixmapFromDynamicIcon(const DynamicIcon2D* icon);

protected:
    explicit QtVeskRenderer(Vesk::Devices::AVirtualDevice* device);

    // The images of a texture id: the full size first, then the smaller sizes of its chain.
    virtual QList<QImage> AcquireImages(TextureID id) = 0;

    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    CreateSimpleTextureFromImage(const QImage& image);
    TexturePtr GenerateTextureFromImage(const QImage& image);
    TexturePtr GenerateTextureFromImages(const QList<QImage>& images);
    TexturePtr GenerateTextureFromPixmap(const QPixmap& pixmap);
    DynamicIcon2D* CreateDynamicIconFromImage(const QImage& image);
    DynamicIcon2D* CreateDynamicIconFromPixmap(const QPixmap& pixmap);
    bool GetPixels(Vesk::Devices::IMappableRaster* raster, uint32_t format, unsigned width,
                   unsigned height, uint8_t* out);
    QImage GenerateImageFromDynamicIcon(const DynamicIcon2D* icon);
};

} // namespace Orbitra
