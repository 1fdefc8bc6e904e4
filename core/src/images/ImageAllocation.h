#pragma once

#include <cstdint>
#include <memory>

#include "svcore/images/IImage.h"

namespace orv {

// A new image with uninitialised pixels; an empty pointer (and an ERROR line) when the level
// count does not fit the size or the memory cannot be had. The one place images are made:
// the file readers (DDS, JPEG, PNG) and the image operations all call it, so that the readers
// need nothing of the operations that call them.
std::shared_ptr<IImage> AllocateImage(std::uint32_t width, std::uint32_t height,
                                      IImage::Format format, std::uint32_t mipLevels);

} // namespace orv
