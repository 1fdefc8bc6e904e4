/*
 * Loads, resizes, converts and edits images held in memory, chiefly 32-bit RGBA and BGRA ones. Mip
 * chains are built in stages: the source may first be enlarged to power-of-two sides, the levels
 * are then shrunk one from another, and finally they are packed into one image, converted or
 * block-compressed on the way. Loading a JPEG or PNG throws when the file cannot be read or
 * decoded, while the other operations mostly log a warning and return null. Several calls return
 * the very pointer they were given when there is nothing to change, so a result may share its
 * pixels with the input.
 */
#include "svcore/images/ImageUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <emmintrin.h>

#include "DxtCodec.h"
#include "ImageAllocation.h"
#include "ImageCodecs.h"
#include "ImageLevels.h"
#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/Image.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"

namespace orv {

namespace {

bool Is32BitColour(IImage::Format format) {
    return format == IImage::RGBA || format == IImage::BGRA;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

// Halves level 0 of a 32-bit image: each target byte is the rounded mean of its 2 x 2 source
// bytes. Source width a multiple of 8, so four target pixels take one 16-byte step.
void HalveFast(const IImage& src, IImage& dst) {
    // Target row y reads source rows 2y and 2y + 1, so the source must be exactly twice the target
    // on both sides; Resize checks this before it calls.
    const std::uint32_t tw = dst.width(), th = dst.height();
    for (std::uint32_t y = 0; y < th; ++y) {
        const std::uint8_t* s0 = src.lineData(2 * y, 0);
        const std::uint8_t* s1 = src.lineData(2 * y + 1, 0);
        std::uint8_t* d = dst.lineData(y, 0);
        // The 16-byte loads and the streaming store fault on an address that is not a multiple of
        // 16. Or-ing the three addresses tests them together: a low bit set in one of them sends
        // the row to the scalar loop.
        const bool aligned =
            ((reinterpret_cast<std::uintptr_t>(s0) | reinterpret_cast<std::uintptr_t>(s1) |
              reinterpret_cast<std::uintptr_t>(d)) &
             15) == 0;
        if (!aligned) {
            for (std::uint32_t x = 0; x < tw * 4; ++x) {
                // c is the same channel in the left pixel of the source pair, and c + 4 is its
                // right neighbour. Target byte 5 is channel 1 of pixel 1, so c = 8 + 1 = 9. Adding
                // 2 before the division rounds: 1, 2, 2, 2 give 9 / 4 = 2.
                const std::uint32_t c = (x / 4) * 8 + x % 4;
                d[x] = std::uint8_t((s0[c] + s0[c + 4] + s1[c] + s1[c + 4] + 2) / 4);
            }
            continue;
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi16(2);
        for (std::uint32_t x = 0; x < tw; x += 4) {
            const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(s0 + 8 * x));
            const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(s0 + 8 * x + 16));
            const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(s1 + 8 * x));
            const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(s1 + 8 * x + 16));
            // Vertical sums of source pixels 0,1 | 2,3 | 4,5 | 6,7 in 16-bit lanes.
            const __m128i v01 =
                _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
            const __m128i v23 =
                _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
            const __m128i v45 =
                _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i v67 =
                _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
            // Horizontal pairs: target pixels 0 and 1, then 2 and 3.
            __m128i t01 = _mm_add_epi16(_mm_unpacklo_epi64(v01, v23), _mm_unpackhi_epi64(v01, v23));
            __m128i t23 = _mm_add_epi16(_mm_unpacklo_epi64(v45, v67), _mm_unpackhi_epi64(v45, v67));
            // Four bytes plus 2 come to at most 1022, which fits a 16-bit lane, so both loops give
            // the same bytes.
            t01 = _mm_srli_epi16(_mm_add_epi16(t01, two), 2);
            t23 = _mm_srli_epi16(_mm_add_epi16(t23, two), 2);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_packus_epi16(t01, t23));
        }
    }
    // Streaming stores are weakly ordered. The fence puts them before later stores, such as one
    // that hands the image to another thread.
    _mm_sfence();
}

struct Tap {
    std::uint32_t x0, x1;
    float w0, w1;
};

// Bilinear taps of one target coordinate: the two source pixels whose centres surround the
// sample position, clamped to the image.
Tap TapOf(std::uint32_t t, std::uint32_t targetSide, std::uint32_t sourceSide) {
    const float scale = float(sourceSide) / float(targetSide);
    // Pixel centres lie at half positions, hence both 0.5 terms. Going from 4 pixels to 2, target
    // 0 gives 0.5 * 2 - 0.5 = 0.5: half of pixel 0 and half of pixel 1.
    const float pos = (float(t) + 0.5f) * scale - 0.5f;
    const float base = std::floor(pos);
    const float frac = pos - base;
    const long long i0 = static_cast<long long>(base);
    const long long last = static_cast<long long>(sourceSide) - 1;
    Tap tap;
    // Going from 2 pixels to 4, target 0 sits at -0.25, so base is -1 and frac 0.75. Both indices
    // clamp to pixel 0 and the weights still add up to 1, which repeats the border pixel instead
    // of reading outside the image.
    tap.x0 = std::uint32_t(std::clamp<long long>(i0, 0, last));
    tap.x1 = std::uint32_t(std::clamp<long long>(i0 + 1, 0, last));
    tap.w0 = 1.0f - frac;
    tap.w1 = frac;
    return tap;
}

// Blends four source pixels per target pixel, weighting them by the product of a row tap and a
// column tap. The column taps are the same for every row, so they are worked out once. Alpha is
// byte 3 in both RGBA and BGRA, which lets one loop serve both.
void ResizeInterpolated(const IImage& src, IImage& dst) {
    const std::uint32_t sw = src.width(), sh = src.height();
    const std::uint32_t tw = dst.width(), th = dst.height();
    std::vector<Tap> columns(tw);
    for (std::uint32_t x = 0; x < tw; ++x)
        columns[x] = TapOf(x, tw, sw);
    const bool isFloat = src.format() == IImage::FLOAT32;
    for (std::uint32_t y = 0; y < th; ++y) {
        const Tap row = TapOf(y, th, sh);
        const std::uint8_t* r0 = src.lineData(row.x0, 0);
        const std::uint8_t* r1 = src.lineData(row.x1, 0);
        std::uint8_t* out = dst.lineData(y, 0);
        for (std::uint32_t x = 0; x < tw; ++x) {
            const Tap& col = columns[x];
            const double w[4] = {double(col.w0) * row.w0, double(col.w1) * row.w0,
                                 double(col.w0) * row.w1, double(col.w1) * row.w1};
            const std::uint8_t* p[4] = {r0 + 4 * col.x0, r0 + 4 * col.x1, r1 + 4 * col.x0,
                                        r1 + 4 * col.x1};
            if (isFloat) {
                double v = 0;
                for (int i = 0; i < 4; ++i) {
                    float f;
                    std::memcpy(&f, p[i], 4);
                    v += w[i] * f;
                }
                const float result = float(v);
                std::memcpy(out + 4 * x, &result, 4);
                continue;
            }
            // Colour is weighted by alpha as well as by distance, so transparent pixels do not
            // tint their neighbours. An opaque 200 and a fully transparent 0 at equal weight give
            // colour 200 and alpha 127, not colour 100.
            double alpha = 0, weightSum = 0, colour[3] = {0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                alpha += w[i] * p[i][3];
                const double aw = w[i] * (p[i][3] / 255.0);
                weightSum += aw;
                for (int ch = 0; ch < 3; ++ch)
                    colour[ch] += aw * p[i][ch];
            }
            std::uint8_t* q = out + 4 * x;
            // Four fully transparent samples leave no weight to divide by, so the pixel becomes
            // all zero.
            if (weightSum <= 0) {
                q[0] = q[1] = q[2] = q[3] = 0;
                continue;
            }
            // The small bias keeps a uniform area at its value where the weighted mean lands
            // a rounding error below it; the result is then truncated.
            const double bias = 1e-6;
            for (int ch = 0; ch < 3; ++ch)
                q[ch] = std::uint8_t(std::min(255.0, colour[ch] / weightSum + bias));
            q[3] = std::uint8_t(std::min(255.0, alpha + bias));
        }
    }
}

ImageUtil::ImagePtr ResizeWith(const ImageUtil::ImagePtr& image, const ImageUtil::Size& size,
                               bool interpolate, const ImageUtil::ResizeFilterPtr& filter) {
    if (filter)
        return filter->ResizeImage(image, size, interpolate);
    return ImageUtil::Resize(image, size, interpolate);
}

// Writes the mean of each byte over all pixels of level 0 into every pixel.
void Flatten(IImage& image) {
    const PixelLevel level = LevelOf(image, 0);
    const std::uint64_t count = std::uint64_t(level.width) * level.rows;
    if (count == 0)
        return;
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (std::uint32_t y = 0; y < level.rows; ++y) {
        const std::uint8_t* line = image.lineData(y, 0);
        for (std::uint32_t x = 0; x < level.width; ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += line[4 * x + c];
    }
    std::uint8_t mean[4];
    for (int c = 0; c < 4; ++c)
        mean[c] = std::uint8_t(sum[c] / count);
    for (std::uint32_t y = 0; y < level.rows; ++y) {
        std::uint8_t* line = image.lineData(y, 0);
        for (std::uint32_t x = 0; x < level.width; ++x)
            std::memcpy(line + 4 * x, mean, 4);
    }
}

ImageUtil::ImagePtr CopyImage(const IImage& image) {
    ImageUtil::ImagePtr copy =
        ImageUtil::CreateImage(image.width(), image.height(), image.format(), image.mipLevels());
    if (copy && image.sizeInBytes() > 0)
        std::memcpy(copy->lineData(0, 0), image.lineData(0, 0), image.sizeInBytes());
    return copy;
}

void FillWords(const ImageUtil::ImagePtr& image, std::uint32_t word) {
    for (std::uint32_t k = 0; k < image->mipLevels(); ++k) {
        const PixelLevel level = LevelOf(*image, k);
        for (std::uint32_t y = 0; y < level.rows; ++y) {
            std::uint8_t* line = image->lineData(y, k);
            for (std::uint32_t x = 0; x < level.width; ++x)
                std::memcpy(line + 4 * x, &word, 4);
        }
    }
}

// Rounds up: 300 gives 512, 256 stays 256 and 0 gives 1. The second test stops at 2^31, since one
// more shift would make p zero and the loop would never end.
std::uint32_t NextPowerOfTwo(std::uint32_t side) {
    std::uint32_t p = 1;
    while (p < side && p < 0x80000000u)
        p <<= 1;
    return p;
}

} // namespace

ImageUtil::ImagePtr ImageUtil::CreateImage(std::uint32_t width, std::uint32_t height,
                                           IImage::Format format, std::uint32_t mipLevels) {
    return AllocateImage(width, height, format, mipLevels);
}

// The extension alone picks the decoder. A .dds file is returned as its loader delivers it,
// whatever format is wanted. The other types are converted at the end, and the result is null, not
// an exception, when ForceFormat has no conversion for the wanted format.
ImageUtil::ImagePtr ImageUtil::Load(const std::wstring& path, IImage::Format wanted) {
    const std::wstring ext = File::GetExtensionName(path, true);
    if (ext == L".dds")
        return DDSFileUtil::LoadTexture(path);
    const bool jpeg = ext == L".jpg" || ext == L".jpeg";
    if (!jpeg && ext != L".png")
        throw wexception(L"Unsupported file extension: " + path);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(W2A_SLOW(path).c_str(), "rb"));
    if (!file)
        throw wexception(L"Failed to open file: " + path);
    // Starting at -1 lets a failed seek and a failed ftell, which returns -1, meet the same check
    // below.
    long length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        throw wexception(L"Failed to open file: " + path);
    if (length == 0)
        throw wexception(L"File is empty: " + path);
    if (std::uint64_t(length) > 0xFFFFFFFFu)
        throw wexception(L"Image decompression failed: " + path);

    DynamicBuffer<std::uint8_t> bytes(static_cast<std::uint32_t>(length));
    // The buffer must have its full length before the read, because fread writes through data()
    // and asks for size() bytes. A short read then shows up as a count below size().
    bytes.append(static_cast<std::uint32_t>(length), 0);
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw wexception(L"Failed to open file: " + path);
    file.reset();

    ImagePtr image =
        jpeg ? DecodeJpeg(bytes.data(), bytes.size()) : DecodePng(bytes.data(), bytes.size());
    if (!image)
        throw wexception(L"Image decompression failed: " + path);
    // JPEG stores no alpha, so the fourth byte is made opaque here.
    if (jpeg)
        ClearAlpha(image, 255);
    if (wanted == IImage::UNDEFINED)
        return image;
    return ForceFormat(image, wanted);
}

ImageUtil::ImagePtr ImageUtil::Resize(const ImagePtr& image, const Size& size, bool interpolate) {
    if (!image)
        return nullptr;
    // An image already of the wanted size comes back as the same pointer, in whatever format and
    // with its mip levels. A real resize gives a new image with one level, made from level 0.
    if (std::int64_t(image->width()) == size.width && std::int64_t(image->height()) == size.height)
        return image;
    if (image->isCompressed() || image->bitsPerPixel() != 32 || size.width <= 0 ||
        size.height <= 0 || image->width() == 0 || image->height() == 0) {
        ORV_LOG_WARN(L"Resize failed: the image is block-compressed, empty or of an unknown "
                     L"format, or the target size is empty");
        return nullptr;
    }
    ImagePtr result =
        CreateImage(std::uint32_t(size.width), std::uint32_t(size.height), image->format(), 1);
    if (!result)
        return nullptr;
    const std::uint32_t sw = image->width(), sh = image->height();
    // Exact halving has a quicker path, and interpolate does no more than rule it out. The paths
    // differ slightly: HalveFast averages colour without regard to alpha and rounds, the other
    // weights by alpha and truncates, so 1, 2, 2, 2 in opaque pixels become 2 or 1. The width must
    // be a multiple of 8 for the 32 source bytes per row that HalveFast takes in one step.
    const bool fast = sw % 8 == 0 && sw == 2 * std::uint32_t(size.width) &&
                      sh == 2 * std::uint32_t(size.height) && sw > 4 && sh > 4 && !interpolate &&
                      image->format() != IImage::FLOAT32;
    if (fast)
        HalveFast(*image, *result);
    else
        ResizeInterpolated(*image, *result);
    return result;
}

// Reports the base size first, then halves each side until both reach the minimum, 4 for
// compressed chains and 1 otherwise, or until one does if stopAtFirstMin is set. Uncompressed 8 x
// 2 gives 8 x 2, 4 x 1, 2 x 1, 1 x 1, and stops at 4 x 1 with the flag. The sink can end the walk
// by returning false.
void ImageUtil::CreateMipmapSizes(IEnumerate<Size>& sink, const Size& base, bool stopAtFirstMin,
                                  bool compressed) {
    const std::int32_t m = compressed ? 4 : 1;
    Size size = base;
    if (!sink.Enumerate(size))
        return;
    while (!(size.width == m && size.height == m) &&
           !(stopAtFirstMin && (size.width == m || size.height == m))) {
        for (std::int32_t* side : {&size.width, &size.height}) {
            // With a minimum of 4, halving can step below it: 6 becomes 3, and the next round
            // lifts it to 4. Without that lift the loop's end test would never be met.
            if (*side > m)
                *side /= 2;
            else if (*side < m)
                *side = 4;
        }
        if (!sink.Enumerate(size))
            return;
    }
}

// Appends the chain to out, resizing each level from the one before it. The first size is the
// image's own, so without a filter the first entry is the caller's image itself. If a resize
// fails, the levels made so far stay in out.
void ImageUtil::CreateMipmapSequence(std::vector<ImagePtr>& out, const ImagePtr& image,
                                     bool interpolate, bool stopAtFirstMin, bool compressed,
                                     bool flattenLastLevel, const ResizeFilterPtr& filter) {
    if (!image)
        return;
    std::vector<Size> sizes;
    EnumerateIntoPushBackContainer<Size, std::vector<Size>> sink(&sizes);
    CreateMipmapSizes(sink, Size(std::int32_t(image->width()), std::int32_t(image->height())),
                      stopAtFirstMin, compressed);
    // out may already hold entries; flattening must not touch them when nothing is added here.
    const std::size_t first = out.size();
    ImagePtr current = image;
    for (const Size& size : sizes) {
        current = ResizeWith(current, size, interpolate, filter);
        if (!current)
            break;
        out.push_back(current);
    }
    if (!flattenLastLevel || out.size() == first)
        return;
    ImagePtr& last = out.back();
    if (last->width() * std::uint64_t(last->height()) <= 1 || last->bitsPerPixel() != 32 ||
        last->isCompressed())
        return;
    // The caller's own image is never overwritten: flatten a copy of it.
    if (last == image) {
        ImagePtr copy = CopyImage(*last);
        if (!copy)
            return;
        // last refers to the slot in out, so this puts the copy into the sequence in place of the
        // caller's image.
        last = copy;
    }
    Flatten(*last);
}

// Builds a one-piece mip image in the target format. When the format changes, the base gets
// power-of-two sides of at least 4, the chain ends once a side reaches 4, and the last level is
// flattened to its mean. For example, 300 x 200 RGBA to DXT1 starts at 512 x 256 and ends at 8 x
// 4, seven levels. With the format kept, the size stays and the chain runs until a side reaches 1.
ImageUtil::ImagePtr ImageUtil::CreateMipmaps(const ImagePtr& image, IImage::Format target,
                                             bool interpolate, const ResizeFilterPtr& filter) {
    if (!image || (!Is32BitColour(image->format()) && image->format() != IImage::FLOAT32)) {
        ORV_LOG_WARN(L"Mip maps are made from uncompressed images only");
        return nullptr;
    }
    const bool change = target != image->format();
    if (change && (!Is32BitColour(image->format()) ||
                   (!Is32BitColour(target) && !IImage::IsCompressed(target)))) {
        ORV_LOG_WARN(L"Conversion failed. Unknown or incompatible formats.");
        return nullptr;
    }
    ImagePtr base = change ? AdjustImageForCompression(image, interpolate, filter) : image;
    if (!base)
        return nullptr;
    std::vector<ImagePtr> sequence;
    CreateMipmapSequence(sequence, base, interpolate, true, change, change, filter);
    if (sequence.empty())
        return nullptr;
    ImagePtr result =
        CreateImage(base->width(), base->height(), target, std::uint32_t(sequence.size()));
    if (!result)
        return nullptr;
    for (std::uint32_t k = 0; k < sequence.size(); ++k) {
        // The size of the first k levels is the byte offset of level k, and the difference to k +
        // 1 levels is the room it has.
        const std::uint64_t start =
            IImage::SizeInBytes(result->width(), result->height(), target, k);
        const std::uint64_t levelBytes =
            IImage::SizeInBytes(result->width(), result->height(), target, k + 1) - start;
        std::uint8_t* dst = result->lineData(0, 0) + start;
        ImagePtr entry = sequence[k];
        if (IImage::IsCompressed(target)) {
            dxt::CompressPixels(*entry, 0, entry->width(), entry->height(), target, dst,
                                ShapeOf(result->width(), result->height(), target, k).pitch);
            continue;
        }
        if (entry->format() != target)
            entry = ForceFormat(entry, target);
        if (!entry)
            return nullptr;
        // A filter may hand back an image of another size than asked for; the smaller count keeps
        // the copy inside both buffers.
        std::memcpy(dst, entry->lineData(0, 0), std::min(levelBytes, entry->sizeInBytes()));
    }
    return result;
}

// Only ever enlarges: 300 x 2 becomes 512 x 4. An image that already fits is returned itself, not
// copied.
ImageUtil::ImagePtr ImageUtil::AdjustImageForCompression(const ImagePtr& image, bool interpolate,
                                                         const ResizeFilterPtr& filter) {
    if (!image)
        return nullptr;
    const std::uint32_t w = std::max<std::uint32_t>(4, NextPowerOfTwo(image->width()));
    const std::uint32_t h = std::max<std::uint32_t>(4, NextPowerOfTwo(image->height()));
    if (w == image->width() && h == image->height())
        return image;
    return ResizeWith(image, Size(std::int32_t(w), std::int32_t(h)), interpolate, filter);
}

// An image already in the target format is returned itself. Swapping RGBA and BGRA keeps all mip
// levels, but a step through CompressImage or DecompressImage leaves only one.
ImageUtil::ImagePtr ImageUtil::ForceFormat(const ImagePtr& image, IImage::Format target) {
    if (!image || target == image->format())
        return image;
    const IImage::Format from = image->format();
    if (Is32BitColour(from) && Is32BitColour(target))
        return SwizzleRBChannels(image);
    if (Is32BitColour(from) && IImage::IsCompressed(target))
        return CompressImage(image, target);
    if (IImage::IsCompressed(from) && Is32BitColour(target))
        return DecompressImage(image, target);
    if (IImage::IsCompressed(from) && IImage::IsCompressed(target)) {
        ORV_LOG_WARN(L"Performance warning: Converting between DXT1 and DXT2 is expensive and "
                     L"usually doesn't make sense.");
        // A failed decompression passes null on, which CompressImage turns into a null result.
        return CompressImage(DecompressImage(image, IImage::RGBA), target);
    }
    ORV_LOG_WARN(L"Conversion failed. Unknown or incompatible formats.");
    return nullptr;
}

// Swaps bytes 0 and 2 of each pixel, which converts either way between RGBA and BGRA. Unlike most
// failures here, an unsupported format returns the input unchanged, so a non-null result does not
// prove that a swap took place.
ImageUtil::ImagePtr ImageUtil::SwizzleRBChannels(const ImagePtr& image) {
    if (!image)
        return nullptr;
    if (!Is32BitColour(image->format())) {
        ORV_LOG_WARN(L"Channel swizzling is only supported for uncompressed images");
        return image;
    }
    const IImage::Format other = image->format() == IImage::RGBA ? IImage::BGRA : IImage::RGBA;
    ImagePtr result = CreateImage(image->width(), image->height(), other, image->mipLevels());
    if (!result)
        return nullptr;
    const IImage& src = *image;
    IImage& dst = *result;
    for (std::uint32_t k = 0; k < src.mipLevels(); ++k) {
        const PixelLevel level = LevelOf(src, k);
        const long long rows = level.rows;
#pragma omp parallel for schedule(static, 1)
        // The rows are independent, so they can be shared out among threads without a lock.
        for (long long y = 0; y < rows; ++y) {
            const std::uint8_t* s = src.lineData(std::uint32_t(y), k);
            std::uint8_t* d = dst.lineData(std::uint32_t(y), k);
            for (std::uint32_t x = 0; x < level.width; ++x) {
                d[4 * x] = s[4 * x + 2];
                d[4 * x + 1] = s[4 * x + 1];
                d[4 * x + 2] = s[4 * x];
                d[4 * x + 3] = s[4 * x + 3];
            }
        }
    }
    return result;
}

// Classifies level 0 by its alpha bytes. One value between 0 and 255 settles it as blended and
// ends the scan, whereas the other answers need every pixel. DXT1 counts as opaque without a look
// at its blocks.
ImageUtil::AlphaHint ImageUtil::ComputeAlphaHint(const IImage& image) {
    if (image.format() == IImage::DXT1)
        return AlphaOpaque;
    if (!Is32BitColour(image.format()))
        return AlphaUndetermined;
    const PixelLevel level = LevelOf(image, 0);
    bool opaque = false, transparent = false;
    for (std::uint32_t y = 0; y < level.rows; ++y) {
        const std::uint8_t* line = image.lineData(y, 0);
        for (std::uint32_t x = 0; x < level.width; ++x) {
            const std::uint8_t a = line[4 * x + 3];
            if (a == 255)
                opaque = true;
            else if (a == 0)
                transparent = true;
            else
                return AlphaBlended;
        }
    }
    // No opaque pixel was seen, which also covers an image without pixels.
    if (!opaque)
        return AlphaTransparent;
    return transparent ? AlphaBinary : AlphaOpaque;
}

Vec<4, unsigned int> ImageUtil::AverageColor(const ImagePtr& image) {
    const Vec<4, unsigned int> neutral(180u, 180u, 180u, 255u);
    if (!image || image->isCompressed() || image->bitsPerPixel() != 32 || image->mipLevels() == 0)
        return neutral;
    // The last mip level is the smallest one, so averaging it is cheap and stands in for the whole
    // image. The means are truncated and keep the stored channel order, so element 0 is blue for
    // BGRA.
    const PixelLevel level = LevelOf(*image, image->mipLevels() - 1);
    const std::uint64_t count = std::uint64_t(level.width) * level.rows;
    if (count == 0)
        return neutral;
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (std::uint32_t y = 0; y < level.rows; ++y) {
        const std::uint8_t* line = image->lineData(y, image->mipLevels() - 1);
        for (std::uint32_t x = 0; x < level.width; ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += line[4 * x + c];
    }
    return Vec<4, unsigned int>(unsigned(sum[0] / count), unsigned(sum[1] / count),
                                unsigned(sum[2] / count), unsigned(sum[3] / count));
}

void ImageUtil::Clear(const ImagePtr& image, float value) {
    if (!image || image->format() != IImage::FLOAT32) {
        ORV_LOG_WARN(L"Clear image failed. Image is null or has inappropriate format");
        return;
    }
    std::uint32_t word;
    // Takes the float's bit pattern, not its value as an integer, so that FillWords can serve both
    // overloads.
    std::memcpy(&word, &value, 4);
    FillWords(image, word);
}

// The word is stored as it lies in memory, so its lowest byte becomes byte 0 on x86: 0xFF0000FF is
// opaque red in RGBA and opaque blue in BGRA.
void ImageUtil::Clear(const ImagePtr& image, std::uint32_t value) {
    if (!image || !Is32BitColour(image->format())) {
        ORV_LOG_WARN(L"Clear image failed. Image is null or has inappropriate format");
        return;
    }
    FillWords(image, value);
}

void ImageUtil::ClearAlpha(const ImagePtr& image, unsigned char alpha) {
    if (!image || !Is32BitColour(image->format())) {
        ORV_LOG_WARN(L"ClearAlpha failed: image is null or has inappropriate format");
        return;
    }
    for (std::uint32_t k = 0; k < image->mipLevels(); ++k) {
        const PixelLevel level = LevelOf(*image, k);
        for (std::uint32_t y = 0; y < level.rows; ++y) {
            std::uint8_t* line = image->lineData(y, k);
            for (std::uint32_t x = 0; x < level.width; ++x)
                line[4 * x + 3] = alpha;
        }
    }
}

// Scales the colours in place and truncates: 200 at alpha 128 becomes 100. Nothing marks the image
// as done, so a second call would darken it again, to 50.
void ImageUtil::PreMultiplyAlpha(IImage& image) {
    if (!Is32BitColour(image.format())) {
        ORV_LOG_WARN(L"Premultiplying alpha needs an RGBA or BGRA image");
        return;
    }
    for (std::uint32_t k = 0; k < image.mipLevels(); ++k) {
        const PixelLevel level = LevelOf(image, k);
        for (std::uint32_t y = 0; y < level.rows; ++y) {
            std::uint8_t* p = image.lineData(y, k);
            for (std::uint32_t x = 0; x < level.width; ++x, p += 4)
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(p[c] * p[3] / 255);
        }
    }
}

// Grows a coloured border around the visible pixels, one pixel wide per pass, so radius is its
// width. The result is a new one-level image in the source's own format; the format argument only
// decides whether color's first component goes to byte 0 or byte 2.
ImageUtil::ImagePtr ImageUtil::CreateHalo(ImagePtr image, std::int32_t radius, const Color4B& color,
                                          IImage::Format format) {
    if (!image)
        return nullptr;
    if (!Is32BitColour(image->format())) {
        ORV_LOG_WARN(L"Halo needs an RGBA or BGRA image");
        return nullptr;
    }
    const std::uint32_t w = image->width(), h = image->height();
    // Two buffers take turns as source and target, since a pass that read its own output would
    // spread further than one pixel. The input image is only read.
    ImagePtr work[2] = {CreateImage(w, h, image->format(), 1),
                        CreateImage(w, h, image->format(), 1)};
    if (!work[0] || !work[1])
        return nullptr;
    if (radius <= 0) {
        // No pass runs: the result is the image as it is.
        std::memcpy(work[0]->lineData(0, 0), image->lineData(0, 0), work[0]->sizeInBytes());
        return work[0];
    }
    int halo[3];
    const bool bgra = format == IImage::BGRA;
    halo[bgra ? 2 : 0] = color[0];
    halo[1] = color[1];
    halo[bgra ? 0 : 2] = color[2];

    const IImage* src = image.get();
    ImagePtr dst;
    for (std::int32_t k = 0; k < radius; ++k) {
        dst = work[k % 2];
        // With radius 4 the passes get 255, 191, 127 and 63.
        const int fade = int((1.0 - double(k) / radius) * 255);
        // The halo starts at the colour's alpha and fades with each pass outward.
        const int haloAlpha = color[3] * fade / 255;
        // Positions outside the image count as transparent, so the border never starts a halo.
        auto alphaAt = [&](long long x, long long y) -> int {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return 0;
            return src->lineData(std::uint32_t(y), 0)[4 * x + 3];
        };
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* s = src->lineData(y, 0);
            std::uint8_t* d = dst->lineData(y, 0);
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* p = s + 4 * x;
                std::uint8_t* q = d + 4 * x;
                std::memcpy(q, p, 4);
                const int a = p[3];
                // The first pass also takes in faint edge pixels, so that the halo runs up under a
                // soft outline. Later passes fill only fully transparent pixels and leave earlier
                // rings as they are.
                if (!(a == 0 || (k == 0 && a < 160)))
                    continue;
                const long long lx = x, ly = y;
                float e = 0;
                if (alphaAt(lx - 1, ly) > 0 || alphaAt(lx + 1, ly) > 0 || alphaAt(lx, ly - 1) > 0 ||
                    alphaAt(lx, ly + 1) > 0)
                    e = 1.0f;
                else if (alphaAt(lx - 1, ly - 1) > 0 || alphaAt(lx + 1, ly - 1) > 0 ||
                         alphaAt(lx - 1, ly + 1) > 0 || alphaAt(lx + 1, ly + 1) > 0)
                    e = 0.70710677f;
                // A pixel touched along a side gets the full halo alpha and one touched only at a
                // corner about 71% of it, 191 becoming 135, which rounds the outline. One without
                // visible neighbours keeps its copied value for a later pass.
                if (e <= 0)
                    continue;
                // Lays the pixel over the halo colour by its own alpha: 200 at alpha 100 over 0
                // gives 78, and alpha 0 gives the plain halo colour.
                for (int c = 0; c < 3; ++c)
                    q[c] = std::uint8_t(halo[c] + (p[c] - halo[c]) * a / 255);
                q[3] = std::uint8_t(float(haloAlpha) * e);
            }
        }
        src = dst.get();
    }
    return dst;
}

} // namespace orv
