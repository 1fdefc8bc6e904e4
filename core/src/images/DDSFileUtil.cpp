/*
 * Reads and writes DDS textures, in files or in memory, for DXT1, DXT5 and 32-bit RGBA or BGRA
 * pixels. A stream is the four magic bytes, a 124-byte header held as 32-bit words, then the pixel
 * data of the levels in one block. Loading parses the header, maps it to a format, checks the size
 * and the data present, and only then allocates the image. Saving builds the header from the image
 * and appends its bytes; the file and memory variants share the same header code.
 */
#include "svcore/images/DDSFileUtil.h"

#include <cstdio>
#include <cstring>

#include "ImageAllocation.h"
#include "ImageLevels.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"

namespace orv {

namespace {

const std::uint32_t kHeaderSize = 124;
const std::uint32_t kStreamHeaderSize = 4 + kHeaderSize;
// Sides beyond this are no texture the system makes or any graphics system takes.
const std::uint32_t kMaxSide = 65536;

// Word offsets (in 32-bit words) inside the 124-byte header.
enum HeaderWord {
    // Multiply by 4 for the byte offset: kPfSize is at byte 72 of the header, or 76 of the stream
    // with the magic in front.
    kSize = 0,
    kFlags = 1,
    kHeight = 2,
    kWidth = 3,
    kPitch = 4,
    kDepth = 5,
    kMipCount = 6,
    kPfSize = 18,
    kPfFlags = 19,
    kFourCC = 20,
    kBitCount = 21,
    kRedMask = 22,
    kGreenMask = 23,
    kBlueMask = 24,
    kAlphaMask = 25,
    kCaps = 26,
    kCaps2 = 27,
};

struct Header {
    // Zeroed, so words the writer does not set go out as 0.
    std::uint32_t words[kHeaderSize / 4] = {};
};

// Puts the first character in the lowest byte, matching the little-endian header words: "DXT1"
// becomes 0x31545844. The casts through uint8_t prevent sign extension.
std::uint32_t FourCC(const char* code) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// Needs 124 readable bytes. Assembling words byte by byte makes the result independent of the
// host's byte order and of the alignment of the input.
Header ParseHeader(const unsigned char* bytes) {
    Header h;
    for (std::uint32_t i = 0; i < kHeaderSize / 4; ++i) {
        const unsigned char* p = bytes + 4 * i;
        h.words[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                     std::uint32_t(p[3]) << 24;
    }
    return h;
}

// Fills exactly kStreamHeaderSize bytes at out, so the caller must provide at least 128.
void WriteStreamHeader(unsigned char* out, const IImage& image) {
    Header h;
    const IImage::Format format = image.format();
    h.words[kSize] = kHeaderSize;
    h.words[kHeight] = image.height();
    h.words[kWidth] = image.width();
    h.words[kMipCount] = image.mipLevels();
    h.words[kPfSize] = 32;
    h.words[kCaps] = 0x1000;
    if (IImage::IsCompressed(format)) {
        h.words[kFlags] = 0x81007;
        // Linear size: the bytes of level 0, its partly covered blocks included.
        h.words[kPitch] = std::uint32_t(ShapeOf(image.width(), image.height(), format, 0).bytes);
        h.words[kPfFlags] = 4;
        h.words[kFourCC] = FourCC(format == IImage::DXT1 ? "DXT1" : "DXT5");
        h.words[kBitCount] = IImage::BitsPerPixel(format);
    } else {
        h.words[kFlags] = 0x100F;
        // Here the word holds the bytes of one row, 1024 for a width of 256, unlike the
        // whole-level size used for compressed formats.
        h.words[kPitch] = 4 * image.width();
        h.words[kPfFlags] = 0x41;
        h.words[kBitCount] = 32;
        if (format == IImage::RGBA || format == IImage::BGRA) {
            const bool rgba = format == IImage::RGBA;
            // Masks apply to little-endian pixels: RGBA has red in the first byte, hence the low
            // mask, and BGRA swaps red with blue.
            h.words[kRedMask] = rgba ? 0x000000FF : 0x00FF0000;
            h.words[kGreenMask] = 0x0000FF00;
            h.words[kBlueMask] = rgba ? 0x00FF0000 : 0x000000FF;
            h.words[kAlphaMask] = 0xFF000000;
        } else {
            ORV_LOG_WARN(L"Unexpected image format. Can't create surface descriptor for dds.");
        }
    }
    std::memcpy(out, "DDS ", 4);
    for (std::uint32_t i = 0; i < kHeaderSize / 4; ++i) {
        unsigned char* p = out + 4 + 4 * i;
        const std::uint32_t v = h.words[i];
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
        p[3] = std::uint8_t(v >> 24);
    }
}

IImage::Format MapFormat(const Header& h) {
    // A bit count of 32 is decided by the masks alone, without looking at the four-character code.
    // The masks must match exactly, so 32-bit data without a full alpha mask is UNDEFINED.
    if (h.words[kBitCount] == 32) {
        const std::uint32_t r = h.words[kRedMask], g = h.words[kGreenMask], b = h.words[kBlueMask],
                            a = h.words[kAlphaMask];
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000 && a == 0xFF000000)
            return IImage::RGBA;
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF && a == 0xFF000000)
            return IImage::BGRA;
        return IImage::UNDEFINED;
    }
    if (h.words[kPfFlags] & 4) {
        if (h.words[kFourCC] == FourCC("DXT1"))
            return IImage::DXT1;
        if (h.words[kFourCC] == FourCC("DXT5"))
            return IImage::DXT5;
    }
    return IImage::UNDEFINED;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
typedef std::shared_ptr<std::FILE> FileHandle;

// Opens a DDS file for reading, positioned after the magic; no handle for a file that does
// not open (silently) or does not start with "DDS " (with an ERROR line).
FileHandle OpenDds(const std::wstring& path) {
    std::FILE* raw = std::fopen(W2A_SLOW(path).c_str(), "rb");
    if (!raw)
        return nullptr;
    // Ownership is taken before the magic is checked, so the early return below closes the file.
    FileHandle file(raw, FileCloser());
    char magic[4];
    if (std::fread(magic, 1, 4, raw) != 4 || std::memcmp(magic, "DDS ", 4) != 0) {
        ORV_LOG_ERROR(L"Not a valid dds file: " << path);
        return nullptr;
    }
    return file;
}

// Expects the file just after the magic and leaves it at the first pixel byte. The header is
// assigned only after a full read.
bool ReadHeader(const FileHandle& file, Header& header) {
    unsigned char bytes[kHeaderSize];
    if (std::fread(bytes, 1, kHeaderSize, file.get()) != kHeaderSize)
        return false;
    header = ParseHeader(bytes);
    return true;
}

// Level count the header asks for, capped at the count its size can carry, and the bytes of
// those levels; false for sides no texture has.
bool ImageShape(const Header& h, IImage::Format format, std::uint32_t& levels,
                std::uint64_t& bytes) {
    const std::uint32_t width = h.words[kWidth], height = h.words[kHeight];
    // Bounding the sides first keeps absurd header values out of the level and size calculations.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // A count of 0 means the header names no levels, yet the base image is still there.
    levels = h.words[kMipCount] == 0 ? 1 : h.words[kMipCount];
    const std::uint32_t maxLevels = IImage::MaxMipLevels(width, height);
    if (levels > maxLevels)
        levels = maxLevels;
    bytes = IImage::SizeInBytes(width, height, format, levels);
    return true;
}

} // namespace

void DDSFileUtil::SaveTexture(std::shared_ptr<const IImage> image, const std::wstring& path) {
    if (!image || image->width() == 0 || image->height() == 0) {
        ORV_LOG_WARN(L"image is null or empty. no file saved.");
        return;
    }
    unsigned char header[kStreamHeaderSize];
    WriteStreamHeader(header, *image);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(W2A_SLOW(path).c_str(), "wb"));
    bool ok = file != nullptr;
    if (ok)
        ok = std::fwrite(header, 1, kStreamHeaderSize, file.get()) == kStreamHeaderSize;
    const std::uint64_t size = image->sizeInBytes();
    if (ok && size > 0)
        ok = std::fwrite(image->lineData(0, 0), 1, size, file.get()) == size;
    // Buffered data may fail to reach the disk only now, so flush and close count towards success
    // as well.
    if (ok)
        ok = std::fflush(file.get()) == 0;
    // The release stops FileCloser from closing a second time. fclose stands first in the
    // expression so that it runs even after an earlier failure.
    if (file)
        ok = std::fclose(file.release()) == 0 && ok;
    if (!ok)
        throw wexception(L"Failed to save DDS file: " + path);
}

void DDSFileUtil::SaveTextureToMemory(std::vector<unsigned char>& output,
                                      std::shared_ptr<const IImage> image) {
    if (!image || image->width() == 0 || image->height() == 0) {
        ORV_LOG_WARN(L"image is null or empty. no buffer created.");
        return;
    }
    const std::uint64_t size = image->sizeInBytes();
    // Replaces whatever output held; for a null or empty image the early return leaves it
    // untouched.
    output.resize(kStreamHeaderSize + size);
    WriteStreamHeader(output.data(), *image);
    if (size > 0)
        std::memcpy(output.data() + kStreamHeaderSize, image->lineData(0, 0), size);
}

// Returns null when the file does not open or lacks the magic; problems found after that point are
// thrown.
std::shared_ptr<IImage> DDSFileUtil::LoadTexture(const std::wstring& path) {
    FileHandle file = OpenDds(path);
    if (!file)
        return nullptr;
    Header header;
    if (!ReadHeader(file, header))
        throw wexception(L"DDS file is truncated: " + path);
    const IImage::Format format = MapFormat(header);
    if (format == IImage::UNDEFINED)
        throw wexception(L"DDS file has unsupported image format. Only DXT1, DXT5, and "
                         L"uncompressed RGBA/BGRA supported.");
    std::uint32_t levels = 0;
    std::uint64_t bytes = 0;
    if (!ImageShape(header, format, levels, bytes))
        throw wexception(L"DDS file has an invalid image size: " + path);
    // The pixel data must all be there before any memory is taken for it.
    const long start = std::ftell(file.get());
    // Stays -1 if the end cannot be found, which the check below treats as truncated. If start
    // itself is -1, the seek back to it fails and gives the same error.
    long end = -1;
    if (start >= 0 && std::fseek(file.get(), 0, SEEK_END) == 0)
        end = std::ftell(file.get());
    if (end < start || std::fseek(file.get(), start, SEEK_SET) != 0 ||
        std::uint64_t(end - start) < bytes)
        throw wexception(L"DDS file is truncated: " + path);
    // Uses the capped level count that bytes was computed from, so the read below matches the
    // allocation.
    std::shared_ptr<IImage> image =
        AllocateImage(header.words[kWidth], header.words[kHeight], format, levels);
    if (!image)
        throw wexception(L"DDS file is too large to load: " + path);
    if (bytes > 0 && std::fread(image->lineData(0, 0), 1, bytes, file.get()) != bytes)
        throw wexception(L"DDS file is truncated: " + path);
    return image;
}

std::shared_ptr<IImage> DDSFileUtil::LoadTextureFromBuffer(const unsigned char* data,
                                                           std::uint32_t size) {
    // The size is tested before the magic is compared, so nothing is read past a short buffer.
    if (!data || size < kStreamHeaderSize || std::memcmp(data, "DDS ", 4) != 0)
        throw wexception(L"No valid dds data in buffer");
    const Header header = ParseHeader(data + 4);
    const IImage::Format format = MapFormat(header);
    if (format == IImage::UNDEFINED)
        throw wexception(L"DDS buffer has unsupported image format. Only DXT1, DXT5, and "
                         L"uncompressed RGBA/BGRA supported.");
    std::uint32_t levels = 0;
    std::uint64_t bytes = 0;
    if (!ImageShape(header, format, levels, bytes))
        throw wexception(L"DDS buffer has an invalid image size");
    // Cannot wrap, as size is at least 128 here. A 4 by 4 DXT1 image with one level needs 8 bytes,
    // so 136 in total; extra bytes are ignored.
    if (std::uint64_t(size) - kStreamHeaderSize < bytes)
        throw wexception(L"DDS buffer is truncated");
    std::shared_ptr<IImage> image =
        AllocateImage(header.words[kWidth], header.words[kHeight], format, levels);
    if (!image)
        throw wexception(L"DDS buffer is too large to load");
    if (bytes > 0)
        std::memcpy(image->lineData(0, 0), data + kStreamHeaderSize, bytes);
    return image;
}

bool DDSFileUtil::IsCubeMap(const std::wstring& path) {
    // Answers false for files that cannot be read, including when an exception is thrown.
    try {
        FileHandle file = OpenDds(path);
        Header header;
        if (!file || !ReadHeader(file, header))
            return false;
        return (header.words[kCaps2] & 0x200) != 0;
    } catch (...) {
        return false;
    }
}

// Reads only the header. A short or unopened file gives UNDEFINED, where LoadTexture would throw
// for the short one.
IImage::Format DDSFileUtil::GetFormat(const std::wstring& path) {
    FileHandle file = OpenDds(path);
    Header header;
    if (!file || !ReadHeader(file, header))
        return IImage::UNDEFINED;
    return MapFormat(header);
}

} // namespace orv
