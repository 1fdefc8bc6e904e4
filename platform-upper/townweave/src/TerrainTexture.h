#pragma once

#include <memory>

namespace orv {
class IImage;
}

namespace Townweave {

class GenerationRun;

// The terrain texture of the run's region: every terrain-texture raster that reaches into
// the region, painted in ascending priority over the plain terrain colour, as one RGBA image
// whose top row is the region's north edge. Leaf tiles get the finest raster's resolution
// (at most 2048 pixels a side); inner tiles at most the facade texture data a tile may
// carry. Null when no raster reaches into the region.
std::shared_ptr<orv::IImage> ComposeTerrainTexture(GenerationRun& run);

} // namespace Townweave
