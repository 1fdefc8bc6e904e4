/*
 * Translates between DDS files on disk and the flat DdsImage of the graphics layer, in both
 * directions. Read loads a file through DDSFileUtil as one core image, or six for a cube map, and
 * appends their levels to a single byte vector; Write cuts that vector back into core images and
 * lets DDSFileUtil encode them. A cube map is treated as six ordinary one-face files, with the
 * header's caps words patched on the way in and out. Both directions depend on one packing: face
 * after face, each with its levels from largest to smallest, sized by LevelBytes.
 */
#include "svvisual/VisualizationUtils/VeskDdsCodec.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Vesk/Device.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/text/wexception.h"

namespace orv {

namespace {

namespace vd = Vesk::Devices;

// The DDS header's caps and caps2 words (after the four-byte magic).
const std::size_t kHeaderBytes = 128;
// Byte offsets from the start of the file: 4 + 26 * 4 = 108 for caps and 112 for caps2, both
// inside the 128 header bytes.
const std::size_t kCapsAt = 4 + 26 * 4, kCaps2At = 4 + 27 * 4;
// 0x200 marks a cube map and 0xFC00 has six bits set, one for each face, so a written file
// declares all six present.
const std::uint32_t kCapsComplex = 0x8, kCaps2CubeAllFaces = 0x200 | 0xFC00;

// Leaves *out untouched when it returns false. A format added here needs its counterpart in
// ToCore, or images that Read accepts could not be written back.
bool ToVesk(IImage::Format f, std::uint32_t* out) {
    switch (f) {
    case IImage::RGBA:
        *out = vd::eFormatRGBA8;
        return true;
    case IImage::BGRA:
        *out = vd::eFormatBGRA8;
        return true;
    case IImage::DXT1:
        *out = vd::eFormatDXT1;
        return true;
    case IImage::DXT5:
        *out = vd::eFormatDXT5;
        return true;
    default:
        return false;
    }
}

bool ToCore(std::uint32_t f, IImage::Format* out) {
    switch (f) {
    case vd::eFormatRGBA8:
        *out = IImage::RGBA;
        return true;
    case vd::eFormatBGRA8:
        *out = IImage::BGRA;
        return true;
    case vd::eFormatDXT1:
        *out = IImage::DXT1;
        return true;
    case vd::eFormatDXT5:
        *out = IImage::DXT5;
        return true;
    default:
        return false;
    }
}

// Halves each side per level but never below 1: a 256 x 64 image at level 7 is 2 x 1, since 64 >>
// 7 is 0 and is raised to 1.
std::size_t LevelBytes(std::uint32_t format, unsigned w, unsigned h, unsigned level) {
    return vd::FormatInfo::LevelBytes(format, std::max(1u, w >> level), std::max(1u, h >> level));
}

// Bytes the image stores for a level: from its start to the next level's (or the end).
std::uint64_t StoredBytes(const IImage& img, std::uint32_t level) {
    // The size is taken from the distance between level addresses, so it relies on the image
    // keeping its levels in ascending order in one block.
    const unsigned char* at = img.lineData(0, level);
    const unsigned char* end = level + 1 < img.mipLevels() ? img.lineData(0, level + 1)
                                                           : img.lineData(0, 0) + img.sizeInBytes();
    return end > at ? std::uint64_t(end - at) : 0;
}

// Appends one face's levels in the layer's layout.
void AppendLevels(const IImage& img, std::uint32_t format, std::vector<std::uint8_t>* out) {
    for (std::uint32_t l = 0; l < img.mipLevels(); ++l) {
        const std::size_t want = LevelBytes(format, img.width(), img.height(), l);
        // The stored size can differ from the layer's layout. Copying the smaller of the two keeps
        // the read inside the image, and the zero fill below brings the level up to its full size
        // so that later levels keep their offsets.
        const std::size_t have = std::size_t(std::min<std::uint64_t>(want, StoredBytes(img, l)));
        const unsigned char* src = img.lineData(0, l);
        out->insert(out->end(), src, src + have);
        out->insert(out->end(), want - have, 0);
    }
}

// One face of the layer's image as a core image.
std::shared_ptr<IImage> FaceImage(const vd::DdsImage& image, IImage::Format format, unsigned face) {
    std::shared_ptr<IImage> img =
        ImageUtil::CreateImage(image.width, image.height, format, image.levels);
    if (!img)
        return nullptr;
    // All faces have the same size, so a face starts at its index times one face's share: with
    // 6000 bytes in six faces, face 2 starts at 2000.
    std::size_t at = image.ExpectedBytes() / image.faces * face;
    for (std::uint32_t l = 0; l < image.levels; ++l) {
        const std::size_t bytes = LevelBytes(image.format, image.width, image.height, l);
        const std::size_t room = std::size_t(std::min<std::uint64_t>(bytes, StoredBytes(*img, l)));
        std::memcpy(img->lineData(0, l), image.data.data() + at, room);
        // Advances by the layout's size, not by the bytes copied, so a level the core image stores
        // shorter does not shift the ones after it.
        at += bytes;
    }
    return img;
}

// Writes the value in little-endian order, as DDS headers have it, whatever the byte order of the
// machine. The caller makes sure at + 3 is inside the buffer.
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Each byte is widened to 32 bits unsigned before the shift, so a top byte of 0x80 or more does
// not reach the sign bit of an int. Bytes 08 10 00 00 give 0x1008.
std::uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

} // namespace

// Fills the image only after the file has loaded and its format is accepted, so a failure before
// that leaves the caller's image as it was. Failures reported as wexception or std::exception
// become an error text and false.
bool VeskDdsCodec::Read(const std::wstring& path, vd::DdsImage* image, std::wstring* error) {
    try {
        std::vector<std::shared_ptr<IImage>> faces;
        if (!DDSFileUtil::IsCubeMap(path)) {
            std::shared_ptr<IImage> img = DDSFileUtil::LoadTexture(path);
            if (!img) {
                *error = L"not a DDS file, or it cannot be opened";
                return false;
            }
            faces.push_back(img);
        } else {
            // Each face read as a file of its own: the header without the
            // cube-map flags, then that face's levels.
            std::ifstream in(std::filesystem::path(path), std::ios::binary);
            std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            // The header copy below takes 128 bytes unconditionally, so a shorter file has to be
            // turned away first.
            if (bytes.size() < kHeaderBytes) {
                *error = L"DDS file is truncated";
                return false;
            }
            std::vector<unsigned char> buffer(bytes.begin(), bytes.begin() + kHeaderBytes);
            // With caps2 cleared the loader sees a plain 2D texture and reads a single face. The
            // patched header stays in the buffer for all six rounds.
            Put32(buffer, kCaps2At, 0);
            std::size_t faceBytes = 0;
            for (unsigned f = 0; f < 6; ++f) {
                // faceBytes is still 0 for face 0, which therefore starts right after the header.
                // With faceBytes of 1000, face 2 covers bytes 2128 to 3128.
                const std::size_t at = kHeaderBytes + f * faceBytes;
                // Drops the previous face's levels and keeps the patched header.
                buffer.resize(kHeaderBytes);
                // Face 0 is given the whole rest of the file because the size of a face is not
                // known yet; its decoded size then sets the step for the others. The std::min
                // calls keep both ends inside the file when it is shorter than six faces.
                buffer.insert(buffer.end(),
                              bytes.begin() + std::ptrdiff_t(std::min(at, bytes.size())),
                              f == 0 ? bytes.end()
                                     : bytes.begin() +
                                           std::ptrdiff_t(std::min(at + faceBytes, bytes.size())));
                std::shared_ptr<IImage> img =
                    DDSFileUtil::LoadTextureFromBuffer(buffer.data(), std::uint32_t(buffer.size()));
                if (f == 0)
                    faceBytes = std::size_t(img->sizeInBytes());
                faces.push_back(img);
            }
        }
        const IImage& first = *faces.front();
        if (!ToVesk(first.format(), &image->format)) {
            *error = L"DDS pixel format the graphics layer does not take";
            return false;
        }
        image->width = first.width();
        image->height = first.height();
        image->levels = first.mipLevels();
        image->faces = unsigned(faces.size());
        image->data.clear();
        for (const auto& f : faces)
            AppendLevels(*f, image->format, &image->data);
        return true;
    } catch (const wexception& e) {
        *error = e.message();
    } catch (const std::exception&) {
        *error = L"DDS file could not be read";
    }
    return false;
}

bool VeskDdsCodec::Write(const std::wstring& path, const vd::DdsImage& image, std::wstring* error) {
    IImage::Format format;
    if (!ToCore(image.format, &format)) {
        *error = L"pixel format that DDS files of the program do not hold";
        return false;
    }
    // The face count is tested first because FaceImage divides by it, and the exact size match is
    // what keeps its copies inside the data.
    if ((image.faces != 1 && image.faces != 6) || image.data.size() != image.ExpectedBytes()) {
        *error = L"image data does not match its description";
        return false;
    }
    try {
        if (image.faces == 1) {
            std::shared_ptr<IImage> img = FaceImage(image, format, 0);
            if (!img) {
                *error = L"image too large";
                return false;
            }
            DDSFileUtil::SaveTexture(img, path);
            return true;
        }
        std::vector<unsigned char> file;
        for (unsigned f = 0; f < 6; ++f) {
            std::shared_ptr<IImage> img = FaceImage(image, format, f);
            if (!img) {
                *error = L"image too large";
                return false;
            }
            std::vector<unsigned char> one;
            DDSFileUtil::SaveTextureToMemory(one, img);
            if (one.size() < kHeaderBytes) {
                *error = L"DDS face could not be made";
                return false;
            }
            if (f == 0) {
                // The six faces share one header, taken from face 0 and marked as a cube map. Of
                // each encoded face only the part after its header is appended, in the order of
                // the image's faces.
                file.assign(one.begin(), one.begin() + kHeaderBytes);
                Put32(file, kCapsAt, Get32(file, kCapsAt) | kCapsComplex);
                Put32(file, kCaps2At, kCaps2CubeAllFaces);
            }
            file.insert(file.end(), one.begin() + kHeaderBytes, one.end());
        }
        std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Closing flushes the stream, so a write that fails only at that point still shows in the
        // test below.
        out.close();
        if (!out) {
            std::error_code ec;
            // Removes the partial file. The error_code overload keeps a failed removal from
            // throwing and replacing the write error.
            std::filesystem::remove(std::filesystem::path(path), ec);
            *error = L"DDS file could not be written";
            return false;
        }
        return true;
    } catch (const wexception& e) {
        *error = e.message();
    } catch (const std::exception&) {
        *error = L"DDS file could not be written";
    }
    return false;
}

void VeskDdsCodec::Install() {
    // Static so that the registered pointer stays valid after Install returns; repeated calls
    // register the same object.
    static VeskDdsCodec codec;
    vd::Sys::DdsCodec(&codec);
}

} // namespace orv
