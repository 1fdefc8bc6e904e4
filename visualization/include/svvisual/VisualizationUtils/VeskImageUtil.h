#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/TextureAtlasUtil.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class GraphicsContext;

// Operations between the system's images and the graphics system: format mapping, image files
// through the graphics system's image handler, textures (one level or a mip chain), read-back,
// cube maps, and size and texture-coordinate helpers.
class SVVISUAL_EXPORT VeskImageUtil {
public:
    enum DirectXMode { DX9 = 0, DX10 = 1 };
    // The six face images of a cube map: +X, -X, +Y, -Y, +Z, -Z.
    typedef std::wstring CubeMapPlaneImages[6];

    static std::uint32_t GetVeskFormat(IImage::Format format);
    static IImage::Format GetImageFormat(std::uint32_t veskFormat);

    static std::shared_ptr<IImage> LoadImageW(const std::wstring& path, IImage::Format format);
    static std::shared_ptr<IImage> LoadImageW(const std::wstring& path, DirectXMode mode);

    static Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    GetVeskTexture(const std::shared_ptr<IImage>& image, Vesk::Devices::AVirtualDevice& device);
    // Levels follow each other as in a DDS file: level i is max(1, side >> i) per side, block
    // compressed levels in whole 4 x 4 blocks.
    static Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    UploadMipmapTexture(Vesk::Devices::AVirtualDevice& device, int width, int height, int mipLevels,
                        std::uint32_t format, const void* data);
    static Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    UploadMipmapTexture(Vesk::Devices::AVirtualDevice& device,
                        const std::shared_ptr<const IImage>& image);

    static std::shared_ptr<IImage> TextureReadBack(Vesk::Devices::IMappableRaster* raster,
                                                   std::uint32_t format, unsigned width,
                                                   unsigned height);
    static std::shared_ptr<IImage> TextureReadBack(Vesk::Devices::ATarget* target);
    static std::shared_ptr<IImage> TextureReadBack(Vesk::Devices::ASimpleTexture* texture);

    // Writes window target `index` of the context's device to an image file; false (with a log
    // line) when the device is unusable, the index is out of range or the file cannot be written.
    static bool SaveImage(const std::wstring& path, GraphicsContext* context, int index);

    static std::shared_ptr<IImage> ResizeImgo(const std::shared_ptr<IImage>& image,
                                              const ImageUtil::Size& size);

    static void TransformTexCoords(const Vesk::Devices::AVertexFormat& format,
                                   const Vesk::Devices::AVertexFormat& second, unsigned count,
                                   const float* source, float* target,
                                   const TextureAtlasUtil::Region& region, unsigned atlasWidth,
                                   unsigned atlasHeight);
    static Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer>
    TransformTexCoords(const Vesk::Devices::AVertexBuffer& buffer,
                       const Vesk::Objects::ADevMatrix& matrix);
    static void Region2TexCoordMatrix(Vesk::mat4<float>& out,
                                      const TextureAtlasUtil::Region& region, unsigned atlasWidth,
                                      unsigned atlasHeight);

    static bool SuitableForCompression(int side);
    static bool SuitableForCompression(const ImageUtil::Size& size);
    static void AdjustSize(ImageUtil::Size& size);
    static unsigned ComputeImageMemorySize(const ImageUtil::Size& size, IImage::Format format,
                                           bool withMipLevels);
    static bool GetImageSize(ImageUtil::Size& size, const std::wstring& path);

    static Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    CreateCubeMap(const CubeMapPlaneImages& planes, Vesk::Devices::AVirtualDevice* device,
                  bool& ok);
    static bool createAndStoreCubeMapAsDDS(const CubeMapPlaneImages& planes,
                                           Vesk::Devices::AVirtualDevice* device,
                                           const std::wstring& path, bool overwrite);
};

} // namespace orv
