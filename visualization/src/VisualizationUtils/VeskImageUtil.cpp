/*
 * Moves pictures between files, core images and device textures, and holds the size and
 * texture-coordinate arithmetic that goes with them. Files are read by DDSFileUtil or by the
 * layer's image handler, whose loads, format queries and size queries take one shared lock. Images
 * go up through the device's texture cache and come back through a mapped raster or a direct
 * target read. GetVeskFormat and GetImageFormat tie the two sides together: formats outside their
 * four pairs become unknown or undefined, which several methods use to refuse work. Failures
 * mostly come back as null or false.
 */
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svvisual/Base/ConsoleWarning.h"

namespace orv {
namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// Serialises the image handler's loads and size queries; made once, on first use.
std::mutex& HandlerLock() {
    // This mutex is not recursive: code that holds it must not call another function here that
    // takes it, or the thread blocks on itself.
    static std::mutex lock;
    return lock;
}

// Copies rows from a source with its own pitch into a destination with another.
void CopyRows(unsigned char* dst, std::size_t dstPitch, const unsigned char* src,
              std::size_t srcPitch, std::size_t rows, std::size_t totalBytes) {
    // A source pitch of 0 means tightly packed rows. With equal pitches the padding matches too,
    // so one copy of totalBytes does the work; both buffers must hold that many bytes.
    if (srcPitch == 0 || srcPitch == dstPitch) {
        std::memcpy(dst, src, totalBytes);
        return;
    }
    // Copies only what both rows have. With a source pitch of 512 and a destination pitch of 400,
    // each row moves 400 bytes and the source's 112 bytes of padding are skipped.
    const std::size_t n = std::min(srcPitch, dstPitch);
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(dst + r * dstPitch, src + r * srcPitch, n);
}

// Smallest power of two that is not below v: 5 gives 8, 8 stays 8, and zero or negative values
// give 1.
unsigned NextPowerOfTwo(int v) {
    unsigned p = 1;
    while (int(p) < v)
        p <<= 1;
    return p;
}

} // namespace

std::uint32_t VeskImageUtil::GetVeskFormat(IImage::Format format) {
    switch (format) {
    case IImage::RGBA:
        return vd::eFormatRGBA8;
    case IImage::BGRA:
        return vd::eFormatBGRA8;
    case IImage::DXT1:
        return vd::eFormatDXT1;
    case IImage::DXT5:
        return vd::eFormatDXT5;
    default:
        return vd::eFormatUnknown;
    }
}

// Reverses GetVeskFormat for the same four formats. UNDEFINED is what the upload and read-back
// methods test for, so a new format has to be added to both switches to pass through them.
IImage::Format VeskImageUtil::GetImageFormat(std::uint32_t veskFormat) {
    switch (veskFormat) {
    case vd::eFormatRGBA8:
        return IImage::RGBA;
    case vd::eFormatBGRA8:
        return IImage::BGRA;
    case vd::eFormatDXT1:
        return IImage::DXT1;
    case vd::eFormatDXT5:
        return IImage::DXT5;
    default:
        return IImage::UNDEFINED;
    }
}

// Loads through the image handler in the format asked for, as an image with one level. A missing
// handler and exceptions end in a logged warning and null; a Load that returns false or an empty
// picture gives null without a log entry.
std::shared_ptr<IImage> VeskImageUtil::LoadImageW(const std::wstring& path, IImage::Format format) {
    try {
        vd::IImageHandler* handler = vd::Sys::ImageHandler();
        if (!handler)
            throw std::runtime_error("no image handler");
        unsigned w = 0, h = 0;
        std::vector<std::uint8_t> pixels;
        {
            // The lock covers only the handler calls, so copying the pixels does not hold up other
            // loads.
            std::lock_guard<std::mutex> lock(HandlerLock());
            unsigned sw = 0, sh = 0;
            handler->GetImageSize(path, &sw, &sh);
            if (!handler->Load(path, GetVeskFormat(format), &w, &h, &pixels))
                return nullptr;
        }
        // Also protects the division by h below.
        if (w == 0 || h == 0)
            return nullptr;
        std::shared_ptr<IImage> image = ImageUtil::CreateImage(w, h, format, 1);
        if (!image)
            return nullptr;
        // The handler reports no pitch, so it is worked out from the buffer: 20000 bytes over 50
        // rows make 400 bytes a row.
        const std::size_t pitch = pixels.size() / h;
        const std::size_t bytes = std::min<std::size_t>(image->sizeInBytes(), pixels.size());
        // The row count is capped by what the new image holds, and the byte count by the smaller
        // of the two buffers.
        CopyRows(image->lineData(0, 0), image->rowPitch(), pixels.data(), pitch,
                 std::min<std::size_t>(h, image->sizeInBytes() / image->rowPitch()), bytes);
        return image;
    } catch (...) {
        ORV_LOG_WARN(L"failed to load image: " << path);
        return nullptr;
    }
}

// Chooses the channel order by mode: BGRA for DX9, RGBA for DX10. DDS files are tried with
// DDSFileUtil first; if that returns null the handler gets its turn, but if it throws the result
// is null at once.
std::shared_ptr<IImage> VeskImageUtil::LoadImageW(const std::wstring& path, DirectXMode mode) {
    if (File::GetExtensionName(path, true) == L".dds") {
        std::shared_ptr<IImage> image;
        try {
            image = DDSFileUtil::LoadTexture(path);
        } catch (...) {
            return nullptr;
        }
        if (image) {
            // Only the order that disagrees with the mode is swizzled; compressed DDS images are
            // returned as loaded.
            if ((image->format() == IImage::RGBA && mode == DX9) ||
                (image->format() == IImage::BGRA && mode == DX10))
                image = ImageUtil::SwizzleRBChannels(image);
            return image;
        }
    }
    IImage::Format actual = IImage::UNDEFINED;
    try {
        vd::IImageHandler* handler = vd::Sys::ImageHandler();
        if (!handler)
            return nullptr;
        // Released at the end of the try block, before LoadImageW below takes the same lock.
        // Widening this scope to include that call would deadlock.
        std::lock_guard<std::mutex> lock(HandlerLock());
        actual = GetImageFormat(handler->FileFormat(path));
    } catch (...) {
        return nullptr;
    }
    // Compressed formats are kept as the file has them. Uncompressed and unrecognised ones are
    // requested in the mode's channel order, so the handler does the conversion.
    IImage::Format wanted = actual;
    if (actual == IImage::RGBA || actual == IImage::UNDEFINED || actual == IImage::BGRA)
        wanted = mode == DX9 ? IImage::BGRA : IImage::RGBA;
    return LoadImageW(path, wanted);
}

// Uploads level 0 only, whatever number of levels the image has.
AutoPtr<vd::ASimpleTexture> VeskImageUtil::GetVeskTexture(const std::shared_ptr<IImage>& image,
                                                          vd::AVirtualDevice& device) {
    if (!image)
        return nullptr;
    const std::uint32_t format =
        device.DeviceCaps().CompatibleFormat(GetVeskFormat(image->format()));
    return device.Caches().Textures().Acquire(image->width(), image->height(), 1, format, 1,
                                              vd::eTexture2D, image->lineData(0, 0));
}

// Expects data to hold the whole chain packed without gaps, largest level first. Acquire receives
// the pointer for level 0, and the loop fills the remaining levels by mapping them one at a time.
// With null data the texture is returned without the loop running.
AutoPtr<vd::ASimpleTexture> VeskImageUtil::UploadMipmapTexture(vd::AVirtualDevice& device,
                                                               int width, int height, int mipLevels,
                                                               std::uint32_t format,
                                                               const void* data) {
    // Negative values have to be stopped here, since the casts below would turn them into huge
    // unsigned sizes.
    if (width < 0 || height < 0 || mipLevels < 0) {
        ConsoleWarning("false", L"invalid width, height, or mipLevel", __FILE__, __LINE__);
        return nullptr;
    }
    if (GetImageFormat(format) == IImage::UNDEFINED) {
        ORV_LOG_WARN(L"unknown texture format");
        return nullptr;
    }
    AutoPtr<vd::ASimpleTexture> texture = device.Caches().Textures().Acquire(
        unsigned(width), unsigned(height), 1, format, unsigned(mipLevels), vd::eTexture2D, data);
    if (!texture) {
        ConsoleWarning("false", L"texture upload failed", __FILE__, __LINE__);
        return nullptr;
    }
    // Each level is taken from its own place in the standard layout, so sides that are not
    // powers of two and the 1- and 2-texel block levels of compressed chains are filled too.
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Running start of the current level in data. For a 5 x 3 image at four bytes per texel with
    // tight rows, level 0 takes 60 bytes, level 1 (2 x 1) starts at 60 and level 2 (1 x 1) at 68.
    std::size_t offset = 0;
    for (int i = 0; i < mipLevels && bytes; ++i) {
        const unsigned lw = std::max(1u, unsigned(width) >> i);
        const unsigned lh = std::max(1u, unsigned(height) >> i);
        const std::size_t rowLength = vd::FormatInfo::RowPitch(format, lw);
        const std::size_t rows = vd::FormatInfo::RowCount(format, lh);
        const std::size_t levelBytes = rowLength * rows;
        // Level 0 was handed to Acquire, so it only moves the offset on. A later level that cannot
        // be mapped is warned about and left out, and the others are still filled.
        if (i > 0) {
            void* target = nullptr;
            unsigned pitch = 0;
            if (!texture->MapLevel(0, unsigned(i), vd::eMapWrite, &target, &pitch) || !target) {
                ConsoleWarning("targetPointer!=NULL",
                               L"mipmap upload failed. Couldn't map subtexture.", __FILE__,
                               __LINE__);
            } else {
                // The mapped pitch may be wider than the packed row, so the rows are copied with
                // both pitches.
                CopyRows(static_cast<unsigned char*>(target), pitch, bytes + offset, rowLength,
                         rows, levelBytes);
                texture->UnmapLevel();
            }
        }
        // Runs for failed levels too; otherwise each later level would be read from the wrong
        // place.
        offset += levelBytes;
    }
    return texture;
}

// Passes the address of level 0 as the start of the whole chain, so the image must store its
// levels back to back. A format without a Vesk counterpart turns into eFormatUnknown and is
// refused by the other overload.
AutoPtr<vd::ASimpleTexture>
VeskImageUtil::UploadMipmapTexture(vd::AVirtualDevice& device,
                                   const std::shared_ptr<const IImage>& image) {
    if (!image)
        return nullptr;
    return UploadMipmapTexture(device, int(image->width()), int(image->height()),
                               int(image->mipLevels()), GetVeskFormat(image->format()),
                               image->lineData(0, 0));
}

// Copies a mapped raster into a new image with one level. The format and the pointer are checked
// before anything is allocated or mapped, so the later returns have nothing to undo.
std::shared_ptr<IImage> VeskImageUtil::TextureReadBack(vd::IMappableRaster* raster,
                                                       std::uint32_t format, unsigned width,
                                                       unsigned height) {
    const IImage::Format f = GetImageFormat(format);
    if (f == IImage::UNDEFINED || !raster)
        return nullptr;
    std::shared_ptr<IImage> image = ImageUtil::CreateImage(width, height, f, 1);
    if (!image)
        return nullptr;
    void* data = nullptr;
    unsigned pitch = 0;
    if (!raster->Map(vd::eMapRead, &data, &pitch) || !data)
        return nullptr;
    const std::size_t rows = vd::FormatInfo::RowCount(format, height);
    // The device's rows may be padded, hence the copy by pitch. It has to finish before Unmap,
    // after which the pointer is no longer valid.
    CopyRows(image->lineData(0, 0), image->rowPitch(), static_cast<unsigned char*>(data), pitch,
             rows, image->sizeInBytes());
    raster->Unmap();
    return image;
}

std::shared_ptr<IImage> VeskImageUtil::TextureReadBack(vd::ATarget* target) {
    if (!target)
        return nullptr;
    // A frame read back for every picture goes straight into the image, without a block of
    // the device's in between; formats the device cannot write that way take the mapped path.
    const IImage::Format f = GetImageFormat(target->Format());
    if (f != IImage::UNDEFINED && target->Device()) {
        std::shared_ptr<IImage> image =
            ImageUtil::CreateImage(target->Width(), target->Height(), f, 1);
        // The direct read is tried only if the image's row pitch is four bytes per texel of width,
        // such as 2560 for a width of 640. If ReadTarget fails, this image is dropped and the
        // mapped path makes its own.
        if (image && image->rowPitch() == std::size_t(target->Width()) * 4 &&
            target->Device()->ReadTarget(target, image->lineData(0, 0), image->sizeInBytes(),
                                         image->rowPitch()))
            return image;
    }
    // A null raster needs no test here, because the overload called next returns null for it.
    AutoPtr<vd::IMappableRaster> raster = target->MappableRaster(0);
    return TextureReadBack(raster.Get(), target->Format(), target->Width(), target->Height());
}

std::shared_ptr<IImage> VeskImageUtil::TextureReadBack(vd::ASimpleTexture* texture) {
    // Textures without access flags are turned away before a raster is requested.
    if (!texture || texture->AccessFlags() == 0)
        return nullptr;
    AutoPtr<vd::IMappableRaster> raster = texture->SubRaster(0);
    return TextureReadBack(raster.Get(), texture->Format(), texture->Width(), texture->Height());
}

// Scales level 0 and returns an image with one level in the same format. The signed sizes are
// checked first, because a negative one would become enormous in the casts to unsigned.
std::shared_ptr<IImage> VeskImageUtil::ResizeImgo(const std::shared_ptr<IImage>& image,
                                                  const ImageUtil::Size& size) {
    vd::IImageHandler* handler = vd::Sys::ImageHandler();
    if (!image || !handler || size.width <= 0 || size.height <= 0)
        return nullptr;
    std::vector<std::uint8_t> out;
    if (!handler->Resize(image->lineData(0, 0), GetVeskFormat(image->format()), image->width(),
                         image->height(), unsigned(size.width), unsigned(size.height), &out))
        return nullptr;
    std::shared_ptr<IImage> result =
        ImageUtil::CreateImage(unsigned(size.width), unsigned(size.height), image->format(), 1);
    if (!result)
        return nullptr;
    // Copies the smaller of the two sizes, so neither buffer is overrun if the handler's output
    // differs from the image's layout.
    std::memcpy(result->lineData(0, 0), out.data(),
                std::min<std::size_t>(out.size(), result->sizeInBytes()));
    return result;
}

// Maps coordinates from 0..1 onto a region of an atlas. The target receives the source's vertex
// layout and must have room for count times its stride in floats.
void VeskImageUtil::TransformTexCoords(const vd::AVertexFormat& format, const vd::AVertexFormat&,
                                       unsigned count, const float* source, float* target,
                                       const TextureAtlasUtil::Region& region, unsigned atlasWidth,
                                       unsigned atlasHeight) {
    const unsigned stride = format.Stride();
    // The full copy comes first, so all other fields carry over and the target is complete even
    // when the method returns early below.
    std::memcpy(target, source, std::size_t(count) * stride * sizeof(float));
    const int field = format.FindField(vd::eUsageTexCoord);
    if (field < 0 || atlasWidth == 0 || atlasHeight == 0)
        return;
    const unsigned offset = format.Field(unsigned(field)).offset;
    const float aw = float(atlasWidth), ah = float(atlasHeight);
    for (unsigned v = 0; v < count; ++v) {
        float* uv = target + std::size_t(v) * stride + offset;
        // Inputs 0 and 1 land on the centres of the region's first and last texels, half a texel
        // inside its border. With x = 64, width = 128 and an atlas of 256, u = 0 gives 64.5 / 256
        // and u = 1 gives (127 + 64.5) / 256 = 191.5 / 256.
        uv[0] = uv[0] * float(region.width - 1) / aw + (float(region.x) + 0.5f) / aw;
        uv[1] = uv[1] * float(region.height - 1) / ah + (float(region.y) + 0.5f) / ah;
    }
}

// Returns a transformed copy and leaves the given buffer unchanged. Without a texture coordinate
// field, or if the copy cannot be mapped, the copy carries the original coordinates.
AutoPtr<vd::AVertexBuffer> VeskImageUtil::TransformTexCoords(const vd::AVertexBuffer& buffer,
                                                             const Vesk::Objects::ADevMatrix& m) {
    std::vector<std::uint32_t> words = buffer.CopyData();
    AutoPtr<vd::AVertexBuffer> copy(new vd::AVertexBuffer(
        buffer.VertexFormat(), buffer.VertexCount(), buffer.Capacity(), words.data()));
    const int field = buffer.Format().FindField(vd::eUsageTexCoord);
    if (field < 0)
        return copy;
    const unsigned offset = buffer.Format().Field(unsigned(field)).offset;
    const unsigned stride = buffer.Stride();
    auto* data = static_cast<float*>(copy->Map(vd::eMapWrite));
    for (unsigned v = 0; data && v < copy->VertexCount(); ++v) {
        float* uv = data + std::size_t(v) * stride + offset;
        // The third component is fixed at 1 so that the matrix's z terms add a constant offset to
        // u and v; the resulting z is dropped.
        const Vesk::vec3<float> p = m.TransformPoint(Vesk::vec3<float>(uv[0], uv[1], 1.0f));
        uv[0] = p.x;
        uv[1] = p.y;
    }
    if (data)
        copy->Unmap();
    return copy;
}

// Matrix form of the mapping in the first TransformTexCoords, meant for coordinates written as (u,
// v, 1). The atlas sides must be nonzero, as both are divisors.
void VeskImageUtil::Region2TexCoordMatrix(Vesk::mat4<float>& out,
                                          const TextureAtlasUtil::Region& region,
                                          unsigned atlasWidth, unsigned atlasHeight) {
    const float aw = float(atlasWidth), ah = float(atlasHeight);
    const unsigned x = unsigned(region.x), y = unsigned(region.y);
    const unsigned w = unsigned(region.width), h = unsigned(region.height);
    out.SetIdentity();
    out.m[0][0] = float(w - 1) / aw;
    out.m[1][1] = float(h - 1) / ah;
    // The offsets sit in row 2 rather than in row 3, the usual place for a 3D translation, so that
    // they multiply the constant third component of a row vector.
    out.m[2][0] = (float(x) + 0.5f) / aw;
    out.m[2][1] = (float(y) + 0.5f) / ah;
    out.m[2][2] = 1;
}

// Block compression works on 4 x 4 texels, so a side must be a positive multiple of 4: 8 and 12
// pass, 2 and 6 do not.
bool VeskImageUtil::SuitableForCompression(int side) {
    return side >= 4 && side % 4 == 0;
}

bool VeskImageUtil::SuitableForCompression(const ImageUtil::Size& size) {
    return SuitableForCompression(size.width) && SuitableForCompression(size.height);
}

// Rounds both sides up to a power of two of at least 4: 100 x 3 becomes 128 x 4. Such sizes meet
// SuitableForCompression.
void VeskImageUtil::AdjustSize(ImageUtil::Size& size) {
    size.width = int(std::max(4u, NextPowerOfTwo(size.width)));
    size.height = int(std::max(4u, NextPowerOfTwo(size.height)));
}

// Negative sides count as 0. The products are formed in 64 bits and narrowed only on return. At 4
// bits per pixel, 16 x 16 takes 128 bytes, and with levels 128 + 32 + 8 = 168.
unsigned VeskImageUtil::ComputeImageMemorySize(const ImageUtil::Size& size, IImage::Format format,
                                               bool withMipLevels) {
    const std::uint64_t bpp = IImage::BitsPerPixel(format);
    std::uint64_t w = std::uint64_t(std::max(0, size.width));
    std::uint64_t h = std::uint64_t(std::max(0, size.height));
    std::uint64_t total = bpp * w * h / 8;
    if (!withMipLevels)
        return unsigned(total);
    // The chain stops at the level where one side reaches 4.
    while (w > 4 && h > 4) {
        // The floor of 4 matters for sides from 5 to 7: a side of 6 would halve to 3 but counts as
        // 4.
        w = std::max<std::uint64_t>(4, w / 2);
        h = std::max<std::uint64_t>(4, h / 2);
        total += bpp * w * h / 8;
    }
    return unsigned(total);
}

// Finds the dimensions without decoding the picture. The size is reset first, so it reads 0 x 0
// when the file cannot be opened or the query fails.
bool VeskImageUtil::GetImageSize(ImageUtil::Size& size, const std::wstring& path) {
    size = ImageUtil::Size(0, 0);
    if (path.empty())
        return false;
    std::wstring tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), ::towlower);
    if (tail == L"dds") {
        std::ifstream in(W2A_SLOW(path), std::ios::binary);
        unsigned char header[20];
        if (!in.read(reinterpret_cast<char*>(header), 20))
            return false;
        auto le = [&](int at) {
            return std::int32_t(std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
                                std::uint32_t(header[at + 2]) << 16 |
                                std::uint32_t(header[at + 3]) << 24);
        };
        // A DDS file keeps its height at byte 12 and its width at byte 16, so the later field is
        // passed first. The first 20 bytes are enough for both.
        size = ImageUtil::Size(le(16), le(12));
    } else {
        vd::IImageHandler* handler = vd::Sys::ImageHandler();
        if (!handler)
            return false;
        unsigned w = 0, h = 0;
        std::lock_guard<std::mutex> lock(HandlerLock());
        if (handler->GetImageSize(path, &w, &h))
            size = ImageUtil::Size(int(w), int(h));
    }
    return size.width != 0 && size.height != 0;
}

// Builds a cube texture with one level from six pictures, in the order of planes. It stops at the
// first face that fails to load or to match; ok becomes true only together with a texture.
AutoPtr<vd::ASimpleTexture> VeskImageUtil::CreateCubeMap(const CubeMapPlaneImages& planes,
                                                         vd::AVirtualDevice* device, bool& ok) {
    ok = false;
    if (!device)
        return nullptr;
    const DirectXMode mode = int(device->APIVersion()) == 9 ? DX9 : DX10;
    std::vector<std::uint8_t> buffer;
    std::uint32_t width = 0, height = 0, format = 0;
    std::size_t faceBytes = 0;
    for (int face = 0; face < 6; ++face) {
        std::shared_ptr<IImage> image = LoadImageW(planes[face], mode);
        if (!image)
            return nullptr;
        const std::uint32_t f = GetVeskFormat(image->format());
        // Face 0 fixes the size and format for the rest, and the buffer is sized once for six
        // faces. The equality test below is what makes the fixed-size copy of each later face fit.
        if (face == 0) {
            width = image->width();
            height = image->height();
            format = f;
            // Counts one level, so further levels of a loaded DDS face are left out.
            faceBytes = std::size_t(IImage::SizeInBytes(width, height, image->format(), 1));
            buffer.resize(faceBytes * 6);
        } else if (image->width() != width || image->height() != height || f != format) {
            return nullptr;
        }
        std::memcpy(&buffer[faceBytes * std::size_t(face)], image->lineData(0, 0), faceBytes);
    }
    AutoPtr<vd::ASimpleTexture> texture = device->Caches().Textures().Acquire(
        width, height, 1, format, 1, vd::eTextureCube, buffer.data());
    if (!texture)
        return nullptr;
    ok = true;
    return texture;
}

bool VeskImageUtil::createAndStoreCubeMapAsDDS(const CubeMapPlaneImages& planes,
                                               vd::AVirtualDevice* device, const std::wstring& path,
                                               bool overwrite) {
    bool ok = false;
    AutoPtr<vd::ASimpleTexture> texture = CreateCubeMap(planes, device, ok);
    if (!ok || !texture)
        return false;
    // Tested only after the texture has been built, so the faces are loaded even when an existing
    // file then stops the save.
    if (!overwrite && File::Exists(path))
        return false;
    // Paths keep forward slashes here: both separators name the same file on this system.
    return texture->Save(path);
}

} // namespace orv
