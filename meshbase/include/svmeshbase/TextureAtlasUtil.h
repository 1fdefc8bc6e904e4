#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svcore/Vec.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/DataArray.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class IImage;

// Packs small texture images into atlas pages, composes the page images and gives the
// texture-coordinate transform from an image's own coordinates to its place on a page.
class SVMESHBASE_EXPORT TextureAtlasUtil {
public:
    // A pixel rectangle on a page; y counts rows from the first row of the image data.
    struct SVMESHBASE_EXPORT Region {
        Region(std::int32_t x = 0, std::int32_t y = 0, std::int32_t width = 0,
               std::int32_t height = 0)
            : x(x), y(y), width(width), height(height) {}
        static const Region& UndefinedRegion();
        bool defined() const { return x != -1 && y != -1 && width != -1 && height != -1; }

        std::int32_t x, y, width, height;
    };

    // One page: entry i of regions is where the image named by entry i of imageIndices lies.
    struct SVMESHBASE_EXPORT AtlasLayout {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint32_t> imageIndices;
        std::vector<Region> regions;
    };

    // Appends the pages it makes to layouts and the images that got no page to unplaced
    // (larger than maxSize, or alone on a page), smaller images first. Pages are filled in
    // shelves, and pages filled to minFillRatio or less are packed again on the smallest
    // square that holds their images; a page with one image is never made. Every page in
    // layouts, those already there included, shrinks to the powers of two that hold it.
    static void CreateAtlasLayouts(std::vector<AtlasLayout>& layouts,
                                   std::vector<std::uint32_t>& unplaced,
                                   const IDataArray<const ImageUtil::Size>& sizes,
                                   float minFillRatio, std::uint32_t maxSize);
    // The page image in the format of its first image, background cleared to 0; empty for no
    // images or an empty layout. A region whose image is compressed, of another pixel size or
    // does not fit the page is skipped with a warning.
    static std::shared_ptr<IImage>
    ComposeAtlas(const IDataArray<const std::shared_ptr<IImage>>& images,
                 const AtlasLayout& layout);
    // Maps 0 to the centre of the region's first texel and 1 to the centre of its last.
    static void Region2TransformParams(const Region& region, std::uint32_t atlasWidth,
                                       std::uint32_t atlasHeight, Vec<2, float>& scale,
                                       Vec<2, float>& offset);
    // Brings all images to one uncompressed format (the first image's, BGRA for compressed).
    static void UnifyImageFormats(std::vector<std::shared_ptr<IImage>>& images);

    TextureAtlasUtil& operator=(const TextureAtlasUtil&) { return *this; }

private:
    TextureAtlasUtil() = delete;
};

} // namespace orv
