// The program's solid effect: values and their ranges, specialisation keys, the variants it
// forwards to, clones, and what it draws on llvmpipe (instances fading with distance too).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InstanceFadeScene.h"
#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Mesh.h"
#include "Vesk/VertexFormat.h"
#include "VisualGL.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace solid_effect_test {

using orv::ORVSolidEffect;
using orv::ORVSolidEffectInstance;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;
namespace vd = Vesk::Devices;

namespace {

// With a 2 by 2 texture stretched over the 32 by 32 target, each texel covers a block of 16 by 16
// pixels.
const unsigned kSide = 32;

// Gives each test a fresh effect with one instance and a small opaque texture. Variants are built
// on demand by the effect, so a test starts with none current and can count what its own calls
// compile.
class SolidEffectGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        effect = new ORVSolidEffect(dev, false);
        instance = effect->NewInstance();
        solid = dynamic_cast<ORVSolidEffectInstance*>(instance.Get());
        ASSERT_NE(solid, nullptr);
        // Red is the lowest byte, so the texels are red, green, blue and white, all with full
        // alpha.
        const uint32_t texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
        tex = new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, texels);
        // Point filtering and clamping keep neighbouring texels from mixing, so a drawn pixel has
        // the colour of exactly one texel.
        ti = new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(tex.Get()),
                                     new vd::ASamplerState(vd::eFilterPoint, vd::eAddressClamp,
                                                           vd::eAddressClamp, vd::eAddressClamp));
    }
    // Updates the instance as a draw would.
    void Update(vd::ADrawContext& ctx, vd::EffectInstance* inst) {
        // The context must already carry its alpha test and graphic scheme here, because Update
        // may build the key from them.
        inst->Effect()->Activate(ctx, false);
        inst->Effect()->Update(ctx, inst);
    }
    // Gives the instance of the compiled variant that this instance's values are forwarded to, or
    // null when no such data is attached, as after a failed update.
    vd::EffectInstance* Nested(vd::EffectInstance* inst) {
        auto* data = dynamic_cast<vd::NestedEffectData*>(inst->EffectData());
        return data ? data->Instance() : nullptr;
    }
    AutoPtr<ORVSolidEffect> effect;
    AutoPtr<vd::EffectInstance> instance;
    // The same object as instance under its own type; instance keeps it alive.
    ORVSolidEffectInstance* solid = nullptr;
    AutoPtr<vd::ASimpleTexture> tex;
    AutoPtr<vd::TextureInstance> ti;
};

} // namespace

TEST_F(SolidEffectGL, LiveObjectsAreCounted) {
    // The fixture already holds live objects, so the counts are compared with these starting
    // values and not with zero.
    const int effects = ORVSolidEffect::NetObjectCount();
    const int instances = ORVSolidEffectInstance::NetObjectCount();
    {
        AutoPtr<ORVSolidEffect> e(new ORVSolidEffect(dev, true));
        AutoPtr<vd::EffectInstance> i(e->NewInstance());
        AutoPtr<Vesk::Objects::IBaseInterface> c(
            static_cast<ORVSolidEffectInstance*>(i.Get())->Clone());
        EXPECT_EQ(ORVSolidEffect::NetObjectCount(), effects + 1);
        // Two more instances are alive, the new one and its clone; cloning an instance makes no
        // second effect.
        EXPECT_EQ(ORVSolidEffectInstance::NetObjectCount(), instances + 2);
    }
    EXPECT_EQ(ORVSolidEffect::NetObjectCount(), effects);
    EXPECT_EQ(ORVSolidEffectInstance::NetObjectCount(), instances);
}

TEST_F(SolidEffectGL, TheDirect3D10FileIsChosen) {
    EXPECT_EQ(effect->EffectFile(), L"SV_Solid10.fx");
    // The material's seven and, after them, the fade of instances.
    EXPECT_EQ(effect->Parameters()->Count(), 8u);
    // The ID constants serve as positions in the parameter list, so the order of declaration and
    // the constants have to agree.
    EXPECT_EQ(effect->Parameters()->IndexOf(L"Instance Fade End"),
              ORVSolidEffect::InstanceFadeEndID);
    EXPECT_EQ(effect->Parameters()->IndexOf(L"UseDrawOrderZ"), ORVSolidEffect::UseDrawOrderZID);
    EXPECT_EQ(effect->Parameters()->IndexOf(L"Texture Blend Mode"),
              ORVSolidEffect::TextureBlendModeID);
    EXPECT_EQ(effect->TextureCount(), 1u);
    EXPECT_EQ(effect->TextureIndex(0), ORVSolidEffect::TextureID);
}

TEST_F(SolidEffectGL, SettersKeepTheOldValueForOutOfRangeInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    solid->Color({0.25f, 0.5f, 0.75f});
    // A bad component must reject the whole colour, otherwise the good zeros beside it would get
    // through. NaN needs care: it compares false with both limits, so a test for below 0 or above
    // 1 alone would accept it.
    for (const vec3<float>& bad : {vec3<float>(1.0001f, 0, 0), vec3<float>(0, nan, 0),
                                   vec3<float>(1.2f, 0, 0), vec3<float>(0, 0, -0.01f)})
        solid->Color(bad);
    EXPECT_EQ(solid->Color(), vec3<float>(0.25f, 0.5f, 0.75f));
    // Both ends of the range, 0 and 1, are allowed.
    solid->Color({0, 0, 0});
    EXPECT_EQ(solid->Color(), vec3<float>(0, 0, 0));
    solid->Color({1, 1, 1});
    EXPECT_EQ(solid->Color(), vec3<float>(1, 1, 1));
    solid->Opacity(0.5f);
    solid->Opacity(1.0001f);
    solid->Opacity(nan);
    solid->Opacity(-0.1f);
    EXPECT_EQ(solid->Opacity(), 0.5f);
}

TEST_F(SolidEffectGL, Transparency) {
    vd::ADrawContext ctx(dev);
    EXPECT_FALSE(solid->IsTransparent(ctx));
    solid->Opacity(0.5f);
    EXPECT_TRUE(solid->IsTransparent(ctx));
    // Full opacity again, so that from here on only the texture can make the instance transparent.
    solid->Opacity(1);
    solid->Texture(ti.Get());
    EXPECT_FALSE(solid->IsTransparent(ctx)) << "a texture whose alpha is not used";
    // The texels are all opaque, so the flag alone decides and the picture's content is not looked
    // at.
    solid->TextureAlphaFlag(true);
    EXPECT_TRUE(solid->IsTransparent(ctx));
}

TEST_F(SolidEffectGL, SpecialisationKeys) {
    vd::ADrawContext ctx(dev);
    solid->Texture(ti.Get());
    solid->UseDrawOrderZ(true);
    solid->InstancedFlag(true);
    Update(ctx, instance.Get());
    // The key adds one bit for each property: texture 1, draw order 2, instancing 128, together
    // 131.
    EXPECT_EQ(solid->CachedKey(), 131u);
    ASSERT_NE(effect->CurrentSpecialization(), nullptr);
    EXPECT_EQ(effect->CurrentSpecialization()->key, 131u);
    EXPECT_EQ(effect->GetPassCount(ctx), 1u);

    AutoPtr<ORVSolidEffect> depthEffect(new ORVSolidEffect(dev, true));
    AutoPtr<vd::EffectInstance> other(depthEffect->NewInstance());
    auto* o = static_cast<ORVSolidEffectInstance*>(other.Get());
    o->Texture(ti.Get());
    o->UseDrawOrderZ(true);
    o->InstancedFlag(true);
    Update(ctx, other.Get());
    // The same settings on an effect created with true add the bit 4, giving 131 + 4 = 135.
    EXPECT_EQ(o->CachedKey(), 135u);

    // Alpha test and transparency modes of the context.
    AutoPtr<vd::EffectInstance> third(effect->NewInstance());
    auto* t = static_cast<ORVSolidEffectInstance*>(third.Get());
    t->Opacity(0.5f);
    ctx.AlphaTestEnable(true);
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    scheme->TransparencyMode(1);
    ctx.GlobalGraphicScheme(scheme.Get());
    Update(ctx, third.Get());
    // The alpha test gives 64 and transparency mode 1 gives 8. The opacity of 0.5 has no bit of
    // its own.
    EXPECT_EQ(t->CachedKey(), 64u + 8u);
    // A clean instance keeps its key when only the alpha test changes...
    ctx.AlphaTestEnable(false);
    Update(ctx, third.Get());
    EXPECT_EQ(t->CachedKey(), 72u);
    // ... but not when the transparency mode does.
    scheme->TransparencyMode(3);
    Update(ctx, third.Get());
    // Mode 3 gives 32. The whole key is worked out anew, so the alpha test that was switched off
    // earlier now drops its 64 as well.
    EXPECT_EQ(t->CachedKey(), 32u);
    EXPECT_EQ(effect->CurrentSpecialization()->key, 32u) << "the last updated instance's";
}

TEST_F(SolidEffectGL, VertexFormatOfDirtyValuesIgnoresTheContext) {
    solid->Texture(ti.Get());
    // This query takes no context, so the key comes from the instance's values alone; with just a
    // texture set it is 1.
    AutoPtr<vd::AVertexFormat> f = effect->RequiredVertexFormat(instance.Get());
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->FormatBits() & vd::eBitTexCoord0);
    EXPECT_EQ(effect->Table().Count(), 1u);
    // Acquire returns the stored entry for a known key, so asking twice gives the same pointer and
    // the table does not grow.
    EXPECT_EQ(effect->Table().Acquire(1), effect->Table().Acquire(1));
    EXPECT_EQ(effect->Table().Count(), 1u) << "key 1 was the one compiled";
    EXPECT_EQ(effect->CurrentSpecialization(), nullptr)
        << "a format query makes no variant current";

    AutoPtr<ORVSolidEffect> depthEffect(new ORVSolidEffect(dev, true));
    AutoPtr<vd::EffectInstance> other(depthEffect->NewInstance());
    static_cast<ORVSolidEffectInstance*>(other.Get())->Texture(ti.Get());
    ASSERT_TRUE(depthEffect->RequiredVertexFormat(other.Get()));
    EXPECT_EQ(depthEffect->Table().Count(), 1u);
    // Here the key is 5, the texture's 1 and the 4 of the effect created with true.
    EXPECT_EQ(depthEffect->Table().Acquire(5)->key, 5u);
    EXPECT_EQ(depthEffect->Table().Count(), 1u);
}

TEST_F(SolidEffectGL, BlendModeReachesTexturedVariantsOnly) {
    vd::ADrawContext ctx(dev);
    solid->Texture(ti.Get());
    Update(ctx, instance.Get());
    vd::EffectInstance* nested = Nested(instance.Get());
    ASSERT_NE(nested, nullptr);
    // The flag is looked up by name in the variant's own parameters, whose positions need not
    // match those of the outer effect.
    const int decal = nested->ParameterIndex(L"TextureDecalFlag");
    ASSERT_GE(decal, 0);
    EXPECT_FALSE(nested->Values().GetBool(decal));
    solid->TextureBlendMode(ORVSolidEffect::Decal);
    Update(ctx, instance.Get());
    EXPECT_EQ(Nested(instance.Get()), nested) << "same key, same nested data";
    // The blend mode is not part of the key; it reaches the shader as a value written into the
    // nested instance.
    EXPECT_TRUE(nested->Values().GetBool(decal));

    AutoPtr<vd::EffectInstance> plain(effect->NewInstance());
    auto* p = static_cast<ORVSolidEffectInstance*>(plain.Get());
    p->Color({0.5f, 0.5f, 0.5f});
    Update(ctx, plain.Get());
    vd::EffectInstance* plainNested = Nested(plain.Get());
    ASSERT_NE(plainNested, nullptr);
    // Cleaned by hand, so that a dirty mark seen after the next update can only come from that
    // update.
    plainNested->Values().MarkClean();
    p->TextureBlendMode(ORVSolidEffect::Decal);
    Update(ctx, plain.Get());
    EXPECT_EQ(p->CachedKey(), 0u);
    EXPECT_FALSE(plainNested->Values().IsDirty()) << "nothing written into an untextured variant";
}

TEST_F(SolidEffectGL, ClonesLoseTheDrawOrderFlag) {
    solid->UseDrawOrderZ(true);
    solid->Opacity(0.3f);
    solid->Texture(ti.Get());
    solid->InstancedFlag(true);
    // Given a bool, this stores the flag that TransparencyFlag reads back; given a context, as in
    // the Transparency test, it answers whether the instance is transparent.
    solid->IsTransparent(true);
    AutoPtr<Vesk::Objects::IBaseInterface> c(solid->Clone());
    auto* copy = dynamic_cast<ORVSolidEffectInstance*>(c.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->UseDrawOrderZ());
    EXPECT_FALSE(copy->Values().HasValue(ORVSolidEffect::ColorID)) << "never set, stays default";
    EXPECT_EQ(copy->Color(), vec3<float>(1, 1, 1));
    EXPECT_EQ(copy->Opacity(), 0.3f);
    // The clone refers to the same texture instance instead of copying it.
    EXPECT_EQ(copy->Texture(), ti.Get());
    EXPECT_TRUE(copy->InstancedFlag());
    EXPECT_TRUE(copy->TransparencyFlag());
}

TEST_F(SolidEffectGL, AKeyWithoutVariantDrawsNothingUntilItCompiles) {
    // Without the shader folder the file of a key never compiled before cannot be found.
    visualtest::WarningLog warnings;
    vd::Sys::FileHandler().Clear();
    vd::ADrawContext ctx(dev);
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    scheme->TransparencyMode(2);
    ctx.GlobalGraphicScheme(scheme.Get());
    ctx.AlphaTestEnable(true);
    // Draw order 2, transparency mode 2 with 16 and the alpha test with 64 make key 82, which none
    // of the other tests here sets up.
    solid->UseDrawOrderZ(true);
    Update(ctx, instance.Get());
    // The search paths are global, so they are restored right after the one update that has to
    // fail and before the checks.
    visualtest::RestoreShaderPaths();
    EXPECT_EQ(warnings.Count(L"Failed to update effect."), 1);
    EXPECT_EQ(effect->CurrentSpecialization(), nullptr);
    EXPECT_EQ(effect->GetPassCount(ctx), 0u);
    EXPECT_EQ(instance->EffectData(), nullptr) << "no values written anywhere";
    // A clean instance may keep what it has cached, so a value is marked dirty to make the next
    // update work out its key and look for the variant again.
    instance->Values().MarkDirty(ORVSolidEffect::UseDrawOrderZID);
    Update(ctx, instance.Get());
    ASSERT_NE(effect->CurrentSpecialization(), nullptr) << "the next update tries again";
    EXPECT_EQ(effect->CurrentSpecialization()->key, 2u + 16u + 64u);
    EXPECT_EQ(effect->GetPassCount(ctx), 1u);
}

TEST_F(SolidEffectGL, TexturedQuadAtOpacity) {
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(kSide, kSide, 1, vd::eFormatRGBA8);
    orv::VeskUtil::SetTargets(dev, color.Get(), nullptr);
    // Three different background channels make a swapped channel or a wrong blend weight visible.
    const vec4<float> bg(0.2f, 0.4f, 0.6f, 1);
    dev->Clear(vd::eClearColor, bg);
    const orv::VeskDefaultStates::Device d(dev);
    orv::VeskDefaultStates::Scope scope(d);
    orv::VeskDefaultStates::FillNoCull(d);
    orv::VeskDefaultStates::ZOff(d);
    // The expected mix is source times opacity plus background times one minus opacity, 0.4 and
    // 0.6 here.
    orv::VeskDefaultStates::BlendMultOver(d);
    solid->Texture(ti.Get());
    solid->Color({1, 0.5f, 1});
    solid->Opacity(0.4f);
    AutoPtr<vd::SimpleMesh> quad =
        orv::VeskGeometryUtil::CreateScreenQuadGeometry(dev, {0, 0}, {1, 1}, {0, 0}, {1, 1});
    vd::ADrawContext ctx(dev);
    ctx.ApplyCamera(orv::VeskUtil::CreateScreenQuadCamera().Get());
    ASSERT_TRUE(ctx.DrawGeometry(*quad, instance.Get()));
    const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
    ASSERT_EQ(px.size(), size_t(kSide * kSide));
    // Texel rows: red, green on top (texture row 0 at v = 0, the top of the screen).
    const float texel[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    // One probe for each quadrant, well away from the texel borders at pixel 16.
    const struct {
        unsigned x, y, texel;
    } probes[] = {{4, 4, 0}, {27, 4, 1}, {4, 27, 2}, {27, 27, 3}};
    for (const auto& p : probes) {
        const uint32_t pixel = px[p.y * kSide + p.x];
        const float tint[3] = {1, 0.5f, 1}, back[3] = {bg.x, bg.y, bg.z};
        for (int c = 0; c < 3; ++c) {
            // For the red texel at (4, 4) the red channel is 255 * (0.4 * 1 * 1 + 0.6 * 0.2) =
            // 132.6. For the green texel the tint halves green: 255 * (0.4 * 1 * 0.5 + 0.6 * 0.4)
            // = 112.2.
            const double want = 255.0 * (0.4 * texel[p.texel][c] * tint[c] + 0.6 * back[c]);
            EXPECT_NEAR(visualtest::Channel(pixel, c), want, 2.0)
                << "pixel " << p.x << "," << p.y << " channel " << c;
        }
    }
}

TEST_F(SolidEffectGL, InstancesThinOutTowardsTheFadeEnd) {
    // The built-in instance model draws with this effect: its instances fade as the lit
    // material's do. Three instances of one square straight ahead of the eye at 10, 85 and 150:
    // with the fade ending at 100 (starting at 70) the first is whole, the second partly there,
    // the third gone.
    solid->InstancedFlag(true);
    solid->Color({1, 1, 1});
    // The shared scene sets the fade end through the callback, once for each listed value. The
    // results come in the same order, so thirds[0] belongs to 0 and thirds[1] to 100.
    const auto thirds = visualtest::InstanceFadeThirds(
        dev, instance.Get(), false, {0, 100}, [&](float end) { solid->InstanceFadeEnd(end); });
    visualtest::ExpectInstancesThinOut(thirds[0], thirds[1]);
    // A clone keeps the fade, as the level's copies of the cache are clones.
    AutoPtr<vd::EffectInstance> copy(dynamic_cast<vd::EffectInstance*>(solid->Clone()));
    auto* copied = dynamic_cast<ORVSolidEffectInstance*>(copy.Get());
    ASSERT_NE(copied, nullptr);
    // The clone was taken after the scene had set its last fade end, so 100 is the value it has to
    // carry.
    EXPECT_EQ(copied->InstanceFadeEnd(), 100.0f);
}

} // namespace solid_effect_test
