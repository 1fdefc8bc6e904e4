/*
 * Checks ImageUtil from decoding files through resizing, mipmaps and compression to pixel
 * operations such as clearing, swizzling and halos. Loaded pictures are compared with what
 * ImageMagick decodes from the same file, so the load tests need its convert tool on PATH; other
 * inputs are built in memory, some of them as hand-made PNG and JPEG bytes. Failures show up in
 * two ways: a file that cannot be decoded throws wexception, while an unsupported conversion
 * returns an empty pointer or the unchanged input and logs a warning. A LogCapture therefore has
 * to exist before the call whose warning it should see.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageTestTools.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/text/wexception.h"
#include "svtest/LogCapture.h"
#include "svtest/MemoryLimit.h"
#include "svtest/TempDir.h"

#include <jpeglib.h>

namespace image_util_test {

using orv::IImage;
using orv::ImageUtil;
using svtest::LogCapture;
using svtest::MakeImage;
using svtest::PixelAt;
using Size = ImageUtil::Size;

namespace {

// Turns the outcome of a load into text that can be compared. A load that succeeds gives a marker
// string, so an unexpected success shows up as a readable mismatch.
std::wstring LoadError(const std::wstring& path, IImage::Format format = IImage::UNDEFINED) {
    try {
        ImageUtil::Load(path, format);
    } catch (const orv::wexception& e) {
        return e.message();
    }
    return L"(no exception)";
}

// Compares the whole message, not a part of it, so a change to the wording of a warning makes the
// tests that look for it fail.
bool HasWarn(LogCapture& capture, const std::string& text) {
    for (const auto& e : capture.at(log4cplus::WARN_LOG_LEVEL))
        if (e.message == text)
            return true;
    return false;
}

// Collects the sizes that CreateMipmapSizes hands to its sink, in the order they arrive and with
// the base size first.
std::vector<Size> MipSizes(Size base, bool stop, bool compressed) {
    std::vector<Size> out;
    orv::EnumerateIntoPushBackContainer<Size, std::vector<Size>> sink(&out);
    ImageUtil::CreateMipmapSizes(sink, base, stop, compressed);
    return out;
}

// Fills the four bytes of a pixel with different slopes, so that swapped channels, shifted rows or
// mixed-up pixels change the result. The casts wrap at 256: alpha is 253 at x = 51 and 0 at x =
// 52, so wide gradients also hold sharp jumps. The bytes are written in memory order whatever f
// is, so with BGRA p[0] is blue.
ImageUtil::ImagePtr Gradient(std::uint32_t w, std::uint32_t h, IImage::Format f = IImage::RGBA) {
    return MakeImage(w, h, f, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
        p[0] = std::uint8_t(x * 7 + y);
        p[1] = std::uint8_t(y * 5);
        p[2] = std::uint8_t(255 - x);
        p[3] = std::uint8_t(x * 3 + 100);
    });
}

} // namespace

// GoogleTest builds a new fixture object for each test, so each one works in its own TempDir and
// file names may repeat between tests.
class ImageLoad : public testing::Test {
protected:
    // Fixture files drawn with ImageMagick.
    std::string Make(const std::string& name, const std::vector<std::string>& args) {
        // The tool takes its name first and the output file last, with the drawing arguments in
        // between.
        std::vector<std::string> argv{"convert"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(dir.sub(name));
        // This has to be an EXPECT: the ASSERT macros return without a value and so do not compile
        // in a function that returns a string. After a failure the path is still returned, and the
        // load that follows fails as well.
        EXPECT_EQ(svtest::RunTool(argv).exitCode, 0) << name;
        return dir.sub(name);
    }
    svtest::TempDir dir;
};

TEST_F(ImageLoad, PngEqualsImageMagickExactly) {
    // Each entry is a file name with its drawing arguments. A last argument that ends in '-' is
    // not passed on as it stands; it marks an output type for the loop below.
    const std::vector<std::pair<std::string, std::vector<std::string>>> fixtures = {
        {"alpha.png",
         {"-size", "9x6", "xc:none", "-fill", "rgba(255,40,0,0.5)", "-draw", "rectangle 1,1 5,3",
          "-fill", "blue", "-draw", "point 8,5"}},
        {"rgb.png", {"-size", "13x7", "gradient:red-blue", "-type", "TrueColor"}},
        {"gray.png", {"-size", "5x11", "gradient:", "-type", "Grayscale"}},
        {"palette.png", {"-size", "16x4", "gradient:yellow-green", "-colors", "5", "PNG8:-"}},
        {"deep.png", {"-size", "6x6", "gradient:white-black", "-depth", "16", "PNG48:-"}},
        {"interlaced.png", {"-size", "10x10", "plasma:", "-seed", "3", "-interlace", "PNG"}},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.first);
        auto args = f.second;
        std::string path = dir.sub(f.first);
        // "PNG8:-" becomes the prefix "PNG8:" and the tool is told to write "PNG8:" followed by
        // the path. Make cannot do this, because it appends the bare path as the last argument.
        if (args.back().back() == '-') {
            // The output type prefix goes on the file name.
            std::string prefix = args.back().substr(0, args.back().size() - 1);
            args.pop_back();
            std::vector<std::string> argv{"convert"};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.push_back(prefix + path);
            ASSERT_EQ(svtest::RunTool(argv).exitCode, 0);
        } else {
            Make(f.first, args);
        }
        // UNDEFINED asks for no particular format, and the decoder's own BGRA comes back. The path
        // is widened byte by byte, which is right for ASCII names.
        auto image = ImageUtil::Load(std::wstring(path.begin(), path.end()), IImage::UNDEFINED);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), IImage::BGRA);
        EXPECT_EQ(image->mipLevels(), 1u);
        const std::string expected = svtest::MagickRgba(path);
        // Checks the dimensions first, so that the comparison of the bytes below concerns pictures
        // of the same size.
        ASSERT_EQ(expected.size(), std::size_t(image->width()) * image->height() * 4);
        // Comparing inside EXPECT_TRUE keeps the raw pixel bytes out of the failure message.
        EXPECT_TRUE(svtest::RgbaBytes(*image) == expected);
    }
}

TEST_F(ImageLoad, JpegEqualsImageMagickAndIsOpaque) {
    // The upper-case JPG and the longer jpeg also test how extensions are recognised.
    const std::string path =
        Make("photo.JPG", {"-size", "37x21", "plasma:", "-seed", "7", "-quality", "85"});
    const std::string gray = Make("gray.jpeg", {"-size", "8x9", "gradient:", "-type", "Grayscale"});
    for (const auto& p : {path, gray}) {
        auto image = ImageUtil::Load(std::wstring(p.begin(), p.end()), IImage::UNDEFINED);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), IImage::BGRA);
        const std::string ours = svtest::RgbaBytes(*image);
        const std::string theirs = svtest::MagickRgba(p);
        ASSERT_EQ(ours.size(), theirs.size());
        // JPEG decoders may round differently, so the largest difference over all bytes is
        // measured and one step is tolerated. Alpha is part of the comparison too.
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst,
                             std::abs(int(std::uint8_t(ours[i])) - int(std::uint8_t(theirs[i]))));
        EXPECT_LE(worst, 1);
        EXPECT_EQ(ImageUtil::ComputeAlphaHint(*image), ImageUtil::AlphaOpaque);
    }
}

TEST_F(ImageLoad, WantedFormats) {
    const std::string p = Make("c.png", {"-size", "8x8", "gradient:red-blue"});
    const std::wstring path(p.begin(), p.end());
    EXPECT_EQ(ImageUtil::Load(path, IImage::BGRA)->format(), IImage::BGRA);
    EXPECT_EQ(ImageUtil::Load(path, IImage::RGBA)->format(), IImage::RGBA);
    auto dxt5 = ImageUtil::Load(path, IImage::DXT5);
    ASSERT_TRUE(dxt5);
    EXPECT_EQ(dxt5->format(), IImage::DXT5);
    // The capture starts after the loads that succeed, so the warning found below comes from the
    // FLOAT32 request. That request decodes the file but cannot convert it, which gives an empty
    // pointer and not an exception.
    LogCapture capture(log4cplus::WARN_LOG_LEVEL);
    EXPECT_FALSE(ImageUtil::Load(path, IImage::FLOAT32));
    EXPECT_TRUE(HasWarn(capture, "Conversion failed. Unknown or incompatible formats."));
}

TEST_F(ImageLoad, Failures) {
    // One file for each way to fail. The gif is refused for its extension, b.png exists but has no
    // bytes, and the two broken files start with a genuine signature, so they get as far as the
    // decoder.
    dir.write("a.gif", "GIF89a");
    dir.write("b.png", "");
    dir.write("broken.png", "\x89PNG\r\n\x1a\n not really");
    dir.write("broken.jpg", "\xFF\xD8\xFF garbage");
    const std::wstring gif = dir.wsub("a.gif"), empty = dir.wsub("b.png"),
                       missing = dir.wsub("none.jpg"), png = dir.wsub("broken.png"),
                       jpg = dir.wsub("broken.jpg"), noExt = dir.wsub("folder.png/name");
    EXPECT_EQ(LoadError(gif), L"Unsupported file extension: " + gif);
    // The dot in this path belongs to the folder, so the extension must be sought in the last part
    // of the path and not after the last dot of the whole string.
    EXPECT_EQ(LoadError(noExt), L"Unsupported file extension: " + noExt);
    EXPECT_EQ(LoadError(empty), L"File is empty: " + empty);
    EXPECT_EQ(LoadError(missing), L"Failed to open file: " + missing);
    EXPECT_EQ(LoadError(png), L"Image decompression failed: " + png);
    EXPECT_EQ(LoadError(jpg), L"Image decompression failed: " + jpg);
    // A DDS file that does not open is no error: the result is empty.
    EXPECT_FALSE(ImageUtil::Load(dir.wsub("none.DDS"), IImage::RGBA));
}

// Loads 150 damaged variants of a PNG and of a JPEG. Either outcome is fine for a single file, a
// picture or a wexception; an empty pointer, another exception or a crash fails the test.
TEST_F(ImageLoad, DamagedAndOversizedFilesFailCleanly) {
    const std::string png = Make("good.png", {"-size", "24x16", "plasma:", "-seed", "2"});
    const std::string jpg = Make("good.jpg", {"-size", "24x16", "plasma:", "-seed", "2"});
    // The fixed seed makes the damage the same in each run, so a failure can be repeated.
    std::uint32_t seed = 7;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator, taken modulo 2^32, repeat after short periods, so the
        // lowest eight are dropped.
        return seed >> 8;
    };
    int decoded = 0, refused = 0;
    for (const std::string& source : {png, jpg}) {
        std::ifstream in(source, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        const std::string ext = source.substr(source.size() - 4);
        for (int round = 0; round < 150; ++round) {
            // Starts again from the undamaged bytes, so edits do not pile up from round to round.
            // Every third round also cuts the file to between 8 bytes and one less than its full
            // length.
            std::string bytes = original;
            if (round % 3 == 0)
                bytes.resize(8 + next() % (bytes.size() - 8));
            const int edits = 1 + int(next() % 4);
            for (int e = 0; e < edits && !bytes.empty(); ++e)
                bytes[next() % bytes.size()] = char(next());
            dir.write("damaged" + ext, bytes);
            try {
                auto image = ImageUtil::Load(dir.wsub("damaged" + ext), IImage::UNDEFINED);
                ASSERT_TRUE(image);
                ++decoded;
            } catch (const orv::wexception&) {
                ++refused;
            }
        }
    }
    // Guards the test itself: if no file had been refused, the edits would not have reached
    // anything that matters to the decoders.
    EXPECT_GT(refused, 0);
    // A tiny file that claims a huge picture is refused before any pixel memory is taken.
    const std::string big = Make("big.png", {"-size", "8x8", "xc:red"});
    std::ifstream in(big, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // IHDR width and height at bytes 16 to 23, then the chunk's CRC at 29 to 32.
    const std::string huge = std::string("\x00\x00\xF0\x00\x00\x00\xF0\x00", 8);
    bytes.replace(16, 8, huge);
    // The checksum must match the new sides, or the file could be refused as corrupt before its
    // size is looked at. It covers the 4 bytes of the chunk type and the 13 of its data, which are
    // bytes 12 to 28.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // PNG stores numbers with the highest byte first: k = 0 shifts by 24 and k = 3 by 0.
    for (int k = 0; k < 4; ++k)
        bytes[29 + k] = char(crc >> (24 - 8 * k));
    dir.write("huge.png", bytes);
    EXPECT_THROW(ImageUtil::Load(dir.wsub("huge.png"), IImage::UNDEFINED), orv::wexception);
}

namespace {

// The CRC-32 that PNG uses, computed bit by bit. The term 0u - (crc & 1u) is all ones when the
// lowest bit is set and 0 otherwise, so the polynomial is applied without a branch.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds the string from a list of four chars, so zero bytes are kept: 16384 gives 00 00 40 00.
std::string BigEndian32(std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length counts the data alone, while the checksum covers type and data. An empty data string
// is valid and gives a length of 0, as for IEND. The type must have exactly four characters.
std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian32(std::uint32_t(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A complete, tiny PNG of 16-bit RGBA pixels that claims width x height: its one IDAT holds a
// zlib stream of a single stored block with the first row's filter byte and one pixel.
std::string TinyDeepPng(std::uint32_t width, std::uint32_t height) {
    // One filter byte and one pixel of four 16-bit channels make 9 bytes, far less than a row of
    // the claimed width needs.
    const std::string raw(9, '\0');
    // Adler-32, the checksum that ends a zlib stream. For nine zero bytes a stays 1 and b counts
    // up to 9, so the stream ends in 00 09 00 01.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw)
        a = (a + c) % 65521, b = (b + a) % 65521;
    // A stored block gives its length as two bytes, low byte first, and then their complement: 09
    // 00 F6 FF. The high bytes are written as constants, so this holds while raw is shorter than
    // 256 bytes.
    const std::string zlib = std::string("\x78\x01\x01", 3) + char(raw.size()) + '\0' +
                             char(~raw.size()) + '\xFF' + raw + BigEndian32(b << 16 | a);
    // The two sides, then bit depth 16, colour type 6 (RGBA) and zeros for compression, filter and
    // no interlacing, 13 bytes in total.
    const std::string ihdr =
        BigEndian32(width) + BigEndian32(height) + std::string("\x10\x06\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", zlib) +
           PngChunk("IEND", "");
}

// A JPEG whose frame header (Huffman or arithmetic coding) claims width x height instead.
std::string JpegClaiming(const std::string& small, std::uint32_t width, std::uint32_t height) {
    std::string bytes = small;
    // Starts behind the two-byte start marker and takes the first match. The bound i + 9 keeps the
    // four bytes overwritten below inside the string.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        const unsigned char m = std::uint8_t(bytes[i + 1]);
        if (bytes[i] == '\xFF' && (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA)) {
            // After the marker come two bytes of length and one of precision, then height before
            // width, two bytes each with the high one first: 8192 is written as 20 00. Sides above
            // 65535 do not fit.
            bytes[i + 5] = char(height >> 8), bytes[i + 6] = char(height);
            bytes[i + 7] = char(width >> 8), bytes[i + 8] = char(width);
            return bytes;
        }
    }
    // No frame header was found. The caller asserts that the bytes are not empty, so this cannot
    // pass for a refused file.
    return std::string();
}

// An arithmetic-coded JPEG of grey pixels from `value`, written by libjpeg (ImageMagick
// writes Huffman coding only).
std::string ArithmeticJpeg(int width, int height, int (*value)(int x, int y)) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error, so no error code is
    // checked below.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, which has to be set first. They also reset
    // arith_code, so that is set afterwards.
    jpeg_set_defaults(&info);
    info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width), 0);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and tells value which
    // row is being made.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x)
            row[std::size_t(x)] = JSAMPLE(value(x, int(info.next_scanline)));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg allocated the buffer and leaves it to the caller, even after the compressor is
    // destroyed. The pointer and size are final once jpeg_finish_compress has run, and the bytes
    // are copied before the buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// Repeatable grey values from 0 to 250 that jump between neighbours, for instance 0 at (0, 0) and
// 231 at (1, 1). They compress badly, so the file keeps many bytes per block.
int Noise(int x, int y) {
    return (x * 7919 + y * 104729 + x * y * 31) % 251;
}

// JPEG subtracts 128 from a sample before its transform, so each coefficient of such a picture is
// 0 and the file is about as small as it can get.
int Flat(int, int) {
    return 128;
}

} // namespace

// Tiny files that claim huge pictures are refused before their pixels take memory: the
// claimed size is checked against the data, 16-bit rows are converted as they are decoded and
// images are capped at what textures take (8192 a side). Each load runs in a child whose
// memory may grow by 64 MiB only.
TEST_F(ImageLoad, TinyFilesClaimingHugePicturesStayUnderAMemoryLimit) {
    const std::string small = Make("small.jpg", {"-size", "16x16", "plasma:", "-seed", "1"});
    std::ifstream in(small, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        std::string name;
        std::string bytes;
    };
    // Sides of 16384 exceed the cap, but 8192 is within it, so those files must be refused for
    // holding too little data. As 32-bit pixels an 8192 x 8192 picture would take 256 MiB, four
    // times the memory allowed.
    const Case cases[] = {
        {"deep16k.png", TinyDeepPng(16384, 16384)},
        {"deep8k.png", TinyDeepPng(8192, 8192)},
        {"wide.png", TinyDeepPng(8192, 1)},
        {"huge16k.jpg", JpegClaiming(jpeg, 16384, 16384)},
        {"huge8k.jpg", JpegClaiming(jpeg, 8192, 8192)},
        {"arithmetic8k.jpg", JpegClaiming(ArithmeticJpeg(16, 16, Noise), 8192, 8192)},
        // Flat and honestly encoded, but below a bit per block as no Huffman-coded file is.
        {"flat-arithmetic.jpg", ArithmeticJpeg(2048, 2048, Flat)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        // For the flat picture this proves the low density: 2048 x 2048 pixels are 65536 blocks,
        // while fewer than 2048 bytes are under 16384 bits.
        EXPECT_LT(c.bytes.size(), 2048u);
        dir.write(c.name, c.bytes);
        const std::wstring path = dir.wsub(c.name);
        // The child reports by number: 0 for the expected refusal, 2 for a wexception with another
        // message and 1 for a file that loaded. The message matters, since a failure for some
        // other reason would not show that the size check works.
        const int rc = svtest::RunWithMemoryBudget(64 << 20, [&] {
            try {
                ImageUtil::Load(path, IImage::UNDEFINED);
            } catch (const orv::wexception& e) {
                return e.message() == L"Image decompression failed: " + path ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(ImageLoad, ArithmeticCodedJpegsThatHoldTheirDataLoad) {
    // The counterpart to the refused arithmetic files: the noise leaves enough data for its 8 x 6
    // blocks, so a check of size against data must let it through.
    const std::string bytes = ArithmeticJpeg(64, 48, Noise);
    // The frame header is the one of arithmetic coding.
    ASSERT_NE(bytes.find("\xFF\xC9"), std::string::npos);
    dir.write("arithmetic.jpg", bytes);
    const auto image = ImageUtil::Load(dir.wsub("arithmetic.jpg"), IImage::UNDEFINED);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64u);
    EXPECT_EQ(image->height(), 48u);
}

TEST_F(ImageLoad, LargeFilesThatHoldTheirDataStillLoad) {
    // One colour compresses as far as deflate goes; the file still holds its rows.
    const std::string flat = Make("flat.png", {"-size", "2048x2048", "xc:teal"});
    auto image = ImageUtil::Load(std::wstring(flat.begin(), flat.end()), IImage::UNDEFINED);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2048u);
    // A flat grey JPEG again, but Huffman-coded, so it must load where the flat arithmetic one
    // above is refused.
    const std::string grey = Make("flat.jpg", {"-size", "2048x1024", "xc:gray50"});
    image = ImageUtil::Load(std::wstring(grey.begin(), grey.end()), IImage::UNDEFINED);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 1024u);
    // 16-bit rows, interlaced or not, land where ImageMagick puts them (within the one step
    // that truncating rather than rounding 16 bits to 8 may make).
    for (const char* interlace : {"None", "PNG"}) {
        SCOPED_TRACE(interlace);
        const std::string name = dir.sub(std::string("deep-") + interlace + ".png");
        ASSERT_EQ(svtest::RunTool({"convert", "-size", "11x9", "plasma:", "-seed", "6", "-depth",
                                   "16", "-interlace", interlace, "PNG64:" + name})
                      .exitCode,
                  0);
        auto deep = ImageUtil::Load(std::wstring(name.begin(), name.end()), IImage::UNDEFINED);
        ASSERT_TRUE(deep);
        const std::string ours = svtest::RgbaBytes(*deep);
        const std::string theirs = svtest::MagickRgba(name);
        ASSERT_EQ(ours.size(), theirs.size());
        // The 16-bit value 511 shows the tolerated step: cutting off the low byte gives 1, while
        // 511 / 257 rounds to 2.
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst,
                             std::abs(int(std::uint8_t(ours[i])) - int(std::uint8_t(theirs[i]))));
        EXPECT_LE(worst, 1);
    }
}

TEST(ImageResize, FastPathSelection) {
    // Block values where the rounded 2x2 mean (fast path) and the truncated bilinear mean
    // (interpolating path) differ: 1, 2, 2, 2 gives 2 against 1.
    auto pattern = [](std::uint32_t w, std::uint32_t h) {
        // The four values of a block add up to 7. The fast path gives (7 + 2) / 4 = 2, while the
        // interpolating one cuts 1.75 down to 1, so a single byte of the result tells which path
        // ran.
        return MakeImage(w, h, IImage::RGBA, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
            const std::uint8_t v = (x % 2 == 0 && y % 2 == 0) ? 1 : 2;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        });
    };
    auto big = pattern(64, 32);
    auto fast = ImageUtil::Resize(big, Size(32, 16), false);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->width(), 32u);
    EXPECT_EQ(fast->height(), 16u);
    EXPECT_EQ(PixelAt(*fast, 5, 7)[0], 2);
    EXPECT_EQ(PixelAt(*fast, 31, 15)[0], 2);
    // The same halving with the last argument set: the value 1 shows that it forces interpolation
    // even where the fast path applies.
    auto interpolated = ImageUtil::Resize(big, Size(32, 16), true);
    EXPECT_EQ(PixelAt(*interpolated, 5, 7)[0], 1);
    // Also an exact halving with the flag off, yet 1 is expected: halving both sides does not by
    // itself select the fast path.
    auto twelve = ImageUtil::Resize(pattern(12, 12), Size(6, 6), false);
    EXPECT_EQ(PixelAt(*twelve, 2, 2)[0], 1);
    // Same size: the very same object.
    EXPECT_EQ(ImageUtil::Resize(big, Size(64, 32), false), big);
}

TEST(ImageResize, FastPathMatchesTheRoundedMeanEverywhere) {
    auto src = Gradient(48, 10);
    auto dst = ImageUtil::Resize(src, Size(24, 5), false);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 24; ++x)
            for (int c = 0; c < 4; ++c) {
                const int sum =
                    PixelAt(*src, 2 * x, 2 * y)[c] + PixelAt(*src, 2 * x + 1, 2 * y)[c] +
                    PixelAt(*src, 2 * x, 2 * y + 1)[c] + PixelAt(*src, 2 * x + 1, 2 * y + 1)[c];
                // Adding 2 before the division rounds halves up. The wrapped gradient tests large
                // differences too: red at (18, 0) comes from 252, 3, 253 and 4, whose sum of 512
                // gives 514 / 4 = 128.
                ASSERT_EQ(PixelAt(*dst, x, y)[c], (sum + 2) / 4) << x << "," << y << "," << c;
            }
}

TEST(ImageResize, InterpolationWeightsColourByAlpha) {
    // Left half opaque red, right half transparent green: colours never bleed from
    // transparent pixels, alpha blends.
    auto src = MakeImage(4, 1, IImage::RGBA, [](std::uint32_t x, std::uint32_t, std::uint8_t* p) {
        if (x < 2) {
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        } else {
            p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;
        }
    });
    auto dst = ImageUtil::Resize(src, Size(3, 1), true);
    // This pixel lies halfway between the last red and the first green one. Averaging the bytes
    // alone would give 127 for both colours; weighted by alpha, the transparent green counts for
    // nothing and red stays 255. Alpha itself is averaged, 127.5 cut to 127.
    const std::uint8_t* mid = PixelAt(*dst, 1, 0);
    EXPECT_EQ(mid[0], 255);
    EXPECT_EQ(mid[1], 0);
    EXPECT_EQ(mid[3], 127);
    EXPECT_EQ(PixelAt(*dst, 2, 0)[3], 0);
    EXPECT_EQ(PixelAt(*dst, 2, 0)[1], 0); // all weights 0: pixel 0
    // A uniform area stays exactly uniform at any scale.
    auto flat = MakeImage(7, 5, IImage::BGRA, [](std::uint32_t, std::uint32_t, std::uint8_t* p) {
        p[0] = 77, p[1] = 130, p[2] = 201, p[3] = 255;
    });
    // Scales by uneven factors, 23 / 7 and 13 / 5, so the weights are fractions. If they did not
    // add up exactly, truncation would lower some bytes by one.
    auto up = ImageUtil::Resize(flat, Size(23, 13), false);
    for (std::uint32_t y = 0; y < 13; ++y)
        for (std::uint32_t x = 0; x < 23; ++x)
            ASSERT_EQ(std::memcmp(PixelAt(*up, x, y), PixelAt(*flat, 0, 0), 4), 0);
    // Floats interpolate as values.
    auto f = ImageUtil::CreateImage(2, 1, IImage::FLOAT32, 1);
    const float v[2] = {1.0f, 3.0f};
    std::memcpy(f->lineData(0, 0), v, 8);
    // The single result pixel is the mean of both values, (1 + 3) / 2 = 2. The floats are copied
    // with memcpy because the image hands out plain bytes.
    auto g = ImageUtil::Resize(f, Size(1, 1), false);
    float out;
    std::memcpy(&out, g->lineData(0, 0), 4);
    EXPECT_FLOAT_EQ(out, 2.0f);
}

TEST(ImageMipmaps, Sizes) {
    // With stop set, the compressed chain ends as soon as one side is down to 4, here at 16 x 4.
    auto s = MipSizes(Size(256, 64), true, true);
    EXPECT_EQ(s, (std::vector<Size>{{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}}));
    // Without stop the longer side goes on halving while the shorter one is held at 4, the side of
    // a block. The uncompressed chain below does the same with a minimum of 1.
    s = MipSizes(Size(256, 64), false, true);
    EXPECT_EQ(
        s, (std::vector<Size>{{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 4}, {4, 4}}));
    s = MipSizes(Size(8, 2), false, false);
    EXPECT_EQ(s, (std::vector<Size>{{8, 2}, {4, 1}, {2, 1}, {1, 1}}));
    // An empty base is passed on as it is, and the chain then continues from 4 x 4 instead of
    // ending or repeating 0 x 0.
    s = MipSizes(Size(0, 0), false, false);
    EXPECT_EQ(s, (std::vector<Size>{{0, 0}, {4, 4}, {2, 2}, {1, 1}}));
}

TEST(ImageMipmaps, CompressedChainIsEnlargedAndFlattened) {
    auto src = Gradient(100, 60);
    const std::string before = svtest::RgbaBytes(*src);
    std::vector<ImageUtil::ImagePtr> sequence;
    // Runs the steps one at a time, so that the result of CreateMipmaps further down can be
    // compared with them. The sides go up to the next powers of two, 100 x 60 to 128 x 64.
    auto adjusted = ImageUtil::AdjustImageForCompression(src, false, nullptr);
    ImageUtil::CreateMipmapSequence(sequence, adjusted, false, true, true, true, nullptr);
    ASSERT_EQ(sequence.size(), 5u);
    const Size expected[] = {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Size(std::int32_t(sequence[k]->width()), std::int32_t(sequence[k]->height())),
                  expected[k]);
    }
    // Level 0 is the adjusted image itself and not a copy, so whatever changes it in place changes
    // both.
    EXPECT_EQ(sequence[0], adjusted);
    // The last level is flattened: its 8 x 4 pixels all equal the first one.
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(std::memcmp(PixelAt(*sequence[4], x, y), PixelAt(*sequence[4], 0, 0), 4), 0);

    auto mips = ImageUtil::CreateMipmaps(src, IImage::DXT1, false, nullptr);
    ASSERT_TRUE(mips);
    EXPECT_EQ(mips->format(), IImage::DXT1);
    EXPECT_EQ(mips->width(), 128u);
    EXPECT_EQ(mips->height(), 64u);
    EXPECT_EQ(mips->mipLevels(), 5u);
    EXPECT_EQ(svtest::RgbaBytes(*src), before);
    // Level 4 is the compressed flattened level: one colour in both of its blocks.
    auto last = ImageUtil::CreateImage(8, 4, IImage::DXT1, 1);
    // Two DXT1 blocks of 8 bytes cover 8 x 4 pixels, hence 16 bytes. Equal blocks show that
    // flattening took place before compression.
    std::memcpy(last->lineData(0, 0), mips->lineData(0, 4), 16);
    auto expectedLast = ImageUtil::CompressImage(sequence[4], IImage::DXT1);
    EXPECT_EQ(std::memcmp(last->lineData(0, 0), expectedLast->lineData(0, 0), 16), 0);
}

TEST(ImageMipmaps, FlatteningNeverTouchesTheCallersImage) {
    // The critical case: 4 x 4 needs no enlarging, so AdjustImageForCompression returns the
    // caller's own object, and this sole level is also the last one, which gets flattened. Without
    // a copy in between, the source would be overwritten.
    auto src = Gradient(4, 4);
    const std::string before = svtest::RgbaBytes(*src);
    auto mips = ImageUtil::CreateMipmaps(src, IImage::DXT5, false, nullptr);
    ASSERT_TRUE(mips);
    EXPECT_EQ(mips->mipLevels(), 1u);
    EXPECT_EQ(svtest::RgbaBytes(*src), before);
}

TEST(ImageMipmaps, UncompressedChainDownToOnePixel) {
    auto src = Gradient(64, 64);
    auto mips = ImageUtil::CreateMipmaps(src, IImage::RGBA, false, nullptr);
    ASSERT_TRUE(mips);
    EXPECT_EQ(mips->mipLevels(), 7u);
    EXPECT_EQ(mips->format(), IImage::RGBA);
    // Each level is the halving of the one before; none is flattened.
    ImageUtil::ImagePtr level = src;
    // Rebuilds the chain by halving the previous level and not the source, so rounding adds up the
    // same way on both sides. Level 0 is compared with the source itself.
    for (std::uint32_t k = 0; k < 7; ++k) {
        const std::uint32_t side = 64u >> k;
        if (k > 0)
            level = ImageUtil::Resize(level, Size(std::int32_t(side), std::int32_t(side)), false);
        ASSERT_EQ(std::memcmp(mips->lineData(0, k), level->lineData(0, 0), side * side * 4), 0)
            << "level " << k;
    }
    // Level 5 is 2 x 2, and its first two pixels still differ, so it was not flattened to one
    // colour.
    EXPECT_NE(std::memcmp(mips->lineData(0, 5), mips->lineData(0, 5) + 4, 4), 0);
    // To BGRA: the levels are converted, not left unwritten.
    auto bgra = ImageUtil::CreateMipmaps(src, IImage::BGRA, false, nullptr);
    ASSERT_TRUE(bgra);
    // Byte 0 is blue in BGRA and byte 2 is blue in RGBA; for x = 3 the gradient puts 255 - 3 = 252
    // there.
    EXPECT_EQ(PixelAt(*bgra, 3, 0)[0], PixelAt(*src, 3, 0)[2]);
}

TEST(ImageUtilOps, AdjustImageForCompression) {
    auto tall = Gradient(3, 1000);
    // Each side is raised on its own to a power of two of at least 4: 3 becomes 4 and 1000 becomes
    // 1024. A size that already fits returns the same object, and a null image an empty pointer.
    auto adjusted = ImageUtil::AdjustImageForCompression(tall, false, nullptr);
    EXPECT_EQ(adjusted->width(), 4u);
    EXPECT_EQ(adjusted->height(), 1024u);
    auto four = Gradient(4, 4);
    EXPECT_EQ(ImageUtil::AdjustImageForCompression(four, false, nullptr), four);
    EXPECT_FALSE(ImageUtil::AdjustImageForCompression(nullptr, false, nullptr));
}

TEST(ImageUtilOps, ForceFormatTable) {
    auto rgba = Gradient(8, 8);
    EXPECT_EQ(ImageUtil::ForceFormat(rgba, IImage::RGBA), rgba);
    EXPECT_FALSE(ImageUtil::ForceFormat(nullptr, IImage::RGBA));
    auto bgra = ImageUtil::ForceFormat(rgba, IImage::BGRA);
    EXPECT_EQ(bgra->format(), IImage::BGRA);
    // RgbaBytes reorders the channels according to the format, so equal strings mean that the
    // bytes were really swapped and not just relabelled.
    EXPECT_EQ(svtest::RgbaBytes(*bgra), svtest::RgbaBytes(*rgba));
    auto dxt1 = ImageUtil::ForceFormat(rgba, IImage::DXT1);
    EXPECT_EQ(dxt1->format(), IImage::DXT1);
    {
        // Changing one compressed format into another works but logs a warning. The block limits
        // the capture to this conversion.
        LogCapture capture(log4cplus::WARN_LOG_LEVEL);
        auto dxt5 = ImageUtil::ForceFormat(dxt1, IImage::DXT5);
        ASSERT_TRUE(dxt5);
        EXPECT_EQ(dxt5->format(), IImage::DXT5);
        EXPECT_TRUE(HasWarn(capture, "Performance warning: Converting between DXT1 and DXT2 is "
                                     "expensive and usually doesn't make sense."));
    }
    EXPECT_EQ(ImageUtil::ForceFormat(dxt1, IImage::RGBA)->format(), IImage::RGBA);
    auto f = ImageUtil::CreateImage(4, 4, IImage::FLOAT32, 1);
    // A float image converts to none of these targets. The capture is new in each round, so a
    // warning from the previous target cannot satisfy the check.
    for (auto target : {IImage::RGBA, IImage::DXT5, IImage::UNDEFINED}) {
        LogCapture capture(log4cplus::WARN_LOG_LEVEL);
        EXPECT_FALSE(ImageUtil::ForceFormat(f, target));
        EXPECT_TRUE(HasWarn(capture, "Conversion failed. Unknown or incompatible formats."));
    }
}

TEST(ImageUtilOps, SwizzleKeepsEveryLevel) {
    // A 16 x 8 source gives five levels down to 1 x 1, and the loop looks at the first pixel of
    // each.
    auto mips = ImageUtil::CreateMipmaps(Gradient(16, 8), IImage::RGBA, false, nullptr);
    auto swapped = ImageUtil::SwizzleRBChannels(mips);
    ASSERT_EQ(swapped->mipLevels(), mips->mipLevels());
    for (std::uint32_t k = 0; k < mips->mipLevels(); ++k) {
        // The comparison needs mips to be unchanged: in the first pixel of level 0 red is 0 and
        // blue 255, so swapping in place would fail here.
        const std::uint8_t* a = mips->lineData(0, k);
        const std::uint8_t* b = swapped->lineData(0, k);
        EXPECT_EQ(a[0], b[2]);
        EXPECT_EQ(a[2], b[0]);
        EXPECT_EQ(a[3], b[3]);
    }
    auto dxt = ImageUtil::CompressImage(Gradient(4, 4), IImage::DXT1);
    LogCapture capture(log4cplus::WARN_LOG_LEVEL);
    // Compressed blocks have no separate channel bytes to swap, so the same object comes back
    // along with a warning.
    EXPECT_EQ(ImageUtil::SwizzleRBChannels(dxt), dxt);
    EXPECT_TRUE(HasWarn(capture, "Channel swizzling is only supported for uncompressed images"));
}

TEST(ImageUtilOps, AlphaHints) {
    // Makes a one-row image with a pixel for each alpha value. The inner lambda refers to the
    // vector, which lives until MakeImage has filled the image.
    auto withAlphas = [](std::vector<std::uint8_t> alphas) {
        return MakeImage(std::uint32_t(alphas.size()), 1, IImage::RGBA,
                         [&](std::uint32_t x, std::uint32_t, std::uint8_t* p) {
                             p[0] = p[1] = p[2] = 9;
                             p[3] = alphas[x];
                         });
    };
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*withAlphas({0, 255, 255})), ImageUtil::AlphaBinary);
    // A single alpha of 254 is enough to turn the hint from binary to blended.
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*withAlphas({0, 255, 254})), ImageUtil::AlphaBlended);
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*withAlphas({255, 255})), ImageUtil::AlphaOpaque);
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*withAlphas({0, 0})), ImageUtil::AlphaTransparent);
    // No pixels are written to these three images, so the hints follow from the format: opaque for
    // DXT1, undetermined for DXT5 and FLOAT32.
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*ImageUtil::CreateImage(4, 4, IImage::DXT1, 1)),
              ImageUtil::AlphaOpaque);
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*ImageUtil::CreateImage(4, 4, IImage::DXT5, 1)),
              ImageUtil::AlphaUndetermined);
    EXPECT_EQ(ImageUtil::ComputeAlphaHint(*ImageUtil::CreateImage(4, 4, IImage::FLOAT32, 1)),
              ImageUtil::AlphaUndetermined);
}

TEST(ImageUtilOps, AverageColorOfTheLastLevel) {
    auto dxt = ImageUtil::CreateImage(4, 4, IImage::DXT1, 1);
    // A compressed image is not decoded for this; the result is a fixed grey.
    EXPECT_EQ(ImageUtil::AverageColor(dxt), (orv::Vec<4, unsigned int>(180u, 180u, 180u, 255u)));
    auto img = ImageUtil::CreateImage(4, 2, IImage::RGBA, 2);
    ImageUtil::Clear(img, std::uint32_t(0x10203040));
    // Level 1 (2 x 1) holds 0x40,0x30,0x20,0x10 and 0x42,0x32,0x22,0x12.
    std::uint8_t* p = img->lineData(0, 1);
    // Changes the second pixel of level 1 alone. The averages then come to 0x41, 0x31, 0x21 and
    // 0x11, while level 0 would still give 0x40, 0x30, 0x20 and 0x10, which shows that the last
    // level is the one read.
    p[4] = 0x42, p[5] = 0x32, p[6] = 0x22, p[7] = 0x12;
    EXPECT_EQ(ImageUtil::AverageColor(img),
              (orv::Vec<4, unsigned int>(0x41u, 0x31u, 0x21u, 0x11u)));
}

TEST(ImageUtilOps, ClearAndClearAlpha) {
    auto img = ImageUtil::CreateImage(8, 4, IImage::BGRA, 3);
    ImageUtil::Clear(img, std::uint32_t(0x11223344));
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t w = 8u >> k, h = std::max(1u, 4u >> k);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, img->lineData(y, k) + 4 * x, 4);
                ASSERT_EQ(v, 0x11223344u);
            }
    }
    // Changes the fourth byte of each pixel and leaves the colours alone. Level 2 is checked to
    // show that the smaller levels are reached; its first byte is still 0x44, the low byte of the
    // cleared value on a little-endian machine.
    ImageUtil::ClearAlpha(img, 7);
    EXPECT_EQ(PixelAt(*img, 1, 0, 2)[3], 7);
    EXPECT_EQ(PixelAt(*img, 1, 0, 2)[0], 0x44);
    {
        LogCapture capture(log4cplus::WARN_LOG_LEVEL);
        // The float overload refuses an image of byte channels: it warns and leaves the pixels as
        // they were.
        ImageUtil::Clear(img, 1.5f);
        EXPECT_TRUE(
            HasWarn(capture, "Clear image failed. Image is null or has inappropriate format"));
        EXPECT_EQ(PixelAt(*img, 0, 0)[0], 0x44);
        ImageUtil::ClearAlpha(ImageUtil::CreateImage(4, 4, IImage::FLOAT32, 1), 1);
        EXPECT_TRUE(
            HasWarn(capture, "ClearAlpha failed: image is null or has inappropriate format"));
    }
    auto f = ImageUtil::CreateImage(2, 2, IImage::FLOAT32, 2);
    ImageUtil::Clear(f, 2.5f);
    float v;
    // Reads level 1, a single pixel, so clearing floats has to go beyond level 0 as well.
    std::memcpy(&v, f->lineData(0, 1), 4);
    EXPECT_EQ(v, 2.5f);
    // Levels that do not halve both sides stay inside the block (checked by the sanitizer).
    auto odd = ImageUtil::CreateImage(64, 16, IImage::RGBA, 7);
    ImageUtil::Clear(odd, std::uint32_t(1));
    ImageUtil::ClearAlpha(odd, 3);
    auto oddSwapped = ImageUtil::SwizzleRBChannels(odd);
    ImageUtil().PreMultiplyAlpha(*odd);
    ImageUtil::AverageColor(odd);
}

TEST(ImageUtilOps, PreMultiplyAlpha) {
    auto img = ImageUtil::CreateImage(2, 2, IImage::RGBA, 2);
    ImageUtil::Clear(img, std::uint32_t(0x80FF6432)); // R 0x32, G 0x64, B 0xFF, A 0x80
    ImageUtil util;
    util.PreMultiplyAlpha(*img);
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint8_t* p = img->lineData(0, k);
        // Products are divided by 255 and cut off: 50 * 128 / 255 = 25, 100 * 128 / 255 = 50 and
        // 255 * 128 / 255 = 128. Alpha keeps its value, and both levels must be treated.
        EXPECT_EQ(p[0], 0x32 * 0x80 / 255);
        EXPECT_EQ(p[1], 0x64 * 0x80 / 255);
        EXPECT_EQ(p[2], 0xFF * 0x80 / 255);
        EXPECT_EQ(p[3], 0x80);
    }
}

TEST(ImageUtilOps, HaloAroundAShape) {
    // One opaque blue pixel in the middle of transparent ones. The transparent pixels are blue as
    // well, so yellow around the centre can only come from the halo.
    auto img = MakeImage(5, 5, IImage::RGBA, [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
        const bool centre = x == 2 && y == 2;
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = centre ? 255 : 0;
    });
    const orv::Color4B yellow(255, 255, 0, 255);
    auto halo = ImageUtil::CreateHalo(img, 2, yellow, IImage::RGBA);
    ASSERT_TRUE(halo);
    EXPECT_NE(halo, img);
    // Returns the bytes as ints, so that a failed comparison prints numbers and not characters.
    auto px = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = PixelAt(*halo, x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(2, 2), (std::vector<int>{0, 0, 255, 255}));   // the shape stays
    EXPECT_EQ(px(2, 1), (std::vector<int>{255, 255, 0, 255})); // edge neighbour, pass 0
    EXPECT_EQ(px(1, 1), (std::vector<int>{255, 255, 0, 180})); // corner neighbour, 255/sqrt 2
    EXPECT_EQ(px(2, 0), (std::vector<int>{255, 255, 0, 127})); // pass 1, faded to 127
    // The faded value is cut to 127 before the diagonal is applied: 127 / sqrt 2 = 89.8 gives 89,
    // whereas 127.5 / sqrt 2 would give 90.
    EXPECT_EQ(px(0, 0), (std::vector<int>{255, 255, 0, 89}));  // pass 1 corner
    // The input is untouched, and BGRA packs the halo colour with blue first.
    EXPECT_EQ(PixelAt(*img, 2, 1)[3], 0);
    auto bgra = ImageUtil::CreateHalo(img, 1, orv::Color4B(10, 20, 30, 255), IImage::BGRA);
    EXPECT_EQ(PixelAt(*bgra, 2, 1)[0], 30);
    EXPECT_EQ(PixelAt(*bgra, 2, 1)[2], 10);
    // No pass: the image as it is.
    auto none = ImageUtil::CreateHalo(img, 0, yellow, IImage::RGBA);
    EXPECT_EQ(svtest::RgbaBytes(*none), svtest::RgbaBytes(*img));
    EXPECT_FALSE(ImageUtil::CreateHalo(nullptr, 2, yellow, IImage::RGBA));
}

} // namespace image_util_test
