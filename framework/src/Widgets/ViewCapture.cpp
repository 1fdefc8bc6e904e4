/*
 * Renders a single frame of a view by running a video export that lasts for one frame. The export
 * hands its colour target to a sink, which reads the pixels back into an image in memory, and that
 * image is then made opaque and converted for Qt. The result code tells at which of these stages a
 * capture ended.
 */
#include "Widgets/ViewCapture.h"

#include <exception>
#include <memory>

#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/VeskView.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {

namespace {

// Keeps the one frame the graphics context renders for the capture.
class SaveFrame : public ICaptureFrame {
public:
    // A failed read back leaves the pointer null, which Capture reports as NoImage once the export
    // has stopped.
    bool sendFrame(Vesk::Devices::ATarget* colorTarget) override {
        m_image = VeskImageUtil::TextureReadBack(colorTarget);
        return m_image != nullptr;
    }
    const std::shared_ptr<IImage>& image() const { return m_image; }

private:
    std::shared_ptr<IImage> m_image;
};

} // namespace

ViewCapture::Result ViewCapture::Capture(VeskView* view, int width, int height, QImage& image) {
    // Emptied first, so that no early return leaves the caller with an older picture.
    image = QImage();
    VeskGraphicsContext* gc = view ? view->GetGC() : nullptr;
    if (!gc)
        return Result::NoContext;
    const auto sink = std::make_shared<SaveFrame>();
    if (!gc->startVideoExport(sink, width, height, 50.0))
        return Result::NoMemory;
    gc->renderNextVideoFrame();
    gc->stopVideoExport();
    if (!sink->image())
        return Result::NoImage;
    try {
        ImageUtil::ClearAlpha(sink->image(), 255);
        // Opaque now, and written so: without an alpha channel in the file.
        image =
            ColorConversion::ConvertToQImage(sink->image()).convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception&) {
        image = QImage();
    }
    return image.isNull() ? Result::Internal : Result::Captured;
}

bool ViewCapture::DeviceSize(VeskView* view, int& width, int& height) {
    VeskGraphicsContext* gc = view ? view->GetGC() : nullptr;
    if (!gc)
        return false;
    width = gc->DeviceWidth();
    height = gc->DeviceHeight();
    return true;
}

} // namespace orv
