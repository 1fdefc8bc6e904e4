/*
 * Turns 32-bit images into DXT blocks and back, one at a time or as a whole array. The
 * single-image calls check the formats, allocate a one-level result and leave the pixel work to
 * the dxt functions; null or unsuitable input gives a null result. The array calls run them in
 * parallel and write each result over its source slot.
 */
#include "DxtCodec.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"

namespace orv {

ImageUtil::ImagePtr ImageUtil::CompressImage(const ConstImagePtr& image, IImage::Format target) {
    if (!image)
        return nullptr;
    if ((image->format() != IImage::RGBA && image->format() != IImage::BGRA) ||
        !IImage::IsCompressed(target)) {
        ORV_LOG_WARN(L"Block compression needs an RGBA or BGRA image and a DXT1 or DXT5 target");
        return nullptr;
    }
    ImagePtr result = CreateImage(image->width(), image->height(), target, 1);
    if (!result)
        return nullptr;
    dxt::CompressPixels(*image, 0, image->width(), image->height(), target, result->lineData(0, 0),
                        result->rowPitch());
    return result;
}

ImageUtil::ImagePtr ImageUtil::DecompressImage(const ConstImagePtr& image, IImage::Format target) {
    if (!image)
        return nullptr;
    if (!image->isCompressed() || (target != IImage::RGBA && target != IImage::BGRA)) {
        ORV_LOG_WARN(L"Block decompression needs a DXT1 or DXT5 image and an RGBA or BGRA target");
        return nullptr;
    }
    ImagePtr result = CreateImage(image->width(), image->height(), target, 1);
    if (!result)
        return nullptr;
    dxt::DecompressPixels(*image, *result);
    return result;
}

// An iteration reads and writes only its own slot, so the threads need no lock. A slot whose image
// cannot be converted ends up null, and its old pointer is gone.
void ImageUtil::CompressImages(const IDataArray<ConstImagePtr>& images, IImage::Format target) {
    const long long count = images.size();
#pragma omp parallel for schedule(dynamic, 1)
    for (long long i = 0; i < count; ++i)
        images[std::uint32_t(i)] = CompressImage(images[std::uint32_t(i)], target);
}

void ImageUtil::DecompressImages(const IDataArray<ConstImagePtr>& images, IImage::Format target) {
    const long long count = images.size();
#pragma omp parallel for schedule(dynamic, 1)
    for (long long i = 0; i < count; ++i)
        images[std::uint32_t(i)] = DecompressImage(images[std::uint32_t(i)], target);
}

} // namespace orv
