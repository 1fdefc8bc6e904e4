#pragma once

namespace Townweave {

class GenerationRun;

// Terrain surfaces (class type 102) of one class, one object each: the surface's triangles
// clipped to the region, with normals and texture coordinates from world x and y over the
// region, so that the region's terrain texture drapes them.
void GenerateTerrainSurfaces(GenerationRun& run, short classId);

// Terrain textures (class type 101) of one class when no terrain surface is generated with
// them: a grid over each texture's part of the region laid on the ground and draped with the
// region's terrain texture.
void GenerateTerrainTextures(GenerationRun& run, short classId);

} // namespace Townweave
