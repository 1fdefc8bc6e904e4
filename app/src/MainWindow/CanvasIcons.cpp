#include "MainWindow/CanvasIcons.h"

#include "svcore/images/ImageUtil.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

std::shared_ptr<orv::IImage> LoadCanvasIcon(const orv::VeskGraphicsContext* gc,
                                            const std::wstring& relativePath,
                                            orv::IImage::Format format) {
    std::wstring path =
        gc && gc->ResourcePath() ? std::wstring(gc->ResourcePath()) : std::wstring();
    path += relativePath;
    return orv::ImageUtil::Load(path, format);
}
