#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "svcore/Mat.h"
#include "townweave/TownweaveExport.h"

namespace orv {
class EffectDefinition;
class IImage;
class TriangleMesh;
} // namespace orv

namespace Townweave {

// Receiver of what the generator makes: a model of objects, each with meshes and instanced
// models, plus the texture images the meshes refer to. The calls come in this order:
// BeginModel; per object BeginObject, any mix of AddMesh, AddInstanceMesh and AddTextureFile,
// EndObject (objects may nest); EndModel. Positions are world coordinates of the target system
// in double precision. Meshes, materials and images stay the caller's and are valid during
// the call only. The order of the virtual operations is part of the contract with processors
// in other libraries.
class TOWNWEAVE_EXPORT IModelProcessor {
public:
    // The generator level of detail a mesh or instance was made for: 0 blocks, 1 coloured
    // roofs, 2 textured facades, 3 and 4 inner (level-of-detail) tiles.
    enum ObjectLOD : std::int32_t { LOD0 = 0, LOD1 = 1, LOD2 = 2, LOD3 = 3, LOD4 = 4 };

    // What a texture handed to AddTextureFile shows.
    enum TextureKind : std::int32_t { TerrainTexture = 0, FacadeTexture = 1 };

    virtual ~IModelProcessor();
    virtual void BeginModel() = 0;
    virtual void BeginObject(const std::int64_t& id) = 0;
    virtual void AddMesh(ObjectLOD lod, const orv::TriangleMesh* mesh,
                         const orv::EffectDefinition* material) = 0;
    // The placement is a row-vector transform: the model's scale and rotation, then its
    // position in the fourth row.
    virtual void AddInstanceMesh(ObjectLOD lod, const orv::Mat<4, double>& placement,
                                 const wchar_t* modelName) = 0;
    // The name under which the processor keeps the texture, to be used as the file link of
    // the materials that show it; empty when it keeps none.
    virtual std::wstring AddTextureFile(const wchar_t* name,
                                        const std::shared_ptr<orv::IImage>& image, int kind) = 0;
    virtual void EndObject() = 0;
    virtual void EndModel() = 0;
    // How deep the objects open at the moment nest; the interface itself does not count (-1).
    virtual int CurrentLevel() const;
};

} // namespace Townweave
