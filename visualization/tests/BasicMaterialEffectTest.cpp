// The program's lit material: value ranges, the key bits of values, context and lights, light
// sets, clones, and a lit square on llvmpipe against a Blinn-Phong reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "InstanceFadeScene.h"
#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Mesh.h"
#include "Vesk/VertexFormat.h"
#include "VisualGL.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"

namespace basic_material_effect_test {

using orv::ORVBasicMaterialEffect;
using orv::ORVBasicMaterialEffectInstance;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;
namespace vd = Vesk::Devices;
using E = ORVBasicMaterialEffect;

namespace {

// Gives each test a fresh effect, built without extra lights, and one material instance made from
// it.
class BasicMaterialGL : public visualtest::GLTest {
protected:
    // The base set-up has to run first, because the effect is created on its device.
    void SetUp() override {
        GLTest::SetUp();
        effect = new ORVBasicMaterialEffect(dev, false);
        instance = effect->NewInstance();
        // The cast checks that the effect makes instances of this type. The raw pointer is valid
        // as long as instance holds the object, and a failed assertion here keeps the test body
        // from running.
        m = dynamic_cast<ORVBasicMaterialEffectInstance*>(instance.Get());
        ASSERT_NE(m, nullptr);
    }
    // The tests pass the result straight to a scheme's AddInstance and keep no pointer of their
    // own.
    static vd::LightInstance* Light(uint32_t type, bool shadow = false) {
        vd::BasicLightValues v(type);
        v.CastsShadow = shadow;
        return new vd::LightInstance(v);
    }
    AutoPtr<ORVBasicMaterialEffect> effect;
    AutoPtr<vd::EffectInstance> instance;
    ORVBasicMaterialEffectInstance* m = nullptr;
};

} // namespace

// The setters refuse a value outside their range and keep the last accepted one; a refused call is
// seen by reading the older value back.
TEST_F(BasicMaterialGL, FileParametersAndRanges) {
    EXPECT_EQ(effect->EffectFile(), L"SV_BasicMaterial10.fx");
    EXPECT_EQ(effect->Parameters()->Count(), 19u);
    // The enum IDs must equal the positions of the named parameters, so a parameter inserted
    // before one of these shows up here.
    EXPECT_EQ(effect->Parameters()->IndexOf(L"VertexColorAlphaFlag"), E::VertexColorAlphaFlagID);
    EXPECT_EQ(effect->Parameters()->IndexOf(L"UV Clip Flag"), E::UVClipEnableID);
    EXPECT_EQ(effect->Parameters()->IndexOf(L"Instance Fade End"), E::InstanceFadeEndID);
    EXPECT_EQ(m->InstanceFadeEnd(), 0.0f) << "no fade unless asked";
    m->InstanceFadeEnd(250);
    m->InstanceFadeEnd(-1);
    EXPECT_EQ(m->InstanceFadeEnd(), 250.0f);
    EXPECT_EQ(m->Glossiness(), 32.0f);
    EXPECT_EQ(m->ReflectionBlend(), 0.0f);
    EXPECT_EQ(m->AmbientColor(), vec3<float>(1, 1, 1));

    // NaN compares false with every number, so a check of the form "below 0 or above 1" would let
    // it through. The setters have to refuse it as well.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m->EmissiveColor({2, 0, 0});
    EXPECT_EQ(m->EmissiveColor(), vec3<float>(2, 0, 0)) << "no upper bound";
    // One negative component is enough to refuse the whole colour.
    m->EmissiveColor({-0.1f, 0, 0});
    EXPECT_EQ(m->EmissiveColor(), vec3<float>(2, 0, 0));
    m->AmbientColor({0.5f, 0.5f, 0.5f});
    m->AmbientColor({2, 0, 0});
    // The upper bound of 1 has no tolerance: 1.0001 is refused just like 2, and the grey set first
    // survives all three calls.
    m->AmbientColor({1.0001f, 0, 0});
    m->AmbientColor({nan, 0, 0});
    EXPECT_EQ(m->AmbientColor(), vec3<float>(0.5f, 0.5f, 0.5f));
    // Glossiness has a lower bound but accepts 500, so the later -1 leaves 500 in place.
    m->Glossiness(500);
    m->Glossiness(-1);
    EXPECT_EQ(m->Glossiness(), 500.0f);
    m->ReflectionBlend(0.5f);
    m->ReflectionBlend(1.5f);
    // No valid opacity was set before, so after the refused NaN the default of 1 is read back.
    m->Opacity(nan);
    EXPECT_EQ(m->ReflectionBlend(), 0.5f);
    EXPECT_EQ(m->Opacity(), 1.0f);
}

// Each case changes a few values on a new instance and names the bits those values must give; the
// bits that come from the missing context are added in the comparison.
TEST_F(BasicMaterialGL, KeyBitsOfTheValues) {
    // Lambdas without captures convert to plain function pointers, which lets the table be a
    // simple constant array.
    const struct {
        const char* name;
        void (*set)(ORVBasicMaterialEffectInstance&);
        uint32_t bits;
    } cases[] = {
        {"defaults", [](ORVBasicMaterialEffectInstance&) {}, E::KeySpecular},
        {"black specular",
         [](ORVBasicMaterialEffectInstance& i) {
             // Specular is on by default, so a black colour must clear its bit; that leaves no
             // value bits at all.
             i.SpecularColor({0, 0, 0});
         },
         0},
        {"vertex colours", [](ORVBasicMaterialEffectInstance& i) { i.DiffuseColorSource(2); },
         E::KeySpecular | E::KeyDiffuseVertexColors},
        {"extra colour", [](ORVBasicMaterialEffectInstance& i) { i.DiffuseColorSource(1); },
         E::KeySpecular | E::KeyDiffuseExtraColor},
        {"decal", [](ORVBasicMaterialEffectInstance& i) { i.BaseTextureBlendMode(1); },
         E::KeySpecular | E::KeyDecal},
        {"two-sided, instanced, uv clip",
         [](ORVBasicMaterialEffectInstance& i) {
             // Three independent flags are set together, to show that none of them hides another.
             i.TwoSidedLightingFlag(true);
             i.InstancedFlag(true);
             i.UVClipFlag(true);
         },
         E::KeySpecular | E::KeyTwoSided | E::KeyInstanced | E::KeyUVClip},
    };
    for (const auto& c : cases) {
        // A new instance per case keeps the values of one case out of the next.
        AutoPtr<vd::EffectInstance> inst(effect->NewInstance());
        auto* i = static_cast<ORVBasicMaterialEffectInstance*>(inst.Get());
        i->Opacity(0.5f); // dirty values: the key is computed from them
        c.set(*i);
        // Without a context the key falls back to a local viewer and one directional light, hence
        // the two bits added to each expectation.
        EXPECT_EQ(i->ComputeSpecializationKey(nullptr, 8),
                  c.bits | E::KeyLocalViewer | E::KeyDirectionalSingle)
            << c.name;
    }
}

// The reflection bit needs several conditions at once. The test meets them all and then breaks one
// at a time, restoring the previous one before the next.
TEST_F(BasicMaterialGL, ReflectionNeedsSpecularBlendAndEnvironmentWithoutIBL) {
    AutoPtr<vd::ASimpleTexture> tex(new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1));
    AutoPtr<vd::TextureInstance> env(new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(tex.Get())));
    // With the default specular colour, this texture and a blend of 0.5 complete the conditions.
    m->EnvironmentTexture(env.Get());
    m->ReflectionBlend(0.5f);
    EXPECT_TRUE(m->ComputeSpecializationKey(nullptr, 8) & E::KeyReflection);
    m->UseIBLFlag(true);
    EXPECT_FALSE(m->ComputeSpecializationKey(nullptr, 8) & E::KeyReflection);
    EXPECT_FALSE(m->ComputeSpecializationKey(nullptr, 8) & E::KeyUseIBL) << "never set";
    // Image-based lighting is switched off again, so that the black specular colour is the one
    // missing condition.
    m->UseIBLFlag(false);
    m->SpecularColor({0, 0, 0});
    EXPECT_FALSE(m->ComputeSpecializationKey(nullptr, 8) & E::KeyReflection);
    // One channel above zero makes the specular colour count as present again, which leaves the
    // zero blend as the reason for the missing bit.
    m->SpecularColor({0, 0, 0.1f});
    m->ReflectionBlend(0);
    EXPECT_FALSE(m->ComputeSpecializationKey(nullptr, 8) & E::KeyReflection);
    // A base texture that reports itself inverted.
    env->Invert(true);
    // The inversion belongs to the texture instance, so the environment texture can serve as base
    // texture here.
    m->BaseTexture(env.Get());
    EXPECT_TRUE(m->ComputeSpecializationKey(nullptr, 8) & E::KeyBaseTextureInvert);
}

// The light bits tell for each kind of light whether there is one or more than one, counted over
// the scheme up to the limit passed in.
TEST_F(BasicMaterialGL, LightsOfTheScheme) {
    vd::ADrawContext ctx(dev);
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    ctx.GlobalGraphicScheme(scheme.Get());
    // Each opacity change below marks the values dirty. Adding a light to the scheme does not, so
    // without it a key cached earlier could be returned.
    m->Opacity(0.9f);
    // The mask leaves out the bits of values and context, which are no subject of this test.
    const uint32_t lightBits = E::KeyDirectionalSingle | E::KeyDirectionalMultiple |
                               E::KeyPointSingle | E::KeyPointMultiple | E::KeySpotSingle |
                               E::KeySpotMultiple;
    EXPECT_EQ(m->ComputeSpecializationKey(&ctx, 8) & lightBits, E::KeyDirectionalSingle)
        << "no light: one default directional light";
    // Eight directional lights use up the limit of 8 that is passed to the next call.
    for (int i = 0; i < 8; ++i)
        scheme->AddInstance(Light(vd::eLightDirectional));
    scheme->AddInstance(Light(vd::eLightPoint));
    m->Opacity(0.8f);
    EXPECT_EQ(m->ComputeSpecializationKey(&ctx, 8) & lightBits, E::KeyDirectionalMultiple)
        << "the walk stops at the eighth light: the point light is not counted";
    m->Opacity(0.7f);
    // With a limit of 32 the walk gets to the ninth light, and the single point light appears
    // beside the directional ones.
    EXPECT_EQ(m->ComputeSpecializationKey(&ctx, 32) & lightBits,
              E::KeyDirectionalMultiple | E::KeyPointSingle);
    scheme->Clear();
    for (int i = 0; i < 9; ++i)
        scheme->AddInstance(Light(vd::eLightDirectional));
    m->Opacity(0.65f);
    EXPECT_EQ(m->ComputeSpecializationKey(&ctx, 8) & lightBits, E::KeyDirectionalMultiple)
        << "nine directional lights";
    scheme->Clear();
    // Two spots and one point give the multiple bit for one kind and the single bit for the other:
    // the kinds are counted separately.
    scheme->AddInstance(Light(vd::eLightSpot));
    scheme->AddInstance(Light(vd::eLightSpot));
    scheme->AddInstance(Light(vd::eLightPoint));
    m->Opacity(0.6f);
    EXPECT_EQ(m->ComputeSpecializationKey(&ctx, 8) & lightBits,
              E::KeySpotMultiple | E::KeyPointSingle);
}

// The directional variant has no code for other lights, so its bit may be set only if no light of
// the scheme, in this pass or a later one, is of another kind.
TEST_F(BasicMaterialGL, DirectionalOnlyWhenNoPassCanGetAnotherKindOfLight) {
    const uint32_t D = vd::eLightDirectional, P = vd::eLightPoint, S = vd::eLightSpot;
    // A marker in the table, not a light type: the loop below turns it into a black point light.
    // It must differ from the three type values.
    const uint32_t darkPoint = 0; // no colour at all: never handed to a shader
    const struct {
        const char* name;
        std::vector<uint32_t> lights;
        unsigned limit;
        // The expected state of the directional-only bit.
        bool only;
    } cases[] = {
        {"no light: the default light is not the scheme's", {}, 8, false},
        {"one directional", {D}, 8, true},
        {"two directional", {D, D}, 8, true},
        {"directional and point", {D, P}, 8, false},
        {"point and directional", {P, D}, 8, false},
        {"spot", {S}, 8, false},
        {"a point past the limit goes to a second pass", {D, D, D, D, D, D, D, D, P}, 8, false},
        {"directional and a dark point", {D, darkPoint}, 8, true},
    };
    // Context, scheme and instance are new for each case, so no key or light is left from the case
    // before.
    for (const auto& c : cases) {
        vd::ADrawContext ctx(dev);
        AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
        ctx.GlobalGraphicScheme(scheme.Get());
        // The dark light is of the point kind on purpose: if it were counted, the bit would be
        // lost.
        for (uint32_t type : c.lights)
            scheme->AddInstance(type == darkPoint
                                    ? new vd::LightInstance(vd::BasicLightValues(P, {0, 0, 0}))
                                    : Light(type));
        AutoPtr<vd::EffectInstance> inst(effect->NewInstance());
        auto* i = static_cast<ORVBasicMaterialEffectInstance*>(inst.Get());
        i->Opacity(0.5f);
        // The masked key is a bit value, not 0 or 1, so it is turned into a bool before the
        // comparison.
        EXPECT_EQ(bool(i->ComputeSpecializationKey(&ctx, c.limit) & E::KeyDirectionalOnly), c.only)
            << c.name;
    }
}

// A count from 1 to 3 in the key stands for a light loop of fixed length. It may be there only if
// the number of lights in the draw is certain; otherwise the field is 0.
TEST_F(BasicMaterialGL, FixedLightCountOnlyWhenTheDrawsLightsAreKnown) {
    const uint32_t D = vd::eLightDirectional, P = vd::eLightPoint, dark = 0;
    const struct {
        const char* name;
        std::vector<uint32_t> lights;
        // The light limit passed to the key. The case of three lights with a limit of 2 would need
        // more than one pass, so no single count would hold.
        unsigned limit;
        bool withLightSet;
        uint32_t count; // 0: the loop runs over the uniform count
    } cases[] = {
        {"no light", {}, 8, false, 0},
        {"one directional", {D}, 8, false, 1},
        {"two directional", {D, D}, 8, false, 2},
        {"three directional", {D, D, D}, 8, false, 3},
        {"four directional: no fixed loop", {D, D, D, D}, 8, false, 0},
        {"a dark light is not handed over", {D, dark, D}, 8, false, 2},
        {"a point light", {D, P}, 8, false, 0},
        {"more lights than the variant's limit", {D, D, D}, 2, false, 0},
        {"a light set chooses the lights", {D, D}, 8, true, 0},
    };
    for (const auto& c : cases) {
        vd::ADrawContext ctx(dev);
        AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
        ctx.GlobalGraphicScheme(scheme.Get());
        for (uint32_t type : c.lights)
            scheme->AddInstance(type == dark
                                    ? new vd::LightInstance(vd::BasicLightValues(P, {0, 0, 0}))
                                    : Light(type));
        vd::LightSet set;
        // The set names one of the scheme's two lights. While it is active, the size of the scheme
        // says nothing about the lights of a draw.
        set.Indices.push_back(0);
        if (c.withLightSet)
            ctx.ActiveLightSet(&set);
        AutoPtr<vd::EffectInstance> inst(effect->NewInstance());
        auto* i = static_cast<ORVBasicMaterialEffectInstance*>(inst.Get());
        i->Opacity(0.5f);
        const uint32_t key = i->ComputeSpecializationKey(&ctx, c.limit);
        // The count is a field of several bits. Dividing by the field's lowest bit moves it down:
        // if that bit is worth b, a count of 3 is stored as 3b and comes out as 3.
        EXPECT_EQ((key & E::KeyLightCountMask) / E::KeyLightCountBit0, c.count) << c.name;
        // A fixed loop is for directional lights alone, so a count without the directional-only
        // bit would be a contradiction.
        if (c.count) {
            EXPECT_TRUE(key & E::KeyDirectionalOnly) << c.name;
        }
    }
}

TEST_F(BasicMaterialGL, LightCountFollowsTheSchemeWhenTheSceneStampMoves) {
    // Nothing of the material changes between the calls: only the scheme's lights, announced
    // as a scene change is, by the device's scene stamp.
    vd::ADrawContext ctx(dev);
    // The scheme starts with one light and grows while the context goes on pointing at it.
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    ctx.GlobalGraphicScheme(scheme.Get());
    scheme->AddInstance(Light(vd::eLightDirectional));
    // The stamp has to move before the key is asked for; otherwise the unchanged material would
    // answer with its cached key.
    auto count = [&] {
        dev->IncrementSceneStamp();
        return (m->ComputeSpecializationKey(&ctx, 8) & E::KeyLightCountMask) / E::KeyLightCountBit0;
    };
    EXPECT_EQ(count(), 1u);
    scheme->AddInstance(Light(vd::eLightDirectional));
    EXPECT_EQ(count(), 2u) << "a second sun added to the scheme";
    scheme->AddInstance(Light(vd::eLightPoint));
    EXPECT_EQ(count(), 0u) << "a point light added";
    // The key kept in the instance must have followed too, not just the value returned by the
    // call.
    EXPECT_FALSE(m->CachedKey() & E::KeyDirectionalOnly);
}

// Some key bits come from the material and the scheme's lights and are cached; others come from
// the context and are worked out again at each Update. The test changes one group while the other
// stays still.
TEST_F(BasicMaterialGL, ContextBitsAndTheCachedKey) {
    vd::ADrawContext ctx(dev);
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    ctx.GlobalGraphicScheme(scheme.Get());
    // The effect is activated on the context before the first Update, which then computes the key
    // and selects the specialization.
    instance->Effect()->Activate(ctx, false);
    effect->Update(ctx, instance.Get());
    // The key of an untouched material in a scheme without lights; the later expectations are
    // built from it.
    const uint32_t base = m->CachedKey();
    EXPECT_EQ(base, E::KeySpecular | E::KeyLocalViewer | E::KeyDirectionalSingle);
    ASSERT_NE(effect->CurrentSpecialization(), nullptr);

    // An unlit scale other than 1: its own entry, compiled with the same macros.
    ctx.UnlitScale(0.5f);
    effect->Update(ctx, instance.Get());
    EXPECT_EQ(m->CachedKey(), base | E::KeyUnlitScale);
    // One entry for the base key and one for the key with the unlit scale.
    EXPECT_EQ(effect->Table().Count(), 2u);
    // Both entries must point to the same effect, so the extra bit costs a table entry but no
    // second compilation.
    EXPECT_EQ(effect->Table().Acquire(base | E::KeyUnlitScale)->effect,
              effect->Table().Acquire(base)->effect);
    // Back to 1, so that the unlit bit is absent from the next expected key.
    ctx.UnlitScale(1);

    ctx.AlphaTestEnable(true);
    ctx.DepthPriority(2);
    // This is the one change here that takes a bit away: the local viewer was on in the base key.
    ctx.LocalViewer(false);
    // Mode 2 accounts for the depth peeling bit in the expected key. It is set on the scheme, yet
    // takes effect without a new stamp.
    scheme->TransparencyMode(2);
    effect->Update(ctx, instance.Get());
    EXPECT_EQ(m->CachedKey(), (base & ~uint32_t(E::KeyLocalViewer)) | E::KeyAlphaTest |
                                  E::KeyDepthPriority | E::KeyDepthPeelingInit);
    // A new light changes the scene stamp's meaning only when the stamp moves.
    scheme->AddInstance(Light(vd::eLightPoint, true));
    effect->Update(ctx, instance.Get());
    EXPECT_FALSE(m->CachedKey() & E::KeyPointSingle) << "clean values, same stamp";
    // Moving the stamp makes Update look at the lights again. The shadow bit arrives together with
    // the point bit, since that light was made to cast shadows.
    dev->IncrementSceneStamp();
    effect->Update(ctx, instance.Get());
    EXPECT_TRUE(m->CachedKey() & E::KeyPointSingle);
    EXPECT_TRUE(m->CachedKey() & E::KeyShadow);
    // Receiving shadows is read at each Update: the bit goes away although neither the stamp nor
    // the material has changed.
    scheme->ReceiveShadow(false);
    effect->Update(ctx, instance.Get());
    EXPECT_FALSE(m->CachedKey() & E::KeyShadow);
}

// Covers the effect built with extra lights, and the key under which a vertex format is looked up
// for an instance that has never been updated.
TEST_F(BasicMaterialGL, ExtraLightsAndTheVertexFormatKey) {
    AutoPtr<ORVBasicMaterialEffect> extra(new ORVBasicMaterialEffect(dev, true));
    AutoPtr<vd::EffectInstance> inst(extra->NewInstance());
    vd::ADrawContext ctx(dev);
    inst->Effect()->Activate(ctx, false);
    extra->Update(ctx, inst.Get());
    EXPECT_TRUE(static_cast<ORVBasicMaterialEffectInstance*>(inst.Get())->CachedKey() &
                E::KeyExtraLights);
    // This instance has no cached key yet, so RequiredVertexFormat has to work one out without a
    // context.
    AutoPtr<vd::EffectInstance> fresh(extra->NewInstance());
    // Without specular the key differs from the one that the Update above put into the table, so a
    // new entry must appear.
    static_cast<ORVBasicMaterialEffectInstance*>(fresh.Get())->SpecularColor({0, 0, 0});
    const unsigned before = extra->Table().Count();
    ASSERT_TRUE(extra->RequiredVertexFormat(fresh.Get()));
    EXPECT_EQ(extra->Table().Count(), before + 1);
    const uint32_t formatKey = E::KeyLocalViewer | E::KeyDirectionalSingle;
    // Acquire would add an entry for an unknown key. The unchanged count after this call therefore
    // proves that the format lookup used exactly this key, which has no extra-lights bit.
    EXPECT_EQ(extra->Table().Acquire(formatKey)->key, formatKey);
    EXPECT_EQ(extra->Table().Count(), before + 1) << "bits 2 and 15, without bit 0";
}

// Transparency can come from the context or from the material; a clone takes over the values that
// were set, with the exception checked below.
TEST_F(BasicMaterialGL, TransparencyAndClones) {
    vd::ADrawContext ctx(dev);
    EXPECT_FALSE(m->IsTransparent(ctx));
    ctx.ExtraColorAndAlpha({1, 1, 1, 0.5f});
    EXPECT_TRUE(m->IsTransparent(ctx)) << "the context's extra alpha";
    // The context is made opaque again, so that vertex alpha is the only possible source in the
    // next checks.
    ctx.ExtraColorAndAlpha({1, 1, 1, 1});
    // The flag alone changes nothing: vertex alpha counts once the diffuse colour is taken from
    // the vertices, which is source 2 below.
    m->VertexColorAlphaFlag(true);
    EXPECT_FALSE(m->IsTransparent(ctx));
    m->DiffuseColorSource(2);
    EXPECT_TRUE(m->IsTransparent(ctx));

    m->Glossiness(64);
    m->EmissiveColor({3, 0, 0});
    m->InstanceFadeEnd(640);
    // The smart pointer holds the clone, while copy is just a typed view of it.
    AutoPtr<Vesk::Objects::IBaseInterface> c(m->Clone());
    auto* copy = dynamic_cast<ORVBasicMaterialEffectInstance*>(c.Get());
    ASSERT_NE(copy, nullptr);
    // The flag was true in the original, but the clone starts without it; the diffuse source is
    // carried over.
    EXPECT_FALSE(copy->VertexColorAlphaFlag());
    EXPECT_EQ(copy->DiffuseColorSource(), 2);
    EXPECT_EQ(copy->Glossiness(), 64.0f);
    EXPECT_EQ(copy->EmissiveColor(), vec3<float>(3, 0, 0));
    EXPECT_EQ(copy->InstanceFadeEnd(), 640.0f);
    // Ambient was never set on the original. The clone must not turn that default into a stored
    // value.
    EXPECT_FALSE(copy->Values().HasValue(E::AmbientColorID));
}

// Lights are split into sets that one draw can take. A shadowed light leads its own set, the
// remaining lights fill further ones, and the scheme's non-light instance goes into each set of
// this scheme.
TEST_F(BasicMaterialGL, LightSetsGroupShadowedAndNativeLights) {
    EXPECT_EQ(effect->CreateLightSets(nullptr), nullptr);
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    EXPECT_EQ(effect->CreateLightSets(scheme.Get()), nullptr) << "no lights";
    // Added before the lights on purpose: its expected index is 4, so the indices follow the
    // scheme's own order and not the order of the calls.
    AutoPtr<SharedMatrix> notALight(new SharedMatrix);
    scheme->AddInstance(notALight.Get());
    scheme->AddInstance(Light(vd::eLightPoint));
    scheme->AddInstance(Light(vd::eLightSpot, true));
    scheme->AddInstance(Light(vd::eLightPoint));
    scheme->AddInstance(Light(vd::eLightPoint));
    vd::LightSetList* sets = effect->CreateLightSets(scheme.Get());
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->Sets.size(), 2u);
    // Scheme order: the shadowed spot (0), the three points (1-3), the other instance (4).
    EXPECT_EQ(sets->Sets[0].Indices, (std::vector<int>{0, 4})) << "a spot set takes no point";
    // The last counter is the number of point lights, which is 0 in the set of the spot.
    EXPECT_EQ(std::vector<int>(sets->Sets[0].Counters, sets->Sets[0].Counters + 4),
              (std::vector<int>{0, 1, 1, 0}));
    // The three points share a set, and index 4 is repeated because the other instance applies
    // here as well.
    EXPECT_EQ(sets->Sets[1].Indices, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(sets->Sets[1].Counters[3], 3);
    // The same pointer comes back, so the list was not built a second time.
    EXPECT_EQ(effect->CreateLightSets(scheme.Get()), sets) << "cached under the scheme's key";

    // A shadowed directional light takes any light until the set is full.
    AutoPtr<vd::GraphicScheme> many(new vd::GraphicScheme);
    many->AddInstance(Light(vd::eLightDirectional, true));
    // Nine spots and the directional light make ten, with indices 0 to 9. The first set is full
    // with 0 to 7, and 8 and 9 are left for the second.
    for (int i = 0; i < 9; ++i)
        many->AddInstance(Light(vd::eLightSpot));
    vd::LightSetList* full = effect->CreateLightSets(many.Get());
    ASSERT_EQ(full->Sets.size(), 2u);
    EXPECT_EQ(full->Sets[0].Indices.size(), 8u);
    EXPECT_EQ(full->Sets[1].Indices, (std::vector<int>{8, 9}));
}

// Draws one square with all lighting terms on and compares each pixel with the same formula worked
// out in doubles on the CPU.
TEST_F(BasicMaterialGL, LitSquareMatchesBlinnPhong) {
    const unsigned side = 48;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(side, side);
    vd::ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    dev->Clear(vd::eClearColor | vd::eClearDepth, vec4<float>(0, 0, 0, 1));
    dev->BindBlendState(nullptr);
    dev->BindRasterizerState(nullptr);
    dev->BindDepthStencilState(nullptr);

    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitNormal);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    // The two triangles 0-1-2 and 2-1-3 share the diagonal from corner 1 to corner 2. All normals
    // point along -z, towards the eye.
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], 0});
        b.Normal({0, 0, -1});
    }
    AutoPtr<vd::SimpleMesh> square(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    // The colours are given in the order diffuse, specular, ambient; ld, ls and la below repeat
    // them and must be changed along with them.
    vd::BasicLightValues sun(vd::eLightDirectional, {0.8f, 0.8f, 1}, {0.5f, 0.4f, 0.3f},
                             {0.1f, 0.2f, 0.1f});
    // The direction in which the light travels. The reference needs the way back to the light, so
    // its L is the negated vector.
    sun.Direction = {0.3f, -0.4f, 1};
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    scheme->AddInstance(new vd::LightInstance(sun));
    // The terms differ in size and partly between channels, so a mixed-up term or channel shifts
    // the result.
    m->EmissiveColor({0.05f, 0, 0.02f});
    m->AmbientColor({0.2f, 0.3f, 0.2f});
    m->DiffuseColor({0.6f, 0.5f, 0.4f});
    m->SpecularColor({0.5f, 0.5f, 0.5f});
    m->Glossiness(16);
    vd::ADrawContext ctx(dev);
    // The eye stands at z = -10 and looks along +z. The 2 by 2 orthographic view fits the square
    // exactly, so every pixel shows it and none shows the background.
    AutoPtr<vd::ARenderCamera> cam(new vd::ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -10}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 20))));
    ctx.ApplyCamera(cam.Get());
    ctx.GlobalGraphicScheme(scheme.Get());
    ASSERT_TRUE(ctx.DrawGeometry(*square, instance.Get()));
    const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
    ASSERT_EQ(px.size(), size_t(side * side));

    // Reference in doubles: one directional light, local viewer at the eye.
    auto normalize = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int k = 0; k < 3; ++k)
            v[k] /= l;
    };
    double L[3] = {-0.3, 0.4, -1};
    normalize(L);
    const double n[3] = {0, 0, -1};
    // About 0.894, that is 1 / sqrt(0.09 + 0.16 + 1); it is the same for the whole square.
    const double nl = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
    const double E_[3] = {0.05, 0, 0.02}, A[3] = {0.2, 0.3, 0.2}, D[3] = {0.6, 0.5, 0.4},
                 S[3] = {0.5, 0.5, 0.5};
    const double la[3] = {0.1, 0.2, 0.1}, ld[3] = {0.8, 0.8, 1}, ls[3] = {0.5, 0.4, 0.3};
    int worst = 0;
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            // From pixel centre to world position. World x falls from left to right in this view:
            // with a side of 48, column 0 lies at 1 - 0.5 * 2 / 48 = 0.979 and column 47 at
            // -0.979.
            const double p[3] = {1 - (x + 0.5) * 2.0 / side, 1 - (y + 0.5) * 2.0 / side, 0};
            // From the point to the eye. Although the projection is orthographic, the direction
            // changes from pixel to pixel, because the local viewer uses the eye's position.
            double v[3] = {-p[0], -p[1], -10 - p[2]};
            normalize(v);
            double h[3] = {L[0] + v[0], L[1] + v[1], L[2] + v[2]};
            normalize(h);
            const double nh = std::max(0.0, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]);
            const uint32_t pixel = px[y * side + x];
            for (int k = 0; k < 3; ++k) {
                // Emissive, ambient and diffuse are added up, and specular joins in where the
                // surface faces the light. The exponent 16 is the glossiness set above.
                const double value = E_[k] + A[k] * la[k] + D[k] * std::max(0.0, nl) * ld[k] +
                                     (nl > 0 ? S[k] * std::pow(nh, 16) * ls[k] : 0);
                // The target holds 8 bits per channel, so the sum is cut at 1 and rounded to a
                // step of 1/255.
                const int want = int(std::lround(std::min(1.0, value) * 255));
                worst = std::max(worst, std::abs(visualtest::Channel(pixel, k) - want));
            }
        }
    // Two steps of 255 leave room for float arithmetic and rounding on the GPU.
    EXPECT_LE(worst, 2);
    // Ambient and diffuse alone give the green of the centre about 0.06 + 0.358 = 0.418, or 106 of
    // 255, so 60 is a clear margin.
    EXPECT_GT(visualtest::Channel(px[side * side / 2 + side / 2], 1), 60) << "lit";
}

TEST_F(BasicMaterialGL, DirectionalOnlyVariantLightsLikeTheFullOne) {
    // A square facing the eye, lit by a sun alone (the directional variant) and by the sun and
    // a point light in front of it (the full variant), against a Lambert reference in doubles.
    const unsigned side = 48;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(side, side);
    vd::ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    dev->BindBlendState(nullptr);
    dev->BindRasterizerState(nullptr);
    dev->BindDepthStencilState(nullptr);
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitNormal);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], 0});
        b.Normal({0, 0, -1});
    }
    AutoPtr<vd::SimpleMesh> square(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    AutoPtr<vd::ARenderCamera> cam(new vd::ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -10}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 20))));

    // The lights and the material have no specular part, so ambient and diffuse terms are enough
    // for the reference.
    vd::BasicLightValues sun(vd::eLightDirectional, {0.5f, 0.5f, 0.6f}, {0, 0, 0},
                             {0.1f, 0.2f, 0.1f});
    sun.Direction = {0.3f, -0.4f, 1};
    vd::BasicLightValues lamp(vd::eLightPoint, {0.6f, 0.3f, 0.2f}, {0, 0, 0},
                              {0.05f, 0.05f, 0.05f});
    // The lamp hangs 1.5 in front of the square, on the eye's side, and so lights all of it.
    lamp.Position = {0.3f, -0.2f, -1.5f};
    // Constant, linear and quadratic factors: the strength is 1 / (0.5 + 0.2 d), which is 1.25 at
    // the nearest distance of 1.5.
    lamp.Attenuation = {0.5f, 0.2f, 0};
    // The same values as the material colours set in the loop; both places must change together.
    const double A[3] = {0.2, 0.3, 0.2}, D[3] = {0.6, 0.5, 0.4};
    for (const bool withLamp : {false, true}) {
        SCOPED_TRACE(withLamp ? "sun and point light" : "sun alone");
        AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
        scheme->AddInstance(new vd::LightInstance(sun));
        if (withLamp)
            scheme->AddInstance(new vd::LightInstance(lamp));
        // A new instance for each round has no cached key from the other scheme.
        AutoPtr<vd::EffectInstance> inst(effect->NewInstance());
        auto* mat = static_cast<ORVBasicMaterialEffectInstance*>(inst.Get());
        mat->AmbientColor({0.2f, 0.3f, 0.2f});
        mat->DiffuseColor({0.6f, 0.5f, 0.4f});
        mat->SpecularColor({0, 0, 0});
        vd::ADrawContext ctx(dev);
        ctx.ApplyCamera(cam.Get());
        ctx.GlobalGraphicScheme(scheme.Get());
        // Both rounds draw the square at the same depth, so colour and depth are cleared to keep
        // the first picture out of the second.
        dev->Clear(vd::eClearColor | vd::eClearDepth, vec4<float>(0, 0, 0, 1));
        ASSERT_TRUE(ctx.DrawGeometry(*square, inst.Get()));
        // Makes sure that the two rounds really use different variants; equal pictures from one
        // variant would prove nothing.
        EXPECT_EQ(bool(mat->CachedKey() & E::KeyDirectionalOnly), !withLamp);
        const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
        ASSERT_EQ(px.size(), size_t(side * side));

        const double sunNl = 1 / std::sqrt(0.09 + 0.16 + 1); // N = -z, L = (-0.3, 0.4, -1)
        int worst = 0;
        double lampShare = 0;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                const double p[3] = {1 - (x + 0.5) * 2.0 / side, 1 - (y + 0.5) * 2.0 / side, 0};
                const double to[3] = {0.3 - p[0], -0.2 - p[1], -1.5 - p[2]};
                const double d = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
                // The normal is -z, so the cosine is 1.5 / d. It is positive everywhere on the
                // square and needs no clamp.
                const double att = 1 / (0.5 + 0.2 * d), nl = -to[2] / d;
                const double la[3] = {0.05, 0.05, 0.05}, ld[3] = {0.6, 0.3, 0.2};
                const double sa[3] = {0.1, 0.2, 0.1}, sd[3] = {0.5, 0.5, 0.6};
                const uint32_t pixel = px[y * side + x];
                for (int k = 0; k < 3; ++k) {
                    // Attenuation weakens the lamp's ambient part as well as its diffuse part.
                    const double lampPart =
                        withLamp ? A[k] * att * la[k] + D[k] * att * nl * ld[k] : 0;
                    const double value = A[k] * sa[k] + D[k] * sunNl * sd[k] + lampPart;
                    const int want = int(std::lround(std::min(1.0, value) * 255));
                    worst = std::max(worst, std::abs(visualtest::Channel(pixel, k) - want));
                    lampShare = std::max(lampShare, lampPart);
                }
            }
        EXPECT_LE(worst, 2);
        // Guards the test itself: near the lamp, red gains about 0.0125 + 0.45 = 0.46. With a
        // faint lamp, a variant that ignored it could still pass the pixel check.
        if (withLamp) {
            EXPECT_GT(lampShare, 0.3) << "the point light is a large part of the picture";
        }
    }
}

TEST_F(BasicMaterialGL, EnabledClippingPlanesCutTheSquare) {
    // The plane x = 0 keeps the half with positive x, the left half of the picture (the eye
    // looks along +z with +y up).
    const unsigned side = 32;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(side, side);
    vd::ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    dev->BindBlendState(nullptr);
    dev->BindRasterizerState(nullptr);
    dev->BindDepthStencilState(nullptr);
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitNormal);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], 0});
        b.Normal({0, 0, -1});
    }
    AutoPtr<vd::SimpleMesh> square(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    AutoPtr<vd::ARenderCamera> cam(new vd::ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -10}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 20))));
    // A white emissive colour makes the square bright without depending on lights, so a dark pixel
    // means a clipped one.
    m->EmissiveColor({1, 1, 1});
    AutoPtr<Vesk::Objects::XPlaneSet<float>> planes(new Vesk::Objects::XPlaneSet<float>(1));
    // The plane's normal is +x and its offset 0, so points with x of at least 0 stay.
    planes->Plane(0) = vec4<float>(1, 0, 0, 0);
    // The plane remains in the set in both rounds; when disabled it must neither cut nor set the
    // clipping bit. The material does not change in between, so the bit has to follow the context.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "plane enabled" : "plane disabled");
        planes->Enable(0, enabled);
        vd::ADrawContext ctx(dev);
        ctx.ApplyCamera(cam.Get());
        ctx.ClippingPlanes(planes.Get());
        dev->Clear(vd::eClearColor | vd::eClearDepth, vec4<float>(0, 0, 0, 1));
        ASSERT_TRUE(ctx.DrawGeometry(*square, instance.Get()));
        EXPECT_EQ(bool(m->CachedKey() & E::KeyClipping), enabled);
        const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
        ASSERT_EQ(px.size(), size_t(side * side));
        unsigned left = 0, right = 0;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                if (visualtest::Channel(px[y * side + x], 1) > 128)
                    ++(x < side / 2 ? left : right);
        // Exact counts are possible because the cut runs between two columns: the centre of column
        // 15 lies at x = 0.031 and that of column 16 at -0.031. Each half has 32 * 16 = 512
        // pixels.
        EXPECT_EQ(left, side * side / 2);
        EXPECT_EQ(right, enabled ? 0u : side * side / 2);
    }
}

TEST_F(BasicMaterialGL, FixedLightCountVariantsLightLikeTheUniformLoop) {
    // A square facing the eye, lit by one to four suns of clearly different colours (one to
    // three: a loop of fixed length; four: the loop over the uniform count), against a Lambert
    // reference in doubles. A loop one light short or long of the draw's lights misses a
    // colour or reads a zeroed slot, and the picture is off by far more than rounding.
    const unsigned side = 16;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(side, side);
    vd::ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    dev->BindBlendState(nullptr);
    dev->BindRasterizerState(nullptr);
    dev->BindDepthStencilState(nullptr);
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitNormal);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], 0});
        b.Normal({0, 0, -1});
    }
    AutoPtr<vd::SimpleMesh> square(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    AutoPtr<vd::ARenderCamera> cam(new vd::ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -10}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 20))));

    // Kept in doubles for the reference and converted to float for the light itself, so both sides
    // start from the same numbers.
    struct Sun {
        double direction[3], diffuse[3], ambient[3];
    };
    // Each of the first three suns is strongest in another channel, and the fourth is grey and
    // shines straight at the square.
    const Sun suns[4] = {{{0.3, -0.4, 1}, {0.30, 0.10, 0.05}, {0.05, 0, 0}},
                         {{-0.5, 0.2, 1}, {0.05, 0.30, 0.10}, {0, 0.06, 0}},
                         {{0.1, 0.6, 1}, {0.10, 0.05, 0.30}, {0, 0, 0.07}},
                         {{0, 0, 1}, {0.15, 0.15, 0.15}, {0.02, 0.02, 0.02}}};
    const double A[3] = {0.5, 0.6, 0.7}, Dm[3] = {0.9, 0.8, 0.7};
    const struct {
        const char* name;
        std::vector<int> lights; // -1: a dark point light, never handed to the shader
        uint32_t count;
    } cases[] = {{"one sun", {0}, 1},
                 {"two suns", {0, 1}, 2},
                 {"three suns", {0, 1, 2}, 3},
                 {"two suns with a dark light between", {0, -1, 1}, 2},
                 {"four suns: the uniform loop", {0, 1, 2, 3}, 0}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
        // The expected colour is summed up while the scheme is filled. Light adds linearly, so the
        // order does not matter.
        double want[3] = {0, 0, 0};
        for (int l : cs.lights) {
            // The dark light enters the scheme but adds nothing to the expected colour. Placed
            // between two suns, it shows whether the second sun still reaches the shader.
            if (l < 0) {
                scheme->AddInstance(
                    new vd::LightInstance(vd::BasicLightValues(vd::eLightPoint, {0, 0, 0})));
                continue;
            }
            const Sun& s = suns[l];
            vd::BasicLightValues v(vd::eLightDirectional,
                                   {float(s.diffuse[0]), float(s.diffuse[1]), float(s.diffuse[2])},
                                   {0, 0, 0},
                                   {float(s.ambient[0]), float(s.ambient[1]), float(s.ambient[2])});
            v.Direction = {float(s.direction[0]), float(s.direction[1]), float(s.direction[2])};
            scheme->AddInstance(new vd::LightInstance(v));
            // N = -z and L = -direction / |direction|: N.L = direction.z / |direction|.
            const double* d = s.direction;
            // All four directions have a positive z, so no clamp is needed; the first sun gives 1
            // / sqrt(1.25) = 0.894.
            const double nl = d[2] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int k = 0; k < 3; ++k)
                want[k] += A[k] * s.ambient[k] + Dm[k] * nl * s.diffuse[k];
        }
        AutoPtr<vd::EffectInstance> inst(effect->NewInstance());
        auto* mat = static_cast<ORVBasicMaterialEffectInstance*>(inst.Get());
        mat->AmbientColor({0.5f, 0.6f, 0.7f});
        mat->DiffuseColor({0.9f, 0.8f, 0.7f});
        mat->SpecularColor({0, 0, 0});
        vd::ADrawContext ctx(dev);
        ctx.ApplyCamera(cam.Get());
        ctx.GlobalGraphicScheme(scheme.Get());
        dev->Clear(vd::eClearColor | vd::eClearDepth, vec4<float>(0, 0, 0, 1));
        ASSERT_TRUE(ctx.DrawGeometry(*square, inst.Get()));
        // Ties the picture to the variant: the four suns must give 0, the uniform loop, and still
        // be directional only as checked next.
        EXPECT_EQ((mat->CachedKey() & E::KeyLightCountMask) / E::KeyLightCountBit0, cs.count);
        EXPECT_TRUE(mat->CachedKey() & E::KeyDirectionalOnly);
        const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
        ASSERT_EQ(px.size(), size_t(side * side));
        int worst = 0;
        // With directional lights and no specular part the square has one flat colour, so all
        // pixels are compared with the same three values.
        for (uint32_t pixel : px)
            for (int k = 0; k < 3; ++k) {
                const int expected = int(std::lround(std::min(1.0, want[k]) * 255));
                worst = std::max(worst, std::abs(visualtest::Channel(pixel, k) - expected));
            }
        EXPECT_LE(worst, 2);
    }
}

// The fade must be complete where the tile gives way to its parent, so the end is 2 * edge *
// quality: 400 at quality 2 gives 1600, and 50 at quality 0.5 gives 50.
TEST(BasicMaterialFade, EndsWhereATileOfTheEdgeCollapses) {
    // A leaf collapses once its parent (edge 2e) is farther than 2e times the quality.
    const struct {
        // The last four cases hold a zero or negative input and must give 0, the value that stands
        // for no fade.
        double edge, quality;
        float end;
    } cases[] = {{400, 1, 800}, {400, 2, 1600}, {50, 0.5, 50}, {0, 1, 0},
                 {400, 0, 0},   {-1, 1, 0},     {400, -2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ORVBasicMaterialEffectInstance::InstanceFadeEndFor(c.edge, c.quality), c.end)
            << c.edge << " x " << c.quality;
    // The fade starts at this share of the end distance: for an end of 100 it starts at 70.
    EXPECT_FLOAT_EQ(ORVBasicMaterialEffectInstance::InstanceFadeStartShare, 0.7f);
}

TEST_F(BasicMaterialGL, InstancesThinOutTowardsTheFadeEnd) {
    // Three instances of one square straight ahead of the eye at 10, 85 and 150: with the fade
    // ending at 100 (starting at 70) the first is whole, the second half there, the third gone.
    m->InstancedFlag(true);
    // White and emissive, so the brightness of the picture depends on how much of each instance is
    // drawn and not on light.
    m->EmissiveColor({1, 1, 1});
    // Two pictures are taken, with the fade end at 0 (no fade) and at 100. The callback sets the
    // end on m, which is the same object as the instance being drawn. At distance 85, (100 - 85) /
    // (100 - 70) leaves one half.
    const auto thirds = visualtest::InstanceFadeThirds(dev, instance.Get(), true, {0, 100},
                                                       [&](float end) { m->InstanceFadeEnd(end); });
    visualtest::ExpectInstancesThinOut(thirds[0], thirds[1]);
}

} // namespace basic_material_effect_test
