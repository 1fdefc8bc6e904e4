/*
 * Checks how effects are described, compared, shared and matched to the vertex data they need. The
 * ordering of EffectDefinition doubles as its identity: EffectSet hands out one stored copy for
 * definitions of which neither sorts before the other. EffectDefinitionUtil maps an effect id and
 * texture count to a mesh format, and WarnIfInvalid compares that format with a mesh and logs what
 * is missing. The ids come from BuiltInStyles, and the last test covers process-wide settings that
 * it has to put back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "MeshTestSupport.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectDefinitionUtil.h"
#include "svmeshbase/EffectSet.h"
#include "svmeshbase/LODGenerationConfig.h"
#include "svtest/Threads.h"

namespace effect_definition_test {

using orv::BuiltInStyles;
using orv::Color4B;
using orv::EffectDefinition;
using orv::EffectDefinitionUtil;
using orv::EffectSet;
using MeshFormat = orv::TriangleMeshTool::MeshFormat;

namespace {

// Equality as a sorted container sees it, so fields that the ordering ignores do not count.
bool Equal(const EffectDefinition& a, const EffectDefinition& b) {
    return !(a < b) && !(b < a);
}

// Each call makes a separate image, so two results have different owners even though their
// contents agree.
std::shared_ptr<const orv::IImage> SmallImage() {
    return orv::ImageUtil::CreateImage(4, 4, orv::IImage::RGBA, 1);
}

EffectDefinition::Texture Tex(const std::wstring& link) {
    EffectDefinition::Texture t;
    t.fileLink = link;
    return t;
}

TEST(EffectDefinition, DefaultsAndEquality) {
    EffectDefinition a, b;
    EXPECT_TRUE(Equal(a, b));
    EXPECT_TRUE(a.effectID.empty());
    EXPECT_EQ(a.diffuseColor, Color4B(0, 0, 0, 0));
    EXPECT_EQ(a.glossiness, 0.0f);
    EffectDefinition::Texture t;
    EXPECT_EQ(t.sampler.maxAnisotropy, 16);
    EXPECT_TRUE(t.alphaFlag);
    EXPECT_FALSE(t.valid());
    a.name = L"roof";
    a.parameters[L"k"] = L"v";
    // Name and parameters take no part in the ordering. Definitions that differ in nothing else
    // therefore count as one effect.
    EXPECT_TRUE(Equal(a, b));
}

TEST(EffectDefinition, ColoursOrderAsLittleEndianNumbers) {
    EffectDefinition red, green, alpha;
    // Read as a number with red in the lowest byte, red is 255, green 255 * 256 = 65280 and alpha
    // 1 * 2^24 = 16777216. Alpha 1 therefore outranks a full green.
    red.ambientColor = Color4B(255, 0, 0, 0);
    green.ambientColor = Color4B(0, 255, 0, 0);
    alpha.ambientColor = Color4B(0, 0, 0, 1);
    EXPECT_TRUE(red < green);
    EXPECT_TRUE(green < alpha);
    EXPECT_TRUE(red < alpha);
    EXPECT_FALSE(alpha < red);
    // Ambient decides before diffuse.
    red.diffuseColor = Color4B(255, 255, 255, 255);
    EXPECT_TRUE(red < green);
}

TEST(EffectDefinition, EffectIdThenGlossinessThenTextures) {
    EffectDefinition empty, named;
    // The highest possible ambient colour on the side with the empty id shows that the id is
    // compared first.
    empty.ambientColor = Color4B(255, 255, 255, 255);
    named.effectID = L"A";
    EXPECT_TRUE(empty < named);
    EXPECT_FALSE(named < empty);

    EffectDefinition shortId, longId, high;
    shortId.effectID = L"AB";
    longId.effectID = L"ABC";
    // The order holds for both widths of wchar_t: the first unit is 0xD83D as a surrogate or
    // 0x1F600 as a whole, each above the letter A.
    high.effectID = L"\U0001F600"; // a code point beyond U+FFFF orders after "A..."
    EXPECT_TRUE(shortId < longId);
    EXPECT_TRUE(longId < high);

    EffectDefinition dull, shiny;
    shiny.glossiness = 0.5f;
    EXPECT_TRUE(dull < shiny);
    dull.textures.push_back(Tex(L"z.png")); // glossiness decides before textures
    EXPECT_TRUE(dull < shiny);

    EffectDefinition one, two;
    // When one list is the beginning of the other, the shorter one sorts first.
    one.textures = {Tex(L"a.png")};
    two.textures = {Tex(L"a.png"), Tex(L"b.png")};
    EXPECT_TRUE(one < two);
    EXPECT_FALSE(two < one);
}

TEST(EffectDefinition, TextureOrdering) {
    EffectDefinition::Texture a = Tex(L"same.png"), b = Tex(L"same.png");
    // alphaFlag is left out of the ordering, so changing it alone keeps the two textures
    // equivalent.
    b.alphaFlag = false;
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.sampler.addressU = EffectDefinition::AddressClamp;
    EXPECT_TRUE(a < b);
    b = a;
    // The blend mode compares as a signed number, so -1 sorts before the default.
    b.blendMode = -1;
    EXPECT_TRUE(b < a);

    // Different images decide by ownership, whatever the file links say.
    auto first = SmallImage();
    auto second = SmallImage();
    // The links are chosen to sort z.png after b.png after a.png, so a comparison that looked at
    // links first would give other answers.
    EffectDefinition::Texture x = Tex(L"b.png"), y = Tex(L"a.png");
    x.image = first;
    y.image = second;
    // Which owner sorts first is not fixed and may change from run to run. The test asks for the
    // order and expects the textures to follow it in both directions.
    const bool firstOwnsFirst = x.image.owner_before(y.image);
    EXPECT_EQ(x < y, firstOwnsFirst);
    EXPECT_EQ(y < x, !firstOwnsFirst);
    EffectDefinition::Texture none = Tex(L"z.png");
    EXPECT_TRUE(none < x); // a null image first
    EXPECT_TRUE(x.valid());
    // An image alone makes a texture valid; the link may be empty.
    x.fileLink.clear();
    EXPECT_TRUE(x.valid());
}

TEST(EffectSet, RegistersOneCopyPerDistinctDefinition) {
    EffectSet set;
    EffectDefinition roof;
    roof.effectID = BuiltInStyles::LitUntexturedID();
    roof.name = L"first";
    const EffectDefinition* p = set.RegisterEffect(roof);
    // The set keeps its own copy, so the caller's object may change or go away afterwards.
    EXPECT_NE(p, &roof);
    EXPECT_EQ(set.RegisterEffect(roof), p);
    EffectDefinition renamed = roof;
    renamed.name = L"second";
    renamed.parameters[L"x"] = L"y";
    // An equivalent definition returns the entry already stored. The first name stays, and the
    // later name and parameters are dropped, as the next two checks show.
    EXPECT_EQ(set.RegisterEffect(renamed), p);
    EXPECT_EQ(p->name, L"first");
    EXPECT_TRUE(p->parameters.empty());
    EffectDefinition wall = roof;
    wall.diffuseColor = Color4B(1, 2, 3, 4);
    const EffectDefinition* q = set.RegisterEffect(wall);
    EXPECT_NE(q, p);
    // Two separate temporaries must give the same pointer, since the lookup goes by value and not
    // by address.
    EXPECT_EQ(set.RegisterEffect(EffectDefinition()), set.RegisterEffect(EffectDefinition()));
    // The comparison accepts null and puts it first, so "no effect" can be a key in a sorted
    // container.
    EXPECT_TRUE(EffectSet::PointerLess()(nullptr, p));
    EXPECT_FALSE(EffectSet::PointerLess()(p, p));
}

TEST(BuiltInStyles, IdsAndPredicates) {
    EXPECT_TRUE(BuiltInStyles::IsBuiltIn(L"BUILTIN_HIDE_MODEL"));
    EXPECT_TRUE(BuiltInStyles::IsModel(L"BUILTIN_HIDE_MODEL"));
    EXPECT_FALSE(BuiltInStyles::IsEffect(L"BUILTIN_HIDE_MODEL"));
    // Ids match exactly: neither another case nor a trailing blank is accepted.
    EXPECT_FALSE(BuiltInStyles::IsBuiltIn(L"builtin_hide_model"));
    EXPECT_FALSE(BuiltInStyles::IsHideModel(L"BUILTIN_HIDE_MODEL "));
    const std::vector<std::wstring> effects = {
        L"BUILTIN_TERRAIN_TEXTURE",       L"BUILTIN_WATER_SHADER",
        L"BUILTIN_IMPOSTOR_EFFECT",       L"BUILTIN_UNLIT_TEXTURED",
        L"BUILTIN_UNLIT_PER_SHAPE_COLOR", L"BUILTIN_UNLIT_VERTEX_COLORS",
        L"BUILTIN_LIT_VERTEX_COLORS",     L"BUILTIN_LIT_TEXTURED",
        L"BUILTIN_LIT_UNTEXTURED",        L"BUILTIN_FACADE_CUSTOM_EFFECT",
        L"BUILTIN_WEIGHTED_ADD_EFFECT"};
    for (const auto& id : effects) {
        EXPECT_TRUE(BuiltInStyles::IsEffect(id));
        EXPECT_FALSE(BuiltInStyles::IsModel(id));
    }
    EXPECT_EQ(BuiltInStyles::WeightedAddEffectID(), L"BUILTIN_WEIGHTED_ADD_EFFECT");
    EXPECT_EQ(BuiltInStyles::InstanceModelID(), L"BUILTIN_INSTANCE_MODEL");
    EXPECT_EQ(BuiltInStyles::DummyWaterColor(), Color4B(72, 80, 112, 255));
}

// The format key of an effect with the given number of equal textures. A key of 0 means no known
// format.
int Key(const std::wstring& id, int textures) {
    EffectDefinition e;
    e.effectID = id;
    e.textures.resize(textures, Tex(L"t.png"));
    return EffectDefinitionUtil::GetMeshFormat(e).key();
}

TEST(EffectDefinitionUtil, MeshFormatsOfTheEffects) {
    // positions 1, indices 2, normals 4, colours 8, ids 16, channel c 32 << c
    EXPECT_EQ(Key(BuiltInStyles::TerrainEffectID(), 3), 1 + 4 + 32 + 64 + 128);
    EXPECT_EQ(Key(BuiltInStyles::TerrainEffectID(), 0), 1 + 4);
    // Channels 0 to 7 together are 32 * 255 = 8160. Eight is the most that fit, so nine textures
    // below have no format.
    EXPECT_EQ(Key(BuiltInStyles::TerrainEffectID(), 8), 1 + 4 + 8160);
    EXPECT_EQ(Key(BuiltInStyles::TerrainEffectID(), 9), 0);
    EXPECT_EQ(Key(BuiltInStyles::WeightedAddEffectID(), 2), 1 + 8 + 32 + 64);
    // The lookup by id yields no format here, while the effect's own format function yields
    // positions only. Callers cannot swap one for the other.
    EXPECT_EQ(Key(BuiltInStyles::LitVertexColorsID(), 0), 0);
    EXPECT_EQ(EffectDefinitionUtil::LitVertexColorsFXFormat().key(), 1);
    EXPECT_EQ(Key(BuiltInStyles::LitTexturedID(), 1), 1 + 32 + 4);
    // One coordinate channel is required even without a texture, unlike terrain, whose channels
    // follow the texture count.
    EXPECT_EQ(Key(BuiltInStyles::FacadeCustomEffectID(), 0), 1 + 32 + 4);
    EXPECT_EQ(Key(BuiltInStyles::LitUntexturedID(), 0), 1 + 4);
    EXPECT_EQ(Key(BuiltInStyles::UnlitPerShapeColorID(), 0), 1);
    EXPECT_EQ(Key(BuiltInStyles::UnlitVertexColorsID(), 0), 1 + 8);
    EXPECT_EQ(Key(BuiltInStyles::WaterEffectID(), 0), 1);
    EXPECT_EQ(Key(BuiltInStyles::ImpostorEffectID(), 0), 1 + 32);
    EXPECT_EQ(Key(BuiltInStyles::UnlitTexturedID(), 1),
              EffectDefinitionUtil::UnlitTexturedFXFormat().key());
    EXPECT_EQ(Key(L"SOMETHING_ELSE", 0), 0);
    EXPECT_EQ(Key(L"", 2), 0);
    // The direct format functions clamp the count to 0 through 8: -2 behaves as 0 and 12 as 8.
    // GetMeshFormat instead answers an excess count with key 0.
    EXPECT_EQ(EffectDefinitionUtil::TerrainFXFormat(-2).key(), 1 + 4);
    EXPECT_EQ(EffectDefinitionUtil::WeightedAddFXFormat(12).key(), 1 + 8 + 8160);
}

TEST(EffectDefinitionUtil, ReadyMadeDefinitions) {
    EffectDefinition e;
    e.glossiness = 2;
    // Three textures go in and one comes out. The first keeps its sampler, alpha flag and image,
    // and gets just a new link; the others are dropped.
    e.textures = {Tex(L"a.png"), Tex(L"b.png"), Tex(L"c.png")};
    e.textures[0].sampler.maxAnisotropy = 3;
    e.textures[0].alphaFlag = false;
    e.textures[0].image = SmallImage();
    EffectDefinitionUtil::GetSimpleTextureEffect(e, L"new.png", Color4B(1, 1, 1, 1),
                                                 Color4B(2, 2, 2, 2));
    EXPECT_EQ(e.effectID, L"BUILTIN_LIT_TEXTURED");
    ASSERT_EQ(e.textures.size(), 1u);
    EXPECT_EQ(e.textures[0].fileLink, L"new.png");
    EXPECT_EQ(e.textures[0].sampler.maxAnisotropy, 3);
    EXPECT_FALSE(e.textures[0].alphaFlag);
    EXPECT_TRUE(e.textures[0].image);
    EXPECT_EQ(e.diffuseColor, Color4B(1, 1, 1, 1));
    EXPECT_EQ(e.ambientColor, Color4B(2, 2, 2, 2));
    EXPECT_EQ(e.glossiness, 2.0f);

    EffectDefinition bare;
    // With no texture to reuse, one with default settings is added.
    EffectDefinitionUtil::GetSimpleTextureEffect(bare, L"x.png", Color4B(), Color4B());
    ASSERT_EQ(bare.textures.size(), 1u);
    EXPECT_EQ(bare.textures[0].sampler.maxAnisotropy, 16);

    EffectDefinition shape;
    // Shape colour effects set the id and the diffuse and ambient colours; other fields, such as
    // specular, must survive.
    shape.specularColor = Color4B(9, 9, 9, 9);
    EffectDefinitionUtil::GetSimpleShapeColorEffect(shape, Color4B(1, 0, 0, 255),
                                                    Color4B(0, 1, 0, 255));
    EXPECT_EQ(shape.effectID, L"BUILTIN_LIT_UNTEXTURED");
    EXPECT_EQ(shape.specularColor, Color4B(9, 9, 9, 9));

    EffectDefinition terrain;
    EffectDefinitionUtil::GetDefaultTerrainEffect(terrain);
    EXPECT_EQ(terrain.effectID, L"BUILTIN_TERRAIN_TEXTURE");
    EXPECT_EQ(terrain.diffuseColor, Color4B(128, 128, 128, 255));
    EXPECT_EQ(terrain.ambientColor, Color4B(128, 128, 128, 255));

    EXPECT_EQ(EffectDefinitionUtil::GetMaterialHint(terrain), 0);
    // Water is the effect with hint 1 here; terrain has 0.
    terrain.effectID = BuiltInStyles::WaterEffectID();
    EXPECT_EQ(EffectDefinitionUtil::GetMaterialHint(terrain), 1);
}

void PositionsOnly(orv::TriangleMesh& mesh) {
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
}

TEST(EffectDefinitionUtil, WarnIfInvalidMessages) {
    orv::TriangleMesh mesh;
    // The mesh has positions and nothing else, so an effect that needs normals or coordinates is
    // reported, while water, which needs positions alone, passes.
    PositionsOnly(mesh);
    struct Case {
        std::wstring id;
        int textures;
        std::vector<std::string> warnings;
    };
    // The expected texts are compared in full, including their double blanks and spelling, so a
    // change to a message has to be made here too. An empty id is silent, an unknown id is named,
    // and 12 textures exceed the known formats.
    const std::vector<Case> cases = {
        {L"", 1, {}},
        {BuiltInStyles::WaterEffectID(), 0, {}},
        {BuiltInStyles::LitVertexColorsID(), 0, {}},
        {L"MY_EFFECT", 0, {"Unknown effect identifier: 'MY_EFFECT'"}},
        {BuiltInStyles::WeightedAddEffectID(),
         12,
         {"No required VertexFormat known to use the Effect (BUILTIN_WEIGHTED_ADD_EFFECT) with "
          "the given texture count (12)"}},
        {BuiltInStyles::LitUntexturedID(),
         0,
         {"Mesh contains insufficent vertex data to enable the assigned effect\nEffect: "
          "BUILTIN_LIT_UNTEXTURED\nRequired Fields: ( Positions Normals  )\nMesh provides: ( "
          "Positions  )"}},
        {BuiltInStyles::TerrainEffectID(),
         2,
         {"Mesh contains insufficent vertex data to enable the assigned effect\nEffect: "
          "BUILTIN_TERRAIN_TEXTURE\nTexture Count: 2\nRequired Fields: ( Positions TexCoords0 "
          "TexCoords1 Normals  )\nMesh provides: ( Positions  )"}},
    };
    for (const auto& c : cases) {
        EffectDefinition e;
        e.effectID = c.id;
        e.textures.resize(c.textures, Tex(L"t.png"));
        // A new capture for each case keeps the warnings of earlier cases out of the comparison.
        meshtest::LogCapture log;
        EffectDefinitionUtil::WarnIfInvalid(mesh, e);
        EXPECT_EQ(log.warnings(), c.warnings);
    }

    EffectDefinition bad;
    // The first texture stays without link and image and causes the one texture warning; the
    // second gets an image and is accepted. The texture check reports before the effect id check.
    bad.textures.resize(2); // neither link nor image
    bad.textures[1].image = SmallImage();
    bad.effectID = L"X";
    meshtest::LogCapture log;
    EffectDefinitionUtil::WarnIfInvalid(mesh, bad);
    EXPECT_EQ(log.warnings(),
              (std::vector<std::string>{"texture must provide either an image or a file link",
                                        "Unknown effect identifier: 'X'"}));
}

// Run alone (as CTest runs every test), this is the process's first use of the tables.
TEST(EffectDefinitionUtil, FormatTablesBuiltOnceUnderRacingThreads) {
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    orv::TriangleMesh mesh;
    PositionsOnly(mesh);
    svtest::OnThreads(8, [&](int t) {
        ++ready;
        // All eight threads wait here until the last one has arrived, so that their first calls
        // overlap as closely as possible.
        while (ready.load() < 8) {
        }
        EffectDefinition e;
        // Odd threads ask for terrain with 1 or 3 textures, even ones for the impostor with 0 or
        // 2. The impostor's key is 1 + 32 in both cases.
        e.effectID = t % 2 ? BuiltInStyles::TerrainEffectID() : BuiltInStyles::ImpostorEffectID();
        e.textures.resize(t % 4, Tex(L"t.png"));
        for (int i = 0; i < 200; ++i) {
            const int key = EffectDefinitionUtil::GetMeshFormat(e).key();
            const int expected =
                t % 2 ? EffectDefinitionUtil::TerrainFXFormat(t % 4).key() : 1 + 32;
            // Mismatches are counted in an atomic and checked once after the threads, not reported
            // from inside them.
            if (key != expected)
                ++wrong;
        }
        // An empty definition logs nothing, yet takes the warning path at the same time as the
        // other threads.
        EffectDefinitionUtil::WarnIfInvalid(mesh, EffectDefinition());
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LODGenerationConfig, DefaultsAndSetters) {
    EXPECT_EQ(orv::LODGenerationConfig::MaxTexturedBuildingsPerTile(), 200);
    EXPECT_EQ(orv::LODGenerationConfig::FacadeTextureDataPerTile(), 375000);
    orv::LODGenerationConfig::SetMaxTextureBuildingsPerTile(50);
    // The value is stored as given, with no clamping of negatives.
    orv::LODGenerationConfig::SetFacadeTextureDataPerTile(-4);
    EXPECT_EQ(orv::LODGenerationConfig::MaxTexturedBuildingsPerTile(), 50);
    EXPECT_EQ(orv::LODGenerationConfig::FacadeTextureDataPerTile(), -4);
    // The settings are static, so the defaults are restored for tests that run later in the same
    // process.
    orv::LODGenerationConfig::SetMaxTextureBuildingsPerTile(200);
    orv::LODGenerationConfig::SetFacadeTextureDataPerTile(375000);
}

} // namespace

} // namespace effect_definition_test
