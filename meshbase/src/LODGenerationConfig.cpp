/*
 * Holds two process-wide integers behind getters and setters; they are plain ints without a lock,
 * so set them before other threads start reading them.
 */
#include "svmeshbase/LODGenerationConfig.h"

namespace orv {

namespace {
int g_maxTexturedBuildingsPerTile = 200;
int g_facadeTextureDataPerTile = 375000;
} // namespace

int LODGenerationConfig::MaxTexturedBuildingsPerTile() {
    return g_maxTexturedBuildingsPerTile;
}
void LODGenerationConfig::SetMaxTextureBuildingsPerTile(int value) {
    g_maxTexturedBuildingsPerTile = value;
}
int LODGenerationConfig::FacadeTextureDataPerTile() {
    return g_facadeTextureDataPerTile;
}
void LODGenerationConfig::SetFacadeTextureDataPerTile(int value) {
    g_facadeTextureDataPerTile = value;
}

} // namespace orv
