// The water effect: its two variants, the switch between them with the alpha test, the shared
// timer, environment and wave normal map, the textures of impostor instances, and a variant
// that does not compile, and draws that the alpha test would leave without a pixel.

#include <gtest/gtest.h>

#include <cmath>

#include "VisualGL.h"
#include "svvisual/Renderer/ORVWaterEffect.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace water_effect_test {

using orv::ORVWaterEffect;
using orv::ORVWaterEffectInstance;
using Vesk::vec4;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// The helpers run the effect's per-instance step without a draw and look at what reached its
// variants: Nested through the instance, Shared through a variant's own parameter values.
class WaterEffectGL : public visualtest::GLTest {
protected:
    // All four texels are alike, so the sampled colour does not depend on texture coordinates or
    // filtering.
    static AutoPtr<vd::IBaseRaster> Solid(uint32_t rgba) {
        const uint32_t texels[4] = {rgba, rgba, rgba, rgba};
        return AutoPtr<vd::IBaseRaster>(
            new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, texels));
    }
    // The variant follows the alpha test state that ctx has at this call, so a test sets that
    // state first.
    static void Update(vd::ADrawContext& ctx, vd::EffectInstance* inst) {
        inst->Effect()->Activate(ctx, false);
        inst->Effect()->Update(ctx, inst);
    }
    // The pointer is borrowed: the instance's effect data gives access to the nested instance and
    // may be replaced at the next Update, as a change of variant does. Null when the instance has
    // no nested data.
    static vd::EffectInstance* Nested(vd::EffectInstance* inst) {
        auto* data = dynamic_cast<vd::NestedEffectData*>(inst->EffectData());
        return data ? data->Instance() : nullptr;
    }
    // -1 marks a missing parameter. It differs from the timer value the test sets, so a missing
    // parameter cannot pass for a real one.
    static float Shared(vd::IRenderEffect* variant, const wchar_t* name) {
        const int i = variant->Parameters()->IndexOf(name);
        return i < 0 ? -1.0f : variant->Parameters()->Initial(unsigned(i)).f[0];
    }
};

} // namespace

TEST_F(WaterEffectGL, VariantsAndSharedValues) {
    AutoPtr<ORVWaterEffect> masked(new ORVWaterEffect(dev, true));
    ASSERT_NE(masked->Variant(0), nullptr);
    ASSERT_NE(masked->Variant(1), nullptr);
    auto* slot1 = dynamic_cast<vd::ShaderEffect*>(masked->Variant(1));
    ASSERT_NE(slot1, nullptr);
    ASSERT_EQ(slot1->Macros().size(), 2u);
    EXPECT_EQ(slot1->Macros()[0].Name, "ORV_USE_WATER_MASK");
    EXPECT_EQ(slot1->Macros()[1].Name, "ALPHA_TEST");
    EXPECT_EQ(dynamic_cast<vd::ShaderEffect*>(masked->Variant(0))->Macros().size(), 1u);

    masked->Timer(12.5f);
    EXPECT_EQ(Shared(masked->Variant(0), L"gTimer"), 12.5f);
    EXPECT_EQ(Shared(masked->Variant(1), L"gTimer"), 12.5f);
    AutoPtr<vd::TextureInstance> env(new vd::TextureInstance(Solid(0xFF808080)));
    masked->EnvTexture(env.Get());
    // Both slots must hold the same objects, compared by address: a value set on only one of them
    // would make the water change when the alpha test switches variants.
    for (unsigned s : {0u, 1u}) {
        vd::AParameterSet* set = masked->Variant(s)->Parameters();
        const int e = set->IndexOf(L"gEnvTexture"), n = set->IndexOf(L"NormalTexture");
        ASSERT_GE(e, 0);
        ASSERT_GE(n, 0);
        EXPECT_EQ(set->Initial(unsigned(e)).object.Get(), env.Get());
        auto* normal = dynamic_cast<vd::TextureInstance*>(set->Initial(unsigned(n)).object.Get());
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(normal->Raster().Get(), masked->NormalMap());
    }
    EXPECT_EQ(masked->NormalMap()->FileName().Str(), L"waves2.dds");
}

TEST_F(WaterEffectGL, TheAlphaTestSwitchesTheVariant) {
    AutoPtr<ORVWaterEffect> masked(new ORVWaterEffect(dev, true));
    AutoPtr<vd::EffectInstance> inst(masked->NewInstance());
    auto* water = static_cast<ORVWaterEffectInstance*>(inst.Get());
    AutoPtr<vd::IBaseRaster> picture = Solid(0xFF0000FF), mask = Solid(0);
    water->Textures(picture, mask);
    ASSERT_NE(water->ImpostorTexture(), nullptr);
    EXPECT_EQ(water->ImpostorTexture()->SamplerState()->Filter(), vd::eFilterAnisotropic);
    EXPECT_EQ(water->ImpostorTexture()->SamplerState()->MaxAnisotropy(), 16);
    // Compared by address: picture and mask use one sampler state object, so a change to it
    // affects both.
    EXPECT_EQ(water->ImpostorTexture()->SamplerState(), water->WaterMask()->SamplerState());

    vd::ADrawContext ctx(dev);
    Update(ctx, inst.Get());
    EXPECT_EQ(masked->Current(), masked->Variant(0));
    // Held, so that a new instance cannot reuse its address.
    AutoPtr<vd::EffectInstance> first(Nested(inst.Get()));
    ASSERT_TRUE(first);
    const int t0 = first->ParameterIndex(L"gImpostorTexture");
    ASSERT_GE(t0, 0);
    EXPECT_EQ(first->Values().GetTexture(t0), water->ImpostorTexture());
    EXPECT_FALSE(inst->Values().IsDirty());

    ctx.AlphaTestEnable(true);
    Update(ctx, inst.Get());
    EXPECT_EQ(masked->Current(), masked->Variant(1));
    vd::EffectInstance* second = Nested(inst.Get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.Get()) << "fresh nested data for the new variant";
    EXPECT_EQ(second->Effect(), masked->Variant(1));
    EXPECT_EQ(first->Effect(), masked->Variant(0));
    const int t1 = second->ParameterIndex(L"gImpostorTexture");
    ASSERT_GE(t1, 0);
    // The outer values were no longer dirty before this Update, so the new nested instance gets
    // its textures only if the effect writes them whenever it makes new nested data, not just
    // after a change.
    EXPECT_EQ(second->Values().GetTexture(t1), water->ImpostorTexture());
    const int m1 = second->ParameterIndex(L"gWaterMask");
    ASSERT_GE(m1, 0);
    EXPECT_EQ(second->Values().GetTexture(m1), water->WaterMask());
    EXPECT_EQ(masked->GetPassCount(ctx), 1u);
}

TEST_F(WaterEffectGL, PlainWaterTakesNoImpostorTextures) {
    AutoPtr<ORVWaterEffect> plain(new ORVWaterEffect(dev, false));
    ASSERT_NE(plain->Variant(0), nullptr);
    // The plain variant has no such parameter, so the picture given to Textures below has nowhere
    // to go and Update must not mark nested values as changed.
    EXPECT_LT(plain->Variant(0)->Parameters()->IndexOf(L"gImpostorTexture"), 0);
    AutoPtr<vd::EffectInstance> inst(plain->NewInstance());
    static_cast<ORVWaterEffectInstance*>(inst.Get())->Textures(Solid(0xFF0000FF), nullptr);
    vd::ADrawContext ctx(dev);
    Update(ctx, inst.Get());
    vd::EffectInstance* nested = Nested(inst.Get());
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->Values().IsDirty()) << "nothing written";
    EXPECT_FALSE(inst->Values().IsDirty());
}

TEST_F(WaterEffectGL, VariantsThatDoNotCompileDrawNothing) {
    // Installed before the effect is built and removed after the other locals are gone, since
    // locals are destroyed in reverse order.
    visualtest::WarningLog warnings;
    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    // With the search paths gone the shader source cannot be found and neither variant compiles.
    // The file handler is shared by the whole program, so the paths come back right after the
    // constructor, before an ASSERT could leave the test early.
    vd::Sys::FileHandler().Clear();
    AutoPtr<ORVWaterEffect> broken(new ORVWaterEffect(null.Get(), true));
    visualtest::RestoreShaderPaths();
    EXPECT_EQ(broken->Variant(0), nullptr);
    EXPECT_EQ(broken->Variant(1), nullptr);
    // The wave map does not depend on the shaders, and the setters below have to accept missing
    // variants and a null texture.
    ASSERT_NE(broken->NormalMap(), nullptr);
    broken->Timer(1);
    broken->EnvTexture(nullptr);
    AutoPtr<vd::EffectInstance> inst(broken->NewInstance()); // no textures set
    vd::ADrawContext ctx(null.Get());
    Update(ctx, inst.Get());
    // The failure is reported once. Without a variant there is no pass, no nested data and no
    // vertex format, so a draw is left with nothing to do.
    EXPECT_EQ(warnings.Count(L"Failed to update effect."), 1);
    EXPECT_EQ(broken->GetPassCount(ctx), 0u);
    EXPECT_EQ(inst->EffectData(), nullptr);
    EXPECT_FALSE(broken->RequiredVertexFormat(inst.Get()));
}

TEST_F(WaterEffectGL, ImpostorShowsItsPictureWhereTheMaskIsDry) {
    const unsigned side = 16;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    AutoPtr<ORVWaterEffect> masked(new ORVWaterEffect(dev, true));
    AutoPtr<vd::SimpleMesh> quad =
        orv::VeskGeometryUtil::CreateScreenQuadGeometry(dev, {0, 0}, {1, 1}, {0, 0}, {1, 1});
    const orv::VeskDefaultStates::Device d(dev);
    orv::VeskDefaultStates::Scope scope(d);
    // With culling, depth and blending off the target receives the shader's colour unchanged,
    // which the exact values below need.
    orv::VeskDefaultStates::FillNoCull(d);
    orv::VeskDefaultStates::ZOff(d);
    orv::VeskDefaultStates::BlendOff(d);
    for (uint32_t maskValue : {0x00000000u, 0xFFFFFFFFu}) {
        orv::VeskUtil::SetTargets(dev, color.Get(), nullptr);
        dev->Clear(vd::eClearColor, vec4<float>(0, 0, 0, 1));
        AutoPtr<vd::EffectInstance> inst(masked->NewInstance());
        // In the 0xAABBGGRR layout 0xFF00C0FF is red 255, green 0xC0 = 192 and blue 0, the three
        // values expected where the mask is dry.
        static_cast<ORVWaterEffectInstance*>(inst.Get())
            ->Textures(Solid(0xFF00C0FF), Solid(maskValue));
        vd::ADrawContext ctx(dev);
        ctx.ApplyCamera(orv::VeskUtil::CreateScreenQuadCamera().Get());
        ASSERT_TRUE(ctx.DrawGeometry(*quad, inst.Get()));
        // Row 8, column 8 of the 16 x 16 target: 16 * 16 / 2 + 8 = 136. The index relies on the
        // packed rows that ReadPixels returns.
        const uint32_t centre = visualtest::ReadPixels(color.Get())[side * side / 2 + side / 2];
        if (maskValue == 0) {
            EXPECT_EQ(visualtest::Channel(centre, 0), 255);
            EXPECT_EQ(visualtest::Channel(centre, 1), 192);
            EXPECT_EQ(visualtest::Channel(centre, 2), 0);
        } else {
            EXPECT_LT(visualtest::Channel(centre, 0), 100) << "water, not the picture";
            EXPECT_GT(visualtest::Channel(centre, 2), visualtest::Channel(centre, 0));
        }
    }
}

// The blended step of the transparent parts draws every impostor again with "alpha <= 0.9": for
// an opaque picture that shades the whole ground for no pixel, so such draws have no pass.
TEST_F(WaterEffectGL, NoPassWhereTheAlphaTestRejectsEveryAlphaOfThePicture) {
    // One 4x4 DXT1 block: end points c0 > c1 (four opaque colours), or c0 <= c1 with index 3
    // (transparent) in the first texel.
    const uint8_t dxtOpaque[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};
    const uint8_t dxtHole[8] = {0x1F, 0x00, 0x00, 0xF8, 0x03, 0x00, 0x00, 0x00};
    auto rgba = [](uint32_t a, uint32_t b) {
        const uint32_t texels[4] = {a, a, b, b};
        return AutoPtr<vd::IBaseRaster>(
            new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, texels));
    };
    auto dxt1 = [](const uint8_t* block) {
        return AutoPtr<vd::IBaseRaster>(
            new vd::ASimpleTexture(4, 4, 1, vd::eFormatDXT1, 1, vd::eTexture2D, block));
    };
    // DXT5 blocks: alpha end points, sixteen 3-bit indices, then the colour half (black). With
    // end points 0 and 255 (the six-value form) index 1 is 255 and index 6 is 0: the form an
    // encoder gives a block of only 0 and 255.
    const uint8_t dxt5Opaque[16] = {0x00, 0xFF, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
                                    0,    0,    0,    0,    0,    0,    0,    0};
    const uint8_t dxt5Hole[16] = {0x00, 0xFF, 0x4E, 0x92, 0x24, 0x49, 0x92, 0x24,
                                  0,    0,    0,    0,    0,    0,    0,    0};
    // Index 1 in the 2 x 2 texels at the block's corner, index 6 in the twelve others.
    const uint8_t dxt5Corner[16] = {0x00, 0xFF, 0x89, 0x9D, 0xD8, 0xB6, 0x6D, 0xDB,
                                    0,    0,    0,    0,    0,    0,    0,    0};
    // Eight-value form from 255 down to 200: index 7 lies between them, at 207 or 208.
    const uint8_t dxt5Between[16] = {0xFF, 0xC8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0,    0,    0,    0,    0,    0,    0,    0};
    // A side of 2 still takes a whole 16-byte block; the texels beyond the picture are padding and
    // must not count towards its alphas.
    auto dxt5 = [](const uint8_t* block, unsigned side) {
        return AutoPtr<vd::IBaseRaster>(
            new vd::ASimpleTexture(side, side, 1, vd::eFormatDXT5, 1, vd::eTexture2D, block));
    };
    // Two levels, the second never filled: its zero alpha counts.
    const uint32_t opaque4[16] = {0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF,
                                  0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF,
                                  0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF,
                                  0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF, 0xFF00C0FF};
    AutoPtr<vd::IBaseRaster> unfilledLevel(
        new vd::ASimpleTexture(4, 4, 1, vd::eFormatRGBA8, 2, vd::eTexture2D, opaque4));
    // A pass is expected when at least one alpha in the picture can satisfy the comparison. 0x60
    // and 0x40 are 0.376 and 0.251, neither greater than 0.9, so the faint picture has 0 passes.
    // With 0xFF and 0x80 in one picture, 1.0 passes the opaque step and 0.502 the blended one, so
    // both steps draw.
    const struct {
        const char* what;
        // A null picture has no alphas to judge, so the draw keeps its pass: when in doubt the
        // effect draws.
        AutoPtr<vd::IBaseRaster> picture;
        bool alphaTest;
        uint32_t func;
        // Compared with alpha / 255. For alpha 0xE6 = 230 and a reference of 230 / 255, equality
        // has to hold. The block between its end points has (255 + 6 * 200) / 7 = 207.86, which
        // may be decoded as 207 or 208; a reference of 207.5 / 255 lies between the two, so the
        // pass stays. At 0.85, or 216.75 / 255, no texel passes, even though the unused end point
        // 255 would.
        float ref;
        unsigned passes;
    } cases[] = {
        {"opaque, blended step", rgba(0xFF00C0FF, 0xFF102030), true, vd::eCmpLessEqual, 0.9f, 0},
        {"opaque, opaque step", rgba(0xFF00C0FF, 0xFF102030), true, vd::eCmpGreater, 0.9f, 1},
        {"opaque, no alpha test", rgba(0xFF00C0FF, 0xFF102030), false, vd::eCmpLessEqual, 0.9f, 1},
        {"half see-through, blended step", rgba(0xFF00C0FF, 0x80102030), true, vd::eCmpLessEqual,
         0.9f, 1},
        {"half see-through, opaque step", rgba(0xFF00C0FF, 0x80102030), true, vd::eCmpGreater, 0.9f,
         1},
        {"faint, opaque step", rgba(0x6000C0FF, 0x40102030), true, vd::eCmpGreater, 0.9f, 0},
        {"alpha at the reference, blended step", rgba(0xE600C0FF, 0xE6102030), true,
         vd::eCmpLessEqual, 230.0f / 255.0f, 1},
        {"never", rgba(0xFF00C0FF, 0xFF102030), true, vd::eCmpNever, 0.5f, 0},
        {"DXT1 four colours, blended step", dxt1(dxtOpaque), true, vd::eCmpLessEqual, 0.9f, 0},
        {"DXT1 with a hole, blended step", dxt1(dxtHole), true, vd::eCmpLessEqual, 0.9f, 1},
        {"DXT5 opaque in the 0 and 255 form, blended step", dxt5(dxt5Opaque, 4), true,
         vd::eCmpLessEqual, 0.9f, 0},
        {"DXT5 with a hole, blended step", dxt5(dxt5Hole, 4), true, vd::eCmpLessEqual, 0.9f, 1},
        {"DXT5 of 2 x 2 texels, the rest of the block transparent, blended step",
         dxt5(dxt5Corner, 2), true, vd::eCmpLessEqual, 0.9f, 0},
        {"DXT5 of 4 x 4 texels with that block, blended step", dxt5(dxt5Corner, 4), true,
         vd::eCmpLessEqual, 0.9f, 1},
        {"DXT5 between the end points, opaque step", dxt5(dxt5Between, 4), true, vd::eCmpGreater,
         0.8f, 1},
        {"DXT5 between the end points, above all of it", dxt5(dxt5Between, 4), true,
         vd::eCmpGreater, 0.85f, 0},
        {"DXT5 between the end points, a test at its value", dxt5(dxt5Between, 4), true,
         vd::eCmpGreater, 207.5f / 255.0f, 1},
        {"a level never filled, blended step", unfilledLevel, true, vd::eCmpLessEqual, 0.9f, 1},
        {"no picture, blended step", AutoPtr<vd::IBaseRaster>(), true, vd::eCmpLessEqual, 0.9f, 1},
    };
    // One effect serves all the cases, so the pass count has to be worked out anew for each
    // instance and context and not carried over from the case before.
    AutoPtr<ORVWaterEffect> masked(new ORVWaterEffect(dev, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AutoPtr<vd::EffectInstance> inst(masked->NewInstance());
        static_cast<ORVWaterEffectInstance*>(inst.Get())->Textures(c.picture, Solid(0));
        vd::ADrawContext ctx(dev);
        ctx.AlphaTestEnable(c.alphaTest);
        ctx.AlphaTestFunction(c.func);
        ctx.AlphaTestReference(c.ref);
        Update(ctx, inst.Get());
        EXPECT_EQ(masked->GetPassCount(ctx), c.passes);
        masked->PassesFinished(ctx);
        masked->Terminate();
    }
    // Plain water has its own alpha (0.9), whatever picture it was given.
    AutoPtr<ORVWaterEffect> plain(new ORVWaterEffect(dev, false));
    AutoPtr<vd::EffectInstance> inst(plain->NewInstance());
    // The same picture and alpha test give the masked effect no pass in the first case; here the
    // picture's alpha of 1.0 must not be consulted.
    static_cast<ORVWaterEffectInstance*>(inst.Get())->Textures(Solid(0xFF00C0FF), nullptr);
    vd::ADrawContext ctx(dev);
    ctx.AlphaTestEnable(true);
    ctx.AlphaTestFunction(vd::eCmpLessEqual);
    ctx.AlphaTestReference(0.9f);
    Update(ctx, inst.Get());
    EXPECT_EQ(plain->GetPassCount(ctx), 1u);
}

TEST(WaterNormalMapTest, TileableUnitNormals) {
    AutoPtr<vd::ASimpleTexture> map = ORVWaterEffect::CreateWaveNormalMap(64);
    ASSERT_EQ(map->Width(), 64u);
    const std::vector<uint8_t> bytes = map->LevelData(0, 0);
    ASSERT_EQ(bytes.size(), 64u * 64u * 4u);
    // Maps a byte to -1..1: 0 gives -1 and 255 gives 1. The remainder by 64 makes column 64 read
    // column 0, which lets the loop below step across the seam.
    auto normal = [&](unsigned x, unsigned y, int k) {
        return bytes[(size_t(y % 64) * 64 + x % 64) * 4 + size_t(k)] / 127.5 - 1.0;
    };
    double worstLength = 0, worstSeam = 0, interior = 0, minZ = 1;
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            const double l =
                std::sqrt(normal(x, y, 0) * normal(x, y, 0) + normal(x, y, 1) * normal(x, y, 1) +
                          normal(x, y, 2) * normal(x, y, 2));
            worstLength = std::max(worstLength, std::abs(l - 1));
            minZ = std::min(minZ, normal(x, y, 2));
            // Neighbour steps across the seam are no larger than inside.
            const double step = std::abs(normal(x + 1, y, 0) - normal(x, y, 0));
            // Column 63 steps to column 0 of the same row, which is the seam; the other 63 steps
            // of a row are interior.
            if (x == 63)
                worstSeam = std::max(worstSeam, step);
            else
                interior = std::max(interior, step);
        }
    // Rounding to the nearest byte moves a component by at most 0.5 / 127.5 = 0.004 and the length
    // by at most about 0.007, well within 0.02.
    EXPECT_LT(worstLength, 0.02);
    EXPECT_GT(minZ, 0.2) << "normals point up";
    // The slack of 0.01 covers one byte step, 1 / 127.5 = 0.0078.
    EXPECT_LE(worstSeam, interior + 0.01);
    // A flat map would have no steps at all and pass the seam check, so some slope is required.
    EXPECT_GT(interior, 0.01) << "there are waves";
}

} // namespace water_effect_test
