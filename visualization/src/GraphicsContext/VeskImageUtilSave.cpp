// Saving a view's picture reads the graphics context's device, so this part of the image helpers
// sits on the graphics context's floor.
#include "svcore/runtime/Log.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {
namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

// Writes the window target with the given index to a file. Each failure is logged with the path
// and returns false.
bool VeskImageUtil::SaveImage(const std::wstring& path, GraphicsContext* context, int index) {
    // The cast gives null for a null context and for one of another kind, so both end in the
    // warning about a missing device.
    VeskGraphicsContext* vesk = dynamic_cast<VeskGraphicsContext*>(context);
    vd::AVirtualDevice* device = vesk ? vesk->Device() : nullptr;
    if (!device || !device->IsUsable()) {
        ORV_LOG_WARN(L"cannot save image " << path << L": no usable graphics device");
        return false;
    }
    vd::ATarget* target = device->WindowTarget(index);
    if (!target) {
        ORV_LOG_WARN(L"cannot save image " << path << L": no render target " << index);
        return false;
    }
    AutoPtr<vd::IMappableRaster> raster = target->MappableRaster(0);
    if (!raster) {
        ORV_LOG_WARN(L"cannot save image " << path << L": render target cannot be read");
        return false;
    }
    void* data = nullptr;
    unsigned pitch = 0;
    if (!raster->Map(vd::eMapRead, &data, &pitch) || !data) {
        ORV_LOG_WARN(L"cannot save image " << path << L": render target cannot be read");
        return false;
    }
    vd::IImageHandler* handler = vd::Sys::ImageHandler();
    // The pitch goes along because rows of a mapped target may be longer than width times pixel
    // size. A missing handler counts as a failed save.
    const bool saved = handler && handler->Save(path, target->Width(), target->Height(),
                                                target->Format(), data, pitch);
    // The pixels are readable only while the raster is mapped, so it is unmapped after the save,
    // whether that succeeded or not.
    raster->Unmap();
    if (!saved)
        ORV_LOG_WARN(L"failed to save image: " << path);
    return saved;
}

} // namespace orv
