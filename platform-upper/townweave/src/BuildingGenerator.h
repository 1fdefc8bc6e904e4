#pragma once

namespace Townweave {

class GenerationRun;

// Buildings (class type 208) of one class, one object each: an instanced model when the
// building carries a visible one, its faces when its geometry is given in 3D, else its
// footprint raised on the ground: a block at levels 0 and 3, walls and a coloured roof
// (flat, gable, hip or tent) at 1, 2 and 4, textured facades at 2 and, for as many buildings
// and as much texture data as the configuration allows, at 4.
void GenerateBuildings(GenerationRun& run, short classId);

} // namespace Townweave
