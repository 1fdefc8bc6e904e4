#pragma once

#include <QImage>

namespace orv {

class VeskView;

// One frame of a view rendered by its graphics context at a size of its own and read back,
// kept apart from the dialogs that save it: the graphics context's headers name a sky
// enumeration as the core model's headers do, so no source may see both.
class ViewCapture {
public:
    enum class Result { Captured, NoContext, NoMemory, NoImage, Internal };

    // The frame made opaque, as a QImage.
    static Result Capture(VeskView* view, int width, int height, QImage& image);
    // The size of the view's device; false without a graphics context.
    static bool DeviceSize(VeskView* view, int& width, int& height);
};

} // namespace orv
