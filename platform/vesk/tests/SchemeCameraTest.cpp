// Graphic schemes (instance order, light-set cache), cameras and what the draw
// context takes from them.

#include <gtest/gtest.h>

#include <cmath>

#include "Vesk/Camera.h"
#include "Vesk/DrawContext.h"
#include "Vesk/GraphicScheme.h"

namespace scheme_camera_test {

using namespace Vesk::Devices;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
using Vesk::Objects::SharedMatrix;

// Instances are added as plain light, other object, shadowed light, plain light, and must come out
// as b, a, c, other. Within the plain lights the order of adding is kept, so a stays before c.
TEST(SchemeTest, ShadowedLightsComeFirstThenLightsThenOtherInstances) {
    AutoPtr<GraphicScheme> s(new GraphicScheme);
    BasicLightValues shadowed(eLightSpot);
    shadowed.CastsShadow = true;
    AutoPtr<LightInstance> a(new LightInstance(BasicLightValues(eLightPoint)));
    AutoPtr<Vesk::Objects::IBaseInterface> other(new SharedMatrix);
    AutoPtr<LightInstance> b(new LightInstance(shadowed));
    AutoPtr<LightInstance> c(new LightInstance(BasicLightValues(eLightDirectional)));
    s->AddInstance(a.Get());
    s->AddInstance(other.Get());
    s->AddInstance(b.Get());
    s->AddInstance(c.Get());
    ASSERT_EQ(s->InstanceCount(), 4u);
    EXPECT_EQ(s->Instance(0), b.Get());
    EXPECT_EQ(s->Instance(1), a.Get());
    EXPECT_EQ(s->Instance(2), c.Get());
    EXPECT_EQ(s->Instance(3), other.Get());
    // Asking for a light at the index of a non-light instance gives nullptr.
    EXPECT_EQ(s->Light(3), nullptr);
    EXPECT_EQ(s->LightCount(), 3u);
    EXPECT_EQ(s->ShadowedLightCount(), 1u);
    // Native lights are those without a shadow. They begin right after the one shadowed light, at
    // index 1, and number 3 - 1 = 2.
    EXPECT_EQ(s->NativeLightStart(), 1u);
    EXPECT_EQ(s->NativeLightCount(), 2u);
    EXPECT_NE(s->Instance(0)->GetInterface(L"LightInstance"), nullptr);
    EXPECT_EQ(s->Instance(3)->GetInterface(L"LightInstance"), nullptr);
    EXPECT_TRUE(s->ReceiveShadow());
    EXPECT_EQ(s->TransparencyMode(), 0);
}

TEST(SchemeTest, LightSetsAreCachedUnderTheCompositeKeyAndName) {
    AutoPtr<GraphicScheme> s(new GraphicScheme);
    s->AddInstance(new LightInstance());
    // Taken after the first light is added, so it stands for a scheme with exactly that light.
    const uint64_t key = s->CompositeKey();
    AutoPtr<LightSetList> sets(new LightSetList);
    sets->Sets.resize(2);
    s->AddLightSets(key, L"BasicMaterial8", sets);
    EXPECT_EQ(s->QueryLightSets(key, L"BasicMaterial8"), sets);
    // The same key under another name finds nothing: both parts must match.
    EXPECT_FALSE(s->QueryLightSets(key, L"BasicMaterial32"));
    // Changing the instances changes the key and forgets the lists.
    s->AddInstance(new LightInstance());
    EXPECT_NE(s->CompositeKey(), key);
    // Asks with the old key on purpose. A changed key alone would leave the old entry reachable;
    // the empty result shows that it was dropped.
    EXPECT_FALSE(s->QueryLightSets(key, L"BasicMaterial8"));
    AutoPtr<GraphicScheme> other(new GraphicScheme);
    EXPECT_NE(other->CompositeKey(), s->CompositeKey());
}

// Each row differs in what makes a light useless. A zero direction counts for directional and spot
// lights but not for point lights, black diffuse counts even with a usable direction, and type 7
// counts although its direction and colour are fine.
TEST(SchemeTest, DegenerateLightsLightNothing) {
    const struct {
        uint32_t type;
        vec3<float> direction, diffuse;
        bool degenerate;
    } cases[] = {{eLightDirectional, {0, 0, 1}, {1, 1, 1}, false},
                 {eLightDirectional, {0, 0, 0}, {1, 1, 1}, true},
                 {eLightPoint, {0, 0, 0}, {1, 1, 1}, false},
                 {eLightSpot, {0, 0, 0}, {1, 1, 1}, true},
                 {eLightPoint, {0, 0, 1}, {0, 0, 0}, true},
                 {7, {0, 0, 1}, {1, 1, 1}, true}};
    for (const auto& c : cases) {
        BasicLightValues v(c.type, c.diffuse);
        v.Direction = c.direction;
        EXPECT_EQ(BasicLightProperties(v).IsDegenerate(), c.degenerate) << c.type;
    }
}

TEST(CameraTest, ViewAndProjectionGiveEyeAxesAndPlanes) {
    const vec3<float> eye(3, 4, -5);
    // Eye and target differ only in z, so the camera looks straight along +z and the expected
    // direction and up vectors are plain axes.
    ADevMatrix view = ADevMatrix::LookAtMatrix(eye, {3, 4, 5}, {0, 1, 0});
    const float fovY = 0.8f;
    ARenderCamera cam(new SharedMatrix(view),
                      new SharedMatrix(ADevMatrix::ComputeFOVProjection(fovY, 1.5f, 0.5f, 80)));
    EXPECT_NEAR(cam.Position().x, 3, 1e-5);
    EXPECT_NEAR(cam.Position().y, 4, 1e-5);
    EXPECT_NEAR(cam.Position().z, -5, 1e-5);
    EXPECT_NEAR(cam.Direction().z, 1, 1e-6);
    EXPECT_NEAR(cam.Up().y, 1, 1e-6);
    EXPECT_TRUE(cam.IsPerspective());
    EXPECT_NEAR(cam.FieldOfViewY(), fovY, 1e-5);
    // The aspect ratio scales the tangent, not the angle: tan(0.4) is about 0.423, times 1.5 is
    // 0.634, which gives about 1.13 and not 1.5 * 0.8 = 1.2.
    EXPECT_NEAR(cam.FieldOfViewX(), 2 * std::atan(1.5 * std::tan(fovY / 2)), 1e-5);
    EXPECT_NEAR(cam.AspectRatio(), 1.5f, 1e-5);
    EXPECT_NEAR(cam.NearDistance(), 0.5f, 1e-4);
    // Looser than the near check, because recovering a far distance from a perspective matrix
    // loses precision when far is much larger than near.
    EXPECT_NEAR(cam.FarDistance(), 80, 1e-1);

    // A context without a device is enough here, since only matrices and planes are used.
    ADrawContext ctx(nullptr);
    ctx.ApplyCamera(&cam);
    EXPECT_EQ(ctx.View, view);
    EXPECT_NEAR(ctx.ViewPosition().z, -5, 1e-5);
    ASSERT_TRUE(ctx.ViewPlanes);
    // From the eye at z = -5 the view reaches from z = -4.5 to 75. At z = 10, a distance of 15, it
    // is about 9.5 wide to each side, so x = 40 lies well outside.
    EXPECT_TRUE(ctx.ViewPlanes->Contains({3, 4, 10}));
    EXPECT_FALSE(ctx.ViewPlanes->Contains({3, 4, -6})) << "behind the eye";
    EXPECT_FALSE(ctx.ViewPlanes->Contains({3, 4, 100})) << "beyond the far plane";
    EXPECT_FALSE(ctx.ViewPlanes->Contains({40, 4, 10})) << "right of the view";
    // Each plane's farthest corner lies at least as far along its normal as
    // any other corner of a box.
    const vec3<float> lo(-1, -2, -3), hi(2, 3, 4);
    // Bit 0 picks x, bit 1 y and bit 2 z, with a set bit meaning the upper bound: corner 5 is (2,
    // -2, 4). The indices from FarthestCorners must use the same numbering.
    auto corner = [&](int i) {
        return vec3<float>(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    };
    for (int plane = 0; plane < 6; ++plane)
        for (int i = 0; i < 8; ++i)
            EXPECT_GE(ctx.ViewPlanes->Distance(plane, corner(ctx.FarthestCorners()[plane])),
                      ctx.ViewPlanes->Distance(plane, corner(i)) - 1e-5f)
                << plane << " " << i;
    vec3<float> p;
    ASSERT_TRUE(ctx.Project({3, 4, 10}, 200, 100, &p));
    // The point lies on the view axis, so it lands in the middle of the 200 by 100 viewport. The
    // later point at z = -10 is behind the eye and cannot be projected.
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 50, 1e-3);
    EXPECT_FALSE(ctx.Project({3, 4, -10}, 200, 100, &p));
}

TEST(CameraTest, OrthographicCamerasAndLightCameras) {
    ARenderCamera ortho(new SharedMatrix(),
                        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(4, 2, 1, 11, true)));
    EXPECT_FALSE(ortho.IsPerspective());
    // An orthographic camera has no opening angle and reports exactly 0. Its aspect ratio comes
    // from the size of the view, 4 / 2 = 2.
    EXPECT_EQ(ortho.FieldOfView().x, 0);
    EXPECT_NEAR(ortho.NearDistance(), 1, 1e-5);
    EXPECT_NEAR(ortho.FarDistance(), 11, 1e-4);
    EXPECT_NEAR(ortho.AspectRatio(), 2, 1e-5);

    // A directional light's camera sees the whole box along the light.
    BasicLightProperties sun{BasicLightValues(eLightDirectional)};
    sun.Direction({1, -1, 0.5f});
    ARenderCamera light;
    const Vesk::Objects::SBox3 box({-2, -1, 0}, {3, 2, 4});
    ASSERT_TRUE(light.ComputeLightCamera(sun, box));
    // The direction has length 1.5, so it is normalized before comparing. A dot product of 1
    // between unit vectors means that they point the same way.
    EXPECT_NEAR(light.Direction().Dot(vec3<float>(1, -1, 0.5f).Normalized()), 1, 1e-5);
    ADrawContext ctx(nullptr);
    ctx.ApplyCamera(&light);
    // Testing the eight corners is enough: the view volume is convex, so a box whose corners are
    // all inside is inside as a whole.
    for (int i = 0; i < 8; ++i) {
        vec3<float> c(i & 1 ? 3 : -2, i & 2 ? 2 : -1, i & 4 ? 4 : 0);
        EXPECT_TRUE(ctx.ViewPlanes->Contains(c)) << i;
    }
    // A default-constructed box gives the camera nothing to frame, so the call reports failure.
    EXPECT_FALSE(light.ComputeLightCamera(sun, Vesk::Objects::SBox3()));
}

} // namespace scheme_camera_test
