/*
 * Turns the exceptions of Image's constructor into a logged error and an empty pointer, so callers
 * test the result instead of catching.
 */
#include "ImageAllocation.h"

#include <new>
#include <stdexcept>

#include "svcore/images/Image.h"
#include "svcore/runtime/Log.h"

namespace orv {

std::shared_ptr<IImage> AllocateImage(std::uint32_t width, std::uint32_t height,
                                      IImage::Format format, std::uint32_t mipLevels) {
    try {
        // Image also throws bad_alloc, before it allocates, for a size beyond the range of
        // ptrdiff_t.
        return std::make_shared<Image>(width, height, format, mipLevels);
    } catch (const std::bad_alloc&) {
        ORV_LOG_ERROR(L"Out of memory creating an image of " << width << L"x" << height
                                                             << L" pixels");
    } catch (const std::invalid_argument&) {
        ORV_LOG_ERROR(L"Image of " << width << L"x" << height << L" pixels cannot have "
                                   << mipLevels << L" mip levels");
    }
    return nullptr;
}

} // namespace orv
