// View information (frustum test of tile boxes) and texture level-of-detail arithmetic.

#include <gtest/gtest.h>

#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/DrawContext.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace view_info_test {

using orv::TextureLODMath;
using orv::ViewInfo;
using Vesk::Objects::SBox3;
using V2 = Vesk::vec2<float>;
using V3 = Vesk::vec3<float>;

// Until update() has run there are no planes to test against, so the answer is false for lack of a
// view, not because the box was found hidden.
TEST(ViewInfo, FreshInfoRefusesTheTestWithAWarning) {
    ViewInfo info;
    EXPECT_FALSE(info.initialized());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(info.isVisible(SBox3(V3(0, 0, 0), V3(1, 1, 1)), true));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means the
    // output starts with this text. Whatever follows "File: " is not compared.
    EXPECT_EQ(err.rfind("warning: false view info must be initialized to perform frustum test\n"
                        "\tFile: ",
                        0),
              0u);
}

TEST(ViewInfo, BoxesAgainstTheViewPlanes) {
    Vesk::Devices::ADrawContext ctx(nullptr);
    // Looking down -z from (0, 0, 10); 90 degrees, near 1, far 20.
    ctx.SetViewProjection(
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(0, 0, 10), V3(0, 0, 0), V3(0, 1, 0)),
        Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.5707964f, 1.0f, 1.0f, 20.0f));
    ViewInfo info;
    info.update(ctx);
    EXPECT_TRUE(info.initialized());
    EXPECT_FLOAT_EQ(info.viewPosition().z, 10.0f);
    EXPECT_FLOAT_EQ(info.viewDirection().z, -1.0f);
    // Expected answers from the plane set's own box test, with planes 0 and 5 switched off for
    // the four-plane test.
    ASSERT_TRUE(ctx.ViewPlanes);
    // A copy, because switching planes off on the context's own set would also change the full-set
    // answers compared below.
    Vesk::Objects::XPlaneSet<float> sides = *ctx.ViewPlanes;
    sides.Enable(0, false);
    sides.Enable(5, false);
    // At 90 degrees the cone reaches as far to each side as the distance from the eye, 10 at z =
    // 0, and near and far lie at z = 9 and z = -10. Only the first box touches that space; the
    // second, for instance, ends at x = -30 where the cone reaches -11 at most.
    const SBox3 boxes[] = {
        SBox3(V3(-1, -1, -1), V3(1, 1, 1)),     SBox3(V3(-40, -1, -1), V3(-30, 1, 1)),
        SBox3(V3(30, -1, -1), V3(40, 1, 1)),    SBox3(V3(-1, -1, -30), V3(1, 1, -20)),
        SBox3(V3(-1, 30, -1), V3(1, 40, 1)),    SBox3(V3(-1, -40, -1), V3(1, -30, 1)),
        SBox3(V3(-1, -1, 10.5f), V3(1, 1, 12)),
    };
    int onlyByPlane0Or5 = 0, hidden = 0;
    for (const SBox3& box : boxes) {
        const bool all = ctx.ViewPlanes->Intersects(box), four = sides.Intersects(box);
        EXPECT_EQ(info.isVisible(box, false), all) << box.Min().x << "," << box.Min().z;
        EXPECT_EQ(info.isVisible(box, true), four) << box.Min().x << "," << box.Min().z;
        onlyByPlane0Or5 += four && !all;
        hidden += !all;
    }
    // Without such boxes an isVisible that ignored its flag would pass the loop too.
    EXPECT_GE(onlyByPlane0Or5, 2); // a side plane and the far plane
    EXPECT_GE(hidden, 5);
    // Copies share the planes and answer alike.
    ViewInfo copy = info;
    EXPECT_TRUE(copy.isVisible(SBox3(V3(-1, -1, -1), V3(1, 1, 1)), false));
}

TEST(TextureLODMath, ScalingOfOneTriangleAndOfAMesh) {
    const V3 p0(0, 0, 0), p1(2, 0, 0), p2(0, 2, 0);
    const V2 t0(0, 0), t1(1, 0), t2(0, 1);
    double s = 0;
    ASSERT_TRUE(TextureLODMath::TexSpaceToWorldSpaceScaling(s, p0, p1, p2, t0, t1, t2, 0));
    EXPECT_DOUBLE_EQ(s, 2.0);
    ASSERT_TRUE(TextureLODMath::TexSpaceToWorldSpaceScaling(s, p0, p1, p2, t0, t1, t2, 1));
    EXPECT_DOUBLE_EQ(s, 2.0);
    ASSERT_TRUE(
        TextureLODMath::TexSpaceToScreenSpaceScaling(s, p0, p1, p2, t0, t1, t2, 0, 1, 90, 1000));
    // At distance 1 a 90 degree view is 2 * tan(45) = 2 wide, shown on 1000 pixels; one texture
    // unit covers 2 world units and so all 1000 pixels.
    EXPECT_NEAR(s, 1000.0, 1e-9);
    // No extent along v: refused. A zero determinant falls back to edge over extent.
    EXPECT_FALSE(
        TextureLODMath::TexSpaceToWorldSpaceScaling(s, p0, p1, p2, t0, V2(1, 0), V2(0.5f, 0), 1));
    ASSERT_TRUE(
        TextureLODMath::TexSpaceToWorldSpaceScaling(s, p0, p1, p2, t0, V2(1, 0), V2(0.5f, 0), 0));
    EXPECT_DOUBLE_EQ(s, 2.0);

    const std::vector<V3> positions = {p0, p1, p2};
    const std::vector<V2> uv = {t0, t1, t2};
    // 512 texels fill 1000 pixels at distance 1, and the size on screen falls with distance, so
    // one texel per pixel is reached at 1000 / 512, about 1.95.
    EXPECT_NEAR(TextureLODMath::ComputeMinDistance(512, 512, positions, {0, 1, 2}, uv, 1000, 90),
                1000.0 / 512.0, 1e-9);
    EXPECT_EQ(TextureLODMath::ComputeMinDistance(0, 512, positions, {0, 1, 2}, uv, 1000, 90), 0.0);
    EXPECT_EQ(
        TextureLODMath::MaxTexSpaceToScreenSpaceScaling(positions, {0, 1}, uv, 0, 1, 90, 1000),
        0.0);
    testing::internal::CaptureStderr();
    // The fourth index begins a triangle that is never completed: it brings the warning, and the
    // one whole triangle still counts.
    EXPECT_NEAR(TextureLODMath::MaxTexSpaceToScreenSpaceScaling(positions, {0, 1, 2, 0}, uv, 0, 1,
                                                                90, 1000),
                1000.0, 1e-9);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "warning: false number of indices should be a multiple of 3\n"),
              std::string::npos);
}

} // namespace view_info_test
