/*
 * Checks the colour palettes and the blending of ColorUtil. CreateProgressionPalette hands its
 * colours one by one to an IEnumerate sink, which either collects them in a vector or ends the run
 * by returning false. The expected values fix the truncation to bytes, the direction in which the
 * hue runs and the handling of transparent input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "svcore/images/ColorUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"

namespace color_util_test {

using orv::Color4B;
using orv::ColorUtil;

namespace {

std::vector<Color4B> Palette(const Color4B& from, const Color4B& to, unsigned count,
                             ColorUtil::EColorPaletteType type) {
    std::vector<Color4B> out;
    orv::EnumerateIntoPushBackContainer<Color4B, std::vector<Color4B>> sink(&out);
    ColorUtil::CreateProgressionPalette(sink, from, to, count, type);
    return out;
}

// A sink that accepts n colours and returns false on the nth. With n = 3 the counter goes 2, 1, 0,
// so the calls return true, true, false, and `calls` shows whether the producer really stopped
// there.
class StopAfter : public orv::IEnumerate<Color4B> {
public:
    explicit StopAfter(int n) : m_left(n) {}
    bool Enumerate(const Color4B&) override {
        ++calls;
        return --m_left > 0;
    }
    int calls = 0;

private:
    int m_left;
};

} // namespace

TEST(ColorUtil, RgbInterpolationTruncates) {
    auto p =
        Palette(Color4B(0, 0, 0, 255), Color4B(255, 128, 64, 255), 5, ColorUtil::RGBInterpolation);
    // Five colours mean steps of a quarter: 255 * 0.25 = 63.75 becomes 63 and 255 * 0.75 = 191.25
    // becomes 191.
    const std::vector<Color4B> expected = {Color4B(0, 0, 0, 255), Color4B(63, 32, 16, 255),
                                           Color4B(127, 64, 32, 255), Color4B(191, 96, 48, 255),
                                           Color4B(255, 128, 64, 255)};
    EXPECT_EQ(p, expected);
}

TEST(ColorUtil, HsvHueDirections) {
    const Color4B red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    // Red has hue 0 and blue 240. Going up, the middle is 120, which is green; going down it is
    // -120, the same as 300, which is magenta with its blue channel truncated to 254.
    EXPECT_EQ(Palette(red, blue, 3, ColorUtil::HSVIncreasingHue),
              (std::vector<Color4B>{red, green, blue}));
    EXPECT_EQ(Palette(red, blue, 3, ColorUtil::HSVDecreasingHue),
              (std::vector<Color4B>{red, Color4B(255, 0, 254, 255), blue}));
    // Running upward from blue passes 360, which converts like 0.
    auto up = Palette(blue, red, 3, ColorUtil::HSVIncreasingHue);
    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up[2], red);
}

TEST(ColorUtil, CountsAndEarlyStop) {
    const Color4B a(1, 2, 3, 4), b(200, 100, 50, 25);
    EXPECT_TRUE(Palette(a, b, 0, ColorUtil::RGBInterpolation).empty());
    // One colour is `from` itself, not a round trip through floats.
    EXPECT_EQ(Palette(a, b, 1, ColorUtil::HSVIncreasingHue), (std::vector<Color4B>{a}));
    StopAfter first(1);
    ColorUtil::CreateProgressionPalette(first, a, b, 10, ColorUtil::RGBInterpolation);
    EXPECT_EQ(first.calls, 1);
    StopAfter three(3);
    ColorUtil::CreateProgressionPalette(three, a, b, 10, ColorUtil::HSVDecreasingHue);
    EXPECT_EQ(three.calls, 3);
}

TEST(ColorUtil, HsvBlending) {
    const Color4B c(10, 200, 30, 255);
    // A colour with alpha 0 contributes nothing, so the other one comes back unchanged, whichever
    // side it is on.
    EXPECT_EQ(ColorUtil::HSVBlending(Color4B(0, 0, 0, 0), c), c);
    EXPECT_EQ(ColorUtil::HSVBlending(c, Color4B(0, 0, 0, 0)), c);
    EXPECT_EQ(ColorUtil::HSVBlending(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255))[3], 255);
    // Alpha combines as a + b - a * b: with 128 / 255 = 0.502 on both sides this is about 0.752,
    // and 0.752 * 255 = 191.7 is cut to 191.
    EXPECT_EQ(ColorUtil::HSVBlending(Color4B(255, 0, 0, 128), Color4B(0, 255, 0, 128))[3], 191);
    // Red (0) and green (120) meet at yellow (60).
    EXPECT_EQ(ColorUtil::HSVBlending(Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255)),
              Color4B(255, 255, 0, 255));
    // Hues whose mean is above 180 still give a hue on the circle.
    const Color4B blended =
        ColorUtil::HSVBlending(Color4B(0, 0, 255, 255), Color4B(255, 0, 255, 255));
    EXPECT_EQ(blended[3], 255);
    // The mean of 240 and 300 is 270, between blue and magenta, where the blue channel is still
    // full.
    EXPECT_EQ(blended[2], 255);
}

} // namespace color_util_test
