// The effect manager: which effect and values a material gets, the caps on texture counts, the
// fallbacks, the instance-buffer layout and the water animation.

#include <gtest/gtest.h>

#include <memory>

#include "VisualGL.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/LogCapture.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/Renderer/ORVWaterEffect.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"

namespace effect_manager_test {

using orv::BuiltInStyles;
using orv::Color4B;
using orv::EffectDefinition;
using orv::EffectManager;
using Vesk::vec3;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

using Rasters = std::vector<AutoPtr<vd::IBaseRaster>>;

// Matches a fragment of the message. The count covers everything logged since the capture began,
// so checks later in a test see earlier warnings too.
int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message.find(text) != std::string::npos)
            ++n;
    return n;
}

class EffectManagerGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        // Has to run first, since the manager below is built from the fixture's device.
        GLTest::SetUp();
        // One manager for the suite, as the process has one; it goes before the device.
        static std::unique_ptr<EffectManager> shared(
            new EffectManager(AutoPtr<vd::AVirtualDevice>(dev)));
        // The static is built by the first test that gets here and reused by the later ones, so
        // state set on the manager carries over from test to test.
        manager = shared.get();
    }
    // The channels differ on purpose in value: diffuse has blue 51/255 = 0.2 and alpha 128/255,
    // about 0.5, ambient is pure green and specular a 0.2 grey, so a mixed-up colour shows. The
    // sampler count sets only the texture descriptions; the rasters are passed separately and may
    // be fewer.
    static EffectDefinition Material(const std::wstring& id, unsigned samplers) {
        EffectDefinition d;
        d.effectID = id;
        d.textures.resize(samplers);
        d.diffuseColor = Color4B(255, 0, 51, 128);
        d.ambientColor = Color4B(0, 255, 0, 255);
        d.specularColor = Color4B(51, 51, 51, 255);
        d.glossiness = 20;
        return d;
    }
    // Each raster is a separate object, so tests can compare addresses to see which one ended up
    // where.
    static Rasters Textures(unsigned n) {
        Rasters r;
        for (unsigned i = 0; i < n; ++i)
            r.push_back(
                AutoPtr<vd::IBaseRaster>(new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1)));
        return r;
    }
    // Not owned; it points at the suite's shared manager.
    EffectManager* manager = nullptr;
};

} // namespace

TEST(EffectManagerTest, ChooseEffectAndUnlitTypes) {
    // A texture takes precedence over vertex colours, and vertex colours over the plain case. The
    // lit flag then selects between the lit and unlit form.
    const struct {
        bool textured, colors, lit;
        const std::wstring& id;
    } cases[] = {{true, false, true, BuiltInStyles::LitTexturedID()},
                 {true, true, true, BuiltInStyles::LitTexturedID()},
                 {true, true, false, BuiltInStyles::UnlitTexturedID()},
                 {false, true, true, BuiltInStyles::LitVertexColorsID()},
                 {false, true, false, BuiltInStyles::UnlitVertexColorsID()},
                 {false, false, true, BuiltInStyles::LitUntexturedID()},
                 {false, false, false, BuiltInStyles::UnlitPerShapeColorID()}};
    for (const auto& c : cases)
        EXPECT_EQ(EffectManager::ChooseEffect(c.textured, c.colors, c.lit), c.id);
    // The same choice made from vertex format bits: in these cases 0x8 leads to a lit effect,
    // 0x800 to vertex colours and 0x10000 to a texture.
    EXPECT_EQ(EffectManager::ChooseEffect(vd::AVertexFormat(0x1 | 0x8)),
              BuiltInStyles::LitUntexturedID());
    EXPECT_EQ(EffectManager::ChooseEffect(vd::AVertexFormat(0x1 | 0x800)),
              BuiltInStyles::UnlitVertexColorsID());
    EXPECT_EQ(EffectManager::ChooseEffect(vd::AVertexFormat(0x1 | 0x8 | 0x10000)),
              BuiltInStyles::LitTexturedID());
    EXPECT_EQ(EffectManager::GetUnlitType(BuiltInStyles::LitTexturedID()),
              BuiltInStyles::UnlitTexturedID());
    EXPECT_EQ(EffectManager::GetUnlitType(BuiltInStyles::LitVertexColorsID()),
              BuiltInStyles::UnlitVertexColorsID());
    EXPECT_EQ(EffectManager::GetUnlitType(BuiltInStyles::LitUntexturedID()),
              BuiltInStyles::UnlitPerShapeColorID());
    // The water effect has no unlit counterpart and comes back unchanged.
    EXPECT_EQ(EffectManager::GetUnlitType(BuiltInStyles::WaterEffectID()),
              BuiltInStyles::WaterEffectID());
}

TEST_F(EffectManagerGL, EveryEffectLoadsAndTheInstanceLayout) {
    for (unsigned n = 0; n < 9; ++n)
        EXPECT_NE(manager->terrainEffect(n), nullptr) << n;
    for (unsigned n = 0; n < 4; ++n)
        EXPECT_NE(manager->weightedAddEffect(n), nullptr) << n;
    // One past the last terrain effect gives null.
    EXPECT_EQ(manager->terrainEffect(9), nullptr);
    const vd::VertexFormat& f = *manager->getInstanceBufferFormat();
    ASSERT_EQ(f.FieldCount(), 5u);
    // The first four fields follow one pattern: usages 0x205, 0x305, 0x405 and 0x505, usage
    // indices 2 to 5, offsets 0, 4, 8 and 12. The id field comes after them at offset 16.
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Field(i).type, 3u);
        EXPECT_EQ(f.Field(i).usage, 0x205u + 0x100u * i);
        EXPECT_EQ(f.Field(i).usageIndex, i + 2);
        EXPECT_EQ(f.Field(i).offset, 4 * i);
    }
    // The id field must carry the usage that ObjectInfoManager reports, so both sides agree on
    // where the object id is found.
    EXPECT_EQ(f.Field(4).usage, orv::ObjectInfoManager::GetIDVertexFieldUsage());
    EXPECT_EQ(manager->getInstanceBufferIDFieldOffset(), f.Field(4).offset);
    EXPECT_EQ(manager->getInstanceBufferIDFieldOffset(), 16u);
}

TEST_F(EffectManagerGL, TerrainTexturesAreCapped) {
    svtest::LogCapture log;
    // Ten textures exceed the limit of nine: the manager warns and still returns an instance,
    // using the terrain effect with the highest index, 8.
    AutoPtr<vd::EffectInstance> inst = manager->createNewEffectInstance(
        Material(BuiltInStyles::TerrainEffectID(), 10), Textures(10), false);
    ASSERT_TRUE(inst);
    EXPECT_EQ(Warnings(log, "Terrain has more textures than currently supported: 10 / 9"), 1);
    EXPECT_EQ(inst->Effect(), manager->terrainEffect(8));
    for (int i = 0; i < 8; ++i) {
        const std::wstring n = L"gTexture" + std::to_wstring(i);
        // A missing parameter gives a negative index, so this is asserted before the index is used
        // to fetch the texture.
        ASSERT_GE(inst->ParameterIndex(n.c_str()), 0) << i;
        EXPECT_NE(inst->Values().GetTexture(inst->ParameterIndex(n.c_str())), nullptr) << i;
        const std::wstring s = L"gTexSampler" + std::to_wstring(i);
        EXPECT_NE(inst->Values().GetSampler(inst->ParameterIndex(s.c_str())), nullptr) << i;
    }
    // No such warning may appear although more textures came in than the effect takes, so the
    // surplus must not be written to parameters the effect lacks.
    EXPECT_EQ(Warnings(log, "Effect parameter does not exist"), 0);
    const vec3<float> diffuse = inst->Values().GetFloat3(inst->ParameterIndex(L"gDiffuseColor"));
    EXPECT_NEAR(diffuse.z, 51 / 255.0, 1e-6);

    AutoPtr<vd::EffectInstance> bare =
        manager->createNewEffectInstance(Material(BuiltInStyles::TerrainEffectID(), 0), {}, false);
    EXPECT_EQ(bare->Effect(), manager->terrainEffect(0));
    // Compared exactly, so the expected value repeats the factor 0.003921569f, a rounded 1/255;
    // the product need not be exactly 1.
    EXPECT_EQ(bare->Values().GetFloat3(bare->ParameterIndex(L"gAmbientColor")),
              vec3<float>(0, 255 * 0.003921569f, 0));
    EXPECT_EQ(Warnings(log, "Effect parameter does not exist"), 0);

    // The same rule with a limit of four: five textures end at the last weighted-add effect, index
    // 3.
    AutoPtr<vd::EffectInstance> added = manager->createNewEffectInstance(
        Material(BuiltInStyles::WeightedAddEffectID(), 5), Textures(5), false);
    EXPECT_EQ(Warnings(log, "using more weighted add textures than currently supported: 5 / 4"), 1);
    EXPECT_EQ(added->Effect(), manager->weightedAddEffect(3));
}

TEST_F(EffectManagerGL, LitMaterials) {
    svtest::LogCapture log;
    // The material describes one texture but no raster is supplied. The result is still a lit
    // material, without a base texture and with the definition's own colours.
    AutoPtr<vd::EffectInstance> missing =
        manager->createNewEffectInstance(Material(BuiltInStyles::LitTexturedID(), 1), {}, true);
    // The raw pointer is only a view; the AutoPtr above keeps the instance alive.
    auto* m = dynamic_cast<orv::ORVBasicMaterialEffectInstance*>(missing.Get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->BaseTexture(), nullptr);
    EXPECT_EQ(Warnings(log, "Missing texture for material, using dummy material."), 1);
    EXPECT_NEAR(m->SpecularColor().x, 51 / 255.0, 1e-6) << "instanced, but untextured";
    EXPECT_NEAR(m->AmbientColor().y, 1.0, 1e-6);
    EXPECT_NEAR(m->Opacity(), 128 / 255.0, 1e-6);
    EXPECT_EQ(m->Glossiness(), 20.0f);
    EXPECT_TRUE(m->InstancedFlag());

    EffectDefinition d = Material(BuiltInStyles::LitTexturedID(), 1);
    // Set here so that the checks below show both values travelling from the texture description
    // to the instance.
    d.textures[0].alphaFlag = true;
    d.textures[0].blendMode = 1;
    AutoPtr<vd::EffectInstance> textured = manager->createNewEffectInstance(d, Textures(1), true);
    auto* t = dynamic_cast<orv::ORVBasicMaterialEffectInstance*>(textured.Get());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->BaseTexture(), nullptr);
    EXPECT_TRUE(t->BaseTextureAlphaFlag());
    EXPECT_EQ(t->BaseTextureBlendMode(), 1);
    // Textured and instanced together, the material ignores the definition's 0.2 grey specular and
    // green ambient and gets black and a 0.7 grey instead.
    EXPECT_EQ(t->SpecularColor(), vec3<float>(0, 0, 0));
    EXPECT_EQ(t->AmbientColor(), vec3<float>(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(t->BaseTexture()->SamplerState()->MaxAnisotropy(), 16);
}

TEST_F(EffectManagerGL, ImpostorsWaterAndFallbacks) {
    svtest::LogCapture log;
    // The number of textures decides what an impostor becomes: with two it is a solid effect, with
    // three it is the masked water effect.
    EffectDefinition impostor = Material(BuiltInStyles::ImpostorEffectID(), 2);
    impostor.textures[0].alphaFlag = false;
    AutoPtr<vd::EffectInstance> two =
        manager->createNewEffectInstance(impostor, Textures(2), false);
    auto* solid = dynamic_cast<orv::ORVSolidEffectInstance*>(two.Get());
    ASSERT_NE(solid, nullptr);
    // The definition's diffuse colour, with alpha 128, is not applied: the instance is white and
    // fully opaque, so the picture keeps its own colours.
    EXPECT_EQ(solid->Opacity(), 1.0f);
    EXPECT_EQ(solid->Color(), vec3<float>(1, 1, 1));
    EXPECT_NE(solid->Texture(), nullptr);
    vd::ADrawContext ctx(dev);
    // Full opacity and a cleared alpha flag on the first texture together make it opaque.
    EXPECT_FALSE(solid->IsTransparent(ctx));

    // Kept in a variable so the rasters can be compared with what the effect holds.
    Rasters three = Textures(3);
    AutoPtr<vd::EffectInstance> masked = manager->createNewEffectInstance(
        Material(BuiltInStyles::ImpostorEffectID(), 3), three, false);
    auto* water = dynamic_cast<orv::ORVWaterEffectInstance*>(masked.Get());
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(masked->Effect(), manager->waterEffect(true));
    // The masked form is flagged as transparent.
    EXPECT_TRUE(masked->TransparencyFlag());
    // The first raster is the impostor picture and the third the water mask.
    EXPECT_EQ(water->ImpostorTexture()->Raster(), three[0]);
    EXPECT_EQ(water->WaterMask()->Raster(), three[2]);

    AutoPtr<vd::EffectInstance> plain =
        manager->createNewEffectInstance(Material(BuiltInStyles::WaterEffectID(), 0), {}, false);
    EXPECT_EQ(plain->Effect(), manager->waterEffect(false));

    // Instancing is requested but not available for this style; a warning is logged and a vertex
    // colour effect is returned all the same.
    AutoPtr<vd::EffectInstance> colors = manager->createNewEffectInstance(
        Material(BuiltInStyles::UnlitVertexColorsID(), 0), {}, true);
    EXPECT_NE(dynamic_cast<vd::VertexColorEffect*>(colors->Effect()), nullptr);
    EXPECT_EQ(Warnings(log, "instancing for unlit per-vertex-color not supported"), 1);

    AutoPtr<vd::EffectInstance> perShape = manager->createNewEffectInstance(
        Material(BuiltInStyles::UnlitPerShapeColorID(), 0), {}, false);
    EXPECT_EQ(perShape->Effect(), manager->solidEffect());
    // Checked before the unknown id below logs the same text. It shows that the per-shape style
    // reaches the solid effect as a regular case, not as a fallback.
    EXPECT_EQ(Warnings(log, "Unexpeced EffectURI"), 0);
    // An unknown id never yields null here: the solid effect takes over and keeps the definition's
    // colour, its opacity of 128/255 and the instancing flag.
    AutoPtr<vd::EffectInstance> unknown =
        manager->createNewEffectInstance(Material(L"SOMETHING_ELSE", 0), {}, true);
    auto* fallback = dynamic_cast<orv::ORVSolidEffectInstance*>(unknown.Get());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(Warnings(log, "Unexpeced EffectURI. Using unlit dummy material as fallback."), 1);
    EXPECT_TRUE(fallback->InstancedFlag());
    EXPECT_NEAR(fallback->Opacity(), 128 / 255.0, 1e-6);
    EXPECT_NEAR(fallback->Color().z, 51 / 255.0, 1e-6);
}

TEST_F(EffectManagerGL, WaterAnimationReachesBothWaterEffects) {
    // The time and the environment texture are set once on the manager and must arrive in the
    // masked and unmasked effect, in variants 0 and 1 of each, as initial parameter values.
    manager->updateAnimatedEffects(2.5f);
    AutoPtr<vd::TextureInstance> env(new vd::TextureInstance);
    manager->setWaterEnvTexture(env.Get());
    for (bool masked : {false, true})
        for (unsigned s : {0u, 1u}) {
            vd::IRenderEffect* v = manager->waterEffect(masked)->Variant(s);
            ASSERT_NE(v, nullptr);
            const int t = v->Parameters()->IndexOf(L"gTimer");
            const int e = v->Parameters()->IndexOf(L"gEnvTexture");
            ASSERT_GE(t, 0);
            EXPECT_EQ(v->Parameters()->Initial(unsigned(t)).f[0], 2.5f);
            EXPECT_EQ(v->Parameters()->Initial(unsigned(e)).object.Get(), env.Get());
        }
    // The manager outlives this test, so the texture is taken out again; otherwise later tests
    // would run with it still set.
    manager->setWaterEnvTexture(nullptr);
}

} // namespace effect_manager_test
