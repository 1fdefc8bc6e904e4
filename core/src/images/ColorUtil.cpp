/*
 * Builds colour progressions and blends two colours, working in floats and returning bytes.
 * Progressions interpolate either the RGB channels or hue, saturation and value, with alpha linear
 * in both, and pass each colour to a sink that can stop them. Blending averages in HSV. Hue is in
 * degrees from 0 to 360; the other components run from 0 to 1.
 */
#include "svcore/images/ColorUtil.h"

#include <cmath>

namespace orv {

namespace {

const float kByteToUnit = 0.003921569f;

struct Hsva {
    float h, s, v, a;
};

struct Rgba {
    float r, g, b, a;
};

Rgba ToUnit(const Color4B& c) {
    return Rgba{c[0] * kByteToUnit, c[1] * kByteToUnit, c[2] * kByteToUnit, c[3] * kByteToUnit};
}

unsigned char ToByte(float unit) {
    const float v = unit * 255.0f;
    // Written as a negation so that NaN also becomes 0. Other values are truncated, not rounded:
    // 0.5 gives 127.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(v);
}

Color4B ToBytes(const Rgba& c) {
    return Color4B(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}

Hsva ToHsv(const Color4B& c) {
    const Rgba u = ToUnit(c);
    const float max = std::fmax(u.r, std::fmax(u.g, u.b));
    const float min = std::fmin(u.r, std::fmin(u.g, u.b));
    const float delta = max - min;
    Hsva out{0.0f, 0.0f, max, u.a};
    // Greys keep hue and saturation 0; returning here also avoids dividing by zero, black
    // included.
    if (delta == 0.0f)
        return out;
    out.s = delta / max;
    float sector;
    if (u.r == max)
        sector = (u.g - u.b) / delta;
    else if (u.g == max)
        sector = (u.b - u.r) / delta + 2.0f;
    else
        sector = (u.r - u.g) / delta + 4.0f;
    // With red as the maximum the sector can be negative: (255, 0, 128) gives about -30 degrees,
    // stored as about 330.
    out.h = 60.0f * sector;
    if (out.h < 0.0f)
        out.h += 360.0f;
    return out;
}

Color4B FromHsv(const Hsva& c) {
    Rgba out{c.v, c.v, c.v, c.a};
    if (c.s > 0.0f) {
        const float h = c.h * 0.016666668f;
        int i = static_cast<int>(std::floor(h));
        const float f = h - float(i);
        const float p = c.v * (1.0f - c.s);
        const float q = c.v * (1.0f - c.s * f);
        const float t = c.v * (1.0f - c.s * (1.0f - f));
        // A hue of 360 lands in sector 6, which is red again, the same as sector 0.
        if (i == 6)
            i = 0;
        switch (i) {
        case 0:
            out.r = c.v, out.g = t, out.b = p;
            break;
        case 1:
            out.r = q, out.g = c.v, out.b = p;
            break;
        case 2:
            out.r = p, out.g = c.v, out.b = t;
            break;
        case 3:
            out.r = p, out.g = q, out.b = c.v;
            break;
        case 4:
            out.r = t, out.g = p, out.b = c.v;
            break;
        default:
            out.r = c.v, out.g = p, out.b = q;
            break;
        }
    }
    return ToBytes(out);
}

float Clamp(float v, float top) {
    if (v < 0.0f)
        return 0.0f;
    return v > top ? top : v;
}

} // namespace

void ColorUtil::CreateProgressionPalette(IEnumerate<Color4B>& sink, const Color4B& from,
                                         const Color4B& to, unsigned int count,
                                         EColorPaletteType type) {
    if (count == 0)
        return;
    if (count == 1) {
        sink.Enumerate(from);
        return;
    }
    // At least 2 colours remain here, so n is never 0; n steps separate the first colour from the
    // last.
    const float n = float(count - 1);
    const float inv = 1.0f / n;
    const bool rgb = type == RGBInterpolation;
    float cur[4], step[4], top[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (rgb) {
        const Rgba a = ToUnit(from), b = ToUnit(to);
        const float av[4] = {a.r, a.g, a.b, a.a}, bv[4] = {b.r, b.g, b.b, b.a};
        for (int i = 0; i < 4; ++i) {
            cur[i] = av[i];
            step[i] = (bv[i] - av[i]) * inv;
        }
    } else {
        const Hsva a = ToHsv(from), b = ToHsv(to);
        const float av[4] = {a.h, a.s, a.v, a.a}, bv[4] = {b.h, b.s, b.v, b.a};
        for (int i = 0; i < 4; ++i) {
            cur[i] = av[i];
            step[i] = (bv[i] - av[i]) * inv;
        }
        top[0] = 360.0f;
        // Goes through 360 when the target hue is smaller. From 300 to 60 in 5 colours the step is
        // 120 / 4 = 30, giving 300, 330, 360, 30, 60. The decreasing case mirrors this through 0.
        if (type == HSVIncreasingHue && a.h > b.h)
            step[0] = (b.h - a.h + 360.0f) / n;
        else if (type == HSVDecreasingHue && a.h < b.h)
            step[0] = -((a.h - b.h + 360.0f) / n);
    }
    for (unsigned int k = 0; k < count; ++k) {
        const Color4B colour = rgb ? ToBytes(Rgba{cur[0], cur[1], cur[2], cur[3]})
                                   : FromHsv(Hsva{cur[0], cur[1], cur[2], cur[3]});
        if (!sink.Enumerate(colour))
            return;
        for (int i = 0; i < 4; ++i)
            cur[i] += step[i];
        // Wrapping must come before the clamp, which would otherwise hold a hue of 390 at 360.
        if (type == HSVIncreasingHue && cur[0] > 360.0f)
            cur[0] -= 360.0f;
        else if (type == HSVDecreasingHue && cur[0] < 0.0f)
            cur[0] += 360.0f;
        // Repeated addition accumulates rounding error; this keeps components in range for the
        // conversion.
        for (int i = 0; i < 4; ++i)
            cur[i] = Clamp(cur[i], top[i]);
    }
}

Color4B ColorUtil::HSVBlending(const Color4B& a, const Color4B& b) {
    const auto empty = [](const Color4B& c) {
        return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0;
    };
    // A colour with four zero bytes counts as absent, so the other one comes back unchanged
    // instead of being darkened.
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    const Hsva x = ToHsv(a), y = ToHsv(b);
    Hsva mix;
    // The plain mean of two hues from 0 to 360 is itself a hue from 0 to 360.
    mix.h = (x.h + y.h) * 0.5f;
    mix.s = (x.s + y.s) * 0.5f;
    mix.v = (x.v + y.v) * 0.5f;
    // Multiplies the transparencies: two alphas of 0.5 give 0.75.
    mix.a = 1.0f - (1.0f - x.a) * (1.0f - y.a);
    return FromHsv(mix);
}

} // namespace orv
