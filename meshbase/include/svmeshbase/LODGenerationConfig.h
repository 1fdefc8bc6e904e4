#pragma once

#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// Process-wide limits of level-of-detail tile generation, set once at start-up from the
// settings before any tile is generated.
class SVMESHBASE_EXPORT LODGenerationConfig {
public:
    static int MaxTexturedBuildingsPerTile();
    static void SetMaxTextureBuildingsPerTile(int value);
    static int FacadeTextureDataPerTile();
    static void SetFacadeTextureDataPerTile(int value);

private:
    LODGenerationConfig() = delete;
};

} // namespace orv
