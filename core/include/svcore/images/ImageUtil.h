#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/images/IImage.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

// Operations on images: loading, creating, resizing, mip chains, format conversion, block
// compression, alpha analysis, filling and halos. Several operations hand back the very
// image they were given when nothing has to change.
class SVCORE_EXPORT ImageUtil {
public:
    typedef std::shared_ptr<IImage> ImagePtr;
    typedef std::shared_ptr<const IImage> ConstImagePtr;

    struct Size {
        Size() = default;
        Size(std::int32_t w, std::int32_t h) : width(w), height(h) {}
        bool operator==(const Size& o) const { return width == o.width && height == o.height; }
        bool operator!=(const Size& o) const { return !(*this == o); }
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    enum AlphaHint : std::int32_t {
        AlphaBlended = 0,
        AlphaOpaque = 1,
        AlphaTransparent = 2,
        AlphaBinary = 3,
        AlphaUndetermined = 4,
    };

    // Replaces the built-in resizing where a caller needs another filter.
    class IImageResizeFilter {
    public:
        virtual ImagePtr ResizeImage(const ConstImagePtr& image, const Size& size,
                                     bool interpolate) = 0;

    protected:
        virtual ~IImageResizeFilter() = default;
    };
    typedef std::shared_ptr<IImageResizeFilter> ResizeFilterPtr;

    // A new image with uninitialised pixels; an empty pointer (and an ERROR line) when the
    // level count does not fit the size or the memory cannot be had.
    static ImagePtr CreateImage(std::uint32_t width, std::uint32_t height, IImage::Format format,
                                std::uint32_t mipLevels);

    // Loads a JPEG, PNG or DDS file; throws orv::wexception on failure.
    static ImagePtr Load(const std::wstring& path, IImage::Format wanted);

    static ImagePtr Resize(const ImagePtr& image, const Size& size, bool interpolate);
    static void CreateMipmapSizes(IEnumerate<Size>& sink, const Size& base, bool stopAtFirstMin,
                                  bool compressed);
    static void CreateMipmapSequence(std::vector<ImagePtr>& out, const ImagePtr& image,
                                     bool interpolate, bool stopAtFirstMin, bool compressed,
                                     bool flattenLastLevel, const ResizeFilterPtr& filter);
    static ImagePtr CreateMipmaps(const ImagePtr& image, IImage::Format target, bool interpolate,
                                  const ResizeFilterPtr& filter);
    static ImagePtr AdjustImageForCompression(const ImagePtr& image, bool interpolate,
                                              const ResizeFilterPtr& filter);
    static ImagePtr ForceFormat(const ImagePtr& image, IImage::Format target);
    static ImagePtr SwizzleRBChannels(const ImagePtr& image);
    static AlphaHint ComputeAlphaHint(const IImage& image);
    static Vec<4, unsigned int> AverageColor(const ImagePtr& image);
    static void Clear(const ImagePtr& image, float value);
    static void Clear(const ImagePtr& image, std::uint32_t value);
    static void ClearAlpha(const ImagePtr& image, unsigned char alpha);
    void PreMultiplyAlpha(IImage& image);
    static ImagePtr CreateHalo(ImagePtr image, std::int32_t radius, const Color4B& color,
                               IImage::Format format);

    // Block compression to DXT1 or DXT5 of level 0 of an RGBA or BGRA image, and back.
    static ImagePtr CompressImage(const ConstImagePtr& image, IImage::Format target);
    static ImagePtr DecompressImage(const ConstImagePtr& image, IImage::Format target);
    // Replace every element of the array by its (de)compressed form, in parallel.
    static void CompressImages(const IDataArray<ConstImagePtr>& images, IImage::Format target);
    static void DecompressImages(const IDataArray<ConstImagePtr>& images, IImage::Format target);
};

} // namespace orv
