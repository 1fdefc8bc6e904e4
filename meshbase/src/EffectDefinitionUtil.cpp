/*
 * Links built-in effects to the vertex components their meshes need, fills in simple effects and
 * checks meshes against their effects. The functions ending in FXFormat state the needs, Tables
 * gathers them once by effect id, and GetMeshFormat and WarnIfInvalid look them up there. For
 * terrain and weighted-add effects the number of textures picks the format too, so set the
 * textures before asking. WarnIfInvalid only logs; it changes neither mesh nor effect.
 */
#include "svmeshbase/EffectDefinitionUtil.h"

#include <map>
#include <mutex>
#include <vector>

#include "svcore/runtime/Log.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {

const Color4B EffectDefinitionUtil::TerrainAmbientColor(128, 128, 128, 255);
const Color4B EffectDefinitionUtil::TerrainDiffuseColor(128, 128, 128, 255);

namespace {

using MeshFormat = TriangleMeshTool::MeshFormat;

// Caps the channels Format sets and fixes the length of the per-count lists: 8 gives nine formats,
// for 0 to 8 textures.
const int MaxTextures = 8;
// Not 0, so ObjectInfoBuilder::GetLength counts a third level for an object with this hint.
const ObjectInfo::MaterialHint WaterMaterialHint = static_cast<ObjectInfo::MaterialHint>(1);

// Positions are part of every format made here. Format(true, false, 2) also sets normals and
// texture channels 0 and 1; a texChannels above MaxTextures is cut to it, and 0 or less sets no
// channel.
MeshFormat Format(bool normals, bool colors, int texChannels) {
    MeshFormat f;
    f.hasPositions(true);
    f.hasNormals(normals);
    f.hasColors(colors);
    for (int c = 0; c < texChannels && c < MaxTextures; ++c)
        f.hasTexCoords(c, true);
    return f;
}

// The formats of the effects, by id: one per fixed-format effect, and one per texture count
// 0 to 8 for the terrain and weighted-add effects.
struct FormatTables {
    std::map<std::wstring, MeshFormat> fixed;
    // The index into each vector is the texture count, so its size is one more than the largest
    // count it knows.
    std::map<std::wstring, std::vector<MeshFormat>> perCount;
};

// Built once, also when several tile workers make the first call at the same time.
const FormatTables& Tables() {
    static std::once_flag once;
    static FormatTables tables;
    // The lambda must not reach Tables() again, for instance through GetMeshFormat, because a
    // nested call_once on the same flag would wait for itself.
    std::call_once(once, [] {
        tables.fixed[BuiltInStyles::UnlitTexturedID()] =
            EffectDefinitionUtil::UnlitTexturedFXFormat();
        tables.fixed[BuiltInStyles::UnlitPerShapeColorID()] =
            EffectDefinitionUtil::UnlitPerShapeColorFXFormat();
        tables.fixed[BuiltInStyles::UnlitVertexColorsID()] =
            EffectDefinitionUtil::UnlitVertexColorsFXFormat();
        tables.fixed[BuiltInStyles::LitTexturedID()] = EffectDefinitionUtil::LitTexturedFXFormat();
        tables.fixed[BuiltInStyles::LitUntexturedID()] =
            EffectDefinitionUtil::LitUntexturedFXFormat();
        tables.fixed[BuiltInStyles::FacadeCustomEffectID()] =
            EffectDefinitionUtil::FacadeCustomFXFormat();
        tables.fixed[BuiltInStyles::WaterEffectID()] = EffectDefinitionUtil::WaterFXFormat();
        tables.fixed[BuiltInStyles::ImpostorEffectID()] = EffectDefinitionUtil::ImpostorFXFormat();
        auto& terrain = tables.perCount[BuiltInStyles::TerrainEffectID()];
        auto& weighted = tables.perCount[BuiltInStyles::WeightedAddEffectID()];
        // Pushed in counting order, so that entry n is the format for n textures.
        for (int n = 0; n <= MaxTextures; ++n) {
            terrain.push_back(EffectDefinitionUtil::TerrainFXFormat(n));
            weighted.push_back(EffectDefinitionUtil::WeightedAddFXFormat(n));
        }
    });
    return tables;
}

} // namespace

// Returns a copy of the table's format, or a default MeshFormat for an empty or unknown id, for
// the lit vertex-colour effect, which is not in the tables, and for a per-count effect with more
// than 8 textures.
MeshFormat EffectDefinitionUtil::GetMeshFormat(const EffectDefinition& effect) {
    const FormatTables& tables = Tables();
    auto fixed = tables.fixed.find(effect.effectID);
    if (fixed != tables.fixed.end())
        return fixed->second;
    auto perCount = tables.perCount.find(effect.effectID);
    // With 3 textures the terrain entry has positions, normals and channels 0 to 2; with 9, the
    // test 9 < 9 fails and the default is returned.
    if (perCount != tables.perCount.end() && effect.textures.size() < perCount->second.size())
        return perCount->second[effect.textures.size()];
    return MeshFormat();
}

// The effect draws one texture: positions and the first texture channel are what it uses.
MeshFormat EffectDefinitionUtil::UnlitTexturedFXFormat() {
    return Format(false, false, 1);
}
MeshFormat EffectDefinitionUtil::UnlitPerShapeColorFXFormat() {
    return Format(false, false, 0);
}
MeshFormat EffectDefinitionUtil::UnlitVertexColorsFXFormat() {
    return Format(false, true, 0);
}
MeshFormat EffectDefinitionUtil::LitVertexColorsFXFormat() {
    return Format(false, false, 0);
}
MeshFormat EffectDefinitionUtil::LitTexturedFXFormat() {
    return Format(true, false, 1);
}
MeshFormat EffectDefinitionUtil::LitUntexturedFXFormat() {
    return Format(true, false, 0);
}
MeshFormat EffectDefinitionUtil::FacadeCustomFXFormat() {
    return Format(true, false, 1);
}
MeshFormat EffectDefinitionUtil::WaterFXFormat() {
    return Format(false, false, 0);
}
MeshFormat EffectDefinitionUtil::ImpostorFXFormat() {
    return Format(false, false, 1);
}
MeshFormat EffectDefinitionUtil::TerrainFXFormat(int textureCount) {
    return Format(true, false, textureCount);
}
MeshFormat EffectDefinitionUtil::WeightedAddFXFormat(int textureCount) {
    return Format(false, true, textureCount);
}

// Sets the id and two colours only; the other fields keep what the caller's effect already holds.
void EffectDefinitionUtil::GetSimpleShapeColorEffect(EffectDefinition& effect,
                                                     const Color4B& diffuse,
                                                     const Color4B& ambient) {
    effect.effectID = BuiltInStyles::LitUntexturedID();
    effect.diffuseColor = diffuse;
    effect.ambientColor = ambient;
}

void EffectDefinitionUtil::GetSimpleTextureEffect(EffectDefinition& effect,
                                                  const std::wstring& fileLink,
                                                  const Color4B& diffuse, const Color4B& ambient) {
    effect.effectID = BuiltInStyles::LitTexturedID();
    // resize keeps a first texture that is already there, so its image, blend mode and sampler
    // survive; start from a fresh effect to get the defaults. fileLink must not refer to a texture
    // dropped here.
    effect.textures.resize(1);
    effect.textures[0].fileLink = fileLink;
    effect.diffuseColor = diffuse;
    effect.ambientColor = ambient;
}

// Textures are left alone; their count later selects the format in GetMeshFormat.
void EffectDefinitionUtil::GetDefaultTerrainEffect(EffectDefinition& effect) {
    effect.effectID = BuiltInStyles::TerrainEffectID();
    effect.diffuseColor = TerrainDiffuseColor;
    effect.ambientColor = TerrainAmbientColor;
}

ObjectInfo::MaterialHint EffectDefinitionUtil::GetMaterialHint(const EffectDefinition& effect) {
    return BuiltInStyles::IsWaterEffect(effect.effectID) ? WaterMaterialHint
                                                         : ObjectInfo::NoMaterialHint;
}

void EffectDefinitionUtil::WarnIfInvalid(const TriangleMesh& mesh, const EffectDefinition& effect) {
    for (const auto& texture : effect.textures)
        if (!texture.valid())
            ORV_LOG_WARN("texture must provide either an image or a file link");

    const MeshFormat provided(mesh);
    const FormatTables& tables = Tables();
    auto fixed = tables.fixed.find(effect.effectID);
    // The lit vertex-colour effect has no table entry (tile generation keeps all components
    // of its meshes), but it is no unknown effect: its meshes are checked against its own
    // format.
    if (fixed != tables.fixed.end() || BuiltInStyles::IsLitVertexColorsEffect(effect.effectID)) {
        const MeshFormat required =
            fixed != tables.fixed.end() ? fixed->second : LitVertexColorsFXFormat();
        // The mesh may carry more than required. A lit textured effect on a mesh with positions
        // and channel 0 but no normals fails this test.
        if (!required.isSubsetOf(provided))
            ORV_LOG_WARN("Mesh contains insufficent vertex data to enable the assigned effect"
                         << "\nEffect: " << effect.effectID << "\nRequired Fields: " << required
                         << "\nMesh provides: " << provided);
        return;
    }
    auto perCount = tables.perCount.find(effect.effectID);
    if (perCount != tables.perCount.end()) {
        const std::size_t n = effect.textures.size();
        if (n >= perCount->second.size()) {
            ORV_LOG_WARN("No required VertexFormat known to use the Effect ("
                         << effect.effectID << ") with the given texture count (" << n << ")");
            return;
        }
        const MeshFormat required = perCount->second[n];
        if (!required.isSubsetOf(provided))
            ORV_LOG_WARN("Mesh contains insufficent vertex data to enable the assigned effect"
                         << "\nEffect: " << effect.effectID << "\nTexture Count: " << n
                         << "\nRequired Fields: " << required << "\nMesh provides: " << provided);
        return;
    }
    // An empty id is passed over in silence, as no effect has been named.
    if (!effect.effectID.empty())
        ORV_LOG_WARN("Unknown effect identifier: '" << effect.effectID << "'");
}

} // namespace orv
