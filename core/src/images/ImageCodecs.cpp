#include "ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "ImageAllocation.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// Decoded sizes above these are refused before any pixel memory is taken: a few bytes of
// header must not be able to ask for gigabytes. Images become textures, and the graphics
// device takes 8192 pixels a side at most (256 MiB of BGRA pixels).
const std::uint32_t kMaxDecodedSide = 8192;
const std::uint64_t kMaxDecodedPixels = std::uint64_t(kMaxDecodedSide) * kMaxDecodedSide;

bool AcceptableSize(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
           width * height <= kMaxDecodedPixels;
}

// Deflate packs at most 1032 bytes into one: a PNG whose filtered rows could not fit into the
// whole file even at that rate claims a size its data cannot hold.
bool PngDataCanHold(std::uint64_t rowBytes, std::uint64_t height, std::size_t fileSize) {
    return (rowBytes + 1) * height / 1032 <= fileSize;
}

// Huffman-coded JPEG data spends at least one bit on every 8 x 8 block of every component
// (the DC difference, in the first scan of a progressive file too). Arithmetic coding can
// spend far less on a flat picture (124 bytes claimed 8192 x 8192 pixels and decoded for 20
// s), and a decoder fills missing data with zeros: it is held to the same floor, which the
// data of any photograph or texture exceeds many times over.
bool JpegDataCanHold(const jpeg_decompress_struct& info, std::size_t fileSize) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks +=
            std::uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks / 8 <= fileSize;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

} // namespace

std::shared_ptr<IImage> DecodeJpeg(const std::uint8_t* data, std::size_t size) {
    // The error handler long-jumps back here from inside the library's C frames, which own
    // no C++ objects; everything this frame owns is released on the way out.
    jpeg_decompress_struct info;
    JpegError error;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    error.mgr.emit_message = JpegSilence;
    std::shared_ptr<IImage> image;
    std::vector<JSAMPLE> cmykRow;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (!AcceptableSize(info.image_width, info.image_height) || !JpegDataCanHold(info, size)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    image = AllocateImage(info.output_width, info.output_height, IImage::BGRA, 1);
    if (!image) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    if (cmyk)
        cmykRow.resize(std::size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* line = image->lineData(info.output_scanline, 0);
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&info, &row, 1);
            continue;
        }
        JSAMPROW row = cmykRow.data();
        jpeg_read_scanlines(&info, &row, 1);
        // Adobe writes inverted CMYK, which is what JPEG files in the wild carry.
        const bool inverted = info.saw_Adobe_marker;
        for (std::uint32_t x = 0; x < info.output_width; ++x) {
            int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2],
                k = cmykRow[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            line[4 * x] = std::uint8_t(y * k / 255);
            line[4 * x + 1] = std::uint8_t(m * k / 255);
            line[4 * x + 2] = std::uint8_t(c * k / 255);
            line[4 * x + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

namespace {

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset)
        png_error(png, "PNG data is truncated");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void PngWarning(png_structp, png_const_charp) {}

void PngErrorExit(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

} // namespace

std::shared_ptr<IImage> DecodePng(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return nullptr;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    PngSource source{data, size, 0};
    std::shared_ptr<IImage> image;
    std::vector<png_bytep> rows;
    std::vector<png_byte> wide;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &source, PngRead);
    png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!AcceptableSize(width, height) ||
        !PngDataCanHold(png_get_rowbytes(png, info), height, size)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    const int colorType = png_get_color_type(png, info);
    const bool deep = png_get_bit_depth(png, info) == 16;
    // Everything to B, G, R, A; sample values as stored, no gamma correction. 16-bit samples
    // are brought to 8 bits below, truncating v * 255 / 65535 like the other tools here do.
    png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, deep ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    // 16-bit images are read pass by pass below, without the library's interlace handling.
    if (!deep)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t sampleBytes = deep ? 2 : 1;
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4 * sampleBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    image = AllocateImage(width, height, IImage::BGRA, 1);
    if (!image) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    if (!deep) {
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = image->lineData(y, 0);
        png_read_image(png, rows.data());
    } else {
        // 16-bit rows are brought to 8 bits as they are decoded, so no 16-bit copy of the
        // image is ever held. An interlaced image arrives as the seven reduced images of its
        // passes, each pixel once; each lands at its place in the image.
        wide.resize(std::size_t(width) * 8);
        const bool adam7 = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
        const int passes = adam7 ? 7 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const png_uint_32 cols = adam7 ? PNG_PASS_COLS(width, pass) : width;
            const png_uint_32 rowsInPass = adam7 ? PNG_PASS_ROWS(height, pass) : height;
            if (cols == 0 || rowsInPass == 0)
                continue;
            for (png_uint_32 r = 0; r < rowsInPass; ++r) {
                png_read_row(png, wide.data(), nullptr);
                const png_uint_32 y = adam7 ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
                std::uint8_t* out = image->lineData(y, 0);
                for (png_uint_32 c = 0; c < cols; ++c) {
                    const png_byte* in = wide.data() + std::size_t(c) * 8;
                    std::uint8_t* px =
                        out + std::size_t(adam7 ? PNG_COL_FROM_PASS_COL(c, pass) : c) * 4;
                    for (int k = 0; k < 4; ++k) {
                        const std::uint32_t v = std::uint32_t(in[2 * k]) << 8 | in[2 * k + 1];
                        px[k] = std::uint8_t(v * 255 / 65535);
                    }
                }
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace orv
