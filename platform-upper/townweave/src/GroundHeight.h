#pragma once

#include <memory>
#include <vector>

#include "svcore/BBox.h"

namespace Townweave {

class GenerationRun;
class TerrainSource;

// The height of the ground under a point of the target system: from the ground hierarchy
// of the settings when it has triangles there, else from the terrain surfaces of the model
// (the highest priority first), which are opened on first use.
class GroundHeight {
public:
    explicit GroundHeight(GenerationRun& run);
    ~GroundHeight();
    GroundHeight(const GroundHeight&) = delete;
    GroundHeight& operator=(const GroundHeight&) = delete;

    // False when nothing lies under the point; z is then unchanged.
    bool at(double x, double y, double& z);

private:
    bool fromHierarchy(double x, double y, double& z) const;
    bool fromTerrain(double x, double y, double& z);
    void openTerrain();

    GenerationRun& m_run;
    bool m_terrainOpened = false;
    std::vector<std::unique_ptr<TerrainSource>> m_terrain;
};

} // namespace Townweave
