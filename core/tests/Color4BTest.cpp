/*
 * Checks the byte channels of Color4B and its conversion to and from float colours with a scale
 * given by the caller. Going from float to byte cuts the fraction and keeps the low eight bits
 * instead of clamping.
 */
#include <gtest/gtest.h>

#include "svcore/images/Color4B.h"

namespace color4_b_test {

using namespace orv;

TEST(Color4B, BytesAndFloatColours) {
    const Color4B red(255, 0, 0, 128);
    EXPECT_EQ(255, red.r());
    EXPECT_EQ(128, red.a());
    EXPECT_EQ(Color4B(0, 0, 0, 0), Color4B::Zero());
    // Compares addresses: Zero hands out a reference to one shared object, not a new value per
    // call.
    EXPECT_EQ(&Color4B::Zero(), &Color4B::Zero());
    EXPECT_EQ(Color4B(7, 7, 7, 7), Color4B(7));
    static_assert(sizeof(Color4B) == 4, "four bytes");

    const Vec4f f = red.toFloat(255.f);
    EXPECT_EQ(1.0f, f[0]);
    EXPECT_EQ(0.0f, f[1]);
    EXPECT_FLOAT_EQ(0.50196081f, f[3]);
}

TEST(Color4B, FromFloatTruncatesAndKeepsLowByte) {
    EXPECT_EQ(Color4B(255, 127, 0, 255), Color4B::FromFloat(Vec4f(1.0f, 0.5f, 0.f, 1.0f), 255.f));
    // 2.0 * 255 = 510 = 0x1FE, whose low byte is 0xFE = 254.
    EXPECT_EQ(Color4B(254, 0, 0, 0), Color4B::FromFloat(Vec4f(2.0f, 0, 0, 0), 255.f));
    // 0.003 * 255 = 0.765, which is cut to 0; rounding would give 1.
    EXPECT_EQ(Color4B(0, 0, 0, 0), Color4B::FromFloat(Vec4f(0.003f, 0, 0, 0), 255.f));
    EXPECT_EQ(255, Color4B::FromFloat(Vec4f(-1.0f / 255.f, 0, 0, 0), 255.f).r())
        << "low eight bits of -1";
    EXPECT_EQ(0, Color4B::LowByte(1e30f));
}

} // namespace color4_b_test
