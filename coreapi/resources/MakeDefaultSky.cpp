// Draws the default sky of new models: a DDS cube map (six 64x64 faces, 32-bit BGRA) with a
// sky that pales from the zenith towards the horizon over a plain ground. Run at build time;
// the file is compiled into svcoreapi as a resource.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 64;

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The direction through texel (s, t), both in [-1, 1], of a face in the usual cube-map order
// +X, -X, +Y, -Y, +Z, -Z with +Y up.
void Direction(int face, double s, double t, double d[3]) {
    switch (face) {
    case 0:
        d[0] = 1, d[1] = -t, d[2] = -s;
        break;
    case 1:
        d[0] = -1, d[1] = -t, d[2] = s;
        break;
    case 2:
        d[0] = s, d[1] = 1, d[2] = t;
        break;
    case 3:
        d[0] = s, d[1] = -1, d[2] = -t;
        break;
    case 4:
        d[0] = s, d[1] = -t, d[2] = 1;
        break;
    default:
        d[0] = -s, d[1] = -t, d[2] = -1;
        break;
    }
}

// Below the horizon the haze thickens into the ground over some 40 degrees: a view tilted
// down onto a town sees the box beyond the town's far edge, which reads as hazy distance there
// rather than as a band of plain ground.
Rgb SkyColour(const double d[3]) {
    const Rgb zenith{60, 120, 200}, horizon{190, 215, 235}, ground{120, 115, 105};
    const double elevation = d[1] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (elevation >= 0)
        return Mix(horizon, zenith, std::sqrt(elevation));
    return Mix(horizon, ground, std::min(1.0, -elevation * 1.5));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

unsigned char Byte(double v) {
    return static_cast<unsigned char>(std::clamp(v + 0.5, 0.0, 255.0));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_default_sky <output.dds>\n");
        return 2;
    }
    std::vector<unsigned char> out;
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    Put32(out, 124);                            // header size
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, kSide);                          // height
    Put32(out, kSide);                          // width
    Put32(out, kSide * 4);                      // pitch
    Put32(out, 0);                              // depth
    Put32(out, 1);                              // mip levels
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);             // pixel format size
    Put32(out, 0x40 | 0x1);     // RGB with alpha
    Put32(out, 0);              // no FourCC
    Put32(out, 32);             // bits per pixel
    Put32(out, 0x00FF0000u);    // red mask
    Put32(out, 0x0000FF00u);    // green mask
    Put32(out, 0x000000FFu);    // blue mask
    Put32(out, 0xFF000000u);    // alpha mask
    Put32(out, 0x1000 | 0x8);   // texture, complex
    Put32(out, 0x200 | 0xFC00); // cube map with all six faces
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int face = 0; face < 6; ++face) {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                double d[3];
                Direction(face, 2.0 * (x + 0.5) / kSide - 1.0, 2.0 * (y + 0.5) / kSide - 1.0, d);
                const Rgb c = SkyColour(d);
                out.insert(out.end(), {Byte(c.b), Byte(c.g), Byte(c.r), 255});
            }
        }
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_default_sky: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
