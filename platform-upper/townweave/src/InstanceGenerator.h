#pragma once

namespace Townweave {

class GenerationRun;

// Trees (203), city furniture (204) and pipe connectors (210) of one class: every point an
// instanced model standing on the ground, the feature's own model when it shows one, else
// the class's built-in model scaled to the feature's size. Forests given as areas scatter
// trees over a lattice fixed in the world, so that neighbouring regions share them out.
void GenerateInstances(GenerationRun& run, short classId, int classType);

} // namespace Townweave
