#pragma once

#include <string>

#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svmeshbase/SvMeshbaseExport.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace orv {

class EffectDefinition;
class TriangleMesh;

// What each built-in effect needs of a mesh, ready-made definitions and a validation of a
// mesh against its definition.
class SVMESHBASE_EXPORT EffectDefinitionUtil {
public:
    using MeshFormat = TriangleMeshTool::MeshFormat;

    static const Color4B TerrainAmbientColor;
    static const Color4B TerrainDiffuseColor;

    // The components the definition's effect draws; the empty format (no requirement) for
    // effects without a table entry, unknown ids and too many textures.
    static MeshFormat GetMeshFormat(const EffectDefinition& effect);

    static MeshFormat UnlitTexturedFXFormat();
    static MeshFormat UnlitPerShapeColorFXFormat();
    static MeshFormat UnlitVertexColorsFXFormat();
    static MeshFormat LitVertexColorsFXFormat();
    static MeshFormat LitTexturedFXFormat();
    static MeshFormat LitUntexturedFXFormat();
    static MeshFormat FacadeCustomFXFormat();
    static MeshFormat WaterFXFormat();
    static MeshFormat ImpostorFXFormat();
    static MeshFormat TerrainFXFormat(int textureCount);
    static MeshFormat WeightedAddFXFormat(int textureCount);

    static void GetSimpleShapeColorEffect(EffectDefinition& effect, const Color4B& diffuse,
                                          const Color4B& ambient);
    // Exactly one texture, the first one kept, with the new file link.
    static void GetSimpleTextureEffect(EffectDefinition& effect, const std::wstring& fileLink,
                                       const Color4B& diffuse, const Color4B& ambient);
    static void GetDefaultTerrainEffect(EffectDefinition& effect);
    static ObjectInfo::MaterialHint GetMaterialHint(const EffectDefinition& effect);

    // Logs what is wrong with the mesh and its definition as warnings; changes nothing.
    static void WarnIfInvalid(const TriangleMesh& mesh, const EffectDefinition& effect);

private:
    EffectDefinitionUtil() = delete;
};

} // namespace orv
