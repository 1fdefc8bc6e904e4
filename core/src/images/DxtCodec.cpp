/*
 * Converts between 32-bit pixels and DXT1 or DXT5 blocks. CompressPixels gathers each 4x4 block as
 * R, G, B, A and passes it to the encoders; DecompressPixels runs the decoders and writes back the
 * pixels inside the image. A DXT5 block is 8 bytes of alpha followed by 8 of colour, a DXT1 block
 * is the colour part alone. The order of the two stored end values is itself data: it selects the
 * palette, so the encoders must order them the way the decoders test them.
 */
#include "DxtCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orv {
namespace dxt {

namespace {

// Writes the low byte first by shifting, so the block layout does not depend on the byte order of
// the host.
inline void Store32(std::uint8_t* out, std::uint32_t v) {
    out[0] = std::uint8_t(v);
    out[1] = std::uint8_t(v >> 8);
    out[2] = std::uint8_t(v >> 16);
    out[3] = std::uint8_t(v >> 24);
}

inline std::uint32_t Load32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

struct Rgb {
    int r, g, b;
};

// Clears the bits that 5:6:5 cannot hold but stays on the 8-bit scale, so 255, 255, 255 becomes
// 248, 252, 248. Pack565 needs this: uncleared low bits of red would run into the green field.
inline Rgb Quantise(int r, int g, int b) {
    return Rgb{r & ~7, g & ~3, b & ~7};
}

inline std::uint32_t Pack565(const Rgb& c) {
    return std::uint32_t(c.r << 8 | c.g << 3 | c.b >> 3);
}

inline int Distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Expands a field to 8 bits; an odd field fills the new low bits with ones.
inline int Expand(std::uint32_t field, int bits) {
    // With 5 bits the shift is 3: field 31 gives 248 | 7 = 255, while field 30 gives 240.
    const int shift = 8 - bits;
    int v = int(field << shift);
    if (field & 1)
        v |= (1 << shift) - 1;
    return v;
}

inline Rgb Unpack565(std::uint32_t c) {
    return Rgb{Expand((c >> 11) & 31, 5), Expand((c >> 5) & 63, 6), Expand(c & 31, 5)};
}

} // namespace

void EncodeColorBlock(const BlockPixels& pixels, bool opaqueOnly, std::uint8_t out[8]) {
    Rgb q[16];
    bool transparent[16];
    bool anyTransparent = false;
    // Pixel numbers of the darkest and brightest opaque colours by channel sum; -1 means none
    // found yet.
    int low = -1, high = -1;
    int lowSum = 0, highSum = 0;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = pixels.rgba[i];
        q[i] = Quantise(p[0], p[1], p[2]);
        // Alpha 127 is transparent and 128 opaque. Transparent pixels skip the search below, so
        // their hidden colours do not stretch the range.
        transparent[i] = !opaqueOnly && p[3] < 128;
        if (transparent[i]) {
            anyTransparent = true;
            continue;
        }
        const int s = q[i].r + q[i].g + q[i].b;
        if (low < 0 || s < lowSum) {
            low = i;
            lowSum = s;
        }
        // Black can be low but not high. If every opaque pixel is black, or none is opaque, high
        // stays -1 and falls back to pixel 0.
        if (s > 0 && (high < 0 || s > highSum)) {
            high = i;
            highSum = s;
        }
    }
    if (low < 0)
        low = 0;
    if (high < 0)
        high = 0;

    const std::uint32_t packedLow = Pack565(q[low]);
    const std::uint32_t packedHigh = Pack565(q[high]);
    // Transparency needs the three-colour palette, the one with a transparent entry. Equal ends
    // also come here; their entries are all the same, so opaque pixels keep index 0, which decodes
    // alike under either palette.
    const bool threeColour = anyTransparent || packedLow == packedHigh;
    std::uint32_t c0, c1;
    Rgb a, b;
    if (threeColour) {
        // The order goes by packed value, not by brightness, because DecodeColorBlock compares the
        // packed values. The two can disagree: red 8 alone packs to 2048, yet the brighter blue
        // 248 alone packs to 31.
        const bool lowFirst = packedLow <= packedHigh;
        c0 = lowFirst ? packedLow : packedHigh;
        c1 = lowFirst ? packedHigh : packedLow;
        a = lowFirst ? q[low] : q[high];
        b = lowFirst ? q[high] : q[low];
    } else {
        const bool highFirst = packedHigh > packedLow;
        c0 = highFirst ? packedHigh : packedLow;
        c1 = highFirst ? packedLow : packedHigh;
        a = highFirst ? q[high] : q[low];
        b = highFirst ? q[low] : q[high];
    }

    std::uint32_t indices = 0;
    if (threeColour) {
        const Rgb palette[3] = {a, b,
                                Quantise((a.r + b.r) >> 1, (a.g + b.g) >> 1, (a.b + b.b) >> 1)};
        for (int i = 0; i < 16; ++i) {
            // Index 3 is the entry that DecodeColorBlock turns into transparent black for DXT1.
            std::uint32_t index = 3;
            if (!transparent[i]) {
                index = 0;
                int best = Distance(q[i], palette[0]);
                // The strict comparison below keeps the lower index on a tie, and an exact match
                // ends the search.
                for (std::uint32_t k = 1; k < 3 && best != 0; ++k) {
                    const int d = Distance(q[i], palette[k]);
                    if (d < best) {
                        best = d;
                        index = k;
                    }
                }
            }
            indices |= index << (2 * i);
        }
    } else {
        const Rgb palette[4] = {
            a, b, Quantise((2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3),
            Quantise((a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3)};
        for (int i = 0; i < 16; ++i) {
            const int d0 = Distance(q[i], palette[0]);
            const int d1 = Distance(q[i], palette[1]);
            const int d2 = Distance(q[i], palette[2]);
            const int d3 = Distance(q[i], palette[3]);
            // Along the line from a to b the entries run 0, 2, 3, 1. The high bit says that an
            // in-between entry beats both ends, the low bit that the pixel lies towards b. With a
            // red 248 and b black, entries 2 and 3 are red 160 and 80: a pixel of red 160 gets hi
            // 1, lo 0, index 2, and a black one hi 0, lo 1, index 1.
            const std::uint32_t hi = ((d2 < d0 && d2 < d1) || (d3 < d0 && d3 < d1)) ? 1 : 0;
            const std::uint32_t lo = (d3 < d2 && d3 < d0) ? 1 : 0;
            indices |= (2 * hi + lo) << (2 * i);
        }
    }
    Store32(out, c0 | c1 << 16);
    Store32(out + 4, indices);
}

namespace {

// Shared by encoder and decoder so that both see the same values. Ends 210 and 70 give steps of
// 20, from 190 at entry 2 to 90 at entry 7. Ends 50 and 100 give 60, 70, 80, 90 and then the fixed
// 0 and 255; swapping the ends changes the palette.
void AlphaPalette(int alpha0, int alpha1, int palette[8]) {
    palette[0] = alpha0;
    palette[1] = alpha1;
    if (alpha0 <= alpha1) {
        palette[2] = (4 * alpha0 + alpha1) / 5;
        palette[3] = (3 * alpha0 + 2 * alpha1) / 5;
        palette[4] = (2 * alpha0 + 3 * alpha1) / 5;
        palette[5] = (alpha0 + 4 * alpha1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    } else {
        for (int k = 2; k < 8; ++k)
            palette[k] = ((8 - k) * alpha0 + (k - 1) * alpha1) / 7;
    }
}

} // namespace

void EncodeAlphaBlock(const BlockPixels& pixels, std::uint8_t out[8]) {
    bool extreme = false;
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        const int a = pixels.rgba[i][3];
        if (a == 0 || a == 255) {
            // Exact 0 and 255 have fixed entries in the six-value palette, so they are kept out of
            // the range and leave finer steps for the other values.
            extreme = true;
            continue;
        }
        if (a < lo)
            lo = a;
        if (a > hi)
            hi = a;
    }
    int alpha0, alpha1;
    // The smaller end goes first to select the palette with 0 and 255. If all alphas are extremes,
    // lo and hi still hold 255 and 0, and the ends become 0 and 255.
    if (extreme || lo == hi) {
        alpha0 = lo < hi ? lo : hi;
        alpha1 = lo < hi ? hi : lo;
    } else {
        alpha0 = hi;
        alpha1 = lo;
    }
    int palette[8];
    AlphaPalette(alpha0, alpha1, palette);

    std::uint64_t field = 0;
    for (int i = 0; i < 16; ++i) {
        const int a = pixels.rgba[i][3];
        std::uint64_t index = 0;
        int best = std::abs(a - palette[0]);
        for (int k = 1; k < 8 && best != 0; ++k) {
            const int d = std::abs(a - palette[k]);
            if (d < best) {
                best = d;
                index = std::uint64_t(k);
            }
        }
        // Sixteen 3-bit indices make 48 bits, the six bytes stored below. Pixel 5 takes bits 15 to
        // 17 and so crosses a byte boundary, hence the single 64-bit field.
        field |= index << (3 * i);
    }
    out[0] = std::uint8_t(alpha0);
    out[1] = std::uint8_t(alpha1);
    for (int k = 0; k < 6; ++k)
        out[2 + k] = std::uint8_t(field >> (8 * k));
}

void DecodeAlphaBlock(const std::uint8_t in[8], BlockPixels& pixels) {
    int palette[8];
    AlphaPalette(in[0], in[1], palette);
    std::uint64_t field = 0;
    for (int k = 0; k < 6; ++k)
        field |= std::uint64_t(in[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        pixels.rgba[i][3] = std::uint8_t(palette[(field >> (3 * i)) & 7]);
}

void DecodeColorBlock(const std::uint8_t in[8], bool dxt1, BlockPixels& pixels) {
    const std::uint32_t colours = Load32(in);
    const std::uint32_t c0 = colours & 0xFFFF, c1 = colours >> 16;
    const Rgb e0 = Unpack565(c0), e1 = Unpack565(c1);
    int palette[4][4] = {{e0.r, e0.g, e0.b, 255}, {e1.r, e1.g, e1.b, 255}, {}, {}};
    // The colour half of DXT5 uses four colours whatever the order of its ends.
    if (c0 > c1 || !dxt1) {
        for (int ch = 0; ch < 3; ++ch) {
            palette[2][ch] = (2 * palette[0][ch] + palette[1][ch]) / 3;
            palette[3][ch] = (palette[0][ch] + 2 * palette[1][ch]) / 3;
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int ch = 0; ch < 3; ++ch)
            palette[2][ch] = (palette[0][ch] + palette[1][ch]) >> 1;
        palette[2][3] = 255;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0;
    }
    const std::uint32_t indices = Load32(in + 4);
    for (int i = 0; i < 16; ++i) {
        const int* entry = palette[(indices >> (2 * i)) & 3];
        for (int ch = 0; ch < 3; ++ch)
            pixels.rgba[i][ch] = std::uint8_t(entry[ch]);
        // For DXT5 the alpha from DecodeAlphaBlock must survive, so it is left untouched.
        if (dxt1)
            pixels.rgba[i][3] = std::uint8_t(entry[3]);
    }
}

void CompressPixels(const IImage& src, std::uint32_t level, std::uint32_t width,
                    std::uint32_t height, IImage::Format target, std::uint8_t* dst,
                    std::uint64_t dstPitch) {
    if (width == 0 || height == 0)
        return;
    const bool dxt5 = target == IImage::DXT5;
    const std::uint32_t blockBytes = dxt5 ? 16 : 8;
    const int red = src.format() == IImage::BGRA ? 2 : 0;
    const int blue = 2 - red;
    // Rounds up, so a width of 5 takes 2 blocks; 64-bit arithmetic keeps the + 3 from wrapping.
    const std::uint32_t blocksX = std::uint32_t((std::uint64_t(width) + 3) / 4);
    const std::uint32_t blocksY = std::uint32_t((std::uint64_t(height) + 3) / 4);
    BlockPixels block;
    for (std::uint32_t by = 0; by < blocksY; ++by) {
        std::uint8_t* out = dst + by * dstPitch;
        for (std::uint32_t bx = 0; bx < blocksX; ++bx, out += blockBytes) {
            for (std::uint32_t row = 0; row < 4; ++row) {
                // Clamping repeats the last row: at height 5, all four rows of the second block
                // row read y = 4.
                const std::uint32_t y = std::min(by * 4 + row, height - 1);
                const std::uint8_t* line = src.lineData(y, level);
                for (std::uint32_t col = 0; col < 4; ++col) {
                    const std::uint32_t x = std::min(bx * 4 + col, width - 1);
                    const std::uint8_t* p = line + 4 * std::size_t(x);
                    std::uint8_t* q = block.rgba[row * 4 + col];
                    q[0] = p[red];
                    q[1] = p[1];
                    q[2] = p[blue];
                    q[3] = p[3];
                }
            }
            if (dxt5) {
                EncodeAlphaBlock(block, out);
                EncodeColorBlock(block, true, out + 8);
            } else {
                EncodeColorBlock(block, false, out);
            }
        }
    }
}

void DecompressPixels(const IImage& src, IImage& dst) {
    const bool dxt5 = src.format() == IImage::DXT5;
    const std::uint32_t blockBytes = dxt5 ? 16 : 8;
    const int red = dst.format() == IImage::RGBA ? 0 : 2;
    const int blue = 2 - red;
    const std::uint32_t width = dst.width(), height = dst.height();
    const std::uint32_t blocksX = std::uint32_t((std::uint64_t(width) + 3) / 4);
    const std::uint32_t blocksY = std::uint32_t((std::uint64_t(height) + 3) / 4);
    BlockPixels block;
    for (std::uint32_t by = 0; by < blocksY; ++by) {
        // A line of a compressed image is a whole row of blocks, so it is addressed by block row,
        // not pixel row.
        const std::uint8_t* in = src.lineData(by, 0);
        const std::uint32_t rows = std::min<std::uint32_t>(4, height - by * 4);
        for (std::uint32_t bx = 0; bx < blocksX; ++bx, in += blockBytes) {
            if (dxt5) {
                DecodeAlphaBlock(in, block);
                DecodeColorBlock(in + 8, false, block);
            } else {
                DecodeColorBlock(in, true, block);
            }
            // At width 6 the second block writes only 2 columns, which keeps the writes inside the
            // line.
            const std::uint32_t cols = std::min<std::uint32_t>(4, width - bx * 4);
            for (std::uint32_t row = 0; row < rows; ++row) {
                std::uint8_t* line = dst.lineData(by * 4 + row, 0) + std::size_t(bx) * 16;
                for (std::uint32_t col = 0; col < cols; ++col) {
                    const std::uint8_t* p = block.rgba[row * 4 + col];
                    std::uint8_t* q = line + 4 * col;
                    q[red] = p[0];
                    q[1] = p[1];
                    q[blue] = p[2];
                    q[3] = p[3];
                }
            }
        }
    }
}

} // namespace dxt
} // namespace orv
